/*
 * Finds windows on an X display, captures what the screen shows and sends fake pointer and key
 * input through XTest. The constructor opens the connection and installs an error handler that
 * counts errors instead of ending the process, since windows may vanish while they are being
 * examined. The searches walk the window tree from the root and keep viewable windows only;
 * capture turns a window into root coordinates and reads that area from the root. Input methods
 * end in sync, so the server has taken the events before they return.
 */
#include "XScreen.h"

#include "support/ScreenGrab.h"
#include "support/WindowTree.h"

#include <X11/Xlib.h>

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace korvane::test::e2e {

// Window and WindowId are used interchangeably below, also as vector elements, so the build stops
// if they ever differ.
static_assert(std::is_same_v<Window, WindowId>);

namespace {

// Shared by all XScreen objects, as Xlib has one error handler per process.
std::atomic<int> errors{0};

// A window the test looks at may vanish between two requests (the view on
// q, a dialog on Return): count the error and go on.
int countError(Display*, XErrorEvent*) {
  ++errors;
  return 0;
}

bool viewable(Display* d, Window w) {
  XWindowAttributes a;
  // IsViewable needs the window and all its ancestors to be mapped; a mapped window inside an
  // unmapped one does not pass.
  return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

}  // namespace

XScreen::XScreen(const std::string& name) : display(XOpenDisplay(name.c_str())), root(0) {
  if (!display) {
    throw std::runtime_error("XScreen: cannot open display " + name);
  }
  XSetErrorHandler(countError);
  root = DefaultRootWindow(display);
  int event = 0;
  int error = 0;
  int major = 0;
  int minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
    // The destructor does not run after a throw here, so the connection is closed by hand.
    XCloseDisplay(display);
    throw std::runtime_error("XScreen: the display has no XTest");
  }
}

XScreen::~XScreen() { XCloseDisplay(display); }

// Depth first, each window ahead of its own descendants; w itself is not added.
void XScreen::collect(WindowId w, std::vector<WindowId>& out) {
  for (Window child : childWindows(display, w)) {
    out.push_back(child);
    collect(child, out);
  }
}

std::optional<WindowId> XScreen::findView() {
  const std::vector<WindowId> views = findViews();
  return views.empty() ? std::nullopt : std::optional<WindowId>(views.front());
}

std::vector<WindowId> XScreen::findViews() {
  std::vector<WindowId> all;
  std::vector<WindowId> views;
  collect(root, all);
  for (Window w : all) {
    XClassHint hint{};
    // Windows without a class hint, or gone since collect saw them, are passed over.
    if (!XGetClassHint(display, w, &hint)) {
      continue;
    }
    const bool ours = hint.res_class && std::strcmp(hint.res_class, "Korvane") == 0;
    // Xlib allocates both strings, so they are freed only after the comparison above has used
    // res_class.
    XFree(hint.res_name);
    XFree(hint.res_class);
    if (ours && viewable(display, w)) {
      views.push_back(w);
    }
  }
  return views;
}

std::vector<std::pair<WindowId, std::string>> XScreen::topLevels() {
  std::vector<std::pair<WindowId, std::string>> out;
  for (Window child : childWindows(display, root)) {
    char* name = nullptr;
    if (XFetchName(display, child, &name) && name) {
      if (viewable(display, child)) {
        // The name is copied into the pair before XFree releases it.
        out.emplace_back(child, name);
      }
      XFree(name);
    }
  }
  return out;
}

void XScreen::move(WindowId w, int x, int y) {
  XMoveWindow(display, w, x, y);
  XSync(display, False);
}

std::optional<WindowId> XScreen::findTopLevel(const std::string& title) {
  for (Window child : childWindows(display, root)) {
    char* name = nullptr;
    if (XFetchName(display, child, &name) && name) {
      // Evaluated before XFree, because name is gone by the time the result is used.
      const bool found = title == name && viewable(display, child);
      XFree(name);
      if (found) {
        return child;
      }
    }
  }
  return std::nullopt;
}

Window XScreen::topLevelOf(Window w) {
  // Climbs until the parent is the root, and returns that last window. Parent 0 means w is the
  // root itself; if a query fails, the window reached so far is returned.
  for (;;) {
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, w, &rootReturn, &parent, &children, &count)) {
      return w;
    }
    if (children) {
      XFree(children);
    }
    if (parent == root || parent == 0) {
      return w;
    }
    w = parent;
  }
}

