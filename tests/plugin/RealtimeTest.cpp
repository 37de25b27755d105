// The audio cycle is real-time code: it allocates nothing, takes no lock
// and makes no system call. This executable interposes the allocation and
// lock functions for every library in the process (the module loaded by
// lilv included) and counts their calls while cycles run; a forked child
// then runs the same cycles under a seccomp filter that kills the process
// at its first system call other than exit.
#include "support/PluginHost.h"

#include "common/MessageURIDs.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <seccomp.h>
#include <semaphore.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

// ---------------------------------------------------------------------------
// Interposed functions: counted while `counting` is set, then forwarded.
// ---------------------------------------------------------------------------

namespace {

std::atomic<bool> counting{false};
std::atomic<int> allocations{0};
std::atomic<int> locks{0};

void note_allocation() {
  if (counting.load(std::memory_order_relaxed)) {
    allocations.fetch_add(1, std::memory_order_relaxed);
  }
}

void note_lock() {
  if (counting.load(std::memory_order_relaxed)) {
    locks.fetch_add(1, std::memory_order_relaxed);
  }
}

// The next definition of a function in the lookup order: the C library's.
template <typename F>
F next(F& cache, const char* name) {
  if (!cache) {
    cache = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
  }
  return cache;
}

}  // namespace

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);

void* malloc(size_t size) {
  note_allocation();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  note_allocation();
  return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) {
  note_allocation();
  return __libc_realloc(pointer, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  note_allocation();
  return __libc_memalign(alignment, size);
}
void* memalign(size_t alignment, size_t size) {
  note_allocation();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  note_allocation();
  *out = __libc_memalign(alignment, size);
  return *out ? 0 : ENOMEM;
}
void free(void* pointer) {
  note_allocation();
  __libc_free(pointer);
}

using MutexFunction = int (*)(pthread_mutex_t*);
using RwlockFunction = int (*)(pthread_rwlock_t*);
using SpinFunction = int (*)(pthread_spinlock_t*);
using SemaphoreFunction = int (*)(sem_t*);
MutexFunction real_mutex_lock, real_mutex_trylock;
RwlockFunction real_rdlock, real_wrlock;
SpinFunction real_spin_lock;
SemaphoreFunction real_sem_wait;

int pthread_mutex_lock(pthread_mutex_t* mutex) {
  note_lock();
  return next(real_mutex_lock, "pthread_mutex_lock")(mutex);
}
int pthread_mutex_trylock(pthread_mutex_t* mutex) {
  note_lock();
  return next(real_mutex_trylock, "pthread_mutex_trylock")(mutex);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* lock) {
  note_lock();
  return next(real_rdlock, "pthread_rwlock_rdlock")(lock);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* lock) {
  note_lock();
  return next(real_wrlock, "pthread_rwlock_wrlock")(lock);
}
int pthread_spin_lock(pthread_spinlock_t* lock) {
  note_lock();
  return next(real_spin_lock, "pthread_spin_lock")(lock);
}
int sem_wait(sem_t* semaphore) {
  note_lock();
  return next(real_sem_wait, "sem_wait")(semaphore);
}
}  // extern "C"

void* operator new(size_t size) {
  void* p = malloc(size ? size : 1);
  if (!p) {
    throw std::bad_alloc();
  }
  return p;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return malloc(size ? size : 1); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return malloc(size ? size : 1); }
void* operator new(size_t size, std::align_val_t alignment) {
  void* p = aligned_alloc(static_cast<size_t>(alignment), size ? size : 1);
  if (!p) {
    throw std::bad_alloc();
  }
  return p;
}
void* operator new[](size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
void operator delete(void* p, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { free(p); }

namespace korvane::test {
namespace {

// Counts the calls made by `work`.
template <typename F>
std::pair<int, int> count_calls(F&& work) {
  allocations = 0;
  locks = 0;
  counting = true;
  work();
  counting = false;
  return {allocations.load(), locks.load()};
}

// Every path of the cycle: idle, replies, settings, streaming of short,
// empty and long cycles, and a notify buffer too small for what is due.
// Control sequences are forged before each cycle, outside the count.
// The buffers are sized once before (prepare), so that nothing between
// the cycles allocates either.
void prepare(PluginHost& host) { host.set_test_input(40000); }

template <typename Cycle>
void every_path(PluginHost& host, Cycle&& cycle) {
  const auto settings = UIStateFields{-90.0f, -10.0f, 5000.0f, 1, std::nullopt};
  cycle(64);
  host.control.send_state();
  cycle(64);
  cycle(64);
  host.control.ui_state(settings);
  host.control.time_position();
  host.control.ui_on();
  cycle(256);
  host.control.send_state();
  cycle(0);
  cycle(40000);
  host.set_notify_capacity(100);
  host.control.send_state();
  cycle(256);
  host.set_notify_capacity(PluginHost::default_notify_capacity);
  cycle(256);
  host.control.ui_off();
  cycle(256);
}

TEST(Realtime, CountingSeesCallsFromSharedLibrariesAndLocks) {
  LilvWorld* world = test_world();
  std::mutex mutex;
  const auto [allocated, locked] = count_calls([&] {
    lilv_node_free(lilv_new_uri(world, "urn:korvane:probe"));
    const std::lock_guard<std::mutex> guard(mutex);
  });
  EXPECT_GT(allocated, 0);
  EXPECT_GT(locked, 0);
}

TEST(Realtime, CyclesAllocateNothingAndTakeNoLock) {
  PluginHost host;
  ASSERT_NE(host.instance(), nullptr);
  prepare(host);
  int allocated = 0;
  int locked = 0;
  every_path(host, [&](uint32_t n) {
    const auto [a, l] = count_calls([&] { host.run(n); });
    allocated += a;
    locked += l;
  });
  EXPECT_EQ(allocated, 0);
  EXPECT_EQ(locked, 0);
}

TEST(Realtime, CyclesMakeNoSystemCall) {
  PluginHost host;
  ASSERT_NE(host.instance(), nullptr);
  prepare(host);
  // One warm-up pass so that lazy binding of the module's calls is done.
  every_path(host, [&](uint32_t n) { host.run(n); });
  host.control.clear();

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (!filter || seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(exit_group), 0) != 0 ||
        seccomp_load(filter) != 0) {
      _exit(2);
    }
    // From here on any system call but exit ends the child with SIGSYS.
    // Control sequences are forged between cycles, which makes no call.
    every_path(host, [&](uint32_t n) { host.run(n); });
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFSIGNALED(status)) << "signal " << WTERMSIG(status) << " (SIGSYS: a system call in a cycle)";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace korvane::test
