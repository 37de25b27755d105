/*
 * Runs posted tasks one at a time, in order, on a single worker thread. One lock guards the queue,
 * the stop flag and the busy count.
 */
#include "host/HostThread.h"

namespace korvane::test {

HostThread::HostThread() : worker([this] { loop(); }) {}

HostThread::~HostThread() {
  {
    std::lock_guard<std::mutex> guard(lock);
    stop = true;
  }
  wake.notify_all();
  worker.join();
}

void HostThread::post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> guard(lock);
    tasks.push_back(std::move(task));
    // Counted until the task has finished, not just left the queue, so drain also waits for the
    // running one.
    ++busy;
  }
  wake.notify_one();
}

void HostThread::call(const std::function<void()>& task) {
  // Waiting here for a queued task would deadlock the thread on itself.
  if (onThread()) {
    task();
    return;
  }
  std::mutex doneLock;
  std::condition_variable doneSignal;
  bool done = false;
  post([&] {
    task();
    std::lock_guard<std::mutex> guard(doneLock);
    done = true;
    // Signalled under the lock, because the caller's stack holds these objects and may unwind once
    // it sees done.
    doneSignal.notify_one();
  });
  std::unique_lock<std::mutex> guard(doneLock);
  doneSignal.wait(guard, [&] { return done; });
}

void HostThread::drain() {
  std::unique_lock<std::mutex> guard(lock);
  idle.wait(guard, [this] { return busy == 0; });
}

size_t HostThread::pending() {
  std::lock_guard<std::mutex> guard(lock);
  return busy;
}

void HostThread::loop() {
  std::unique_lock<std::mutex> guard(lock);
  for (;;) {
    wake.wait(guard, [this] { return stop || !tasks.empty(); });
    if (tasks.empty()) {
      return;  // stop, with nothing left to run
    }
    std::function<void()> task = std::move(tasks.front());
    tasks.pop_front();
    // Unlocked while the task runs, so that it can post more.
    guard.unlock();
    task();
    guard.lock();
    --busy;
    idle.notify_all();
  }
}

}  // namespace korvane::test
