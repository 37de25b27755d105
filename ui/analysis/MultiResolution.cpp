#include "ui/analysis/MultiResolution.h"

#include "ui/analysis/BinPositions.h"
#include "ui/analysis/Spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace {

constexpr double kPi = 3.141592653589793;
// Hz: band 0 alone from here up; each hand-over spans the octave below.
constexpr double kTopFrom = 1000.0;
constexpr double kBand1From = 500.0;
constexpr double kBand2From = 250.0;
// Seconds, the decimated bands' windows: [3] is as long as the short
// window, for its hand-over to band 1 below 1 kHz.
constexpr double kBandSeconds[4] = {0.0, 0.25, 0.6, 0.1};
// Hz, the highest frequency each decimated band is read at.
constexpr double kBandTop[4] = {0.0, kTopFrom, kBand1From, kTopFrom};
// A band's rate stays at least this many times its highest frequency, which
// leaves each half-band stage a transition of a tenth of its input rate.
constexpr double kRateMargin = 2.5;
constexpr float kFloorPower = 1e-18f;  // -180 dB

// 10 log10(power) for power > 0, to about 1e-5 dB, cheaper than log10f:
// the exponent from the bits, the logarithm of the mantissa (taken to
// sqrt(1/2) .. sqrt(2)) from its series in t = (m - 1) / (m + 1).
float PowerToDb(float power) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &power, sizeof bits);
  int exponent = static_cast<int>((bits >> 23) & 0xff) - 127;
  bits = (bits & 0x007fffffu) | 0x3f800000u;
  float m = 0.0f;
  std::memcpy(&m, &bits, sizeof m);
  if (m > 1.41421356f) {
    m *= 0.5f;
    ++exponent;
  }
  const float t = (m - 1.0f) / (m + 1.0f);
  const float t2 = t * t;
  const float ln = 2.0f * t * (1.0f + t2 * (1.0f / 3.0f + t2 * (1.0f / 5.0f + t2 * (1.0f / 7.0f))));
  // 10 / ln 10 and 10 log10 2.
  return 4.3429448f * ln + 3.0103000f * static_cast<float>(exponent);
}

// Nuttall's four-term window, with a continuous first derivative: its side
// lobes are as low as Blackman-Harris's (-93 dB) but fall 18 dB an octave
// instead of 6, so the padded long windows show no floor of leakage far
// from a tone; its main lobe is as wide.
double NuttallWindow(double x) {
  return 0.355768 - 0.487396 * std::cos(2.0 * kPi * x) + 0.144232 * std::cos(4.0 * kPi * x) -
         0.012604 * std::cos(6.0 * kPi * x);
}

// The modified Bessel function of order 0, for the Kaiser window, by its
// series (the standard library's reaches lgamma, which writes a global and
// so races with another view built at the same time).
double BesselI0(double x) {
  const double q = 0.25 * x * x;
  double term = 1.0;
  double sum = 1.0;
  for (int k = 1; k < 64 && term > 1e-17 * sum; ++k) {
    term *= q / (static_cast<double>(k) * static_cast<double>(k));
    sum += term;
  }
  return sum;
}

// Half of a raised cosine: 0 at t = 0, 1 at t = 1, with level ends.
float Fade(double t) { return static_cast<float>(0.5 - 0.5 * std::cos(kPi * std::clamp(t, 0.0, 1.0))); }

}  // namespace

// ---------------------------------------------------------------------------
// The half-band decimator: a linear-phase low-pass with its edge at a
// quarter of the input rate, every other tap but the middle one zero,
// evaluated at every other input; Kaiser-windowed (beta 11.5), about 113 dB
// down in its stop band. Each stage is as long as the band it must keep
// asks: the first stages, far above the bands, need only a few taps.
// ---------------------------------------------------------------------------

class MultiResolution::HalfBand {
 public:
  static constexpr int kMostPairs = 16;

  HalfBand() = default;

