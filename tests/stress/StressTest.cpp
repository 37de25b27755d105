// Open and close the interface again and again while the plug-in streams
// audio to it: block sizes from 1 to 16384 frames, a host that delivers its
// port events in bursts, state restores between cycles of the audio thread,
// gestures, and every way a view can end (cleanup alone, the window's close
// event, the q and Escape keys). Every cycle is bounded by a watchdog; after
// each one no window, OpenGL object, thread or file descriptor is left over.
#include "GLWatch.h"
#include "Gestures.h"
#include "PluginState.h"
#include "ProcessProbe.h"
#include "Rig.h"
#include "Watchdog.h"
#include "host/UIHost.h"
#include "support/PluginHost.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <limits>
#include <memory>
#include <string>

// The ThreadSanitizer build runs a shorter variant under a suite name of its own.
#ifndef KORVANE_STRESS_CYCLES
#define KORVANE_STRESS_CYCLES 200
#endif
#ifndef KORVANE_STRESS_SUITE
#define KORVANE_STRESS_SUITE Stress
#endif

using namespace korvane::test;

namespace {

constexpr int kCycles = KORVANE_STRESS_CYCLES;
constexpr int kWidth = 320;  // pixels
constexpr int kHeight = 240;
constexpr double kCycleBound = 90.0;                   // seconds: far beyond any cycle that does not hang
constexpr uint64_t kMemoryBound = uint64_t{16} << 20;  // bytes of growth allowed after the first cycles

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The settings a restore brings back, in turn: plain ones, the other axis,
// non-numeric and out-of-range values (stored as they come), a Bool that is
// neither 0 nor 1.
const SettingsBits kRestores[] = {
    {floatBits(-120.0f), floatBits(-10.0f), floatBits(5000.0f), 0},
    {floatBits(-90.0f), floatBits(-30.0f), floatBits(12000.0f), 1},
    {floatBits(kNaN), floatBits(0.0f), floatBits(24000.0f), 0},
    {floatBits(-180.0f), floatBits(kInf), floatBits(kNaN), 0},
    {floatBits(-500.0f), floatBits(50.0f), floatBits(1e9f), 7},
    {floatBits(-kInf), floatBits(-kInf), floatBits(-1.0f), 0},
};

enum class Ending { kCleanup, kCloseEvent, kQuitKey, kEscapeKey };

const char* name(Ending ending) {
  switch (ending) {
    case Ending::kCleanup:
      return "cleanup";
    case Ending::kCloseEvent:
      return "close event";
    case Ending::kQuitKey:
      return "q key";
    case Ending::kEscapeKey:
      return "Escape key";
  }
  return "";
}

// Whatever came before, a gesture never sends a value that is not a number.
bool allFinite(const SettingsBits& bits) {
  return std::isfinite(bitsFloat(bits.dB_min)) && std::isfinite(bitsFloat(bits.dB_max)) &&
         std::isfinite(bitsFloat(bits.lin_freq));
}

}  // namespace

