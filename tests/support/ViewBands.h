// Where the analyser's three bands lie in a picture of its view, as a
// person sees them: the trace band on top, the spectrum in the middle, the
// waterfall at the bottom, in picture rows (0 at the top).
#pragma once

namespace korvane::test {

/// The bands of a view of a given height, first and last row of each.
struct Bands {
  int band;  // height of each band, a third of the view
  int traceTop;
  int traceBottom;
  int spectrumTop;
  int spectrumBottom;
  int waterfallTop;
  int waterfallBottom;
  int pointerTop;  // the band where the wheel acts, as the view counts it
  int pointerBottom;
};

/// The bands of a view height pixels high.
Bands bandsFor(int height);

}  // namespace korvane::test
