// The interface's costs:
//   - one Spectrum::Render on the interface thread (the renderer's own work
//     finished by glFinish inside the timing, since with a software renderer
//     it is CPU too) at several sizes and rates, by what the frame brings:
//     nothing new, a new window (spectrum and waterfall), a new trace block
//     with its windows and every band drawn, and each band drawn alone;
//     and the question whether a frame is worth drawing at all;
//   - on the host thread, port_event for one raw-audio message of 256
//     frames through the loaded module at 48 and 192 kHz, beside a bare
//     loop that only de-interleaves the same floats.
// Needs a display: run it through tests/support/with-xvfb.sh --refresh-60,
// or bench/frame-cost.sh, which runs it under llvmpipe and with nothing
// rasterised (GALLIUM_NOOP=1) and prints the table.
#include "host/UIHost.h"
#include "support/GLTestContext.h"
#include "ui/analysis/Spectrum.h"
#include "ui/draw/GraphSupport.h"
#include "ui/draw/ViewCache.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

namespace {

// Interleaved stereo frames of 1 kHz left and 5 kHz right at -20 dBFS.
std::vector<float> TwoTones(int frames, double rate = 48000.0) {
  std::vector<float> v(2 * static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    v[2 * static_cast<size_t>(i)] = 0.1f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * t));
    v[2 * static_cast<size_t>(i) + 1] =
        0.1f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 5000.0 * t));
  }
  return v;
}

// A Spectrum as the interface builds it (a window of a tenth of a second,
// three windows per block), drawing into a window of the benchmark's size
// at the benchmark's rate, with a full trace block and a few windows in.
// kept: the window keeps its pixels from one frame to the next, as one
// whose swap copies does (the frames here are never swapped), and the bands
// not drawn stay there; else they are copied back from the view's own copy.
struct RenderFixture {
  RenderFixture(int width, int height, double rate, bool kept = true)
      : w(width),
        h(height),
        hop(static_cast<int>(rate / 30.0)),
        context(width, height),
        spectrum(static_cast<int>(rate / 10.0), rate, 60.0f, 3, KORVANE_BUNDLE_DIR),
        block(TwoTones(3 * hop, rate)),
        window(TwoTones(hop, rate)) {
    spectrum.SetKeptTarget(kept);
    // The trace drawn as the interface would draw it on this renderer.
    spectrum.SetStrips(!RasterisesOnTheCpu(reinterpret_cast<const char*>(glGetString(GL_RENDERER))));
    spectrum.GLInit();
    spectrum.SetdBLimits(-180.0f, 0.0f);
    spectrum.SetWidth(static_cast<float>(rate / 2.0));
    spectrum.SetFrequency(false);
    spectrum.EvaluateSamples(block.data(), 3 * hop);
    // Drawn until the waterfall's scroll has settled: nothing new is left.
    for (int i = 0; i < 20; ++i) {
      Frame();
    }
  }
  ~RenderFixture() { spectrum.GLDestroy(); }

  // One frame as the view draws it, the renderer's work included.
  void Frame() {
    glViewport(0, 0, w, h);
    spectrum.Render();
    glFinish();
  }

  int w, h, hop;
  korvane::test::GLTestContext context;
  Spectrum spectrum;
  std::vector<float> block;   // three windows: a new trace block
  std::vector<float> window;  // one window
};

// What each frame brings; the band benchmarks draw one band again alone.
// The read-out benchmarks have the pointer over the spectrum band (the
// cursor and five lines of text, drawn at every frame over the bands), with
// peak hold on in the last (its reduction and two more curves): read them
// as ratios to Nothing and Window of the same run.
enum class Brings {
  Nothing,
  Window,
  Everything,
  TraceBand,
  SpectrumBand,
  WaterfallBand,
  NothingWithReadOut,
  WindowWithReadOut,
  WindowWithReadOutAndPeakHold
};

bool WithReadOut(Brings b) {
  return b == Brings::NothingWithReadOut || b == Brings::WindowWithReadOut ||
         b == Brings::WindowWithReadOutAndPeakHold;
}

