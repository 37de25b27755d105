// The drawing side of the Spectrum: its five drawing objects and the frame
// it draws on an expose. The trace and spectrum bands' last pictures are
// kept (ViewCache: in the target itself where it keeps its pixels from one
// frame to the next, else copied); a frame draws them again only when their picture
// changes: the trace band when a new block is shown, the spectrum band when
// a window was analysed, both when a setting, the axis, the colours or the
// size change; where only the pointer's cursor and read-out moved, the
// columns they covered. The waterfall band, one quad, is drawn at every frame drawn;
// a frame is wanted for it when a row came or its scroll moves. Interface
// thread, with the view's OpenGL context current.
#include "ui/analysis/Spectrum.h"

#include "common/Levels.h"
#include "ui/analysis/PointerReadOut.h"
#include "ui/analysis/Waterfall.h"
#include "ui/draw/GraphFill.h"
#include "ui/draw/Grid.h"
#include "ui/draw/TGraph.h"
#include "ui/draw/lgraph.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <utility>

#include <glad/gl.h>

namespace {

constexpr int kWaterfallLines = 128;  // rows per waterfall texture

}  // namespace

bool Spectrum::GLInit() {
  // Each new object is built before the one it replaces goes (the
  // unique_ptr assignment deletes the old one after taking the new), and
  // configured right after the exchange.
  traceGraph =
      std::make_unique<TGraph>(traceVertexCount, strips ? TGraph::Form::Strips : TGraph::Form::Picture);
  traceGraph->SetLineWidths(3.0f * scale, 1.0f * scale);
  traceGraph->SetLimits(1.0f, -1.0f);

  lineGraph = std::make_unique<LGraph>(curveCount);
  lineGraph->SetLineWidths(3.0f * scale, 1.0f * scale);
  lineGraph->SetLimits(kdBCeiling, kdBFloor);

  fillGraph =
      std::make_unique<GraphFill>(curveCount, strips ? GraphFill::Form::Strip : GraphFill::Form::Columns);
  fillGraph->SetLimits(kdBCeiling, kdBFloor);

  // Windows analysed per second: 30 with a tenth of a second per window and three slots.
  const auto linesPerSecond = static_cast<float>(sampleRate / fftSize * slotCount);
  waterfall = std::make_unique<Waterfall>(binCount, kWaterfallLines, linesPerSecond, frameRate);

  grid = std::make_unique<Grid>(fftSize, static_cast<float>(sampleRate), bundlePath, scale);
  viewCache = std::make_unique<ViewCache>(keptTarget);
  pointerOnSpectrum = false;

  readOut = std::make_unique<PointerReadOut>(bundlePath, scale, colours[1], colours[3]);

  InitializeFrequency();
  // The fresh objects start from their own defaults: the range and width
  // set so far replace them.
  GivedBLimits();
  GiveWidth();
  return traceGraph->Ready() && lineGraph->Ready() && fillGraph->Ready() && waterfall->Ready() &&
         grid->Ready() && readOut->Ready();
}

void Spectrum::GLDestroy() {
  // reset() empties each pointer before the object goes.
  lineGraph.reset();
  traceGraph.reset();
  fillGraph.reset();
  waterfall.reset();
  grid.reset();
  readOut.reset();
  viewCache.reset();
}

// What the bands' pictures are drawn from besides their own data.
struct Spectrum::ViewKey {
  std::uint64_t dBLimits;
  float width;
  float scale;
  bool log;
  bool peakHold;
  glm::vec4 colours[10];
};

Spectrum::ViewKey Spectrum::CurrentViewKey() const {
  ViewKey key{};  // padding too: the key is compared byte for byte
  key.dBLimits = static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(drawnLower)) |
                 (static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(drawnUpper)) << 32);
  key.width = viewWidth.load();
  key.scale = scale;
  key.log = appliedLogFrequency;
  key.peakHold = PeakHoldOn();
  std::copy_n(colours, 10, key.colours);
  return key;
}

void Spectrum::InvalidateBand(ViewCache::Band band) {
  if (viewCache) viewCache->Invalidate(band);
}

