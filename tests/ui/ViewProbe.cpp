/*
 * Measures captured pictures by testing pixel colours, so that tests can check signal peaks and
 * grid lines from the image alone. Row ranges include both ends, and line positions come back in
 * ascending order, which rowsNear relies on when it pairs found rows with expected ones by index.
 */
#include "ViewProbe.h"

#include <cstdlib>

namespace korvane::test {

Peak peakOf(const Picture& image, int first, int last, bool (*pred)(Rgb)) {
  Peak peak;
  std::vector<int> top(static_cast<size_t>(image.width()), -1);
  for (int x = 0; x < image.width(); ++x) {
    for (int y = first; y <= last; ++y) {
      if (pred(image.at(x, y))) {
        top[static_cast<size_t>(x)] = y;
        break;
      }
    }
    // Rows count downwards, so the smallest row is the highest point.
    if (top[static_cast<size_t>(x)] >= 0 && (peak.row < 0 || top[static_cast<size_t>(x)] < peak.row)) {
      peak.row = top[static_cast<size_t>(x)];
    }
  }
  if (peak.row < 0) {
    return peak;
  }
  double sum = 0.0;
  int count = 0;
  for (int x = 0; x < image.width(); ++x) {
    if (top[static_cast<size_t>(x)] == peak.row) {
      sum += x;
      ++count;
    }
  }
  // A flat top is centred: columns 99, 100 and 101 give 100. The count is at least 1, as peak.row
  // came from one of these columns.
  peak.column = sum / count;
  return peak;
}

std::vector<int> verticalLines(const Picture& image, int first, int last, int lo, int hi) {
  std::vector<int> columns;
  const int rows = last - first + 1;
  for (int x = 0; x < image.width(); ++x) {
    int hits = 0;
    for (int y = first; y <= last; ++y) {
      hits += isGrey(image.at(x, y), lo, hi);
    }
    // Strictly more than half: of 200 rows, 101 hits make a line, 100 do not.
    if (2 * hits > rows) {
      columns.push_back(x);
    }
  }
  return columns;
}

std::vector<int> horizontalLines(const Picture& image, int first, int last, bool (*pred)(Rgb)) {
  std::vector<int> rows;
  for (int y = first; y <= last; ++y) {
    int hits = 0;
    for (int x = 0; x < image.width(); ++x) {
      hits += pred(image.at(x, y));
    }
    if (2 * hits > image.width()) {
      rows.push_back(y);
    }
  }
  return rows;
}

std::vector<int> dBLineRows(const Picture& image) {
  const Bands b = bandsFor(image.height());
  // Three rows are left out at each end, keeping lines on the band's edges out.
  return horizontalLines(image, b.spectrumTop + 3, b.spectrumBottom - 3, isDbRed);
}

bool rowsNear(const std::vector<int>& rows, const std::vector<int>& expected, int tolerance) {
  if (rows.size() != expected.size()) {
    return false;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    if (std::abs(rows[i] - expected[i]) > tolerance) {
      return false;
    }
  }
  return true;
}

}  // namespace korvane::test
