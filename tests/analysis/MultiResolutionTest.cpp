// The low end resolved: tones, pairs of tones, bursts and noise through the
// stitched spectrum of one channel, measured on its points.
#include "ui/analysis/Fft.h"
#include "ui/analysis/MultiResolution.h"
#include "ui/analysis/Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The short window as the analyser transforms it: N samples, Blackman-Harris,
// levels in dB with 0 dB for a full-scale sine and a floor of -180 dB.
class ShortWindow {
 public:
  explicit ShortWindow(int n) : fft(n), window(static_cast<std::size_t>(n)) {
    for (int i = 0; i < n; ++i) {
      window[static_cast<std::size_t>(i)] = Blackman_Harris_window_func(static_cast<double>(i) / n);
    }
  }
  void Levels(std::span<const float> samples, std::span<float> out) {
    const int n = fft.Size();
    for (int i = 0; i < n; ++i) {
      fft.Input()[i] =
          static_cast<double>(samples[static_cast<std::size_t>(i)]) * window[static_cast<std::size_t>(i)];
    }
    fft.Execute();
    const float scale = 5.574913f / static_cast<float>(n);
    for (int k = 0; k < fft.BinCount(); ++k) {
      const float m = static_cast<float>(std::hypot(fft.Output()[2 * k], fft.Output()[2 * k + 1])) * scale;
      out[static_cast<std::size_t>(k)] = static_cast<double>(m) >= 1e-9 ? 20.0f * log10f(m) : -180.0f;
    }
  }

 private:
  RealFft fft;
  std::vector<double> window;
};

// One channel through the analysis as the view runs it: a window of a tenth
// of a second every thirtieth of a second, the stream pushed a hop at a time.
class Analyser {
 public:
  explicit Analyser(double rate)
      : rate(rate),
        n(static_cast<int>(static_cast<float>(rate) / 10.0f)),
        hop(n / 3),
        low(n, rate),
        top(n),
        recent(static_cast<std::size_t>(n), 0.0f),
        topLevels(static_cast<std::size_t>(n / 2 + 1)),
        curve(static_cast<std::size_t>(low.PointCount())) {}

  // Runs the signal from the current time for the given seconds; after each
  // hop, calls each (time in s at the hop's end) with the fresh curve.
  void Run(const std::function<float(double)>& signal, double seconds,
           const std::function<void(double)>& each = nullptr) {
    const auto hops = static_cast<std::int64_t>(std::ceil(seconds * rate / hop));
    std::vector<float> fresh(static_cast<std::size_t>(hop));
    for (std::int64_t h = 0; h < hops; ++h) {
      for (int i = 0; i < hop; ++i) {
        fresh[static_cast<std::size_t>(i)] = signal(static_cast<double>(frame++) / rate);
      }
      std::rotate(recent.begin(), recent.begin() + hop, recent.end());
      std::copy(fresh.begin(), fresh.end(), recent.end() - hop);
      low.Push(fresh);
      top.Levels(recent, topLevels);
      low.Stitch(topLevels, curve);
      if (each) each(static_cast<double>(frame) / rate);
    }
  }

  // The index of the highest point within the given octaves of f.
  int PeakNear(double f, double octaves = 0.25) const {
    int best = -1;
    const double spread = std::pow(2.0, octaves);
    for (int p = 0; p < low.PointCount(); ++p) {
      const double g = low.PointFrequency(p);
      if (g < f / spread || g > f * spread) continue;
      if (best < 0 || curve[static_cast<std::size_t>(p)] > curve[static_cast<std::size_t>(best)]) best = p;
    }
    return best;
  }
  float Level(int p) const { return curve[static_cast<std::size_t>(p)]; }
  float PeakLevel(double f) const { return Level(PeakNear(f)); }

  // Octaves between the two places, either side of the peak near f, where
  // the curve (drawn as straight lines between its points) falls 20 dB
  // below the peak.
  double WidthOctaves(double f) const {
    const int peak = PeakNear(f);
    const float edge = Level(peak) - 20.0f;
    auto cross = [&](int step) {
      int p = peak;
      while (p + step >= 1 && p + step < low.PointCount() && Level(p + step) > edge) p += step;
      const double f0 = low.PointFrequency(p);
      const double f1 = low.PointFrequency(p + step);
      const double t = (Level(p) - edge) / (Level(p) - Level(p + step));
      return f0 + t * (f1 - f0);
    };
    return std::log2(cross(1) / cross(-1));
  }

