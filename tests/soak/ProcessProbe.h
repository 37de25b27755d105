// What the test process holds right now, read from /proc/self: resident
// memory, threads and open file descriptors. Any thread.
#pragma once

#include <cstdint>
#include <string>

namespace korvane::test {

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KORVANE_SANITIZED_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVANE_SANITIZED_ALLOCATOR 1
#endif

class ProcessProbe {
 public:
  /// True when memory comes from the system's allocator. A sanitizer's own
  /// allocator keeps freed memory aside for a while, so resident memory
  /// says nothing about leaks there (its own leak check does).
  static constexpr bool plainAllocator() {
#ifdef KORVANE_SANITIZED_ALLOCATOR
    return false;
#else
    return true;
#endif
  }
  /// Resident memory, bytes (statm).
  static uint64_t residentBytes();
  /// Threads of the process (entries of /proc/self/task).
  static int threads();
  /// Names of the process's threads, one per line, for failure messages.
  static std::string threadNames();
  /// Open file descriptors (entries of /proc/self/fd).
  static int descriptors();
};

}  // namespace korvane::test
