// The interface thread: the pugl world and view, the OpenGL context, the
// frame loop and the routing of window events.
#include "ui/KorvaneUI.h"

#include "ui/analysis/Spectrum.h"

#include <glad/gl.h>
#include <pugl/gl.h>

#include <cmath>
#include <new>

namespace {

// The display reports no refresh rate: pace the view at this many frames a second.
constexpr float kFallbackFrameRate = 60.0f;

// Plug-in sample rates the analysis is rebuilt for, Hz; others keep the
// Spectrum as it is.
constexpr float kLowestRate = 8000.0f;
constexpr float kHighestRate = 768000.0f;

bool saneRate(float rate) { return std::isfinite(rate) && rate >= kLowestRate && rate <= kHighestRate; }

// The Spectrum's arguments for a sample rate: a tenth of a second per
// window, three analysis slots.
std::unique_ptr<Spectrum> makeSpectrum(float rate, float frameRate, const char* bundlePath) {
  return std::make_unique<Spectrum>(static_cast<int>(rate / 10.0f), static_cast<double>(rate), frameRate, 3,
                                    bundlePath);
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up and the frame loop
// ---------------------------------------------------------------------------

void KorvaneUI::setupPugl() {
  world = puglNewWorld(PUGL_MODULE, 0);
  if (!world) {
    lv2_log_error(&logger, "KorvaneUI::setupPugl puglNewWorld failed.\n");
    view_realized = false;
    setup_done.post();
    return;
  }
  view = puglNewView(world);
  if (!view) {
    lv2_log_error(&logger, "KorvaneUI::setupPugl puglNewView failed.\n");
    puglFreeWorld(world);
    world = nullptr;
    view_realized = false;
    setup_done.post();
    return;
  }
  puglSetWorldString(world, PUGL_CLASS_NAME, "Korvane");
  puglSetViewString(view, PUGL_WINDOW_TITLE, "Korvane");
  puglSetSizeHint(view, PUGL_DEFAULT_SIZE, 400, 400);
  puglSetSizeHint(view, PUGL_MIN_SIZE, 200, 200);
  puglSetSizeHint(view, PUGL_MAX_SIZE, 1920, 1080);
  puglSetSizeHint(view, PUGL_MIN_ASPECT, 1, 1);
  puglSetSizeHint(view, PUGL_MAX_ASPECT, 16, 9);
  puglSetBackend(view, puglGlBackend());
  puglSetViewHint(view, PUGL_CONTEXT_API, PUGL_OPENGL_API);
  puglSetViewHint(view, PUGL_CONTEXT_VERSION_MAJOR, 4);
  puglSetViewHint(view, PUGL_CONTEXT_VERSION_MINOR, 6);
  puglSetViewHint(view, PUGL_CONTEXT_PROFILE, PUGL_OPENGL_CORE_PROFILE);
  puglSetViewHint(view, PUGL_DOUBLE_BUFFER, PUGL_TRUE);
  puglSetViewHint(view, PUGL_RESIZABLE, PUGL_TRUE);
  puglSetViewHint(view, PUGL_SWAP_INTERVAL, 1);
  puglSetHandle(view, this);
  puglSetParent(view, reinterpret_cast<PuglNativeView>(parent_window));
  puglSetEventFunc(view, &KorvaneUI::onEvent);

  PuglStatus status = puglRealize(view);
  if (status == PUGL_CREATE_CONTEXT_FAILED) {
    // No 4.6: 3.3 core, which a driver answers with the newest version
    // compatible with it. The view needs nothing beyond 3.3.
    puglSetViewHint(view, PUGL_CONTEXT_VERSION_MAJOR, 3);
    puglSetViewHint(view, PUGL_CONTEXT_VERSION_MINOR, 3);
    status = puglRealize(view);
  }
  if (status == PUGL_SUCCESS) {
    lv2_log_note(&logger, "KorvaneUI::setupPugl view realized.\n");
    view_realized = true;
    puglShow(view, PUGL_SHOW_RAISE);
    setup_done.post();
    return;
  }
  lv2_log_error(&logger, "KorvaneUI::setupPugl puglRealize failed:%s\n", puglStrerror(status));
  puglFreeView(view);
  view = nullptr;
  puglFreeWorld(world);
  world = nullptr;
  view_realized = false;
  setup_done.post();
}

void KorvaneUI::eventLoop() {
  if (!view_realized) {
    return;
  }
  state_received.wait();
  frame_period = 1.0 / static_cast<double>(frame_rate);
  while (!quit_requested) {
    puglUpdate(world, frame_period);
    if (view_closed && !view_hidden) {
      // The host may still send events to our window (a host embedding us
      // forwards its key presses there), so it stays until cleanup: a
      // request on a window that is gone ends such a host's process.
      puglHide(view);
      view_hidden = true;
      user_closed = true;
    }
  }
  puglFreeView(view);  // unrealize: teardownGL while the window still exists
  view = nullptr;
  puglFreeWorld(world);
  world = nullptr;
}

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------

PuglStatus KorvaneUI::onEvent(PuglView* view, const PuglEvent* event) {
  auto* ui = static_cast<KorvaneUI*>(puglGetHandle(view));
  if (!ui || !event) {
    return PUGL_SUCCESS;
  }
  return ui->onEvent(view, *event);
}

PuglStatus KorvaneUI::onEvent(PuglView* eventView, const PuglEvent& event) {
  if (eventView != view || event.type > PUGL_SCROLL) {
    return PUGL_SUCCESS;
  }
  switch (event.type) {
    case PUGL_REALIZE:
      return setupGL();
    case PUGL_UNREALIZE:
      teardownGL();
      break;
    case PUGL_CONFIGURE:
      onConfigure(event.configure.width, event.configure.height);
      break;
    case PUGL_UPDATE:
      puglObscureView(view);
      break;
    case PUGL_EXPOSE:
      onExpose();
      break;
    case PUGL_CLOSE:
      close_requested = true;
      break;
    case PUGL_KEY_PRESS:
      if (event.key.key == 113 || event.key.key == PUGL_KEY_ESCAPE) {
        close_requested = true;
      }
      break;
    case PUGL_BUTTON_PRESS:
      onButtonPress(event.button);
      break;
    case PUGL_BUTTON_RELEASE:
      onButtonRelease(event.button);
      break;
    case PUGL_MOTION:
      onMotion(event.motion);
      break;
    case PUGL_SCROLL:
      onScroll(static_cast<int>(event.scroll.y), static_cast<int>(event.scroll.dy));
      break;
    default:
      break;
  }
  return PUGL_SUCCESS;
}

// ---------------------------------------------------------------------------
// The OpenGL side (context current)
// ---------------------------------------------------------------------------

PuglStatus KorvaneUI::setupGL() {
  if (!gladLoadGL(reinterpret_cast<GLADloadfunc>(puglGetProcAddress))) {
    lv2_log_error(&logger, "KorvaneUI::setupGL gladLoadGL failed.\n");
    return PUGL_REALIZE_FAILED;
  }
  // Which OpenGL the display gave: the first thing to know when a picture is wrong.
  lv2_log_note(&logger, "KorvaneUI::setupGL OpenGL %s, renderer %s.\n",
               reinterpret_cast<const char*>(glGetString(GL_VERSION)),
               reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);

  // A display that reports no rate would leave the loop without pacing and
  // the waterfall without a scroll rate.
  const int reported = puglGetViewHint(view, PUGL_REFRESH_RATE);
  frame_rate = reported > 0 ? static_cast<float>(reported) : kFallbackFrameRate;
  lv2_log_note(&logger, "KorvaneUI frame_rate=%f\n", static_cast<double>(frame_rate));

  // The plug-in's settings arrive only after instantiate has returned, so
  // this is the initial rate; followSampleRate rebuilds for the real one.
  const float rate = saneRate(sample_rate) ? sample_rate.load() : 48000.0f;
  std::unique_ptr<Spectrum> fresh;
  try {
    fresh = makeSpectrum(rate, frame_rate, bundle_path.c_str());
  } catch (const std::bad_alloc&) {
    lv2_log_error(&logger, "KorvaneUI::setupGL Spectrum memory allocation error\n");
    return PUGL_REALIZE_FAILED;
  } catch (...) {
    lv2_log_error(&logger, "KorvaneUI::setupGL Error initializing Spectrum.");
    return PUGL_REALIZE_FAILED;
  }
  try {
    fresh->GLInit();
  } catch (const std::bad_alloc&) {
    lv2_log_error(&logger, "KorvaneUI::setupGL Spectrum GLInit memory allocation error.\n");
    fresh->GLDestroy();
    return PUGL_REALIZE_FAILED;
  } catch (...) {
    lv2_log_error(&logger, "KorvaneUI::setupGL Error initializing Spectrum GL.");
    fresh->GLDestroy();
    return PUGL_REALIZE_FAILED;
  }
  {
    std::lock_guard<std::mutex> guard(spectrum_lock);
    spectrum = std::move(fresh);
  }
  setSpectrum();
  send_ui_enable();
  return PUGL_SUCCESS;
}

void KorvaneUI::teardownGL() {
  std::unique_ptr<Spectrum> old;
  {
    // From here on the host thread finds no Spectrum.
    std::lock_guard<std::mutex> guard(spectrum_lock);
    old = std::move(spectrum);
  }
  if (!old) {
    return;
  }
  send_ui_disable();
  old->GLDestroy();
  old.reset();
}

void KorvaneUI::onConfigure(int width, int height) {
  glViewport(0, 0, width, height);
  view_width = width;
  view_height = height;
  band_top = height / 3;
  band_bottom = (2 * height) / 3;
}

void KorvaneUI::onExpose() {
  if (close_requested) {
    // The same pass that saw the key: UIOff, and the Spectrum goes.
    if (!view_closed) {
      teardownGL();
      view_closed = true;
    }
    return;
  }
  followSampleRate();
  glViewport(0, 0, view_width, view_height);
  if (spectrum) {
    spectrum->Render();
  }
}

void KorvaneUI::followSampleRate() {
  const float rate = sample_rate;
  if (!spectrum || !saneRate(rate) || static_cast<double>(rate) == spectrum->sampleRate ||
      rate == refused_rate) {
    return;
  }
  // Built while the old one goes on taking samples: planning the FFT may
  // take a second at high rates, and the host thread must not wait for it.
  std::unique_ptr<Spectrum> fresh;
  try {
    fresh = makeSpectrum(rate, frame_rate, bundle_path.c_str());
    fresh->GLInit();
  } catch (...) {
    if (fresh) {
      fresh->GLDestroy();
    }
    refused_rate = rate;
    lv2_log_error(&logger, "KorvaneUI::followSampleRate cannot rebuild the Spectrum for %f Hz.\n",
                  static_cast<double>(rate));
    return;
  }
  std::unique_ptr<Spectrum> old;
  {
    std::lock_guard<std::mutex> guard(spectrum_lock);
    old = std::move(spectrum);
    spectrum = std::move(fresh);
    // Under the lock, so a state the host thread stores meanwhile is not lost.
    applySettings(*spectrum);
  }
  old->GLDestroy();
  old.reset();
  lv2_log_note(&logger, "KorvaneUI::followSampleRate Spectrum rebuilt for %f Hz.\n",
               static_cast<double>(rate));
}
