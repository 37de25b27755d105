/*
 * Repairs each Float setting by its own table row first, then puts the two dB bounds in order and
 * at least a wheel step apart.
 */
#include "ui/ViewSettings.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace view_settings {

ViewSettings Sane(const ViewSettings& stored, float nyquist) {
  ViewSettings s = stored;
  for (const SettingRow& row : kSettingRows) {
    if (row.type == SettingType::Float) {
      s.*row.number = settings_table::usable(row, s.*row.number, nyquist);
    }
  }
  // Each row limits one bound alone, so a reversed pair gets this far; once swapped, the width
  // below is never negative.
  if (s.dB_min > s.dB_max) {
    std::swap(s.dB_min, s.dB_max);
  }
  if (s.dB_max - s.dB_min < kScrollStep) {
    // Too narrow to show a line: one wheel step around the middle, moved
    // back inside the range at either end.
    const float middle = 0.5f * (s.dB_min + s.dB_max);
    s.dB_min = middle - 0.5f * kScrollStep;
    s.dB_max = middle + 0.5f * kScrollStep;
    // Bounds of -1 and 0 widen to -1.5 .. 0.5, then move to -2 .. 0.
    if (s.dB_max > kdBCeiling) {
      s.dB_max = kdBCeiling;
      s.dB_min = kdBCeiling - kScrollStep;
    } else if (s.dB_min < kdBFloor) {
      s.dB_min = kdBFloor;
      s.dB_max = kdBFloor + kScrollStep;
    }
  }
  return s;
}

Range Sane(float dB_min, float dB_max, float lin_freq, float nyquist) {
  // Only these three fields are read back, so the others can keep their defaults.
  ViewSettings stored;
  stored.dB_min = dB_min;
  stored.dB_max = dB_max;
  stored.lin_freq = lin_freq;
  const ViewSettings drawn = Sane(stored, nyquist);
  return {drawn.dB_min, drawn.dB_max, drawn.lin_freq};
}

}  // namespace view_settings
