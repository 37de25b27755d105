// Catching the X errors of one display connection around a few requests.
#pragma once

#include <X11/Xlib.h>

namespace korvane::window {

/// While it lives, X errors on its display connection are recorded instead
/// of reaching Xlib's default handler, which would end the host's process.
/// The error handler is process-wide: errors of any other connection (the
/// host's, or another view's on another thread) go on to the handler that
/// was installed before. Traps nest on one thread and may live on several
/// threads at once; each thread sees only its own. Interface thread.
class XErrorTrap {
 public:
  /// Flushes what was sent before (its errors are not this trap's), then traps.
  explicit XErrorTrap(Display* display);
  /// Ends the trap if finish() has not.
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  /// Waits until the server has handled every request sent so far, ends the
  /// trap and returns the code of the first error caught (0 for none).
  int finish();
  /// The code of the first error caught so far, without waiting (0 for none).
  int error() const;

 private:
  static int handle(Display* display, XErrorEvent* event);

  Display* display;
  XErrorTrap* outer;  // the next enclosing trap of this thread
  int firstError = 0;
  bool active = true;
};

}  // namespace korvane::window
