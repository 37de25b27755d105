// The analysis of one window: sizes, the window function and levels in dB
// that a person can check by hand.
#include "ui/analysis/Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The interface's arguments for a sample rate: a tenth of a second, three slots.
std::unique_ptr<Spectrum> MakeSpectrum(double rate) {
  const int n = static_cast<int>(static_cast<float>(rate) / 10.0f);
  return std::make_unique<Spectrum>(n, rate, 60.0f, 3, "");
}

// A sine of amplitude 1 at bin k (k cycles per window), in float.
std::vector<float> SineOnBin(int n, double k, double phase = 0.0) {
  std::vector<float> s(n);
  for (int i = 0; i < n; ++i) {
    s[i] = static_cast<float>(std::sin(kTwoPi * k * i / n + phase));
  }
  return s;
}

}  // namespace

struct SizeCase {
  double rate;
  int fftSize;
  int binCount;
  int hopLength;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.rate << " Hz"; }

class SpectrumSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SpectrumSizes, FollowTheSampleRate) {
  const SizeCase& c = GetParam();
  const auto s = MakeSpectrum(c.rate);
  EXPECT_EQ(s->fftSize, c.fftSize);
  EXPECT_EQ(s->binCount, c.binCount);
  EXPECT_EQ(s->hopLength, c.hopLength);
  EXPECT_EQ(s->hopCountdown, c.hopLength);
  EXPECT_EQ(s->traceVertexCount, 2 * c.fftSize - 1);
  EXPECT_EQ(s->slopeCount, c.fftSize - 1);
}

INSTANTIATE_TEST_SUITE_P(Rates, SpectrumSizes,
                         ::testing::Values(SizeCase{44100, 4410, 2206, 1470},
                                           SizeCase{48000, 4800, 2401, 1600},
                                           SizeCase{88200, 8820, 4411, 2940},
                                           SizeCase{96000, 9600, 4801, 3200},
                                           SizeCase{192000, 19200, 9601, 6400}));

TEST(SpectrumConstruction, RefusesArgumentsItCannotWorkWith) {
  struct Bad {
    int n;
    double rate;
    int slots;
  };
  for (const Bad& b :
       {Bad{1, 48000, 1}, Bad{0, 48000, 3}, Bad{4800, 48000, 0}, Bad{4800, 48000, -3}, Bad{8, 48000, 9},
        Bad{4800, 0.0, 3}, Bad{4800, -48000, 3}, Bad{4800, NAN, 3}, Bad{4800, INFINITY, 3}}) {
    EXPECT_THROW(Spectrum(b.n, b.rate, 60.0f, b.slots, ""), std::invalid_argument)
        << "n=" << b.n << " rate=" << b.rate << " slots=" << b.slots;
  }
}

TEST(SpectrumConstruction, StartsSilentWithNothingQueued) {
  const auto s = MakeSpectrum(48000);
  EXPECT_EQ(s->QueueLength(), 0);
  EXPECT_EQ(s->writeSlot, 0);
  EXPECT_EQ(s->ringPos, 0);
  EXPECT_EQ(s->traceShowIndex, 0);
  EXPECT_FALSE(s->logFrequency.load());
  EXPECT_FALSE(s->appliedLogFrequency);
  for (int i = 0; i < s->binCount; ++i) {
    ASSERT_EQ(s->spectrumLeft[i], -180.0f) << i;
    ASSERT_EQ(s->spectrumRight[i], -180.0f) << i;
  }
  for (int i = 0; i < s->fftSize; ++i) {
    ASSERT_EQ(s->traceLeft[s->traceShowIndex][i], 0.0f) << i;
    ASSERT_EQ(s->traceRight[s->traceShowIndex][i], 0.0f) << i;
  }
  EXPECT_EQ(s->lineGraph, nullptr);
  EXPECT_EQ(s->waterfall, nullptr);
  EXPECT_EQ(s->grid, nullptr);
}

// ---------------------------------------------------------------------------
// The window
// ---------------------------------------------------------------------------

TEST(BlackmanHarris, KnownValues) {
  struct Point {
    double x;
    double w;
  };
  // 0.35875 - 0.48829 + 0.14128 - 0.01168 at the ends, all four terms added
  // at the centre, and the quarter points where the odd cosines vanish.
  for (const Point& p : {Point{0.0, 0.00006}, Point{1.0, 0.00006}, Point{0.5, 1.0}, Point{0.25, 0.21747},
                         Point{0.75, 0.21747}}) {
    EXPECT_NEAR(Blackman_Harris_window_func(p.x), p.w, 1e-12) << "x=" << p.x;
  }
}

TEST(BlackmanHarris, PeriodicSymmetryOverAWindow) {
  for (int n : {8, 441, 4800, 19200}) {
    for (int i = 1; i < n; ++i) {
      ASSERT_NEAR(Blackman_Harris_window_func(static_cast<double>(i) / n),
                  Blackman_Harris_window_func(static_cast<double>(n - i) / n), 1e-12)
          << "n=" << n << " i=" << i;
    }
  }
}

