#include "plugin/Interleave.h"

#include <immintrin.h>

#include <cstddef>

namespace korvane {

// The staging buffer is ours, so the pointers never alias; the loop is
// marked for the vectoriser, which turns it into unpack-and-store
// instructions at any optimisation level.
void interleave_portable(float* __restrict out, const float* __restrict left, const float* __restrict right,
                         uint32_t frames) {
#pragma omp simd
  for (size_t i = 0; i < frames; ++i) {
    out[2 * i] = left[i];
    out[2 * i + 1] = right[i];
  }
}

// Eight frames per step: the unpacks pair the channels within each 128-bit
// lane, the lane permutes put the pairs back in frame order.
__attribute__((target("avx"))) void interleave_avx(float* __restrict out, const float* __restrict left,
                                                   const float* __restrict right, uint32_t frames) {
  size_t i = 0;
  for (; i + 8 <= frames; i += 8) {
    const __m256 l = _mm256_loadu_ps(left + i);
    const __m256 r = _mm256_loadu_ps(right + i);
    const __m256 low = _mm256_unpacklo_ps(l, r);   // frames 0, 1 | 4, 5
    const __m256 high = _mm256_unpackhi_ps(l, r);  // frames 2, 3 | 6, 7
    _mm256_storeu_ps(out + 2 * i, _mm256_permute2f128_ps(low, high, 0x20));
    _mm256_storeu_ps(out + 2 * i + 8, _mm256_permute2f128_ps(low, high, 0x31));
  }
  for (; i < frames; ++i) {
    out[2 * i] = left[i];
    out[2 * i + 1] = right[i];
  }
}

bool avx_available() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx");
}

InterleaveFunction best_interleave() { return avx_available() ? interleave_avx : interleave_portable; }

}  // namespace korvane
