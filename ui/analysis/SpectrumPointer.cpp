// Spectrum: the values under the pointer (cursor and read-out) and the
// held maxima's reduction. Interface thread.
#include "ui/analysis/Spectrum.h"

#include "ui/analysis/PointerReadOut.h"
#include "ui/analysis/ReadOut.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>

// A NaN or infinite coordinate counts as no pointer; the check against the view's size waits for
// DrawPointer, which is given it.
void Spectrum::SetPointer(double x, double y, bool dragging) {
  pointerOver = std::isfinite(x) && std::isfinite(y);
  pointerX = x;
  pointerY = y;
  pointerDragging = dragging;
}

void Spectrum::ClearPointer() { pointerOver = false; }

// A zero, negative or non-finite factor becomes 1, since line widths and the mending margin are
// multiplied by it.
void Spectrum::SetScale(float factor) { scale = std::isfinite(factor) && factor > 0.0f ? factor : 1.0f; }

// Needs the points CoalescePoints last left. Render keeps the result: true makes the next frame on
// a kept target mend columns pointerFirst to pointerEnd - 1.
bool Spectrum::DrawPointer(int W, int H, int B) {
  if (!pointerOver || !readOut || W <= 0 || B <= 0 || pointerX < 0.0 || pointerX >= W || pointerY < 0.0) {
    return false;
  }
  const int column = static_cast<int>(pointerX);
  // OpenGL rows count from the bottom: the spectrum band is B .. 2B - 1,
  // the waterfall band 0 .. B - 1.
  const int row = H - 1 - static_cast<int>(pointerY);
  // With H = 300 and B = 100, a pointerY of 150 gives row 149, in the spectrum; 250 gives row 49,
  // in the waterfall; 50 gives row 249, in the trace band, where nothing is drawn.
  const bool overSpectrum = row >= B && row < 2 * B;
  const bool overWaterfall = row >= 0 && row < B;
  if (!overSpectrum && !overWaterfall) {
    return false;
  }

  // Takes the axis last applied, not the one requested, so the frequency matches the bins as
  // drawn.
  const readout::Axis axis{appliedLogFrequency, viewWidth.load(), binCount, sampleRate, fftSize};
  const double hz = readout::ColumnFrequency(axis, column, W);
  char text[32];
  readOut->Clear();
  readout::FormatFrequency(text, sizeof text, hz);
  readOut->AddLine(PointerReadOut::kText, text);
  if (!pointerDragging) {
    readout::Note note{};
    if (readout::NearestNote(hz, note)) {
      readout::FormatNote(text, sizeof text, note);
      readOut->AddLine(PointerReadOut::kText, text);
    }
    // Levels come from the reduced points, so they are the peak of a group of bins.
    readout::FormatLevel(
        text, sizeof text,
        readout::ColumnLevel(pointsX.get(), pointsLeft.get(), pointCount, column, W, axis.viewWidth));
    readOut->AddLine(PointerReadOut::kLeft, text);
    readout::FormatLevel(
        text, sizeof text,
        readout::ColumnLevel(pointsX.get(), pointsRight.get(), pointCount, column, W, axis.viewWidth));
    readOut->AddLine(PointerReadOut::kRight, text);
    if (overSpectrum) {
      // The band's top edge (upper bound) is row H - 2B from the top.
      readout::FormatLevel(text, sizeof text,
                           readout::HeightLevel(pointerY, H - 2 * B, H - B, drawnLower, drawnUpper));
      readOut->AddLine(PointerReadOut::kLevel, text);
    }
  }
  glViewport(0, 0, W, H);
  const int bandBottom = overSpectrum ? B : 0;
  readOut->Draw(column, row, W, 2 * B, bandBottom, bandBottom + B);
  PointerReadOut::Columns covered = readOut->CursorColumns();
  const PointerReadOut::Columns lines = readOut->TextColumns();
  // Text over the waterfall needs no mending, as that band is redrawn every frame. Over the
  // spectrum, cursor columns 200 to 203 and text 210 to 290 give 200 to 290.
  if (overSpectrum && lines.end > lines.first) {
    covered.first = std::min(covered.first, lines.first);
    covered.end = std::max(covered.end, lines.end);
  }
  pointerFirst = std::clamp(covered.first, 0, W);
  pointerEnd = std::clamp(covered.end, 0, W);
  return true;
}
