// The analyser and its drawing after bad numbers, step by step on a real
// OpenGL context: a tone, then a run of NaN, infinities, huge values or
// denormals on one channel or both, then the tone again. Every window that
// holds a bad sample is analysed and drawn (waterfall rows, curves, grid)
// without a NaN level; the first window after the last bad sample reads the
// tone again, exactly, and the view draws its peaks. The view setters get
// non-numeric and absurd values too, and the view comes back from them.
#include "BadNumbers.h"
#include "PluginState.h"
#include "support/GLTestContext.h"
#include "support/SpectrumProbe.h"
#include "ui/analysis/Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <span>
#include <string>
#include <vector>

using namespace korvane::test;

namespace {

constexpr int kN = 4800;    // frames per window at 48 kHz
constexpr int kHop = 1600;  // frames between analysis moments
constexpr double kRate = 48000.0;
constexpr int kLeftBin = 100;   // 1 kHz
constexpr int kRightBin = 500;  // 5 kHz
constexpr int kWidth = 800;     // pixels of the framebuffer
constexpr int kHeight = 600;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The test tone: 1 kHz left, 5 kHz right, at 0.1 (-20 dBFS), frame f.
float tone(int bin, uint64_t f) {
  return 0.1f * static_cast<float>(std::sin(6.283185307179586 * bin * 10.0 * static_cast<double>(f) / kRate));
}

bool anyNaN(std::span<const float> levels, int count) {
  for (int i = 0; i < count; ++i) {
    if (std::isnan(levels[i])) {
      return true;
    }
  }
  return false;
}

// Both channels read the tone as it is: every level a number, each peak at
// -20 dB within half a dB.
bool readsTheTone(const Spectrum& s) {
  const SpectrumProbe::Stereo<const float> levels = SpectrumProbe::Levels(s);
  for (int i = 0; i < s.BinCount(); ++i) {
    if (!std::isfinite(levels.left[i]) || !std::isfinite(levels.right[i])) {
      return false;
    }
  }
  return std::fabs(levels.left[kLeftBin] + 20.0f) < 0.5f && std::fabs(levels.right[kRightBin] + 20.0f) < 0.5f;
}

// Pixels of each channel's colour in the upper part of the spectrum band
// (the levels above -100 dB on the default range), framebuffer rows from
// the bottom.
struct CurvePixels {
  int orange = 0;
  int azure = 0;
};

CurvePixels upperSpectrumBand(const GLTestContext& gl) {
  const int band = kHeight / 3;
  const int bottom = band + (band * 80) / 180;
  const std::vector<uint8_t> rgba = gl.readPixels(0, bottom, kWidth, 2 * band - bottom);
  CurvePixels found;
  for (size_t p = 0; p + 3 < rgba.size(); p += 4) {
    const int r = rgba[p], g = rgba[p + 1], b = rgba[p + 2];
    if (r > 100 && g * 10 > r * 3 && b * 4 < r) ++found.orange;
    if (b > 100 && g * 10 > b * 3 && r * 4 < b) ++found.azure;
  }
  return found;
}

struct BadRun {
  const char* name;
  uint32_t bits;   // the sample that replaces the tone
  int length;      // frames
  bool left;       // on the left channel
  bool right;      // on the right channel
  bool taints;     // windows that hold it do not read the tone
  bool floorOnly;  // windows that hold it read the floor in every bin
};

const BadRun kRuns[] = {
    {"OneQuietNaNLeft", 0x7fc00000u, 1, true, false, true, false},
    {"OneNegativeNaNWithPayloadRight", 0xffd23456u, 1, false, true, true, false},
    {"OnePlusInfinityBoth", 0x7f800000u, 1, true, true, true, false},
    {"OneMinusInfinityLeft", 0xff800000u, 1, true, false, true, false},
    {"SignallingNaNFor64Frames", 0x7f800001u, 64, true, true, true, true},
    {"NaNForLongerThanAWindow", 0x7fc00000u, 10000, true, true, true, true},
    {"LargestFloatsFor50Frames", 0x7f7fffffu, 50, true, true, true, false},
    {"DenormalsForHalfAWindow", 0x00000001u, 2400, true, true, false, false},
};

void PrintTo(const BadRun& run, std::ostream* os) { *os << run.name; }

}  // namespace

class SpectrumRecovery : public GLTest, public ::testing::WithParamInterface<BadRun> {};

