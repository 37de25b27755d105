// The process-wide Xlib error handler is shared by every library in the
// host. Ours is installed while at least one trap lives on any thread and
// routes each error by its connection to the trap of the calling thread;
// Xlib reports an error on the thread that reads that connection's replies.
#include "XErrorTrap.h"

#include <atomic>
#include <mutex>

namespace korvane::window {

namespace {

std::mutex installLock;
int activeTraps = 0;                                  // guarded by installLock
std::atomic<XErrorHandler> previousHandler{nullptr};  // read by handle() on any thread
thread_local XErrorTrap* innermost = nullptr;

}  // namespace

XErrorTrap::XErrorTrap(Display* display) : display(display), outer(innermost) {
  XSync(display, False);
  {
    std::lock_guard<std::mutex> lock(installLock);
    if (activeTraps++ == 0) previousHandler.store(XSetErrorHandler(&XErrorTrap::handle));
  }
  innermost = this;
}

XErrorTrap::~XErrorTrap() { finish(); }

int XErrorTrap::finish() {
  if (!active) return firstError;
  XSync(display, False);
  active = false;
  innermost = outer;
  std::lock_guard<std::mutex> lock(installLock);
  if (--activeTraps == 0) {
    XErrorHandler current = XSetErrorHandler(previousHandler.load());
    // Someone installed a handler of their own meanwhile: leave theirs.
    if (current != &XErrorTrap::handle) XSetErrorHandler(current);
  }
  return firstError;
}

int XErrorTrap::error() const { return firstError; }

int XErrorTrap::handle(Display* display, XErrorEvent* event) {
  for (XErrorTrap* trap = innermost; trap; trap = trap->outer) {
    if (trap->display == display) {
      if (trap->firstError == 0) trap->firstError = event->error_code;
      return 0;
    }
  }
  XErrorHandler previous = previousHandler.load();
  return previous ? previous(display, event) : 0;
}

}  // namespace korvane::window
