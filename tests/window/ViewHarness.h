// What the window-layer tests share: a "host" with its own connection and a
// parent window, a view set up the way the interface sets up its own, and a
// log of every event the view's handler received.
#pragma once

// GoogleTest before Xlib, whose None and Bool macros would break it.
#include <gtest/gtest.h>
#include <pugl/gl.h>
#include <pugl/pugl.h>

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <vector>

namespace korvane::test {

/// The host's side: its own display connection and a mapped top-level window
/// that parents the view, at a known place on the root window.
class TestHost {
 public:
  static constexpr int kParentX = 40;
  static constexpr int kParentY = 30;

  TestHost();
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  /// The host's connection.
  Display* display() const { return connection; }
  /// The parent window to hand to puglSetParent.
  Window parent() const { return parentWindow; }
  /// The children of the parent window, as the server has them now.
  std::vector<Window> children() const;
  /// True when the server knows the window.
  bool exists(Window window) const;
  /// Unmaps or maps the parent (a host hiding its window), and waits for the server.
  void setParentMapped(bool mapped);
  /// Resizes a window as a host resizes its embedded view, and waits for the server.
  void resize(Window window, int width, int height);
  /// Destroys the parent window with everything in it.
  void destroyParent();

 private:
  Display* connection = nullptr;
  Window parentWindow = 0;
};

/// One event as the view's handler saw it.
struct LoggedEvent {
  PuglEvent event;
  bool contextCurrent;  // an OpenGL context was current during the handler
};

/// The view's handler: records every event, and lets a test act on one
/// (for example answer PUGL_REALIZE with a failure).
class EventLog {
 public:
  /// Called for each event after it is logged; its status is the handler's.
  std::function<PuglStatus(PuglView*, const PuglEvent&)> onEvent;

  /// The event function to hand to puglSetEventFunc (the handle is the log).
  static PuglStatus handle(PuglView* view, const PuglEvent* event);
  /// Every event so far.
  const std::vector<LoggedEvent>& events() const { return logged; }
  /// The types of the events so far, in order.
  std::vector<PuglEventType> types() const;
  /// How many events of a type arrived.
  int count(PuglEventType type) const;
  /// The last event of a type, or null.
  const LoggedEvent* last(PuglEventType type) const;
  /// Forgets what was logged.
  void clear() { logged.clear(); }

 private:
  std::vector<LoggedEvent> logged;
};

/// A view with the interface's hints (view_hints::Apply) but for the OpenGL
/// version, which is the least the view accepts (3.3 core) rather than the
/// 4.6 it asks first; a child of parent, logging into log; not realized.
PuglView* newInterfaceView(PuglWorld* world, PuglNativeView parent, EventLog* log);

/// What the window-layer fixtures share: the host, the world, the view and
/// its log, made by each fixture's SetUp (or its tests). TearDown frees the
/// view, then the world, then the host, whichever of them exist.
class ViewFixture : public ::testing::Test {
 protected:
  void TearDown() override;

  std::unique_ptr<TestHost> host;
  PuglWorld* world = nullptr;
  PuglView* view = nullptr;
  EventLog log;
};

/// Runs update passes of 10 ms until done() holds, at most maxPasses of them.
bool updateUntil(PuglWorld* world, const std::function<bool()>& done, int maxPasses = 500);

}  // namespace korvane::test
