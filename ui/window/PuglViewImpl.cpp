// Realize creates the context before the window, so a refused context
// leaves nothing on the server; every X request of realize and unrealize is
// trapped, since the host's window (our parent) may be gone.
#include "PuglViewImpl.h"

#include "DisplayRefreshRate.h"
#include "GlxContext.h"
#include "PuglWorldImpl.h"
#include "WindowError.h"
#include "XErrorTrap.h"
#include "XEventMapping.h"

#include <X11/Xutil.h>

#include <algorithm>

using korvane::window::ContextRequest;
using korvane::window::GlxContext;
using korvane::window::WindowError;
using korvane::window::XErrorTrap;

namespace {

// The host sizes and closes the window; the pointer acts on the surface,
// which sends its own exposures. Keys reach whichever of the two is under
// the pointer.
constexpr long kWindowEventMask = StructureNotifyMask | KeyPressMask;
constexpr long kSurfaceEventMask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                                   PointerMotionMask | EnterWindowMask | LeaveWindowMask;
// The pointer on the black border around a bounded surface is the view's
// too: it does not reach the host's window.
constexpr long kWindowKeepsPointer = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

// An aspect hint left unset on one side does not limit that side.
constexpr int kUnlimitedAspect = 32767;

}  // namespace

// Hints not named here stay PUGL_DONT_CARE; realize relies on that to leave the swap interval
// alone unless one was asked for.
PuglViewImpl::PuglViewImpl(PuglWorldImpl* world) : world(world) {
  std::fill(std::begin(hints), std::end(hints), static_cast<int>(PUGL_DONT_CARE));
  hints[PUGL_CONTEXT_API] = PUGL_OPENGL_API;
  hints[PUGL_CONTEXT_VERSION_MAJOR] = 2;
  hints[PUGL_CONTEXT_VERSION_MINOR] = 0;
  hints[PUGL_CONTEXT_PROFILE] = PUGL_OPENGL_CORE_PROFILE;
  hints[PUGL_DOUBLE_BUFFER] = PUGL_TRUE;
  hints[PUGL_RESIZABLE] = PUGL_FALSE;
  hints[PUGL_KEEP_BACK_BUFFER] = PUGL_FALSE;
  world->attach(this);
}

// unrealize comes first because it needs the world's display. After orphan both steps do nothing,
// as window is 0 and world is null.
PuglViewImpl::~PuglViewImpl() {
  unrealize();
  if (world) world->detach(this);
}

// Cuts the view off from its world while the object itself lives on. Needs a world. Afterwards
// realize answers PUGL_FAILURE, and the invariant holds that a view with a window also has a
// world, which the other methods count on when they use world->display.
void PuglViewImpl::orphan() {
  unrealize();
  world->detach(this);
  world = nullptr;
}

// Checks and stores the value without touching the context, whose hints are read by the next
// realize. The default case also keeps unknown hints from being used as an index into the array.
PuglStatus PuglViewImpl::setHint(PuglViewHint hint, int value) {
  switch (hint) {
    case PUGL_CONTEXT_API:
      if (value != PUGL_OPENGL_API) return PUGL_BAD_PARAMETER;
      break;
    case PUGL_CONTEXT_VERSION_MAJOR:
    case PUGL_CONTEXT_VERSION_MINOR:
      if (value < 0) return PUGL_BAD_PARAMETER;
      break;
    case PUGL_CONTEXT_PROFILE:
      if (value != PUGL_OPENGL_CORE_PROFILE) return PUGL_BAD_PARAMETER;
      break;
    case PUGL_DOUBLE_BUFFER:
    case PUGL_RESIZABLE:
    case PUGL_KEEP_BACK_BUFFER:
      if (value != PUGL_TRUE && value != PUGL_FALSE && value != PUGL_DONT_CARE) return PUGL_BAD_PARAMETER;
      break;
    case PUGL_SWAP_INTERVAL:
      // PUGL_DONT_CARE is -1, so -1 passes and means no request, 0 and above are intervals, and -2
      // is refused.
      if (value < PUGL_DONT_CARE) return PUGL_BAD_PARAMETER;
      break;
    case PUGL_REFRESH_RATE:
      break;
    default:
      return PUGL_BAD_PARAMETER;
  }
  hints[hint] = value;
  return PUGL_SUCCESS;
}

