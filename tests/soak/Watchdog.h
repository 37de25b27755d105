// Bounds each stage of a long test: a stage that has not ended when its
// bound runs out is a hang, and the watchdog ends the process with a line
// that names the stage (a hang would otherwise only meet the test's
// time-out, with nothing said). The bounds are generous; they measure
// nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace korvane::test {

class Watchdog {
 public:
  /// Starts the watching thread, with no stage armed.
  Watchdog();
  /// Stops the watching thread.
  ~Watchdog();

  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  /// Starts a stage that must end (disarm or another arm) within seconds.
  void arm(double seconds, std::string stage);
  /// Ends the current stage.
  void disarm();

 private:
  void watch();

  std::mutex lock;
  std::condition_variable changed;
  bool armed = false;
  bool stop = false;
  std::chrono::steady_clock::time_point deadline;
  std::string stage;
  std::thread watcher;
};

}  // namespace korvane::test
