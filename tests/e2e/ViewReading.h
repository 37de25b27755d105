// Reading the analyser's view off a captured picture: where its three
// bands lie for the view's height, the rows of the dB lines, the columns of
// the frequency lines, and where a colour shows up.
#pragma once

#include "support/Picture.h"
#include "support/ViewBands.h"

#include <functional>
#include <string>
#include <vector>

namespace korvane::test::e2e {

using PixelTest = std::function<bool(Rgb)>;

class ViewReading {
 public:
  /// Reads view, a picture of the whole view window.
  explicit ViewReading(const Picture& view);

  /// The bands of this view.
  const Bands& bands() const { return b; }
  /// The view's width in pixels.
  int width() const { return picture.width(); }
  /// The row on which the spectrum band draws the dB value v when its top
  /// edge stands for upper and its bottom edge for lower.
  int rowOfDb(double v, double upper, double lower) const;
  /// The column at a fraction of the view's width.
  int columnAt(double fraction) const;
  /// The centre rows of the dB lines crossing column x in the spectrum
  /// band, leaving out the rows next to its border.
  std::vector<int> dbLineRows(int x) const;
  /// The centre columns of the grey lines between lo and hi crossing row y,
  /// leaving out the border.
  std::vector<int> greyColumns(int y, int lo, int hi) const;
  /// The first row from y0 down to y1 with a pixel passing test in columns
  /// x0 .. x1; -1 when there is none.
  int firstRow(const PixelTest& test, int x0, int x1, int y0, int y1) const;
  /// How many rows y0 .. y1 have a pixel passing test in columns x0 .. x1.
  int rowsWith(const PixelTest& test, int x0, int x1, int y0, int y1) const;
  /// How many pixels in columns x0 .. x1 and rows y0 .. y1 pass test.
  int count(const PixelTest& test, int x0, int x1, int y0, int y1) const;
  /// The column whose first pixel passing test (within rows y0 .. y1) lies
  /// highest; -1 when no pixel passes.
  int highestColumn(const PixelTest& test, int y0, int y1) const;

 private:
  const Picture& picture;
  Bands b;
};

/// Compares positions found on the screen with the expected ones: every
/// expected position needs one found within tolerance, and nothing else may
/// be found. Positions inside an excluded range [first, second] count on
/// neither side. Empty when they agree, else a readable account.
std::string comparePositions(const std::vector<int>& found, const std::vector<int>& expected, int tolerance,
                             const std::vector<std::pair<int, int>>& excluded = {});

}  // namespace korvane::test::e2e
