// The pointer gestures, driven through the X server as a user drives them:
// the wheel over the spectrum band zooms the dB range around the pointer,
// a secondary click switches the frequency axis, a primary drag moves the
// linear axis' upper frequency. Each change goes to the plug-in as a
// UIState; what the view shows follows.
#include "ViewProbe.h"
#include "host/UIHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

using namespace korvane::test;

namespace {

// An interface in a view of the given size, drawing, with the plug-in's
// settings as given.
class Gestures {
 public:
  Gestures(int width, int height) : ui(UIOptions{.width = width, .height = height}) {}

  bool open(const std::vector<uint8_t>& state) {
    if (!ui.instantiate()) {
      return false;
    }
    ui.portEvent(state);
    // Drawing at the host's size: the spectrum band's border on its top row.
    const Bands b = bandsFor(ui.parent().height());
    return UIHost::waitFor([&] {
      const Picture image = ui.parent().captureChild(ui.widget());
      return image.height() == ui.parent().height() &&
             isLit(image.at(image.width() / 2, b.spectrumTop), 150) &&
             !isLit(image.at(image.width() / 2, b.spectrumTop - 1));
    });
  }

  // The plug-in's settings replace the interface's, as after a restore.
  void reset(const std::vector<uint8_t>& state) {
    ui.portEvent(state);
    ui.drain();
    ui.clearWrites();
  }

  // Waits until n view settings have been written; all of them.
  std::vector<ViewSettings> settings(size_t n) {
    UIHost::waitFor([&] { return ui.writtenSettings().size() >= n; });
    return ui.writtenSettings();
  }

  // A sideways wheel step in the band changes nothing and sends the
  // settings as they are: once it is answered, every earlier event has been
  // handled.
  ViewSettings sync(int x, int y) {
    const size_t before = ui.writtenSettings().size();
    ui.parent().pointerTo(x, y);
    ui.parent().click(kWheelLeft);
    const std::vector<ViewSettings> all = settings(before + 1);
    EXPECT_EQ(all.size(), before + 1);
    return all.empty() ? ViewSettings{} : all.back();
  }

  UIHost ui;
};

}  // namespace

struct ScrollCase {
  const char* name;
  int y;
  unsigned button;
  int steps;
  bool sends;
  float lower, upper;  // dB after the steps
};

void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.name; }

class Scroll : public testing::TestWithParam<ScrollCase> {};

// A view 300 pixels high has its band from row 100 to row 200, both edges included.
TEST_P(Scroll, ZoomsAroundThePointer) {
  const ScrollCase& c = GetParam();
  Gestures g(300, 300);
  const auto defaults = g.ui.messages().uiState(-180.0f, 0.0f, 24000.0f, false, 48000.0f);
  ASSERT_TRUE(g.open(defaults));
  g.reset(defaults);
  g.ui.parent().pointerTo(150, c.y);
  for (int i = 0; i < c.steps; ++i) {
    g.ui.parent().click(c.button);
  }
  if (!c.sends) {
    const ViewSettings after = g.sync(150, 150);
    EXPECT_EQ(g.ui.writtenSettings().size(), 1u) << "a scroll outside the band sent its settings";
    EXPECT_EQ(after, (ViewSettings{-180.0f, 0.0f, 24000.0f, false}));
    return;
  }
  const std::vector<ViewSettings> sent = g.settings(static_cast<size_t>(c.steps));
  ASSERT_EQ(sent.size(), static_cast<size_t>(c.steps));
  EXPECT_EQ(sent.back(), (ViewSettings{c.lower, c.upper, 24000.0f, false}))
      << "got " << sent.back().dB_min << " .. " << sent.back().dB_max;
  g.ui.cleanup();
}

