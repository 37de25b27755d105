// The update pass: events first, for the time-out less 1 ms, then one
// PUGL_UPDATE per visible view, then each view's pending configure and
// expose, so the view is drawn once per pass.
#include "PuglWorldImpl.h"

#include "PuglViewImpl.h"
#include "WindowError.h"
#include "XErrorTrap.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>

using korvane::window::WindowError;
using korvane::window::XErrorTrap;

PuglWorldImpl::PuglWorldImpl() {
  display = XOpenDisplay(nullptr);
  if (!display) throw WindowError(PUGL_FAILURE, "cannot open the X display");
  wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
  wmDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  netWmName = XInternAtom(display, "_NET_WM_NAME", False);
  utf8String = XInternAtom(display, "UTF8_STRING", False);
}

PuglWorldImpl::~PuglWorldImpl() {
  std::vector<PuglViewImpl*> remaining = views;
  for (PuglViewImpl* view : remaining) view->orphan();
  XCloseDisplay(display);
}

void PuglWorldImpl::attach(PuglViewImpl* view) { views.push_back(view); }

void PuglWorldImpl::detach(PuglViewImpl* view) {
  views.erase(std::remove(views.begin(), views.end(), view), views.end());
}

PuglStatus PuglWorldImpl::update(double timeout) {
  using Clock = std::chrono::steady_clock;
  if (std::isnan(timeout)) return PUGL_BAD_PARAMETER;
  // A view's window can vanish under us at any moment (its parent belongs to
  // the host), so the whole pass runs inside a trap: an error about a window
  // that is gone must not reach Xlib's default handler.
  XErrorTrap trap(display);
  if (timeout < 0) {
    waitForEvents(-1);
    dispatchPending();
  } else if (timeout <= 0.001) {
    dispatchPending();
  } else {
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(timeout - 0.001));
    for (;;) {
      dispatchPending();
      const Clock::time_point now = Clock::now();
      if (now >= end) break;
      waitForEvents(std::chrono::duration<double>(end - now).count());
    }
  }

  const std::vector<PuglViewImpl*> pass = views;
  for (PuglViewImpl* view : pass) view->checkVisibility();
  for (PuglViewImpl* view : pass) view->sendUpdate();
  for (PuglViewImpl* view : pass) view->drawPending();
  trap.finish();
  return PUGL_SUCCESS;
}

void PuglWorldImpl::dispatchPending() {
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (PuglViewImpl* view = findView(event.xany.window)) view->handleXEvent(event);
  }
}

void PuglWorldImpl::waitForEvents(double seconds) {
  if (XPending(display) > 0) return;
  pollfd descriptor = {ConnectionNumber(display), POLLIN, 0};
  if (seconds < 0) {
    while (poll(&descriptor, 1, -1) < 0 && errno == EINTR) {
    }
    return;
  }
  timespec wait;
  wait.tv_sec = static_cast<time_t>(seconds);
  wait.tv_nsec = static_cast<long>((seconds - static_cast<double>(wait.tv_sec)) * 1e9);
  // An interrupted wait simply ends early; the caller checks the clock.
  ppoll(&descriptor, 1, &wait, nullptr);
}

PuglViewImpl* PuglWorldImpl::findView(Window window) const {
  for (PuglViewImpl* view : views)
    if (view->owns(window)) return view;
  return nullptr;
}
