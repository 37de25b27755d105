// The view's picture, pixel for pixel, against the pictures it drew before
// its drawing was made cheaper (tests/picture/golden/*.png): the interface in
// the test host, fed a fixed signal one analysis window at a time, each once
// the view has drawn two frames since the one before (so every window
// becomes a waterfall row and none is skipped), then left to settle (the waterfall's scroll stops a
// fixed distance past its last row), then read back from the screen.
//
// A golden picture is rewritten from what the view shows with
//   KORVANE_UPDATE_PICTURES=1 ctest --test-dir build -R ViewPicture
// which is for a change meant to alter the look; look at the new pictures
// before committing them.
#include "GLWatch.h"
#include "host/TwoTone.h"
#include "host/UIHost.h"

#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace korvane::test;

namespace {

struct PictureCase {
  const char* name;
  int width;
  int height;
  float dBMin;
  float dBMax;
  float span;  // Hz at the right edge of the linear axis
  bool logarithmic;
};

std::string goldenPath(const PictureCase& c) {
  return std::string(KORVANE_SOURCE_DIR) + "/tests/picture/golden/" + c.name + ".png";
}

bool readPng(const std::string& path, Picture& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    return false;
  }
  png.format = PNG_FORMAT_RGB;
  Picture read(static_cast<int>(png.width), static_cast<int>(png.height));
  static_assert(sizeof(Rgb) == 3);
  if (!png_image_finish_read(&png, nullptr, &read.at(0, 0), 0, nullptr)) {
    png_image_free(&png);
    return false;
  }
  image = std::move(read);
  return true;
}

bool writePng(const std::string& path, const Picture& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width());
  png.height = static_cast<png_uint_32>(image.height());
  png.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&png, path.c_str(), 0, &image.at(0, 0), 0, nullptr) != 0;
}

// The view after a fixed feed: 1 kHz left and 5 kHz right at -20 dBFS, as
// windows of 1600 frames at 48 kHz. The analyser keeps three windows waiting
// and skips the next, so each window waits for two frames drawn after the
// one before (the second began after that window came, and analysed it); a
// view that draws nothing for a second has nothing waiting either.
Picture settledView(const PictureCase& c) {
  UIOptions options;
  options.width = c.width;
  options.height = c.height;
  UIHost ui(options);
  if (!ui.instantiate()) {
    ADD_FAILURE() << "the interface did not open:\n" << ui.log().dump();
    return {};
  }
  // Samples that arrive before the view has its analyser are not taken in:
  // the feed starts once the interface has asked for the stream.
  if (!UIHost::waitFor([&] { return ui.countWrites(ui.urids().UIOn) >= 1; })) {
    ADD_FAILURE() << "the interface never asked for the stream";
  }
  ui.portEvent(ui.messages().uiState(c.dBMin, c.dBMax, c.span, c.logarithmic, 48000.0f));
  ui.drain();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  TwoTone tone(48000.0, 1000.0, 5000.0, 0.1f);
  std::vector<float> left(1600), right(1600);
  for (int window = 0; window < 40; ++window) {
    tone.fill(left.data(), right.data(), 1600);
    ui.portEvent(ui.messages().rawAudio(left.data(), right.data(), 1600));
    ui.drain();
    GLWatch::waitForSwaps(2, 1.0);
  }
  // Settled once two looks 300 ms apart agree (a view drawing slowly on a
  // busy machine takes longer to end its scroll).
  Picture image = ui.parent().captureChild(ui.widget());
  for (int look = 0; look < 30; ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Picture next = ui.parent().captureChild(ui.widget());
    const bool same = next.width() == image.width() && next.height() == image.height() && [&] {
      for (int y = 0; y < next.height(); ++y) {
        for (int x = 0; x < next.width(); ++x) {
          if (!(next.at(x, y) == image.at(x, y))) {
            return false;
          }
        }
      }
      return true;
    }();
    image = std::move(next);
    if (same) {
      break;
    }
  }
  ui.cleanup();
  return image;
}

class ViewPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(ViewPicture, SameAsBefore) {
  const PictureCase& c = GetParam();
  const Picture shown = settledView(c);
  ASSERT_EQ(shown.width(), c.width);
  ASSERT_EQ(shown.height(), c.height);

  const char* update = std::getenv("KORVANE_UPDATE_PICTURES");
  if (update != nullptr && std::string(update) == "1") {
    ASSERT_TRUE(writePng(goldenPath(c), shown)) << goldenPath(c);
    GTEST_SKIP() << "rewrote " << goldenPath(c);
  }
  Picture golden;
  ASSERT_TRUE(readPng(goldenPath(c), golden)) << "cannot read " << goldenPath(c);
  ASSERT_EQ(golden.width(), c.width);
  ASSERT_EQ(golden.height(), c.height);

  // Counted per band (rows as the view divides its height), so that a
  // failure says where the picture moved.
  const int band = c.height / 3;
  const int waterfallTop = c.height - band;  // screen rows, top row 0
  const int spectrumTop = waterfallTop - band;
  int differing[3] = {0, 0, 0};
  int firstX = -1;
  int firstY = -1;
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      if (shown.at(x, y) == golden.at(x, y)) {
        continue;
      }
      ++differing[y < spectrumTop ? 0 : (y < waterfallTop ? 1 : 2)];
      if (firstX < 0) {
        firstX = x;
        firstY = y;
      }
    }
  }
  if (differing[0] + differing[1] + differing[2] > 0) {
    const std::string path = std::string(KORVANE_BINARY_DIR) + "/tests/picture/" + c.name + ".png";
    writePng(path, shown);
    const Rgb& s = shown.at(firstX, firstY);
    const Rgb& g = golden.at(firstX, firstY);
    ADD_FAILURE() << "pixels differ: trace band " << differing[0] << ", spectrum band " << differing[1]
                  << ", waterfall band " << differing[2] << "; first at (" << firstX << ", " << firstY
                  << "): shown " << int(s.r) << "," << int(s.g) << "," << int(s.b) << " golden " << int(g.r)
                  << "," << int(g.g) << "," << int(g.b) << "; the picture shown is " << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Views, ViewPicture,
                         ::testing::Values(PictureCase{"linear400", 400, 400, -180.0f, 0.0f, 24000.0f, false},
                                           PictureCase{"log800x600", 800, 600, -180.0f, 0.0f, 24000.0f, true},
                                           PictureCase{"zoomed640x360", 640, 360, -120.0f, -30.0f, 9000.0f,
                                                       false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