INSTANTIATE_TEST_SUITE_P(
    Wheel, Scroll,
    testing::Values(ScrollCase{"UpAtTheMiddle", 150, kWheelUp, 1, true, -179.0f, -1.0f},
                    ScrollCase{"UpAtTheTopEdge", 100, kWheelUp, 1, true, -178.0f, 0.0f},
                    ScrollCase{"UpAtTheBottomEdge", 200, kWheelUp, 1, true, -180.0f, -2.0f},
                    ScrollCase{"DownClampedStillSends", 150, kWheelDown, 1, true, -180.0f, 0.0f},
                    ScrollCase{"EightyNineUpReachOneStep", 150, kWheelUp, 89, true, -91.0f, -89.0f},
                    // Zooming in stops at one wheel step of range.
                    ScrollCase{"NinetyUpStayAtOneStep", 150, kWheelUp, 90, true, -91.0f, -89.0f},
                    ScrollCase{"AtTheTopEdgeStopAtTheCeiling", 100, kWheelUp, 95, true, -2.0f, 0.0f},
                    ScrollCase{"AboveTheBand", 99, kWheelUp, 1, false, 0.0f, 0.0f},
                    ScrollCase{"BelowTheBand", 201, kWheelUp, 1, false, 0.0f, 0.0f}),
    [](const testing::TestParamInfo<ScrollCase>& info) { return std::string(info.param.name); });

// The grid shows the range: 45 steps up at the band's middle zoom into
// -135 .. -45 dB, whose lines stand at their own rows.
TEST(Scroll, TheGridFollowsTheRange) {
  Gestures g(300, 300);
  ASSERT_TRUE(g.open(g.ui.messages().uiState(-180.0f, 0.0f, 24000.0f, false, 48000.0f)));
  g.ui.parent().pointerTo(150, 150);
  for (int i = 0; i < 45; ++i) {
    g.ui.parent().click(kWheelUp);
  }
  ASSERT_EQ(g.settings(45).back(), (ViewSettings{-135.0f, -45.0f, 24000.0f, false}));
  // -135 .. -45 is 90 dB: lines every 24 dB at -48, -72, -96, -120.
  std::vector<int> expected;
  for (float dB : {-48.0f, -72.0f, -96.0f, -120.0f}) {
    expected.push_back(100 + 99 - static_cast<int>(std::floor(100.0 * (dB + 135.0f) / 90.0)));
  }
  // Frames drawn while the steps were still arriving show ranges on the way.
  std::vector<int> rows;
  EXPECT_TRUE(UIHost::waitFor([&] {
    rows = dBLineRows(g.ui.parent().captureChild(g.ui.widget()));
    return rowsNear(rows, expected, 1);
  })) << "dB lines at "
      << testing::PrintToString(rows) << ", expected " << testing::PrintToString(expected);
  g.ui.cleanup();
}

// Pointer events that waited for the plug-in's first settings are handled
// before the view knows its band: such a scroll changes and sends nothing,
// so no non-numeric bound reaches the plug-in.
TEST(Scroll, BeforeTheBandIsKnownDoesNothing) {
  UIHost ui(UIOptions{.width = 300, .height = 300});
  ASSERT_TRUE(ui.instantiate());
  ui.parent().pointerTo(150, 0);
  ui.parent().click(kWheelUp);
  ui.parent().click(kWheelDown);
  ui.portEvent(ui.messages().uiState(-180.0f, 0.0f, 24000.0f, false, 48000.0f));
  ASSERT_TRUE(UIHost::waitFor([&] {
    const Picture image = ui.parent().captureChild(ui.widget());
    return isLit(image.at(150, bandsFor(300).spectrumTop), 150);
  }));
  ui.parent().pointerTo(150, 150);
  ui.parent().click(kWheelLeft);
  ASSERT_TRUE(UIHost::waitFor([&] { return !ui.writtenSettings().empty(); }));
  ui.cleanup();
  const std::vector<ViewSettings> sent = ui.writtenSettings();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (ViewSettings{-180.0f, 0.0f, 24000.0f, false}));
}

// Settings received as non-numbers are kept as they came, but the view
// draws the defaults for them and a gesture starts from what the view shows.
TEST(Scroll, NonNumericSettingsNeverComeBack) {
  Gestures g(300, 300);
  const float nan = std::nanf("");
  const float inf = INFINITY;
  ASSERT_TRUE(g.open(g.ui.messages().uiState(nan, inf, nan, false, 48000.0f)));
  g.ui.parent().pointerTo(150, 150);
  g.ui.parent().click(kWheelUp);
  const std::vector<ViewSettings> sent = g.settings(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (ViewSettings{-179.0f, -1.0f, 24000.0f, false}));
  g.ui.cleanup();
}

