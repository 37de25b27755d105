// Reading the analyser's view the way a person looks at it: where its three
// bands lie, which pixels belong to the left (orange) or right (azure)
// channel, where a curve peaks and where the grid's vertical lines stand.
#pragma once

#include "host/Image.h"

#include <vector>

namespace korvane::test {

/// The screen rows (top row 0) of the three bands of a view h pixels high,
/// first and last row of each.
struct Bands {
  int traceTop, traceBottom;
  int spectrumTop, spectrumBottom;
  int waterfallTop, waterfallBottom;
};

/// Where the bands of a view of the given height lie.
Bands bandsFor(int height);

/// The left channel's colour family (orange: red, half as much green, no blue).
bool isOrange(const Rgb& p);
/// The right channel's colour family (azure: blue, half as much green, no red).
bool isAzure(const Rgb& p);
/// Anything brighter than the background.
bool isLit(const Rgb& p, int threshold = 40);
/// A neutral grey between lo and hi (the grid's lines and border).
bool isGrey(const Rgb& p, int lo, int hi);

/// Where a channel's curve reaches highest in the spectrum band.
struct Peak {
  double column = -1.0;  // the mean of the columns that reach the top row
  int row = -1;          // screen row
};

/// The peak of the pixels that satisfy pred in rows first .. last.
Peak peakOf(const Image& image, int first, int last, bool (*pred)(const Rgb&));

/// Columns where a vertical grey line (lo .. hi) covers most of rows first .. last.
std::vector<int> verticalLines(const Image& image, int first, int last, int lo, int hi);

/// Rows where pixels satisfying pred cover most of the columns.
std::vector<int> horizontalLines(const Image& image, int first, int last, bool (*pred)(const Rgb&));

}  // namespace korvane::test
