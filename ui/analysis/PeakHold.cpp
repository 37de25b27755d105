#include "ui/analysis/PeakHold.h"

#include "common/Levels.h"

#include <algorithm>

PeakHold::PeakHold(int count) : bins(count), held(new float[count]), age(new float[count]) { Clear(); }

void PeakHold::Clear() {
  std::fill_n(held.get(), bins, kdBFloor);
  std::fill_n(age.get(), bins, 0.0f);
}

void PeakHold::Update(const float* levels, float seconds) {
  for (int i = 0; i < bins; ++i) {
    const float level = levels[i];
    float h = held[i];
    if (level >= h) {
      held[i] = level;
      age[i] = 0.0f;
      continue;
    }
    // Held until kHoldSeconds have passed, then falling for the part of
    // this step that lies beyond them.
    const float before = age[i];
    const float after = before + seconds;
    const float falling = after - std::max(before, kHoldSeconds);
    if (falling > 0.0f) {
      h -= kFallRate * falling;
    }
    if (h <= level) {
      // Met the live level: that level is held from now on.
      held[i] = level;
      age[i] = 0.0f;
    } else {
      held[i] = h;
      age[i] = after;
    }
  }
}