std::optional<Placement> XScreen::placement(Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(display, w, &a)) {
    return std::nullopt;
  }
  int x = 0;
  int y = 0;
  Window child = 0;
  // The attributes give a position relative to the parent, so the window's own corner 0, 0 is
  // translated to root coordinates instead.
  if (!XTranslateCoordinates(display, w, root, 0, 0, &x, &y, &child)) {
    return std::nullopt;
  }
  return Placement{x, y, a.width, a.height};
}

Picture XScreen::capture(Window w) {
  // A changed count shows that an X error arrived while the window was being located, and then no
  // picture is taken.
  const int before = errors;
  const auto at = placement(w);
  if (!at || errors != before) {
    return {};
  }
  // Read from the root: what the screen shows there, whatever draws it.
  return captureArea(at->x, at->y, at->width, at->height);
}

Picture XScreen::captureScreen() {
  XWindowAttributes a;
  XGetWindowAttributes(display, root, &a);
  return captureArea(0, 0, a.width, a.height);
}

Picture XScreen::captureArea(int x, int y, int width, int height) {
  XWindowAttributes a;
  XGetWindowAttributes(display, root, &a);
  // Both edges are clamped, not the size: on a screen 1280 wide, x = -20 with width 100 gives 0 to
  // 80, a picture 80 wide. An area wholly outside leaves nothing and yields an empty picture.
  const int x0 = std::clamp(x, 0, a.width);
  const int y0 = std::clamp(y, 0, a.height);
  const int x1 = std::clamp(x + width, 0, a.width);
  const int y1 = std::clamp(y + height, 0, a.height);
  if (x1 <= x0 || y1 <= y0) {
    return {};
  }
  return grabPicture(display, root, x0, y0, x1 - x0, y1 - y0);
}

void XScreen::pointerTo(Window w, int x, int y) {
  int rx = 0;
  int ry = 0;
  Window child = 0;
  XTranslateCoordinates(display, w, root, x, y, &rx, &ry, &child);
  // XTest takes root coordinates here, and -1 stands for the screen the pointer is on.
  XTestFakeMotionEvent(display, -1, rx, ry, CurrentTime);
  sync();
}

void XScreen::button(unsigned n, bool press) {
  XTestFakeButtonEvent(display, n, press ? True : False, CurrentTime);
  sync();
}

void XScreen::click(unsigned n) {
  button(n, true);
  button(n, false);
}

void XScreen::keyEvent(unsigned long keysym, bool press) {
  // XTest sends physical keys, so the keysym is mapped to a key of the current layout; Shift is
  // left to the caller.
  const KeyCode code = XKeysymToKeycode(display, keysym);
  XTestFakeKeyEvent(display, code, press ? True : False, CurrentTime);
}

void XScreen::keys(const std::vector<unsigned long>& keysyms) {
  for (unsigned long k : keysyms) {
    keyEvent(k, true);
  }
  // Released in reverse, so that a modifier given first is held throughout: Control down, q down,
  // q up, Control up.
  for (auto k = keysyms.rbegin(); k != keysyms.rend(); ++k) {
    keyEvent(*k, false);
  }
  sync();
}

void XScreen::type(const std::string& text) {
  for (const char c : text) {
    unsigned long keysym = 0;
    switch (c) {
      case '/':
        keysym = XK_slash;
        break;
      case '-':
        keysym = XK_minus;
        break;
      case '.':
        keysym = XK_period;
        break;
      case '_':
        keysym = XK_underscore;
        break;
      case ' ':
        keysym = XK_space;
        break;
      default:
        // A letter or digit is its own keysym name, while the punctuation above has names such as
        // slash and needs its own cases.
        keysym = XStringToKeysym(std::string(1, c).c_str());
    }
    if (keysym == NoSymbol) {
      throw std::invalid_argument(std::string("XScreen::type: no key for '") + c + "'");
    }
    // A symbol on the second level of its key needs Shift.
    const KeyCode code = XKeysymToKeycode(display, keysym);
    // On a US layout, '_' shares its key with '-', whose unshifted symbol is minus, so Shift is
    // held; for 'a' the symbols agree and it is not.
    const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != keysym;
    if (shifted) {
      keyEvent(XK_Shift_L, true);
    }
    keyEvent(keysym, true);
    keyEvent(keysym, false);
    if (shifted) {
      keyEvent(XK_Shift_L, false);
    }
  }
  sync();
}

// XSync waits until the server has handled the requests sent so far, so errors they raised have
// been counted by then.
void XScreen::sync() { XSync(display, False); }

int XScreen::errorCount() const { return errors; }

}  // namespace korvane::test::e2e