TEST_P(SpectrumRecovery, FirstWindowAfterTheLastBadSampleReadsAndDrawsTheToneAgain) {
  const BadRun& run = GetParam();
  Spectrum s(kN, kRate, 60.0f, 3, KORVANE_BUNDLE_DIR);
  s.GLInit();
  GLFramebuffer framebuffer(kWidth, kHeight);

  const uint64_t first = 3 * kN + 123;  // first bad frame
  const uint64_t last = first + static_cast<uint64_t>(run.length) - 1;
  // The first analysis moment whose window, the latest N frames, starts after the last bad frame.
  const uint64_t recovered = ((last + kN) / kHop + 1) * kHop;
  const float bad = bitsFloat(run.bits);
  int tainted = 0;

  for (uint64_t f = 0; f < recovered + 2 * kHop; ++f) {
    const bool inRun = f >= first && f <= last;
    s.EvaluateSample(inRun && run.left ? bad : tone(kLeftBin, f),
                     inRun && run.right ? bad : tone(kRightBin, f));
    const uint64_t taken = f + 1;
    if (taken % kHop != 0) {
      continue;
    }
    // One slot is queued at each moment; drawing now analyses exactly it.
    framebuffer.bind();
    s.Render();
    const std::string moment = "the moment after frame " + std::to_string(taken);
    const SpectrumProbe::Stereo<float> levels = SpectrumProbe::Levels(s);
    ASSERT_FALSE(anyNaN(levels.left, s.BinCount()) || anyNaN(levels.right, s.BinCount())) << moment;
    const bool holdsBad = taken > first && taken <= last + kN;
    if (holdsBad) {
      ++tainted;
      if (run.taints) {
        EXPECT_FALSE(readsTheTone(s)) << moment << ": the bad samples never reached the analysis";
      }
      if (run.floorOnly) {
        EXPECT_EQ(levels.left[kLeftBin], -180.0f) << moment;
        EXPECT_EQ(levels.right[kRightBin], -180.0f) << moment;
        const CurvePixels pixels = upperSpectrumBand(*gl);
        EXPECT_EQ(pixels.orange, 0) << moment;
        EXPECT_EQ(pixels.azure, 0) << moment;
      }
    } else if (taken >= kN) {
      EXPECT_TRUE(readsTheTone(s)) << moment << " (the last bad frame is " << last << ")";
      if (taken >= recovered) {
        const CurvePixels pixels = upperSpectrumBand(*gl);
        EXPECT_GT(pixels.orange, 0) << moment;
        EXPECT_GT(pixels.azure, 0) << moment;
      }
    }
  }
  EXPECT_GE(tainted, (run.length + kN - 1) / kHop);
  s.GLDestroy();
}

INSTANTIATE_TEST_SUITE_P(Runs, SpectrumRecovery, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<BadRun>& info) {
                           return std::string(info.param.name);
                         });

namespace {

// View settings that no one should hand over: non-numeric, infinite,
// empty or absurd ranges, and widths of nothing, less than nothing or
// without end.
struct BadView {
  const char* name;
  float dBMin;
  float dBMax;
  float width;  // Hz at the right edge
  bool log;
};

const BadView kViews[] = {
    {"NaNRange", kNaN, kNaN, 24000.0f, false},
    {"InfiniteRange", -kInf, kInf, 24000.0f, false},
    {"UpsideDownInfiniteRange", kInf, -kInf, 24000.0f, true},
    {"EmptyRange", -90.0f, -90.0f, 24000.0f, false},
    {"WidestFiniteRange", -std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), 24000.0f,
     true},
    {"NaNWidth", -180.0f, 0.0f, kNaN, false},
    {"InfiniteWidth", -180.0f, 0.0f, kInf, false},
    {"ZeroWidth", -180.0f, 0.0f, 0.0f, false},
    {"NegativeWidth", -180.0f, 0.0f, -5000.0f, false},
    {"LargestWidth", -180.0f, 0.0f, std::numeric_limits<float>::max(), false},
    {"EverythingAtOnce", kNaN, -kInf, kNaN, true},
};

void PrintTo(const BadView& view, std::ostream* os) { *os << view.name; }

}  // namespace

class SpectrumBadView : public GLTest, public ::testing::WithParamInterface<BadView> {};

TEST_P(SpectrumBadView, DrawsThroughThemAndComesBack) {
  const BadView& view = GetParam();
  Spectrum s(kN, kRate, 60.0f, 3, KORVANE_BUNDLE_DIR);
  s.GLInit();
  GLFramebuffer framebuffer(kWidth, kHeight);
  uint64_t f = 0;
  const auto feed = [&](int frames) {
    for (int i = 0; i < frames; ++i, ++f) {
      s.EvaluateSample(tone(kLeftBin, f), tone(kRightBin, f));
    }
  };

  // Analysis, waterfall rows, curves and grid all go on under the bad view.
  s.SetColors(kNaN);
  s.SetdBLimits(view.dBMin, view.dBMax);
  s.SetWidth(view.width);
  s.SetFrequency(view.log);
  for (int moment = 0; moment < 6; ++moment) {
    feed(kHop);
    framebuffer.bind();
    s.Render();
  }

  // A sane view again: the tone's peaks are drawn.
  s.SetColors(30.0f);
  s.SetdBLimits(-180.0f, 0.0f);
  s.SetWidth(24000.0f);
  s.SetFrequency(false);
  feed(kHop);
  framebuffer.bind();
  s.Render();
  EXPECT_TRUE(readsTheTone(s));
  const CurvePixels pixels = upperSpectrumBand(*gl);
  EXPECT_GT(pixels.orange, 0);
  EXPECT_GT(pixels.azure, 0);
  s.GLDestroy();
}

INSTANTIATE_TEST_SUITE_P(Views, SpectrumBadView, ::testing::ValuesIn(kViews),
                         [](const ::testing::TestParamInfo<BadView>& info) {
                           return std::string(info.param.name);
                         });
