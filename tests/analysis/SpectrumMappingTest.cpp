// The bins on the frequency axis, the view setters and the reduction of the
// bins to one point per pixel column.
#include "support/SpectrumProbe.h"
#include "ui/analysis/Spectrum.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

using P = SpectrumProbe;

// A transform of 4800 frames at 48 kHz has 2401 bins, 10 Hz apart, from 0 to 24000 Hz. The
// expected positions below rest on these numbers: bin i lies at i / 2400 on the linear axis.
std::unique_ptr<Spectrum> At48k() { return std::make_unique<Spectrum>(4800, 48000.0, 60.0f, 3, ""); }

// A test pattern of levels that is not monotonic anywhere near its peaks.
float Pattern(int i, int salt) { return static_cast<float>((i * 37 + salt * 11) % 101) - 150.0f; }

int Column(float x, int width, float viewWidth) {
  return static_cast<int>(std::floor(x * static_cast<float>(width) / viewWidth));
}

}  // namespace

// ---------------------------------------------------------------------------
// Positions
// ---------------------------------------------------------------------------

TEST(InitializeFrequency, BinPositionsAt48kHz) {
  struct Case {
    int bin;
    bool log;
    double x;
  };
  // Bin i from 1 up is expected at log(2i) / log(4802). Bin 0 has no logarithm and is pinned to 0.
  // The divisor is twice the bin count, so the last bin ends at about 0.99995, just short of 1.
  const double l = std::log(4802.0);
  const auto s = At48k();
  // Taken once and read after every rebuild, so the positions must be rewritten in place; a
  // reallocation would leave this span dangling.
  const std::span<const float> binX = P::BinX(*s);
  for (const Case& c :
       {Case{0, true, 0.0}, Case{1, true, std::log(2.0) / l}, Case{100, true, std::log(200.0) / l},
        Case{1200, true, std::log(2400.0) / l}, Case{2400, true, std::log(4800.0) / l}, Case{0, false, 0.0},
        Case{1, false, 1.0 / 2400}, Case{100, false, 100.0 / 2400}, Case{1200, false, 0.5},
        Case{2400, false, 1.0}}) {
    s->SetFrequency(c.log);
    P::InitializeFrequency(*s);
    // Floats just below 1 are about 6e-8 apart, so the tolerance leaves room for a few rounding
    // steps but not for a shifted bin.
    EXPECT_NEAR(binX[c.bin], c.x, 2e-6) << "bin " << c.bin << (c.log ? " log" : " linear");
  }
  // Exact ends of the linear axis.
  EXPECT_EQ(binX[1200], 0.5f);
  EXPECT_EQ(binX[2400], 1.0f);
}

// Neighbours lie closest at the top, where bins 2399 and 2400 are still about 4.9e-5 apart,
// hundreds of float steps. A strict rise can therefore be asked of every pair.
TEST(InitializeFrequency, LogarithmicAxisRisesAndStaysInsideTheView) {
  const auto s = At48k();
  const std::span<const float> binX = P::BinX(*s);
  s->SetFrequency(true);
  P::InitializeFrequency(*s);
  for (int i = 1; i < s->BinCount(); ++i) {
    ASSERT_GT(binX[i], binX[i - 1]) << i;
  }
  EXPECT_LT(binX[s->BinCount() - 1], 1.0f);
}

TEST(UpdateFrequencyAxis, RebuildsOnlyWhenTheRequestDiffersFromTheAppliedAxis) {
  const auto s = At48k();
  const std::span<float> binX = P::BinX(*s);
  const float linearBin1 = binX[1];
  ASSERT_FLOAT_EQ(linearBin1, 1.0f / 2400);

  // Asked for log, then back for linear, before a frame: nothing is rebuilt.
  s->SetFrequency(true);
  s->SetFrequency(false);
  // No axis yields 42, so this mark survives only if the update leaves the positions alone; a
  // linear rebuild would put 5 / 2400 here.
  binX[5] = 42.0f;
  P::UpdateFrequencyAxis(*s);
  EXPECT_EQ(binX[5], 42.0f);
  EXPECT_FALSE(P::AppliedLogFrequency(*s));

  s->SetFrequency(true);
  P::UpdateFrequencyAxis(*s);
  EXPECT_TRUE(P::AppliedLogFrequency(*s));
  EXPECT_NEAR(binX[1], std::log(2.0) / std::log(4802.0), 2e-6);
  // The mark is gone, which shows that the whole axis was rebuilt and not just the bin checked
  // above.
  EXPECT_NEAR(binX[5], std::log(10.0) / std::log(4802.0), 2e-6);

  s->SetFrequency(false);
  P::UpdateFrequencyAxis(*s);
  EXPECT_FALSE(P::AppliedLogFrequency(*s));
  // Compared exactly: going to the logarithmic axis and back must give the very same float as at
  // construction.
  EXPECT_EQ(binX[1], linearBin1);
}

