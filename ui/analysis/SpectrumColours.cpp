// Spectrum: the colour scheme and the brightness shading of the trace.
#include "ui/analysis/Spectrum.h"

#include <cmath>
#include <cstddef>

glm::vec4 hsv2rgba(float h, float s, float v, float a) {
  if (s == 0.0f) {
    return glm::vec4(v, v, v, a);
  }
  const float h6 = h * 0.016666668f;
  const float sector = std::floor(h6);
  const float f = h6 - sector;
  const float p = (1.0f - s) * v;
  const float q = (1.0f - s * f) * v;
  const float t = (1.0f - s * (1.0f - f)) * v;
  // Compared as floats: a huge or NaN hue has no integer sector, and such
  // hues fall to the red sector like 0, negative sectors and 6 and above.
  if (sector == 1.0f) return glm::vec4(q, v, p, a);
  if (sector == 2.0f) return glm::vec4(p, v, t, a);
  if (sector == 3.0f) return glm::vec4(p, q, v, a);
  if (sector == 4.0f) return glm::vec4(t, p, v, a);
  if (sector == 5.0f) return glm::vec4(v, p, q, a);
  return glm::vec4(v, t, p, a);
}

void Spectrum::SetColors(float hue) {
  float complement = hue + 180.0f;
  if (complement >= 360.0f) {
    complement -= 360.0f;
  }
  colours[0] = hsv2rgba(hue, 1.0f, 0.125f, 1.0f);           // left trace, wide pass
  colours[1] = hsv2rgba(hue, 1.0f, 1.0f, 1.0f);             // left trace, narrow; waterfall left
  colours[2] = hsv2rgba(complement, 1.0f, 0.125f, 1.0f);    // right trace, wide pass
  colours[3] = hsv2rgba(complement, 1.0f, 1.0f, 1.0f);      // right trace, narrow; waterfall right
  colours[4] = hsv2rgba(hue, 1.0f, 0.25f, 1.0f);            // left spectrum line, wide pass
  colours[5] = hsv2rgba(hue, 1.0f, 0.5f, 1.0f);             // left spectrum line, narrow pass
  colours[6] = hsv2rgba(complement, 1.0f, 0.25f, 1.0f);     // right spectrum line, wide pass
  colours[7] = hsv2rgba(complement, 1.0f, 0.5f, 1.0f);      // right spectrum line, narrow pass
  colours[8] = hsv2rgba(hue, 1.0f, 0.5f, 1.0f);             // left filled area
  colours[9] = hsv2rgba(complement, 1.0f, 0.5f, 1.0f);      // right filled area
  heldColours[0] = hsv2rgba(hue, 1.0f, 0.4f, 1.0f);         // left held maxima
  heldColours[1] = hsv2rgba(complement, 1.0f, 0.4f, 1.0f);  // right held maxima
}

void Spectrum::ShadeGraph(std::span<const float> block, int width, int height) {
  const float* s = block.data();
  const int N = fftSize;
  // One sample step counts kx pixels across, one unit of amplitude ky up.
  const float kx = static_cast<float>(width) / static_cast<float>(N);
  const float ky = (static_cast<float>(height) * 0.5f) / 5.0f;
  float* slope = traceSlope.get();
  for (int i = 0; i < N - 1; ++i) {
    slope[i] = (s[i + 1] - s[i]) * ky;
  }

  // A segment's shade is the cosine of its angle to the horizontal, at
  // least 0.1 (a NaN from a zero-width band or a non-finite sample too);
  // a sample where the trace turns is drawn 30 % brighter.
  // Vertex indices in the array's own size type: 2N - 1 of them.
  const auto segments = static_cast<std::size_t>(N - 1);
  float shade = 1.0f;
  for (std::size_t i = 0; i < segments; ++i) {
    traceY[2 * i] = s[i];
    traceY[2 * i + 1] = (s[i] + s[i + 1]) * 0.5f;
    shade = kx / std::sqrt(slope[i] * slope[i] + kx * kx);
    if (!(shade >= 0.1f)) {
      shade = 0.1f;
    }
    if (i == 0) {
      traceShade[0] = shade;
      traceShade[1] = shade;
    } else {
      traceShade[2 * i] = slope[i] * slope[i - 1] < 0.0f ? shade * 1.3f : shade;
      traceShade[2 * i + 1] = shade;
    }
  }
  traceY[2 * segments] = s[segments];
  traceShade[2 * segments] = shade;
}
