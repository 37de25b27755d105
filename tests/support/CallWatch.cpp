// The interposed functions. Each one notes its call when the calling
// thread is being watched, then forwards to the C library's own. The C
// library's functions are looked up once, before main, so that nothing
// inside a watched window needs the dynamic linker.
#include "support/CallWatch.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <cerrno>
#include <cstddef>
#include <ctime>
#include <new>

namespace {

// Only the watched thread writes these while it is watched.
thread_local bool watching = false;
int allocations = 0;
int locks = 0;

// Releases come through here as well as requests, so the count is of calls into the allocator, not
// of blocks obtained.
void note_allocation() {
  if (watching) {
    ++allocations;
  }
}

void note_lock() {
  if (watching) {
    ++locks;
  }
}

template <typename F>
F next(const char* name) {
  // RTLD_NEXT skips the object this code is in and finds the next definition in search order; a
  // plain lookup could return the replacement below, which would then call itself.
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Each initializer takes its cast from the member's own type through decltype, so pointer and
// signature cannot drift apart. A new lock wrapper needs an entry here, under the exact C name.
struct Next {
  int (*mutex_lock)(pthread_mutex_t*) = next<decltype(mutex_lock)>("pthread_mutex_lock");
  int (*mutex_trylock)(pthread_mutex_t*) = next<decltype(mutex_trylock)>("pthread_mutex_trylock");
  int (*mutex_timedlock)(pthread_mutex_t*,
                         const timespec*) = next<decltype(mutex_timedlock)>("pthread_mutex_timedlock");
  int (*rdlock)(pthread_rwlock_t*) = next<decltype(rdlock)>("pthread_rwlock_rdlock");
  int (*wrlock)(pthread_rwlock_t*) = next<decltype(wrlock)>("pthread_rwlock_wrlock");
  int (*tryrdlock)(pthread_rwlock_t*) = next<decltype(tryrdlock)>("pthread_rwlock_tryrdlock");
  int (*trywrlock)(pthread_rwlock_t*) = next<decltype(trywrlock)>("pthread_rwlock_trywrlock");
  int (*spin_lock)(pthread_spinlock_t*) = next<decltype(spin_lock)>("pthread_spin_lock");
  int (*spin_trylock)(pthread_spinlock_t*) = next<decltype(spin_trylock)>("pthread_spin_trylock");
  int (*cond_wait)(pthread_cond_t*, pthread_mutex_t*) = next<decltype(cond_wait)>("pthread_cond_wait");
  int (*cond_timedwait)(pthread_cond_t*, pthread_mutex_t*,
                        const timespec*) = next<decltype(cond_timedwait)>("pthread_cond_timedwait");
  int (*sem_wait)(sem_t*) = next<decltype(sem_wait)>("sem_wait");
  int (*sem_trywait)(sem_t*) = next<decltype(sem_trywait)>("sem_trywait");
  int (*sem_timedwait)(sem_t*, const timespec*) = next<decltype(sem_timedwait)>("sem_timedwait");
};

// The table is built on the first call, so a lock taken by an earlier static initializer finds it
// filled too.
const Next& real() {
  static const Next functions;
  return functions;
}

// Resolved before main, long before any window opens.
const Next& resolved_early = real();

}  // namespace

namespace korvane::test {

// The flag is per thread but the two counts are plain and shared by the process, so only one
// thread may be watched at a time. They are cleared before the flag goes up.
void start_watching() {
  allocations = 0;
  locks = 0;
  watching = true;
}

// For a window that makes one operator new call and one matching operator delete call, this
// returns 2 allocations and 0 locks.
CallCounts stop_watching() {
  watching = false;
  return {allocations, locks};
}

}  // namespace korvane::test

// ---------------------------------------------------------------------------
// Allocation: the C library's entry points, which never need the linker
// ---------------------------------------------------------------------------

extern "C" {
// Forwarding to these directly keeps dlsym out of the allocation path: dlsym may allocate itself
// and would come back into malloc before the lookup was done.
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
// Counts once, whether the block grows, moves or stays where it is.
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
// Reports failure through its return value, as POSIX asks, and leaves *out untouched then.
int posix_memalign(void** out, size_t alignment, size_t size) {
  note_allocation();
  void* p = __libc_memalign(alignment, size);
  if (!p) {
    return ENOMEM;
  }
  *out = p;
  return 0;
}
// Counted before forwarding, so freeing a null pointer counts too.
void free(void* pointer) {
  note_allocation();
  __libc_free(pointer);
}

// ---------------------------------------------------------------------------
// Locks
// ---------------------------------------------------------------------------

int pthread_mutex_lock(pthread_mutex_t* m) {
  // The call is noted before it is forwarded, here and in the wrappers below, so one that blocks
  // or fails counts as well. Unlocking is not intercepted: a lock and unlock pair adds 1.
  note_lock();
  return real().mutex_lock(m);
}
// A try that finds the mutex taken still counts, since the result is not looked at.
int pthread_mutex_trylock(pthread_mutex_t* m) {
  note_lock();
  return real().mutex_trylock(m);
}
int pthread_mutex_timedlock(pthread_mutex_t* m, const timespec* t) {
  note_lock();
  return real().mutex_timedlock(m, t);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
  note_lock();
  return real().rdlock(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
  note_lock();
  return real().wrlock(l);
}
int pthread_rwlock_tryrdlock(pthread_rwlock_t* l) {
  note_lock();
  return real().tryrdlock(l);
}
int pthread_rwlock_trywrlock(pthread_rwlock_t* l) {
  note_lock();
  return real().trywrlock(l);
}
int pthread_spin_lock(pthread_spinlock_t* l) {
  note_lock();
  return real().spin_lock(l);
}
int pthread_spin_trylock(pthread_spinlock_t* l) {
  note_lock();
  return real().spin_trylock(l);
}
// Waiting counts as a lock call because it releases m, may sleep, and takes m again before
// returning.
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
  note_lock();
  return real().cond_wait(c, m);
}
int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const timespec* t) {
  note_lock();
  return real().cond_timedwait(c, m, t);
}
int sem_wait(sem_t* s) {
  note_lock();
  return real().sem_wait(s);
}
int sem_trywait(sem_t* s) {
  note_lock();
  return real().sem_trywait(s);
}
int sem_timedwait(sem_t* s, const timespec* t) {
  note_lock();
  return real().sem_timedwait(s, t);
}
}  // extern "C"

