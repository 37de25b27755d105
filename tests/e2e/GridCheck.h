// Judging the view's settings from its grid, as a user reads them: the rows
// of the dB lines tell the dB range, the columns of the frequency lines the
// axis type and the span of the linear axis. Each check is empty when the
// screen agrees, else it says what differs.
#pragma once

#include "ViewReading.h"

#include <string>

namespace korvane::test::e2e {

/// The frequency axis a view should show.
struct Axis {
  bool logarithmic;
  double span;  // Hz, the linear axis' upper end
};

/// The dB lines in the column near the right edge against those of the
/// range upper .. lower.
std::string dbLinesDiffer(const ViewReading& view, double upper, double lower);
/// The frequency lines (majors and, on the logarithmic axis, the
/// subdivisions) against those of axis, for the session's rate; read along
/// a row between two dB lines of the range upper .. lower, leaving out the
/// columns of the two tones, whose spectra cover the lines there.
std::string frequencyLinesDiffer(const ViewReading& view, const Axis& axis, int rate, double upper,
                                 double lower);
/// What both lines checks find wrong with a picture of the view (empty: it
/// shows the range upper .. lower on axis at rate).
std::string gridDiffers(const Picture& picture, double upper, double lower, const Axis& axis, int rate);
/// The column where the view draws hz.
int columnOf(const ViewReading& view, double hz, const Axis& axis, int rate);

}  // namespace korvane::test::e2e
