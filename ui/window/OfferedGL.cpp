// A throw-away connection, window and context: they tell what the driver
// gives to a program that asks for nothing in particular.
#include "OfferedGL.h"

#include "XErrorTrap.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace korvane::window {

namespace {

// A connection that closes with the scope, and what was made on it.
struct Probe {
  Display* display = XOpenDisplay(nullptr);
  Colormap colormap = 0;
  Window window = 0;
  GLXContext context = nullptr;

  // Handles partly built probes by skipping what is still zero. The context is unbound before it
  // is destroyed, and the trap is finished while the connection is still open.
  ~Probe() {
    if (!display) return;
    XErrorTrap trap(display);
    if (context) {
      glXMakeContextCurrent(display, None, None, nullptr);
      glXDestroyContext(display, context);
    }
    if (window) XDestroyWindow(display, window);
    if (colormap) XFreeColormap(display, colormap);
    trap.finish();
    XCloseDisplay(display);
  }
};

// glGetString can return null, which must not reach std::string.
const char* text(GLenum name) {
  const GLubyte* value = glGetString(name);
  return value ? reinterpret_cast<const char*>(value) : "unknown";
}

}  // namespace

std::string offeredOpenGL() {
  // Declared first, so every early return below closes the connection and frees what was made so
  // far.
  Probe probe;
  Display* display = probe.display;
  int errorBase = 0;
  int eventBase = 0;
  if (!display || !glXQueryExtension(display, &errorBase, &eventBase)) return {};
  const int screen = DefaultScreen(display);
  const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, screen, attributes, &count);
  if (!configs || count <= 0) {
    if (configs) XFree(configs);
    return {};
  }
  // No ranking here: the first configuration in GLX's own order stands for the driver's default
  // choice.
  const GLXFBConfig config = configs[0];
  XFree(configs);
  XVisualInfo* visual = glXGetVisualFromFBConfig(display, config);
  if (!visual) return {};

  XErrorTrap trap(display);
  const Window root = RootWindow(display, screen);
  probe.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
  XSetWindowAttributes windowAttributes = {};
  windowAttributes.colormap = probe.colormap;
  probe.window = XCreateWindow(display, root, 0, 0, 1, 1, 0, visual->depth, InputOutput, visual->visual,
                               CWColormap, &windowAttributes);
  XFree(visual);
  probe.context = glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, True);
  // X reports failed requests later, so the ids alone do not prove that the colormap and window
  // exist.
  if (trap.finish() != 0 || !probe.context) return {};
  // The caller may have its own context current on this thread, perhaps on another connection, so
  // its display and both drawables are remembered for restoring it.
  GLXContext previous = glXGetCurrentContext();
  GLXDrawable previousDraw = glXGetCurrentDrawable();
  GLXDrawable previousRead = glXGetCurrentReadDrawable();
  Display* previousDisplay = glXGetCurrentDisplay();
  if (!glXMakeContextCurrent(display, probe.window, probe.window, probe.context)) return {};
  // The strings are copied while the context is current, since they belong to the driver.
  std::string offered = std::string(text(GL_VERSION)) + ", renderer " + text(GL_RENDERER);
  glXMakeContextCurrent(display, None, None, nullptr);
  if (previous && previousDisplay)
    glXMakeContextCurrent(previousDisplay, previousDraw, previousRead, previous);
  return offered;
}

}  // namespace korvane::window
