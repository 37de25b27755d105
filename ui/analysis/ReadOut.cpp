/*
 * Converts a pointer position into a frequency, a note or a level, and writes these as short
 * texts. ColumnFrequency scales a pixel column to the visible part of the axis and leaves the axis
 * rule to AxisFrequency. A frequency goes straight to FormatFrequency, or through NearestNote to
 * FormatNote, which needs the note that a successful NearestNote filled in. ColumnLevel and
 * HeightLevel read levels from the curve and the dB scale.
 */
#include "ui/analysis/ReadOut.h"

#include "common/Levels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace readout {

namespace {

const char* const kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

}  // namespace

double AxisFrequency(const Axis& axis, double x) {
  const double nyquist = 0.5 * axis.sampleRate;
  if (!axis.logarithmic) {
    return x * nyquist;
  }
  const double spacing = axis.sampleRate / static_cast<double>(axis.fftSize);
  // At x = 1 this gives binCount * spacing: 48000 Hz, N = 4096 and 2049 bins end at 24011.7 Hz,
  // one bin above Nyquist.
  return 0.5 * spacing * std::pow(2.0 * static_cast<double>(axis.binCount), x);
}

double ColumnFrequency(const Axis& axis, int column, int width) {
  if (width <= 0) {
    return 0.0;
  }
  const double x =
      static_cast<double>(column) / static_cast<double>(width) * static_cast<double>(axis.viewWidth);
  return AxisFrequency(axis, x);
}

bool NearestNote(double hz, Note& note) {
  // The negated comparison also rejects NaN; note stays untouched on false.
  if (!(hz > 0.0) || !std::isfinite(hz)) {
    return false;
  }
  // 1000 Hz gives 83.21, so note 83 (B5) and +21 cents.
  const double midi = 69.0 + 12.0 * std::log2(hz / 440.0);
  const double nearest = std::round(midi);
  note.midi = static_cast<int>(nearest);
  note.cents = static_cast<int>(std::lround((midi - nearest) * 100.0));
  return true;
}

int FormatFrequency(char* out, size_t size, double hz) {
  if (!(hz > 0.0) || !std::isfinite(hz)) {
    return std::snprintf(out, size, "0 Hz");
  }
  // Rounded to three significant figures first, so that 999.7 Hz reads
  // "1.00 kHz" and never "1000 Hz".
  int exponent = static_cast<int>(std::floor(std::log10(hz)));
  double digits = std::round(hz / std::pow(10.0, exponent - 2));
  // 999.7 rounds to 1000 digits here, which become 100 with exponent 3.
  if (digits >= 1000.0) {
    ++exponent;
    digits = std::round(digits / 10.0);
  }
  const double value = digits * std::pow(10.0, exponent - 2);
  if (value < 1000.0) {
    return std::snprintf(out, size, "%.*f Hz", std::max(0, 2 - exponent), value);
  }
  return std::snprintf(out, size, "%.*f kHz", std::max(0, 5 - exponent), value / 1000.0);
}

int FormatNote(char* out, size_t size, const Note& note) {
  // Plain division truncates towards zero; subtracting 11 makes it round down, so note -1 is B-2.
  const int octave = (note.midi >= 0 ? note.midi / 12 : (note.midi - 11) / 12) - 1;
  const int name = ((note.midi % 12) + 12) % 12;
  if (note.cents == 0) {
    return std::snprintf(out, size, "%s%d 0 ct", kNoteNames[name], octave);
  }
  return std::snprintf(out, size, "%s%d %+d ct", kNoteNames[name], octave, note.cents);
}

int FormatLevel(char* out, size_t size, float dB) {
  return std::snprintf(out, size, "%.1f dB", static_cast<double>(dB));
}

float ColumnLevel(const float* x, const float* level, int count, int column, int width, float viewWidth) {
  if (count <= 0 || width <= 0 || !(viewWidth > 0.0f)) {
    return kdBFloor;
  }
  // Pixel positions as the graphs place the points: x * W / viewWidth.
  const float W = static_cast<float>(width);
  const float left = static_cast<float>(column);
  const float right = left + 1.0f;
  const auto pixel = [&](int k) { return x[k] * W / viewWidth; };

  // The first point at or right of the column's left edge.
  int lo = 0;
  int hi = count;
  // Needs x in ascending order; lo ends as count when every point lies left of the column.
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (pixel(mid) < left) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const auto at = [&](float p) {
    // The line between the points around p; the search starts at lo, the
    // first point at or right of the left edge, which p never precedes.
    if (p <= pixel(0)) {
      return level[0];
    }
    int k = lo > 0 ? lo : 1;
    while (k < count && pixel(k) < p) {
      ++k;
    }
    if (k == count) {
      return level[count - 1];
    }
    const float p0 = pixel(k - 1);
    const float p1 = pixel(k);
    const float t = p1 > p0 ? (p - p0) / (p1 - p0) : 1.0f;
    return level[k - 1] + (level[k] - level[k - 1]) * t;
  };
  // Straight segments peak at an edge or a point, so these candidates suffice: from -40 dB at
  // pixel 2 to -20 dB at pixel 6, column 3 reads -30 dB.
  float highest = std::max(at(left), at(right));
  for (int k = lo; k < count && pixel(k) <= right; ++k) {
    highest = std::max(highest, level[k]);
  }
  return highest;
}

float HeightLevel(double y, int top, int bottom, float lower, float upper) {
  if (bottom <= top) {
    return upper;
  }
  // Not clamped: rows outside the band extrapolate beyond the bounds.
  const auto t = static_cast<float>((y - static_cast<double>(top)) / static_cast<double>(bottom - top));
  return upper - t * (upper - lower);
}

}  // namespace readout
