// The low end resolved: one channel's spectrum on a grid finer than the
// short window's bins below about 1 kHz, from longer windows of decimated
// copies of the stream, stitched onto the short window's levels above.
//
// Bands. Band 0 is the short window itself (N samples at the stream's rate,
// bins fs / N apart, about 10 Hz), given to Stitch as levels in dB. Band 1
// is a window of 0.25 s, band 2 one of 0.6 s and band 3 one of 0.1 s (Nuttall's
// four-term windows, whose leakage falls off faster than Blackman-Harris's), as
// long as band 0's, each of a copy of the stream decimated by a power of
// two (a cascade of half-band filters) to a rate of a few kHz, so that the
// transforms stay small; all three are padded to twice their length, so
// that a tone between two bins loses little.
//
// Hand-overs. A band's bins are narrower the longer its window, so a
// periodogram reads broadband noise lower in a long window than in a short
// one (3 dB per doubling) while a tone reads the same in all. The bands are
// therefore crossfaded in power over a whole octave each, not switched:
// band 0 alone from 1 kHz up; below it band 3, which reads noise as band 0
// does and a tone between band 0's bins without its loss, fading into band
// 1 over 1 kHz .. 500 Hz; band 1 into band 2 over 500 .. 250 Hz; band 2
// alone below. Noise slides by a few dB over each of those octaves and
// steps nowhere; a tone reads its level everywhere.
//
// The grid. Points 0 .. FineCount() - 1 lie FineSteps() to a bin apart from
// 0 Hz up to the first bin at or above 1 kHz (SplitBin()); from there on the
// points are the short window's own bins, whose levels Stitch copies as they
// are. Interface thread only; Push and Stitch allocate nothing.
#pragma once

#include "ui/analysis/Fft.h"

#include <cstdint>
#include <memory>
#include <span>

class MultiResolution {
 public:
  /// For windows of fftSize samples at sampleRate Hz (fftSize >= 2; the
  /// rate finite and positive). Throws std::invalid_argument otherwise, and
  /// what RealFft throws.
  MultiResolution(int fftSize, double sampleRate);
  ~MultiResolution();

  MultiResolution(const MultiResolution&) = delete;
  MultiResolution& operator=(const MultiResolution&) = delete;
  MultiResolution(MultiResolution&&) = delete;
  MultiResolution& operator=(MultiResolution&&) = delete;

  /// Points of the stitched curve.
  int PointCount() const { return pointCount; }
  /// N/2 + 1, the short window's bins Stitch reads.
  int BinCount() const { return binCount; }
  /// The first bin of the short window taken as it is (about 1 kHz).
  int SplitBin() const { return splitBin; }
  /// Points per bin below SplitBin().
  int FineSteps() const { return kFineSteps; }
  /// Points below SplitBin(): FineSteps() x SplitBin().
  int FineCount() const { return fineCount; }
  /// Point p's frequency in bins of the short window (fractional below the split).
  double PointBin(int p) const;
  /// Point p's frequency in Hz.
  double PointFrequency(int p) const { return PointBin(p) * binHz; }
  /// The point that stands for bin k of the short window.
  int PointOfBin(int k) const { return k < splitBin ? k * kFineSteps : fineCount + (k - splitBin); }
  /// Window lengths in seconds of the long bands, 1 and 2.
  double BandSeconds(int band) const;
  /// Decimation factor of the long bands, 1 and 2.
  int BandDecimation(int band) const;
  /// Frames of the stream the longest window spans: until that many have
  /// been pushed, the windows still hold the silence before the stream.
  std::uint64_t HistoryFrames() const { return historyFrames; }

  /// Point p's place on the axis, 0 .. 1 from 0 Hz to the Nyquist
  /// frequency, by the rule of BinPosition: the very same value at a bin.
  float PointPosition(int p, bool logarithmic) const;
  /// Reduces a curve of PointCount() levels to BinCount() levels, each bin
  /// the highest of the points nearer to it than to its neighbours.
  void ReduceToBins(std::span<const float> curve, std::span<float> bins) const;

  /// Takes the next samples of the stream, in time order.
  void Push(std::span<const float> samples);
  /// Forgets the stream: the long windows hold silence again.
  void Reset();
  /// Writes PointCount() levels in dB (floor -180) into out, from the long
  /// windows as they stand and the short window's binCount levels in top.
  void Stitch(std::span<const float> top, std::span<float> out);

 private:
  static constexpr int kFineSteps = 12;
  static constexpr int kBands = 4;
  static constexpr int kRun = 4096;  // samples the cascade takes at once

  struct Band;
  class HalfBand;
  struct Share {
    int band;      // 0: top's bins, 1 or 2: a long band's padded bins
    int index;     // bin below the point
    float frac;    // 0 .. 1 of the way to the next bin
    float weight;  // share of the point's power
  };

  /// Sends a run of at most kRun samples down the cascade and into the bands.
  void Feed(const float* samples, int count);
  /// Transforms a long band's window into its power per padded bin.
  void Analyse(Band& band);

  const int binCount;
  const double sampleRate;  // Hz
  const double binHz;       // Hz between the short window's bins
  int splitBin;
  int fineCount;
  int pointCount;
  int stageCount = 0;
  std::uint64_t historyFrames = 0;
  std::unique_ptr<HalfBand[]> stages;
  std::unique_ptr<double[]>
      scratch;                      // 2 kRun: the run widened, and two halves for the stages' outputs in turn
  std::unique_ptr<Band[]> bands;    // [1] and [2] used
  std::unique_ptr<Share[]> shares;  // two per fine point
};