// After a realize, the buffer hints and the refresh rate answer with what was granted or read, not
// with what was set.
int PuglViewImpl::hint(PuglViewHint hint) const {
  if (hint < PUGL_CONTEXT_API || hint > PUGL_REFRESH_RATE) return PUGL_DONT_CARE;
  return hints[hint];
}

// Zero is refused because a stored zero means "not set" to sendNormalHints and largestSurface. On
// a realized view the window manager hears of the change at once, but the surface is fitted to a
// new maximum at the next ConfigureNotify.
PuglStatus PuglViewImpl::setSizeHint(PuglSizeHint hint, PuglSpan width, PuglSpan height) {
  switch (hint) {
    case PUGL_DEFAULT_SIZE:
    case PUGL_MIN_SIZE:
    case PUGL_MAX_SIZE:
    case PUGL_MIN_ASPECT:
    case PUGL_MAX_ASPECT:
      break;
    default:
      return PUGL_BAD_PARAMETER;
  }
  if (width == 0 || height == 0) return PUGL_BAD_PARAMETER;
  sizes[hint] = {width, height};
  // Without a window the sizes just wait in the array; realize sends them.
  if (window && !windowGone) {
    XErrorTrap trap(world->display);
    sendNormalHints();
    trap.finish();
  }
  return PUGL_SUCCESS;
}

PuglStatus PuglViewImpl::setTitle(const char* text) {
  title = text ? text : "";
  if (window && !windowGone) {
    XErrorTrap trap(world->display);
    sendTitle();
    trap.finish();
  }
  return PUGL_SUCCESS;
}

