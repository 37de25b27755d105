// The process-wide Xlib error handler around a trap: the trap's own
// connection's errors are caught, everyone else's reach the handler that was
// there before, and that handler is back when the trap ends, even with
// traps nested or alive on several threads at once.
// GoogleTest before Xlib, whose None and Bool macros would break it.
#include <gtest/gtest.h>

#include "ui/window/XErrorTrap.h"

#include <atomic>
#include <thread>
#include <vector>

namespace korvane::window {
namespace {

// A window id no client has made: any request on it is answered with BadWindow.
constexpr Window kNoSuchWindow = 0x7ffffe;

std::atomic<int> hostErrors{0};
std::atomic<Display*> hostErrorDisplay{nullptr};
int hostHandler(Display* display, XErrorEvent*) {
  ++hostErrors;
  hostErrorDisplay = display;
  return 0;
}
int otherHandler(Display*, XErrorEvent*) { return 0; }

// Makes one failing request on a connection and waits for its error.
void provokeError(Display* display) {
  XMapWindow(display, kNoSuchWindow);
  XSync(display, False);
}

class ErrorTrap : public ::testing::Test {
 protected:
  void SetUp() override {
    a = XOpenDisplay(nullptr);
    b = XOpenDisplay(nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    hostErrors = 0;
    hostErrorDisplay = nullptr;
    previous = XSetErrorHandler(hostHandler);
  }
  void TearDown() override {
    XSetErrorHandler(previous);
    XCloseDisplay(a);
    XCloseDisplay(b);
  }
  // The handler now in place (put back at once).
  XErrorHandler installedHandler() {
    XErrorHandler current = XSetErrorHandler(otherHandler);
    XSetErrorHandler(current);
    return current;
  }

  Display* a = nullptr;
  Display* b = nullptr;
  XErrorHandler previous = nullptr;
};

TEST_F(ErrorTrap, CatchesItsConnectionAndPassesOtherConnectionsOn) {
  XErrorTrap trap(a);
  EXPECT_EQ(trap.error(), 0);
  provokeError(a);
  EXPECT_EQ(trap.error(), BadWindow);
  provokeError(b);
  EXPECT_EQ(hostErrors, 1);
  EXPECT_EQ(hostErrorDisplay, b);
  EXPECT_EQ(trap.finish(), BadWindow);
  EXPECT_EQ(installedHandler(), &hostHandler);
  provokeError(a);
  EXPECT_EQ(hostErrors, 2);
  EXPECT_EQ(hostErrorDisplay, a);
}

TEST_F(ErrorTrap, FinishWaitsForErrorsOfRequestsAlreadySent) {
  XErrorTrap trap(a);
  XMapWindow(a, kNoSuchWindow);  // no reply awaited: only the final sync sees the error
  EXPECT_EQ(trap.finish(), BadWindow);
  EXPECT_EQ(hostErrors, 0);
}

TEST_F(ErrorTrap, ErrorsBeforeTheTrapAreNotItsOwn) {
  XMapWindow(a, kNoSuchWindow);
  XErrorTrap trap(a);
  EXPECT_EQ(trap.finish(), 0);
  EXPECT_EQ(hostErrors, 1);
}

TEST_F(ErrorTrap, NestedTrapsEachCatchTheirOwnConnection) {
  XErrorTrap outer(a);
  {
    XErrorTrap inner(b);
    provokeError(a);
    provokeError(b);
    EXPECT_EQ(inner.finish(), BadWindow);
  }
  provokeError(b);  // the inner trap is over: the host's handler sees it
  EXPECT_EQ(hostErrors, 1);
  EXPECT_EQ(outer.finish(), BadWindow);
  EXPECT_EQ(installedHandler(), &hostHandler);
}

TEST_F(ErrorTrap, HandlerInstalledMeanwhileIsLeftInPlace) {
  XErrorTrap trap(a);
  XSetErrorHandler(otherHandler);
  trap.finish();
  EXPECT_EQ(installedHandler(), &otherHandler);
}

TEST_F(ErrorTrap, ThreadsTrapTheirOwnConnectionsAtTheSameTime) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 40;
  std::atomic<int> caught{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&caught] {
      Display* own = XOpenDisplay(nullptr);
      if (!own) return;
      for (int round = 0; round < kRounds; ++round) {
        XErrorTrap trap(own);
        provokeError(own);
        if (trap.finish() == BadWindow) ++caught;
      }
      XCloseDisplay(own);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(caught, kThreads * kRounds);
  EXPECT_EQ(hostErrors, 0);
  EXPECT_EQ(installedHandler(), &hostHandler);
}

}  // namespace
}  // namespace korvane::window
