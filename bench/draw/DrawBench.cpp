// Per-frame CPU cost of each drawing object's Draw at the sizes the view
// uses (2401 spectrum points, 9599 trace vertices, 2401-column waterfall
// rows), beside a bare upload of the same bytes. The GL work is finished
// outside the timed part, so the figures are what the interface thread
// spends issuing the calls. Needs a display: run it through
// tests/support/with-xvfb.sh.
#include "support/GLTestContext.h"
#include "support/SpectrumProbe.h"
#include "ui/analysis/Spectrum.h"
#include "ui/analysis/Waterfall.h"
#include "ui/draw/GraphFill.h"
#include "ui/draw/Grid.h"
#include "ui/draw/ShaderLoader.h"
#include "ui/draw/TGraph.h"
#include "ui/draw/lgraph.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// A real transform of N = 4800 samples yields N / 2 + 1 = 2401 bins, one for every 10 Hz from 0 to
// 24 kHz.
constexpr int spectrumPoints = 2401;  // bins at 48 kHz
constexpr int traceVertices = 9599;   // 2N - 1 for N = 4800
constexpr int waterfallColumns = 2401;

// One context and an 800 x 200 band for the whole run.
void EnsureContext() {
  // Both live until the process ends, so the first benchmark to call this builds them, before its
  // timing starts, and later ones reuse them. The band is declared after the context so that it is
  // destroyed first, while the context still exists.
  static std::unique_ptr<korvane::test::GLTestContext> context;
  static std::unique_ptr<korvane::test::GLFramebuffer> band;
  if (!context) {
    context = std::make_unique<korvane::test::GLTestContext>(800, 600);
    band = std::make_unique<korvane::test::GLFramebuffer>(800, 200);
    // Additive blending: a fragment's colour is added to what the target already holds. Blending
    // is state of the context, hence set once together with it.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
  }
}

// A sine shifted and scaled to run between low and high, starting midway: with -180 and 0 the
// first value is -90. At 0.01 radians per entry a period takes about 628 entries, so 2401 points
// hold nearly four. Where it supplies x, the positions swing back and forth instead of increasing.
std::vector<float> Curve(int n, float low, float high) {
  std::vector<float> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    v[static_cast<size_t>(i)] = low + (high - low) * 0.5f * (1.0f + std::sin(0.01f * static_cast<float>(i)));
  }
  return v;
}

// Times `body`, then lets the renderer finish untimed.
template <typename Body>
void Run(benchmark::State& state, Body body, size_t bytesPerCall) {
  // The body is taken by value, but the lambdas passed in capture by reference, so the buffers,
  // objects and counters they work on are the caller's own.
  for (auto _ : state) {
    body();
    state.PauseTiming();
    // Waiting here keeps one iteration's rendering out of the next: with work still queued, a
    // later GL call could block inside the timed part.
    glFinish();
    state.ResumeTiming();
  }
  // The throughput rests on the size the caller declares, not on anything measured: 2401 floats
  // count as 9604 bytes per call. Where a caller passes 0, only the time is of use.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytesPerCall));
}

// ---------------------------------------------------------------------------
// Bare uploads of the same bytes
// ---------------------------------------------------------------------------

void BM_BufferSubData(benchmark::State& state) {
  EnsureContext();
  const int floats = static_cast<int>(state.range(0));
  const std::vector<float> data = Curve(floats, -180.0f, 0.0f);
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  // Storage is allocated here, untimed and without contents, so that the body only replaces data
  // in a buffer that is already large enough.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(floats * sizeof(float)), nullptr, GL_STREAM_DRAW);
  Run(
      state,
      [&] {
        // The bind is part of the timed body here and in BM_MapInvalidate, so the two differ only
        // in how the bytes are handed over.
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(floats * sizeof(float)), data.data());
      },
      static_cast<size_t>(floats) * sizeof(float));
  glDeleteBuffers(1, &buffer);
}
// 2401 (a graph's y), 4802 (the filled graph's pairs), 9599 (the trace).
BENCHMARK(BM_BufferSubData)->Arg(spectrumPoints)->Arg(2 * spectrumPoints)->Arg(traceVertices);

