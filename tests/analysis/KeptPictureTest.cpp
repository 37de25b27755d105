// A frame draws only the bands that changed, and the others come back from
// where the last picture is kept: the target itself when it keeps its pixels
// from one frame to the next (a window whose swap copies), else the view's
// own copy. Two views fed the same signal and shown the same pointer, one
// drawing into a target that keeps its pixels, the other into one that is
// scrambled before every frame (as a back buffer after an exchanging swap
// may be), show the same pixels after every frame: the cursor and read-out
// leave nothing behind when the pointer moves or goes, and a new range, a
// new block or a new window shows at once.
#include "support/GLTestContext.h"
#include "ui/analysis/Spectrum.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace korvane::test;

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 301;  // a row above the bands, which no band draws
constexpr double kRate = 48000.0;

// One view and the framebuffer it draws into.
struct DrawnView {
  explicit DrawnView(bool kept)
      : spectrum(static_cast<int>(kRate / 10.0), kRate, 60.0f, 3, KORVANE_BUNDLE_DIR),
        target(kWidth, kHeight),
        kept(kept) {
    spectrum.SetKeptTarget(kept);
    spectrum.GLInit();
    Scramble();
  }
  ~DrawnView() { spectrum.GLDestroy(); }
  DrawnView(const DrawnView&) = delete;
  DrawnView& operator=(const DrawnView&) = delete;

  // One frame; the target's pixels after it.
  std::vector<uint8_t> Frame(const GLTestContext& gl) {
    target.bind();
    if (!kept) {
      Scramble();
    }
    spectrum.Render();
    return gl.readPixels(0, 0, kWidth, kHeight);
  }

  // Magenta everywhere, as no frame ever draws: a kept target starts so,
  // the other is so before every frame.
  void Scramble() {
    target.bind();
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  Spectrum spectrum;
  GLFramebuffer target;
  bool kept;
};

// The number of pixels that differ between two pictures of the view.
int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int count = 0;
  for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
    if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++count;
  }
  return count;
}

}  // namespace

class KeptPicture : public GLTest {};

TEST_F(KeptPicture, KeptAndCopiedBandsShowTheSamePixelsAfterEveryFrame) {
  DrawnView kept(true);
  DrawnView copied(false);
  uint64_t sample = 0;
  // Feeds both views the same seconds of 1 kHz left and 5 kHz right, drawing
  // after every hop as the interface does.
  auto feed = [&](double seconds) {
    const int hop = static_cast<int>(kRate / 10.0) / 3;
    const auto count = static_cast<uint64_t>(seconds * kRate);
    for (uint64_t i = 0; i < count; ++i, ++sample) {
      const double t = static_cast<double>(sample) / kRate;
      const auto left = static_cast<float>(0.3 * std::sin(6.283185307179586 * 1000.0 * t));
      const auto right = static_cast<float>(0.2 * std::sin(6.283185307179586 * 5000.0 * t));
      kept.spectrum.EvaluateSample(left, right);
      copied.spectrum.EvaluateSample(left, right);
      if ((sample + 1) % static_cast<uint64_t>(hop) == 0) {
        const auto a = kept.Frame(*gl);
        const auto b = copied.Frame(*gl);
        ASSERT_EQ(Differing(a, b), 0) << "at sample " << sample;
      }
    }
  };
  // A step applied to both views, then frames with nothing new.
  struct Step {
    const char* what;
    std::function<void(Spectrum&)> apply;
  };
  const Step steps[] = {
      {"pointer over the spectrum", [](Spectrum& s) { s.SetPointer(120.5, 150.0, false); }},
      {"pointer moved along it", [](Spectrum& s) { s.SetPointer(260.5, 130.0, false); }},
      {"dragging", [](Spectrum& s) { s.SetPointer(200.5, 160.0, true); }},
      {"pointer over the waterfall", [](Spectrum& s) { s.SetPointer(200.5, 281.0, false); }},
      {"pointer back over the spectrum", [](Spectrum& s) { s.SetPointer(90.5, 110.0, false); }},
      {"pointer gone", [](Spectrum& s) { s.ClearPointer(); }},
      {"a new range", [](Spectrum& s) { s.SetdBLimits(-120.0f, -10.0f); }},
      {"pointer over the trace", [](Spectrum& s) { s.SetPointer(200.5, 30.0, false); }},
      {"pointer gone again", [](Spectrum& s) { s.ClearPointer(); }},
  };
  feed(0.35);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.apply(kept.spectrum);
    step.apply(copied.spectrum);
    for (int frame = 0; frame < 3; ++frame) {
      const auto a = kept.Frame(*gl);
      const auto b = copied.Frame(*gl);
      ASSERT_EQ(Differing(a, b), 0) << "frame " << frame;
    }
    feed(0.05);
  }
  // And the pictures moved on: the last frames are not the first ones.
  const auto before = kept.Frame(*gl);
  copied.Frame(*gl);
  feed(0.2);
  const auto after = kept.Frame(*gl);
  EXPECT_EQ(Differing(after, copied.Frame(*gl)), 0);
  EXPECT_GT(Differing(before, after), 1000);
}
