// The tests' own connection to the test display: finds the windows a user
// would look at, reads them off the screen and drives the pointer and the
// keyboard through XTest, as a person at the machine would.
#pragma once

#include "support/Picture.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct _XDisplay;

namespace korvane::test::e2e {

/// An X window id (Xlib's Window), without Xlib's macros in the tests.
using WindowId = unsigned long;

/// A window's place on the screen.
struct Placement {
  int x;  // root coordinates of the top-left corner
  int y;
  int width;
  int height;
};

class XScreen {
 public:
  /// Opens display; throws when it cannot.
  explicit XScreen(const std::string& display);
  ~XScreen();
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;

  /// The analyser's view: a mapped window whose class is "Korvane".
  std::optional<WindowId> findView();
  /// Every such view, in the server's stacking order.
  std::vector<WindowId> findViews();
  /// The mapped top-level windows with their titles.
  std::vector<std::pair<WindowId, std::string>> topLevels();
  /// Moves the top-level window w to (x, y) on the screen.
  void move(WindowId w, int x, int y);
  /// A mapped top-level window with this title.
  std::optional<WindowId> findTopLevel(const std::string& title);
  /// The top-level window (a child of the root) that holds w.
  WindowId topLevelOf(WindowId w);
  /// Where w is on the screen; nothing once it is gone.
  std::optional<Placement> placement(WindowId w);
  /// What the screen shows inside w; empty once it is gone.
  Picture capture(WindowId w);
  /// The whole screen.
  Picture captureScreen();

  /// Moves the pointer to (x, y) in w's coordinates.
  void pointerTo(WindowId w, int x, int y);
  /// Presses (or releases) X button n at the pointer.
  void button(unsigned n, bool press);
  /// Presses and releases X button n.
  void click(unsigned n);
  /// Presses the keys of keysyms in order, then releases them in reverse.
  void keys(const std::vector<unsigned long>& keysyms);
  /// Types text (letters, digits and the common punctuation).
  void type(const std::string& text);
  /// Waits until the server has handled everything sent so far.
  void sync();
  /// X errors this connection has received.
  int errorCount() const;

 private:
  Picture captureArea(int x, int y, int width, int height);
  void keyEvent(unsigned long keysym, bool press);
  void collect(WindowId w, std::vector<WindowId>& out);

  _XDisplay* display;
  WindowId root;
};

}  // namespace korvane::test::e2e
