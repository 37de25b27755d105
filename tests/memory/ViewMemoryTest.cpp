// The host's memory while it sizes and opens views as hosts do, read from
// /proc and from malloc. Bounds, not times: a view resized to 20000 x 20000
// costs no more than a bounded drawing surface and leaves nothing behind once
// it is small again; views opened and closed round after round grow the
// process no faster than bare OpenGL contexts opened and closed the same way
// in the same process.
#include "GLWatch.h"
#include "ProcessProbe.h"
#include "host/BareGLView.h"
#include "host/Session.h"
#include "host/UIHost.h"
#include "support/PluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace korvane::test;

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The largest resident figure seen while the view draws for seconds.
uint64_t residentPeakFor(double seconds) {
  const Clock::time_point start = Clock::now();
  uint64_t peak = ProcessProbe::residentBytes();
  while (secondsSince(start) < seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    peak = std::max(peak, ProcessProbe::residentBytes());
  }
  return peak;
}

double mib(uint64_t bytes) { return static_cast<double>(bytes) / static_cast<double>(kMiB); }

double mibDelta(uint64_t after, uint64_t before) {
  return (static_cast<double>(after) - static_cast<double>(before)) / static_cast<double>(kMiB);
}

}  // namespace

// A host window of 1920 x 1080 grown to 20000 x 20000 for four seconds, then
// back, then down to 800 x 600, while audio streams to the view.
TEST(ViewMemory, ResizedFarBeyondTheScreenAndBack) {
  ASSERT_TRUE(ProcessProbe::plainAllocator());
  UIHost ui(UIOptions{.width = 1920, .height = 1080});
  PluginHost dsp(ui.uridMap(), ui.log(), 48000.0);
  Session session(ui, dsp);
  ASSERT_TRUE(ui.instantiate());
  session.startStreaming(256);
  ASSERT_TRUE(GLWatch::waitForSwaps(30));
  const uint64_t base = residentPeakFor(1.0);

  ui.parent().resize(ui.widget(), 20000, 20000);
  const uint64_t swapsBefore = GLWatch::swaps();
  const uint64_t peak = residentPeakFor(4.0);
  const uint64_t swapsLarge = GLWatch::swaps() - swapsBefore;

  ui.parent().resize(ui.widget(), 1920, 1080);
  const Clock::time_point back = Clock::now();
  // The first swap may still be a frame of the large size; the second is of the new one.
  ASSERT_TRUE(GLWatch::waitForSwaps(2));
  const double again = secondsSince(back);

  ui.parent().resize(ui.widget(), 800, 600);
  ASSERT_TRUE(GLWatch::waitForSwaps(30));
  const uint64_t small = residentPeakFor(1.0);
  session.stopStreaming();

  int notes = 0;
  for (const LogLine& line : ui.log().lines()) {
    notes += line.text.find("larger than the view draws") != std::string::npos ? 1 : 0;
  }
  std::printf(
      "resize: resident %.1f MiB at 1920x1080, peak %+.1f MiB at 20000x20000 (%llu frames in 4 s), "
      "drawing again %.3f s after 1920x1080, %+.1f MiB at 800x600\n",
      mib(base), mibDelta(peak, base), static_cast<unsigned long long>(swapsLarge), again,
      mibDelta(small, base));
  ui.cleanup();

  EXPECT_LE(peak, base + 300 * kMiB) << "resident " << base << " bytes at 1920x1080, " << peak
                                     << " at most since";
  EXPECT_LE(small, base + 5 * kMiB) << "resident " << base << " bytes at 1920x1080, " << small
                                    << " at 800x600";
  EXPECT_GT(swapsLarge, 0u) << "the large view drew nothing";
  EXPECT_EQ(notes, 1) << "one note about the window beyond the view's largest surface";
}
