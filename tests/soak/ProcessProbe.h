// What the test process holds right now, read from /proc/self: resident
// memory, threads and open file descriptors. Any thread.
#pragma once

#include <cstdint>
#include <string>

namespace korvane::test {

class ProcessProbe {
 public:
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
