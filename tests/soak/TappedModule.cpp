// Linked into korvane_ui_tapped only: the two intake calls of the Spectrum,
// wrapped by the linker (-Wl,--wrap), count and digest the frames they are
// given and then run the real code. Host thread, one port event at a time.
#include "FrameTap.h"

class Spectrum;

namespace {

korvane::test::FrameTapCounts counts;

}  // namespace

// The mangled names of Spectrum::EvaluateSample(float, float) and
// Spectrum::EvaluateSamples(const float*, int); a member function takes its
// object as the first argument.
extern "C" {
void __real__ZN8Spectrum14EvaluateSampleEff(Spectrum* self, float left, float right);
void __real__ZN8Spectrum15EvaluateSamplesEPKfi(Spectrum* self, const float* frames, int count);

void __wrap__ZN8Spectrum14EvaluateSampleEff(Spectrum* self, float left, float right) {
  counts.digest.store(
      korvane::test::FrameDigest::add(counts.digest.load(std::memory_order_relaxed), left, right),
      std::memory_order_relaxed);
  counts.frames.fetch_add(1, std::memory_order_relaxed);
  counts.calls.fetch_add(1, std::memory_order_relaxed);
  __real__ZN8Spectrum14EvaluateSampleEff(self, left, right);
}

void __wrap__ZN8Spectrum15EvaluateSamplesEPKfi(Spectrum* self, const float* frames, int count) {
  if (count > 0) {
    const uint64_t n = static_cast<uint64_t>(count);
    counts.digest.store(
        korvane::test::FrameDigest::addInterleaved(counts.digest.load(std::memory_order_relaxed), frames, n),
        std::memory_order_relaxed);
    counts.frames.fetch_add(n, std::memory_order_relaxed);
  }
  counts.calls.fetch_add(1, std::memory_order_relaxed);
  __real__ZN8Spectrum15EvaluateSamplesEPKfi(self, frames, count);
}
}

extern "C" __attribute__((visibility("default"))) korvane::test::FrameTapCounts* korvane_frame_tap() {
  return &counts;
}
