// The pointer gestures in jalv, judged from the grid's lines: wheel steps at
// the middle band's centre narrow (up) or widen (down) the dB range around
// the level there, wheel steps over the other bands change nothing, a
// secondary click anywhere switches between the linear and the decade axis,
// and a primary drag on the linear axis moves its upper end by 50 Hz a pixel
// (rightward lower), within 1000 Hz .. half the sample rate.
#include "E2ESession.h"
#include "GridCheck.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace korvane::test;
using namespace korvane::test::e2e;

namespace {

constexpr int kRate = 48000;
const Axis kLinear{false, 24000.0};
const Axis kLogarithmic{true, 24000.0};

// The view shows this dB range and this axis.
bool shows(const Picture& p, double upper, double lower, const Axis& axis) {
  return gridDiffers(p, upper, lower, axis, kRate).empty();
}

// Why the view does not show them, for the failure message.
std::string mismatch(const Picture& p, double upper, double lower, const Axis& axis) {
  return gridDiffers(p, upper, lower, axis, kRate);
}

class Gestures : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session.open());
    ASSERT_TRUE(
        session.waitForView([](const Picture& p) { return shows(p, 0.0, -180.0, kLinear); }, "defaults"))
        << mismatch(session.lastView(), 0.0, -180.0, kLinear);
    bands = bandsFor(session.lastView().height());
    width = session.lastView().width();
  }

  // Waits until the view shows the range and the axis, with the pointer
  // over the trace band, where no read-out covers the grid.
  void expectView(double upper, double lower, const Axis& axis, const std::string& label) {
    session.pointerTo(width / 2, (bands.traceTop + bands.traceBottom) / 2);
    EXPECT_TRUE(session.waitForView([&](const Picture& p) { return shows(p, upper, lower, axis); }, label))
        << mismatch(session.lastView(), upper, lower, axis);
  }

  E2ESession session{{kRate, true}};
  Bands bands{};
  int width = 0;
};

TEST_F(Gestures, WheelStepsAtTheBandsCentreNarrowOrWidenTheRangeAroundIt) {
  // Where the view's band starts and ends, as it counts them: the wheel keeps
  // the level under the pointer in place, so a step up at t of the band
  // takes 2 (1 - t) dB off the bottom and 2 t dB off the top.
  const int y = (bands.pointerTop + bands.pointerBottom) / 2;
  const double t = double(y - bands.pointerTop) / (bands.pointerBottom - bands.pointerTop);
  struct Stage {
    int total;  // wheel steps up from the defaults, after this stage
  };
  int done = 0;
  for (const Stage stage : {Stage{20}, Stage{50}, Stage{70}, Stage{40}}) {
    SCOPED_TRACE(testing::Message() << stage.total << " steps up in all");
    session.scroll(width * 3 / 4, y, stage.total - done);
    done = stage.total;
    const double lower = -180.0 + 2.0 * (1.0 - t) * done;
    const double upper = 0.0 - 2.0 * t * done;
    expectView(upper, lower, kLinear, "wheel-" + std::to_string(done));
  }
}

TEST_F(Gestures, WheelStepsOutsideTheBandChangeNothing) {
  session.scroll(width / 2, bands.pointerTop - 12, 5);
  session.scroll(width / 2, bands.pointerBottom + 12, 5);
  // Events arrive in order: once the click after them shows, the steps have
  // been seen.
  session.click(width / 2, (bands.pointerTop + bands.pointerBottom) / 2, 3);
  expectView(0.0, -180.0, kLogarithmic, "wheel-outside");
}

TEST_F(Gestures, SecondaryClicksAnywhereSwitchTheAxis) {
  struct Click {
    const char* where;
    int x;
    int y;
    const Axis* then;
  };
  const Click clicks[] = {
      {"trace band", width / 2, (bands.traceTop + bands.traceBottom) / 2, &kLogarithmic},
      {"spectrum band", width / 4, (bands.spectrumTop + bands.spectrumBottom) / 2, &kLinear},
      {"waterfall band", width * 3 / 4, (bands.waterfallTop + bands.waterfallBottom) / 2, &kLogarithmic},
      {"spectrum band again", width - 20, bands.spectrumTop + 10, &kLinear},
  };
  for (const Click& c : clicks) {
    SCOPED_TRACE(c.where);
    session.click(c.x, c.y, 3);
    expectView(0.0, -180.0, *c.then, std::string("click-") + c.where);
  }
}

