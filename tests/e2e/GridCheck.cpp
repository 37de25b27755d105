/*
 * Works out the rows and columns where grid lines belong for a dB range and an axis, and compares
 * them with the lines read from the picture. gridDiffers runs both checks on one ViewReading and
 * joins what they report. Expected lines and the tones' left-out columns both go through columnOf,
 * so they share one mapping from Hz to pixels.
 */
#include "GridCheck.h"

#include "support/GridLines.h"

#include <utility>
#include <vector>

namespace korvane::test::e2e {

namespace {

constexpr double kToneHz[] = {1000.0, 5000.0};
// The greys of the frequency lines: decades and linear lines at half
// intensity, subdivisions at a quarter.
constexpr int kMajorLo = 100;
constexpr int kMajorHi = 170;
// The gap between 90 and 100 keeps one grey from counting as both kinds of line.
constexpr int kMinorLo = 40;
constexpr int kMinorHi = 90;

std::vector<int> columns(const ViewReading& view, const std::vector<double>& hz, const Axis& axis, int rate) {
  std::vector<int> out;
  for (double f : hz) {
    out.push_back(columnOf(view, f, axis, rate));
  }
  return out;
}

}  // namespace

std::string gridDiffers(const Picture& picture, double upper, double lower, const Axis& axis, int rate) {
  const ViewReading v(picture);
  const std::string db = dbLinesDiffer(v, upper, lower);
  const std::string frequency = frequencyLinesDiffer(v, axis, rate, upper, lower);
  // Emptiness is tested before joining, since the separating blank alone would make a matching
  // view look different.
  return db.empty() && frequency.empty() ? std::string() : db + " " + frequency;
}

int columnOf(const ViewReading& view, double hz, const Axis& axis, int rate) {
  // With a span of 14000 Hz, 5000 Hz lies at 5000 / 14000 = 0.357 of the width. The logarithmic
  // axis ignores span and depends on the rate alone.
  return view.columnAt(axis.logarithmic ? logFraction(hz, rate, rate / 10) : hz / axis.span);
}

std::string dbLinesDiffer(const ViewReading& view, double upper, double lower) {
  std::vector<int> rows;
  for (double v : dbLineValues(upper, lower)) {
    const int row = view.rowOfDb(v, upper, lower);
    // Lines on the band's edges merge with its border.
    if (row >= view.bands().spectrumTop + 3 && row <= view.bands().spectrumBottom - 3) {
      rows.push_back(row);
    }
  }
  const std::string differ = comparePositions(view.dbLineRows(view.width() - 12), rows, 2);
  return differ.empty()
             ? differ
             : "dB lines for " + std::to_string(upper) + " .. " + std::to_string(lower) + ": " + differ;
}

std::string frequencyLinesDiffer(const ViewReading& view, const Axis& axis, int rate, double upper,
                                 double lower) {
  // Just below the middle dB line: its label stands above it.
  const std::vector<double> dB = dbLineValues(upper, lower);
  // The range must yield at least one dB line, or this index has nothing to refer to.
  const int row = view.rowOfDb(dB[dB.size() / 2], upper, lower) + 3;
  std::vector<std::pair<int, int>> tones;
  for (double hz : kToneHz) {
    const int x = columnOf(view, hz, axis, rate);
    tones.emplace_back(x - 3, x + 3);
  }
  const std::vector<int> majors = axis.logarithmic ? columns(view, decadeHz(), axis, rate)
                                                   : columns(view, linearLineHz(axis.span), axis, rate);
  // A linear axis has no subdivisions, so the empty list means that no faint line is expected.
  const std::vector<int> minors =
      axis.logarithmic ? columns(view, subdivisionHz(), axis, rate) : std::vector<int>{};
  const std::string name =
      axis.logarithmic ? "logarithmic axis" : "linear axis to " + std::to_string(axis.span) + " Hz";
  // Main lines are judged first; a difference in the subdivisions is reported only once these
  // agree.
  std::string differ = comparePositions(view.greyColumns(row, kMajorLo, kMajorHi), majors, 1, tones);
  if (!differ.empty()) {
    return name + ", main lines: " + differ;
  }
  differ = comparePositions(view.greyColumns(row, kMinorLo, kMinorHi), minors, 1, tones);
  if (!differ.empty()) {
    return name + ", subdivisions: " + differ;
  }
  return {};
}

}  // namespace korvane::test::e2e
