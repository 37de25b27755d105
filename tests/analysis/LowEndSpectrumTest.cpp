// The low end through the whole analysis: frames in through the intake,
// slots analysed as a frame does it, and the points of the logarithmic axis
// and the waterfall's columns drawn from the stitched curves.
#include "support/SpectrumProbe.h"
#include "ui/analysis/Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using P = SpectrumProbe;

// Feeds seconds of left and right sines (Hz, amplitude 0.1) as stereo
// messages of a hop each; the slots are analysed after every message
// unless the view is idle, when they wait and the later moments are skipped.
void Feed(Spectrum& s, double left, double right, double seconds, std::int64_t& frame, bool idle = false) {
  const int hop = s.HopLength();
  std::vector<float> frames(2 * static_cast<std::size_t>(hop));
  const auto messages = static_cast<std::int64_t>(seconds * s.SampleRate() / hop);
  for (std::int64_t m = 0; m < messages; ++m) {
    for (int i = 0; i < hop; ++i, ++frame) {
      const double t = static_cast<double>(frame) / s.SampleRate();
      frames[2 * static_cast<std::size_t>(i)] =
          static_cast<float>(0.1 * std::sin(6.283185307179586 * left * t));
      frames[2 * static_cast<std::size_t>(i) + 1] =
          static_cast<float>(0.1 * std::sin(6.283185307179586 * right * t));
    }
    s.EvaluateSamples(frames.data(), hop);
    if (!idle) P::ConsumeSlots(s);
  }
}

// Octaves between the places on the axis, either side of the highest point,
// where the points fall 20 dB below it, and that point's level.
struct Peak {
  float dB;
  double octaves;
};
Peak PeakOfPoints(const Spectrum& s, bool left) {
  const P::Points points = P::PointsOf(s);
  const std::span<const float> levels = left ? points.left : points.right;
  const int count = P::PointCount(s);
  int top = 0;
  for (int k = 1; k < count; ++k) {
    if (levels[k] > levels[top]) top = k;
  }
  const float edge = levels[top] - 20.0f;
  auto cross = [&](int step) {
    int k = top;
    while (k + step >= 0 && k + step < count && levels[k + step] > edge) k += step;
    const double t = (levels[k] - edge) / (levels[k] - levels[k + step]);
    return points.x[k] + t * (points.x[k + step] - points.x[k]);
  };
  // On the logarithmic axis x = ln(2 f / spacing) / ln(2 binCount).
  const double octavesPerX = std::log2(2.0 * s.BinCount());
  return {levels[top], (cross(1) - cross(-1)) * octavesPerX};
}

}  // namespace

// 60 Hz left and 120 Hz right at -20 dBFS, on the logarithmic axis 4000
// columns wide (finer than the points, so that the points are the curves'):
// each a peak at -20 dB no wider than a quarter octave 20 dB below its top,
// where the short window alone gave over an octave; the waterfall's column
// of each tone at -20 dB, its neighbours 10 Hz away 25 dB and more below
// (the short window alone gave them a few dB below) and the next ones 40.
TEST(LowEndSpectrum, LowTonesAreNarrowOnTheAxisAndInTheWaterfall) {
  for (const double rate : {44100.0, 48000.0, 96000.0}) {
    Spectrum s(static_cast<int>(static_cast<float>(rate) / 10.0f), rate, 60.0f, 3, "");
    s.SetFrequency(true);
    P::UpdateFrequencyAxis(s);
    std::int64_t frame = 0;
    Feed(s, 60.0, 120.0, 1.0, frame);
    P::CoalescePoints(s, 4000);
    const Peak left = PeakOfPoints(s, true);
    const Peak right = PeakOfPoints(s, false);
    EXPECT_NEAR(left.dB, -20.0f, 0.5f) << rate;
    EXPECT_NEAR(right.dB, -20.0f, 0.5f) << rate;
    EXPECT_LE(left.octaves, 0.25) << rate;
    EXPECT_LE(right.octaves, 0.15) << rate;
    const P::Stereo<const float> columns = P::WaterfallLine(s);
    EXPECT_NEAR(columns.left[6], -20.0f, 0.5f) << rate;
    EXPECT_LT(columns.left[5], -45.0f) << rate;
    EXPECT_LT(columns.left[7], -45.0f) << rate;
    EXPECT_LT(columns.left[4], -60.0f) << rate;
    EXPECT_LT(columns.left[8], -60.0f) << rate;
    EXPECT_NEAR(columns.right[12], -20.0f, 0.5f) << rate;
    EXPECT_LT(columns.right[11], -45.0f) << rate;
    EXPECT_LT(columns.right[13], -45.0f) << rate;
  }
}

// A view that draws nothing for a while: the queue fills, later moments
// are skipped and the low end misses their frames; once it draws again the
// curves take in what the slots hold and, a long window later, read the
// new tone at its level again, the old one gone.
TEST(LowEndSpectrum, AnIdleViewCatchesUpWithTheStream) {
  Spectrum s(4800, 48000.0, 60.0f, 3, "");
  std::int64_t frame = 0;
  Feed(s, 60.0, 60.0, 0.8, frame);
  Feed(s, 60.0, 60.0, 0.5, frame, true);
  Feed(s, 90.0, 90.0, 0.8, frame);
  const P::Stereo<const float> curves = P::Curves(s);
  const MultiResolution probe(4800, 48000.0);
  EXPECT_NEAR(curves.left[static_cast<std::size_t>(probe.PointOfBin(9))], -20.0f, 0.5f);
  EXPECT_LT(curves.left[static_cast<std::size_t>(probe.PointOfBin(6))], -100.0f);
}
