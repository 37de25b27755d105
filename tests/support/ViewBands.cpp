#include "support/ViewBands.h"

namespace korvane::test {

Bands bandsFor(int height) {
  // The view draws bottom-up: the waterfall in the lowest third, the
  // spectrum above it, the trace above that; a row left over stays on top.
  Bands b{};
  b.band = height / 3;
  b.waterfallBottom = height - 1;
  b.waterfallTop = height - b.band;
  b.spectrumBottom = b.waterfallTop - 1;
  b.spectrumTop = height - 2 * b.band;
  b.traceTop = height - 2 * height / 3 - b.band;
  b.traceBottom = height - 1 - 2 * height / 3;
  b.pointerTop = height / 3;
  b.pointerBottom = 2 * height / 3;
  return b;
}

}  // namespace korvane::test
