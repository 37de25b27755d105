#include "host/BareGLView.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <chrono>

namespace korvane::test {

namespace {

using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);

// GLX_ARB_create_context's names, as the interface asks for its context.
constexpr int kMajor = 0x2091;
constexpr int kMinor = 0x2092;
constexpr int kProfileMask = 0x9126;
constexpr int kCoreProfile = 0x0001;

}  // namespace

BareGLView::BareGLView(XWindow parent, int width, int height)
    : thread([this, parent, width, height] { run(parent, width, height); }) {}

BareGLView::~BareGLView() { close(); }

void BareGLView::close() {
  stop = true;
  if (thread.joinable()) {
    thread.join();
  }
}

bool BareGLView::waitForFrames(uint64_t count, double seconds) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (frames.load() < count && !failed.load()) {
    if (std::chrono::steady_clock::now() >= end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return frames.load() >= count;
}

void BareGLView::run(XWindow parent, int width, int height) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    failed = true;
    return;
  }
  const int screen = DefaultScreen(display);
  const int attributes[] = {GLX_X_RENDERABLE,
                            True,
                            GLX_DRAWABLE_TYPE,
                            GLX_WINDOW_BIT,
                            GLX_RENDER_TYPE,
                            GLX_RGBA_BIT,
                            GLX_DOUBLEBUFFER,
                            True,
                            GLX_RED_SIZE,
                            8,
                            GLX_GREEN_SIZE,
                            8,
                            GLX_BLUE_SIZE,
                            8,
                            None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, screen, attributes, &count);
  auto create = reinterpret_cast<CreateContextAttribs>(
      glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
  XVisualInfo* visual = configs && count > 0 ? glXGetVisualFromFBConfig(display, configs[0]) : nullptr;
  if (!visual || !create) {
    if (visual) {
      XFree(visual);
    }
    if (configs) {
      XFree(configs);
    }
    XCloseDisplay(display);
    failed = true;
    return;
  }
  const int version[] = {kMajor, 3, kMinor, 3, kProfileMask, kCoreProfile, None};
  GLXContext context = create(display, configs[0], nullptr, True, version);
  const Colormap colormap = XCreateColormap(display, RootWindow(display, screen), visual->visual, AllocNone);
  XSetWindowAttributes set = {};
  set.colormap = colormap;
  set.border_pixel = 0;
  set.event_mask = StructureNotifyMask;
  const Window window = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, visual->depth, InputOutput,
                                      visual->visual, CWColormap | CWBorderPixel | CWEventMask, &set);
  XMapWindow(display, window);
  XSync(display, False);
  if (context && glXMakeCurrent(display, window, context)) {
    while (!stop.load()) {
      glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      glXSwapBuffers(display, window);
      frames.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    glXMakeCurrent(display, None, nullptr);
  } else {
    failed = true;
  }
  if (context) {
    glXDestroyContext(display, context);
  }
  XDestroyWindow(display, window);
  XFreeColormap(display, colormap);
  XFree(visual);
  XFree(configs);
  XCloseDisplay(display);
}

}  // namespace korvane::test