// ---------------------------------------------------------------------------
// Setters
// ---------------------------------------------------------------------------

TEST(SetWidth, SpanInHzToViewWidth) {
  struct Case {
    double rate;
    float span;
    float width;
  };
  for (const Case& c : {Case{48000, 24000, 1.0f}, Case{48000, 12000, 0.5f}, Case{48000, 2400, 0.1f},
                        Case{44100, 22050, 1.0f}, Case{96000, 12000, 0.25f}}) {
    // The size follows the rate, 4410 frames at 44.1 kHz for example, so the bins stay 10 Hz
    // apart. The width is the span over half the rate: 12000 / 48000 = 0.25 at 96 kHz.
    Spectrum s(static_cast<int>(static_cast<float>(c.rate) / 10.0f), c.rate, 60.0f, 3, "");
    s.SetWidth(c.span);
    EXPECT_FLOAT_EQ(s.ViewWidth(), c.width) << c.rate << " Hz, span " << c.span;
  }
}

TEST(ViewSetters, BeforeTheDrawingObjectsExistTheValuesAreKept) {
  const auto s = At48k();
  s->SetdBLimits(-120.0f, -20.0f);
  s->SetWidth(12000.0f);
  s->SetFrequency(true);
  EXPECT_FLOAT_EQ(s->ViewWidth(), 0.5f);
  EXPECT_TRUE(s->LogFrequency());
  // A span that gives no usable width leaves the last one.
  s->SetWidth(0.0f);
  // Every ordered comparison with NaN is false, so a plain test for a span of zero or less would
  // let it through.
  s->SetWidth(std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(s->ViewWidth(), 0.5f);
}

// ---------------------------------------------------------------------------
// Point reduction on hand-made cases
// ---------------------------------------------------------------------------

struct Point {
  float x, left, right;
  // Exact on purpose: a point carries values taken unchanged from bins, never averages or
  // interpolations.
  bool operator==(const Point& o) const { return x == o.x && left == o.left && right == o.right; }
};

void PrintTo(const Point& p, std::ostream* os) {
  *os << "(" << p.x << ", " << p.left << ", " << p.right << ")";
}

// The three vectors run in parallel, one entry per bin, and need the same length, at least two.
// The points are listed from left to right.
struct CoalesceCase {
  std::string name;
  std::vector<float> x, left, right;
  int width;
  float viewWidth;
  std::vector<Point> points;
};

void PrintTo(const CoalesceCase& c, std::ostream* os) { *os << c.name; }

class CoalesceSmall : public ::testing::TestWithParam<CoalesceCase> {};

TEST_P(CoalesceSmall, Points) {
  const CoalesceCase& c = GetParam();
  const int bins = static_cast<int>(c.x.size());
  // A transform of n frames has n / 2 + 1 bins, so six bins need a size of 10.
  Spectrum s(2 * (bins - 1), 48000.0, 60.0f, 1, "");
  ASSERT_EQ(s.BinCount(), bins);
  const P::Stereo<float> levels = P::Levels(s);
  for (int i = 0; i < bins; ++i) {
    // Positions and levels are written straight into the analyser, and no axis rebuild or analysis
    // follows that would overwrite them.
    P::BinX(s)[i] = c.x[i];
    levels.left[i] = c.left[i];
    levels.right[i] = c.right[i];
  }
  P::StoreViewWidth(s, c.viewWidth);
  P::CoalesceBins(s, c.width);
  const P::Points points = P::PointsOf(s);
  std::vector<Point> got;
  // Entries past the count are no part of the result, so they are not compared.
  for (int i = 0; i < P::PointCount(s); ++i) {
    got.push_back({points.x[i], points.left[i], points.right[i]});
  }
  EXPECT_EQ(got, c.points);
}

// In the first case bins 1 to 3 all fall in column 3: the point sits at the first one's x, 0.3,
// but takes -40 from the second. In the second case the point at 0 pairs -40 from bin 1 with -30
// from bin 2, so its two levels need not share a bin. In the half view x = 0.5 maps to pixel 10 of
// 10, already outside.
INSTANTIATE_TEST_SUITE_P(
    HandMade, CoalesceSmall,
    ::testing::Values(
        // Pixel positions 0, 3, 3.2, 3.5, 7, 9.5 of 10.
        CoalesceCase{"group keeps its first x and its peak",
                     {0.0f, 0.3f, 0.32f, 0.35f, 0.7f, 0.95f},
                     {-170, -90, -40, -60, -80, -100},
                     {-170, -90, -40, -60, -80, -100},
                     10,
                     1.0f,
                     {{0.0f, -170, -170}, {0.3f, -40, -40}, {0.7f, -80, -80}}},
        CoalesceCase{"each channel keeps its own peak",
                     {0.0f, 0.02f, 0.05f, 0.08f, 0.5f, 0.9f},
                     {-90, -40, -60, -70, -10, 0},
                     {-100, -120, -30, -110, -5, 0},
                     10,
                     1.0f,
                     {{0.0f, -40, -30}, {0.5f, -10, -5}}},
        CoalesceCase{"the last bin never becomes a point, however loud",
                     {0.0f, 0.25f, 0.5f, 0.75f, 0.9f},
                     {-100, -100, -100, -100, 0},
                     {-100, -100, -100, -100, 0},
                     4,
                     1.0f,
                     {{0.0f, -100, -100}, {0.25f, -100, -100}, {0.5f, -100, -100}, {0.75f, -100, -100}}},
        CoalesceCase{"nothing at or beyond the right edge of a half view",
                     {0.0f, 0.25f, 0.5f, 0.75f, 1.0f},
                     {-1, -2, -3, -4, -5},
                     {-6, -7, -8, -9, -10},
                     10,
                     0.5f,
                     {{0.0f, -1, -6}, {0.25f, -2, -7}}},
        CoalesceCase{"bins sharing one column give one point",
                     {0.0f, 0.01f, 0.02f, 0.03f, 0.04f},
                     {-50, -20, -30, -10, 0},
                     {-60, -70, -15, -80, 0},
                     10,
                     1.0f,
                     {{0.0f, -10, -15}}},
        CoalesceCase{
            "two bins: only the first", {0.0f, 1.0f}, {-20, 0}, {-30, 0}, 800, 1.0f, {{0.0f, -20, -30}}}),
    [](const ::testing::TestParamInfo<CoalesceCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, and each must
      // be unique. "two bins: only the first" becomes "two_bins__only_the_first".
      std::string name;
      for (char ch : info.param.name) {
        // Passing a negative char to isalnum is undefined, hence the cast.
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      }
      return name;
    });

// ---------------------------------------------------------------------------
// Point reduction over the real axis
// ---------------------------------------------------------------------------

TEST(CoalescePoints, LinearAxisOver800PixelsGivesOnePointPerColumnWithItsPeak) {
  const auto s = At48k();
  const P::Stereo<float> levels = P::Levels(*s);
  const std::span<const float> binX = P::BinX(*s);
  const P::Points points = P::PointsOf(*s);
  for (int i = 0; i < s->BinCount(); ++i) {
    // The pattern runs from -150 to -50, and the two salts give the channels different peaks.
    levels.left[i] = Pattern(i, 0);
    levels.right[i] = Pattern(i, 5);
  }
  s->SetWidth(24000.0f);
  P::CoalesceBins(*s, 800);
  // 2400 bins without the last one over 800 pixels makes three per column, so no column is empty.
  ASSERT_EQ(P::PointCount(*s), 800);

  // The peak of each column over every bin but the last.
  std::vector<float> left(800, -1000.0f), right(800, -1000.0f);
  for (int i = 0; i < s->BinCount() - 1; ++i) {
    const int column = Column(binX[i], 800, 1.0f);
    left[column] = std::max(left[column], levels.left[i]);
    right[column] = std::max(right[column], levels.right[i]);
  }
  for (int p = 0; p < 800; ++p) {
    // Point p must lie in column p, which rules out gaps, doubles and a wrong order at once.
    ASSERT_EQ(Column(points.x[p], 800, 1.0f), p) << p;
    EXPECT_EQ(points.left[p], left[p]) << p;
    EXPECT_EQ(points.right[p], right[p]) << p;
  }
}

TEST(CoalescePoints, LogarithmicAxisKeepsTheLowBinsApart) {
  const auto s = At48k();
  const P::Stereo<float> levels = P::Levels(*s);
  const std::span<const float> binX = P::BinX(*s);
  const P::Points points = P::PointsOf(*s);
  for (int i = 0; i < s->BinCount(); ++i) {
    levels.left[i] = Pattern(i, 1);
    levels.right[i] = Pattern(i, 2);
  }
  s->SetFrequency(true);
  P::InitializeFrequency(*s);
  s->SetWidth(24000.0f);
  P::CoalesceBins(*s, 800);
  // Bin 1 (10 Hz) lies 65 pixels in; the lowest bins are points of their own.
  EXPECT_EQ(Column(binX[1], 800, 1.0f), 65);
  // Bins 19 and 20 are still almost five pixels apart; neighbours come closer than one pixel only
  // from about bin 94 on.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(points.x[i], binX[i]) << i;
    EXPECT_EQ(points.left[i], levels.left[i]) << i;
  }
  // The highest bins share columns.
  EXPECT_LT(P::PointCount(*s), 800);
  // The 64 columns between bins 0 and 1 hold no bin, so the count cannot reach the width.
  EXPECT_GT(P::PointCount(*s), 300);
}

