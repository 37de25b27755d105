// A test signal a person can reason about: one sine per channel, each with
// its own frequency, at a common amplitude (0.1 is -20 dBFS).
#pragma once

#include <cstdint>

namespace korvane::test {

class TwoTone {
 public:
  /// Sines of leftHz and rightHz at the given peak amplitude, sampled at rate Hz.
  TwoTone(double rate, double leftHz, double rightHz, float amplitude);

  /// Writes the next n frames, continuing the phase of the previous call.
  void fill(float* left, float* right, uint32_t n);

 private:
  double leftStep;   // radians per frame
  double rightStep;  // radians per frame
  double leftPhase = 0.0;
  double rightPhase = 0.0;
  float amplitude;
};

}  // namespace korvane::test