  /// Taps at odd distances 1, 3, .. 2 pairs - 1 from the middle.
  void Design(int count) {
    pairs = std::clamp(count, 1, kMostPairs);
    length = 4 * pairs - 1;
    middle = 2 * pairs - 1;
    constexpr double beta = 11.5;
    const double norm = BesselI0(beta);
    double sum = 0.0;
    double raw[kMostPairs];
    for (int j = 0; j < pairs; ++j) {
      const double m = 2.0 * j + 1.0;
      const double r = m / (middle + 1.0);
      const double kaiser = BesselI0(beta * std::sqrt(1.0 - r * r)) / norm;
      raw[j] = std::sin(kPi * m / 2.0) / (kPi * m) * kaiser;
      sum += raw[j];
    }
    // Scaled so that the gain at 0 Hz is exactly 1.
    for (int j = 0; j < pairs; ++j) {
      taps[j] = raw[j] * 0.25 / sum;
    }
    Clear();
  }

  void Clear() {
    std::fill(std::begin(history), std::end(history), 0.0);
    pos = 0;
    odd = false;
  }

  /// Takes count inputs and writes an output for every second one into
  /// out; returns the outputs written.
  int Process(const double* in, int count, double* out) {
    int written = 0;
    for (int i = 0; i < count; ++i) {
      history[pos] = in[i];
      history[pos + length] = in[i];
      if (++pos == length) pos = 0;
      odd = !odd;
      if (odd) continue;
      // The last `length` inputs, oldest first.
      const double* w = history + pos;
      double sum = 0.5 * w[middle];
      for (int j = 0; j < pairs; ++j) {
        const int offset = 2 * j + 1;
        sum += taps[j] * (w[middle - offset] + w[middle + offset]);
      }
      out[written++] = sum;
    }
    return written;
  }

 private:
  int pairs = 0;
  int length = 0;
  int middle = 0;
  double taps[kMostPairs] = {};
  double history[2 * (4 * kMostPairs - 1)] = {};
  int pos = 0;
  bool odd = false;
};

// ---------------------------------------------------------------------------
// A long band: the latest window of its decimated stream, its transform
// padded to twice the window, and the power per padded bin.
// ---------------------------------------------------------------------------

struct MultiResolution::Band {
  int stage = 0;       // decimation stages before it: its rate is fs / 2^stage
  int length = 0;      // window, samples
  int pos = 0;         // next write in ring, the oldest sample
  int powerCount = 0;  // padded bins Stitch reads
  float scale = 0.0f;  // magnitude of a unit sine: 2 / the window's sum
  std::unique_ptr<double[]> ring;
  std::unique_ptr<double[]> window;
  std::unique_ptr<float[]> power;
  std::unique_ptr<RealFft> fft;
};

