// Half an hour of stereo audio at 48 kHz through the plug-in and its
// interface, wired by the test host and pushed at forty times real time,
// while the view draws and a synthetic user scrolls, clicks and drags all
// along. At the end: the process's memory stayed flat after the warm-up,
// every raw-audio frame the plug-in sent was taken in by the analyser once
// and in order, every gesture sent sound settings, and the plug-in saves the
// last settings the interface sent.
#include "FrameTap.h"
#include "GLWatch.h"
#include "Gestures.h"
#include "PluginState.h"
#include "ProcessProbe.h"
#include "Rig.h"
#include "host/UIHost.h"
#include "support/PluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

using namespace korvane::test;

namespace {

constexpr double kRate = 48000.0;                     // Hz
constexpr uint64_t kMinute = 60 * 48000;              // frames
constexpr uint64_t kTotal = 30 * kMinute;             // frames
constexpr uint64_t kWarmUp = 5 * kMinute;             // frames
constexpr uint64_t kMemoryBound = uint64_t{8} << 20;  // bytes of growth allowed after the warm-up
constexpr int kWidth = 480;                           // pixels
constexpr int kHeight = 360;

// What a gesture may send: numbers, the dB bounds in order inside
// -180 .. 0, the linear axis' upper frequency inside 1000 Hz .. half the
// rate, the axis flag as 0 or 1.
bool sound(const SettingsBits& bits) {
  const float min = bitsFloat(bits.dB_min);
  const float max = bitsFloat(bits.dB_max);
  const float linear = bitsFloat(bits.lin_freq);
  return std::isfinite(min) && std::isfinite(max) && std::isfinite(linear) && min >= -180.0f && min <= max &&
         max <= 0.0f && linear >= 1000.0f && linear <= 24000.0f && (bits.log == 0 || bits.log == 1);
}

}  // namespace

TEST(Soak, HalfAnHourOfAudioWithTheViewDrawingAndGesturesAllAlong) {
  UIHost ui(UIOptions{.width = kWidth, .height = kHeight, .module = KORVANE_TAPPED_UI_MODULE});
  PluginHost dsp(ui.uridMap(), ui.log(), kRate);
  // Block sizes of every kind, from 64 frames to the most a cycle may carry.
  Rig rig(ui, dsp,
          {.blockSizes = {4096, 1024, 333, 8192, 2048, 16384, 64, 4800}, .maxBacklog = 32, .pace = 40.0});
  rig.setSettingsCheck(sound);
  PluginState state(dsp, ui.urids());
  ASSERT_TRUE(ui.instantiate());
  const FrameTap tap(KORVANE_TAPPED_UI_MODULE);
  ASSERT_EQ(ui.countWrites(ui.urids().UIOn), 1);
  Gestures user(ui.parent(), kWidth, kHeight, 20261222u);

  rig.start(kTotal);
  uint64_t baseline = 0;  // bytes resident at the end of the warm-up
  uint64_t highest = 0;   // the most resident since
  int threads = 0;        // threads at the end of the warm-up
  int mostThreads = 0;    // the most threads since
  // Swaps at each five minutes of audio: the view must draw in every stretch.
  std::vector<uint64_t> swapsAt;
  while (rig.running()) {
    user.any();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const uint64_t run = rig.framesRun();
    if (baseline == 0 && run >= kWarmUp) {
      baseline = ProcessProbe::residentBytes();
      threads = ProcessProbe::threads();
    }
    if (baseline != 0) {
      highest = std::max(highest, ProcessProbe::residentBytes());
      mostThreads = std::max(mostThreads, ProcessProbe::threads());
    }
    if (swapsAt.size() < kTotal / (5 * kMinute) && run >= swapsAt.size() * 5 * kMinute) {
      swapsAt.push_back(GLWatch::swaps());
    }
    // The host's record of writes grows with every gesture; the rig keeps
    // what the test needs.
    if (user.made() % 200 == 0) {
      ui.clearWrites();
    }
  }
  rig.join();
  swapsAt.push_back(GLWatch::swaps());

  // The view handles the last gestures in its next pass; the settings they
  // sent reach the plug-in in the cycles after. A gesture that changed
  // something draws a frame; one that changed nothing draws none, so the
  // wait may end without the swaps.
  ui.parent().sync();
  GLWatch::waitForSwaps(5, 2.0);
  rig.runFrames(kRate);

  std::printf(
      "soak: %llu frames, %d gestures, %d settings sent, %llu frames drawn, resident %.1f MiB after the "
      "warm-up and %.1f MiB at most since\n",
      static_cast<unsigned long long>(rig.framesRun()), user.made(), rig.settingsWritten(),
      static_cast<unsigned long long>(swapsAt.back()), baseline / 1048576.0, highest / 1048576.0);
  EXPECT_EQ(rig.framesRun(), kTotal + static_cast<uint64_t>(kRate));
  // UIOn was in force from the first cycle: every frame went out once.
  EXPECT_EQ(rig.rawFrames(), rig.framesRun());
  EXPECT_EQ(tap.frames(), rig.rawFrames());
  EXPECT_EQ(tap.digest(), rig.rawDigest()) << "the analyser took in other frames, or in another order";

  EXPECT_GT(user.made(), 100);
  EXPECT_GT(rig.settingsWritten(), 100);
  EXPECT_EQ(rig.settingsRefused(), 0);
  const std::optional<SettingsBits> last = rig.lastSettings();
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(state.savedSettings(), *last);

  ASSERT_NE(baseline, 0u);
  if (ProcessProbe::plainAllocator()) {
    EXPECT_LE(highest - std::min(highest, baseline), kMemoryBound)
        << "resident " << baseline << " bytes after the warm-up, " << highest << " at most since";
  }
  EXPECT_EQ(mostThreads, threads);

  ASSERT_GE(swapsAt.size(), 7u);
  for (size_t i = 1; i < swapsAt.size(); ++i) {
    EXPECT_GT(swapsAt[i], swapsAt[i - 1]) << "the view drew nothing in stretch " << i;
  }

  ui.cleanup();
  EXPECT_EQ(ui.countWrites(ui.urids().UIOff), 1);
}

