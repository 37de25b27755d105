#include "host/ParentWindow.h"

#include "support/ScreenGrab.h"
#include "support/WindowTree.h"

#include <X11/Xlib.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <stdexcept>

namespace korvane::test {

namespace {

// A child window may vanish between two of our requests (the interface
// tears its view down on its own thread), and Xlib's default handler would
// end the process on the BadWindow that follows. Errors on the test's own
// connections are therefore ignored; every other connection's errors go to
// the handler that was installed before ours. Installed once per process and
// never replaced, so a handler that the window layer installs for a moment
// and then restores finds ours in place.
std::mutex displaysLock;
std::set<Display*> testDisplays;
XErrorHandler previousHandler = nullptr;

int onXError(Display* display, XErrorEvent* error) {
  {
    std::lock_guard<std::mutex> guard(displaysLock);
    if (testDisplays.count(display)) {
      return 0;
    }
  }
  return previousHandler ? previousHandler(display, error) : 0;
}

void registerDisplay(Display* display) {
  static std::once_flag installed;
  std::call_once(installed, [] { previousHandler = XSetErrorHandler(onXError); });
  std::lock_guard<std::mutex> guard(displaysLock);
  testDisplays.insert(display);
}

void unregisterDisplay(Display* display) {
  std::lock_guard<std::mutex> guard(displaysLock);
  testDisplays.erase(display);
}

}  // namespace

ParentWindow::ParentWindow(int width, int height) : w(width), h(height) {
  dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    throw std::runtime_error("ParentWindow: cannot open the display");
  }
  registerDisplay(dpy);
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(dpy, &event, &error, &major, &minor)) {
    unregisterDisplay(dpy);
    XCloseDisplay(dpy);
    throw std::runtime_error("ParentWindow: the display has no XTest");
  }
  const int screen = DefaultScreen(dpy);
  parent = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0, static_cast<unsigned>(w),
                               static_cast<unsigned>(h), 0, BlackPixel(dpy, screen), BlackPixel(dpy, screen));
  XStoreName(dpy, parent, "Korvane test host");
  XSelectInput(dpy, parent, StructureNotifyMask);
  XMapWindow(dpy, parent);
  XEvent ev;
  do {
    XNextEvent(dpy, &ev);
  } while (ev.type != MapNotify || ev.xmap.window != parent);
  // Keys go to the window under the pointer, as they do without a window manager.
  XSetInputFocus(dpy, PointerRoot, RevertToPointerRoot, CurrentTime);
  // The pointer starts away from the view, in the screen's far corner, as a
  // user's pointer is until it moves there: the view shows no read-out.
  XTestFakeMotionEvent(dpy, screen, DisplayWidth(dpy, screen) - 1, DisplayHeight(dpy, screen) - 1,
                       CurrentTime);
  XSync(dpy, False);
}

ParentWindow::~ParentWindow() {
  XDestroyWindow(dpy, parent);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  unregisterDisplay(dpy);
}

std::vector<XWindow> ParentWindow::children() const {
  XSync(dpy, False);
  return childWindows(dpy, parent);
}

bool ParentWindow::hasChild(XWindow child) const {
  const std::vector<XWindow> all = children();
  return std::find(all.begin(), all.end(), child) != all.end();
}

bool ParentWindow::childMapped(XWindow child) const {
  if (!hasChild(child)) {
    return false;
  }
  // No one else destroys a child of ours between these two requests but the
  // interface itself, which a test only asks after it has ended its loop.
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(dpy, child, &attributes)) {
    return false;
  }
  return attributes.map_state != IsUnmapped;
}

WindowRect ParentWindow::childRect(XWindow child) const {
  if (!hasChild(child)) {
    return {};
  }
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(dpy, child, &attributes)) {
    return {};
  }
  return {attributes.x, attributes.y, attributes.width, attributes.height};
}

void ParentWindow::resize(XWindow child, int width, int height) {
  w = width;
  h = height;
  XResizeWindow(dpy, parent, static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (hasChild(child)) {
    XResizeWindow(dpy, child, static_cast<unsigned>(width), static_cast<unsigned>(height));
  }
  XSync(dpy, False);
}

Picture ParentWindow::capture(int x, int y, int width, int height) const {
  XSync(dpy, False);
  return grabPicture(dpy, parent, x, y, width, height);
}

Picture ParentWindow::captureChild(XWindow child) const {
  const WindowRect rect = childRect(child);
  if (rect.width <= 0 || rect.height <= 0) {
    return {};
  }
  const int right = std::min(rect.x + rect.width, w);
  const int bottom = std::min(rect.y + rect.height, h);
  return capture(rect.x, rect.y, right - rect.x, bottom - rect.y);
}

void ParentWindow::pointerTo(int x, int y) {
  int rootX = 0, rootY = 0;
  Window unused = 0;
  XTranslateCoordinates(dpy, parent, DefaultRootWindow(dpy), x, y, &rootX, &rootY, &unused);
  XTestFakeMotionEvent(dpy, -1, rootX, rootY, CurrentTime);
  XSync(dpy, False);
}

void ParentWindow::button(unsigned int xButton, bool press) {
  XTestFakeButtonEvent(dpy, xButton, press ? True : False, CurrentTime);
  XSync(dpy, False);
}

void ParentWindow::click(unsigned int xButton) {
  button(xButton, true);
  button(xButton, false);
}

void ParentWindow::key(unsigned long keysym, bool press) {
  const KeyCode code = XKeysymToKeycode(dpy, keysym);
  XTestFakeKeyEvent(dpy, code, press ? True : False, CurrentTime);
  XSync(dpy, False);
}

void ParentWindow::typeKey(unsigned long keysym, bool shift) {
  if (shift) {
    key(XK_Shift_L, true);
  }
  key(keysym, true);
  key(keysym, false);
  if (shift) {
    key(XK_Shift_L, false);
  }
}

void ParentWindow::sendClose(XWindow child) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = child;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, child, False, NoEventMask, &ev);
  XSync(dpy, False);
}

void ParentWindow::sync() const { XSync(dpy, False); }

}  // namespace korvane::test
