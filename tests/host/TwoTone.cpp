/*
 * Generates one sine per channel by advancing a running phase for each frame.
 */
#include "host/TwoTone.h"

#include <cmath>
#include <numbers>

namespace korvane::test {

TwoTone::TwoTone(double rate, double leftHz, double rightHz, float amplitude)
    : leftStep(2.0 * std::numbers::pi * leftHz / rate),
      rightStep(2.0 * std::numbers::pi * rightHz / rate),
      amplitude(amplitude) {}

void TwoTone::fill(float* left, float* right, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    left[i] = amplitude * static_cast<float>(std::sin(leftPhase));
    right[i] = amplitude * static_cast<float>(std::sin(rightPhase));
    // Wrapping keeps the phase small, so precision holds over long runs; 1000 Hz at 48000 Hz
    // advances about 0.131 radians per frame, 48 frames per turn.
    leftPhase = std::fmod(leftPhase + leftStep, 2.0 * std::numbers::pi);
    rightPhase = std::fmod(rightPhase + rightStep, 2.0 * std::numbers::pi);
  }
}

}  // namespace korvane::test