TEST_F(Gestures, PrimaryDragsMoveTheLinearAxisUpperEnd) {
  const int y = (bands.spectrumTop + bands.spectrumBottom) / 2;
  struct Drag {
    int from;
    int to;
    bool logarithmic;  // the axis while dragging
    double span;       // Hz, afterwards
  };
  const Drag drags[] = {
      {100, 300, false, 24000.0 - 200 * 50.0},  // rightward: 14000 Hz, lines every 2 kHz
      {300, 200, false, 14000.0 + 100 * 50.0},  // leftward: 19000 Hz
      {350, 50, false, 24000.0},                // stops at half the sample rate
      {50, 350, true, 24000.0},                 // on the decade axis nothing moves
      {20, 380, false, 24000.0 - 360 * 50.0},   // 6000 Hz, lines every 1 kHz
  };
  for (const Drag& d : drags) {
    SCOPED_TRACE(testing::Message() << "drag " << d.from << " -> " << d.to
                                    << (d.logarithmic ? " on the decade axis" : ""));
    if (d.logarithmic) {
      session.click(width / 2, y, 3);
    }
    session.drag(d.from, d.to, y);
    if (d.logarithmic) {
      session.click(width / 2, y, 3);
    }
    const Axis axis{false, d.span};
    expectView(0.0, -180.0, axis, "drag-to-" + std::to_string(static_cast<int>(d.span)));
    // The spectrum follows the axis: the right tone's peak at its column.
    const ViewReading v(session.lastView());
    EXPECT_NEAR(v.highestColumn(isAzure, bands.spectrumTop, bands.spectrumBottom),
                columnOf(v, 5000.0, axis, kRate), 2);
  }
}

}  // namespace

namespace {

// A column that is the read-out's pale yellow cursor through the middle and
// bottom bands.
bool cursorAt(const Picture& p, const Bands& b, int x) {
  for (const int y :
       {b.spectrumTop + b.band / 4, b.spectrumBottom - b.band / 4, b.waterfallTop + b.band / 2}) {
    const Rgb c = p.at(x, y);
    if (!(c.r > 150 && c.g > 150 && c.b + 40 < c.r)) {
      return false;
    }
  }
  return true;
}

bool anyCursor(const Picture& p, const Bands& b) {
  for (int x = 0; x < p.width(); ++x) {
    if (cursorAt(p, b, x)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// In jalv as in the test host: the read-out's cursor follows the pointer
// over the middle and bottom bands and goes over the top band; a double
// click brings a zoomed, narrowed view back to the full one.
TEST_F(Gestures, ReadOutFollowsThePointerAndADoubleClickResets) {
  const int y = (bands.pointerTop + bands.pointerBottom) / 2;
  session.pointerTo(width / 3, y);
  EXPECT_TRUE(
      session.waitForView([&](const Picture& p) { return cursorAt(p, bands, width / 3); }, "read-out"));
  session.pointerTo(width / 2, (bands.waterfallTop + bands.waterfallBottom) / 2);
  EXPECT_TRUE(session.waitForView([&](const Picture& p) { return cursorAt(p, bands, width / 2); },
                                  "read-out-waterfall"));
  session.pointerTo(width / 2, (bands.traceTop + bands.traceBottom) / 2);
  EXPECT_TRUE(session.waitForView([&](const Picture& p) { return !anyCursor(p, bands); }, "no-read-out"));

  session.scroll(width / 2, y, 30);
  session.drag(100, 300, y);
  const double t = double(y - bands.pointerTop) / (bands.pointerBottom - bands.pointerTop);
  expectView(-2.0 * t * 30, -180.0 + 2.0 * (1.0 - t) * 30, Axis{false, 14000.0}, "zoomed");
  session.click(width / 2, y, 1);
  session.click(width / 2, y, 1);
  expectView(0.0, -180.0, kLinear, "reset");
}