// Builds in the order context, colormap, window, surface, then makes the context current and sends
// PUGL_REALIZE, so that the handler can create its OpenGL objects there. A failure at any step
// takes down what the earlier ones made, leaving the view ready for another attempt. The window
// stays unmapped until show.
PuglStatus PuglViewImpl::realize() {
  if (!world) return PUGL_FAILURE;
  if (window) return PUGL_FAILURE;
  if (!backend) return PUGL_BAD_BACKEND;
  const Size& size = sizes[PUGL_DEFAULT_SIZE];
  if (size.width == 0 || size.height == 0) return PUGL_BAD_CONFIGURATION;
  Display* display = world->display;
  const int screen = DefaultScreen(display);

  // The buffer hints are overwritten below with what was granted, so a view realized again asks
  // for that: a double buffer left at PUGL_DONT_CARE the first time is then requested as on or
  // off.
  ContextRequest request;
  request.major = hints[PUGL_CONTEXT_VERSION_MAJOR];
  request.minor = hints[PUGL_CONTEXT_VERSION_MINOR];
  request.core = hints[PUGL_CONTEXT_PROFILE] == PUGL_OPENGL_CORE_PROFILE;
  request.doubleBuffer = hints[PUGL_DOUBLE_BUFFER];
  request.keepBackBuffer = hints[PUGL_KEEP_BACK_BUFFER] == PUGL_TRUE;
  try {
    context = std::make_unique<GlxContext>(display, screen, request);
  } catch (const WindowError& error) {
    return error.status;
  }
  // What was granted, as pugl reports it.
  hints[PUGL_DOUBLE_BUFFER] = context->isDoubleBuffered() ? PUGL_TRUE : PUGL_FALSE;
  hints[PUGL_KEEP_BACK_BUFFER] = context->keepsBackBuffer() ? PUGL_TRUE : PUGL_FALSE;

  XErrorTrap trap(display);
  const XVisualInfo& visual = context->visual();
  const Window root = RootWindow(display, screen);
  // Must be set before surfaceFor, which bounds the surface by the screen. The cap keeps the value
  // within the 16 bits of a PuglSpan.
  this->screen = {static_cast<PuglSpan>(std::min(DisplayWidth(display, screen), 65535)),
                  static_cast<PuglSpan>(std::min(DisplayHeight(display, screen), 65535))};
  frame = {0, 0, size.width, size.height};
  drawn = surfaceFor(frame);
  // The visual chosen for the context may differ from the parent's. X then refuses a window that
  // inherits its colormap or border, so both windows get this colormap and a border pixel of their
  // own.
  colormap = XCreateColormap(display, root, visual.visual, AllocNone);
  XSetWindowAttributes attributes = {};
  attributes.colormap = colormap;
  attributes.border_pixel = 0;
  attributes.background_pixel = 0;  // black around a bounded surface
  attributes.event_mask = kWindowEventMask;
  attributes.do_not_propagate_mask = kWindowKeepsPointer;
  window =
      XCreateWindow(display, parent ? static_cast<Window>(parent) : root, 0, 0, size.width, size.height, 0,
                    visual.depth, InputOutput, visual.visual,
                    CWColormap | CWBorderPixel | CWBackPixel | CWEventMask | CWDontPropagate, &attributes);
  XSetWindowAttributes surfaceAttributes = {};
  surfaceAttributes.colormap = colormap;
  surfaceAttributes.border_pixel = 0;
  // With no background the server paints nothing into the surface when it is exposed or resized,
  // so no blank flash comes before the next frame.
  surfaceAttributes.background_pixmap = None;
  surfaceAttributes.event_mask = kSurfaceEventMask;
  surface = XCreateWindow(display, window, drawn.x, drawn.y, static_cast<unsigned>(drawn.width),
                          static_cast<unsigned>(drawn.height), 0, visual.depth, InputOutput, visual.visual,
                          CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask, &surfaceAttributes);
  // Mapped inside a window that is still unmapped, the surface shows as soon as show maps the
  // outer one.
  XMapWindow(display, surface);
  if (!world->className.empty()) {
    XClassHint classHint = {const_cast<char*>(world->className.c_str()),
                            const_cast<char*>(world->className.c_str())};
    XSetClassHint(display, window, &classHint);
  }
  sendTitle();
  sendNormalHints();
  // Makes a window manager's close button arrive as a ClientMessage, which handleXEvent turns into
  // PUGL_CLOSE, instead of cutting the connection.
  XSetWMProtocols(display, window, &world->wmDeleteWindow, 1);
  hints[PUGL_REFRESH_RATE] = korvane::window::readRefreshRate(display);
  // A parent that does not exist (or any other refusal) shows only now.
  if (trap.finish() != 0) {
    // The ids may be set though the server refused the windows; destroyWindow runs under a trap of
    // its own, so destroying them again does no harm.
    destroyWindow();
    return PUGL_REALIZE_FAILED;
  }
  if (!context->makeCurrent(surface)) {
    destroyWindow();
    return PUGL_CREATE_CONTEXT_FAILED;
  }
  // Xvfb offers no swap control; the view then simply runs unthrottled.
  if (hints[PUGL_SWAP_INTERVAL] != PUGL_DONT_CARE)
    context->setSwapInterval(surface, hints[PUGL_SWAP_INTERVAL]);

  // The first drawPending thus reports the size, and draws once the window is viewable, even if no
  // X event has arrived by then.
  configured = {};
  configurePending = true;
  exposePending = true;
  viewable = false;
  windowGone = false;

  PuglEvent event = {};
  event.type = PUGL_REALIZE;
  const PuglStatus status = dispatch(event);
  if (status != PUGL_SUCCESS) {
    // The handler may have made part of its state: let it take that down.
    unrealize();
    return status;
  }
  // The host is handed our window id next: the window must exist by then.
  XSync(display, False);
  return PUGL_SUCCESS;
}

