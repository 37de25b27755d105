// The analysis of one window: sizes, the window function and levels in dB
// that a person can check by hand.
#include "support/SpectrumProbe.h"
#include "ui/analysis/Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

namespace {

using P = SpectrumProbe;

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
  EXPECT_EQ(s->FftSize(), c.fftSize);
  EXPECT_EQ(s->BinCount(), c.binCount);
  EXPECT_EQ(s->HopLength(), c.hopLength);
  EXPECT_EQ(P::IntakeOf(*s).hopCountdown, c.hopLength);
  EXPECT_EQ(s->TraceVertexCount(), 2 * c.fftSize - 1);
  EXPECT_EQ(P::SlopeCount(*s), c.fftSize - 1);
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
  EXPECT_EQ(P::QueueLength(*s), 0);
  EXPECT_EQ(P::IntakeOf(*s).writeSlot, 0);
  EXPECT_EQ(P::IntakeOf(*s).ringPos, 0);
  EXPECT_EQ(P::TraceIndicesOf(*s).show, 0);
  EXPECT_FALSE(s->LogFrequency());
  EXPECT_FALSE(P::AppliedLogFrequency(*s));
  const P::Stereo<float> levels = P::Levels(*s);
  for (int i = 0; i < s->BinCount(); ++i) {
    ASSERT_EQ(levels.left[i], -180.0f) << i;
    ASSERT_EQ(levels.right[i], -180.0f) << i;
  }
  const P::Stereo<float> trace = P::ShownTrace(*s);
  for (int i = 0; i < s->FftSize(); ++i) {
    ASSERT_EQ(trace.left[i], 0.0f) << i;
    ASSERT_EQ(trace.right[i], 0.0f) << i;
  }
  EXPECT_EQ(P::LineGraph(*s), nullptr);
  EXPECT_EQ(P::WaterfallOf(*s), nullptr);
  EXPECT_EQ(P::GridOf(*s), nullptr);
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
  for (int i = 0; i < s->FftSize(); ++i) {
    ASSERT_EQ(P::Window(*s)[i], Blackman_Harris_window_func(static_cast<double>(i) / s->FftSize())) << i;
  }
}

// ---------------------------------------------------------------------------
// Levels in dB
// ---------------------------------------------------------------------------

TEST(ComputeSpectrum, SilenceReadsTheFloorInEveryBin) {
  const auto s = MakeSpectrum(48000);
  std::vector<float> zeros(s->FftSize(), 0.0f);
  const std::span<float> left = P::Levels(*s).left;
  left[7] = 3.0f;
  P::ComputeSpectrum(*s, zeros, left);
  for (int i = 0; i < s->BinCount(); ++i) {
    ASSERT_EQ(left[i], -180.0f) << i;
  }
}

TEST(ComputeSpectrum, UnitSineOnABinReadsZerodB) {
  const auto s = MakeSpectrum(48000);
  const int n = s->FftSize();
  const std::span<float> right = P::Levels(*s).right;
  // Bins 1 and N/2 - 1 lean on their mirror images and read about 2 dB off;
  // from bin 2 to N/2 - 2 the image is four or more bins away.
  for (int k : {2, 3, 10, 100, 1000, 2397, 2398}) {
    for (double phase : {0.0, 1.0}) {
      std::vector<float> sine = SineOnBin(n, k, phase);
      P::ComputeSpectrum(*s, sine, right);
      EXPECT_NEAR(right[k], 0.0f, 0.01f) << "k=" << k << " phase=" << phase;
      // Far from the peak, only the window's sidelobes and rounding remain.
      EXPECT_LT(right[k > 500 ? k - 100 : k + 100], -100.0f) << "k=" << k;
    }
  }
}

TEST(ComputeSpectrum, ConstantReadsTwiceItsSizeAtBinZero) {
  const auto s = MakeSpectrum(48000);
  const std::span<float> left = P::Levels(*s).left;
  for (float a : {1.0f, 0.5f, -0.25f, 0.001f}) {
    std::vector<float> dc(s->FftSize(), a);
    P::ComputeSpectrum(*s, dc, left);
    EXPECT_NEAR(left[0], 20.0 * std::log10(2.0 * std::fabs(a)), 0.01) << "A=" << a;
    EXPECT_LT(left[10], -100.0f) << "A=" << a;
  }
}

