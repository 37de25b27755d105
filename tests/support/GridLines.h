// Where the analyser's grid puts its lines, worked out from what the grid
// promises a user: dB lines at round multiples of a step that suits the
// range, linear frequency lines at round steps that suit the span, and
// logarithmic decades with their subdivisions on the bins' own axis.
#pragma once

#include <vector>

namespace korvane::test {

/// The dB values of the lines for a range with upper at the top edge and
/// lower at the bottom: multiples of 24, 12, 6 or 3 dB as the range narrows.
std::vector<double> dbLineValues(double upper, double lower);
/// The frequencies (Hz) of the linear axis' lines inside a span of span Hz.
std::vector<double> linearLineHz(double span);
/// Where hz lies on the logarithmic axis, 0 .. 1 across the view, for a
/// transform of fftSize samples at rate Hz.
double logFraction(double hz, double rate, int fftSize);
/// The decades the logarithmic axis marks: 10 Hz to 10 kHz.
std::vector<double> decadeHz();
/// The logarithmic axis' subdivisions: 20 .. 90, 200 .. 900, 2000 .. 9000
/// and 20000 Hz.
std::vector<double> subdivisionHz();

}  // namespace korvane::test
