/*
 * Opens a private X connection, describes a top-level window to the window manager and maps it,
 * then follows its size and its close requests. The caller waits on fd() and calls handleEvents(),
 * which drains the queue without blocking. width and height hold the last size seen: embed()
 * applies them to the child, and later size changes are passed on to it.
 */
#include "app/TopWindow.h"

#include "app/Options.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <stdexcept>

namespace korvane::app {

TopWindow::TopWindow(int w, int h, const std::string& title) : width(w), height(h) {
  display = XOpenDisplay(nullptr);
  if (!display) {
    throw std::runtime_error("cannot open the X display (is DISPLAY set?)");
  }
  const int screen = DefaultScreen(display);
  top = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), 0, BlackPixel(display, screen),
                            BlackPixel(display, screen));
  XStoreName(display, top, title.c_str());
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  XChangeProperty(display, top, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  // The desktop entry's StartupWMClass.
  XClassHint hint;
  // XClassHint takes non-const char pointers, so the name sits in a string that outlives the
  // XSetClassHint call.
  std::string name = "korvane";
  hint.res_name = name.data();
  hint.res_class = name.data();
  XSetClassHint(display, top, &hint);
  XSizeHints* sizes = XAllocSizeHints();
  if (sizes) {
    sizes->flags = PMinSize | PMaxSize;
    sizes->min_width = kMinWidth;
    sizes->min_height = kMinHeight;
    sizes->max_width = kMaxWidth;
    sizes->max_height = kMaxHeight;
    XSetWMNormalHints(display, top, sizes);
    XFree(sizes);
  }
  // Xlib reads format 32 data as an array of long, even where long has 64 bits, so the pid is
  // widened first.
  const long pid = getpid();
  XChangeProperty(display, top, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  // With this protocol set, the window manager asks for a close by a ClientMessage instead of
  // cutting the connection.
  Atom protocols[] = {static_cast<Atom>(deleteWindow)};
  XSetWMProtocols(display, top, protocols, 1);
  // Selected before mapping, so that a size imposed on the window as it appears is reported.
  XSelectInput(display, top, StructureNotifyMask | KeyPressMask);
  XMapWindow(display, top);
  XFlush(display);
}

TopWindow::~TopWindow() {
  XDestroyWindow(display, top);
  XCloseDisplay(display);
}

int TopWindow::fd() const { return ConnectionNumber(display); }

void TopWindow::embed(unsigned long view) {
  child = view;
  XResizeWindow(display, child, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(display);
}

bool TopWindow::handleEvents() {
  bool open = true;
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    switch (event.type) {
      case ConfigureNotify:
        // A mere move also gives a ConfigureNotify; only a new size is passed on.
        if (event.xconfigure.window == top &&
            (event.xconfigure.width != width || event.xconfigure.height != height)) {
          width = event.xconfigure.width;
          height = event.xconfigure.height;
          if (child) {
            XResizeWindow(display, child, static_cast<unsigned>(width), static_cast<unsigned>(height));
          }
        }
        break;
      case ClientMessage:
        if (event.xclient.format == 32 &&
            static_cast<unsigned long>(event.xclient.data.l[0]) == deleteWindow) {
          // The loop still drains the queue; open is local, so only this call returns false for
          // the request.
          open = false;
        }
        break;
      case KeyPress: {
        // Keys the view did not take, because it did not have them.
        const KeySym key = XLookupKeysym(&event.xkey, 0);
        // Index 0 gives the unshifted symbol, so Shift+Q closes as well.
        if (key == XK_q || key == XK_Escape) {
          open = false;
        }
        break;
      }
      default:
        break;
    }
  }
  XFlush(display);
  return open;
}

}  // namespace korvane::app