TEST(BlackmanHarris, PrecomputedWindowIsTheFunction) {
  const auto s = MakeSpectrum(44100);
  for (int i = 0; i < s->fftSize; ++i) {
    ASSERT_EQ(s->window[i], Blackman_Harris_window_func(static_cast<double>(i) / s->fftSize)) << i;
  }
}

// ---------------------------------------------------------------------------
// Levels in dB
// ---------------------------------------------------------------------------

TEST(ComputeSpectrum, SilenceReadsTheFloorInEveryBin) {
  const auto s = MakeSpectrum(48000);
  std::vector<float> zeros(s->fftSize, 0.0f);
  s->spectrumLeft[7] = 3.0f;
  s->ComputeSpectrum(zeros.data(), s->spectrumLeft);
  for (int i = 0; i < s->binCount; ++i) {
    ASSERT_EQ(s->spectrumLeft[i], -180.0f) << i;
  }
}

TEST(ComputeSpectrum, UnitSineOnABinReadsZerodB) {
  const auto s = MakeSpectrum(48000);
  const int n = s->fftSize;
  // Bins 1 and N/2 - 1 lean on their mirror images and read about 2 dB off;
  // from bin 2 to N/2 - 2 the image is four or more bins away.
  for (int k : {2, 3, 10, 100, 1000, 2397, 2398}) {
    for (double phase : {0.0, 1.0}) {
      std::vector<float> sine = SineOnBin(n, k, phase);
      s->ComputeSpectrum(sine.data(), s->spectrumRight);
      EXPECT_NEAR(s->spectrumRight[k], 0.0f, 0.01f) << "k=" << k << " phase=" << phase;
      // Far from the peak, only the window's sidelobes and rounding remain.
      EXPECT_LT(s->spectrumRight[k > 500 ? k - 100 : k + 100], -100.0f) << "k=" << k;
    }
  }
}

TEST(ComputeSpectrum, ConstantReadsTwiceItsSizeAtBinZero) {
  const auto s = MakeSpectrum(48000);
  for (float a : {1.0f, 0.5f, -0.25f, 0.001f}) {
    std::vector<float> dc(s->fftSize, a);
    s->ComputeSpectrum(dc.data(), s->spectrumLeft);
    EXPECT_NEAR(s->spectrumLeft[0], 20.0 * std::log10(2.0 * std::fabs(a)), 0.01) << "A=" << a;
    EXPECT_LT(s->spectrumLeft[10], -100.0f) << "A=" << a;
  }
}

TEST(ComputeSpectrum, SineBetweenBinsSpreadsAsTheWindowShould) {
  const auto s = MakeSpectrum(48000);
  const int n = s->fftSize;
  for (double k : {100.5, 1000.25, 1777.75}) {
    std::vector<float> sine = SineOnBin(n, k);
    s->ComputeSpectrum(sine.data(), s->spectrumLeft);
    const int centre = static_cast<int>(std::lround(k));
    float peak = -180.0f;
    for (int i = centre - 2; i <= centre + 2; ++i) {
      peak = std::max(peak, s->spectrumLeft[i]);
    }
    // Scalloping of this window stays within about 0.83 dB.
    EXPECT_GT(peak, -0.9f) << "k=" << k;
    EXPECT_LE(peak, 0.01f) << "k=" << k;
    // Outside the main lobe (four bins either side) every sidelobe lies
    // more than 90 dB below the peak.
    float worst = -180.0f;
    for (int i = 0; i < s->binCount; ++i) {
      if (std::fabs(i - k) > 4.0) {
        worst = std::max(worst, s->spectrumLeft[i]);
      }
    }
    EXPECT_LT(worst - peak, -90.0f) << "k=" << k;
  }
}

TEST(ComputeSpectrum, NonFiniteSamplesNeverGiveNaN) {
  const auto s = MakeSpectrum(48000);
  const int n = s->fftSize;
  struct Case {
    const char* name;
    int index;  // -1: every sample
    float value;
  };
  for (const Case& c :
       {Case{"one NaN", 1234, NAN}, Case{"every sample NaN", -1, NAN}, Case{"one +inf", 17, INFINITY},
        Case{"one -inf", 0, -INFINITY}, Case{"every sample +inf", -1, INFINITY}}) {
    std::vector<float> samples = SineOnBin(n, 100);
    if (c.index < 0) {
      std::fill(samples.begin(), samples.end(), c.value);
    } else {
      samples[c.index] = c.value;
    }
    s->ComputeSpectrum(samples.data(), s->spectrumLeft);
    int floors = 0;
    for (int i = 0; i < s->binCount; ++i) {
      ASSERT_FALSE(std::isnan(s->spectrumLeft[i])) << c.name << " bin " << i;
      floors += s->spectrumLeft[i] == -180.0f;
    }
    if (std::isnan(c.value)) {
      // A NaN anywhere spreads to every bin, which then reads the floor.
      EXPECT_EQ(floors, s->binCount) << c.name;
    }
  }
}
