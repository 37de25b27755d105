// The drawing side of the Spectrum: its five drawing objects and the frame
// it draws on every expose. Interface thread, with the view's OpenGL
// context current.
#include "ui/analysis/Spectrum.h"

#include "ui/analysis/PointerReadOut.h"
#include "ui/analysis/Waterfall.h"
#include "ui/draw/GraphFill.h"
#include "ui/draw/Grid.h"
#include "ui/draw/lgraph.h"

#include <glad/gl.h>

namespace {

constexpr int kWaterfallLines = 128;  // rows per waterfall texture

}  // namespace

void Spectrum::GLInit() {
  // Each new object is built before the one it replaces goes (the
  // unique_ptr assignment deletes the old one after taking the new), and
  // configured right after the exchange.
  traceGraph = std::make_unique<TGraph>(traceVertexCount);
  traceGraph->SetLineWidths(3.0f * scale, 1.0f * scale);
  traceGraph->SetLimits(1.0f, -1.0f);

  lineGraph = std::make_unique<LGraph>(binCount);
  lineGraph->SetLineWidths(3.0f * scale, 1.0f * scale);
  lineGraph->SetLimits(0.0f, -180.0f);

  fillGraph = std::make_unique<GraphFill>(binCount);
  fillGraph->SetLimits(0.0f, -180.0f);

  // Windows analysed per second: 30 with a tenth of a second per window and three slots.
  const auto linesPerSecond = static_cast<float>(sampleRate / fftSize * slotCount);
  waterfall = std::make_unique<Waterfall>(binCount, kWaterfallLines, linesPerSecond, frameRate);

  grid = std::make_unique<Grid>(fftSize, static_cast<float>(sampleRate), bundlePath, scale);

  readOut = std::make_unique<PointerReadOut>(bundlePath, scale, colours[1], colours[3]);

  InitializeFrequency();
  // The fresh objects start from their own defaults; a range requested
  // before they existed has no lasting effect.
  DiscardPendingSettings();
}

void Spectrum::GLDestroy() {
  // reset() empties each pointer before the object goes.
  lineGraph.reset();
  traceGraph.reset();
  fillGraph.reset();
  waterfall.reset();
  grid.reset();
  readOut.reset();
}

void Spectrum::Render() {
  if (!lineGraph || !traceGraph || !fillGraph || !waterfall || !grid) {
    return;  // GLInit has not completed
  }
  ApplySettings();
  UpdateFrequencyAxis();
  ConsumeSlots();

  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);

  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int W = viewport[2];
  const int H = viewport[3];
  const int B = H / 3;  // band height, pixels

  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);

  // The trace band, at the top.
  glViewport(0, (2 * H) / 3, W, B);
  traceGraph->SetColors(colours[0], colours[1]);
  ShadeGraph(traceLeft[traceShowIndex], W, B);
  traceGraph->SetValue(traceShade.get(), traceVertexCount);
  traceGraph->Draw(traceY.get(), traceVertexCount);
  traceGraph->SetColors(colours[2], colours[3]);
  ShadeGraph(traceRight[traceShowIndex], W, B);
  traceGraph->SetValue(traceShade.get(), traceVertexCount);
  traceGraph->Draw(traceY.get(), traceVertexCount);

  // The spectrum band, in the middle.
  glViewport(0, B, W, B);
  grid->Draw();
  CoalescePoints(W);
  lineGraph->SetX(pointsX.get(), pointCount);
  fillGraph->SetX(pointsX.get(), pointCount);
  lineGraph->SetColors(colours[4], colours[5]);
  lineGraph->Draw(pointsLeft.get(), pointCount);
  lineGraph->SetColors(colours[6], colours[7]);
  lineGraph->Draw(pointsRight.get(), pointCount);
  fillGraph->SetColor(colours[8]);
  fillGraph->Draw(pointsLeft.get(), pointCount);
  fillGraph->SetColor(colours[9]);
  fillGraph->Draw(pointsRight.get(), pointCount);
  if (PeakHoldOn()) {
    // A thin line in each channel's hue, fainter than the live curve: the
    // wide pass in black adds nothing.
    CoalesceHeld();
    const glm::vec4 none(0.0f, 0.0f, 0.0f, 1.0f);
    lineGraph->SetLineWidths(1.0f * scale, 1.0f * scale);
    lineGraph->SetColors(none, heldColours[0]);
    lineGraph->Draw(pointsHeldLeft.get(), pointCount);
    lineGraph->SetColors(none, heldColours[1]);
    lineGraph->Draw(pointsHeldRight.get(), pointCount);
    lineGraph->SetLineWidths(3.0f * scale, 1.0f * scale);
  }

  glDisable(GL_BLEND);

  // The waterfall band, at the bottom.
  glViewport(0, 0, W, B);
  waterfall->Render(colours[1], colours[3]);

  DrawPointer(W, H, B);
}
