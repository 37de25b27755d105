// How a fuzz target reports a broken invariant: one line on standard error,
// then abort, which libFuzzer records as a crash with the input that made it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace korvane::fuzz {

/// Aborts with the message unless the invariant holds.
inline void expect(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

}  // namespace korvane::fuzz