TEST(CoalescePoints, AtMostOnePointPerColumnInsideTheView) {
  const auto s = At48k();
  const P::Stereo<float> levels = P::Levels(*s);
  const P::Points points = P::PointsOf(*s);
  for (int i = 0; i < s->BinCount(); ++i) {
    levels.left[i] = Pattern(i, 3);
    levels.right[i] = Pattern(i, 4);
  }
  for (bool log : {false, true}) {
    s->SetFrequency(log);
    P::InitializeFrequency(*s);
    for (int width : {800, 1920, 37}) {
      // The narrowest span leaves only a few bins in view on the linear axis, 0, 10 and 20 Hz,
      // with 30 Hz at the right edge: far fewer points than pixels.
      for (float span : {24000.0f, 12000.0f, 1000.0f, 30.0f}) {
        s->SetWidth(span);
        const float view = s->ViewWidth();
        P::CoalesceBins(*s, width);
        const std::string where =
            (log ? "log " : "linear ") + std::to_string(width) + " px, " + std::to_string(span) + " Hz";
        ASSERT_GE(P::PointCount(*s), 1) << where;
        ASSERT_LE(P::PointCount(*s), width) << where;
        EXPECT_EQ(points.x[0], 0.0f) << where;
        for (int p = 0; p < P::PointCount(*s); ++p) {
          ASSERT_LT(points.x[p] * static_cast<float>(width) / view, static_cast<float>(width)) << where;
          if (p > 0) {
            // Strictly rising columns mean that no two points share one and that the points run
            // from left to right.
            ASSERT_GT(Column(points.x[p], width, view), Column(points.x[p - 1], width, view)) << where;
          }
        }
      }
    }
  }
}

TEST(CoalescePoints, HalfTheSpanStopsBelow12kHz) {
  const auto s = At48k();
  const std::span<const float> binX = P::BinX(*s);
  const P::Points points = P::PointsOf(*s);
  s->SetWidth(12000.0f);
  P::CoalesceBins(*s, 800);
  // The 1200 bins below 12 kHz are two thirds of a pixel apart, so every column still gets at
  // least one.
  EXPECT_EQ(P::PointCount(*s), 800);
  // Bin 1200 is 12 kHz, the right edge.
  EXPECT_LT(points.x[P::PointCount(*s) - 1], binX[1200]);
}
