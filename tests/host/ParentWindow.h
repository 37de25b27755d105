// The host's side of the screen: a top-level X11 window at the screen's
// top-left corner that an interface embeds its view into, on a display
// connection of the test's own. It reads back what the screen shows and
// drives the pointer and the keyboard through XTest, as a user would.
//
// Test thread only. There is no window manager on the test display, so
// keys go to the window under the pointer.
#pragma once

#include "support/Picture.h"

#include <vector>

// Xlib's own header stays out: its macros (None, Status, Bool) clash with
// the test framework's names.
struct _XDisplay;

namespace korvane::test {

/// An X11 window id.
using XWindow = unsigned long;

/// The X pointer buttons the view answers: 1 primary, 2 middle, 3
/// secondary, 4 and 5 the wheel up and down, 6 the wheel left.
constexpr unsigned kPrimary = 1;
constexpr unsigned kMiddle = 2;
constexpr unsigned kSecondary = 3;
constexpr unsigned kWheelUp = 4;
constexpr unsigned kWheelDown = 5;
constexpr unsigned kWheelLeft = 6;

/// A child window's place inside the parent, pixels.
struct WindowRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class ParentWindow {
 public:
  /// Opens $DISPLAY and maps a black window of width x height at (0, 0);
  /// throws std::runtime_error without a display or without XTest.
  ParentWindow(int width, int height);
  /// Destroys the window (and whatever is still embedded) and closes the display.
  ~ParentWindow();

  ParentWindow(const ParentWindow&) = delete;
  ParentWindow& operator=(const ParentWindow&) = delete;

  /// The parent's X11 window id.
  XWindow window() const { return parent; }
  /// The test's own display connection.
  _XDisplay* display() const { return dpy; }
  int width() const { return w; }
  int height() const { return h; }

  /// The windows embedded in the parent right now.
  std::vector<XWindow> children() const;
  /// True when child is still embedded in the parent.
  bool hasChild(XWindow child) const;
  /// True when child is embedded and mapped.
  bool childMapped(XWindow child) const;
  /// Where child lies in the parent (zero size when it is gone).
  WindowRect childRect(XWindow child) const;
  /// Resizes the parent and an embedded child to width x height, as a host
  /// does when it sizes the interface; a child that is gone is left alone.
  void resize(XWindow child, int width, int height);

  /// What the screen shows of the parent's rectangle (x, y, w, h), children
  /// included.
  Picture capture(int x, int y, int width, int height) const;
  /// What the screen shows of an embedded child (empty when it is gone).
  Picture captureChild(XWindow child) const;

  /// Moves the pointer to (x, y) in the parent's coordinates.
  void pointerTo(int x, int y);
  /// Presses or releases X button 1..7 (4 and 5 are the wheel, up and down).
  void button(unsigned int xButton, bool press);
  /// Presses and releases an X button.
  void click(unsigned int xButton);
  /// Presses or releases the key that yields keysym.
  void key(unsigned long keysym, bool press);
  /// Types one key, with Shift held when shift is true.
  void typeKey(unsigned long keysym, bool shift = false);
  /// Asks child to close as a window manager does (WM_DELETE_WINDOW).
  void sendClose(XWindow child);
  /// Waits until the X server has handled every request sent so far.
  void sync() const;

 private:
  _XDisplay* dpy = nullptr;
  XWindow parent = 0;
  int w;
  int h;
};

}  // namespace korvane::test
