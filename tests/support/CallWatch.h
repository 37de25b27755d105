// Counts the allocation and lock calls made by one thread while it is
// watched. The counting functions themselves (malloc, free, operator new
// and delete, the pthread lock functions, sem_wait and friends) are
// defined in CallWatch.cpp and take the place of the C library's for the
// whole process, the plug-in module loaded at run time included.
#pragma once

namespace korvane::test {

/// Allocation and lock calls seen while watching.
struct CallCounts {
  int allocations = 0;
  int locks = 0;
};

/// Starts watching the calling thread, from zero counts.
void start_watching();
/// Stops watching the calling thread and returns what it called meanwhile.
CallCounts stop_watching();

}  // namespace korvane::test
