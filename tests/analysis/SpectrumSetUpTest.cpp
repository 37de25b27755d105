// The drawing side's set-up reports whether every program it needs was
// built, in either form of the trace and the fills, with and without the
// bundle's font: the interface shows no view at all when one is missing
// (the environment tests make the shaders fail through the whole module);
// and the view settings set before the drawing objects exist are the ones
// they draw.
#include "support/GLTestContext.h"
#include "ui/analysis/Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <vector>

namespace {

struct SetUpCase {
  const char* name;
  bool strips;         // the trace and the fills as OpenGL strips
  const char* bundle;  // where the font is looked for
  friend void PrintTo(const SetUpCase& c, std::ostream* out) { *out << c.name; }
};

class SpectrumSetUp : public ::testing::TestWithParam<SetUpCase> {};

TEST_P(SpectrumSetUp, GLInitReportsItsProgramsBuilt) {
  const SetUpCase& c = GetParam();
  korvane::test::GLTestContext gl(400, 300);
  Spectrum spectrum(4800, 48000.0, 60.0f, 3, c.bundle);
  spectrum.SetStrips(c.strips);
  EXPECT_TRUE(spectrum.GLInit());
  // Built again over the first objects, as a new scale or rate does.
  EXPECT_TRUE(spectrum.GLInit());
  spectrum.GLDestroy();
}

INSTANTIATE_TEST_SUITE_P(Forms, SpectrumSetUp,
                         ::testing::Values(SetUpCase{"Picture", false, KORVANE_BUNDLE_DIR},
                                           SetUpCase{"Strips", true, KORVANE_BUNDLE_DIR},
                                           SetUpCase{"NoFont", false, ""}),
                         [](const ::testing::TestParamInfo<SetUpCase>& info) { return info.param.name; });

// The same range, width and axis set before GLInit and after it draw the
// same picture, and not the defaults' picture.
TEST(ViewSetters, SetBeforeTheDrawingObjectsExistTheyAreTheOnesDrawn) {
  constexpr int kWidth = 400;
  constexpr int kHeight = 300;
  korvane::test::GLTestContext gl(kWidth, kHeight);
  enum class When { Before, After, Never };
  const auto drawn = [&](When when) {
    Spectrum s(4800, 48000.0, 60.0f, 3, KORVANE_BUNDLE_DIR);
    const auto set = [&] {
      s.SetdBLimits(-120.0f, -20.0f);
      s.SetWidth(12000.0f);
      s.SetFrequency(false);
    };
    if (when == When::Before) {
      set();
    }
    s.GLInit();
    if (when == When::After) {
      set();
    }
    for (int i = 0; i < 3 * 4800; ++i) {
      const auto v = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / 48000.0));
      s.EvaluateSample(v, v);
    }
    korvane::test::GLFramebuffer target(kWidth, kHeight);
    target.bind();
    s.Render();
    std::vector<uint8_t> pixels = gl.readPixels(0, 0, kWidth, kHeight);
    s.GLDestroy();
    return pixels;
  };
  const std::vector<uint8_t> before = drawn(When::Before);
  EXPECT_TRUE(before == drawn(When::After));
  EXPECT_FALSE(before == drawn(When::Never));
}

}  // namespace