TEST(KORVANE_STRESS_SUITE, OpenCloseCyclesWhileAudioStreams) {
  // llvmpipe draws on the view's own thread, and keeps the code it compiles
  // for the views' shaders in a cache of this test's own, so that each new
  // view does not wait for the same compilation again (the driver's
  // business; the interface compiles and links its programs every time).
  // Under ThreadSanitizer the cache stays off: its writer threads inside the
  // driver race with each other, which is none of ours to report.
  setenv("LP_NUM_THREADS", "0", 0);
#ifndef __SANITIZE_THREAD__
  setenv("MESA_SHADER_CACHE_DISABLE", "false", 1);
  setenv("MESA_SHADER_CACHE_DIR", KORVANE_BINARY_DIR "/tests/stress/mesa-shader-cache", 1);
#endif
  Watchdog watchdog;
  UIHost ui(UIOptions{.width = kWidth, .height = kHeight});
  // At 44.1 kHz every view rebuilds its analyser for the plug-in's rate
  // once the settings arrive (the soak covers 48 kHz, where none is rebuilt).
  PluginHost dsp(ui.uridMap(), ui.log(), 44100.0);
  // Bursts of eight cycles' events; the block sizes run from 1 to the most
  // a cycle carries, which the host's notify buffer is sized for.
  Rig rig(ui, dsp,
          {.blockSizes = {1, 16384, 64, 3, 4096, 777, 16384, 2, 1024, 12000, 1, 1, 8192, 5, 256},
           .maxBacklog = 256,
           .burstCycles = 8,
           .pace = 8.0});
  rig.setSettingsCheck(allFinite);
  PluginState state(dsp, ui.urids());
  Gestures user(ui.parent(), kWidth, kHeight, 1234u);
  rig.start();
  // What every cycle must come back to.
  const int threads = ProcessProbe::threads();
  const int descriptors = ProcessProbe::descriptors();
  uint64_t settled = 0;  // bytes resident once the caches are filled
  uint64_t highest = 0;  // the most resident since
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    // Every other view ends as soon as it is open, often before the plug-in's
    // settings have arrived; the others draw first. Each ending meets both.
    const bool draws = cycle % 2 == 0;
    const Ending ending = static_cast<Ending>((cycle / 2) % 4);
    SCOPED_TRACE("cycle " + std::to_string(cycle) + ", ended by " + name(ending));
    watchdog.arm(kCycleBound, "cycle " + std::to_string(cycle));
    ui.clearWrites();

    ASSERT_TRUE(ui.instantiate());
    const XWindow view = ui.widget();
    if (draws) {
      // The plug-in answers the state request in its next cycle; from its
      // settings on, the view draws.
      ASSERT_TRUE(GLWatch::waitForSwaps(2));
      // The ledger sees the view's objects, so that none can go unnoticed.
      EXPECT_GT(GLWatch::live(), 0);
    }

    if (cycle % 5 == 1) {
      // The host thread is held up while the audio thread goes on, then
      // takes what piled up all at once.
      auto gate = std::make_shared<std::promise<void>>();
      std::shared_future<void> opened = gate->get_future().share();
      ui.hostThread().post([opened] { opened.wait(); });
      UIHost::waitFor([&] { return ui.pendingEvents() >= 12; }, 5.0);
      gate->set_value();
    }
    if (cycle % 3 == 2) {
      // Hosts restore state only between cycles of the audio thread.
      rig.pause();
      EXPECT_EQ(state.restore(state.entriesFor(kRestores[(cycle / 3) % std::size(kRestores)])),
                LV2_STATE_SUCCESS);
      rig.resume();
    }
    if (cycle % 3 == 0) {
      user.any();
      user.any();
    }

    switch (ending) {
      case Ending::kCleanup:
        break;
      case Ending::kCloseEvent:
        ui.parent().sendClose(view);
        break;
      case Ending::kQuitKey:
        ui.parent().pointerTo(kWidth / 2, kHeight / 2);
        ui.parent().typeKey(XK_q);
        break;
      case Ending::kEscapeKey:
        ui.parent().pointerTo(kWidth / 2, kHeight / 2);
        ui.parent().typeKey(XK_Escape);
        break;
    }
    if (ending != Ending::kCleanup) {
      // The view tears its OpenGL side down and hides its window before the
      // host's cleanup; the window itself goes with the cleanup.
      EXPECT_TRUE(UIHost::waitFor([&] { return !ui.parent().childMapped(view); }));
    }
    ui.cleanup();

    EXPECT_TRUE(ui.parent().children().empty());
    EXPECT_EQ(ui.countWrites(ui.urids().UIOn), 1);
    EXPECT_EQ(ui.countWrites(ui.urids().UIOff), 1);
    EXPECT_EQ(GLWatch::live(), 0);
    EXPECT_EQ(GLWatch::leaked(), 0) << GLWatch::leakReport();
    // A joined thread leaves the process's task list a moment after the join returns.
    EXPECT_TRUE(UIHost::waitFor([&] { return ProcessProbe::threads() == threads; }, 5.0))
        << ProcessProbe::threads() << " threads, " << threads << " before:\n"
        << ProcessProbe::threadNames();
    EXPECT_EQ(ProcessProbe::descriptors(), descriptors);
    // Memory too comes back: after the first tenth of the cycles (the
    // driver's and the font's caches filled) it stays within a bound.
    if (ProcessProbe::plainAllocator() && kCycles >= 100 && cycle == kCycles / 10) {
      settled = ProcessProbe::residentBytes();
    } else if (settled != 0) {
      highest = std::max(highest, ProcessProbe::residentBytes());
    }
    watchdog.disarm();
    if (HasFailure()) {
      break;  // the first cycle that goes wrong says what there is to say
    }
  }
  rig.stop();

  EXPECT_LE(highest - std::min(highest, settled), kMemoryBound)
      << "resident " << settled << " bytes after the first cycles, " << highest << " at most since";
  // The views did follow the plug-in's rate: each one that drew rebuilt its analyser.
  int rebuilt = 0;
  for (const LogLine& line : ui.log().lines()) {
    rebuilt += line.text.find("44100") != std::string::npos ? 1 : 0;
  }
  EXPECT_GE(rebuilt, kCycles / 2);
  EXPECT_TRUE(GLWatch::active());
  EXPECT_GE(GLWatch::contextsDestroyed(), kCycles);
  EXPECT_EQ(rig.settingsRefused(), 0);
  // The plug-in streamed to every view that was open, and to none that was not.
  EXPECT_GT(rig.rawFrames(), 0u);
  EXPECT_LT(rig.rawFrames(), rig.framesRun());
}