// Ten minutes of audio at 192 kHz, pushed at forty times real time, with
// peak hold on and the pointer moving over the spectrum band all along, so
// that the read-out and the held maxima are drawn in every frame: after the
// first minute the process stays flat.
TEST(Soak, TenMinutesAt192kHzWithPeakHoldAndThePointerMoving) {
  constexpr double kHighRate = 192000.0;             // Hz
  constexpr uint64_t kHighMinute = 60 * 192000;      // frames
  constexpr uint64_t kHighTotal = 10 * kHighMinute;  // frames
  UIHost ui(UIOptions{.width = kWidth, .height = kHeight});
  PluginHost dsp(ui.uridMap(), ui.log(), kHighRate);
  Rig rig(ui, dsp, {.blockSizes = {4096, 1024, 8192, 512}, .maxBacklog = 32, .pace = 40.0});
  ASSERT_TRUE(ui.instantiate());
  // The plug-in answers the view's request for its settings first; then
  // peak hold goes on, as a restore of a session that had it would bring it.
  rig.runFrames(8192);
  ASSERT_TRUE(GLWatch::waitForSwaps(1));
  ui.portEvent(ui.messages().uiState(-120.0f, 0.0f, 96000.0f, true, static_cast<float>(kHighRate), true));
  ui.drain();

  rig.start(kHighTotal);
  uint64_t baseline = 0;  // bytes resident after the first minute
  uint64_t highest = 0;   // the most resident since
  uint64_t swapsAfterWarmUp = 0;
  int step = 0;
  while (rig.running()) {
    // Back and forth across the spectrum band, one pixel column at a time.
    const int x = 10 + (step % (2 * (kWidth - 20)) < kWidth - 20 ? step % (kWidth - 20)
                                                                 : kWidth - 20 - step % (kWidth - 20));
    ui.parent().pointerTo(x, kHeight / 2 + (step % 7) - 3);
    ++step;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (baseline == 0 && rig.framesRun() >= kHighMinute) {
      baseline = ProcessProbe::residentBytes();
      swapsAfterWarmUp = GLWatch::swaps();
    }
    if (baseline != 0) {
      highest = std::max(highest, ProcessProbe::residentBytes());
    }
  }
  rig.join();
  std::printf(
      "soak at 192 kHz: %llu frames, %d pointer steps, resident %.1f MiB after the first minute and "
      "%.1f MiB at most since\n",
      static_cast<unsigned long long>(rig.framesRun()), step, baseline / 1048576.0, highest / 1048576.0);
  EXPECT_GE(rig.framesRun(), kHighTotal);
  EXPECT_EQ(rig.rawFrames(), rig.framesRun());
  EXPECT_GT(GLWatch::swaps(), swapsAfterWarmUp + 100) << "the view stopped drawing";
  ASSERT_NE(baseline, 0u);
  if (ProcessProbe::plainAllocator()) {
    EXPECT_LE(highest - std::min(highest, baseline), kMemoryBound)
        << "resident " << baseline << " bytes after the first minute, " << highest << " at most since";
  }
  ui.cleanup();
  EXPECT_EQ(ui.countWrites(ui.urids().UIOff), 1);
}
