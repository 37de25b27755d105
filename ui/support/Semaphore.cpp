#include "ui/support/Semaphore.h"

#include <cerrno>
#include <system_error>

Semaphore::Semaphore(int count) {
  if (sem_init(&sem, 0, static_cast<unsigned>(count)) != 0) {
    throw std::system_error(errno, std::generic_category(), "sem_init");
  }
}

Semaphore::~Semaphore() { sem_destroy(&sem); }

void Semaphore::post() {
  int value = 0;
  sem_getvalue(&sem, &value);
  if (value <= 0) {
    sem_post(&sem);
  }
}

void Semaphore::wait() {
  // A signal may interrupt the wait; it is not a post.
  while (sem_wait(&sem) != 0 && errno == EINTR) {
  }
}
