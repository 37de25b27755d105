// The held maxima: held for two seconds, then falling at 15 dB per second
// until they meet the live level, the same whatever the analysis rate.
#include "ui/analysis/PeakHold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Feeds `seconds` of spectra, `perSecond` of them, all at `level` in every bin.
void Feed(PeakHold& hold, float level, float seconds, float perSecond) {
  const std::vector<float> levels(static_cast<size_t>(hold.Bins()), level);
  const int steps = static_cast<int>(std::lround(seconds * perSecond));
  for (int i = 0; i < steps; ++i) {
    hold.Update(levels.data(), 1.0f / perSecond);
  }
}

}  // namespace

TEST(PeakHold, HoldsTwoSecondsThenFallsAtFifteendBPerSecond) {
  struct Case {
    float after;  // seconds since the tone stopped
    float dB;
  };
  for (const float perSecond : {30.0f, 29.4f, 10.0f}) {
    PeakHold hold(3);
    Feed(hold, -20.0f, 1.0f, perSecond);
    float elapsed = 0.0f;
    for (const Case& c : {Case{1.0f, -20.0f}, Case{1.9f, -20.0f}, Case{2.5f, -27.5f}, Case{3.0f, -35.0f},
                          Case{6.0f, -80.0f}, Case{20.0f, -180.0f}}) {
      Feed(hold, -180.0f, c.after - elapsed, perSecond);
      elapsed = c.after;
      // One step of the analysis is the timing's resolution.
      EXPECT_NEAR(hold.Levels()[1], c.dB, 15.0f / perSecond + 1e-3f)
          << c.after << " s at " << perSecond << "/s";
    }
  }
}

TEST(PeakHold, MeetsTheLiveLevelAndHoldsItAgain) {
  PeakHold hold(1);
  Feed(hold, -20.0f, 0.5f, 30.0f);
  Feed(hold, -50.0f, 4.0f, 30.0f);  // held 2 s, 2 s of fall: down to -50 exactly
  EXPECT_NEAR(hold.Levels()[0], -50.0f, 0.5f);
  Feed(hold, -50.0f, 10.0f, 30.0f);
  EXPECT_EQ(hold.Levels()[0], -50.0f);
  // A higher level is taken at once; a lower one is held below it for 2 s.
  Feed(hold, -10.0f, 1.0f / 30.0f, 30.0f);
  EXPECT_EQ(hold.Levels()[0], -10.0f);
  Feed(hold, -90.0f, 1.5f, 30.0f);
  EXPECT_EQ(hold.Levels()[0], -10.0f);
}

TEST(PeakHold, BinsAreHeldEachOnItsOwn) {
  PeakHold hold(3);
  const float first[3] = {-30.0f, -180.0f, -180.0f};
  const float second[3] = {-180.0f, -60.0f, -180.0f};
  hold.Update(first, 1.0f / 30.0f);
  for (int i = 0; i < 45; ++i) {
    hold.Update(second, 1.0f / 30.0f);  // 1.5 s
  }
  EXPECT_EQ(hold.Levels()[0], -30.0f);
  EXPECT_EQ(hold.Levels()[1], -60.0f);
  EXPECT_EQ(hold.Levels()[2], -180.0f);
  hold.Clear();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(hold.Levels()[i], -180.0f);
  }
}