// The same bytes through the mapping the drawing objects use.
void BM_MapInvalidate(benchmark::State& state) {
  EnsureContext();
  const int floats = static_cast<int>(state.range(0));
  const std::vector<float> data = Curve(floats, -180.0f, 0.0f);
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(floats * sizeof(float));
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
  Run(
      state,
      [&] {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        // The invalidate flag lets the driver drop the old contents and hand out fresh memory
        // instead of waiting for commands that still use the buffer. It fits only because the copy
        // rewrites the whole range; bytes left unwritten would be undefined.
        void* mapped =
            glMapBufferRange(GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
        std::memcpy(mapped, data.data(), static_cast<size_t>(bytes));
        // The buffer has to be unmapped before GL may draw from it and before the next iteration
        // may map it again.
        glUnmapBuffer(GL_ARRAY_BUFFER);
      },
      static_cast<size_t>(bytes));
  glDeleteBuffers(1, &buffer);
}
BENCHMARK(BM_MapInvalidate)->Arg(spectrumPoints)->Arg(2 * spectrumPoints)->Arg(traceVertices);

// What llvmpipe itself spends on the two passes of a 2401-point line strip
// (vertex shading and setup run on the calling thread), with the smallest
// program and a glBufferSubData upload: the floor under LGraph::Draw.
void BM_BareLineStripTwoPasses(benchmark::State& state) {
  EnsureContext();
  // The vertex shader takes x from 0..1 and y from -180..0 to clip space -1..1: y = -90 gives -90
  // / 90 + 1 = 0, the middle of the viewport.
  const char* vertex =
      "#version 330 core\nlayout(location = 0) in float a_x;\nlayout(location = 1) in float a_y;\n"
      "void main() { gl_Position = vec4(2.0 * a_x - 1.0, a_y / 90.0 + 1.0, 0.0, 1.0); }\n";
  const char* fragment =
      "#version 330 core\nlayout(location = 0) out vec4 c;\nvoid main() { c = vec4(1.0); }\n";
  const GLuint program = LoadProgram(vertex, fragment);
  const std::vector<float> x = Curve(spectrumPoints, 0.0f, 1.0f);
  const std::vector<float> y = Curve(spectrumPoints, -180.0f, 0.0f);
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(spectrumPoints * sizeof(float));
  GLuint buffers[2] = {0, 0};
  GLuint vertexArray = 0;
  glGenBuffers(2, buffers);
  glGenVertexArrays(1, &vertexArray);
  glBindVertexArray(vertexArray);
  for (GLuint i = 0; i < 2; ++i) {
    // glVertexAttribPointer records the buffer bound at that moment, so the bind must come first.
    // Attribute 0 gets its x data once, here; attribute 1 gets only storage, because the body
    // uploads y at each iteration.
    glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
    glBufferData(GL_ARRAY_BUFFER, bytes, i == 0 ? x.data() : nullptr, GL_STREAM_DRAW);
    glVertexAttribPointer(i, 1, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(i);
  }
  glBindVertexArray(0);
  Run(
      state,
      [&] {
        glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, y.data());
        glUseProgram(program);
        glBindVertexArray(vertexArray);
        // Both passes draw from the one upload, the narrow line over the wide one. Line width is
        // context state, so it is set before each pass and ends at 1.
        glLineWidth(3.0f);
        glDrawArrays(GL_LINE_STRIP, 0, spectrumPoints);
        glLineWidth(1.0f);
        glDrawArrays(GL_LINE_STRIP, 0, spectrumPoints);
        glBindVertexArray(0);
        glUseProgram(0);
      },
      static_cast<size_t>(bytes));
  glDeleteBuffers(2, buffers);
  glDeleteVertexArrays(1, &vertexArray);
  glDeleteProgram(program);
}
BENCHMARK(BM_BareLineStripTwoPasses);

void BM_TexSubImageRow(benchmark::State& state) {
  EnsureContext();
  // Two bytes per column for the two channels of GL_RG8, 4802 in all. That is no multiple of the
  // default unpack alignment of 4, but with one row per upload there is no second row for the
  // padding to shift.
  std::vector<std::uint8_t> row(2 * waterfallColumns, 100);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RG8, waterfallColumns, 128, 0, GL_RG, GL_UNSIGNED_BYTE, nullptr);
  int y = 0;
  Run(
      state,
      [&] {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, waterfallColumns, 1, GL_RG, GL_UNSIGNED_BYTE, row.data());
        // The row index is captured by reference and carries over between iterations: 0 to 127 in
        // turn, then 0 again, so the upload stays within the 128 rows allocated.
        y = (y + 1) % 128;
      },
      row.size());
  glDeleteTextures(1, &texture);
}
BENCHMARK(BM_TexSubImageRow);

// ---------------------------------------------------------------------------
// The drawing objects
// ---------------------------------------------------------------------------

