// The drawing side's set-up reports whether every program it needs was
// built, in either form of the trace and the fills, with and without the
// bundle's font: the interface shows no view at all when one is missing
// (the environment tests make the shaders fail through the whole module).
#include "support/GLTestContext.h"
#include "ui/analysis/Spectrum.h"

#include <gtest/gtest.h>

#include <ostream>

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

}  // namespace
