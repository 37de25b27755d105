/*
 * Each press is measured against the previous one, and a drag in between cancels the pair.
 */
#include "ui/DoubleClick.h"

#include <cmath>

bool DoubleClick::Press(double time, double x, double y) {
  const double elapsed = time - pressTime;
  const bool second =
      armed && elapsed >= 0.0 && elapsed <= kInterval && std::hypot(x - pressX, y - pressY) < kDistance;
  // A completed pair disarms, so three quick presses give false, true, false.
  armed = !second;
  pressTime = time;
  pressX = x;
  pressY = y;
  return second;
}

void DoubleClick::Motion(double x, double y) {
  if (armed && std::hypot(x - pressX, y - pressY) >= kDistance) {
    armed = false;  // a drag: the next press is a first one
  }
}
