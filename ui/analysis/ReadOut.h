// The values under the pointer: which frequency a pixel column of the
// spectrum band stands for, the nearest note, the level the curve shows in
// a column, the level of a height on the dB scale, and their texts. Pure
// arithmetic on what the view draws, so that the read-out says exactly what
// the picture shows; nothing here allocates or touches OpenGL.
#pragma once

#include <cstddef>

namespace readout {

/// The frequency axis as the view draws it.
struct Axis {
  bool logarithmic;   // decades, or linear
  float viewWidth;    // visible fraction of the whole axis, 0 .. Nyquist
  int binCount;       // M, bins per spectrum
  double sampleRate;  // Hz
  int fftSize;        // N, samples per transform: bins are sampleRate / N apart
};

/// Frequency in Hz at a position x of the whole axis (0 .. 1), on the rule
/// the curve's bins follow: linear x = f / Nyquist; logarithmic x =
/// ln(2 f / d) / ln(2 M) with the bin spacing d, so the left edge stands
/// for d / 2.
double AxisFrequency(const Axis& axis, double x);

/// Frequency in Hz at the left edge of pixel column `column` of a band
/// `width` pixels wide (column 0 of the linear axis is 0 Hz).
double ColumnFrequency(const Axis& axis, int column, int width);

/// The nearest equal-tempered note (A4 = 440 Hz) and the offset from it.
struct Note {
  int midi;   // MIDI number: 69 is A4, 60 is C4
  int cents;  // -50 .. 50
};

/// The nearest note of a positive frequency; false for 0 Hz, negative or
/// non-numeric frequencies, which have none.
bool NearestNote(double hz, Note& note);

/// "96.3 Hz", "1.00 kHz", "12.5 kHz": three significant figures, "0 Hz" for
/// 0. Returns what snprintf returns.
int FormatFrequency(char* out, size_t size, double hz);
/// "B5 -14 ct", "A4 0 ct", "C#3 +7 ct".
int FormatNote(char* out, size_t size, const Note& note);
/// "-20.1 dB".
int FormatLevel(char* out, size_t size, float dB);

/// The highest level the curve through (x[k], level[k]) reaches within
/// pixel column `column` of a band `width` pixels wide showing 0 ..
/// viewWidth of the axis: the points inside the column and the line
/// between its neighbours at both edges. Left of the first point the curve
/// reads as its first point, right of the last as its last. count 0 gives
/// the floor, -180 dB.
float ColumnLevel(const float* x, const float* level, int count, int column, int width, float viewWidth);

/// The level on the dB scale at pixel row y of a band from row top (the
/// upper bound) to row bottom (the lower bound), y growing downwards.
float HeightLevel(double y, int top, int bottom, float lower, float upper);

}  // namespace readout
