// The analyser in Ardour 7, as a user has it: on a stereo track fed with
// 1 kHz on the left and 5 kHz on the right at -20 dBFS, its window opened
// from the mixer strip. Ardour names the plug-in's maker in the window's
// title; the view shows both tones at their columns; every gesture changes
// what it shows; the settings are saved with the session and the view
// reopens as it was left; keys the view does not use reach Ardour (Space
// rolls the transport, Ctrl+Q quits); windows close and reopen again and
// again without the host's memory running away; q leaves Ardour running;
// two analysers live side by side; an analyser removed with its view open
// takes the view with it; and Ardour quits with nothing wrong printed.
#include "ArdourSession.h"
#include "GridCheck.h"
#include "ViewReading.h"

#include "common/KorvaneURI.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

using namespace korvane::test;
using namespace korvane::test::e2e;

namespace {

constexpr int kRate = ArdourSession::kRate;

struct Tone {
  const char* name;
  double hz;
  PixelTest colour;
};

const Tone kTones[] = {{"left (orange)", 1000.0, isOrange}, {"right (azure)", 5000.0, isAzure}};

// Both peaks stand at their columns of the default linear axis, reaching
// the -20 dB row, with nothing else of their colour far above the floor;
// with waterfall, the waterfall has filled half its band under each.
bool showsTones(const Picture& picture, bool waterfall) {
  const ViewReading v(picture);
  const Bands& b = v.bands();
  const int below = v.rowOfDb(-60.0, 0.0, -180.0);
  for (const Tone& t : kTones) {
    const int x = v.columnAt(t.hz / (0.5 * kRate));
    if (std::abs(v.highestColumn(t.colour, b.spectrumTop, b.spectrumBottom) - x) > 2 ||
        std::abs(v.firstRow(t.colour, x - 2, x + 2, b.spectrumTop, b.spectrumBottom) -
                 v.rowOfDb(-20.0, 0.0, -180.0)) > 3 ||
        v.count(t.colour, 0, x - 6, b.spectrumTop, below) > 0 ||
        v.count(t.colour, x + 6, v.width() - 1, b.spectrumTop, below) > 0 ||
        (waterfall && v.rowsWith(t.colour, x - 2, x + 2, b.waterfallTop, b.waterfallBottom) < b.band / 2)) {
      return false;
    }
  }
  return true;
}

bool showsGrid(const Picture& p, double upper, double lower, const Axis& axis) {
  const ViewReading v(p);
  return dbLinesDiffer(v, upper, lower).empty() && frequencyLinesDiffer(v, axis, kRate, upper, lower).empty();
}

std::string gridMismatch(const Picture& p, double upper, double lower, const Axis& axis) {
  const ViewReading v(p);
  return dbLinesDiffer(v, upper, lower) + " " + frequencyLinesDiffer(v, axis, kRate, upper, lower);
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += line + "\n";
  }
  return out;
}

