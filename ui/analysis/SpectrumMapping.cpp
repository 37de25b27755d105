// Spectrum: the view setters, which pass their values on to the drawing
// objects, the positions of the bins on the frequency axis and the
// reduction of the bins to one point per pixel column.
#include "ui/analysis/Spectrum.h"

#include "ui/analysis/BinPositions.h"
#include "ui/analysis/Waterfall.h"
#include "ui/draw/GraphFill.h"
#include "ui/draw/Grid.h"
#include "ui/draw/lgraph.h"

#include <algorithm>
#include <bit>
#include <cmath>

// ---------------------------------------------------------------------------
// View setters and axis (interface thread)
// ---------------------------------------------------------------------------
// The shell hands its settings over before each frame, the same values
// frame after frame: a setter passes a value on to the drawing objects only
// when it differs from the one they have.

void Spectrum::SetdBLimits(float min, float max) {
  if (std::bit_cast<std::uint32_t>(min) == std::bit_cast<std::uint32_t>(drawnLower) &&
      std::bit_cast<std::uint32_t>(max) == std::bit_cast<std::uint32_t>(drawnUpper)) {
    return;
  }
  drawnLower = min;
  drawnUpper = max;
  GivedBLimits();
}

void Spectrum::SetWidth(float span) {
  const auto width = static_cast<float>(static_cast<double>(span) / (0.5 * sampleRate));
  // Every drawing object divides by the width: a span that gives no
  // positive number (zero, negative, NaN, or one so small that the
  // fraction rounds to 0) leaves the view as it was.
  if (!(width > 0.0f) || !std::isfinite(width) || width == viewWidth.load()) {
    return;
  }
  viewWidth.store(width);
  GiveWidth();
}

void Spectrum::SetFrequency(bool log) { logFrequency.store(log); }

void Spectrum::GivedBLimits() {
  // The graphs and the grid take the upper limit first, the waterfall the lower.
  if (fillGraph) fillGraph->SetLimits(drawnUpper, drawnLower);
  if (lineGraph) lineGraph->SetLimits(drawnUpper, drawnLower);
  if (waterfall) waterfall->SetdBLimits(drawnLower, drawnUpper);
  if (grid) grid->SetLimits(drawnUpper, drawnLower);
}

void Spectrum::GiveWidth() {
  const float width = viewWidth.load();
  if (fillGraph) fillGraph->SetViewWidth(width);
  if (lineGraph) lineGraph->SetViewWidth(width);
  if (waterfall) waterfall->SetViewWidth(width);
  if (grid) grid->SetViewWidth(width);
}

void Spectrum::UpdateFrequencyAxis() {
  // One read: the axis built and the axis recorded as applied must agree,
  // even when the host thread changes the request meanwhile.
  const bool log = logFrequency.load();
  if (log != appliedLogFrequency) {
    BuildFrequencyAxis(log);
    appliedLogFrequency = log;
  }
}

void Spectrum::InitializeFrequency() { BuildFrequencyAxis(logFrequency.load()); }

void Spectrum::BuildFrequencyAxis(bool log) {
  for (int i = 0; i < binCount; ++i) {
    binX[i] = BinPosition(i, binCount, log);
  }
  for (int p = 0; p < curveCount; ++p) {
    curveX[p] = lowLeft->PointPosition(p, log);
  }
  if (waterfall) waterfall->InitializeFrequency(log);
  if (grid) grid->SetFrequency(log);
}

// ---------------------------------------------------------------------------
// Point reduction (interface thread, every frame)
// ---------------------------------------------------------------------------

void Spectrum::CoalescePoints(int width) {
  CoalesceOver(curveX.get(), curveLeft.get(), curveRight.get(), curveCount, width);
}

void Spectrum::CoalesceOver(const float* xs, const float* lefts, const float* rights, int M, int width) {
  const float W = static_cast<float>(width);
  const float span = viewWidth.load();

  // A group starts at a bin and takes the following bins while their pixel
  // position stays left of the group's column boundary; it becomes one
  // point at its first bin's x, with the peak of its bins per channel.
  // Each point's first bin is kept, for the held maxima's reduction.
  float groupX = 0.0f;
  float groupLeft = lefts[0];
  float groupRight = rights[0];
  int groupBin = 0;
  float boundary = std::floor(xs[0] * W + 1.0f);
  int count = 0;
  if (M <= 1) {
    pointCount = 0;
    pointsEnd = 0;
    return;
  }
  int i = 1;
  for (; i < M; ++i) {
    const float p = xs[i] * W / span;
    if (p >= boundary || i == M - 1) {
      pointsX[count] = groupX;
      pointsLeft[count] = groupLeft;
      pointsRight[count] = groupRight;
      pointsBin[count] = groupBin;
      ++count;
      groupX = xs[i];
      groupLeft = lefts[i];
      groupRight = rights[i];
      groupBin = i;
      if (p >= W) {
        break;
      }
      boundary = std::floor(p + 1.0f);
    } else if (p >= W) {
      pointsX[count] = groupX;
      pointsLeft[count] = groupLeft;
      pointsRight[count] = groupRight;
      pointsBin[count] = groupBin;
      ++count;
      break;
    } else {
      if (lefts[i] > groupLeft) groupLeft = lefts[i];
      if (rights[i] > groupRight) groupRight = rights[i];
    }
  }
  pointCount = count;
  // The last emitted group ends where the walk stopped.
  pointsEnd = std::min(i, M - 1);
}

void Spectrum::CoalesceHeld() {
  const float* left = heldLeft.Levels();
  const float* right = heldRight.Levels();
  for (int k = 0; k < pointCount; ++k) {
    const int first = pointsBin[k];
    const int end = k + 1 < pointCount ? pointsBin[k + 1] : pointsEnd;
    float l = left[first];
    float r = right[first];
    for (int b = first + 1; b < end; ++b) {
      l = std::max(l, left[b]);
      r = std::max(r, right[b]);
    }
    pointsHeldLeft[k] = l;
    pointsHeldRight[k] = r;
  }
}
