// The interface thread: the pugl world and view, the OpenGL context, the
// frame loop and the routing of window events.
#include "ui/KorvaneUI.h"

#include "common/Levels.h"
#include "ui/ViewHints.h"
#include "ui/analysis/Spectrum.h"
#include "ui/draw/FreeTypeFont.h"
#include "ui/draw/GraphSupport.h"
#include "ui/draw/LabelFont.h"
#include "ui/window/HostKeys.h"
#include "ui/window/OfferedGL.h"

#include <glad/gl.h>
#include <pugl/gl.h>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <new>
#include <string>

namespace {

// The display reports no refresh rate: pace the view at this many frames a second.
constexpr float kFallbackFrameRate = 60.0f;

// Plug-in sample rates the analysis is rebuilt for, Hz; others keep the
// Spectrum as it is.
constexpr float kLowestRate = 8000.0f;
constexpr float kHighestRate = 768000.0f;

// The line the view shows until the plug-in's settings arrive, in the
// labels' font, pixels.
constexpr const char* kWaitingText = "Waiting for the plug-in...";
constexpr unsigned kWaitingTextSize = 14;

// A host may drop what the plug-in sends until instantiate has returned,
// and with it the answer to the first request for the settings: the view
// asks again this long after it was handed over, and again as long as no
// answer comes, at most this many times (20 s of asking).
constexpr std::chrono::milliseconds kRequestInterval{500};
constexpr int kMostRepeatedRequests = 40;

// The labels' font file in the bundle, at the waiting line's size; without
// it the view shows no text, as without labels.
void loadLabelFont(FreeTypeFont& font, const std::string& bundlePath, float scale) {
  const std::string path = bundlePath + "/" + kLabelFontFileName;
  FT_Open_Args args{};
  args.flags = FT_OPEN_PATHNAME;
  args.pathname = const_cast<char*>(path.c_str());
  const auto size =
      static_cast<unsigned>(std::max(1L, std::lround(static_cast<float>(kWaitingTextSize) * scale)));
  font.LoadOutline(&args, size, glm::vec4(0.75f, 0.75f, 0.75f, 1.0f), glm::vec4(0.25f, 0.25f, 0.25f, 1.0f),
                   0.25f * scale);
}

bool saneRate(float rate) { return std::isfinite(rate) && rate >= kLowestRate && rate <= kHighestRate; }

// The Spectrum's arguments for a sample rate: a tenth of a second per
// window, three analysis slots; drawn at the view's scale.
std::unique_ptr<Spectrum> makeSpectrum(float rate, float frameRate, const char* bundlePath, float scale,
                                       bool keptTarget, bool gpuStrips) {
  auto spectrum = std::make_unique<Spectrum>(static_cast<int>(rate / 10.0f), static_cast<double>(rate),
                                             frameRate, 3, bundlePath);
  spectrum->SetScale(scale);
  spectrum->SetKeptTarget(keptTarget);
  spectrum->SetStrips(gpuStrips);
  return spectrum;
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up and the frame loop
// ---------------------------------------------------------------------------

void KorvaneUI::threadMain() {
  // Nothing may leave this thread as an exception: it would end the host.
  try {
    setupPugl();
    eventLoop();
    return;
  } catch (const std::exception& error) {
    lv2_log_error(&logger, "KorvaneUI::threadMain %s; the view is closed.\n", error.what());
  } catch (...) {
    lv2_log_error(&logger, "KorvaneUI::threadMain unknown exception; the view is closed.\n");
  }
  try {
    freeView();
  } catch (...) {
    // The window system is beyond help; the host goes on without the view.
  }
}

void KorvaneUI::setupPugl() {
  // instantiate waits for this, on every way out, exceptions included; a
  // view that did not come up is gone by then.
  struct Done {
    KorvaneUI& ui;
    ~Done() {
      if (!ui.view_realized) {
        try {
          ui.freeView();
        } catch (...) {
        }
      }
      ui.setup_done.post();
    }
  } done{*this};
  view_realized = false;

  world = puglNewWorld(PUGL_MODULE, 0);
  if (!world) {
    lv2_log_error(&logger, "KorvaneUI::setupPugl puglNewWorld failed.\n");
    return;
  }
  view = puglNewView(world);
  if (!view) {
    lv2_log_error(&logger, "KorvaneUI::setupPugl puglNewView failed.\n");
    return;
  }
  puglSetWorldString(world, PUGL_CLASS_NAME, "Korvane");
  view_hints::Apply(view, view_hints::kPreferred);
  puglSetHandle(view, this);
  puglSetParent(view, reinterpret_cast<PuglNativeView>(parent_window));
  puglSetEventFunc(view, &KorvaneUI::onEvent);

  PuglStatus status = puglRealize(view);
  if (status == PUGL_SET_FORMAT_FAILED) {
    // No double-buffered configuration: a single-buffered one will do.
    puglSetViewHint(view, PUGL_DOUBLE_BUFFER, PUGL_DONT_CARE);
    status = puglRealize(view);
  }
  if (status == PUGL_CREATE_CONTEXT_FAILED) {
    // No 4.6: 3.3 core, which a driver answers with the newest version
    // compatible with it. The view needs nothing beyond 3.3.
    puglSetViewHint(view, PUGL_CONTEXT_VERSION_MAJOR, view_hints::kLeast.major);
    puglSetViewHint(view, PUGL_CONTEXT_VERSION_MINOR, view_hints::kLeast.minor);
    status = puglRealize(view);
  }
  if (status != PUGL_SUCCESS) {
    logRealizeFailure(status);
    return;
  }
  lv2_log_note(&logger, "KorvaneUI::setupPugl view realized.\n");
  // Every key but a bare q or Escape reaches the host as if the view were
  // not there; a server that refuses the grabs leaves the view all keys.
  korvane::window::takeOnlyBareKeys(puglGetNativeWorld(world), puglGetNativeView(view), {XK_q, XK_Escape});
  view_realized = true;
  puglShow(view, PUGL_SHOW_RAISE);
}

void KorvaneUI::logRealizeFailure(PuglStatus status) {
  // What is missing, in one line; the user reads it in the host's log.
  switch (status) {
    case PUGL_BACKEND_FAILED:
      lv2_log_error(&logger,
                    "KorvaneUI::setupPugl no view: the display has no GLX, the X11 way to OpenGL the view "
                    "draws with.\n");
      break;
    case PUGL_SET_FORMAT_FAILED:
      lv2_log_error(&logger,
                    "KorvaneUI::setupPugl no view: the display has no usable framebuffer configuration (a "
                    "true-colour one of 5-6-5 to 10-10-10 bits).\n");
      break;
    case PUGL_CREATE_CONTEXT_FAILED: {
      const std::string offered = korvane::window::offeredOpenGL();
      if (offered.empty()) {
        lv2_log_error(&logger,
                      "KorvaneUI::setupPugl no view: it needs OpenGL 3.3 core or newer; the display gives no "
                      "OpenGL context at all.\n");
      } else {
        lv2_log_error(&logger,
                      "KorvaneUI::setupPugl no view: it needs OpenGL 3.3 core or newer; the display offers "
                      "OpenGL %s.\n",
                      offered.c_str());
      }
      break;
    }
    default:
      lv2_log_error(&logger, "KorvaneUI::setupPugl puglRealize failed:%s\n", puglStrerror(status));
      break;
  }
}

void KorvaneUI::eventLoop() {
  if (!view_realized) {
    return;
  }
  // Drawn from the first pass on: the defaults and a line saying the view
  // waits, until the plug-in's settings arrive.
  frame_period = 1.0 / static_cast<double>(frame_rate);
  while (!quit_requested) {
    puglUpdate(world, frame_period);
    askAgainForSettings();
    if (view_stage == ViewStage::torn_down) {
      // The host may still send events to our window (a host embedding us
      // forwards its key presses there), so it stays until cleanup: a
      // request on a window that is gone ends such a host's process.
      puglHide(view);
      view_stage = ViewStage::hidden;
      user_closed = true;
    }
  }
  freeView();
}

void KorvaneUI::askAgainForSettings() {
  if (state_received || !handed_over || requests_repeated >= kMostRepeatedRequests) {
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (next_request == std::chrono::steady_clock::time_point{}) {
    // A host that delivers the plug-in's events at once has the answer
    // here well before this: it gets no second request.
    next_request = now + kRequestInterval;
    return;
  }
  if (now < next_request) {
    return;
  }
  send_ui_send_state();
  ++requests_repeated;
  next_request = now + kRequestInterval;
}

void KorvaneUI::freeView() {
  if (view) {
    puglFreeView(view);  // unrealize: teardownGL while the window still exists
    view = nullptr;
  }
  if (world) {
    puglFreeWorld(world);
    world = nullptr;
  }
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
  if (eventView != view) {
    return PUGL_SUCCESS;
  }
  // Until the plug-in's settings arrive a gesture is ignored: its value
  // would be sent and then overwritten by the plug-in's answer.
  const bool gestures = state_received;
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
      // A frame that would show nothing new is not drawn: the window keeps
      // its picture (an expose from the system still redraws it).
      if (frameWanted()) {
        puglObscureView(view);
      }
      break;
    case PUGL_EXPOSE:
      onExpose();
      break;
    case PUGL_CLOSE:
      if (view_stage == ViewStage::open) {
        view_stage = ViewStage::closing;
      }
      break;
    case PUGL_KEY_PRESS: {
      // A bare q or Escape closes the view; a key with Ctrl, Alt or Super
      // is a command of the host's (Ctrl+Q quits it), and every key the
      // view does not use is left to the host (the window takes only bare
      // q and Escape from the server, but a host may send it any key).
      const bool bare = (event.key.state & (PUGL_MOD_CTRL | PUGL_MOD_ALT | PUGL_MOD_SUPER)) == 0;
      if (!bare || (event.key.key != 'q' && event.key.key != PUGL_KEY_ESCAPE)) {
        return PUGL_UNSUPPORTED;
      }
      if (view_stage == ViewStage::open) {
        view_stage = ViewStage::closing;
      }
      break;
    }
    case PUGL_BUTTON_PRESS:
      if (gestures) {
        onButtonPress(event.button);
      }
      break;
    case PUGL_BUTTON_RELEASE:
      if (gestures) {
        onButtonRelease(event.button);
      }
      break;
    case PUGL_MOTION:
      if (gestures) {
        onMotion(event.motion);
      } else {
        // Following the pointer is no gesture: the read-out moves with it
        // while the view waits, as it does when the pointer crosses the edge.
        onCrossing(true, event.motion.x, event.motion.y);
      }
      break;
    case PUGL_POINTER_IN:
    case PUGL_POINTER_OUT:
      onCrossing(event.type == PUGL_POINTER_IN, event.crossing.x, event.crossing.y);
      break;
    case PUGL_SCROLL:
      if (gestures) {
        onScroll(static_cast<int>(event.scroll.y), static_cast<int>(event.scroll.dy));
      }
      break;
    case PUGL_NOTHING:
    case PUGL_CLIENT:
    case PUGL_TIMER:
    case PUGL_LOOP_ENTER:
    case PUGL_LOOP_LEAVE:
    case PUGL_DATA_OFFER:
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
  gpu_strips = !RasterisesOnTheCpu(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);

  // A display that reports no rate would leave the loop without pacing and
  // the waterfall without a scroll rate.
  const int reported = puglGetViewHint(view, PUGL_REFRESH_RATE);
  frame_rate = reported > 0 ? static_cast<float>(reported) : kFallbackFrameRate;
  lv2_log_note(&logger, "KorvaneUI frame_rate=%f\n", static_cast<double>(frame_rate));
#ifdef KORVANE_PUGL_KEEP_BACK_BUFFER
  back_buffer_kept = puglGetViewHint(view, PUGL_KEEP_BACK_BUFFER) == PUGL_TRUE;
#endif

  // Labels and line widths: the host's factor, else the display's (Xft.dpi), else as designed.
  const double display = puglGetScaleFactor(view);
  view_scale = host_scale > 0.0f ? host_scale : (saneScale(display) ? static_cast<float>(display) : 1.0f);

  // The plug-in's settings arrive only after instantiate has returned, so
  // this is the initial rate; followSampleRate rebuilds for the real one.
  const float rate = saneRate(sample_rate) ? sample_rate.load() : kDefaultSampleRate;
  std::unique_ptr<Spectrum> fresh;
  try {
    fresh = makeSpectrum(rate, frame_rate, bundle_path.c_str(), view_scale, back_buffer_kept, gpu_strips);
  } catch (const std::bad_alloc&) {
    lv2_log_error(&logger, "KorvaneUI::setupGL Spectrum memory allocation error\n");
    return PUGL_REALIZE_FAILED;
  } catch (...) {
    lv2_log_error(&logger, "KorvaneUI::setupGL Error initializing Spectrum.");
    return PUGL_REALIZE_FAILED;
  }
  bool ready = false;
  std::unique_ptr<FreeTypeFont> font;
  try {
    ready = fresh->GLInit();
    font = std::make_unique<FreeTypeFont>();
    loadLabelFont(*font, bundle_path, view_scale);
    ready = ready && font->QuadReady();
  } catch (const std::bad_alloc&) {
    lv2_log_error(&logger, "KorvaneUI::setupGL Spectrum GLInit memory allocation error.\n");
    fresh->GLDestroy();
    return PUGL_REALIZE_FAILED;
  } catch (...) {
    lv2_log_error(&logger, "KorvaneUI::setupGL Error initializing Spectrum GL.");
    fresh->GLDestroy();
    return PUGL_REALIZE_FAILED;
  }
  if (!ready) {
    // A view without one of its programs would come up half-drawn: none at all.
    lv2_log_error(&logger, "KorvaneUI::setupGL no view: a shader program did not build under GLSL %s.\n",
                  reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION)));
    font.reset();
    fresh->GLDestroy();
    return PUGL_REALIZE_FAILED;
  }
  waiting_font = std::move(font);
  {
    std::lock_guard<std::mutex> guard(spectrum_lock);
    spectrum = std::move(fresh);
  }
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
  waiting_font.reset();
  if (!old) {
    return;
  }
  send_ui_disable();
  old->GLDestroy();
  old.reset();
}

void KorvaneUI::onConfigure(int width, int height) {
  // The window layer draws into a surface no larger than the screen (or the
  // largest size asked for); a host window beyond it shows the view centred.
  const PuglRect frame = puglGetFrame(view);
  if (!bounded_noted && (frame.width > width || frame.height > height)) {
    bounded_noted = true;
    lv2_log_note(&logger,
                 "KorvaneUI::onConfigure window %dx%d is larger than the view draws: %dx%d, centred.\n",
                 frame.width, frame.height, width, height);
  }
  glViewport(0, 0, width, height);
  view_width = width;
  view_height = height;
  band_top = height / 3;
  band_bottom = (2 * height) / 3;
}

void KorvaneUI::onExpose() {
  if (view_stage != ViewStage::open) {
    // The same pass that saw the key: UIOff, and the Spectrum goes.
    if (view_stage == ViewStage::closing) {
      teardownGL();
      view_stage = ViewStage::torn_down;
    }
    return;
  }
  const bool waiting = !state_received;
  if (!waiting) {
    followSampleRate();
  }
  glViewport(0, 0, view_width, view_height);
  setSpectrum();
  if (spectrum) {
    // The waiting line is drawn over the spectrum band and kept in no
    // picture of it: the band is drawn again under it, and once more when
    // it goes.
    if (waiting || waiting_shown) {
      spectrum->InvalidateBand(ViewCache::Spectrum);
    }
    if (pointer_over) {
      spectrum->SetPointer(pointer_x, pointer_y, dragging);
    } else {
      spectrum->ClearPointer();
    }
    spectrum->Render();
  }
  if (waiting) {
    drawWaiting();
  }
  waiting_shown = waiting;
}

void KorvaneUI::drawWaiting() {
  if (!waiting_font || band_bottom <= band_top) {
    return;
  }
  // Centred in the spectrum band (OpenGL counts rows from the bottom).
  glViewport(0, 0, view_width, view_height);
  const float width = waiting_font->PrintfAdvance("%s", kWaitingText);
  const double x = std::floor(0.5 * (view_width - static_cast<double>(width)));
  const double y = std::floor(view_height - 0.5 * (band_top + band_bottom) -
                              0.5 * kWaitingTextSize * static_cast<double>(view_scale));
  waiting_font->Printf(x, y, "%s", kWaitingText);
}

bool KorvaneUI::frameWanted() {
  if (view_stage != ViewStage::open || !spectrum) {
    return true;
  }
  // The settings as they stand now: a change is a picture that changes.
  setSpectrum();
  // The read-out follows the pointer: a move, or the pointer leaving, is
  // drawn. The waiting line is drawn over the picture at every frame until
  // the settings come, and the first frame after takes it away.
  const bool pointerMoved =
      pointer_over != spectrum->PointerOver() ||
      (pointer_over && (pointer_x != spectrum->PointerX() || pointer_y != spectrum->PointerY() ||
                        dragging != spectrum->PointerDragging()));
  return pointerMoved || !state_received || waiting_shown ||
         static_cast<double>(sample_rate.load()) != spectrum->SampleRate() || spectrum->FrameWanted();
}

void KorvaneUI::followSampleRate() {
  const float rate = sample_rate;
  if (!spectrum || !saneRate(rate) || static_cast<double>(rate) == spectrum->SampleRate() ||
      rate == refused_rate) {
    return;
  }
  // Built while the old one goes on taking samples: planning the FFT may
  // take a second at high rates, and the host thread must not wait for it.
  std::unique_ptr<Spectrum> fresh;
  try {
    fresh = makeSpectrum(rate, frame_rate, bundle_path.c_str(), view_scale, back_buffer_kept, gpu_strips);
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
  }
  old->GLDestroy();
  old.reset();
  lv2_log_note(&logger, "KorvaneUI::followSampleRate Spectrum rebuilt for %f Hz.\n",
               static_cast<double>(rate));
}
