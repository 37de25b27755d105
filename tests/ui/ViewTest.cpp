// What the analyser shows, read back from the screen: the three bands at
// their rows, flat traces and an empty spectrum for silence, the two tones'
// peaks at their frequencies on both axis types with the waterfall in the
// channels' colours, and a 44100 Hz session drawn at its own frequencies.
#include "ViewProbe.h"
#include "host/Session.h"

#include <gtest/gtest.h>
#include <lv2/log/log.h>

#include <cmath>
#include <functional>
#include <string>

using namespace korvane::test;

namespace {

// Captures the view until pred holds or the deadline passes; the last
// capture. A failing picture is kept in the build tree for a look.
Picture waitForView(UIHost& ui, const std::function<bool(const Picture&)>& pred, const std::string& name) {
  Picture image;
  const bool ok = UIHost::waitFor([&] {
    image = ui.parent().captureChild(ui.widget());
    return !image.empty() && pred(image);
  });
  if (!ok) {
    const std::string path = std::string(KORVANE_BINARY_DIR) + "/tests/ui/" + name + ".ppm";
    image.savePpm(path);
    ADD_FAILURE() << "the view never showed what " << name << " waits for; see " << path;
  }
  return image;
}

// Silent stereo frames, as many as n.
void feedSilence(UIHost& ui, uint32_t n) {
  std::vector<float> zeros(2 * static_cast<size_t>(n), 0.0f);
  ui.portEvent(ui.messages().rawAudio(zeros));
}

// The trace band shows something in most columns.
bool tracesDrawn(const Picture& image) {
  const Bands b = bandsFor(image.height());
  int columns = 0;
  for (int x = 0; x < image.width(); ++x) {
    for (int y = b.traceTop; y <= b.traceBottom; ++y) {
      if (isLit(image.at(x, y))) {
        ++columns;
        break;
      }
    }
  }
  return columns > image.width() * 9 / 10;
}

// Where a frequency lies on the axis, as a fraction of the width, for bins
// 10 Hz apart: linear up to span Hz, or logarithmic with the left edge at
// 5 Hz and the right edge at 10 Hz times the bin count.
double linearX(double hz, double span) { return hz / span; }
double logX(double hz, int bins) { return std::log(hz / 5.0) / std::log(2.0 * bins); }

// The rows of a level in the spectrum band with the default range.
int rowOfLevel(const Bands& b, double dB) {
  return b.spectrumTop + static_cast<int>(std::lround(-dB / 180.0 * (b.spectrumBottom - b.spectrumTop + 1)));
}

}  // namespace

TEST(View, SilenceShowsFlatTracesNoCurveAndABlackWaterfall) {
  UIHost ui;
  ASSERT_TRUE(ui.instantiate());
  ui.portEvent(ui.messages().uiState(-180.0f, 0.0f, 24000.0f, false, 48000.0f));
  feedSilence(ui, 3 * 4800);
  const Picture image = waitForView(ui, tracesDrawn, "silence");
  ui.cleanup();
  const Bands b = bandsFor(image.height());
  const int middle = (b.traceTop + b.traceBottom + 1) / 2;  // amplitude 0 lies on this row's top edge

  for (int x = 4; x < image.width() - 4; ++x) {
    bool onCentre = false;
    for (int y = b.traceTop; y <= b.traceBottom; ++y) {
      if (!isLit(image.at(x, y))) {
        continue;
      }
      ASSERT_GE(y, middle - 2) << "trace above the centre at column " << x;
      ASSERT_LE(y, middle + 1) << "trace below the centre at column " << x;
      onCentre = true;
    }
    ASSERT_TRUE(onCentre) << "no trace at column " << x;
  }
  for (int y = b.spectrumTop; y <= b.spectrumBottom - 2; ++y) {
    for (int x = 0; x < image.width(); ++x) {
      ASSERT_FALSE(nearOrange(image.at(x, y)) || nearAzure(image.at(x, y)))
          << "curve above the floor at (" << x << ", " << y << ")";
    }
  }
  for (int y = b.waterfallTop; y <= b.waterfallBottom; ++y) {
    for (int x = 0; x < image.width(); ++x) {
      ASSERT_FALSE(isLit(image.at(x, y), 16)) << "waterfall lit at (" << x << ", " << y << ")";
    }
  }
}

