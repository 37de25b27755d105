// PUGL_REFRESH_RATE comes from the display's current mode at realize. This
// file is built twice: on a plain Xvfb, which reports no rate, and on one
// where a 60 Hz mode has been selected through XRandR.
// GoogleTest before Xlib, whose None and Bool macros would break it.
#include <gtest/gtest.h>

#include "ViewHarness.h"

#include <memory>

#if !defined(KORVANE_EXPECTED_REFRESH_RATE) || !defined(KORVANE_REFRESH_SUITE)
#error "KORVANE_EXPECTED_REFRESH_RATE and KORVANE_REFRESH_SUITE must be defined"
#endif

namespace korvane::test {
namespace {

TEST(KORVANE_REFRESH_SUITE, HintReadsTheCurrentModeAtRealize) {
  TestHost host;
  PuglWorld* world = puglNewWorld(PUGL_MODULE, 0);
  ASSERT_NE(world, nullptr);
  EventLog log;
  PuglView* view = newInterfaceView(world, host.parent(), &log);
  int duringRealize = 0;
  log.onEvent = [&](PuglView* v, const PuglEvent& event) {
    if (event.type == PUGL_REALIZE) duringRealize = puglGetViewHint(v, PUGL_REFRESH_RATE);
    return PUGL_SUCCESS;
  };
  EXPECT_EQ(puglGetViewHint(view, PUGL_REFRESH_RATE), PUGL_DONT_CARE);
  ASSERT_EQ(puglRealize(view), PUGL_SUCCESS);
  EXPECT_EQ(duringRealize, KORVANE_EXPECTED_REFRESH_RATE);
  EXPECT_EQ(puglGetViewHint(view, PUGL_REFRESH_RATE), KORVANE_EXPECTED_REFRESH_RATE);
  puglFreeView(view);
  puglFreeWorld(world);
}

}  // namespace
}  // namespace korvane::test
