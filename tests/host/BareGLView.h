// The measure a view's memory is judged against: a bare OpenGL context in a
// child window of a parent, made, drawn and destroyed the way the interface
// makes, draws and destroys its own, on a thread with a display connection
// of its own, but with nothing of the interface in it: each frame clears the
// window and swaps.
//
//   BareGLView bare(ui.parent().window(), 800, 600);   // starts drawing
//   bare.waitForFrames(10);
//   bare.close();                                       // the thread is joined
//
// The test thread owns the object.
#pragma once

#include "host/ParentWindow.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace korvane::test {

class BareGLView {
 public:
  /// Starts the thread, which opens $DISPLAY and draws into a width x height
  /// child of parent until closed.
  BareGLView(XWindow parent, int width, int height);
  /// Closes the view if still open.
  ~BareGLView();
  BareGLView(const BareGLView&) = delete;
  BareGLView& operator=(const BareGLView&) = delete;

  /// Waits until count frames have been presented or seconds have passed;
  /// true for the former, false as well when the context could not be made.
  bool waitForFrames(uint64_t count, double seconds = 20.0) const;
  /// Ends the thread: the context, the window and the connection go.
  void close();
  /// True when the context was made and drew.
  bool drew() const { return frames.load() > 0; }

 private:
  void run(XWindow parent, int width, int height);

  std::atomic<uint64_t> frames{0};
  std::atomic<bool> failed{false};
  std::atomic<bool> stop{false};
  std::thread thread;
};

}  // namespace korvane::test