bool Spectrum::FrameWanted() {
  if (!viewCache || !waterfall) {
    return true;
  }
  const ViewKey key = CurrentViewKey();
  return viewCache->AnyInvalid() || logFrequency.load() != appliedLogFrequency ||
         (traceReadyIndex.load(std::memory_order_relaxed) & kTraceFresh) != 0 || QueueLength() > 0 ||
         waterfall->PictureChanges() || !viewCache->SameKey(&key, sizeof(key));
}

void Spectrum::Render() {
  if (!lineGraph || !traceGraph || !fillGraph || !waterfall || !grid || !viewCache) {
    return;  // GLInit has not completed
  }
  const int shownBlock = traceShowIndex;
  const std::uint64_t offered = waterfall->LinesOffered();
  UpdateFrequencyAxis();
  ConsumeSlots();
  // A clear of the held maxima shows at once, even when no spectrum comes.
  if (peaksCleared.exchange(false, std::memory_order_relaxed)) {
    heldLeft.Clear();
    heldRight.Clear();
    viewCache->Invalidate(ViewCache::Spectrum);
  }
  if (traceShowIndex != shownBlock) {
    viewCache->Invalidate(ViewCache::Trace);
  }
  if (waterfall->LinesOffered() != offered) {
    viewCache->Invalidate(ViewCache::Spectrum);
  }
  if (waterfall->PictureChanges()) {
    viewCache->Invalidate(ViewCache::Waterfall);
  }
  // Read after the axis was rebuilt: the key holds what this frame draws.
  const ViewKey key = CurrentViewKey();
  if (viewCache->KeyChanged(&key, sizeof(key))) {
    viewCache->InvalidateAll();
  }

  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLint target = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
  const int W = viewport[2];
  const int H = viewport[3];
  const int B = H / 3;  // band height, pixels

  // Without a framebuffer of its own the view draws every band, every frame.
  const auto into = static_cast<GLuint>(target);
  const bool cached = viewCache->Prepare(W, H, into);
  if (!cached) {
    viewCache->InvalidateAll();
  }
  // A kept target still shows the last frame's cursor and read-out, drawn
  // over the spectrum band and kept in no picture of it. Where the band is
  // not drawn anyway, the columns they covered are drawn again: the band's
  // whole drawing under a scissor of those columns, the grid from its kept
  // picture, which gives the very pixels the whole band's drawing gives.
  const bool mend = keptTarget && pointerOnSpectrum && !viewCache->Invalid(ViewCache::Spectrum);
  // The fills' columns go up before the frame draws anything, so that their
  // upload waits for no draw (the strips of a GPU have nothing to upload).
  // A mended band is drawn from the points it was last drawn from.
  if (viewCache->Invalid(ViewCache::Spectrum) || mend) {
    if (!mend) {
      CoalescePoints(W);
    }
    fillGraph->SetX(pointsX.get(), pointCount);
    const GLint spectrumBand[4] = {0, B, W, B};
    fillGraph->Prepare(pointsLeft.get(), pointsRight.get(), pointCount, spectrumBand);
  }
  // Rows outside the three bands (a height not divisible by three) stay
  // black: cleared at every frame, or in a kept target once with the
  // trace band beside them (every band is drawn after a new size).
  const int traceTop = (2 * H) / 3;  // the trace band's lowest row
  if (!keptTarget || viewCache->Invalid(ViewCache::Trace)) {
    glEnable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    for (const auto& [y, rows] :
         {std::pair{2 * B, traceTop - 2 * B}, std::pair{traceTop + B, H - traceTop - B}}) {
      if (rows > 0) {
        glScissor(0, y, W, rows);
        glClear(GL_COLOR_BUFFER_BIT);
      }
    }
    glDisable(GL_SCISSOR_TEST);
  }
  auto band = [&](ViewCache::Band which, int y, auto draw) {
    if (!viewCache->Invalid(which)) {
      viewCache->Restore(y, B, into);
      return;
    }
    viewCache->BeginBand(which, y, B);
    draw();
    if (cached) {
      viewCache->EndBand(y, B, into);
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
  };

  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);

  // The trace band, at the top.
  const auto samples = static_cast<std::size_t>(fftSize);
  band(ViewCache::Trace, traceTop, [&] {
    traceGraph->SetColors(colours[0], colours[1]);
    ShadeGraph({traceLeft[traceShowIndex].get(), samples}, W, B);
    traceGraph->SetValue(traceShade.get(), traceVertexCount);
    traceGraph->Draw(traceY.get(), traceVertexCount);
    traceGraph->SetColors(colours[2], colours[3]);
    ShadeGraph({traceRight[traceShowIndex].get(), samples}, W, B);
    traceGraph->SetValue(traceShade.get(), traceVertexCount);
    traceGraph->Draw(traceY.get(), traceVertexCount);
  });

  // The spectrum band, in the middle.
  if (mend) {
    viewCache->BeginColumns(B, B, pointerFirst, pointerEnd);
    DrawSpectrumBand(W, key.width, true);
    glDisable(GL_SCISSOR_TEST);
  } else {
    band(ViewCache::Spectrum, B, [&] { DrawSpectrumBand(W, key.width, false); });
  }

  glDisable(GL_BLEND);

  // The waterfall band, at the bottom, drawn at every frame that is drawn
  // and kept in no picture: its one textured quad costs what copying the
  // band back would, and it moves at most frames anyway.
  viewCache->BeginBand(ViewCache::Waterfall, 0, B);
  waterfall->Render(colours[1], colours[3]);
  glDisable(GL_SCISSOR_TEST);

  // Over the bands, drawn at every frame and kept in no band's picture.
  pointerOnSpectrum = DrawPointer(W, H, B);

  viewCache->EndFrame();
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void Spectrum::DrawSpectrumBand(int W, float width, bool mending) {
  // The curves' points first .. first + count - 1. When mending, only the
  // points around the columns drawn again: a segment of a line strip lights
  // the same pixels whatever comes before or after it, and one that ends
  // more than a line's width beyond those columns lights none of them.
  int first = 0;
  int count = pointCount;
  if (!mending) {
    grid->Draw();
  } else {
    grid->Redraw();
    const auto columns = static_cast<float>(W);
    const float margin = 4.0f * scale + 2.0f;  // pixels: half the wide line, and then some
    const auto column = [&](int k) { return pointsX[k] / width * columns; };
    const float from = static_cast<float>(pointerFirst) - margin;
    const float to = static_cast<float>(pointerEnd) + margin;
    while (first + 1 < pointCount && column(first + 1) < from) {
      ++first;
    }
    int end = first + 1;
    while (end < pointCount && column(end - 1) <= to) {
      ++end;
    }
    count = std::min(end, pointCount) - first;
  }
  lineGraph->SetX(pointsX.get() + first, count);
  lineGraph->SetColors(colours[4], colours[5]);
  lineGraph->Draw(pointsLeft.get() + first, count);
  lineGraph->SetColors(colours[6], colours[7]);
  lineGraph->Draw(pointsRight.get() + first, count);
  fillGraph->SetColor(colours[8]);
  fillGraph->Draw(pointsLeft.get(), pointCount);
  fillGraph->SetColor(colours[9]);
  fillGraph->Draw(pointsRight.get(), pointCount);
  if (PeakHoldOn()) {
    // A thin line in each channel's hue, fainter than the live curve: the
    // wide pass in black adds nothing. A mended band is drawn from the
    // held points it was last drawn from.
    if (!mending) {
      CoalesceHeld();
    }
    const glm::vec4 none(0.0f, 0.0f, 0.0f, 1.0f);
    lineGraph->SetLineWidths(1.0f * scale, 1.0f * scale);
    lineGraph->SetColors(none, heldColours[0]);
    lineGraph->Draw(pointsHeldLeft.get() + first, count);
    lineGraph->SetColors(none, heldColours[1]);
    lineGraph->Draw(pointsHeldRight.get() + first, count);
    lineGraph->SetLineWidths(3.0f * scale, 1.0f * scale);
  }
}
