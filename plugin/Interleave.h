// Interleaving of one raw-audio piece: frame i of the two channels goes to
// elements 2i (left) and 2i + 1 (right) of the staging buffer.
#pragma once

#include <cstdint>

namespace korvane {

/// Interleaves with the processor's baseline vector instructions.
void interleave_portable(float* __restrict out, const float* __restrict left, const float* __restrict right,
                         uint32_t frames);
/// Interleaves with AVX: twice the bytes per store. Only where avx_available().
void interleave_avx(float* __restrict out, const float* __restrict left, const float* __restrict right,
                    uint32_t frames);
/// True when this processor runs interleave_avx.
bool avx_available();

using InterleaveFunction = void (*)(float* __restrict, const float* __restrict, const float* __restrict,
                                    uint32_t);

/// The fastest interleave this processor runs; chosen once, outside the audio thread.
InterleaveFunction best_interleave();

}  // namespace korvane
