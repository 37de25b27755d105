// A module that takes a lock, loaded at run time as a host loads the
// plug-in: the check must see a lock taken inside it, which only the
// executable's exported lock functions can count.
#include <pthread.h>

namespace {

pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;

}  // namespace

extern "C" __attribute__((visibility("default"))) void korvane_probe_lock() {
  pthread_mutex_lock(&mutex);
  pthread_mutex_unlock(&mutex);
}
