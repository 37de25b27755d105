/*
 * One thread sleeps until the armed stage's deadline and aborts the process if that stage is still
 * armed by then. The other methods change the shared state under the lock and notify afterwards,
 * so the thread wakes and reads the new state.
 */
#include "Watchdog.h"

#include <cstdio>
#include <cstdlib>

namespace korvane::test {

Watchdog::Watchdog() : watcher([this] { watch(); }) {}

Watchdog::~Watchdog() {
  {
    std::lock_guard<std::mutex> guard(lock);
    stop = true;
  }
  changed.notify_all();
  watcher.join();
}

void Watchdog::arm(double seconds, std::string name) {
  {
    std::lock_guard<std::mutex> guard(lock);
    armed = true;
    deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(seconds));
    stage = std::move(name);
  }
  changed.notify_all();
}

void Watchdog::disarm() {
  {
    std::lock_guard<std::mutex> guard(lock);
    armed = false;
  }
  changed.notify_all();
}

void Watchdog::watch() {
  std::unique_lock<std::mutex> guard(lock);
  while (!stop) {
    if (!armed) {
      changed.wait(guard);
      continue;
    }
    // A new arm can move the deadline just as the old one times out, so the clock is checked again
    // against the current deadline before the abort.
    if (changed.wait_until(guard, deadline) == std::cv_status::timeout && armed && !stop &&
        std::chrono::steady_clock::now() >= deadline) {
      std::fprintf(stderr, "Watchdog: the stage \"%s\" did not end within its bound: a hang.\n",
                   stage.c_str());
      std::fflush(stderr);
      std::abort();
    }
  }
}

}  // namespace korvane::test
