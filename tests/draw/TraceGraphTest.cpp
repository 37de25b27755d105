// TGraph against the drawing it replaced: the view's trace (both channels,
// the wide and the thin pass, the brightness the view gives each vertex)
// drawn by TGraph and by OpenGL line strips with additive blending, into a
// band cleared to opaque black as the view does, compared pixel by pixel.
//
// The two cannot be equal to the bit. OpenGL rounds each fragment's colour
// to 8 bits before adding it; TGraph does the same for a run of pixels of
// one brightness, but where the brightness changes along a run (at the
// points where the trace turns) it adds in float and rounds once, so a
// pixel crossed by many fragments may move by a few levels. And the
// rasteriser's sub-pixel edges (fixed-point vertices, its tie rules at
// centres that lie on an edge or a diamond's) put a stroke a pixel aside
// where it passes that close. What must hold is the picture: few pixels
// differ by more than 16 levels, the band's brightness is the same within
// a percent, no pixel is saturated in one picture and far from it in the
// other, and a flat line is the same to the bit.
#include "DrawTestSupport.h"
#include "support/GLTestContext.h"
#include "ui/analysis/Spectrum.h"
#include "ui/draw/GraphSupport.h"
#include "ui/draw/ShadedStrip.h"
#include "ui/draw/TGraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace korvane::test {
namespace {

// The line-strip drawing TGraph replaced: one strip drawn twice, a
// brightness per vertex scaling the pass's colour, into a band of -1 .. 1.
class StripReference {
 public:
  explicit StripReference(int count) : strip(count, "reference") {}

  void Draw(const std::vector<float>& y, const std::vector<float>& v, const glm::vec4 (&colours)[2],
            const float (&widths)[2]) {
    strip.Draw(y.data(), v.data(), static_cast<int>(y.size()), GraphProjection(1.0f, 1.0f, -1.0f), colours,
               widths);
  }