  // dB from the lower of the peaks near f1 and f2 down to the lowest point between them.
  float Dip(double f1, double f2) const {
    const double apart = std::log2(f2 / f1) / 2.0;
    const int a = PeakNear(f1, apart);
    const int b = PeakNear(f2, apart);
    float low1 = 0.0f;
    for (int p = a; p <= b; ++p) low1 = std::min(low1, Level(p));
    return std::min(Level(a), Level(b)) - low1;
  }

  double rate;
  int n;
  int hop;
  MultiResolution low;
  ShortWindow top;
  std::vector<float> recent;
  std::vector<float> topLevels;
  std::vector<float> curve;
  std::int64_t frame = 0;
};

std::function<float(double)> Sine(double f, double amplitude, double phase = 0.0) {
  return [=](double t) { return static_cast<float>(amplitude * std::sin(kTwoPi * f * t + phase)); };
}

}  // namespace

// ---------------------------------------------------------------------------
// The grid
// ---------------------------------------------------------------------------

TEST(MultiResolution, GridIsFineBelowTheSplitAndTheBinsAbove) {
  const MultiResolution low(4800, 48000.0);
  EXPECT_EQ(low.SplitBin(), 100);
  EXPECT_EQ(low.FineCount(), 100 * low.FineSteps());
  EXPECT_EQ(low.PointCount(), low.FineCount() + 2401 - 100);
  EXPECT_DOUBLE_EQ(low.PointFrequency(low.PointOfBin(6)), 60.0);
  EXPECT_DOUBLE_EQ(low.PointFrequency(low.PointOfBin(100)), 1000.0);
  EXPECT_DOUBLE_EQ(low.PointFrequency(low.PointCount() - 1), 24000.0);
  for (int p = 1; p < low.PointCount(); ++p) {
    ASSERT_GT(low.PointBin(p), low.PointBin(p - 1)) << p;
  }
}

TEST(MultiResolution, AboveTheSplitTheShortWindowIsCopiedAsItIs) {
  MultiResolution low(4800, 48000.0);
  std::vector<float> top(2401);
  for (std::size_t k = 0; k < top.size(); ++k) top[k] = -static_cast<float>(k % 97) - 0.25f;
  std::vector<float> out(static_cast<std::size_t>(low.PointCount()));
  low.Stitch(top, out);
  for (int k = low.SplitBin(); k < 2401; ++k) {
    ASSERT_EQ(out[static_cast<std::size_t>(low.PointOfBin(k))], top[static_cast<std::size_t>(k)]) << k;
  }
}

TEST(MultiResolution, SilenceAndNonFiniteSamplesReadTheFloor) {
  Analyser a(48000.0);
  a.Run([](double) { return 0.0f; }, 0.7);
  for (float level : a.curve) ASSERT_EQ(level, -180.0f);
  a.Run([](double) { return std::nanf(""); }, 0.1);
  for (float level : a.curve) ASSERT_FALSE(std::isnan(level));
}

// ---------------------------------------------------------------------------
// Tones: widths, pairs and the level everywhere
// ---------------------------------------------------------------------------

// Widths 20 dB below the top, in octaves, at three rates. Today's single
// window of 0.1 s gives about 1.1 octaves at 60 Hz.
TEST(MultiResolution, ToneWidthsAtTheLowEnd) {
  struct Case {
    double f;
    double most;  // octaves
  };
  const Case cases[] = {{40.0, 0.30}, {60.0, 0.25}, {120.0, 0.12}, {250.0, 0.07}, {500.0, 0.10}};
  for (const double rate : {44100.0, 48000.0, 96000.0}) {
    for (const Case& c : cases) {
      Analyser a(rate);
      a.Run(Sine(c.f, 0.1), 0.8);
      const double width = a.WidthOctaves(c.f);
      std::printf("width rate %.0f f %.0f: %.3f octaves, peak %.2f dB\n", rate, c.f, width, a.PeakLevel(c.f));
      EXPECT_LE(width, c.most) << rate << " Hz, tone at " << c.f;
      EXPECT_NEAR(a.PeakLevel(c.f), -20.0f, 0.5f) << rate << " Hz, tone at " << c.f;
    }
  }
}

