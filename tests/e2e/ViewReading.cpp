/*
 * Turns pixels of a captured view into rows, columns and counts that a test can compare.
 * ViewReading takes its bands from the picture's height, and its methods scan the picture with a
 * colour test, clipping the ranges given to firstRow, rowsWith and count to the picture's edges.
 * Line positions come from runCentres, which reduces a thick line to one position, and
 * comparePositions then matches such lists against the expected ones. Rows count downwards, so a
 * higher point on the screen has a smaller row.
 */
#include "ViewReading.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace korvane::test::e2e {

namespace {

// Centres of the runs of positions where hit is true.
std::vector<int> runCentres(int from, int to, const std::function<bool(int)>& hit) {
  std::vector<int> centres;
  int start = -1;
  // The loop goes one past to, where on is false without calling hit, so that a run reaching the
  // end is closed too.
  for (int i = from; i <= to + 1; ++i) {
    const bool on = i <= to && hit(i);
    if (on && start < 0) {
      start = i;
    } else if (!on && start >= 0) {
      // Here i is one past the run: for positions 10 to 13, start is 10 and i is 14, giving 23 / 2
      // = 11, rounded down.
      centres.push_back((start + i - 1) / 2);
      start = -1;
    }
  }
  return centres;
}

std::string list(const std::vector<int>& v) {
  std::ostringstream out;
  out << "{";
  for (size_t i = 0; i < v.size(); ++i) {
    out << (i ? ", " : "") << v[i];
  }
  out << "}";
  return out.str();
}

}  // namespace

// Only a reference to view is kept, so the picture must outlive this object; a temporary must not
// be passed.
ViewReading::ViewReading(const Picture& view) : picture(view), b(bandsFor(view.height())) {}

int ViewReading::rowOfDb(double v, double upper, double lower) const {
  // Linear in dB, and upper must differ from lower. With a band of 200, upper 0 and lower -100,
  // the value -25 lies 200 * 75 / 100 = 150 pixels above spectrumBottom.
  const double above = b.band * (v - lower) / (upper - lower);  // pixels above the band's bottom
  return b.spectrumBottom - static_cast<int>(std::floor(above));
}

int ViewReading::columnAt(double fraction) const {
  // For a width of 1000, 5000 Hz of 24000 gives the fraction 0.2083 and column 208. A fraction of
  // 1 gives the width itself, one past the last column.
  return static_cast<int>(std::floor(fraction * picture.width()));
}

std::vector<int> ViewReading::dbLineRows(int x) const {
  // Three rows at each edge are skipped, so that the border cannot pass for a line.
  return runCentres(b.spectrumTop + 3, b.spectrumBottom - 3,
                    [&](int y) { return isDbRed(picture.at(x, y)); });
}

std::vector<int> ViewReading::greyColumns(int y, int lo, int hi) const {
  // Columns 0 to 2 and the last three are left out.
  return runCentres(3, picture.width() - 4, [&](int x) { return isGrey(picture.at(x, y), lo, hi); });
}

int ViewReading::firstRow(const PixelTest& test, int x0, int x1, int y0, int y1) const {
  x0 = std::max(x0, 0);
  x1 = std::min(x1, picture.width() - 1);
  for (int y = std::max(y0, 0); y <= std::min(y1, picture.height() - 1); ++y) {
    for (int x = x0; x <= x1; ++x) {
      if (test(picture.at(x, y))) {
        return y;
      }
    }
  }
  return -1;
}

int ViewReading::rowsWith(const PixelTest& test, int x0, int x1, int y0, int y1) const {
  int rows = 0;
  for (int y = std::max(y0, 0); y <= std::min(y1, picture.height() - 1); ++y) {
    for (int x = std::max(x0, 0); x <= std::min(x1, picture.width() - 1); ++x) {
      if (test(picture.at(x, y))) {
        ++rows;
        // One passing pixel is enough for the row, so the rest of it is skipped and the row counts
        // once.
        break;
      }
    }
  }
  return rows;
}

int ViewReading::count(const PixelTest& test, int x0, int x1, int y0, int y1) const {
  int n = 0;
  for (int y = std::max(y0, 0); y <= std::min(y1, picture.height() - 1); ++y) {
    for (int x = std::max(x0, 0); x <= std::min(x1, picture.width() - 1); ++x) {
      n += test(picture.at(x, y)) ? 1 : 0;
    }
  }
  return n;
}

int ViewReading::highestColumn(const PixelTest& test, int y0, int y1) const {
  // The middle of the columns that reach the highest row.
  int bestRow = y1 + 1;
  int first = -1;
  int lastColumn = -1;
  for (int x = 0; x < picture.width(); ++x) {
    // A range one column wide gives this column's topmost passing pixel.
    const int row = firstRow(test, x, x, y0, y1);
    if (row < 0) {
      continue;
    }
    if (row < bestRow) {
      bestRow = row;
      first = x;
      // A higher row starts a new run, dropping the one before. The run then grows only through
      // adjoining columns of equal height, so a separate peak as high further right is ignored.
      // Columns 40 to 43 at the top row give 41.
      lastColumn = x;
    } else if (row == bestRow && lastColumn == x - 1) {
      lastColumn = x;
    }
  }
  return first < 0 ? -1 : (first + lastColumn) / 2;
}

std::string comparePositions(const std::vector<int>& found, const std::vector<int>& expected, int tolerance,
                             const std::vector<std::pair<int, int>>& excluded) {
  // Both lists pass through the same filter, so an excluded position is neither missing nor
  // unexpected.
  const auto kept = [&](const std::vector<int>& v) {
    std::vector<int> out;
    for (int p : v) {
      const bool out_of_play = std::any_of(excluded.begin(), excluded.end(),
                                           [&](auto r) { return p >= r.first && p <= r.second; });
      if (!out_of_play) {
        out.push_back(p);
      }
    }
    return out;
  };
  const std::vector<int> seen = kept(found);
  const std::vector<int> wanted = kept(expected);
  std::vector<bool> used(seen.size(), false);
  std::vector<int> missing;
  for (int w : wanted) {
    int best = -1;
    for (size_t i = 0; i < seen.size(); ++i) {
      // Each expected position, in list order, takes the nearest unused one within tolerance, and
      // the earlier one on a tie. With tolerance 2, expected 100 and found 99 and 103, it takes 99
      // and 103 is reported as unexpected.
      if (!used[i] && std::abs(seen[i] - w) <= tolerance &&
          (best < 0 || std::abs(seen[i] - w) < std::abs(seen[best] - w))) {
        best = static_cast<int>(i);
      }
    }
    if (best < 0) {
      missing.push_back(w);
    } else {
      used[best] = true;
    }
  }
  std::vector<int> extra;
  for (size_t i = 0; i < seen.size(); ++i) {
    if (!used[i]) {
      extra.push_back(seen[i]);
    }
  }
  if (missing.empty() && extra.empty()) {
    return {};
  }
  return "expected " + list(wanted) + ", found " + list(seen) + " (missing " + list(missing) +
         ", unexpected " + list(extra) + ")";
}

}  // namespace korvane::test::e2e
