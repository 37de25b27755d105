// The analyser's per-frame and per-frame-drawn costs, each beside a bare
// baseline in the same run: the intake beside a loop that only stores the
// two samples in two rings, ComputeSpectrum beside the bare transform of the
// same plan, and the point reduction and the trace shading on their own.
#include "support/SpectrumProbe.h"
#include "ui/analysis/Spectrum.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

namespace {

using P = SpectrumProbe;

constexpr int kN = 4800;
constexpr double kRate = 48000.0;

std::unique_ptr<Spectrum> At48k() { return std::make_unique<Spectrum>(kN, kRate, 60.0f, 3, ""); }

// A signal with some life in it: a sine at 1 kHz and a little of 7.3 kHz.
float Signal(long n) {
  const double t = static_cast<double>(n) / kRate;
  return static_cast<float>(0.5 * std::sin(6.283185307179586 * 1000.0 * t) +
                            0.01 * std::sin(6.283185307179586 * 7300.0 * t));
}

// ---------------------------------------------------------------------------
// Intake, per frame
// ---------------------------------------------------------------------------

void BM_EvaluateSample(benchmark::State& state) {
  const auto s = At48k();
  std::vector<float> left(kN), right(kN);
  for (int i = 0; i < kN; ++i) {
    left[i] = Signal(i);
    right[i] = -left[i];
  }
  for (auto _ : state) {
    // One hop of frames, then the queue is emptied as the interface thread
    // would, so that every analysis moment copies its window.
    for (int h = 0; h < kN; h += s->HopLength()) {
      for (int i = h; i < h + s->HopLength(); ++i) {
        s->EvaluateSample(left[i], right[i]);
      }
      P::PopReadySlot(*s);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kN);
}
BENCHMARK(BM_EvaluateSample);

void BM_EvaluateSamples(benchmark::State& state) {
  const auto s = At48k();
  const int batch = static_cast<int>(state.range(0));
  std::vector<float> frames(2 * kN);
  for (int i = 0; i < kN; ++i) {
    frames[2 * i] = Signal(i);
    frames[2 * i + 1] = -frames[2 * i];
  }
  int queued = 0;
  for (auto _ : state) {
    // Messages of `batch` frames; the queue is emptied once per hop.
    for (int i = 0; i < kN; i += batch) {
      s->EvaluateSamples(frames.data() + 2 * i, std::min(batch, kN - i));
      if ((queued += batch) >= s->HopLength()) {
        queued = 0;
        while (P::QueueLength(*s) > 0) {
          P::PopReadySlot(*s);
        }
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kN);
}
// Frames per message: a typical host cycle of 256, and 1600.
BENCHMARK(BM_EvaluateSamples)->ArgName("frames")->Arg(256)->Arg(1600);

void BM_RingStoreOnly(benchmark::State& state) {
  std::unique_ptr<float[]> ringLeft(new float[kN]()), ringRight(new float[kN]());
  std::vector<float> left(kN), right(kN);
  for (int i = 0; i < kN; ++i) {
    left[i] = Signal(i);
    right[i] = -left[i];
  }
  int pos = 0;
  for (auto _ : state) {
    for (int i = 0; i < kN; ++i) {
      ringLeft[pos] = left[i];
      ringRight[pos] = right[i];
      if (++pos == kN) {
        pos = 0;
      }
      benchmark::ClobberMemory();
    }
  }
  benchmark::DoNotOptimize(ringLeft.get());
  benchmark::DoNotOptimize(ringRight.get());
  state.SetItemsProcessed(state.iterations() * kN);
}
BENCHMARK(BM_RingStoreOnly);

// The same two stores behind a call per frame, with the position kept in
// the object between calls, as any per-frame entry point keeps it.
struct BareRings {
  std::unique_ptr<float[]> left{new float[kN]()};
  std::unique_ptr<float[]> right{new float[kN]()};
  int pos = 0;

  [[gnu::noinline]] void Store(float l, float r) {
    left[pos] = l;
    right[pos] = r;
    if (++pos == kN) {
      pos = 0;
    }
  }
};

void BM_RingStoreCalled(benchmark::State& state) {
  BareRings rings;
  std::vector<float> left(kN), right(kN);
  for (int i = 0; i < kN; ++i) {
    left[i] = Signal(i);
    right[i] = -left[i];
  }
  for (auto _ : state) {
    for (int i = 0; i < kN; ++i) {
      rings.Store(left[i], right[i]);
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(rings.left.get());
  state.SetItemsProcessed(state.iterations() * kN);
}
BENCHMARK(BM_RingStoreCalled);

// ---------------------------------------------------------------------------
// One analysis at N = 4800
// ---------------------------------------------------------------------------

void BM_ComputeSpectrum(benchmark::State& state) {
  const auto s = At48k();
  std::vector<float> window(kN);
  for (int i = 0; i < kN; ++i) {
    window[i] = Signal(i);
  }
  const std::span<float> levels = P::Levels(*s).left;
  for (auto _ : state) {
    P::ComputeSpectrum(*s, window, levels);
    benchmark::DoNotOptimize(levels[100]);
  }
}
BENCHMARK(BM_ComputeSpectrum);

void BM_FftwExecuteBare(benchmark::State& state) {
  const auto s = At48k();
  const std::span<double> in = P::FftInput(*s);
  for (int i = 0; i < kN; ++i) {
    in[i] = Signal(i);
  }
  for (auto _ : state) {
    fftw_execute(P::Plan(*s));
    benchmark::DoNotOptimize(P::FftOutput(*s)[100][0]);
  }
}
BENCHMARK(BM_FftwExecuteBare);

// ---------------------------------------------------------------------------
// Once per drawn frame
// ---------------------------------------------------------------------------

void BM_CoalescePoints(benchmark::State& state) {
  const auto s = At48k();
  std::vector<float> window(kN);
  for (int i = 0; i < kN; ++i) {
    window[i] = Signal(i);
  }
  P::ComputeSpectrum(*s, window, P::Levels(*s).left);
  P::ComputeSpectrum(*s, window, P::Levels(*s).right);
  s->SetFrequency(state.range(1) != 0);
  P::InitializeFrequency(*s);
  s->SetWidth(24000.0f);
  const int width = static_cast<int>(state.range(0));
  for (auto _ : state) {
    P::CoalesceBins(*s, width);
    benchmark::DoNotOptimize(P::PointCount(*s));
  }
  state.counters["points"] = P::PointCount(*s);
}
BENCHMARK(BM_CoalescePoints)
    ->ArgNames({"columns", "log"})
    ->Args({800, 0})
    ->Args({800, 1})
    ->Args({1920, 0})
    ->Args({1920, 1});

void BM_ShadeGraph(benchmark::State& state) {
  const auto s = At48k();
  const std::span<float> block = P::ShownTrace(*s).left;
  for (int i = 0; i < kN; ++i) {
    block[i] = Signal(i);
  }
  for (auto _ : state) {
    P::ShadeGraph(*s, block, 800, 200);
    benchmark::DoNotOptimize(P::TraceShade(*s)[100]);
  }
}
BENCHMARK(BM_ShadeGraph);

// ---------------------------------------------------------------------------
// One plan with planner flags 0 (FFTW_MEASURE), with nothing learnt before
// ---------------------------------------------------------------------------

void BM_PlanMeasure(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  double* in = fftw_alloc_real(n);
  fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
  for (auto _ : state) {
    fftw_forget_wisdom();
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in, out, 0);
    benchmark::DoNotOptimize(plan);
    state.PauseTiming();
    fftw_destroy_plan(plan);
    state.ResumeTiming();
  }
  fftw_free(out);
  fftw_free(in);
}
// 48 kHz, 96 kHz and 192 kHz.
BENCHMARK(BM_PlanMeasure)->Arg(4800)->Arg(9600)->Arg(19200)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same plan again in a process that has made it once: what a second
// interface opened in the same host pays.
void BM_PlanRemembered(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  double* in = fftw_alloc_real(n);
  fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
  fftw_destroy_plan(fftw_plan_dft_r2c_1d(n, in, out, 0));
  for (auto _ : state) {
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in, out, 0);
    benchmark::DoNotOptimize(plan);
    state.PauseTiming();
    fftw_destroy_plan(plan);
    state.ResumeTiming();
  }
  fftw_free(out);
  fftw_free(in);
}
BENCHMARK(BM_PlanRemembered)->Arg(4800)->Arg(9600)->Arg(19200)->Unit(benchmark::kMicrosecond);

}  // namespace
