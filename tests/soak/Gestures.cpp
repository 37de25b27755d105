/*
 * Turns random numbers or explicit coordinates into pointer moves and button events on the parent
 * window. Each gesture first places the pointer, then presses, and adds one to the count however
 * many steps it has.
 */
#include "Gestures.h"

#include <algorithm>

namespace korvane::test {

Gestures::Gestures(ParentWindow& parent, int width, int height, uint32_t seed)
    : parent(parent), width(width), height(height), random(seed) {}

int Gestures::randomInt(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); }

void Gestures::any() {
  // Ten equally likely values: 0 to 5 scroll, 6 and 7 drag, 8 and 9 click. Among the scrolls only
  // 5 picks any height; with a height of 300 the others stay within 100 to 200.
  const int kind = randomInt(0, 9);
  const int x = randomInt(0, width - 1);
  if (kind < 6) {
    // Mostly inside the middle band, where the wheel acts; the rest anywhere.
    const int y = kind < 5 ? randomInt(height / 3, (2 * height) / 3) : randomInt(0, height - 1);
    scroll(x, y, randomInt(0, 1) == 1, randomInt(1, 4));
  } else if (kind < 8) {
    drag(x, randomInt(0, height - 1), randomInt(-120, 120), randomInt(1, 6));
  } else {
    secondaryClick(x, randomInt(0, height - 1));
  }
}

void Gestures::scroll(int x, int y, bool up, int steps) {
  parent.pointerTo(x, y);
  for (int i = 0; i < steps; ++i) {
    parent.click(up ? kWheelUp : kWheelDown);
  }
  ++count;
}

void Gestures::secondaryClick(int x, int y) {
  parent.pointerTo(x, y);
  parent.click(kSecondary);
  ++count;
}

void Gestures::drag(int x, int y, int dx, int steps) {
  parent.pointerTo(x, y);
  parent.button(kPrimary, true);
  for (int i = 1; i <= steps; ++i) {
    // Multiplying before dividing spreads the rounding and makes the last step land on x + dx: x
    // 100, dx 50 and 4 steps give 112, 125, 137, 150. The clamp keeps the pointer inside the
    // view's width.
    parent.pointerTo(std::clamp(x + dx * i / steps, 0, width - 1), y);
  }
  parent.button(kPrimary, false);
  ++count;
}

}  // namespace korvane::test