 private:
  ShadedStrip strip;
};

// The vertices the view makes of a block of samples for a band of width x
// height: every sample and the midpoint to the next, shaded by the cosine
// of the segment's angle (at least 0.1) and 30 % brighter where it turns.
struct Vertices {
  std::vector<float> y;
  std::vector<float> shade;
};

Vertices Shaded(const std::vector<float>& s, int width, int height) {
  const size_t N = s.size();
  const float kx = static_cast<float>(width) / static_cast<float>(N);
  const float ky = static_cast<float>(height) * 0.5f / 5.0f;
  Vertices out{std::vector<float>(2 * N - 1), std::vector<float>(2 * N - 1)};
  for (size_t k = 0; k < 2 * N - 1; ++k) {
    const size_t i = k / 2;
    const size_t segment = std::min(i, N - 2);
    const float rise = (s[segment + 1] - s[segment]) * ky;
    float shade = std::max(kx / std::sqrt(rise * rise + kx * kx), 0.1f);
    const bool turns = k % 2 == 0 && i > 0 && i < N - 1 && rise * (s[i] - s[i - 1]) < 0.0f;
    out.y[k] = k % 2 == 0 ? s[i] : 0.5f * (s[i] + s[i + 1]);
    out.shade[k] = turns ? shade * 1.3f : shade;
  }
  return out;
}

enum class Signal { Sine, Square, Noise };

struct TraceCase {
  const char* name;
  Signal signal;
  double frequency;  // Hz (the square's and the sine's)
  double amplitude;  // full scale 1; the band shows -1 .. 1
  int N;             // samples per block: a tenth of a second
  friend void PrintTo(const TraceCase& c, std::ostream* out) { *out << c.name; }
};

// Left: the case's signal; right: the same at a quarter period later and
// 0.6 times as loud, so that the two channels cross.
std::vector<float> Samples(const TraceCase& c, int channel) {
  const double rate = c.N * 10.0;
  const double phase = channel == 0 ? 0.0 : 0.5 * std::numbers::pi;
  const double gain = channel == 0 ? c.amplitude : 0.6 * c.amplitude;
  std::vector<float> s(static_cast<size_t>(c.N));
  TestNoise noise(12345u + static_cast<std::uint32_t>(channel));
  for (int i = 0; i < c.N; ++i) {
    const double a = 2.0 * std::numbers::pi * c.frequency * i / rate + phase;
    double v = 0.0;
    switch (c.signal) {
      case Signal::Sine:
        v = std::sin(a);
        break;
      case Signal::Square:
        v = std::sin(a) >= 0.0 ? 1.0 : -1.0;
        break;
      case Signal::Noise:
        v = static_cast<double>(noise.Next()) * 2.0 - 1.0;
        break;
    }
    s[static_cast<size_t>(i)] = static_cast<float>(gain * v);
  }
  return s;
}

struct Size {
  int width;
  int height;
  float scale;  // line widths 3 x scale and 1 x scale (rounded to whole pixels)
  friend void PrintTo(const Size& s, std::ostream* out) {
    *out << s.width << "x" << s.height << " x" << s.scale;
  }
};

struct Comparison {
  int lit = 0;      // pixels lit in either picture
  int differ = 0;   // pixels that differ at all
  int largest = 0;  // largest channel difference where both are lit, in 8-bit levels
  int far = 0;      // pixels whose channels differ by more than 16 levels
  int inner = 0;    // largest channel difference where a pixel and its eight neighbours are lit in both
  double brightness[2] = {0.0, 0.0};  // sums of all channels: reference, TGraph
  int saturation = 0;                 // a channel at 250 or more in one, below 200 in the other
};

Comparison Compare(const Image& reference, const Image& drawn) {
  Comparison c;
  auto lit = [](const std::array<std::uint8_t, 4>& p) { return p[0] != 0 || p[1] != 0 || p[2] != 0; };
  for (int y = 0; y < reference.height(); ++y) {
    for (int x = 0; x < reference.width(); ++x) {
      const auto a = reference.at(x, y);
      const auto b = drawn.at(x, y);
      if (lit(a) || lit(b)) {
        ++c.lit;
      }
      int largest = 0;
      for (int k = 0; k < 3; ++k) {
        largest = std::max(largest, std::abs(a[k] - b[k]));
        c.brightness[0] += a[k];
        c.brightness[1] += b[k];
        if ((a[k] >= 250 && b[k] < 200) || (b[k] >= 250 && a[k] < 200)) {
          ++c.saturation;
        }
      }
      c.differ += largest != 0 ? 1 : 0;
      c.far += largest > 16 ? 1 : 0;
      if (lit(a) && lit(b)) {
        c.largest = std::max(c.largest, largest);
      }
    }
  }
  return c;
}

class TraceGraph : public DrawTest, public ::testing::WithParamInterface<std::tuple<TraceCase, Size>> {};

TEST_P(TraceGraph, DrawsTheLineStripsPicture) {
  const auto& [c, size] = GetParam();
  Target(size.width, size.height);
  const int count = 2 * c.N - 1;
  StripReference reference(count);
  TGraph graph(count);
  graph.SetLimits(1.0f, -1.0f);
  const float widths[2] = {3.0f * size.scale, 1.0f * size.scale};
  graph.SetLineWidths(widths[0], widths[1]);
  const glm::vec4 colours[2][2] = {
      {hsv2rgba(30.0f, 1.0f, 0.125f, 1.0f), hsv2rgba(30.0f, 1.0f, 1.0f, 1.0f)},
      {hsv2rgba(210.0f, 1.0f, 0.125f, 1.0f), hsv2rgba(210.0f, 1.0f, 1.0f, 1.0f)}};
  Vertices channels[2];
  for (int channel = 0; channel < 2; ++channel) {
    channels[channel] = Shaded(Samples(c, channel), size.width, size.height);
  }

  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  for (int channel = 0; channel < 2; ++channel) {
    reference.Draw(channels[channel].y, channels[channel].shade, colours[channel], widths);
  }
  const Image expected(size.width, size.height);

  glClear(GL_COLOR_BUFFER_BIT);
  for (int channel = 0; channel < 2; ++channel) {
    graph.SetColors(colours[channel][0], colours[channel][1]);
    graph.SetValue(channels[channel].shade.data(), count);
    graph.Draw(channels[channel].y.data(), count);
  }
  const Image drawn(size.width, size.height);

  // Drawn as line strips (where a GPU rasterises), TGraph is the very
  // drawing it replaced.
  TGraph strips(count, TGraph::Form::Strips);
  strips.SetLimits(1.0f, -1.0f);
  strips.SetLineWidths(widths[0], widths[1]);
  glClear(GL_COLOR_BUFFER_BIT);
  for (int channel = 0; channel < 2; ++channel) {
    strips.SetColors(colours[channel][0], colours[channel][1]);
    strips.SetValue(channels[channel].shade.data(), count);
    strips.Draw(channels[channel].y.data(), count);
  }
  EXPECT_EQ(Compare(expected, Image(size.width, size.height)).differ, 0);
  glDisable(GL_BLEND);

  const Comparison r = Compare(expected, drawn);
  const double pixels = static_cast<double>(size.width) * size.height;
  const double differ = r.differ / std::max(1.0, static_cast<double>(r.lit));
  const double far = r.far / std::max(1.0, static_cast<double>(r.lit));
  const double saturation = r.saturation / std::max(1.0, static_cast<double>(r.lit));
  const double brightness = r.brightness[0] > 0.0 ? r.brightness[1] / r.brightness[0] - 1.0 : 0.0;
  std::printf(
      "%-10s %4dx%-4d x%.0f  lit %6.2f %%  differ %6.3f %% of lit  largest %3d  far %6.3f %%  "
      "brightness "
      "%+7.3f %%  "
      "saturation %6.3f %%\n",
      c.name, size.width, size.height, static_cast<double>(size.scale), 100.0 * r.lit / pixels,
      100.0 * differ, r.largest, 100.0 * far, 100.0 * brightness, 100.0 * saturation);
  EXPECT_GT(r.lit, 0);
  // A flat line meets no edge case: every pixel is the same.
  if (c.amplitude == 0.0) {
    EXPECT_EQ(r.differ, 0);
  }
  // Measured at most 2.1 % (a sine of 10 kHz at 400 x 133: the
  // rasteriser's fixed-point vertices put a thin stroke a pixel aside where
  // it passes a pixel's edge or diamond within 1/256 of a pixel), 0 to 1.2
  // % for the rest.
  EXPECT_LE(far, 0.025);
  // Measured within 0.6 %: where the brightness changes along a run of
  // pixels, TGraph rounds the sum of the fragments, not each one.
  EXPECT_LE(std::abs(brightness), 0.01);
  // Measured at most 0.1 % of the lit pixels.
  EXPECT_LE(saturation, 0.0015);
}

// Samples a host or a broken source may hand over: a segment with a
// non-finite end is left out, one that reaches far beyond the limits is
// clipped to the band, and nothing is drawn outside it.
TEST_F(DrawTest, TGraphLeavesOutNonFiniteSegmentsAndClipsHugeOnes) {
  Target(200, 100);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> y = {0.0f, nan, 0.0f, 0.5f, 1e30f, -1e30f, inf, -inf, 0.5f, 0.5f};
  const int n = static_cast<int>(y.size());
  TGraph graph(n);
  graph.SetLimits(1.0f, -1.0f);
  graph.SetLineWidths(3.0f, 1.0f);
  graph.SetColors(glm::vec4(1.0f, 0.0f, 0.0f, 1.0f), glm::vec4(0.0f, 1.0f, 0.0f, 1.0f));
  const std::vector<float> shade(static_cast<size_t>(n), 1.0f);
  graph.SetValue(shade.data(), n);
  graph.Draw(y.data(), n);
  const Image image(200, 100);
  // 0 to NaN to 0: nothing in the first two ninths of the width.
  EXPECT_TRUE(image.litBox(0, 0, 40, 99).empty()) << image.litBox(0, 0, 40, 99);
  // 0 to 0.5, then up past the top and down past the bottom: lit.
  EXPECT_FALSE(image.litBox(50, 0, 110, 99).empty());
  // The last segment, flat at 0.5 (y = 75.0: rows 73.5 to 76.5), after the infinite ones.
  EXPECT_EQ(image.litRows(190, 0, 99), (std::set<int>{73, 74, 75}));
}

INSTANTIATE_TEST_SUITE_P(
    Traces, TraceGraph,
    ::testing::Combine(::testing::Values(TraceCase{"Sine100", Signal::Sine, 100.0, 0.8, 4800},
                                         TraceCase{"Sine3k", Signal::Sine, 3000.0, 0.8, 4800},
                                         TraceCase{"Sine10k", Signal::Sine, 10000.0, 0.8, 4800},
                                         TraceCase{"Sine3k192", Signal::Sine, 3000.0, 0.8, 19200},
                                         TraceCase{"Silence", Signal::Sine, 0.0, 0.0, 4800},
                                         TraceCase{"Square", Signal::Square, 1000.0, 1.0, 4800},
                                         TraceCase{"Clipped", Signal::Sine, 1000.0, 1.5, 4800},
                                         TraceCase{"Noise", Signal::Noise, 0.0, 0.5, 4800}),
                       ::testing::Values(Size{400, 133, 1.0f}, Size{1064, 192, 1.0f}, Size{1920, 360, 1.0f},
                                         Size{800, 266, 2.0f}, Size{600, 200, 1.5f})),
    [](const auto& info) {
      const Size& s = std::get<1>(info.param);
      const auto tenths = static_cast<int>(std::lround(s.scale * 10.0f));
      return std::string(std::get<0>(info.param).name) + "_" + std::to_string(s.width) + "x" +
             std::to_string(s.height) + "_x" + std::to_string(tenths / 10) +
             (tenths % 10 != 0 ? "_" + std::to_string(tenths % 10) : "");
    });

}  // namespace
// The renderers whose fragments cost CPU time get the trace's picture made
// on the CPU; any other (a GPU's, or Mesa's no-op driver) draws line strips.
TEST(RasterisesOnTheCpu, NamesMesasSoftwareRenderers) {
  struct Case {
    const char* renderer;
    bool cpu;
  };
  const Case cases[] = {{"llvmpipe (LLVM 15.0.6, 256 bits)", true},
                        {"softpipe", true},
                        {"Software Rasterizer", true},
                        {"SWR (LLVM 12.0.0, 256 bits)", true},
                        {"zink (llvmpipe (LLVM 15.0.6, 256 bits))", true},
                        {"NOOP", false},
                        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
                        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
                        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
                        {"", false},
                        {nullptr, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(RasterisesOnTheCpu(c.renderer), c.cpu) << (c.renderer ? c.renderer : "(null)");
  }
}

}  // namespace korvane::test