// Two equal tones about a whole tone apart (a minor third at 40 Hz) are two peaks with a dip of at
// least 6 dB between them, whatever their phases do meanwhile: the worst
// dip over a second of frames.
TEST(MultiResolution, PairsOfTonesAreTwoPeaks) {
  struct Pair {
    double f1;
    double f2;
  };
  const Pair pairs[] = {{40.0, 48.0}, {60.0, 67.0}, {120.0, 134.0}, {250.0, 280.0}, {500.0, 560.0}};
  for (const double rate : {44100.0, 48000.0, 96000.0}) {
    for (const Pair& c : pairs) {
      Analyser a(rate);
      const auto one = Sine(c.f1, 0.1);
      const auto two = Sine(c.f2, 0.1, 1.0);
      auto both = [&](double t) { return one(t) + two(t); };
      a.Run(both, 0.7);
      float worst = 1000.0f;
      a.Run(both, 1.0, [&](double) { worst = std::min(worst, a.Dip(c.f1, c.f2)); });
      std::printf("dip rate %.0f %.0f/%.0f Hz: %.1f dB\n", rate, c.f1, c.f2, worst);
      EXPECT_GE(worst, 6.0f) << rate << " Hz, tones at " << c.f1 << " and " << c.f2;
    }
  }
}

// A -20 dBFS tone at 1/12-octave steps from 20 Hz to 1 kHz, through the
// hand-overs, reads -20 dB within 0.5 dB at its peak, and from one step to
// the next the reading moves by less than 0.5 dB.
TEST(MultiResolution, LevelOfASweptToneAcrossTheHandOvers) {
  for (const double rate : {44100.0, 48000.0}) {
    float previous = -20.0f;
    float lowest = 0.0f;
    float highest = -100.0f;
    for (double f = 20.0; f <= 1000.0; f *= std::pow(2.0, 1.0 / 12.0)) {
      Analyser a(rate);
      a.Run(Sine(f, 0.1), 0.7);
      const float level = a.PeakLevel(f);
      lowest = std::min(lowest, level);
      highest = std::max(highest, level);
      EXPECT_NEAR(level, -20.0f, 0.5f) << rate << " Hz, tone at " << f;
      EXPECT_NEAR(level, previous, 0.5f) << rate << " Hz, tone at " << f;
      previous = level;
    }
    std::printf("sweep rate %.0f: %.2f .. %.2f dB\n", rate, lowest, highest);
  }
}

// ---------------------------------------------------------------------------
// Time
// ---------------------------------------------------------------------------

// A new 60 Hz tone reaches its full level (within 0.5 dB) within 0.5 s.
TEST(MultiResolution, ANewLowToneReachesItsLevelWithinHalfASecond) {
  for (const double rate : {44100.0, 48000.0, 96000.0}) {
    Analyser a(rate);
    a.Run([](double) { return 0.0f; }, 0.5);
    const double start = static_cast<double>(a.frame) / rate;
    double reached = -1.0;
    a.Run(Sine(60.0, 0.1), 1.0, [&](double t) {
      if (reached < 0.0 && a.PeakLevel(60.0) >= -20.5f) reached = t - start;
    });
    std::printf("60 Hz onset rate %.0f: full level after %.3f s\n", rate, reached);
    EXPECT_GE(reached, 0.0);
    EXPECT_LE(reached, 0.5);
  }
}

// A 20 ms burst at 4 kHz shows within 0.1 s of its start at the level the
// short window alone gives, which is what the view showed before.
TEST(MultiResolution, ABurstAboveTheSplitShowsAsBefore) {
  Analyser a(48000.0);
  a.Run([](double) { return 0.0f; }, 0.7);
  const double start = static_cast<double>(a.frame) / 48000.0;
  const auto tone = Sine(4000.0, 0.1);
  auto burst = [&](double t) { return t - start < 0.02 ? tone(t) : 0.0f; };
  float best = -180.0f;
  a.Run(burst, 0.1, [&](double) {
    const int p = a.low.PointOfBin(400);
    EXPECT_EQ(a.Level(p), a.topLevels[400]);
    best = std::max(best, a.Level(p));
  });
  std::printf("burst 4 kHz: %.2f dB within 0.1 s\n", best);
  EXPECT_GT(best, -40.0f);
}

// ---------------------------------------------------------------------------
// Noise across the hand-overs
// ---------------------------------------------------------------------------

