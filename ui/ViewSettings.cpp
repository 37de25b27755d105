#include "ui/ViewSettings.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace view_settings {

Range Sane(float dB_min, float dB_max, float lin_freq, float nyquist) {
  float lower = std::isfinite(dB_min) ? dB_min : kdBFloor;
  float upper = std::isfinite(dB_max) ? dB_max : kdBCeiling;
  lower = std::clamp(lower, kdBFloor, kdBCeiling);
  upper = std::clamp(upper, kdBFloor, kdBCeiling);
  if (lower > upper) {
    std::swap(lower, upper);
  }
  if (upper - lower < kScrollStep) {
    // Too narrow to show a line: one wheel step around the middle, moved
    // back inside the range at either end.
    const float middle = 0.5f * (lower + upper);
    lower = middle - 0.5f * kScrollStep;
    upper = middle + 0.5f * kScrollStep;
    if (upper > kdBCeiling) {
      upper = kdBCeiling;
      lower = kdBCeiling - kScrollStep;
    } else if (lower < kdBFloor) {
      lower = kdBFloor;
      upper = kdBFloor + kScrollStep;
    }
  }
  float linear = std::isfinite(lin_freq) && lin_freq > 0.0f ? lin_freq : nyquist;
  // The lower clamp first, as the drag does: below 2 kHz of sample rate the
  // span is half the rate.
  linear = std::min(std::max(linear, kLowestLinear), nyquist);
  return {lower, upper, linear};
}

}  // namespace view_settings