// The newest analyser state Ardour saved in the session.
std::string savedState(const std::string& session) {
  std::filesystem::path newest;
  std::filesystem::file_time_type when{};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(session)) {
    if (entry.path().filename() == "state.ttl" && (newest.empty() || entry.last_write_time() > when)) {
      newest = entry.path();
      when = entry.last_write_time();
    }
  }
  std::ifstream in(newest);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The number saved under key (a float, however Ardour's serialiser spells it);
// NaN when there is none.
double savedNumber(const std::string& turtle, const std::string& key) {
  std::smatch m;
  const std::string escaped = std::regex_replace(key, std::regex(R"([.#/:?+*()\[\]{}^$|\\-])"), R"(\$&)");
  if (std::regex_search(turtle, m, std::regex("<" + escaped + R"re(>\s+"?(-?[0-9.eE+-]+)"?)re"))) {
    return std::stod(m[1]);
  }
  return std::nan("");
}

TEST(Ardour, ShowsTheMakerAndBothTonesFollowsEveryGestureAndReopensAsLeftAfterSaving) {
  ArdourSession ardour;
  ASSERT_TRUE(ardour.start());
  ASSERT_TRUE(ardour.openView(0));
  // The window Ardour holds the view in names the maker from the bundle.
  std::string title;
  for (const auto& [w, name] : ardour.screen().topLevels()) {
    title = w == ardour.hostWindow(0) ? name : title;
  }
  EXPECT_EQ(title, "Tones: Korvane (by The Korvane developers) [LV2]");
  ASSERT_TRUE(ardour.waitForView(
      0, [](const Picture& p) { return showsTones(p, true); }, "both-tones", std::chrono::seconds(60)));
  const Bands bands = bandsFor(ardour.lastView().height());
  const int width = ardour.lastView().width();
  const Axis linear{false, 0.5 * kRate};
  EXPECT_TRUE(showsGrid(ardour.lastView(), 0.0, -180.0, linear))
      << gridMismatch(ardour.lastView(), 0.0, -180.0, linear);

  // Each kind of gesture changes what the view shows: 50 wheel steps up at
  // the band's centre, a 200-pixel drag to the right, then the decade axis.
  const int y = (bands.pointerTop + bands.pointerBottom) / 2;
  const double t = double(y - bands.pointerTop) / (bands.pointerBottom - bands.pointerTop);
  const double lower = -180.0 + 2.0 * (1.0 - t) * 50;
  const double upper = -2.0 * t * 50;
  ardour.scroll(0, width / 2, y, 50);
  EXPECT_TRUE(ardour.waitForView(
      0, [&](const Picture& p) { return showsGrid(p, upper, lower, linear); }, "wheel"))
      << gridMismatch(ardour.lastView(), upper, lower, linear);
  ardour.drag(0, 100, 300, y);
  const Axis narrowed{false, 14000.0};
  EXPECT_TRUE(ardour.waitForView(
      0, [&](const Picture& p) { return showsGrid(p, upper, lower, narrowed); }, "drag"))
      << gridMismatch(ardour.lastView(), upper, lower, narrowed);
  ardour.click(0, width / 2, y, 3);
  const Axis decades{true, 14000.0};
  ASSERT_TRUE(ardour.waitForView(
      0, [&](const Picture& p) { return showsGrid(p, upper, lower, decades); }, "right-click"))
      << gridMismatch(ardour.lastView(), upper, lower, decades);

  // Saved with the session: the plug-in's state file holds the settings.
  ASSERT_TRUE(ardour.save());
  const std::string state = savedState(ardour.sessionFolder());
  const std::string uri = KORVANE_URI;
  EXPECT_NEAR(savedNumber(state, uri + "#ui-dB-min"), lower, 0.01) << state;
  EXPECT_NEAR(savedNumber(state, uri + "#ui-dB-max"), upper, 0.01) << state;
  EXPECT_EQ(savedNumber(state, uri + "#ui-linFreq"), 14000.0) << state;
  EXPECT_NE(state.find(uri + "#ui-log> true"), std::string::npos) << state;

  // Quit with the view open: at once, cleanly, nothing wrong printed.
  const auto status = ardour.quit();
  ASSERT_TRUE(status) << "Ardour did not quit";
  EXPECT_EQ(describeStatus(*status), "exit 0");
  EXPECT_EQ(joined(ardour.faults()), "");

  // The session opened again: the view as it was left.
  ASSERT_TRUE(ardour.start());
  ASSERT_TRUE(ardour.openView(0));
  EXPECT_TRUE(ardour.waitForView(
      0, [&](const Picture& p) { return showsGrid(p, upper, lower, decades); }, "reopened"))
      << gridMismatch(ardour.lastView(), upper, lower, decades);
  ardour.click(0, width / 2, y, 3);
  EXPECT_TRUE(ardour.waitForView(
      0, [&](const Picture& p) { return showsGrid(p, upper, lower, narrowed); }, "linear-again"))
      << gridMismatch(ardour.lastView(), upper, lower, narrowed);

  // Keys the view does not use reach Ardour with the pointer over the view:
  // Space starts the transport and stops it again, Ctrl+Q quits.
  ASSERT_FALSE(ardour.tones().transportRolling());
  ardour.viewKeys(0, {XK_space});
  EXPECT_TRUE(pollFor(std::chrono::seconds(10), [&] { return ardour.tones().transportRolling(); }))
      << "Space over the view did not start the transport";
  ardour.viewKeys(0, {XK_space});
  EXPECT_TRUE(pollFor(std::chrono::seconds(10), [&] { return !ardour.tones().transportRolling(); }))
      << "Space over the view did not stop the transport";
  const auto again = ardour.quitFromView(0);
  ASSERT_TRUE(again) << "Ardour did not quit";
  EXPECT_EQ(describeStatus(*again), "exit 0");
  EXPECT_EQ(joined(ardour.faults()), "");
}

bool hostShown(ArdourSession& ardour, WindowId host) {
  for (const auto& [w, name] : ardour.screen().topLevels()) {
    if (w == host) {
      return true;
    }
  }
  return false;
}

bool viewShown(ArdourSession& ardour, WindowId view) {
  const auto views = ardour.screen().findViews();
  return std::find(views.begin(), views.end(), view) != views.end();
}

// Audio still flows through the plug-in: the tones come back from the track.
bool audioFlows(ArdourSession& ardour) {
  const long long before = ardour.tones().heardFrames();
  return pollFor(std::chrono::seconds(5), [&] { return ardour.tones().heardFrames() > before + kRate / 2; });
}

constexpr int kCycles = 20;
// After the first cycles the driver's and the font's caches are filled and
// the allocator's arenas have their size.
constexpr int kSettledCycles = 6;
// Growth allowed per reopen once settled: a view that left its analyser or
// its OpenGL context behind would cost megabytes each time; Ardour itself
// grows by some tens of kilobytes a reopen.
constexpr double kGrowthPerReopenKb = 1024.0;

TEST(Ardour, ClosesAndReopensWithinBoundedMemoryOutlivesQAndGoesWithItsPlugin) {
  ArdourSession ardour;
  ASSERT_TRUE(ardour.start());
  ASSERT_TRUE(ardour.openView(0));
  ASSERT_TRUE(ardour.waitForView(
      0, [](const Picture& p) { return showsTones(p, false); }, "first-open"));

  // q closes the view alone: Ardour runs on and the audio with it. Ardour
  // does not listen to the idle interface's answer, so its window stays,
  // empty, until the user closes it as any plug-in window.
  const WindowId host = ardour.hostWindow(0);
  const WindowId view = ardour.view(0);
  ardour.viewKeys(0, {XK_q});
  EXPECT_TRUE(pollFor(std::chrono::seconds(10), [&] { return !viewShown(ardour, view); }));
  EXPECT_TRUE(ardour.process().running());
  EXPECT_TRUE(hostShown(ardour, host));
  EXPECT_TRUE(audioFlows(ardour));
  ASSERT_TRUE(ardour.closeView(0));

  // Close and reopen, again and again: each view shows the tones, and
  // Ardour's memory settles.
  long settled = 0;
  long highest = 0;
  std::string trail;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    ASSERT_TRUE(ardour.openView(0));
    ASSERT_TRUE(ardour.waitForView(
        0, [](const Picture& p) { return showsTones(p, false); }, "reopened"));
    ASSERT_TRUE(ardour.closeView(0));
    const long now = ardour.residentKb();
    trail += std::to_string(now) + " ";
    if (cycle == kSettledCycles) {
      settled = now;
    }
    highest = std::max(highest, now);
  }
  const double perCycle = double(highest - settled) / (kCycles - 1 - kSettledCycles);
  RecordProperty("resident_kB_per_reopen", std::to_string(perCycle));
  std::cout << "Ardour's resident kB after each cycle: " << trail << "\ngrowth per reopen after the first "
            << kSettledCycles + 1 << " cycles: " << perCycle << " kB" << std::endl;
  EXPECT_LE(perCycle, kGrowthPerReopenKb) << trail;

  // Removed with its view open, the analyser takes the view with it.
  ASSERT_TRUE(ardour.openView(0));
  ASSERT_TRUE(ardour.waitForView(
      0, [](const Picture& p) { return showsTones(p, false); }, "before-removal"));
  const WindowId last = ardour.view(0);
  ASSERT_TRUE(ardour.removePlugin(0));
  EXPECT_FALSE(viewShown(ardour, last));
  EXPECT_TRUE(ardour.process().running());
  EXPECT_TRUE(audioFlows(ardour));

  ASSERT_TRUE(ardour.save(false));
  const auto status = ardour.quit();
  ASSERT_TRUE(status) << "Ardour did not quit";
  EXPECT_EQ(describeStatus(*status), "exit 0");
  EXPECT_EQ(joined(ardour.faults()), "");
}