// White and pink noise, averaged over 12 s and smoothed over a sixth of an
// octave: from 100 Hz to 2 kHz the floor slides (the bins widen with the
// shorter windows) but never steps, less than 1 dB from any place to the
// one a twelfth of an octave above (a step of 3 dB would show as 1.5 dB).
TEST(MultiResolution, NoiseFloorsShowNoStepAtTheHandOvers) {
  for (const bool pink : {false, true}) {
    Analyser a(48000.0);
    std::mt19937 random(7);
    std::normal_distribution<float> gauss(0.0f, 0.1f);
    // Pink by Kellet's filter.
    float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    auto noise = [&](double) {
      const float w = gauss(random);
      if (!pink) return w;
      b0 = 0.99886f * b0 + w * 0.0555179f;
      b1 = 0.99332f * b1 + w * 0.0750759f;
      b2 = 0.96900f * b2 + w * 0.1538520f;
      b3 = 0.86650f * b3 + w * 0.3104856f;
      b4 = 0.55000f * b4 + w * 0.5329522f;
      b5 = -0.7616f * b5 - w * 0.0168980f;
      const float y = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362f;
      b6 = w * 0.115926f;
      return 0.2f * y;
    };
    a.Run(noise, 0.7);
    std::vector<double> sum(a.curve.size(), 0.0);
    a.Run(noise, 12.0, [&](double) {
      for (std::size_t p = 0; p < sum.size(); ++p) sum[p] += std::pow(10.0, a.curve[p] / 10.0);
    });
    auto smoothed = [&](double f) {
      double total = 0.0;
      int count = 0;
      for (int p = 0; p < a.low.PointCount(); ++p) {
        const double g = a.low.PointFrequency(p);
        if (g >= f * std::pow(2.0, -1.0 / 12.0) && g < f * std::pow(2.0, 1.0 / 12.0)) {
          total += sum[static_cast<std::size_t>(p)];
          ++count;
        }
      }
      return 10.0 * std::log10(total / count);
    };
    double steepest = 0.0;
    for (double f = 100.0; f < 2000.0; f *= std::pow(2.0, 1.0 / 24.0)) {
      const double step = smoothed(f * std::pow(2.0, 1.0 / 12.0)) - smoothed(f);
      steepest = std::max(steepest, std::abs(step));
    }
    std::printf(
        "%s noise: steepest %.2f dB per 1/12 octave; 100 Hz %.1f, 350 Hz %.1f, 700 Hz %.1f, 1.5 kHz %.1f "
        "dB\n",
        pink ? "pink" : "white", steepest, smoothed(100.0), smoothed(350.0), smoothed(700.0),
        smoothed(1500.0));
    EXPECT_LT(steepest, 1.0) << (pink ? "pink" : "white");
  }
}

// ---------------------------------------------------------------------------
// Rates
// ---------------------------------------------------------------------------

TEST(MultiResolution, EveryRateResolvesTheLowEndAndKeepsItsLevels) {
  for (const double rate : {8000.0, 11025.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0,
                            192000.0, 384000.0, 768000.0}) {
    Analyser a(rate);
    auto two = [one = Sine(60.0, 0.1), other = Sine(400.0, 0.1)](double t) { return one(t) + other(t); };
    a.Run(two, 0.7);
    EXPECT_NEAR(a.PeakLevel(60.0), -20.0f, 0.5f) << rate;
    EXPECT_NEAR(a.PeakLevel(400.0), -20.0f, 0.5f) << rate;
    EXPECT_LE(a.WidthOctaves(60.0), 0.25) << rate;
    EXPECT_GE(a.low.BandSeconds(2), 0.55) << rate;
    EXPECT_LE(a.low.BandSeconds(2), 0.65) << rate;
  }
}

// Full-scale tones above the low end that each decimation stage would fold
// onto it (onto 100 Hz or 1 kHz at the bands' rates of 3 and 1.5 kHz and the
// stages' between, or near the stream's own Nyquist frequency) leave nothing
// below 1 kHz above -100 dB.
TEST(MultiResolution, TonesAboveTheLowEndDoNotFoldOntoIt) {
  struct Case {
    double rate;
    double f;
  };
  for (const Case& c : {Case{48000.0, 2900.0}, Case{48000.0, 1400.0}, Case{48000.0, 5900.0},
                        Case{48000.0, 23900.0}, Case{48000.0, 5000.0}, Case{48000.0, 11000.0},
                        Case{44100.0, 2656.0}, Case{96000.0, 47900.0}, Case{96000.0, 11900.0}}) {
    Analyser a(c.rate);
    a.Run(Sine(c.f, 1.0), 0.8);
    float highest = -180.0f;
    // Up to 1 kHz; for a tone near it, short of the last few bins, where
    // the short window's own leakage of the tone takes over.
    const double upTo = c.f < 2000.0 ? 1000.0 - 4.0 * a.rate / a.n : 1001.0;
    for (int p = 0; p < a.low.FineCount(); ++p) {
      if (a.low.PointFrequency(p) < upTo) highest = std::max(highest, a.Level(p));
    }
    EXPECT_LT(highest, -100.0f) << c.rate << " Hz, tone at " << c.f;
  }
}
