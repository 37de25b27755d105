// A user at the pointer: synthetic gestures over an embedded view, sent
// through XTest into the test's parent window (the view fills it from its
// top-left corner). Random but reproducible from a seed. Test thread only.
#pragma once

#include "host/ParentWindow.h"

#include <cstdint>
#include <random>

namespace korvane::test {

class Gestures {
 public:
  /// Gestures over a view of width x height pixels embedded at (0, 0) of parent.
  Gestures(ParentWindow& parent, int width, int height, uint32_t seed);

  /// One random gesture: wheel steps up or down (mostly over the spectrum
  /// band, sometimes outside it), a secondary click, or a primary drag.
  void any();
  /// count wheel steps at (x, y); up narrows the dB range.
  void scroll(int x, int y, bool up, int count);
  /// A secondary-button click at (x, y): switches the frequency axis.
  void secondaryClick(int x, int y);
  /// A primary-button drag from (x, y) by dx pixels in the given steps.
  void drag(int x, int y, int dx, int steps);
  /// Gestures made so far.
  int made() const { return count; }

 private:
  int randomInt(int lo, int hi);  // lo .. hi, both included

  ParentWindow& parent;
  int width;
  int height;
  std::mt19937 random;
  int count = 0;
};

}  // namespace korvane::test
