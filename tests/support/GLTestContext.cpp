// A test window with an OpenGL core context (4.6, else 3.3 or newer), on raw
// Xlib and GLX.
// glad comes first: it stands in for GL/gl.h, which GL/glx.h would include;
// GoogleTest (through our header) before Xlib, whose None and Bool macros
// would break it.
#include <glad/gl.h>

#include "GLTestContext.h"

#include "ui/window/GlxNames.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>
#include <string>

namespace korvane::test {

namespace {

// The Xlib error handler is process-wide: while a context is being created,
// errors on our own connection are recorded (a refused context arrives as
// GLXBadFBConfig or BadMatch, which Xlib's default handler would turn into
// an exit), and errors of any other connection go to the handler before us.
Display* trappedDisplay = nullptr;
// Holds the last error of the current attempt, 0 when there was none; a later error overwrites an
// earlier one.
int trappedError = 0;
XErrorHandler previousHandler = nullptr;

int trapError(Display* display, XErrorEvent* event) {
  if (display == trappedDisplay) {
    trappedError = event->error_code;
    return 0;
  }
  return previousHandler ? previousHandler(display, event) : 0;
}

// Gives glad its entry points through GLX, with the casts that bridge the two libraries' pointer
// types.
GLADapiproc loadProc(const char* name) {
  return reinterpret_cast<GLADapiproc>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

// Predicate for XIfEvent: arg points to the window id to wait for, so a MapNotify of another
// window does not end the wait.
Bool isMapNotify(Display*, XEvent* event, XPointer arg) {
  return event->type == MapNotify && event->xmap.window == *reinterpret_cast<Window*>(arg);
}

}  // namespace

// Has no destructor of its own, so X and GLX resources are freed only through release().
struct GLTestContext::Impl {
  int width = 0;
  int height = 0;
  Display* display = nullptr;
  Colormap colormap = 0;
  Window window = 0;
  GLXContext context = nullptr;

