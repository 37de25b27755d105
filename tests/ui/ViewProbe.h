// Reading the analyser's view the way a person looks at it: where its three
// bands lie, where a curve of a channel's colour peaks and where the grid's
// lines stand (the colour rules are support/Picture.h's).
#pragma once

#include "support/Picture.h"
#include "support/ViewBands.h"

#include <vector>

namespace korvane::test {

/// Where a channel's curve reaches highest in the spectrum band.
struct Peak {
  double column = -1.0;  // the mean of the columns that reach the top row
  int row = -1;          // screen row
};

/// The peak of the pixels that satisfy pred in rows first .. last.
Peak peakOf(const Picture& image, int first, int last, bool (*pred)(Rgb));

/// Columns where a vertical grey line (lo .. hi) covers most of rows first .. last.
std::vector<int> verticalLines(const Picture& image, int first, int last, int lo, int hi);

/// Rows where pixels satisfying pred cover most of the columns.
std::vector<int> horizontalLines(const Picture& image, int first, int last, bool (*pred)(Rgb));

/// Rows where the dB lines' red covers most of the spectrum band's width.
std::vector<int> dBLineRows(const Picture& image);

/// As many rows as expected, each within tolerance of its own.
bool rowsNear(const std::vector<int>& rows, const std::vector<int>& expected, int tolerance);

}  // namespace korvane::test