// Secondary clicks alternate the axis wherever they land; lin_freq survives
// the round trip. The grid shows it: 12 kHz across 300 pixels has a line
// every 2 kHz (every 50 pixels); the logarithmic axis has its decades.
TEST(Click, SecondarySwitchesTheAxisAndBack) {
  Gestures g(300, 300);
  ASSERT_TRUE(g.open(g.ui.messages().uiState(-180.0f, 0.0f, 12000.0f, false, 48000.0f)));
  auto majorLines = [](const Picture& im) {
    const Bands b = bandsFor(im.height());
    std::vector<int> merged;
    for (int x : verticalLines(im, b.spectrumTop + 20, b.spectrumBottom - 4, 100, 160)) {
      if (merged.empty() || x > merged.back() + 1) {
        merged.push_back(x);
      }
    }
    return merged;
  };
  auto linearLines = [&](const Picture& im) {
    const std::vector<int> lines = majorLines(im);
    if (lines.size() != 5) {
      return false;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
      if (std::abs(lines[i] - 50 * static_cast<int>(i + 1)) > 1) {
        return false;
      }
    }
    return true;
  };
  auto decadeLines = [&](const Picture& im) { return majorLines(im).size() == 4 && !linearLines(im); };

  const struct {
    int x, y;
    bool logarithmic;
  } clicks[] = {{150, 150, true}, {20, 40, false}, {280, 290, true}, {150, 250, false}};
  Picture image;
  for (size_t i = 0; i < std::size(clicks); ++i) {
    SCOPED_TRACE("click " + std::to_string(i));
    g.ui.parent().pointerTo(clicks[i].x, clicks[i].y);
    g.ui.parent().click(kSecondary);
    // The grid is read with the pointer over the trace band, where no read-out covers it.
    g.ui.parent().pointerTo(150, 20);
    const std::vector<ViewSettings> sent = g.settings(i + 1);
    ASSERT_EQ(sent.size(), i + 1);
    EXPECT_EQ(sent.back(), (ViewSettings{-180.0f, 0.0f, 12000.0f, clicks[i].logarithmic}));
    EXPECT_TRUE(UIHost::waitFor([&] {
      image = g.ui.parent().captureChild(g.ui.widget());
      return clicks[i].logarithmic ? decadeLines(image) : linearLines(image);
    }));
  }
  g.ui.cleanup();
}

TEST(Click, OtherButtonsChangeNothing) {
  Gestures g(300, 300);
  ASSERT_TRUE(g.open(g.ui.messages().uiState(-150.0f, -30.0f, 9000.0f, false, 48000.0f)));
  g.ui.parent().pointerTo(150, 150);
  for (unsigned button : {8u, 9u}) {
    g.ui.parent().click(button);
  }
  // A primary click alone starts and ends a drag without moving: nothing.
  g.ui.parent().click(kPrimary);
  EXPECT_EQ(g.sync(150, 150), (ViewSettings{-150.0f, -30.0f, 9000.0f, false}));
  EXPECT_EQ(g.ui.writtenSettings().size(), 1u);
  g.ui.cleanup();
}

struct DragCase {
  const char* name;
  float rate;   // Hz, the plug-in's
  float start;  // Hz, lin_freq before
  int fromX, toX;
  float end;  // Hz, lin_freq after
};

void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class Drag : public testing::TestWithParam<DragCase> {};

TEST_P(Drag, MovesTheLinearSpan) {
  const DragCase& c = GetParam();
  Gestures g(800, 600);
  ASSERT_TRUE(g.open(g.ui.messages().uiState(-180.0f, 0.0f, c.start, false, c.rate)));
  g.ui.parent().pointerTo(c.fromX, 300);
  g.ui.parent().button(kPrimary, true);
  g.ui.parent().pointerTo(c.toX, 300);
  g.ui.parent().button(kPrimary, false);
  const std::vector<ViewSettings> sent = g.settings(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (ViewSettings{-180.0f, 0.0f, c.end, false})) << "got " << sent[0].lin_freq;
  // Released: further motion changes nothing.
  g.ui.parent().pointerTo(c.fromX, 300);
  EXPECT_EQ(g.sync(400, 300).lin_freq, c.end);
  g.ui.cleanup();
}

