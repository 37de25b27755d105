#include "WindowRequests.h"

#include <X11/Xlib.h>

namespace korvane::test::e2e {

bool askToClose(const std::string& name, unsigned long window) {
  Display* display = XOpenDisplay(name.c_str());
  if (!display) {
    return false;
  }
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XCloseDisplay(display);
  return true;
}

bool resizeWindow(const std::string& name, unsigned long window, int width, int height) {
  Display* display = XOpenDisplay(name.c_str());
  if (!display) {
    return false;
  }
  XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XCloseDisplay(display);
  return true;
}

}  // namespace korvane::test::e2e
