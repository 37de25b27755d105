/*
 * Stateless arithmetic: the dB and linear lists choose a step from the range and collect its
 * multiples, while logFraction turns a frequency into a position.
 */
#include "support/GridLines.h"

#include <cmath>

namespace korvane::test {

std::vector<double> dbLineValues(double upper, double lower) {
  const double q = (upper - lower) / 7.5;
  const double step = q < 3 ? 3 : q < 6 ? 6 : q < 12 ? 12 : 24;
  std::vector<double> values;
  // With upper 0 and lower -180, q is 24 and the step 24, so i runs 0 to 7 and gives 0 down to
  // -168. Lines exactly on an edge are included.
  for (int i = static_cast<int>(std::ceil(-upper / step)); i <= static_cast<int>(std::floor(-lower / step));
       ++i) {
    values.push_back(-i * step);
  }
  return values;
}

std::vector<double> linearLineHz(double span) {
  struct Range {
    double largest;
    double step;
  };
  static const Range ranges[] = {{1001, 100},   {2000, 200},   {5000, 500},
                                 {10000, 1000}, {20000, 2000}, {50000, 5000}};
  double step = 10000;
  for (const Range& r : ranges) {
    if (span <= r.largest) {
      step = r.step;
      break;
    }
  }
  std::vector<double> hz;
  // A line on the far edge is left out: a span of 22050 takes step 5000 and gives 5000 to 20000.
  for (int k = 1; k <= 9 && k * step < span; ++k) {
    hz.push_back(k * step);
  }
  return hz;
}

double logFraction(double hz, double rate, int fftSize) {
  // The first bin takes a share c of the width, growing linearly; from
  // there on the axis is logarithmic up to the Nyquist frequency.
  const double d = rate / fftSize;
  // For 4096 samples r is 1/11 and c is 1/12, the width of each octave above too. Both branches
  // give c at hz == d, and Nyquist gives 1.
  const double r = std::log(2.0) / std::log(fftSize * 0.5);
  const double c = r / (1 + r);
  if (hz < d) {
    return c * hz / d;
  }
  return (1 - c) * std::log(hz / d) / std::log(0.5 * rate / d) + c;
}

std::vector<double> decadeHz() { return {10, 100, 1000, 10000}; }

std::vector<double> subdivisionHz() {
  std::vector<double> hz;
  for (double decade : {10.0, 100.0, 1000.0}) {
    for (int k = 2; k <= 9; ++k) {
      hz.push_back(k * decade);
    }
  }
  hz.push_back(20000);
  return hz;
}

}  // namespace korvane::test