MultiResolution::MultiResolution(int size, double rate)
    : binCount(size / 2 + 1),
      sampleRate(rate),
      binHz(rate / static_cast<double>(size)),
      splitBin(1),
      fineCount(0),
      pointCount(0) {
  if (size < 2 || !(rate > 0.0) || !std::isfinite(rate)) {
    throw std::invalid_argument("MultiResolution: needs fftSize >= 2 and a finite, positive rate");
  }
  splitBin = std::clamp(static_cast<int>(std::ceil(kTopFrom / binHz - 1e-9)), 1, binCount - 1);
  fineCount = splitBin * kFineSteps;
  pointCount = fineCount + (binCount - splitBin);

  bands = std::make_unique<Band[]>(kBands);
  for (int b = 1; b < kBands; ++b) {
    Band& band = bands[b];
    while (rate / std::ldexp(1.0, band.stage + 1) >= kRateMargin * kBandTop[b]) {
      ++band.stage;
    }
    stageCount = std::max(stageCount, band.stage);
    const double bandRate = rate / std::ldexp(1.0, band.stage);
    band.length = std::max(16, static_cast<int>(std::lround(kBandSeconds[b] * bandRate)));
    band.ring = std::make_unique<double[]>(static_cast<std::size_t>(band.length));
    band.window = std::make_unique<double[]>(static_cast<std::size_t>(band.length));
    double sum = 0.0;
    for (int i = 0; i < band.length; ++i) {
      band.window[i] = NuttallWindow(static_cast<double>(i) / band.length);
      sum += band.window[i];
    }
    band.scale = static_cast<float>(2.0 / sum);
    band.fft = std::make_unique<RealFft>(2 * band.length);
    historyFrames = std::max(historyFrames, static_cast<std::uint64_t>(band.length) << band.stage);
  }
  stages = std::make_unique<HalfBand[]>(static_cast<std::size_t>(std::max(stageCount, 1)));
  for (int s = 0; s < stageCount; ++s) {
    // Stage s must pass up to the highest frequency read from any band
    // after it and stop what would fold onto that: a transition from there
    // to half its input rate less that, as a fraction of its input rate,
    // with a margin, Kaiser's estimate being only an estimate.
    double keep = 0.0;
    for (int b = 1; b < kBands; ++b) {
      if (bands[b].stage > s) keep = std::max(keep, kBandTop[b]);
    }
    const double input = rate / std::ldexp(1.0, s);
    const double transition = std::max(0.05, (input / 2.0 - 2.3 * keep) / input);
    // Kaiser's estimate of the length for 113 dB, half as long again, as
    // short filters need (measured); 4 pairs - 1 taps.
    const double length = 1.5 * (1.0 + (113.0 - 8.0) / (2.285 * 2.0 * kPi * transition));
    stages[s].Design(static_cast<int>(std::ceil((length + 1.0) / 4.0)));
  }
  scratch = std::make_unique<double[]>(std::size_t{2} * kRun);

  // Each fine point's shares: at most two bands at once.
  shares = std::make_unique<Share[]>(2 * static_cast<std::size_t>(fineCount));
  for (int p = 0; p < fineCount; ++p) {
    const double u = PointBin(p);
    const double f = u * binHz;
    float weight[kBands] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (f >= kTopFrom) {
      weight[0] = 1.0f;
    } else if (f >= kBand1From) {
      weight[3] = Fade(std::log2(f / kBand1From));
      weight[1] = 1.0f - weight[3];
    } else if (f >= kBand2From) {
      weight[1] = Fade(std::log2(f / kBand2From));
      weight[2] = 1.0f - weight[1];
    } else {
      weight[2] = 1.0f;
    }
    int n = 0;
    for (int b = 0; b < kBands; ++b) {
      if (weight[b] <= 0.0f) continue;
      // Where the point falls among the band's bins.
      double q = u;
      if (b > 0) {
        const Band& band = bands[b];
        q = f * std::ldexp(1.0, band.stage) * static_cast<double>(2 * band.length) / rate;
      }
      const int index = static_cast<int>(std::floor(q));
      shares[2 * p + n] = {b, index, static_cast<float>(q - index), weight[b]};
      if (b > 0) {
        Band& band = bands[b];
        band.powerCount = std::min(std::max(band.powerCount, index + 2), band.fft->BinCount());
      }
      ++n;
    }
    for (; n < 2; ++n) {
      shares[2 * p + n] = {0, 0, 0.0f, 0.0f};
    }
  }
  for (int b = 1; b < kBands; ++b) {
    Band& band = bands[b];
    band.power = std::make_unique<float[]>(static_cast<std::size_t>(std::max(band.powerCount, 1)));
  }
  Reset();
}

MultiResolution::~MultiResolution() = default;

double MultiResolution::PointBin(int p) const {
  if (p < fineCount) {
    return static_cast<double>(p) / kFineSteps;
  }
  return static_cast<double>(splitBin + (p - fineCount));
}

float MultiResolution::PointPosition(int p, bool logarithmic) const {
  if (p >= fineCount || p % kFineSteps == 0) {
    return BinPosition(p >= fineCount ? splitBin + (p - fineCount) : p / kFineSteps, binCount, logarithmic);
  }
  const auto u = static_cast<float>(PointBin(p));
  if (!logarithmic) {
    return u / static_cast<float>(binCount - 1);
  }
  // The same rule as a bin's, for a place between bins; below half the
  // first bin it would fall left of the axis, where 0 Hz stands.
  const float logCount = logf(static_cast<float>(binCount));
  const float a = 0.6931472f / logCount;
  const float d = a / (a + 1.0f);
  return std::max(0.0f, (logf(u) / logCount) * (1.0f - d) + d);
}

void MultiResolution::ReduceToBins(std::span<const float> curve, std::span<float> bins) const {
  constexpr int half = kFineSteps / 2;
  for (int k = 0; k < splitBin; ++k) {
    const int first = std::max(0, k * kFineSteps - half);
    const int end = std::min(fineCount, k * kFineSteps + half);
    float level = curve[static_cast<std::size_t>(first)];
    for (int p = first + 1; p < end; ++p) level = std::max(level, curve[static_cast<std::size_t>(p)]);
    bins[static_cast<std::size_t>(k)] = level;
  }
  std::copy(curve.begin() + fineCount, curve.begin() + pointCount, bins.begin() + splitBin);
}