INSTANTIATE_TEST_SUITE_P(
    Primary, Drag,
    testing::Values(DragCase{"TenRight", 48000.0f, 24000.0f, 300, 310, 23500.0f},
                    DragCase{"HundredLeftStaysAtNyquist", 48000.0f, 24000.0f, 300, 200, 24000.0f},
                    DragCase{"FiveHundredRightStopsAt1000", 48000.0f, 24000.0f, 100, 600, 1000.0f},
                    DragCase{"TwoHundredRightTo14000", 48000.0f, 24000.0f, 100, 300, 14000.0f},
                    DragCase{"LeftFrom1000", 44100.0f, 1000.0f, 400, 380, 2000.0f},
                    DragCase{"BelowTwoKilohertzHalfTheRate", 1500.0f, 5000.0f, 300, 310, 750.0f}),
    [](const testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

// On the logarithmic axis a drag does nothing until the axis is linear
// again; the next motion then measures from the press.
TEST(Drag, WaitsForTheLinearAxis) {
  Gestures g(800, 600);
  ASSERT_TRUE(g.open(g.ui.messages().uiState(-180.0f, 0.0f, 24000.0f, true, 48000.0f)));
  g.ui.parent().pointerTo(300, 300);
  g.ui.parent().button(kPrimary, true);
  g.ui.parent().pointerTo(320, 300);
  g.ui.parent().pointerTo(340, 300);
  g.ui.parent().click(kSecondary);  // to the linear axis, still dragging
  g.ui.parent().pointerTo(310, 300);
  g.ui.parent().pointerTo(310, 350);  // vertical only: sends, changes nothing
  g.ui.parent().button(kPrimary, false);
  const std::vector<ViewSettings> sent = g.settings(3);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], (ViewSettings{-180.0f, 0.0f, 24000.0f, false}));
  EXPECT_EQ(sent[1], (ViewSettings{-180.0f, 0.0f, 23500.0f, false}));
  EXPECT_EQ(sent[2], (ViewSettings{-180.0f, 0.0f, 23500.0f, false}));
  g.ui.cleanup();
}

// A middle click anywhere switches peak hold, which goes to the plug-in
// with the other settings, unchanged.
TEST(Click, MiddleSwitchesPeakHold) {
  Gestures g(300, 300);
  ASSERT_TRUE(g.open(g.ui.messages().uiState(-150.0f, -30.0f, 9000.0f, true, 48000.0f)));
  const struct { int x, y; } clicks[] = {{150, 150}, {20, 40}, {280, 290}};
  for (size_t i = 0; i < std::size(clicks); ++i) {
    g.ui.parent().pointerTo(clicks[i].x, clicks[i].y);
    g.ui.parent().click(kMiddle);
    const std::vector<ViewSettings> sent = g.settings(i + 1);
    ASSERT_EQ(sent.size(), i + 1);
    EXPECT_EQ(sent.back(), (ViewSettings{-150.0f, -30.0f, 9000.0f, true, i % 2 == 0})) << "click " << i;
  }
  g.ui.cleanup();
}

// A double click of the primary button brings back the full view (keeping
// the axis type and peak hold); two clicks too slow, too far apart or with
// a drag between are two single clicks.
struct ResetCase {
  const char* name;
  bool logarithmic;
  int secondDx;    // pixels from the first click
  int pauseMs;     // between the clicks
  bool dragFirst;  // the first click drags 10 pixels to the right and back
  bool resets;
};
void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }

class Reset : public testing::TestWithParam<ResetCase> {};

TEST_P(Reset, DoubleClickBringsBackTheFullView) {
  const ResetCase& c = GetParam();
  Gestures g(800, 600);
  const ViewSettings zoomed{-120.0f, -40.0f, 6000.0f, c.logarithmic, true};
  ASSERT_TRUE(g.open(
      g.ui.messages().uiState(zoomed.dB_min, zoomed.dB_max, zoomed.lin_freq, c.logarithmic, 48000.0f, true)));
  g.ui.parent().pointerTo(400, 300);
  if (c.dragFirst) {
    g.ui.parent().button(kPrimary, true);
    g.ui.parent().pointerTo(410, 300);
    g.ui.parent().pointerTo(400, 300);
    g.ui.parent().button(kPrimary, false);
  } else {
    g.ui.parent().click(kPrimary);
  }
  if (c.pauseMs > 0) {
    g.ui.parent().sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
  }
  g.ui.parent().pointerTo(400 + c.secondDx, 300);
  g.ui.parent().click(kPrimary);
  const ViewSettings full{-180.0f, 0.0f, 24000.0f, c.logarithmic, true};
  if (c.resets) {
    // The reset is one message, the full view.
    const std::vector<ViewSettings> sent = g.settings(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], full);
  }
  const ViewSettings after = g.sync(400, 300);
  EXPECT_EQ(after, c.resets ? full : zoomed);
  g.ui.cleanup();
}