// Realizes the view on demand and passes on its failure. The passive command maps the window
// without raising it above its siblings.
PuglStatus PuglViewImpl::show(PuglShowCommand command) {
  if (!window) {
    const PuglStatus status = realize();
    if (status != PUGL_SUCCESS) return status;
  }
  if (windowGone) return PUGL_FAILURE;
  // Trapped like every request on a window whose parent the host owns; the
  // closing sync also flushes the map request to the server.
  XErrorTrap trap(world->display);
  if (command == PUGL_SHOW_PASSIVE)
    XMapWindow(world->display, window);
  else
    XMapRaised(world->display, window);
  return trap.finish() == 0 ? PUGL_SUCCESS : PUGL_FAILURE;
}

PuglStatus PuglViewImpl::hide() {
  if (!window) return PUGL_FAILURE;
  if (windowGone) return PUGL_SUCCESS;
  XErrorTrap trap(world->display);
  XUnmapWindow(world->display, window);
  return trap.finish() == 0 ? PUGL_SUCCESS : PUGL_FAILURE;
}

// Requests a redraw by setting a flag. Several calls before the next drawPending cost one frame,
// and a hidden view keeps the request until it is viewable.
PuglStatus PuglViewImpl::obscure() {
  if (!window) return PUGL_FAILURE;
  exposePending = true;
  return PUGL_SUCCESS;
}

// Does nothing without a window, so it may be called repeatedly. The handler gets PUGL_UNREALIZE
// while the context still exists, its last chance to free OpenGL objects; destroyWindow then
// deletes the context.
void PuglViewImpl::unrealize() {
  if (!window) return;
  Display* display = world->display;
  XErrorTrap trap(display);
  // The host may have destroyed the window before its DestroyNotify was read here, so the server
  // is asked rather than the flag alone.
  if (!windowGone) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) windowGone = true;
  }
  // Drawing into a window that is gone can crash the driver; with no window
  // the context is current on nothing, which is enough to free its objects.
  if (windowGone)
    context->makeCurrentWithoutWindow();
  else
    context->makeCurrent(surface);
  PuglEvent event = {};
  event.type = PUGL_UNREALIZE;
  dispatch(event);
  destroyWindow();
  trap.finish();
}

// Frees whatever exists and sends no event, which suits a half-finished realize as well as
// unrealize. The context goes before the window it draws on, and the flags are reset so that a
// later realize starts afresh.
void PuglViewImpl::destroyWindow() {
  Display* display = world->display;
  XErrorTrap trap(display);
  context.reset();
  // The surface goes with its parent.
  if (window && !windowGone) XDestroyWindow(display, window);
  if (colormap) XFreeColormap(display, colormap);
  trap.finish();
  window = 0;
  surface = 0;
  colormap = 0;
  windowGone = false;
  viewable = false;
  configurePending = false;
  exposePending = false;
}