// The spectrum band is framed by the grid's border; the rows next to it on
// either side belong to the other bands and stay black. With 601 rows the
// bands are 200 rows high and the top row is left black.
class ViewBands : public testing::TestWithParam<int> {};

TEST_P(ViewBands, LieAtTheirRows) {
  const int height = GetParam();
  UIHost ui(UIOptions{.width = 800, .height = height});
  ASSERT_TRUE(ui.instantiate());
  ui.portEvent(ui.messages().uiState(-180.0f, 0.0f, 24000.0f, false, 48000.0f));
  feedSilence(ui, 3 * 4800);
  const Picture image = waitForView(ui, tracesDrawn, "bands" + std::to_string(height));
  ui.cleanup();
  ASSERT_EQ(image.height(), height);
  const Bands b = bandsFor(height);
  const int x = 400;  // clear of the frequency lines and labels
  EXPECT_TRUE(isLit(image.at(x, b.spectrumTop), 150))
      << "border missing on the band's top row " << b.spectrumTop;
  EXPECT_TRUE(isLit(image.at(x, b.spectrumBottom), 150)) << "border missing on the band's bottom row";
  EXPECT_FALSE(isLit(image.at(x, b.spectrumTop - 1))) << "row above the band";
  EXPECT_FALSE(isLit(image.at(x, b.spectrumBottom + 1))) << "row below the band";
  const int middle = (b.traceTop + b.traceBottom + 1) / 2;
  for (int y = b.traceTop; y <= b.traceBottom; ++y) {
    if (y < middle - 2 || y > middle + 1) {
      EXPECT_FALSE(isLit(image.at(x, y))) << "trace band row " << y;
    }
  }
  EXPECT_TRUE(isLit(image.at(x, middle)) || isLit(image.at(x, middle - 1)));
  for (int y = 0; y < b.traceTop; ++y) {
    for (int column = 0; column < image.width(); ++column) {
      ASSERT_FALSE(isLit(image.at(column, y), 8)) << "row " << y << " above the trace band";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Heights, ViewBands, testing::Values(600, 601, 300));

// The tones as a host plays them through the plug-in: 1 kHz on the left in
// orange, 5 kHz on the right in azure, each at -20 dBFS.
struct AxisCase {
  const char* name;
  bool logarithmic;
  double leftX;  // fraction of the width
  double rightX;
};

void PrintTo(const AxisCase& c, std::ostream* os) { *os << c.name; }

class TwoTones : public testing::TestWithParam<AxisCase> {};

TEST_P(TwoTones, PeakAtTheirColumnsOverTheirWaterfallColumns) {
  const AxisCase& c = GetParam();
  UIHost ui;
  PluginHost dsp(ui.uridMap(), ui.log(), 48000.0);
  Session session(ui, dsp);
  ASSERT_TRUE(ui.instantiate());
  session.startStreaming(256);
  if (c.logarithmic) {
    // Once the plug-in's answer to the request is in, the axis changes as
    // it does when the plug-in pushes a restored state.
    waitForView(ui, tracesDrawn, "twotones_start");
    ui.portEvent(ui.messages().uiState(-180.0f, 0.0f, 24000.0f, true, 48000.0f));
  }
  const int width = 800;
  const double leftColumn = c.leftX * width;
  const double rightColumn = c.rightX * width;
  const int wl = static_cast<int>(std::lround(leftColumn));
  const int wr = static_cast<int>(std::lround(rightColumn));
  const int away = c.logarithmic ? 300 : 400;
  // The waterfall's newest rows (once there are enough of them): each tone
  // in its channel's colour at its column, black well away from both.
  auto waterfallRowsShowTheTones = [&](const Picture& im) {
    const Bands b = bandsFor(im.height());
    for (int y = b.waterfallTop + 4; y <= b.waterfallTop + 20; ++y) {
      if (!isOrange(im.at(wl, y)) || !isAzure(im.at(wr, y)) || isLit(im.at(away, y), 16)) {
        return false;
      }
    }
    return true;
  };
  const Picture image = waitForView(
      ui,
      [&](const Picture& im) {
        const Bands b = bandsFor(im.height());
        const Peak left = peakOf(im, b.spectrumTop, b.spectrumBottom, isOrange);
        const Peak right = peakOf(im, b.spectrumTop, b.spectrumBottom, isAzure);
        return std::abs(left.column - leftColumn) < 3 && std::abs(right.column - rightColumn) < 3 &&
               waterfallRowsShowTheTones(im);
      },
      std::string("twotones_") + c.name);
  session.stopStreaming();
  ui.cleanup();

  const Bands b = bandsFor(image.height());
  const Peak left = peakOf(image, b.spectrumTop, b.spectrumBottom, isOrange);
  const Peak right = peakOf(image, b.spectrumTop, b.spectrumBottom, isAzure);
  EXPECT_NEAR(left.column, leftColumn, 2.5);
  EXPECT_NEAR(right.column, rightColumn, 2.5);
  EXPECT_NEAR(left.row, rowOfLevel(b, -20.0), 3);
  EXPECT_NEAR(right.row, rowOfLevel(b, -20.0), 3);
  EXPECT_TRUE(waterfallRowsShowTheTones(image));
}

INSTANTIATE_TEST_SUITE_P(
    Axes, TwoTones,
    testing::Values(AxisCase{"Linear", false, linearX(1000, 24000), linearX(5000, 24000)},
                    AxisCase{"Logarithmic", true, logX(1000, 2401), logX(5000, 2401)}),
    [](const testing::TestParamInfo<AxisCase>& info) { return std::string(info.param.name); });

// A session at 44100 Hz: the analysis follows the plug-in's rate, so the
// 1 kHz tone stands on the grid's 1 kHz line on the logarithmic axis and at
// 1000 / 22050 of the width on the linear one.
TEST(View, FollowsThePluginsSampleRate) {
  UIHost ui;
  PluginHost dsp(ui.uridMap(), ui.log(), 44100.0);
  Session session(ui, dsp);
  ASSERT_TRUE(ui.instantiate());
  session.startStreaming(256);
  const double linearColumn = 800 * linearX(1000, 22050);
  Picture image = waitForView(
      ui,
      [&](const Picture& im) {
        const Bands b = bandsFor(im.height());
        return std::abs(peakOf(im, b.spectrumTop, b.spectrumBottom, isOrange).column - linearColumn) <= 1.2;
      },
      "rate44100_linear");
  Bands b = bandsFor(image.height());
  EXPECT_NEAR(peakOf(image, b.spectrumTop, b.spectrumBottom, isOrange).column, linearColumn, 1.2);

  ui.portEvent(ui.messages().uiState(-180.0f, 0.0f, 22050.0f, true, 44100.0f));
  // The decades 10, 100, 1k and 10k are the major lines of the logarithmic axis.
  auto majorLines = [](const Picture& im) {
    const Bands bands = bandsFor(im.height());
    std::vector<int> lines = verticalLines(im, bands.spectrumTop + 20, bands.spectrumBottom - 4, 100, 160);
    // One line may cover two neighbouring columns.
    std::vector<int> merged;
    for (int x : lines) {
      if (merged.empty() || x > merged.back() + 1) {
        merged.push_back(x);
      }
    }
    return merged;
  };
  image = waitForView(
      ui,
      [&](const Picture& im) {
        const Bands bands = bandsFor(im.height());
        const std::vector<int> lines = majorLines(im);
        return lines.size() == 4 &&
               std::abs(peakOf(im, bands.spectrumTop, bands.spectrumBottom, isOrange).column -
                        (lines[2] + 0.5)) <= 1.5;
      },
      "rate44100_log");
  session.stopStreaming();
  ui.cleanup();
  b = bandsFor(image.height());
  const std::vector<int> lines = majorLines(image);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NEAR(peakOf(image, b.spectrumTop, b.spectrumBottom, isOrange).column, lines[2] + 0.5, 1.5);
  EXPECT_TRUE(
      ui.log().contains(LV2_LOG__Note, "KorvaneUI::followSampleRate Spectrum rebuilt for 44100.000000 Hz.\n"))
      << ui.log().dump();
}