INSTANTIATE_TEST_SUITE_P(Primary, Reset,
                         testing::Values(ResetCase{"LinearAxis", false, 0, 0, false, true},
                                         ResetCase{"LogarithmicAxis", true, 0, 0, false, true},
                                         ResetCase{"ThreePixelsApart", false, 3, 0, false, true},
                                         ResetCase{"FourPixelsApartAreTwoClicks", true, 4, 0, false, false},
                                         ResetCase{"TooSlowAreTwoClicks", true, 0, 600, false, false},
                                         ResetCase{"ADragBetweenAreTwoClicks", true, 0, 0, true, false}),
                         [](const testing::TestParamInfo<ResetCase>& info) {
                           return std::string(info.param.name);
                         });

// Damaged or hand-edited settings are kept as they came but drawn as the
// nearest usable view: the picture is the one that view's own settings
// give, and the first gesture starts from it, so what it sends is in range.
struct DamagedCase {
  const char* name;
  float dB_min, dB_max, lin_freq;
  ViewSettings drawn;  // the usable view
};
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class Damaged : public testing::TestWithParam<DamagedCase> {};

TEST_P(Damaged, DrawsAUsableViewAndTheFirstGestureStaysInRange) {
  const DamagedCase& c = GetParam();
  // The spectrum band of a view opened with these settings, the pointer
  // over the trace band, and the settings the first gesture then sends.
  const auto band = [](const ViewSettings& s, ViewSettings& firstGesture) {
    Gestures g(300, 300);
    EXPECT_TRUE(g.open(g.ui.messages().uiState(s.dB_min, s.dB_max, s.lin_freq, false, 48000.0f)));
    g.ui.parent().pointerTo(150, 20);
    // A few frames, so that the settings have reached the drawing objects.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Picture image = g.ui.parent().captureChild(g.ui.widget());
    firstGesture = g.sync(150, 150);
    g.ui.cleanup();
    const Bands b = bandsFor(300);
    std::vector<Rgb> rows;
    for (int y = b.spectrumTop; y <= b.spectrumBottom; ++y) {
      for (int x = 0; x < image.width(); ++x) {
        rows.push_back(image.at(x, y));
      }
    }
    return rows;
  };
  ViewSettings first;
  ViewSettings unused;
  const std::vector<Rgb> damaged = band({c.dB_min, c.dB_max, c.lin_freq, false}, first);
  const std::vector<Rgb> usable = band(c.drawn, unused);
  EXPECT_TRUE(damaged == usable) << "the damaged settings draw another picture";
  EXPECT_EQ(first, c.drawn) << "sent " << first.dB_min << " .. " << first.dB_max << ", " << first.lin_freq;
  EXPECT_GE(first.dB_min, -180.0f);
  EXPECT_LE(first.dB_max, 0.0f);
  EXPECT_GE(first.dB_max - first.dB_min, 2.0f);
  EXPECT_GE(first.lin_freq, 1000.0f);
  EXPECT_LE(first.lin_freq, 24000.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Damaged,
    testing::Values(DamagedCase{"EqualBounds", -50.0f, -50.0f, 24000.0f, {-51.0f, -49.0f, 24000.0f, false}},
                    DamagedCase{"UpsideDown", -10.0f, -150.0f, 24000.0f, {-150.0f, -10.0f, 24000.0f, false}},
                    DamagedCase{"BothZero", 0.0f, 0.0f, 24000.0f, {-2.0f, 0.0f, 24000.0f, false}},
                    DamagedCase{"BeyondTheScale", -250.0f, 20.0f, 24000.0f, {-180.0f, 0.0f, 24000.0f, false}},
                    DamagedCase{"SpanOf900kHz", -180.0f, 0.0f, 900000.0f, {-180.0f, 0.0f, 24000.0f, false}},
                    DamagedCase{"SpanOf10Hz", -120.0f, -20.0f, 10.0f, {-120.0f, -20.0f, 1000.0f, false}}),
    [](const testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

// The values under the pointer follow it, through the X server as a user
// moves it: over the spectrum band and over the waterfall band a cursor (a
// pale yellow column) runs through both bands at the pointer's column with
// the read-out beside it; over the trace band, and once the pointer has
// left the view, neither.
TEST(Pointer, ReadOutOverTheSpectrumAndWaterfallBandsOnly) {
  Gestures g(800, 600);
  ASSERT_TRUE(g.open(g.ui.messages().uiState(-180.0f, 0.0f, 24000.0f, false, 48000.0f)));
  const Bands b = bandsFor(600);
  // A column that is pale yellow through both bands.
  const auto isCursor = [&](const Picture& image, int x) {
    for (const int y :
         {b.spectrumTop + 30, b.spectrumBottom - 30, b.waterfallTop + 30, b.waterfallBottom - 5}) {
      const Rgb p = image.at(x, y);
      if (!(p.r > 150 && p.g > 150 && p.b + 40 < p.r)) {
        return false;
      }
    }
    return true;
  };
  const auto cursorAt = [&](int x) {
    return UIHost::waitFor(
        [&] {
          const Picture image = g.ui.parent().captureChild(g.ui.widget());
          if (!isCursor(image, x)) {
            return false;
          }
          // The read-out beside the pointer: orange and azure letters.
          int orange = 0;
          int azure = 0;
          for (int y = 0; y < image.height(); ++y) {
            for (int dx = 6; dx < 90; ++dx) {
              for (const int side : {x + dx, x - dx}) {
                if (side >= 0 && side < image.width()) {
                  orange += isOrange(image.at(side, y)) ? 1 : 0;
                  azure += isAzure(image.at(side, y)) ? 1 : 0;
                }
              }
            }
          }
          return orange > 10 && azure > 10;
        },
        5.0);
  };
  const auto noCursor = [&] {
    return UIHost::waitFor(
        [&] {
          const Picture image = g.ui.parent().captureChild(g.ui.widget());
          for (int x = 0; x < image.width(); ++x) {
            if (isCursor(image, x)) {
              return false;
            }
          }
          return true;
        },
        5.0);
  };
  g.ui.parent().pointerTo(300, 300);
  EXPECT_TRUE(cursorAt(300)) << "over the spectrum band";
  g.ui.parent().pointerTo(780, 550);
  EXPECT_TRUE(cursorAt(780)) << "over the waterfall band, at the right edge";
  g.ui.parent().pointerTo(300, 100);
  EXPECT_TRUE(noCursor()) << "over the trace band";
  g.ui.parent().pointerTo(20, 250);
  EXPECT_TRUE(cursorAt(20)) << "back over the spectrum band, at the left edge";
  g.ui.parent().pointerTo(1000, 800);
  EXPECT_TRUE(noCursor()) << "after leaving the view";
  g.ui.cleanup();
}

// While the view waits for the plug-in's settings the gestures do nothing,
// but the read-out still follows the pointer: it moved only when the
// pointer crossed the view's edge (a host's grab at a click makes such a
// crossing), and stayed there however the pointer moved after.
TEST(Pointer, TheReadOutFollowsThePointerWhileTheViewWaits) {
  Gestures g(800, 600);
  ASSERT_TRUE(g.ui.instantiate());
  const Bands b = bandsFor(600);
  const auto cursorAt = [&](int x) {
    return UIHost::waitFor(
        [&] {
          const Picture image = g.ui.parent().captureChild(g.ui.widget());
          for (const int y : {b.spectrumTop + 30, b.spectrumBottom - 30, b.waterfallTop + 30}) {
            const Rgb p = image.at(x, y);
            if (!(p.r > 150 && p.g > 150 && p.b + 40 < p.r)) {
              return false;
            }
          }
          return true;
        },
        5.0);
  };
  g.ui.parent().pointerTo(1000, 800);
  g.ui.parent().pointerTo(300, 300);  // in: a crossing
  EXPECT_TRUE(cursorAt(300));
  g.ui.parent().pointerTo(500, 320);  // over the view: motion alone
  EXPECT_TRUE(cursorAt(500));
  EXPECT_EQ(g.ui.countWrites(g.ui.urids().UIState), 0);
  g.ui.cleanup();
}