// Input goes to the handler at once, while size changes and exposures just set flags for
// drawPending, so a burst of them ends in one configure and one frame.
void PuglViewImpl::handleXEvent(XEvent& event) {
  switch (event.type) {
    case KeyPress: {
      PuglEvent key = korvane::window::mapKeyPress(event.xkey);
      dispatch(key);
      break;
    }
    case ButtonPress:
    case ButtonRelease: {
      PuglEvent button = korvane::window::mapButton(event.xbutton);
      // An X button event with no counterpart is mapped to PUGL_NOTHING and dropped.
      if (button.type != PUGL_NOTHING) dispatch(button);
      break;
    }
    case MotionNotify:
      dispatch(korvane::window::mapMotion(event.xmotion));
      break;
    case EnterNotify:
    case LeaveNotify:
      dispatch(korvane::window::mapCrossing(event.xcrossing));
      break;
    case ClientMessage:
      if (event.xclient.message_type == world->wmProtocols &&
          static_cast<Atom>(event.xclient.data.l[0]) == world->wmDeleteWindow) {
        // This tells the handler of the wish to close; the window stays until someone unrealizes
        // the view.
        PuglEvent close = {};
        close.any.type = PUGL_CLOSE;
        close.any.flags = event.xany.send_event ? static_cast<PuglEventFlags>(PUGL_IS_SEND_EVENT) : 0u;
        dispatch(close);
      }
      break;
    case ConfigureNotify: {
      if (event.xconfigure.window != window) break;
      frame = {event.xconfigure.x, event.xconfigure.y, event.xconfigure.width, event.xconfigure.height};
      const Frame place = surfaceFor(frame);
      // Skips the request when the surface keeps its place, as when the window is merely moved.
      if (!(place == drawn)) {
        drawn = place;
        XMoveResizeWindow(world->display, surface, drawn.x, drawn.y, static_cast<unsigned>(drawn.width),
                          static_cast<unsigned>(drawn.height));
      }
      // configured is the frame last reported to the handler, so a repeated notification of the
      // same frame triggers nothing.
      if (!(frame == configured)) {
        configurePending = true;
        exposePending = true;
      }
      break;
    }
    case Expose:
      // The exposed rectangle is ignored: drawPending has the whole surface drawn again.
      exposePending = true;
      break;
    case DestroyNotify:
      if (event.xdestroywindow.window == window) windowGone = true;
      break;
    default:
      break;
  }
}

// Asks the server, since IsViewable also requires every ancestor to be mapped, and the view gets
// no event when the host hides one of those. sendUpdate and drawPending use the answer stored
// here, so it has to be refreshed before them.
void PuglViewImpl::checkVisibility() {
  viewable = false;
  if (!window || windowGone) return;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(world->display, window, &attributes)) {
    windowGone = true;
    return;
  }
  viewable = attributes.map_state == IsViewable;
}

void PuglViewImpl::sendUpdate() {
  if (!viewable) return;
  PuglEvent event = {};
  event.type = PUGL_UPDATE;
  dispatch(event);
}

// Sends the configure before the expose, so that the handler knows the new size when it draws.
void PuglViewImpl::drawPending() {
  if (!window || windowGone) return;
  // The size is tracked while hidden too; only drawing waits for visibility,
  // because a swap on a window nobody can see may block for a long time.
  if (configurePending) {
    PuglEvent event = {};
    event.configure.type = PUGL_CONFIGURE;
    event.configure.x = static_cast<PuglCoord>(frame.x);
    event.configure.y = static_cast<PuglCoord>(frame.y);
    // The position is the window's but the size is the surface's, which is the area the handler
    // can draw on.
    event.configure.width = static_cast<PuglSpan>(drawn.width);
    event.configure.height = static_cast<PuglSpan>(drawn.height);
    configured = frame;
    configurePending = false;
    if (context->makeCurrent(surface)) dispatch(event);
  }
  if (exposePending && viewable) {
    PuglEvent event = {};
    event.expose.type = PUGL_EXPOSE;
    event.expose.width = static_cast<PuglSpan>(drawn.width);
    event.expose.height = static_cast<PuglSpan>(drawn.height);
    // Cleared before the dispatch, so that a handler calling obscure while it draws gets another
    // frame.
    exposePending = false;
    if (context->makeCurrent(surface)) {
      dispatch(event);
      context->present(surface);
    }
  }
}

// The outer window's frame, which can be larger than the size given in PUGL_CONFIGURE when the
// surface is bounded; all zeros without a window.
PuglRect PuglViewImpl::windowFrame() const {
  if (!window) return {};
  return {static_cast<PuglCoord>(frame.x), static_cast<PuglCoord>(frame.y),
          static_cast<PuglSpan>(frame.width), static_cast<PuglSpan>(frame.height)};
}