void BM_Frame(benchmark::State& state, Brings brings) {
  const double rate = static_cast<double>(state.range(2));
  RenderFixture f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), rate,
                  state.range(3) != 0);
  if (WithReadOut(brings)) {
    // Over the 1 kHz peak, a third of the way down the spectrum band.
    f.spectrum.SetPointer(f.w / 24.0 + 0.5, f.h / 3.0 + f.h / 9.0, false);
    f.spectrum.SetPeakHold(brings == Brings::WindowWithReadOutAndPeakHold);
    f.Frame();
  }
  for (auto _ : state) {
    state.PauseTiming();
    switch (brings) {
      case Brings::Nothing:
      case Brings::NothingWithReadOut:
        break;
      case Brings::Window:
      case Brings::WindowWithReadOut:
      case Brings::WindowWithReadOutAndPeakHold:
        f.spectrum.EvaluateSamples(f.window.data(), f.hop);
        break;
      case Brings::Everything:
        // A new trace block and its three windows, every band drawn.
        f.spectrum.EvaluateSamples(f.block.data(), 3 * f.hop);
        f.spectrum.InvalidateBand(ViewCache::Trace);
        f.spectrum.InvalidateBand(ViewCache::Spectrum);
        f.spectrum.InvalidateBand(ViewCache::Waterfall);
        break;
      case Brings::TraceBand:
        f.spectrum.InvalidateBand(ViewCache::Trace);
        break;
      case Brings::SpectrumBand:
        f.spectrum.InvalidateBand(ViewCache::Spectrum);
        break;
      case Brings::WaterfallBand:
        f.spectrum.InvalidateBand(ViewCache::Waterfall);
        break;
    }
    state.ResumeTiming();
    f.Frame();
  }
}

// Asking whether a frame is worth drawing, with nothing new: what a frame
// costs the view thread when it is not drawn.
void BM_FrameWantedNothingNew(benchmark::State& state) {
  RenderFixture f(400, 400, 48000.0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.spectrum.FrameWanted());
  }
}
BENCHMARK(BM_FrameWantedNothingNew);

void Sizes(benchmark::internal::Benchmark* b) {
  // The last: the bands copied back, as where the swap keeps nothing.
  b->Args({400, 400, 48000, 1})
      ->Args({1064, 577, 48000, 1})
      ->Args({1920, 1080, 48000, 1})
      ->Args({400, 400, 192000, 1})
      ->Args({1920, 1080, 192000, 1})
      ->Args({400, 400, 48000, 0});
  b->ArgNames({"w", "h", "rate", "kept"})->Unit(benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(BM_Frame, Nothing, Brings::Nothing)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Frame, Window, Brings::Window)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Frame, Everything, Brings::Everything)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Frame, TraceBand, Brings::TraceBand)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Frame, SpectrumBand, Brings::SpectrumBand)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Frame, WaterfallBand, Brings::WaterfallBand)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Frame, NothingWithReadOut, Brings::NothingWithReadOut)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Frame, WindowWithReadOut, Brings::WindowWithReadOut)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Frame, WindowWithReadOutAndPeakHold, Brings::WindowWithReadOutAndPeakHold)->Apply(Sizes);

// port_event on a live interface, called as the host's thread calls it.
void BM_PortEventRawAudio256(benchmark::State& state) {
  korvane::test::UIHost ui;
  if (!ui.instantiate()) {
    state.SkipWithError("no interface");
    return;
  }
  const auto rate = static_cast<float>(state.range(0));
  ui.portEvent(ui.messages().uiState(-180.0f, 0.0f, rate / 2.0f, false, rate));
  ui.drain();
  // The view rebuilds its analyser for the rate on its own thread.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const std::vector<float> audio = TwoTones(256, rate);
  // 8-aligned, as a host's event buffer is.
  const std::vector<uint8_t> bytes = ui.messages().rawAudio(audio);
  std::vector<uint64_t> message((bytes.size() + 7) / 8);
  std::memcpy(message.data(), bytes.data(), bytes.size());
  const LV2UI_Descriptor* descriptor = ui.descriptor(0);
  const uint32_t transfer = ui.urids().atom_eventTransfer;
  // The benchmark's thread stands in for the host thread, which is idle.
  for (auto _ : state) {
    descriptor->port_event(ui.instance(), 1, static_cast<uint32_t>(bytes.size()), transfer, message.data());
  }
  // Items are frames: the cost per second of audio is the rate over items per second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 256);
  ui.cleanup();
}
BENCHMARK(BM_PortEventRawAudio256)->Arg(48000)->Arg(192000)->ArgName("rate");

// The least any intake can do with those floats: split them into two channels.
void BM_BareLoop256(benchmark::State& state) {
  const std::vector<float> audio = TwoTones(256);
  std::vector<float> left(4800), right(4800);
  size_t at = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < 256; ++i) {
      left[at] = audio[2 * i];
      right[at] = audio[2 * i + 1];
      at = at + 1 == left.size() ? 0 : at + 1;
    }
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 256);
}
BENCHMARK(BM_BareLoop256);

}  // namespace
