// The colour scheme and the brightness shading of the trace.
#include "support/SpectrumProbe.h"
#include "ui/analysis/Spectrum.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

using P = SpectrumProbe;

::testing::AssertionResult Near(const glm::vec4& got, const glm::vec4& want, float tolerance = 1e-6f) {
  // Stops at the first component out of tolerance and prints both colours in full, so one message
  // is enough to recognise a swapped or scaled channel.
  for (int c = 0; c < 4; ++c) {
    // The test is a negated "within tolerance" so that NaN counts as a difference. Every ordered
    // comparison with NaN is false, and a plain "greater than" check would let it pass.
    if (!(std::fabs(got[c] - want[c]) <= tolerance)) {
      return ::testing::AssertionFailure()
             << "(" << got.r << ", " << got.g << ", " << got.b << ", " << got.a << ") differs from ("
             << want.r << ", " << want.g << ", " << want.b << ", " << want.a << ") in component " << c;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

// By the usual HSV formula a hue over 60 gives a sector and a fraction f within it. For h 30, s
// 0.5, v 0.8, f is 0.5, so red is v = 0.8, green is v(1 - s(1 - f)) = 0.6 and blue is v(1 - s) =
// 0.4. Hues 60, 120, 180, 240 and 300 sit on sector boundaries, where f is 0 and a wrong rounding
// would pick the neighbouring sector.
TEST(hsv2rgba, KnownColours) {
  struct Case {
    float h, s, v, a;
    glm::vec4 rgba;
  };
  // With saturation 0 the hue must have no effect, even at 123, and alpha has to come through
  // unchanged whatever the colour.
  for (const Case& c : {
           Case{0, 0, 0.7f, 1, {0.7f, 0.7f, 0.7f, 1}},  // no saturation: grey
           Case{123, 0, 0.2f, 0.3f, {0.2f, 0.2f, 0.2f, 0.3f}}, Case{0, 1, 1, 1, {1, 0, 0, 1}},  // sector 0
           Case{30, 1, 1, 1, {1, 0.5f, 0, 1}}, Case{60, 1, 1, 1, {1, 1, 0, 1}},                 // sector 1
           Case{120, 1, 1, 0.5f, {0, 1, 0, 0.5f}},                                              // sector 2
           Case{180, 1, 1, 1, {0, 1, 1, 1}},                                                    // sector 3
           Case{210, 1, 1, 1, {0, 0.5f, 1, 1}}, Case{240, 1, 1, 1, {0, 0, 1, 1}},               // sector 4
           Case{300, 1, 1, 1, {1, 0, 1, 1}},                                                    // sector 5
           Case{30, 0.5f, 0.8f, 1, {0.8f, 0.6f, 0.4f, 1}},
           Case{-30, 1, 1, 1, {1, 0.5f, 0, 1}},  // negative sector: as sector 0
           Case{720, 1, 1, 1, {1, 0, 0, 1}},     // sector 12: as sector 0
           Case{1e30f, 1, 1, 1, {1, 0, 0, 1}},   // beyond every integer sector
       }) {
    EXPECT_TRUE(Near(hsv2rgba(c.h, c.s, c.v, c.a), c.rgba)) << "h=" << c.h << " s=" << c.s << " v=" << c.v;
  }
}

TEST(hsv2rgba, FullCircleFallsInSectorSixAsRed) {
  // 360 x 0.016666668 lies just above 6: treated like sector 0, with a
  // trace of green.
  const glm::vec4 c = hsv2rgba(360.0f, 1.0f, 1.0f, 1.0f);
  // Red is v and blue is v(1 - s) here, neither of which depends on the fraction, so both are
  // compared exactly.
  EXPECT_EQ(c.r, 1.0f);
  // The float product is one step above 6, which leaves a fraction of about 4.8e-7. Green equals
  // that fraction at full saturation and value, hence a lower bound of zero and a small upper
  // bound instead of an exact value.
  EXPECT_GT(c.g, 0.0f);
  EXPECT_LT(c.g, 1e-5f);
  EXPECT_EQ(c.b, 0.0f);
  EXPECT_EQ(c.a, 1.0f);
}

// SetColors is not called here: the table must already be filled by the constructor, with hue 30
// and its complement 210.
TEST(SetColors, TheConstructorsOrangeAndAzure) {
  Spectrum s(8, 80.0, 60.0f, 1, "");
  // Entries 0, 1, 4, 5 and 8 carry the left hue and 2, 3, 6, 7 and 9 the right one. The values in
  // index order are 1/8, 1, 1/8, 1, 1/4, 1/2, 1/4, 1/2, 1/2, 1/2, so entry 0 is (1, 0.5, 0) scaled
  // by 1/8.
  const glm::vec4 want[10] = {{0.125f, 0.0625f, 0, 1}, {1, 0.5f, 0, 1},       {0, 0.0625f, 0.125f, 1},
                              {0, 0.5f, 1, 1},         {0.25f, 0.125f, 0, 1}, {0.5f, 0.25f, 0, 1},
                              {0, 0.125f, 0.25f, 1},   {0, 0.25f, 0.5f, 1},   {0.5f, 0.25f, 0, 1},
                              {0, 0.25f, 0.5f, 1}};
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(Near(P::Colours(s)[i], want[i])) << "colour " << i;
  }
}

// The complement is the hue plus 180, brought back below 360. Hue 200 gives 380, hence 20, whose
// green is 20/60 = 1/3. Hue 180 lands exactly on the wrap and must read as pure red.
TEST(SetColors, ComplementWrapsAt360) {
  struct Case {
    float hue;
    glm::vec4 left;   // colours[1]: the hue at full value
    glm::vec4 right;  // colours[3]: the complement at full value
  };
  for (const Case& c : {Case{200, {0, 2.0f / 3.0f, 1, 1}, {1, 1.0f / 3.0f, 0, 1}},  // complement 20
                        Case{180, {0, 1, 1, 1}, {1, 0, 0, 1}},                      // complement 0
                        Case{0, {1, 0, 0, 1}, {0, 1, 1, 1}},                        // complement 180
                        Case{330, {1, 0, 0.5f, 1}, {0, 1, 0.5f, 1}}}) {             // complement 150
    // A new object for each hue keeps one row's colours from hiding a failure to write them in the
    // next.
    Spectrum s(8, 80.0, 60.0f, 1, "");
    s.SetColors(c.hue);
    const std::span<const glm::vec4, 10> colours = P::Colours(s);
    EXPECT_TRUE(Near(colours[1], c.left, 2e-6f)) << "hue " << c.hue;
    EXPECT_TRUE(Near(colours[3], c.right, 2e-6f)) << "hue " << c.hue;
    // The dimmer passes are the same hues at lower value.
    EXPECT_TRUE(Near(colours[6], c.right * glm::vec4(0.25f, 0.25f, 0.25f, 1), 2e-6f)) << "hue " << c.hue;
    // The factor for alpha is 1, because the dimmer entries lower the value and stay opaque.
    EXPECT_TRUE(Near(colours[8], c.left * glm::vec4(0.5f, 0.5f, 0.5f, 1), 2e-6f)) << "hue " << c.hue;
  }
}

// ---------------------------------------------------------------------------
// ShadeGraph, on windows of four samples: seven vertices, samples at the
// even ones and midpoints at the odd ones.
// ---------------------------------------------------------------------------

struct ShadeCase {
  const char* name;
  // Must hold four values, the window size the test constructs.
  std::vector<float> samples;
  int width, height;
  // Expected results for the seven vertices, in drawing order; a shorter list would be read past
  // its end.
  std::vector<float> y, shade;
};

// Found by GoogleTest through argument-dependent lookup, so a failing case is reported by its name
// and not as raw bytes.
void PrintTo(const ShadeCase& c, std::ostream* os) { *os << c.name; }

class ShadeGraphCases : public ::testing::TestWithParam<ShadeCase> {};

constexpr float kR = 0.70710677f;  // 1 / sqrt 2

// A segment's shade is kx / sqrt(kx² + dy²), held at 0.1 or above, with dy its rise over one
// sample step in pixels. A rise of 1 gives 10 / sqrt(200) = 0.707; a drop of 10 gives 0.0995,
// which becomes 0.1. A sample where the direction reverses takes 1.3 times the shade of the
// segment after it, applied after the floor: in 0, 0, 1, -9 the peak reads 1.3 x 0.1 = 0.13.
// Midpoints keep their segment's plain shade.
TEST_P(ShadeGraphCases, HeightsAndShades) {
  const ShadeCase& c = GetParam();
  Spectrum s(4, 40.0, 60.0f, 1, "");
  // The parameter is const and shared, so the samples are copied into a block that this test owns.
  std::unique_ptr<float[]> block(new float[4]);
  std::copy(c.samples.begin(), c.samples.end(), block.get());
  P::ShadeGraph(s, {block.get(), 4}, c.width, c.height);
  for (int i = 0; i < 7; ++i) {
    EXPECT_FLOAT_EQ(P::TraceY(s)[i], c.y[i]) << c.name << " vertex " << i;
    EXPECT_NEAR(P::TraceShade(s)[i], c.shade[i], 1e-6f) << c.name << " vertex " << i;
  }
}

// A band 40 pixels wide and 100 high: a sample step is kx = 10 pixels, a
// unit of amplitude ky = 10 pixels, so a step of 1 has slope kx.
INSTANTIATE_TEST_SUITE_P(Slopes, ShadeGraphCases,
                         ::testing::Values(ShadeCase{"flat reads full shade",
                                                     {0.5f, 0.5f, 0.5f, 0.5f},
                                                     40,
                                                     100,
                                                     {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
                                                     {1, 1, 1, 1, 1, 1, 1}},
                                           ShadeCase{"slope kx reads 1/sqrt 2",
                                                     {0, 1, 2, 3},
                                                     40,
                                                     100,
                                                     {0, 0.5f, 1, 1.5f, 2, 2.5f, 3},
                                                     {kR, kR, kR, kR, kR, kR, kR}},
                                           ShadeCase{"slope 10 kx is held at the 0.1 floor",
                                                     {0, -10, -20, -30},
                                                     40,
                                                     100,
                                                     {0, -5, -10, -15, -20, -25, -30},
                                                     {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}},
                                           ShadeCase{"turns are 1.3 times the following segment",
                                                     {0, 1, 0, 1},
                                                     40,
                                                     100,
                                                     {0, 0.5f, 1, 0.5f, 0, 0.5f, 1},
                                                     {kR, kR, 1.3f * kR, kR, 1.3f * kR, kR, kR}},
                                           ShadeCase{"a flat segment is no turn; a floored one is",
                                                     {0, 0, 1, -9},
                                                     40,
                                                     100,
                                                     {0, 0, 0, 0.5f, 1, -4, -9},
                                                     {1, 1, kR, kR, 0.13f, 0.1f, 0.1f}},
                                           ShadeCase{"a zero-width band reads the floor, not NaN",
                                                     {0, 0, 0, 0},
                                                     0,
                                                     100,
                                                     {0, 0, 0, 0, 0, 0, 0},
                                                     {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}}),
                         [](const ::testing::TestParamInfo<ShadeCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter name, and the names must be unique within the suite. Two
                           // case names differing in punctuation alone would therefore collide.
                           std::string name;
                           for (const char* ch = info.param.name; *ch != '\0'; ++ch) {
                             // The cast matters because isalnum is undefined for negative values
                             // other than EOF, which a signed char can hold.
                             name += std::isalnum(static_cast<unsigned char>(*ch)) ? *ch : '_';
                           }
                           return name;
                         });

// A new Spectrum shows zeros before any frame arrives. With 4800 samples over 800 pixels a step is
// only 1/6 pixel wide, yet a zero rise must still give exactly 1 and not fall to the floor.
TEST(ShadeGraph, SilenceOverARealBandIsFlatAtFullShade) {
  Spectrum s(4800, 48000.0, 60.0f, 3, "");
  P::ShadeGraph(s, P::ShownTrace(s).left, 800, 200);
  for (int i = 0; i < s.TraceVertexCount(); ++i) {
    ASSERT_EQ(P::TraceY(s)[i], 0.0f) << i;
    ASSERT_EQ(P::TraceShade(s)[i], 1.0f) << i;
  }
}
