// The world: one display connection and the views that use it.
#pragma once

#include <pugl/pugl.h>

#include <X11/Xlib.h>

#include <string>
#include <vector>

/// A private connection to the X display, with the atoms its views need and
/// the update pass that paces them. Used by one thread only (the one that
/// created it), like everything of the layer.
struct PuglWorldImpl {
 public:
  /// Opens the connection; throws WindowError when there is no display.
  PuglWorldImpl();
  /// Unrealizes views still alive, then closes the connection.
  ~PuglWorldImpl();
  PuglWorldImpl(const PuglWorldImpl&) = delete;
  PuglWorldImpl& operator=(const PuglWorldImpl&) = delete;

  /// Handles events until the time-out less 1 ms (seconds; negative: until
  /// some arrive), then updates and draws each view; see puglUpdate.
  PuglStatus update(double timeout);
  /// Adds a view to the update passes.
  void attach(PuglViewImpl* view);
  /// Removes a view from the update passes.
  void detach(PuglViewImpl* view);

  Display* display = nullptr;
  Atom wmProtocols = 0;
  Atom wmDeleteWindow = 0;
  Atom netWmName = 0;
  Atom utf8String = 0;
  std::string className;

 private:
  /// Handles every event already received, without waiting.
  void dispatchPending();
  /// Waits until the connection has data or the time (seconds; negative:
  /// without limit) has passed.
  void waitForEvents(double seconds);
  /// The view an event is addressed to, or null.
  PuglViewImpl* findView(Window window) const;

  std::vector<PuglViewImpl*> views;  // not owned
};