// ---------------------------------------------------------------------------
// operator new and delete, counted themselves rather than through malloc
// ---------------------------------------------------------------------------

void* operator new(size_t size) {
  // malloc may return null for zero bytes, which would look like exhaustion here, so at least one
  // byte is requested. The malloc above does the counting; another note here would count each new
  // twice.
  void* p = malloc(size ? size : 1);
  if (!p) {
    throw std::bad_alloc();
  }
  return p;
}
void* operator new[](size_t size) { return operator new(size); }
// The nothrow forms hand the null of a failed malloc to the caller instead of throwing.
void* operator new(size_t size, const std::nothrow_t&) noexcept { return malloc(size ? size : 1); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return malloc(size ? size : 1); }
// Over-aligned types arrive here; aligned_alloc above counts the call once.
void* operator new(size_t size, std::align_val_t alignment) {
  void* p = aligned_alloc(static_cast<size_t>(alignment), size ? size : 1);
  if (!p) {
    throw std::bad_alloc();
  }
  return p;
}
void* operator new[](size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
// Every form of new above gets its block from malloc or aligned_alloc, so free suits all the
// deletes, and the size and alignment arguments can be ignored. Replacing only some of these forms
// could pair a block with a foreign allocator.
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
void operator delete(void* p, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { free(p); }
