// The view survives the host's project: changed with all four gestures,
// saved through jalv's File > Save dialog, jalv quit and started again from
// the saved folder with -l, the reopened interface shows the view as it was
// left (with peak hold on, which its next middle click switches off), and
// the state file holds the five settings with their types.
#include "E2ESession.h"
#include "GridCheck.h"

#include "common/KorvaneURI.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

using namespace korvane::test;
using namespace korvane::test::e2e;

namespace {

constexpr int kRate = 48000;

// The view shows this dB range and this axis.
bool shows(const Picture& p, double upper, double lower, const Axis& axis) {
  return gridDiffers(p, upper, lower, axis, kRate).empty();
}

// Why the view does not show them, for the failure message.
std::string mismatch(const Picture& p, double upper, double lower, const Axis& axis) {
  return gridDiffers(p, upper, lower, axis, kRate);
}

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The object of key in a Turtle text whose datatype matches type; empty
// when there is none.
std::string literal(const std::string& turtle, const std::string& key, const std::string& type) {
  std::smatch m;
  const std::string escaped = std::regex_replace(key, std::regex(R"([.#/:?+*()\[\]{}^$|\\-])"), R"(\$&)");
  if (type == "float" &&
      std::regex_search(turtle, m, std::regex("<" + escaped + R"re(>\s+"([^"]*)"\^\^xsd:float)re"))) {
    return m[1];
  }
  // Turtle writes xsd:boolean literals bare or typed.
  if (type == "boolean" &&
      std::regex_search(
          turtle, m, std::regex("<" + escaped + R"re(>\s+"?(true|false)"?(\^\^xsd:boolean)?\s*[;.\]])re"))) {
    return m[1];
  }
  return {};
}

TEST(Persistence, JalvStartedFromTheSavedStateShowsTheViewAsItWasLeft) {
  E2ESession session({kRate, true});
  ASSERT_TRUE(session.open());
  const Axis linear{false, 24000.0};
  ASSERT_TRUE(
      session.waitForView([&](const Picture& p) { return shows(p, 0.0, -180.0, linear); }, "defaults"));
  const Bands bands = bandsFor(session.lastView().height());
  const int width = session.lastView().width();

  // 50 wheel steps up at the band's centre, a 200-pixel drag to the right,
  // then the decade axis, and peak hold on.
  const int y = (bands.pointerTop + bands.pointerBottom) / 2;
  const double t = double(y - bands.pointerTop) / (bands.pointerBottom - bands.pointerTop);
  const double lower = -180.0 + 2.0 * (1.0 - t) * 50;
  const double upper = -2.0 * t * 50;
  session.scroll(width / 2, y, 50);
  session.drag(100, 300, y);
  session.click(width / 2, y, 3);
  session.click(width / 2, y, 2);
  // The grid is read with the pointer over the trace band, where no read-out covers it.
  const int away = (bands.traceTop + bands.traceBottom) / 2;
  session.pointerTo(width / 2, away);
  const Axis decades{true, 24000.0};
  ASSERT_TRUE(
      session.waitForView([&](const Picture& p) { return shows(p, upper, lower, decades); }, "changed"))
      << mismatch(session.lastView(), upper, lower, decades);

  const std::string saved = session.folder().file("saved-view");
  ASSERT_TRUE(session.saveState(saved));
  const std::string state = fileText(saved + "/state.ttl");
  const std::string uri = KORVANE_URI;
  const std::string dBmin = literal(state, uri + "#ui-dB-min", "float");
  const std::string dBmax = literal(state, uri + "#ui-dB-max", "float");
  const std::string linFreq = literal(state, uri + "#ui-linFreq", "float");
  ASSERT_FALSE(dBmin.empty() || dBmax.empty() || linFreq.empty()) << state;
  EXPECT_NEAR(std::stod(dBmin), lower, 0.01) << state;
  EXPECT_NEAR(std::stod(dBmax), upper, 0.01) << state;
  EXPECT_EQ(std::stod(linFreq), 14000.0) << state;
  EXPECT_EQ(literal(state, uri + "#ui-log", "boolean"), "true") << state;
  EXPECT_EQ(literal(state, uri + "#ui-peakHold", "boolean"), "true") << state;

  session.hostKeys({XK_Control_L, XK_q});
  const auto status = session.waitForExit(std::chrono::seconds(20));
  ASSERT_TRUE(status) << "jalv did not quit";
  EXPECT_EQ(describeStatus(*status), "exit 0");

  ASSERT_TRUE(session.open(saved));
  EXPECT_TRUE(
      session.waitForView([&](const Picture& p) { return shows(p, upper, lower, decades); }, "reopened"))
      << mismatch(session.lastView(), upper, lower, decades);
  // The linear axis' upper end came back too.
  session.click(width / 2, y, 3);
  session.pointerTo(width / 2, away);
  const Axis narrowed{false, 14000.0};
  EXPECT_TRUE(
      session.waitForView([&](const Picture& p) { return shows(p, upper, lower, narrowed); }, "linear-again"))
      << mismatch(session.lastView(), upper, lower, narrowed);

  // So did peak hold: the interface had it on, so a middle click switches it off.
  session.click(width / 2, y, 2);
  session.pointerTo(width / 2, away);
  const std::string again = session.folder().file("saved-again");
  ASSERT_TRUE(session.saveState(again));
  const std::string second = fileText(again + "/state.ttl");
  EXPECT_EQ(literal(second, uri + "#ui-peakHold", "boolean"), "false") << second;
  EXPECT_EQ(literal(second, uri + "#ui-log", "boolean"), "false") << second;
}

}  // namespace
