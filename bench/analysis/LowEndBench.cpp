// The view thread's analysis per second of audio, at 48 and 192 kHz, as
// before the low end was resolved (the short window's transform of both
// channels at each of the 30 moments a second) and as it is now (that, and
// the longer windows' decimation, transforms and stitching), side by side
// in one run: the ratio of the two is the figure that counts.
#include "support/SpectrumProbe.h"
#include "ui/analysis/MultiResolution.h"
#include "ui/analysis/Spectrum.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace {

using P = SpectrumProbe;

// A second of a bass note, a mid tone and a little noise-like high tone.
std::vector<float> OneSecond(double rate) {
  std::vector<float> samples(static_cast<std::size_t>(rate));
  for (std::size_t n = 0; n < samples.size(); ++n) {
    const double t = static_cast<double>(n) / rate;
    samples[n] = static_cast<float>(0.3 * std::sin(6.283185307179586 * 55.0 * t) +
                                    0.2 * std::sin(6.283185307179586 * 440.0 * t) +
                                    0.01 * std::sin(6.283185307179586 * 7300.0 * t));
  }
  return samples;
}

// state.range(0): the sample rate in Hz; state.range(1): 0 as before, 1 as now.
void BM_AnalysisPerSecondOfAudio(benchmark::State& state) {
  const auto rate = static_cast<double>(state.range(0));
  const bool lowEnd = state.range(1) != 0;
  const int n = static_cast<int>(static_cast<float>(rate) / 10.0f);
  const int hop = n / 3;
  Spectrum s(n, rate, 60.0f, 3, "");
  MultiResolution left(n, rate);
  MultiResolution right(n, rate);
  const std::vector<float> audio = OneSecond(rate);
  const auto bins = static_cast<std::size_t>(n / 2 + 1);
  std::vector<float> levelsLeft(bins);
  std::vector<float> levelsRight(bins);
  std::vector<float> curveLeft(static_cast<std::size_t>(left.PointCount()));
  std::vector<float> curveRight(curveLeft.size());
  const auto window = static_cast<std::size_t>(n);
  for (auto _ : state) {
    // Each moment's window ends at the moment; the two channels differ by
    // a hop so that neither transform is a copy of the other.
    for (std::size_t end = window + hop; end <= audio.size(); end += static_cast<std::size_t>(hop)) {
      const std::span<const float> l(audio.data() + end - window, window);
      const std::span<const float> r(audio.data() + end - window - hop, window);
      P::ComputeSpectrum(s, l, levelsLeft);
      P::ComputeSpectrum(s, r, levelsRight);
      if (lowEnd) {
        left.Push(l.last(static_cast<std::size_t>(hop)));
        right.Push(r.last(static_cast<std::size_t>(hop)));
        left.Stitch(levelsLeft, curveLeft);
        right.Stitch(levelsRight, curveRight);
      }
      benchmark::DoNotOptimize(levelsLeft[10]);
      benchmark::DoNotOptimize(curveRight[10]);
    }
  }
  state.SetLabel(lowEnd ? "with the low end resolved" : "short window alone");
}
BENCHMARK(BM_AnalysisPerSecondOfAudio)
    ->ArgNames({"rate", "lowend"})
    ->Args({48000, 0})
    ->Args({48000, 1})
    ->Args({192000, 0})
    ->Args({192000, 1})
    ->Unit(benchmark::kMillisecond);

// The frame's part of it: the reduction to one point per column of an
// 800-pixel band on the logarithmic axis, of the bins alone as before
// (state.range(0) 0) and of the curves, finer below 1 kHz, as now (1).
void BM_ReductionPerFrame(benchmark::State& state) {
  const bool curves = state.range(0) != 0;
  Spectrum s(4800, 48000.0, 60.0f, 3, "");
  s.SetFrequency(true);
  P::UpdateFrequencyAxis(s);
  const std::vector<float> audio = OneSecond(48000.0);
  std::vector<float> frames(2 * audio.size());
  for (std::size_t i = 0; i < audio.size(); ++i) {
    frames[2 * i] = audio[i];
    frames[2 * i + 1] = audio[i];
  }
  for (std::size_t at = 0; at < audio.size(); at += 1600) {
    s.EvaluateSamples(frames.data() + 2 * at, 1600);
    P::ConsumeSlots(s);
  }
  for (auto _ : state) {
    if (curves) {
      P::CoalescePoints(s, 800);
    } else {
      P::CoalesceBins(s, 800);
    }
    benchmark::DoNotOptimize(P::PointCount(s));
  }
  state.SetLabel(curves ? "the curves" : "the bins alone");
}
BENCHMARK(BM_ReductionPerFrame)->ArgName("curves")->Arg(0)->Arg(1);

}  // namespace
