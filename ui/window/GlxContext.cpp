// Context creation goes through GLX_ARB_create_context_profile. A refused
// request (a version the driver lacks arrives as GLXBadFBConfig) is an X
// error, caught here so that it fails the realize instead of the process.
#include "GlxContext.h"

#include "WindowError.h"
#include "XErrorTrap.h"

#include <cstring>

namespace korvane::window {

namespace {

// GLX_ARB_create_context(_profile) and the swap-control extensions, named
// here so the layer does not depend on a particular glxext.h.
constexpr int kContextMajorVersion = 0x2091;
constexpr int kContextMinorVersion = 0x2092;
constexpr int kContextFlags = 0x2094;
constexpr int kContextProfileMask = 0x9126;
constexpr int kContextCoreProfileBit = 0x0001;

using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
using SwapIntervalExt = void (*)(Display*, GLXDrawable, int);
using SwapIntervalMesa = int (*)(unsigned int);

template <typename Function>
Function lookup(const char* name) {
  return reinterpret_cast<Function>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

}  // namespace

GlxContext::GlxContext(Display* display, int screen, const ContextRequest& request) : display(display) {
  const char* extensions = glXQueryExtensionsString(display, screen);
  const bool profiles = request.major * 10 + request.minor >= 32;
  if (!extensions || !hasExtension(extensions, "GLX_ARB_create_context") ||
      (profiles && !hasExtension(extensions, "GLX_ARB_create_context_profile")))
    throw WindowError(PUGL_CREATE_CONTEXT_FAILED, "GLX cannot create versioned contexts");

  const int doubleBuffer = request.doubleBuffer < 0 ? static_cast<int>(GLX_DONT_CARE) : request.doubleBuffer;
  const int configAttributes[] = {GLX_X_RENDERABLE,
                                  True,
                                  GLX_DRAWABLE_TYPE,
                                  GLX_WINDOW_BIT,
                                  GLX_RENDER_TYPE,
                                  GLX_RGBA_BIT,
                                  GLX_X_VISUAL_TYPE,
                                  GLX_TRUE_COLOR,
                                  GLX_DOUBLEBUFFER,
                                  doubleBuffer,
                                  GLX_RED_SIZE,
                                  8,
                                  GLX_GREEN_SIZE,
                                  8,
                                  GLX_BLUE_SIZE,
                                  8,
                                  GLX_ALPHA_SIZE,
                                  8,
                                  GLX_DEPTH_SIZE,
                                  0,
                                  GLX_STENCIL_SIZE,
                                  0,
                                  GLX_SAMPLE_BUFFERS,
                                  0,
                                  None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, screen, configAttributes, &count);
  if (!configs || count <= 0) {
    if (configs) XFree(configs);
    throw WindowError(PUGL_SET_FORMAT_FAILED, "no matching framebuffer configuration");
  }
  config = configs[0];
  XFree(configs);
  visualInfo = glXGetVisualFromFBConfig(display, config);
  if (!visualInfo) throw WindowError(PUGL_SET_FORMAT_FAILED, "the configuration has no visual");
  int value = 0;
  glXGetFBConfigAttrib(display, config, GLX_DOUBLEBUFFER, &value);
  doubleBuffered = value != 0;

  auto create = lookup<CreateContextAttribs>("glXCreateContextAttribsARB");
  if (!create) {
    XFree(visualInfo);
    throw WindowError(PUGL_CREATE_CONTEXT_FAILED, "no glXCreateContextAttribsARB");
  }
  int contextAttributes[9] = {kContextMajorVersion,
                              request.major,
                              kContextMinorVersion,
                              request.minor,
                              kContextFlags,
                              0,
                              None,
                              None,
                              None};
  if (profiles) {
    contextAttributes[6] = kContextProfileMask;
    contextAttributes[7] = request.core ? kContextCoreProfileBit : 0x0002;
  }
  XErrorTrap trap(display);
  context = create(display, config, nullptr, True, contextAttributes);
  const int error = trap.finish();
  if (!context || error != 0) {
    if (context) glXDestroyContext(display, context);
    XFree(visualInfo);
    throw WindowError(PUGL_CREATE_CONTEXT_FAILED, "the OpenGL context was refused");
  }
}

GlxContext::~GlxContext() {
  if (glXGetCurrentContext() == context) release();
  glXDestroyContext(display, context);
  XFree(visualInfo);
}

const XVisualInfo& GlxContext::visual() const { return *visualInfo; }

bool GlxContext::makeCurrent(Window window) {
  if (glXGetCurrentContext() == context && glXGetCurrentDrawable() == window) return true;
  return glXMakeCurrent(display, window, context) == True;
}

bool GlxContext::makeCurrentWithoutWindow() {
  return glXMakeContextCurrent(display, None, None, context) == True;
}

void GlxContext::release() { glXMakeCurrent(display, None, nullptr); }

void GlxContext::present(Window window) {
  if (doubleBuffered)
    glXSwapBuffers(display, window);
  else
    glFlush();
}

bool GlxContext::setSwapInterval(Window window, int interval) {
  const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
  if (!extensions) return false;
  if (hasExtension(extensions, "GLX_EXT_swap_control")) {
    if (auto swapInterval = lookup<SwapIntervalExt>("glXSwapIntervalEXT")) {
      swapInterval(display, window, interval);
      return true;
    }
  }
  if (hasExtension(extensions, "GLX_MESA_swap_control") && interval >= 0) {
    if (auto swapInterval = lookup<SwapIntervalMesa>("glXSwapIntervalMESA"))
      return swapInterval(static_cast<unsigned>(interval)) == 0;
  }
  return false;
}

bool GlxContext::hasExtension(const char* list, const char* name) {
  const size_t length = std::strlen(name);
  if (length == 0) return false;
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
    const bool startsWord = p == list || p[-1] == ' ';
    const bool endsWord = p[length] == ' ' || p[length] == '\0';
    if (startsWord && endsWord) return true;
  }
  return false;
}

}  // namespace korvane::window