// Takes the larger value on each axis separately: a 1920 x 1080 screen and a 2560 x 1000 maximum
// give 2560 x 1080. An unset maximum is 0 and leaves the screen's size.
PuglViewImpl::Size PuglViewImpl::largestSurface() const {
  const Size& maximum = sizes[PUGL_MAX_SIZE];
  return {std::max(screen.width, maximum.width), std::max(screen.height, maximum.height)};
}

// Centres the surface in the window and cuts it to the largest size. With a limit of 1920 x 1080,
// a 3000 x 1000 window gets a 1920 x 1000 surface at x 540, y 0. The floor of 1 is there because X
// refuses windows of zero width or height.
PuglViewImpl::Frame PuglViewImpl::surfaceFor(const Frame& windowFrame) const {
  const Size largest = largestSurface();
  Frame place;
  place.width = std::max(1, std::min(windowFrame.width, static_cast<int>(largest.width)));
  place.height = std::max(1, std::min(windowFrame.height, static_cast<int>(largest.height)));
  place.x = (windowFrame.width - place.width) / 2;
  place.y = (windowFrame.height - place.height) / 2;
  return place;
}

// A view without a handler counts as successful, so realize does not fail for lack of one.
PuglStatus PuglViewImpl::dispatch(const PuglEvent& event) {
  return eventFunc ? eventFunc(this, &event) : PUGL_SUCCESS;
}

// The property is replaced as a whole, so each call rebuilds every hint from the stored sizes. The
// caller holds the error trap.
void PuglViewImpl::sendNormalHints() {
  XSizeHints* normal = XAllocSizeHints();
  if (!normal) return;
  const Size& base = sizes[PUGL_DEFAULT_SIZE];
  if (base.width && base.height) {
    normal->flags |= PSize;
    normal->width = base.width;
    normal->height = base.height;
  }
  // PUGL_DONT_CARE counts as not resizable here. Equal minimum and maximum sizes are how a window
  // manager is told that a size is fixed.
  if (hints[PUGL_RESIZABLE] != PUGL_TRUE && base.width && base.height) {
    // A fixed-size view: the window system may not resize it.
    normal->flags |= PMinSize | PMaxSize;
    normal->min_width = normal->max_width = base.width;
    normal->min_height = normal->max_height = base.height;
  } else {
    const Size& minimum = sizes[PUGL_MIN_SIZE];
    const Size& maximum = sizes[PUGL_MAX_SIZE];
    if (minimum.width && minimum.height) {
      normal->flags |= PMinSize;
      normal->min_width = minimum.width;
      normal->min_height = minimum.height;
    }
    if (maximum.width && maximum.height) {
      normal->flags |= PMaxSize;
      normal->max_width = maximum.width;
      normal->max_height = maximum.height;
    }
  }
  const Size& minAspect = sizes[PUGL_MIN_ASPECT];
  const Size& maxAspect = sizes[PUGL_MAX_ASPECT];
  // The property carries both aspects or neither, so a missing one is filled with an extreme. With
  // a minimum of 4:3 alone, the maximum becomes 32767:1; with a maximum alone, the minimum becomes
  // 1:32767.
  if ((minAspect.width && minAspect.height) || (maxAspect.width && maxAspect.height)) {
    normal->flags |= PAspect;
    normal->min_aspect.x = minAspect.width ? minAspect.width : 1;
    normal->min_aspect.y = minAspect.height ? minAspect.height : kUnlimitedAspect;
    normal->max_aspect.x = maxAspect.width ? maxAspect.width : kUnlimitedAspect;
    normal->max_aspect.y = maxAspect.height ? maxAspect.height : 1;
  }
  XSetWMNormalHints(world->display, window, normal);
  XFree(normal);
}

void PuglViewImpl::sendTitle() {
  if (title.empty()) return;
  Display* display = world->display;
  // The title is stored twice, as the classic WM_NAME and as a UTF-8 property for window managers
  // that read that one. The length is in bytes, not characters.
  XStoreName(display, window, title.c_str());
  XChangeProperty(display, window, world->netWmName, world->utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.c_str()), static_cast<int>(title.size()));
}