void BM_LGraphDraw(benchmark::State& state) {
  EnsureContext();
  LGraph graph(spectrumPoints);
  graph.SetColors(glm::vec4(1.0f, 0.5f, 0.0f, 1.0f), glm::vec4(1.0f, 0.8f, 0.5f, 1.0f));
  graph.SetLineWidths(3.0f, 1.0f);
  // The limits are the two ends of the y curve made below, the higher one first, so the whole
  // curve lies within them.
  graph.SetLimits(0.0f, -180.0f);
  const std::vector<float> x = Curve(spectrumPoints, 0.0f, 1.0f);
  const std::vector<float> y = Curve(spectrumPoints, -180.0f, 0.0f);
  const bool withX = state.range(0) != 0;  // the view sets x every frame too
  Run(
      state,
      [&] {
        // With the argument at 1 a second array of 2401 floats goes in before the draw, and 19208
        // bytes are counted per call instead of 9604.
        if (withX) {
          graph.SetX(x.data(), spectrumPoints);
        }
        graph.Draw(y.data(), spectrumPoints);
      },
      (withX ? 2 : 1) * spectrumPoints * sizeof(float));
}
BENCHMARK(BM_LGraphDraw)->ArgName("SetX")->Arg(0)->Arg(1);

// SetX without a draw: a figure to hold against the difference between the two BM_LGraphDraw rows.
void BM_LGraphSetX(benchmark::State& state) {
  EnsureContext();
  LGraph graph(spectrumPoints);
  const std::vector<float> x = Curve(spectrumPoints, 0.0f, 1.0f);
  Run(
      state, [&] { graph.SetX(x.data(), spectrumPoints); }, spectrumPoints * sizeof(float));
}
BENCHMARK(BM_LGraphSetX);

void BM_GraphFillDraw(benchmark::State& state) {
  EnsureContext();
  GraphFill fill(spectrumPoints);
  fill.SetColor(glm::vec4(0.5f, 0.25f, 0.0f, 1.0f));
  fill.SetLimits(0.0f, -180.0f);
  const std::vector<float> x = Curve(spectrumPoints, 0.0f, 1.0f);
  const std::vector<float> y = Curve(spectrumPoints, -180.0f, 0.0f);
  // The fill is counted at two floats per point for each array, twice what LGraph is: 19208 bytes
  // for y alone, 38416 with x.
  const bool withX = state.range(0) != 0;
  Run(
      state,
      [&] {
        if (withX) {
          fill.SetX(x.data(), spectrumPoints);
        }
        fill.Draw(y.data(), spectrumPoints);
      },
      (withX ? 4 : 2) * spectrumPoints * sizeof(float));
}
BENCHMARK(BM_GraphFillDraw)->ArgName("SetX")->Arg(0)->Arg(1);

void BM_TGraphDraw(benchmark::State& state) {
  EnsureContext();
  TGraph trace(traceVertices);
  trace.SetColors(glm::vec4(1.0f, 0.5f, 0.0f, 1.0f), glm::vec4(1.0f, 0.8f, 0.5f, 1.0f));
  trace.SetLineWidths(3.0f, 1.0f);
  const std::vector<float> y = Curve(traceVertices, -1.0f, 1.0f);
  const std::vector<float> shade = Curve(traceVertices, 0.1f, 1.0f);
  Run(
      state,
      [&] {
        // Values and heights are both renewed at each iteration, 2 x 9599 floats or 76792 bytes
        // per call.
        trace.SetValue(shade.data(), traceVertices);
        trace.Draw(y.data(), traceVertices);
      },
      2 * traceVertices * sizeof(float));
}
BENCHMARK(BM_TGraphDraw);

// One channel's trace as the view draws it: a 3 kHz tone at -20 dBFS over a
// block of a tenth of a second at the benchmark's rate, shaded as the view
// shades it, into a band of the benchmark's size. Read 192 kHz against
// 48 kHz: the block has four times the vertices, the band the same pixels.
void BM_TGraphTone(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const double rate = static_cast<double>(state.range(2));
  // The size varies with the arguments, so this benchmark makes a context of its own instead of
  // using the shared one. A new context starts from GL's defaults, which is why blending is set
  // again.
  korvane::test::GLTestContext context(width, height);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glViewport(0, 0, width, height);
  // A tenth of a second: 4800 samples at 48 kHz, 19200 at 192 kHz. The block holds 300 cycles of
  // the tone at either rate.
  const int n = static_cast<int>(rate / 10.0);
  Spectrum spectrum(n, rate, 60.0f, 3, "");
  std::vector<float> block(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    block[static_cast<size_t>(i)] =
        0.1f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 3000.0 * i / rate));
  }
  // Shading runs once, before timing, so its cost is not in the figure; the body only reads the
  // finished arrays from the spectrum.
  SpectrumProbe::ShadeGraph(spectrum, block, width, height);
  // 9599 vertices at 48 kHz and 38399 at 192 kHz, the length passed for both arrays below.
  const int vertices = 2 * n - 1;
  // Declared after the context and so destroyed before it.
  TGraph trace(vertices);
  trace.SetColors(glm::vec4(0.125f, 0.0625f, 0.0f, 1.0f), glm::vec4(1.0f, 0.5f, 0.0f, 1.0f));
  trace.SetLineWidths(3.0f, 1.0f);
  trace.SetLimits(1.0f, -1.0f);
  Run(
      state,
      [&] {
        trace.SetValue(SpectrumProbe::TraceShade(spectrum).data(), vertices);
        trace.Draw(SpectrumProbe::TraceY(spectrum).data(), vertices);
      },
      2 * static_cast<size_t>(vertices) * sizeof(float));
}
BENCHMARK(BM_TGraphTone)
    ->ArgNames({"w", "h", "rate"})
    ->Args({400, 133, 48000})
    ->Args({400, 133, 192000})
    ->Args({1064, 192, 48000})
    ->Args({1064, 192, 192000})
    ->Unit(benchmark::kMicrosecond);

