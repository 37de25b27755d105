// The analyser opened in the test host on the OpenGL environments users
// have: Mesa made to announce 4.6 or 3.3, its slowest renderer, screens of
// 16 and 30 bits, and the ones where no view can be made (OpenGL 3.1 only,
// a GLSL too old for the shaders, no GLX at all), where the host must
// survive and read one line that says what is missing. Each case runs the
// open probe in a process of its own on an X server of its own.
#include "ViewProbe.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace korvane::test {
namespace {

struct ProbeRun {
  int status = -1;     // the probe's exit status
  std::string output;  // "live=..", then the interface's log
  Picture picture;     // the view, when it opened

  // The drawing classes' own lines on standard output may come first.
  bool live() const { return output.find("live=1 uion=1\n") != std::string::npos; }
  bool refused() const { return output.find("live=0 uion=0\n") != std::string::npos; }
  std::vector<std::string> errors() const {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("Error: ", 0) == 0) lines.push_back(line);
    }
    return lines;
  }
};

// Runs the probe with the given variables (none of Mesa's version
// overrides unless given) on an Xvfb started with the given options.
ProbeRun runProbe(const std::string& name, const std::string& variables, const std::string& xvfbOptions) {
  const std::string picture = std::string(KORVANE_BINARY_DIR) + "/tests/ui/environment-" + name + ".ppm";
  std::remove(picture.c_str());
  const std::string command = "env -u MESA_GL_VERSION_OVERRIDE -u MESA_GLSL_VERSION_OVERRIDE " + variables +
                              " '" + KORVANE_SOURCE_DIR + "/tests/support/with-xvfb.sh' --refresh-60 " +
                              xvfbOptions + " '" + KORVANE_OPEN_PROBE + "' '" + picture + "' 2>&1";
  ProbeRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.picture = Picture::loadPpm(picture);
  return run;
}

// Both tones at their columns on the default linear axis (0 to 24 kHz).
void expectBothTones(const Picture& picture) {
  ASSERT_FALSE(picture.empty());
  const Bands bands = bandsFor(picture.height());
  const Peak left = peakOf(picture, bands.spectrumTop, bands.spectrumBottom, isOrange);
  const Peak right = peakOf(picture, bands.spectrumTop, bands.spectrumBottom, isAzure);
  EXPECT_NEAR(left.column, 1000.0 / 24000.0 * picture.width(), 3.0);
  EXPECT_NEAR(right.column, 5000.0 / 24000.0 * picture.width(), 3.0);
}

struct Environment {
  const char* name;
  const char* variables;
  const char* xvfbOptions;
  bool opens;
  const char* logged;  // a piece of the log; for a refusal the start of the first error
  size_t errorLines;   // for a refusal
};

void PrintTo(const Environment& e, std::ostream* out) { *out << e.name; }

class Environments : public testing::TestWithParam<Environment> {};

TEST_P(Environments, OpenTheViewOrSayWhyNot) {
  const Environment& e = GetParam();
  const ProbeRun run = runProbe(e.name, e.variables, e.xvfbOptions);
  SCOPED_TRACE(run.output);
  // The host survives every case.
  ASSERT_EQ(run.status, 0);
  EXPECT_NE(run.output.find(e.logged), std::string::npos);
  if (e.opens) {
    ASSERT_TRUE(run.live());
    EXPECT_TRUE(run.errors().empty());
    expectBothTones(run.picture);
  } else {
    // Refused: no view, no UIOn, and first a line that says why (a shader
    // that does not build fails the realize, which says so after it).
    EXPECT_TRUE(run.refused());
    const std::vector<std::string> errors = run.errors();
    ASSERT_EQ(errors.size(), e.errorLines);
    EXPECT_EQ(errors[0].rfind(e.logged, 0), 0u);
    EXPECT_TRUE(run.picture.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Environments,
    testing::Values(
        Environment{"Mesa33", "MESA_GL_VERSION_OVERRIDE=3.3 MESA_GLSL_VERSION_OVERRIDE=330", "", true,
                    "Note: KorvaneUI::setupGL OpenGL 3.3 (Core Profile)", 0},
        Environment{"Softpipe", "LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=softpipe", "", true,
                    ", renderer softpipe.\n", 0},
        Environment{"Depth16", "", "--depth 16", true, "Note: KorvaneUI::setupPugl view realized.", 0},
        Environment{"Depth30", "", "--depth 30", true, "Note: KorvaneUI::setupPugl view realized.", 0},
        Environment{
            "Mesa31", "MESA_GL_VERSION_OVERRIDE=3.1 MESA_GLSL_VERSION_OVERRIDE=140", "", false,
            "Error: KorvaneUI::setupPugl no view: it needs OpenGL 3.3 core or newer; the display offers "
            "OpenGL 3.1 Mesa",
            1},
        Environment{"Glsl150", "MESA_GL_VERSION_OVERRIDE=3.3 MESA_GLSL_VERSION_OVERRIDE=150", "", false,
                    "Error: KorvaneUI::setupGL no view: a shader program did not build under GLSL 1.50", 2},
        Environment{"NoGlx", "", "--no-glx", false,
                    "Error: KorvaneUI::setupPugl no view: the display has no GLX", 1}),
    [](const testing::TestParamInfo<Environment>& info) { return std::string(info.param.name); });

// The same feed draws the same pixels on a 4.6 context as on a 3.3 one.
TEST(Environment, OpenGL46And33DrawTheSamePicture) {
  const ProbeRun at46 = runProbe("Mesa46", "MESA_GL_VERSION_OVERRIDE=4.6 MESA_GLSL_VERSION_OVERRIDE=460", "");
  const ProbeRun at33 =
      runProbe("Mesa33Picture", "MESA_GL_VERSION_OVERRIDE=3.3 MESA_GLSL_VERSION_OVERRIDE=330", "");
  ASSERT_TRUE(at46.live()) << at46.output;
  ASSERT_TRUE(at33.live()) << at33.output;
  EXPECT_NE(at46.output.find("Note: KorvaneUI::setupGL OpenGL 4.6 (Core Profile)"), std::string::npos)
      << at46.output;
  EXPECT_NE(at33.output.find("Note: KorvaneUI::setupGL OpenGL 3.3 (Core Profile)"), std::string::npos)
      << at33.output;
  ASSERT_FALSE(at46.picture.empty());
  ASSERT_EQ(at46.picture.width(), at33.picture.width());
  ASSERT_EQ(at46.picture.height(), at33.picture.height());
  expectBothTones(at46.picture);
  int differing = 0;
  int firstX = -1, firstY = -1;
  for (int y = 0; y < at46.picture.height(); ++y) {
    for (int x = 0; x < at46.picture.width(); ++x) {
      if (!(at46.picture.at(x, y) == at33.picture.at(x, y))) {
        if (differing++ == 0) {
          firstX = x;
          firstY = y;
        }
      }
    }
  }
  EXPECT_EQ(differing, 0) << "first at (" << firstX << ", " << firstY << ")";
}

}  // namespace
}  // namespace korvane::test