// Two analysers on one track: both views show the tones, each keeps its
// own settings, and one closed leaves the other drawing.
TEST(Ardour, TwoAnalysersLiveSideBySide) {
  ArdourSession ardour(2);
  ASSERT_TRUE(ardour.start());
  ASSERT_TRUE(ardour.openView(0));
  ASSERT_TRUE(ardour.openView(1));
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE("analyser " + std::to_string(n));
    ASSERT_TRUE(ardour.waitForView(
        n, [](const Picture& p) { return showsTones(p, true); }, "both-tones"));
  }
  const Bands bands = bandsFor(ardour.lastView().height());
  const int width = ardour.lastView().width();
  const int y = (bands.pointerTop + bands.pointerBottom) / 2;
  const Axis linear{false, 0.5 * kRate};
  const Axis decades{true, 0.5 * kRate};
  ardour.click(0, width / 2, y, 3);
  EXPECT_TRUE(ardour.waitForView(
      0, [&](const Picture& p) { return showsGrid(p, 0.0, -180.0, decades); }, "first-on-decades"));
  EXPECT_TRUE(ardour.waitForView(
      1, [&](const Picture& p) { return showsGrid(p, 0.0, -180.0, linear); }, "second-still-linear"));

  ASSERT_TRUE(ardour.closeView(0));
  // The second view goes on drawing: a tone moved shows at its new column.
  ardour.tones().retune(2000.0, 5000.0);
  const int moved = ViewReading(ardour.lastView()).columnAt(2000.0 / (0.5 * kRate));
  EXPECT_TRUE(ardour.waitForView(
      1,
      [&](const Picture& p) {
        const ViewReading v(p);
        return std::abs(v.highestColumn(isOrange, v.bands().spectrumTop, v.bands().spectrumBottom) - moved) <=
               2;
      },
      "second-follows"));

  const auto status = ardour.quit();
  ASSERT_TRUE(status) << "Ardour did not quit";
  EXPECT_EQ(describeStatus(*status), "exit 0");
  EXPECT_EQ(joined(ardour.faults()), "");
}

}  // namespace
