// The interface's two costs per display frame:
//   - one whole Spectrum::Render of an 800 x 600 view on the interface
//     thread, under llvmpipe (the renderer's own work finished by glFinish
//     inside the timing, since with a software renderer it is CPU too), with
//     and without a window to analyse in that frame;
//   - on the host thread, port_event for one raw-audio message of 256
//     frames through the loaded module, beside a bare loop that only
//     de-interleaves the same floats.
// Needs a display: run it through tests/support/with-xvfb.sh --refresh-60.
#include "host/UIHost.h"
#include "support/GLTestContext.h"
#include "ui/analysis/Spectrum.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr double kRate = 48000.0;

// Interleaved stereo frames of 1 kHz left and 5 kHz right at -20 dBFS,
// continuing from frame `first`.
std::vector<float> TwoTones(int frames, long first = 0) {
  std::vector<float> v(2 * static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(first + i) / kRate;
    v[2 * static_cast<size_t>(i)] = 0.1f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * t));
    v[2 * static_cast<size_t>(i) + 1] =
        0.1f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 5000.0 * t));
  }
  return v;
}

// A Spectrum as the interface builds it, drawing into an 800 x 600 window.
struct RenderFixture {
  RenderFixture() : context(800, 600), spectrum(4800, kRate, 60.0f, 3, KORVANE_BUNDLE_DIR) {
    spectrum.GLInit();
    spectrum.SetdBLimits(-180.0f, 0.0f);
    spectrum.SetWidth(24000.0f);
    spectrum.SetFrequency(false);
    // A full trace block and a few windows, so every band has something to draw.
    const std::vector<float> audio = TwoTones(3 * 4800);
    spectrum.EvaluateSamples(audio.data(), 3 * 4800);
    glViewport(0, 0, 800, 600);
    spectrum.Render();
    glFinish();
  }
  ~RenderFixture() { spectrum.GLDestroy(); }

  korvane::test::GLTestContext context;
  Spectrum spectrum;
};

void BM_Render800x600(benchmark::State& state) {
  RenderFixture f;
  for (auto _ : state) {
    glViewport(0, 0, 800, 600);
    f.spectrum.Render();
    glFinish();
  }
}
BENCHMARK(BM_Render800x600)->Unit(benchmark::kMillisecond);

// As at 60 frames a second with 30 windows a second: half the frames
// analyse one window of both channels. Here every frame does, the worst case.
void BM_Render800x600WithAnalysis(benchmark::State& state) {
  RenderFixture f;
  const std::vector<float> hop = TwoTones(1600);
  for (auto _ : state) {
    state.PauseTiming();
    f.spectrum.EvaluateSamples(hop.data(), 1600);  // one analysis moment
    state.ResumeTiming();
    glViewport(0, 0, 800, 600);
    f.spectrum.Render();
    glFinish();
  }
}
BENCHMARK(BM_Render800x600WithAnalysis)->Unit(benchmark::kMillisecond);

// port_event on a live interface, called as the host's thread calls it.
void BM_PortEventRawAudio256(benchmark::State& state) {
  korvane::test::UIHost ui;
  if (!ui.instantiate()) {
    state.SkipWithError("no interface");
    return;
  }
  ui.portEvent(ui.messages().uiState(-180.0f, 0.0f, 24000.0f, false, 48000.0f));
  ui.drain();
  const std::vector<float> audio = TwoTones(256);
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
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 256);
  ui.cleanup();
}
BENCHMARK(BM_PortEventRawAudio256);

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
