// The host's user-interface thread: one thread that runs, in order, every
// call a host makes into an interface (instantiate, port_event, cleanup), as
// an LV2 host does from its own UI thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace korvane::test {

class HostThread {
 public:
  /// Starts the thread.
  HostThread();
  /// Runs what is still queued, then joins the thread.
  ~HostThread();

  HostThread(const HostThread&) = delete;
  HostThread& operator=(const HostThread&) = delete;

  /// Queues a task; returns at once.
  void post(std::function<void()> task);
  /// Queues a task and waits until it has run.
  void call(const std::function<void()>& task);
  /// Waits until every task queued so far has run.
  void drain();
  /// Tasks queued and not yet finished.
  size_t pending();
  /// True on the host thread itself.
  bool onThread() const { return std::this_thread::get_id() == worker.get_id(); }

 private:
  void loop();

  std::mutex lock;
  std::condition_variable wake;  // a task was queued, or stop was set
  std::condition_variable idle;  // a task finished
  std::deque<std::function<void()>> tasks;
  size_t busy = 0;  // tasks queued or running
  bool stop = false;
  std::thread worker;
};

}  // namespace korvane::test