  // Frees what exists, in reverse order of creation; safe on a partial build.
  void release() {
    // Everything else is made through the display, so without one there is nothing to free. It is
    // nulled at the end, which makes a second call do nothing.
    if (!display) return;
    if (context) {
      // GLX puts off destroying a context while it is current, so it is detached first. This
      // leaves the thread with no current context.
      glXMakeCurrent(display, None, nullptr);
      glXDestroyContext(display, context);
    }
    if (window) XDestroyWindow(display, window);
    if (colormap) XFreeColormap(display, colormap);
    XCloseDisplay(display);
    display = nullptr;
  }
};

GLTestContext::GLTestContext(int width, int height) : impl(std::make_unique<Impl>()) {
  if (width <= 0 || height <= 0) throw std::runtime_error("GLTestContext: size must be positive");
  impl->width = width;
  impl->height = height;
  // When a constructor throws, the destructor does not run, so the catch below must release
  // whatever had been created.
  try {
    impl->display = XOpenDisplay(nullptr);
    if (!impl->display) throw std::runtime_error("GLTestContext: cannot open the X display");
    Display* display = impl->display;
    int screen = DefaultScreen(display);

    int errorBase = 0, eventBase = 0;
    if (!glXQueryExtension(display, &errorBase, &eventBase))
      throw std::runtime_error("GLTestContext: the display has no GLX");

    const int configAttributes[] = {GLX_X_RENDERABLE,
                                    True,
                                    GLX_DRAWABLE_TYPE,
                                    GLX_WINDOW_BIT,
                                    GLX_RENDER_TYPE,
                                    GLX_RGBA_BIT,
                                    GLX_X_VISUAL_TYPE,
                                    GLX_TRUE_COLOR,
                                    GLX_DOUBLEBUFFER,
                                    True,
                                    GLX_RED_SIZE,
                                    8,
                                    GLX_GREEN_SIZE,
                                    8,
                                    GLX_BLUE_SIZE,
                                    8,
                                    GLX_ALPHA_SIZE,
                                    8,
                                    None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, configAttributes, &count);
    if (!configs || count == 0) {
      if (configs) XFree(configs);
      throw std::runtime_error("GLTestContext: no double-buffered RGBA8 framebuffer configuration");
    }
    // GLX sorts the matches best first. The configuration is a handle, so it outlives the array
    // that XFree releases.
    GLXFBConfig config = configs[0];
    XFree(configs);

    XVisualInfo* visual = glXGetVisualFromFBConfig(display, config);
    if (!visual) throw std::runtime_error("GLTestContext: the configuration has no visual");
    Window root = RootWindow(display, screen);
    // The chosen visual may differ from the root window's, and a window needs a colormap made for
    // its own visual.
    impl->colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    XSetWindowAttributes attributes = {};
    attributes.colormap = impl->colormap;
    // Without this mask the server sends no MapNotify and the wait below would block forever.
    attributes.event_mask = StructureNotifyMask;
    // CWBorderPixel applies the zeroed border_pixel. Left out, the border would be copied from the
    // parent, which is a BadMatch when the depths differ.
    impl->window = XCreateWindow(display, root, 0, 0, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 0, visual->depth, InputOutput, visual->visual,
                                 CWColormap | CWEventMask | CWBorderPixel, &attributes);
    XFree(visual);
    XStoreName(display, impl->window, "korvane GL test");
    XMapWindow(display, impl->window);
    XEvent event;
    // Blocks until the window is mapped; events that do not match stay in the queue.
    XIfEvent(display, &event, isMapNotify, reinterpret_cast<XPointer>(&impl->window));

    auto create = reinterpret_cast<window::CreateContextAttribs>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    if (!create) throw std::runtime_error("GLTestContext: no glXCreateContextAttribsARB");
    // As the view does: 4.6 core first, then 3.3 core, which a driver
    // answers with the newest version compatible with it.
    for (const int version : {46, 33}) {
      // The version splits into its digits: 46 gives major 4 and minor 6. Flags of 0 ask for
      // neither a debug nor a forward-compatible context.
      const int contextAttributes[] = {window::kContextMajorVersion,
                                       version / 10,
                                       window::kContextMinorVersion,
                                       version % 10,
                                       window::kContextProfileMask,
                                       window::kContextCoreProfileBit,
                                       window::kContextFlags,
                                       0,
                                       None};
      // Flushes out errors of earlier requests while the old handler is still in place, so they
      // are not taken for a refused context.
      XSync(display, False);
      trappedDisplay = display;
      trappedError = 0;
      previousHandler = XSetErrorHandler(trapError);
      impl->context = create(display, config, nullptr, True, contextAttributes);
      // X errors arrive asynchronously; this round trip brings in those of the creation call
      // before the trap is removed.
      XSync(display, False);
      XSetErrorHandler(previousHandler);
      trappedDisplay = nullptr;
      // A context handle can be returned even though the server reported an error, so both are
      // checked.
      if (impl->context && trappedError == 0) break;
      if (impl->context) glXDestroyContext(display, impl->context);
      // Cleared so that release() cannot destroy it twice and the check after the loop sees the
      // failure.
      impl->context = nullptr;
    }
    // The error quoted is that of the 3.3 attempt, since each attempt resets it; 0 means GLX gave
    // no context without an X error.
    if (!impl->context)
      throw std::runtime_error("GLTestContext: no OpenGL core context of 3.3 or newer (X error " +
                               std::to_string(trappedError) + ")");
    if (!glXMakeCurrent(display, impl->window, impl->context))
      throw std::runtime_error("GLTestContext: cannot make the context current");
    // glad reads the version from the current context, so this must follow glXMakeCurrent, and no
    // GL function may be called before it.
    if (!gladLoadGL(loadProc)) throw std::runtime_error("GLTestContext: gladLoadGL failed");
    glViewport(0, 0, width, height);
  } catch (...) {
    impl->release();
    throw;
  }
}

GLTestContext::~GLTestContext() { impl->release(); }

int GLTestContext::width() const { return impl->width; }

int GLTestContext::height() const { return impl->height; }

// Needed again after another GLTestContext is created or destroyed on this thread, as both change
// what is current.
void GLTestContext::makeCurrent() { glXMakeCurrent(impl->display, impl->window, impl->context); }

void GLTestContext::swapBuffers() { glXSwapBuffers(impl->display, impl->window); }

std::vector<uint8_t> GLTestContext::readPixels(int x, int y, int w, int h) const {
  // A zero or negative side gives an empty result without touching GL. Widening before multiplying
  // keeps large sizes from overflowing int; 2 x 4 pixels give 32 bytes.
  std::vector<uint8_t> bytes(static_cast<size_t>(w > 0 ? w : 0) * static_cast<size_t>(h > 0 ? h : 0) * 4);
  if (bytes.empty()) return bytes;
  glFinish();
  // With an alignment of 8, rows of odd width would be padded: two rows of one pixel would span 12
  // bytes where the vector holds 8. The setting stays in force afterwards.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // A test may leave a pixel-pack buffer bound; the read goes to memory here.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  return bytes;
}

// A 1 x 1 read yields exactly four bytes, so the fixed indices are in range.
std::array<uint8_t, 4> GLTestContext::pixel(int x, int y) const {
  std::vector<uint8_t> bytes = readPixels(x, y, 1, 1);
  return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

void* GLTestContext::nativeDisplay() const { return impl->display; }

unsigned long GLTestContext::nativeWindow() const { return impl->window; }

}  // namespace korvane::test
