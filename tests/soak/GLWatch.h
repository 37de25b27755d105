// A ledger of the OpenGL objects the interface makes and deletes, and of the
// frames it presents, for tests that open and close views many times.
//
// The test executable defines glXGetProcAddressARB, glXGetProcAddress,
// glXSwapBuffers and glXDestroyContext itself (and exports them), so the
// interface module, which looks them up in the process like any GLX client,
// reaches these first. The procedure lookup hands out wrappers for the
// calls that make and delete buffers, vertex arrays, textures, shaders and
// programs; each wrapper books the names under the current context and then
// calls the driver. Whatever a context still holds when it is destroyed is
// booked as leaked.
//
// Link GLWatch.cpp into the test executable itself (ENABLE_EXPORTS); any
// thread may read the ledger.
#pragma once

#include <cstdint>
#include <string>

namespace korvane::test {

class GLWatch {
 public:
  /// True once a procedure lookup has gone through the watch.
  static bool active();
  /// Objects of contexts that still exist, made and not yet deleted.
  static int live();
  /// Objects that were still undeleted when their context was destroyed.
  static int leaked();
  /// A description of the leaked objects (kind and name), for failures.
  static std::string leakReport();
  /// Contexts destroyed so far.
  static int contextsDestroyed();
  /// Buffer swaps so far (one per drawn frame of a double-buffered view).
  static uint64_t swaps();
  /// Waits until count more buffer swaps have happened or seconds have passed; true for the former.
  static bool waitForSwaps(uint64_t count, double seconds = 20.0);
};

}  // namespace korvane::test