TEST(ComputeSpectrum, SineBetweenBinsSpreadsAsTheWindowShould) {
  const auto s = MakeSpectrum(48000);
  const int n = s->FftSize();
  const std::span<float> left = P::Levels(*s).left;
  for (double k : {100.5, 1000.25, 1777.75}) {
    std::vector<float> sine = SineOnBin(n, k);
    P::ComputeSpectrum(*s, sine, left);
    const int centre = static_cast<int>(std::lround(k));
    float peak = -180.0f;
    for (int i = centre - 2; i <= centre + 2; ++i) {
      peak = std::max(peak, left[i]);
    }
    // Scalloping of this window stays within about 0.83 dB.
    EXPECT_GT(peak, -0.9f) << "k=" << k;
    EXPECT_LE(peak, 0.01f) << "k=" << k;
    // Outside the main lobe (four bins either side) every sidelobe lies
    // more than 90 dB below the peak.
    float worst = -180.0f;
    for (int i = 0; i < s->BinCount(); ++i) {
      if (std::fabs(i - k) > 4.0) {
        worst = std::max(worst, left[i]);
      }
    }
    EXPECT_LT(worst - peak, -90.0f) << "k=" << k;
  }
}

TEST(ComputeSpectrum, NonFiniteSamplesNeverGiveNaN) {
  const auto s = MakeSpectrum(48000);
  const int n = s->FftSize();
  const std::span<float> left = P::Levels(*s).left;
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
    P::ComputeSpectrum(*s, samples, left);
    int floors = 0;
    for (int i = 0; i < s->BinCount(); ++i) {
      ASSERT_FALSE(std::isnan(left[i])) << c.name << " bin " << i;
      floors += left[i] == -180.0f;
    }
    if (std::isnan(c.value)) {
      // A NaN anywhere spreads to every bin, which then reads the floor.
      EXPECT_EQ(floors, s->BinCount()) << c.name;
    }
  }
}

// ---------------------------------------------------------------------------
// Held maxima at the stream's start
// ---------------------------------------------------------------------------

// The view opens on a steady tone with peak hold on. The first windows the
// analysis takes reach back into the silence the rings start with, and
// show the stream's sudden start as broadband skirts; none of that is
// held: only the tone, as the live spectrum shows it, with its window's
// sidelobes far below.
TEST(HeldPeaks, TheStreamsStartIsNotHeld) {
  for (double rate : {48000.0, 192000.0}) {
    SCOPED_TRACE(rate);
    const auto s = MakeSpectrum(rate);
    s->SetPeakHold(true);
    const int n = s->FftSize();
    const int toneBin = n / 48;  // 1 kHz at 48 kHz, 4 kHz at 192 kHz
    std::vector<float> frames(2 * 256);
    int64_t t = 0;
    // Half a second in host cycles of 256 frames, each followed by a frame
    // of the view.
    for (int cycle = 0; cycle < static_cast<int>(rate / 2.0 / 256.0); ++cycle) {
      for (int i = 0; i < 256; ++i, ++t) {
        const auto x = static_cast<float>(0.1 * std::sin(kTwoPi * toneBin * static_cast<double>(t) / n));
        frames[2 * static_cast<size_t>(i)] = x;
        frames[2 * static_cast<size_t>(i) + 1] = x;
      }
      s->EvaluateSamples(frames.data(), 256);
      P::ConsumeSlots(*s);
    }
    for (const std::span<const float> held : {P::Held(*s).left, P::Held(*s).right}) {
      EXPECT_NEAR(held[static_cast<size_t>(P::PointOfBin(*s, toneBin))], -20.0f, 0.1f);
      float skirt = -180.0f;
      double at = 0;
      for (int p = 0; p < s->CurveCount(); ++p) {
        const double bin = P::BinOfPoint(*s, p);
        if (std::abs(bin - toneBin) >= 20 && held[static_cast<size_t>(p)] > skirt) {
          skirt = held[static_cast<size_t>(p)];
          at = bin;
        }
      }
      EXPECT_LT(skirt, -100.0f) << "held at bin " << at;
    }
  }
}