void BM_WaterfallInsertLine(benchmark::State& state) {
  EnsureContext();
  // Each call is counted as 2 x 2401 bytes, the same as BM_TexSubImageRow, which makes that the
  // bare upload to compare with.
  Waterfall waterfall(waterfallColumns, 128, 30.0f, 60.0f);
  const std::vector<float> left = Curve(waterfallColumns, -180.0f, 0.0f);
  const std::vector<float> right = Curve(waterfallColumns, -150.0f, -10.0f);
  Run(
      state, [&] { waterfall.InsertLine(left.data(), right.data()); }, 2 * waterfallColumns);
}
BENCHMARK(BM_WaterfallInsertLine);

void BM_WaterfallRender(benchmark::State& state) {
  EnsureContext();
  Waterfall waterfall(waterfallColumns, 128, 30.0f, 60.0f);
  const glm::vec4 left(1.0f, 0.5f, 0.0f, 1.0f);
  const glm::vec4 right(0.0f, 0.5f, 1.0f, 1.0f);
  // InsertLine is not called in this benchmark, so the waterfall is rendered as it was
  // constructed.
  Run(
      state, [&] { waterfall.Render(left, right); }, 0);
}
BENCHMARK(BM_WaterfallRender);

// A whole frame of the waterfall band, the renderer's work included: a
// rasteriser on the CPU spends it on the interface's cores. Rows of noise
// fill both strips; the band is w x h pixels of the given axis, with the
// columns of the rate's analysis (a tenth of a second per window).
void BM_WaterfallFrame(benchmark::State& state) {
  EnsureContext();
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const int columns = static_cast<int>(state.range(2)) / 20 + 1;
  const bool log = state.range(3) != 0;
  korvane::test::GLFramebuffer target(width, height);
  glViewport(0, 0, width, height);
  Waterfall waterfall(columns, 128, 30.0f, 60.0f);
  waterfall.InitializeFrequency(log);
  std::vector<float> left(static_cast<size_t>(columns));
  std::vector<float> right(static_cast<size_t>(columns));
  uint32_t seed = 12345u;
  auto level = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return -180.0f + 180.0f * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (int i = 0; i < 192; ++i) {
    for (int k = 0; k < columns; ++k) {
      left[static_cast<size_t>(k)] = level();
      right[static_cast<size_t>(k)] = level();
    }
    waterfall.InsertLine(left.data(), right.data());
  }
  const glm::vec4 orange(1.0f, 0.5f, 0.0f, 1.0f);
  const glm::vec4 azure(0.0f, 0.5f, 1.0f, 1.0f);
  waterfall.Render(orange, azure);
  glFinish();
  for (auto _ : state) {
    waterfall.Render(orange, azure);
    glFinish();
  }
}
BENCHMARK(BM_WaterfallFrame)
    ->ArgNames({"w", "h", "rate", "log"})
    ->Args({400, 133, 48000, 0})
    ->Args({400, 133, 48000, 1})
    ->Args({400, 133, 192000, 0})
    ->Args({400, 133, 192000, 1})
    ->Args({1064, 192, 48000, 0})
    ->Args({1064, 192, 48000, 1})
    ->Args({1064, 192, 192000, 0})
    ->Args({1064, 192, 192000, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_GridDraw(benchmark::State& state) {
  EnsureContext();
  Grid grid(4800, 48000.0f, KORVANE_BUNDLE_DIR);
  // Chosen once, before the loop, so what is timed is repeated draws with unchanged settings.
  grid.SetFrequency(state.range(0) != 0);
  Run(
      state, [&] { grid.Draw(); }, 0);
}
BENCHMARK(BM_GridDraw)->ArgName("log")->Arg(0)->Arg(1);

}  // namespace
