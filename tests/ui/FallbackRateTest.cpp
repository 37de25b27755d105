// A display that reports no refresh rate (the test display's own mode says
// 0 Hz): the view paces itself at 60 frames a second, says so, and keeps
// drawing without any window event to wake it.
#include "ViewProbe.h"
#include "host/UIHost.h"

#include <gtest/gtest.h>
#include <lv2/log/log.h>

#include <cmath>
#include <numbers>
#include <string>

using namespace korvane::test;

namespace {

std::vector<uint8_t> leftTone(UIHost& ui, double hz, int frames) {
  std::vector<float> interleaved(2 * static_cast<size_t>(frames), 0.0f);
  for (int i = 0; i < frames; ++i) {
    interleaved[2 * static_cast<size_t>(i)] =
        0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / 48000.0));
  }
  return ui.messages().rawAudio(interleaved);
}

bool peakNear(UIHost& ui, double column) {
  const Picture image = ui.parent().captureChild(ui.widget());
  const Bands b = bandsFor(image.height());
  return !image.empty() &&
         std::abs(peakOf(image, b.spectrumTop, b.spectrumBottom, isOrange).column - column) < 3;
}

}  // namespace

TEST(FallbackRate, PacesAtSixtyAndKeepsDrawing) {
  UIHost ui(UIOptions{.width = 300, .height = 300});
  ASSERT_TRUE(ui.instantiate());
  EXPECT_TRUE(ui.log().contains(LV2_LOG__Note, "KorvaneUI frame_rate=60.000000\n")) << ui.log().dump();

  ui.portEvent(ui.messages().uiState(-180.0f, 0.0f, 24000.0f, false, 48000.0f));
  // Two pictures in a row, each needing frames drawn with no window event.
  ui.portEvent(leftTone(ui, 3000.0, 3 * 4800));
  EXPECT_TRUE(UIHost::waitFor([&] { return peakNear(ui, 300 * 3000.0 / 24000.0); }));
  ui.portEvent(leftTone(ui, 9000.0, 3 * 4800));
  EXPECT_TRUE(UIHost::waitFor([&] { return peakNear(ui, 300 * 9000.0 / 24000.0); }));

  ui.cleanup();
}
