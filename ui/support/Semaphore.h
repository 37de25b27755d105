// A process-private POSIX semaphore whose count never rises above 1: a
// one-shot gate when created with 0, a lock when created with 1.
#pragma once

#include <semaphore.h>

class Semaphore {
 public:
  /// Creates the semaphore with the given count; throws std::system_error.
  explicit Semaphore(int count);
  ~Semaphore();

  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;
  Semaphore(Semaphore&&) = delete;
  Semaphore& operator=(Semaphore&&) = delete;

  /// Posts once, but only when the count is 0 or below.
  void post();
  /// Blocks until the count is positive, then lowers it by one.
  void wait();

 private:
  sem_t sem;
};
