// Context creation goes through GLX_ARB_create_context_profile. A refused
// request (a version the driver lacks arrives as GLXBadFBConfig) is an X
// error, caught here so that it fails the realize instead of the process.
#include "GlxContext.h"

#include "GlxNames.h"
#include "WindowError.h"
#include "XErrorTrap.h"

#include <cstring>

namespace korvane::window {

namespace {

// The swap-control and swap-method extensions, named here so the layer
// does not depend on a particular glxext.h.
constexpr int kSwapMethod = 0x8060;  // GLX_OML_swap_method
constexpr int kSwapCopy = 0x8062;
using SwapIntervalExt = void (*)(Display*, GLXDrawable, int);
using SwapIntervalMesa = int (*)(unsigned int);

// glXGetProcAddressARB may return a non-null pointer even for a function the driver does not
// support, so callers check the extension string before they trust the result.
template <typename Function>
Function lookup(const char* name) {
  return reinterpret_cast<Function>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

// A failed query leaves the value at 0, which callers then read as "no" or "none".
int attribute(Display* display, GLXFBConfig config, int name) {
  int value = 0;
  glXGetFBConfigAttrib(display, config, name, &value);
  return value;
}

}  // namespace

// The extension is checked first because the swap-method attribute is only defined where
// GLX_OML_swap_method exists.
bool GlxContext::swapCopies(Display* display, int screen, GLXFBConfig config) {
  const char* extensions = glXQueryExtensionsString(display, screen);
  return extensions && hasExtension(extensions, "GLX_OML_swap_method") &&
         attribute(display, config, GLX_DOUBLEBUFFER) != 0 &&
         attribute(display, config, kSwapMethod) == kSwapCopy;
}

// Ranks each candidate with configRank and keeps the lowest. The result is null when nothing
// matches or every match is ranked -1 or lacks a visual.
GLXFBConfig GlxContext::chooseConfig(Display* display, int screen, int doubleBuffer, bool keepBackBuffer) {
  // Every true-colour window configuration; the ranking below picks one.
  const int attributes[] = {GLX_X_RENDERABLE,
                            True,
                            GLX_DRAWABLE_TYPE,
                            GLX_WINDOW_BIT,
                            GLX_RENDER_TYPE,
                            GLX_RGBA_BIT,
                            GLX_X_VISUAL_TYPE,
                            GLX_TRUE_COLOR,
                            GLX_DOUBLEBUFFER,
                            doubleBuffer < 0 ? static_cast<int>(GLX_DONT_CARE) : doubleBuffer,
                            None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, screen, attributes, &count);
  GLXFBConfig best = nullptr;
  long bestRank = 0;
  for (int i = 0; configs && i < count; ++i) {
    const long rank = configRank(
        attribute(display, configs[i], GLX_DOUBLEBUFFER), attribute(display, configs[i], GLX_RED_SIZE),
        attribute(display, configs[i], GLX_GREEN_SIZE), attribute(display, configs[i], GLX_BLUE_SIZE),
        attribute(display, configs[i], GLX_ALPHA_SIZE),
        attribute(display, configs[i], GLX_DEPTH_SIZE) + attribute(display, configs[i], GLX_STENCIL_SIZE) +
            attribute(display, configs[i], GLX_SAMPLES),
        attribute(display, configs[i], GLX_CONFIG_CAVEAT) == GLX_NONE,
        keepBackBuffer && swapCopies(display, screen, configs[i]));
    // Strictly lower ranks win, so among equals the first in GLX's own order stays.
    if (rank < 0 || (best && rank >= bestRank)) continue;
    // A window needs an X visual, so a configuration without one is passed over even if it ranks
    // best. The lookup comes after the ranking to spare it for configurations that would lose
    // anyway.
    XVisualInfo* visual = glXGetVisualFromFBConfig(display, configs[i]);
    if (!visual) continue;
    XFree(visual);
    best = configs[i];
    bestRank = rank;
  }
  // This frees only the array; the chosen handle stays valid for the display.
  if (configs) XFree(configs);
  return best;
}

long GlxContext::configRank(int doubleBuffer, int red, int green, int blue, int alpha, int extras, bool plain,
                            bool keeps) {
  // Colour: 8 bits first, then 10-10-10, then 5-6-5; nothing else.
  int colour = 0;
  if (red == 8 && green == 8 && blue == 8)
    colour = 0;
  else if (red == 10 && green == 10 && blue == 10)
    colour = 1;
  else if (red == 5 && green == 6 && blue == 5)
    colour = 2;
  else
    return -1;
  // Destination alpha is never read: 8 bits as before, else whatever there is.
  const int alphaClass = alpha == 8 ? 0 : (alpha == 0 ? 1 : 2);
  // Lexicographic: buffering, colour, a swap that keeps the back buffer,
  // alpha, a plain configuration, then the fewest depth, stencil and
  // sample bits.
  const long extra = extras < 0 ? 0 : (extras > 999 ? 999 : extras);
  // Each weight exceeds the sum of everything below it: extras reach 999, a caveat adds 1000,
  // alpha at most 4000, the swap 10000, colour at most 200000. So a double-buffered 8-8-8-8
  // configuration without a copying swap, with 24 depth and 8 stencil bits, ranks 10032, and still
  // beats 10-10-10 with a copying swap, which starts at 100000.
  return (doubleBuffer ? 0L : 1L) * 1000000L + colour * 100000L + (keeps ? 0L : 10000L) + alphaClass * 2000L +
         (plain ? 0L : 1000L) + extra;
}

// The destructor does not run when a constructor throws, so each failure after the visual is
// obtained must free it before throwing.
GlxContext::GlxContext(Display* display, int screen, const ContextRequest& request) : display(display) {
  int errorBase = 0;
  int eventBase = 0;
  if (!glXQueryExtension(display, &errorBase, &eventBase))
    throw WindowError(PUGL_BACKEND_FAILED, "the display has no GLX");
  const char* extensions = glXQueryExtensionsString(display, screen);
  // Version 3.2 becomes 32. Profiles exist only from there on, so a request for 2.0 does not need
  // the profile extension.
  const bool profiles = request.major * 10 + request.minor >= 32;
  if (!extensions || !hasExtension(extensions, "GLX_ARB_create_context") ||
      (profiles && !hasExtension(extensions, "GLX_ARB_create_context_profile")))
    throw WindowError(PUGL_CREATE_CONTEXT_FAILED, "GLX cannot create versioned contexts");

  config = chooseConfig(display, screen, request.doubleBuffer, request.keepBackBuffer);
  if (!config) throw WindowError(PUGL_SET_FORMAT_FAILED, "no usable framebuffer configuration");
  visualInfo = glXGetVisualFromFBConfig(display, config);
  if (!visualInfo) throw WindowError(PUGL_SET_FORMAT_FAILED, "the configuration has no visual");
  int value = 0;
  glXGetFBConfigAttrib(display, config, GLX_DOUBLEBUFFER, &value);
  doubleBuffered = value != 0;
  keptBackBuffer = swapCopies(display, screen, config);

  auto create = lookup<CreateContextAttribs>("glXCreateContextAttribsARB");
  if (!create) {
    XFree(visualInfo);
    throw WindowError(PUGL_CREATE_CONTEXT_FAILED, "no glXCreateContextAttribsARB");
  }
  // Attribute pairs ended by None. Slots 6 and 7 start as None, so the list ends after the flags
  // unless a profile is filled in; slot 8 then remains as the terminator.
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
  // An X error can arrive although a context handle was returned, so both are checked and a handle
  // is destroyed.
  if (!context || error != 0) {
    if (context) glXDestroyContext(display, context);
    XFree(visualInfo);
    throw WindowError(PUGL_CREATE_CONTEXT_FAILED, "the OpenGL context was refused");
  }
}

GlxContext::~GlxContext() {
  // GLX puts off destroying a context that is still current, so it is released first.
  if (glXGetCurrentContext() == context) release();
  glXDestroyContext(display, context);
  XFree(visualInfo);
}

const XVisualInfo& GlxContext::visual() const { return *visualInfo; }

bool GlxContext::makeCurrent(Window window) {
  // Skips the switch when nothing would change, as drawPending asks for this before each event it
  // sends.
  if (glXGetCurrentContext() == context && glXGetCurrentDrawable() == window) return true;
  return glXMakeCurrent(display, window, context) == True;
}

bool GlxContext::makeCurrentWithoutWindow() {
  return glXMakeContextCurrent(display, None, None, context) == True;
}

void GlxContext::release() { glXMakeCurrent(display, None, nullptr); }

// glFlush works on whatever context is current, so this one must be current when the view is
// single-buffered.
void GlxContext::present(Window window) {
  if (doubleBuffered)
    glXSwapBuffers(display, window);
  else
    glFlush();
}

// The EXT function names the window, while the MESA one acts on the current context, so make this
// context current first. True from the EXT path means only that the request was made; the MESA
// path reports the driver's answer.
bool GlxContext::setSwapInterval(Window window, int interval) {
  const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
  if (!extensions) return false;
  if (hasExtension(extensions, "GLX_EXT_swap_control")) {
    if (auto swapInterval = lookup<SwapIntervalExt>("glXSwapIntervalEXT")) {
      swapInterval(display, window, interval);
      return true;
    }
  }
  // The MESA function takes an unsigned interval, so a negative one must not reach it.
  if (hasExtension(extensions, "GLX_MESA_swap_control") && interval >= 0) {
    if (auto swapInterval = lookup<SwapIntervalMesa>("glXSwapIntervalMESA"))
      return swapInterval(static_cast<unsigned>(interval)) == 0;
  }
  return false;
}

bool GlxContext::hasExtension(const char* list, const char* name) {
  const size_t length = std::strlen(name);
  // An empty name would match everywhere and never advance the search below.
  if (length == 0) return false;
  // A hit inside a longer name does not count: in "GLX_EXT_swap_control_tear" the search for
  // "GLX_EXT_swap_control" finds an underscore after the match and goes on. The test for the
  // list's start comes first, so p[-1] is never read before it.
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
    const bool startsWord = p == list || p[-1] == ' ';
    const bool endsWord = p[length] == ' ' || p[length] == '\0';
    if (startsWord && endsWord) return true;
  }
  return false;
}

}  // namespace korvane::window