double MultiResolution::BandSeconds(int band) const {
  return static_cast<double>(bands[band].length) * std::ldexp(1.0, bands[band].stage) / sampleRate;
}

int MultiResolution::BandDecimation(int band) const { return 1 << bands[band].stage; }

void MultiResolution::Reset() {
  for (int s = 0; s < std::max(stageCount, 1); ++s) {
    stages[s].Clear();
  }
  for (int b = 1; b < kBands; ++b) {
    Band& band = bands[b];
    std::fill_n(band.ring.get(), band.length, 0.0);
    band.pos = 0;
    std::fill_n(band.power.get(), std::max(band.powerCount, 1), 0.0f);
  }
}

// ---------------------------------------------------------------------------
// The stream (interface thread)
// ---------------------------------------------------------------------------

void MultiResolution::Feed(const float* samples, int count) {
  // Stage by stage over the whole run, in double precision (single
  // precision's rounding would show as a floor near -150 dB): each band
  // takes the run at its rate, and each stage halves it for the next, in
  // two scratch halves.
  double* widened = scratch.get() + kRun;
  std::copy_n(samples, count, widened);
  const double* in = widened;
  for (int s = 0;; ++s) {
    for (int b = 1; b < kBands; ++b) {
      Band& band = bands[b];
      if (band.stage != s) continue;
      for (int i = 0; i < count; ++i) {
        band.ring[band.pos] = in[i];
        if (++band.pos == band.length) band.pos = 0;
      }
    }
    if (s == stageCount || count == 0) {
      return;
    }
    double* out = scratch.get() + static_cast<std::ptrdiff_t>(s % 2) * (kRun / 2);
    count = stages[s].Process(in, count, out);
    in = out;
  }
}

void MultiResolution::Push(std::span<const float> samples) {
  for (std::size_t done = 0; done < samples.size(); done += kRun) {
    const std::size_t run = std::min<std::size_t>(kRun, samples.size() - done);
    Feed(samples.data() + done, static_cast<int>(run));
  }
}

// ---------------------------------------------------------------------------
// The transforms and the stitching (interface thread)
// ---------------------------------------------------------------------------

void MultiResolution::Analyse(Band& band) {
  double* in = band.fft->Input();
  const double* w = band.window.get();
  const int older = band.length - band.pos;
  for (int i = 0; i < older; ++i) {
    in[i] = band.ring[band.pos + i] * w[i];
  }
  for (int i = 0; i < band.pos; ++i) {
    in[older + i] = band.ring[i] * w[older + i];
  }
  // The second half stays zero from construction: the padding.
  band.fft->Execute();
  const double* out = band.fft->Output();
  const double scale = band.scale;
  for (std::ptrdiff_t k = 0; k < band.powerCount; ++k) {
    const double re = out[2 * k] * scale;
    const double im = out[2 * k + 1] * scale;
    band.power[k] = static_cast<float>(re * re + im * im);
  }
}

void MultiResolution::Stitch(std::span<const float> top, std::span<float> out) {
  for (int b = 1; b < kBands; ++b) {
    Analyse(bands[b]);
  }
  for (int p = 0; p < fineCount; ++p) {
    float power = 0.0f;
    for (int n = 0; n < 2; ++n) {
      const Share& s = shares[2 * p + n];
      if (s.weight <= 0.0f) continue;
      float a = 0.0f;
      float b = 0.0f;
      if (s.band == 0) {
        a = std::pow(10.0f, 0.1f * top[s.index]);
        b = std::pow(10.0f, 0.1f * top[s.index + 1]);
      } else {
        const float* level = bands[s.band].power.get();
        a = level[s.index];
        b = level[s.index + 1];
      }
      power += s.weight * (a + s.frac * (b - a));
    }
    // Written so that a NaN (a non-finite sample) reads as the floor too.
    out[p] = power >= kFloorPower ? PowerToDb(power) : -180.0f;
  }
  std::copy(top.begin() + splitBin, top.begin() + binCount, out.begin() + fineCount);
}
