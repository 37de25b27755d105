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
#include <malloc.h>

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

// Bytes malloc has handed out and not had back, mmapped chunks included.
uint64_t mallocInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<uint64_t>(info.uordblks) + static_cast<uint64_t>(info.hblkhd);
}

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

// Eight views opened and closed together, round after round, against eight
// bare OpenGL contexts opened and closed the same way by the same host.
TEST(ViewMemory, EightViewsOpenedAndClosedTogether) {
  ASSERT_TRUE(ProcessProbe::plainAllocator());
  constexpr int kViews = 8;
  constexpr int kWarmUp = 2;  // rounds of each before measuring: caches and arenas filled
  constexpr int kRounds = 12;
  constexpr int kWidth = 640;
  constexpr int kHeight = 480;
  constexpr uint64_t kFrames = 2;  // frames each bare context draws before it closes

  std::vector<std::unique_ptr<UIHost>> hosts;
  for (int i = 0; i < kViews; ++i) {
    hosts.push_back(std::make_unique<UIHost>(UIOptions{.width = kWidth, .height = kHeight}));
  }
  const int threads = ProcessProbe::threads();

  auto bareRound = [&] {
    std::vector<std::unique_ptr<BareGLView>> bare;
    for (auto& host : hosts) {
      bare.push_back(std::make_unique<BareGLView>(host->parent().window(), kWidth, kHeight));
    }
    for (auto& view : bare) {
      EXPECT_TRUE(view->waitForFrames(kFrames));
    }
    bare.clear();
  };
  auto viewRound = [&] {
    const uint64_t swaps = GLWatch::swaps();
    for (auto& host : hosts) {
      host->clearWrites();
      EXPECT_TRUE(host->instantiate());
      host->portEvent(host->messages().uiState(-120.0f, 0.0f, 24000.0f, true, 48000.0f));
    }
    // A view without audio draws only what changes: a frame or two each.
    const uint64_t drawn = GLWatch::swaps() - swaps;
    if (drawn < 2 * kViews) {
      EXPECT_TRUE(GLWatch::waitForSwaps(2 * kViews - drawn));
    }
    for (auto& host : hosts) {
      EXPECT_TRUE(UIHost::waitFor([&] { return host->countWrites(host->urids().UIOn) == 1; }));
    }
    for (auto& host : hosts) {
      host->cleanup();
      EXPECT_EQ(host->countWrites(host->urids().UIOff), 1);
    }
  };
  struct Figures {
    uint64_t resident = 0;
    uint64_t inUse = 0;
  };
  auto settle = [&] {
    // A joined thread leaves the task list a moment after the join returns.
    EXPECT_TRUE(UIHost::waitFor([&] { return ProcessProbe::threads() == threads; }, 5.0));
    return Figures{ProcessProbe::residentBytes(), mallocInUse()};
  };
  auto measure = [&](const std::function<void()>& round) {
    for (int r = 0; r < kWarmUp; ++r) {
      round();
    }
    const Figures start = settle();
    for (int r = 0; r < kRounds; ++r) {
      round();
    }
    const Figures end = settle();
    return std::make_pair(start, end);
  };

  const Clock::time_point begun = Clock::now();
  const auto [bareStart, bareEnd] = measure(bareRound);
  const auto [viewStart, viewEnd] = measure(viewRound);
  const double bareRate = mibDelta(bareEnd.resident, bareStart.resident) / kRounds;
  const double viewRate = mibDelta(viewEnd.resident, viewStart.resident) / kRounds;
  const double viewInUse =
      (static_cast<double>(viewEnd.inUse) - static_cast<double>(viewStart.inUse)) / kRounds;
  const double bareInUse =
      (static_cast<double>(bareEnd.inUse) - static_cast<double>(bareStart.inUse)) / kRounds;
  std::printf(
      "rounds: %d views, %d rounds after %d: bare contexts %+.2f MiB a round, views %+.2f MiB a round; "
      "malloc in use %+.0f bytes a round for bare contexts, %+.0f for views (%.0f per view); resident %.1f "
      "MiB at "
      "the end; %.1f s\n",
      kViews, kRounds, kWarmUp, bareRate, viewRate, bareInUse, viewInUse, viewInUse / kViews,
      mib(viewEnd.resident), secondsSince(begun));

  // Growth within a mebibyte a round counts as none, so that the ratio
  // is not taken of noise.
  EXPECT_LE(viewRate, 1.5 * std::max(bareRate, 1.0));
  // The driver and GLX keep a little of every context they made (the bare
  // contexts show how much); of the view's own, next to nothing stays.
  EXPECT_LE(viewInUse, std::max(bareInUse, 0.0) + 4096.0 * kViews);
}
