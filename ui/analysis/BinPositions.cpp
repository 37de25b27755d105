/*
 * Turns a bin index into an axis fraction, keeping no state between calls.
 */
#include "ui/analysis/BinPositions.h"

#include <cmath>

float BinPosition(int i, int count, bool logarithmic) {
  if (!logarithmic) {
    return static_cast<float>(i) / static_cast<float>(count - 1);
  }
  // ln 0 is minus infinity, so bin 0 is placed directly.
  if (i == 0) {
    return 0.0f;
  }
  const float logCount = logf(static_cast<float>(count));
  const float a = 0.6931472f / logCount;
  // Bin 1 lands exactly at d, as ln 1 is 0: with count 1024, a = 0.1 and d = 1/11.
  const float d = a / (a + 1.0f);
  return (logf(static_cast<float>(i)) / logCount) * (1.0f - d) + d;
}
