// The README's run command on a machine without a display: run on the build
// folder's bundle for a few seconds, it opens the analyser on its private
// Xvfb with both tones playing, saves a screenshot that shows them, says
// where, and stops everything it started with status 0.
#include "ChildProcess.h"
#include "ViewReading.h"
#include "WorkDir.h"
#include "support/Picture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace korvane::test;
using namespace korvane::test::e2e;

namespace {

TEST(Demo, HeadlessRunSavesAScreenshotOfBothTonesAndStopsCleanly) {
  WorkDir dir;
  const std::string shot = dir.file("demo.png");
  ChildProcess demo(
      {"bash", std::string(KORVANE_SOURCE_DIR) + "/scripts/run.sh", "-n", "-t", "4", "-s", shot},
      {{"DISPLAY", std::nullopt}, {"BUILD_DIR", KORVANE_BINARY_DIR}}, dir.file("demo.log"));
  const auto status = demo.waitUntil(Clock::now() + std::chrono::seconds(120));
  ASSERT_TRUE(status) << "the demo did not stop:\n" << demo.log();
  EXPECT_EQ(describeStatus(*status), "exit 0") << demo.log();
  EXPECT_NE(demo.log().find("Screenshot of the analyser: " + shot), std::string::npos) << demo.log();
  ASSERT_TRUE(std::filesystem::exists(shot)) << demo.log();

  const std::string ppm = dir.file("demo.ppm");
  ASSERT_EQ(ChildProcess::run({"convert", shot, "ppm:" + ppm}, {}, dir.file("convert.log"),
                              std::chrono::seconds(30)),
            0);
  const Picture picture = Picture::loadPpm(ppm);
  ASSERT_FALSE(picture.empty());
  const ViewReading v(picture);
  const Bands& b = v.bands();
  // The default view at 48 kHz: the linear axis to 24 kHz.
  struct Tone {
    const char* name;
    double hz;
    PixelTest colour;
  };
  for (const Tone& t : {Tone{"left", 1000.0, isOrange}, Tone{"right", 5000.0, isAzure}}) {
    SCOPED_TRACE(t.name);
    const int x = v.columnAt(t.hz / 24000.0);
    EXPECT_NEAR(v.highestColumn(t.colour, b.spectrumTop, b.spectrumBottom), x, 2);
    EXPECT_GT(v.rowsWith(t.colour, x - 2, x + 2, b.waterfallTop, b.waterfallBottom), 10);
  }
}

}  // namespace
