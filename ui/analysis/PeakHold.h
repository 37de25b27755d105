// The held maxima of one channel's spectrum, bin by bin: each bin holds the
// highest level it showed for a while, then falls at a steady rate until it
// meets the live level again. Updated with each new spectrum (not per
// display frame), so the timing follows the analysis whatever the display
// rate. Held per bin, what is held stays at its frequency whatever the axis,
// span or dB range the view shows. Interface thread only.
#pragma once

#include <memory>

class PeakHold {
 public:
  /// Seconds a level is held before it starts to fall.
  static constexpr float kHoldSeconds = 2.0f;
  /// dB per second of the fall.
  static constexpr float kFallRate = 15.0f;
  /// Holds for `bins` bins, cleared.
  explicit PeakHold(int bins);

  /// Takes one new spectrum of `bins` levels in dB, seconds after the last.
  void Update(const float* levels, float seconds);
  /// Forgets everything held: every bin at the floor.
  void Clear();

  /// The held level of each bin, dB.
  const float* Levels() const { return held.get(); }
  int Bins() const { return bins; }

 private:
  const int bins;
  std::unique_ptr<float[]> held;  // dB
  std::unique_ptr<float[]> age;   // seconds since the held level was reached
};
