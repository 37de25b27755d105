// A thread that does nothing but run jobs handed to it, under a seccomp
// filter that traps every system call it makes (all but the few a thread
// needs to end). A filter cannot be lifted again, so it gets this thread of
// its own and the rest of the process is left alone.
//
// The two threads meet through one atomic word, by spinning: the filtered
// thread makes no system call to wait or to report back, so a job's window
// (from its first instruction to its last) is the only place a trapped
// call can come from. Inside the window every trapped call is counted and
// made to fail with ENOSYS, and allocations and locks are counted too.
#pragma once

#include "support/CallWatch.h"

#include <atomic>
#include <thread>

namespace korvane::rt {

/// What one job's window saw.
struct Findings {
  int system_calls = 0;
  long first_system_call = -1;  // its number, -1 when there was none
  test::CallCounts calls;
};

class FilteredThread {
 public:
  using Job = void (*)(void* context);

  /// Starts the thread and waits until its filter is in place; throws
  /// std::runtime_error when the kernel refuses the filter.
  FilteredThread();
  /// Lets the thread end and joins it.
  ~FilteredThread();
  FilteredThread(const FilteredThread&) = delete;
  FilteredThread& operator=(const FilteredThread&) = delete;

  /// Runs job(context) on the filtered thread and waits for it; calling
  /// thread only. beside() runs on the calling thread, over and over,
  /// while the job runs (pass null for none).
  Findings run(Job job, void* context, void (*beside)(void*) = nullptr, void* beside_context = nullptr);

 private:
  enum State : int { kStarting, kRefused, kIdle, kJob, kDone, kQuit };

  void loop();

  std::atomic<int> state{kStarting};
  Job job = nullptr;
  void* context = nullptr;
  Findings findings;
  std::thread thread;
};

}  // namespace korvane::rt
