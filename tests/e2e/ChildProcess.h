// A program the end-to-end tests start: its own process group, standard
// input from /dev/null, standard output and error into one log file. It is
// stopped by its process id, by the destructor too, so a failing test
// leaves nothing running.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvane::test::e2e {

using Clock = std::chrono::steady_clock;

/// Variables to set (or, with an empty optional, to remove) on top of this
/// process's own environment.
using Environment = std::map<std::string, std::optional<std::string>>;

class ChildProcess {
 public:
  /// Starts argv[0] (searched on PATH); throws when it cannot be started.
  ChildProcess(const std::vector<std::string>& argv, const Environment& env, const std::string& logPath,
               int extraFd = -1, int extraFdTarget = -1);
  /// Stops the process (SIGTERM, then SIGKILL after a grace) if it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  /// The process id.
  pid_t pid() const { return id; }
  /// True until the process has ended (and been reaped).
  bool running();
  /// Waits until the process ends or the deadline passes; its wait status.
  std::optional<int> waitUntil(Clock::time_point deadline);
  /// Sends sig and waits up to grace; then kills it. The wait status.
  int stop(int sig, std::chrono::milliseconds grace);
  /// The log written so far.
  std::string log() const;
  /// The log file's path.
  const std::string& logPath() const { return path; }

  /// Runs a program to its end (at most timeout); its exit code, or -1.
  static int run(const std::vector<std::string>& argv, const Environment& env, const std::string& logPath,
                 std::chrono::milliseconds timeout);

 private:
  pid_t id;
  std::optional<int> status;  // wait status once reaped
  std::string path;
};

/// A readable description of a wait status ("exit 0", "signal 9").
std::string describeStatus(int status);

/// Sleeps between two looks at something that a test polls.
void nap(std::chrono::milliseconds ms = std::chrono::milliseconds(50));

/// Polls pred until it holds or timeout passes; whether it held.
template <class Pred>
bool pollFor(std::chrono::milliseconds timeout, Pred pred) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (pred()) {
      return true;
    }
    if (Clock::now() >= deadline) {
      return false;
    }
    nap();
  }
}

}  // namespace korvane::test::e2e
