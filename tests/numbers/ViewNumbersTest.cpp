// Bad numbers through both libraries as a host wires them. View settings
// that are not numbers, or out of every range, arrive from the plug-in or
// come back with a restored state: they are stored as they came, the view
// draws a non-numeric bound as the default it stands in for, and whatever
// the user does next sends numbers only. Audio full of NaN or infinities
// leaves the view drawing the tone again once the tone is back.
#include "BadNumbers.h"
#include "GLWatch.h"
#include "Gestures.h"
#include "PluginState.h"
#include "Rig.h"
#include "host/UIHost.h"
#include "support/MessageForge.h"
#include "support/Picture.h"
#include "support/PluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace korvane::test;

namespace {

constexpr int kWidth = 480;  // pixels
constexpr int kHeight = 360;
constexpr float kRate = 48000.0f;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMax = std::numeric_limits<float>::max();
const float kNaN = bitsFloat(0x7fc00000u);
const float kNaNPayload = bitsFloat(0xffd23456u);

// The four settings as a UIState or a saved state carries them.
struct SentSettings {
  float dB_min;
  float dB_max;
  float lin_freq;
  bool log;
  SettingsBits bits() const {
    return {floatBits(dB_min), floatBits(dB_max), floatBits(lin_freq), log ? 1u : 0u};
  }
};

struct SettingsCase {
  const char* name;
  SentSettings sent;
  std::optional<SentSettings> drawnAs;  // the numbers the view must draw them as, when some are not numbers
};

const SettingsCase kCases[] = {
    {"NaNLowerBound", {kNaN, 0.0f, 24000.0f, false}, SentSettings{-180.0f, 0.0f, 24000.0f, false}},
    {"InfiniteUpperBound", {-120.0f, kInf, 24000.0f, false}, SentSettings{-120.0f, 0.0f, 24000.0f, false}},
    {"BothBoundsNaN", {kNaNPayload, kNaN, 24000.0f, false}, SentSettings{-180.0f, 0.0f, 24000.0f, false}},
    {"BothBoundsMinusInfinity",
     {-kInf, -kInf, 12000.0f, false},
     SentSettings{-180.0f, 0.0f, 12000.0f, false}},
    {"LinearUpperNaN", {-180.0f, 0.0f, kNaN, false}, SentSettings{-180.0f, 0.0f, 24000.0f, false}},
    {"LinearUpperInfinite", {-180.0f, 0.0f, kInf, false}, SentSettings{-180.0f, 0.0f, 24000.0f, false}},
    {"LinearUpperZero", {-150.0f, -30.0f, 0.0f, false}, SentSettings{-150.0f, -30.0f, 24000.0f, false}},
    {"LinearUpperNegative", {-180.0f, 0.0f, -3000.0f, false}, SentSettings{-180.0f, 0.0f, 24000.0f, false}},
    {"LogAxisWithNaNs", {kNaN, -20.0f, kNaN, true}, SentSettings{-180.0f, -20.0f, 24000.0f, true}},
    {"BoundsOutOfRange", {-500.0f, 50.0f, 24000.0f, false}, std::nullopt},
    {"ReversedBounds", {-10.0f, -120.0f, 24000.0f, false}, std::nullopt},
    {"LinearFarAboveNyquist", {-180.0f, 0.0f, 1e9f, false}, std::nullopt},
    {"LargestFloats", {-kMax, kMax, kMax, false}, std::nullopt},
};

// Test names say what a case is.
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

// True when the picture shows anything but black: a view that is there and drew.
bool lit(const Picture& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.at(x, y).max() > 40) {
        return true;
      }
    }
  }
  return false;
}

// Where two pictures first differ, for failure messages.
std::string firstDifference(const Picture& a, const Picture& b) {
  for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
    for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
      if (!(a.at(x, y) == b.at(x, y))) {
        return "first difference at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
    }
  }
  return "sizes differ";
}

// The view once it has drawn what it was last given: two captures a few
// frames apart that agree (with no audio the picture stands still).
Picture steadyPicture(UIHost& ui) {
  ui.drain();
  // A view with nothing new to show draws no frame, so a wait that sees no
  // swap ends early: the picture is then as steady as it gets.
  GLWatch::waitForSwaps(3, 2.0);
  Picture previous = ui.parent().captureChild(ui.widget());
  for (int attempt = 0; attempt < 20; ++attempt) {
    GLWatch::waitForSwaps(2, 0.5);
    Picture next = ui.parent().captureChild(ui.widget());
    if (previous == next) {
      return next;
    }
    previous = next;
  }
  return previous;
}

// A user who switches the axis there and back, scrolls both ways over the
// spectrum band and drags both ways; the view handles it all before this returns.
void fiddle(UIHost& ui) {
  Gestures user(ui.parent(), kWidth, kHeight, 7u);
  user.secondaryClick(kWidth / 2, kHeight / 2);
  user.secondaryClick(kWidth / 2, kHeight / 2);
  user.scroll(kWidth / 2, kHeight / 2, true, 2);
  user.scroll(kWidth / 3, (kHeight * 5) / 12, false, 3);
  user.drag(kWidth / 2, kHeight / 2, -30, 3);
  user.drag(kWidth / 2, kHeight / 2, 60, 3);
  ui.parent().sync();
  // Gestures that change nothing draw no frame.
  GLWatch::waitForSwaps(5, 2.0);
}

// Every setting a gesture sent is a number; with inRange, each also lies
// where the gestures keep it. One failure names the first message that is not.
void expectSent(const std::vector<ViewSettings>& sent, bool inRange) {
  ASSERT_FALSE(sent.empty());
  int bad = 0;
  const ViewSettings* first = nullptr;
  for (const ViewSettings& s : sent) {
    const bool numbers = std::isfinite(s.dB_min) && std::isfinite(s.dB_max) && std::isfinite(s.lin_freq);
    const bool kept = s.dB_min >= -180.0f && s.dB_min <= s.dB_max && s.dB_max <= 0.0f &&
                      s.lin_freq >= 1000.0f && s.lin_freq <= 24000.0f;
    if (!numbers || (inRange && !kept)) {
      first = first ? first : &s;
      ++bad;
    }
  }
  EXPECT_EQ(bad, 0) << "of " << sent.size() << " sent; the first: " << first->dB_min << " " << first->dB_max
                    << " " << first->lin_freq;
}

std::vector<uint8_t> uiState(UIHost& ui, const SentSettings& s) {
  return ui.messages().uiState(s.dB_min, s.dB_max, s.lin_freq, s.log, kRate);
}

}  // namespace

class ReceivedSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(ReceivedSettings, DrawnAsTheirStandInsAndGesturesSendNumbers) {
  const SettingsCase& c = GetParam();
  UIHost ui(UIOptions{.width = kWidth, .height = kHeight});
  ASSERT_TRUE(ui.instantiate());
  if (c.drawnAs) {
    ui.portEvent(uiState(ui, *c.drawnAs));
    const Picture expected = steadyPicture(ui);
    ASSERT_TRUE(lit(expected));
    ui.portEvent(uiState(ui, c.sent));
    const Picture drawn = steadyPicture(ui);
    EXPECT_TRUE(drawn == expected) << firstDifference(drawn, expected);
  } else {
    ui.portEvent(uiState(ui, c.sent));
    steadyPicture(ui);
  }
  ui.clearWrites();
  fiddle(ui);
  expectSent(ui.writtenSettings(), c.drawnAs.has_value());
  ui.cleanup();
}

INSTANTIATE_TEST_SUITE_P(Cases, ReceivedSettings, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SettingsCase>& info) {
                           return std::string(info.param.name);
                         });

class RestoredSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(RestoredSettings, StoredAsTheyCameDrawnAsTheirStandInsAndGesturesSendNumbers) {
  const SettingsCase& c = GetParam();
  UIHost ui(UIOptions{.width = kWidth, .height = kHeight});
  PluginHost dsp(ui.uridMap(), ui.log(), kRate);
  Rig rig(ui, dsp, {.blockSizes = {512}});
  rig.setSignal([](float* l, float* r, uint32_t n) {
    std::fill(l, l + n, 0.0f);
    std::fill(r, r + n, 0.0f);
  });
  PluginState state(dsp, ui.urids());
  ASSERT_TRUE(ui.instantiate());
  // No audio thread runs: every restore below lies between two cycles.
  rig.runFrames(1024);

  std::optional<Picture> expected;
  if (c.drawnAs) {
    ASSERT_EQ(state.restore(state.entriesFor(c.drawnAs->bits())), LV2_STATE_SUCCESS);
    rig.runFrames(1024);
    expected = steadyPicture(ui);
    ASSERT_TRUE(lit(*expected));
  }
  ASSERT_EQ(state.restore(state.entriesFor(c.sent.bits())), LV2_STATE_SUCCESS);
  EXPECT_EQ(state.savedSettings(), c.sent.bits()) << "the plug-in keeps what it was given, bit for bit";
  rig.runFrames(1024);  // the plug-in pushes the restored view to the interface
  const Picture drawn = steadyPicture(ui);
  if (expected) {
    EXPECT_TRUE(drawn == *expected) << firstDifference(drawn, *expected);
  }

  ui.clearWrites();
  fiddle(ui);
  rig.runFrames(1024);
  expectSent(ui.writtenSettings(), c.drawnAs.has_value());
  const std::optional<SettingsBits> last = rig.lastSettings();
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(state.savedSettings(), *last);
  ui.cleanup();
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoredSettings, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SettingsCase>& info) {
                           return std::string(info.param.name);
                         });

// Sample rates no plug-in should report: the view still starts and draws,
// and the gestures, whose clamps follow the rate, still send numbers.
class ReceivedRates : public ::testing::TestWithParam<float> {};

TEST_P(ReceivedRates, TheViewDrawsAndGesturesSendNumbers) {
  UIHost ui(UIOptions{.width = kWidth, .height = kHeight});
  ASSERT_TRUE(ui.instantiate());
  ui.portEvent(ui.messages().uiState(-180.0f, 0.0f, 24000.0f, false, GetParam()));
  EXPECT_TRUE(lit(steadyPicture(ui)));
  ui.clearWrites();
  fiddle(ui);
  expectSent(ui.writtenSettings(), false);
  ui.cleanup();
}

INSTANTIATE_TEST_SUITE_P(Rates, ReceivedRates,
                         ::testing::Values(kNaN, kInf, -kInf, 0.0f, -48000.0f, 1.0f, 1e30f),
                         [](const ::testing::TestParamInfo<float>& info) {
                           return "Case" + std::to_string(info.index);
                         });

// The pictures the cases above compare do tell settings apart: another dB
// range or another linear span draws another picture.
TEST(ViewNumbers, PicturesTellTheSettingsApart) {
  UIHost ui(UIOptions{.width = kWidth, .height = kHeight});
  ASSERT_TRUE(ui.instantiate());
  const SentSettings views[] = {{-180.0f, 0.0f, 24000.0f, false},
                                {-120.0f, 0.0f, 24000.0f, false},
                                {-180.0f, 0.0f, 12000.0f, false},
                                {-180.0f, 0.0f, 24000.0f, true}};
  std::vector<Picture> pictures;
  for (const SentSettings& view : views) {
    ui.portEvent(uiState(ui, view));
    pictures.push_back(steadyPicture(ui));
    ASSERT_TRUE(lit(pictures.back()));
  }
  for (size_t i = 1; i < pictures.size(); ++i) {
    EXPECT_FALSE(pictures[0] == pictures[i]) << "view " << i;
  }
  ui.cleanup();
}

TEST(ViewNumbers, ScrollsQueuedBeforeTheFirstSettingsSendNumbersOnly) {
  UIHost ui(UIOptions{.width = kWidth, .height = kHeight});
  ASSERT_TRUE(ui.instantiate());
  // Nothing is handled before the plug-in's settings arrive: these wait,
  // and may meet a band that is not yet known.
  Gestures user(ui.parent(), kWidth, kHeight, 3u);
  for (int y : {0, 1, kHeight / 3, kHeight / 2, kHeight - 1}) {
    user.scroll(kWidth / 2, y, true, 1);
    user.scroll(kWidth / 2, y, false, 1);
  }
  ui.portEvent(ui.messages().uiState(-180.0f, 0.0f, 24000.0f, false, kRate));
  ui.drain();
  ui.parent().sync();
  ASSERT_TRUE(GLWatch::waitForSwaps(3));
  for (const ViewSettings& s : ui.writtenSettings()) {
    EXPECT_TRUE(std::isfinite(s.dB_min) && std::isfinite(s.dB_max) && std::isfinite(s.lin_freq))
        << s.dB_min << " " << s.dB_max << " " << s.lin_freq;
  }
  ui.cleanup();
}

namespace {

// Pixels of each channel's colour high in the spectrum band (levels above
// -100 dB on the default range).
struct Peaks {
  int orange = 0;
  int azure = 0;
};

Peaks peaks(UIHost& ui) {
  const Picture image = ui.parent().captureChild(ui.widget());
  Peaks found;
  const int top = image.height() / 3;
  const int bottom = top + (image.height() / 3) * 100 / 180;
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const Rgb& p = image.at(x, y);
      if (p.r > 100 && p.g * 10 > p.r * 3 && p.b * 4 < p.r) ++found.orange;
      if (p.b > 100 && p.g * 10 > p.b * 3 && p.r * 4 < p.b) ++found.azure;
    }
  }
  return found;
}

struct AudioCase {
  const char* name;
  uint32_t left;   // bits of the bad samples, left channel
  uint32_t right;  // and right
  bool floors;     // the analysis of such samples reads the floor: the peaks go
};

const AudioCase kAudio[] = {
    {"QuietNaN", 0x7fc00000u, 0x7fc00000u, true},
    {"SignallingNaNWithPayloads", 0x7f800123u, 0xffa00000u, true},
    {"PlusInfinity", 0x7f800000u, 0x7f800000u, false},
    {"MinusAndPlusInfinity", 0xff800000u, 0x7f800000u, false},
    {"LargestFloats", 0x7f7fffffu, 0xff7fffffu, false},
};

void PrintTo(const AudioCase& c, std::ostream* os) { *os << c.name; }

}  // namespace

class BadAudio : public ::testing::TestWithParam<AudioCase> {};

TEST_P(BadAudio, TheViewDrawsTheToneAgainOnceItIsBack) {
  const AudioCase& c = GetParam();
  UIHost ui(UIOptions{.width = kWidth, .height = kHeight});
  PluginHost dsp(ui.uridMap(), ui.log(), kRate);
  Rig rig(ui, dsp, {.blockSizes = {256, 1024, 100}, .pace = 2.0});
  ASSERT_TRUE(ui.instantiate());
  rig.start();
  const auto both = [&] {
    const Peaks p = peaks(ui);
    return p.orange > 0 && p.azure > 0;
  };
  ASSERT_TRUE(UIHost::waitFor(both)) << "the tone never showed";

  const Rig::Signal tone = [](float* l, float* r, uint32_t n) {
    static thread_local double phase = 0.0;  // the rig's audio thread only
    for (uint32_t i = 0; i < n; ++i, phase += 1.0) {
      l[i] = 0.1f * static_cast<float>(std::sin(6.283185307179586 * 1000.0 * phase / 48000.0));
      r[i] = 0.1f * static_cast<float>(std::sin(6.283185307179586 * 5000.0 * phase / 48000.0));
    }
  };
  const float left = bitsFloat(c.left);
  const float right = bitsFloat(c.right);
  rig.setSignal([left, right](float* l, float* r, uint32_t n) {
    std::fill(l, l + n, left);
    std::fill(r, r + n, right);
  });
  if (c.floors) {
    EXPECT_TRUE(UIHost::waitFor([&] {
      const Peaks p = peaks(ui);
      return p.orange == 0 && p.azure == 0;
    })) << "the bad samples never reached the view";
  } else {
    const uint64_t from = rig.framesRun();
    EXPECT_TRUE(UIHost::waitFor([&] { return rig.framesRun() > from + 48000; }));
    GLWatch::waitForSwaps(10);
  }
  rig.setSignal(tone);
  EXPECT_TRUE(UIHost::waitFor(both)) << "the view did not come back to the tone";
  rig.stop();
  ui.cleanup();
}

INSTANTIATE_TEST_SUITE_P(Cases, BadAudio, ::testing::ValuesIn(kAudio),
                         [](const ::testing::TestParamInfo<AudioCase>& info) {
                           return std::string(info.param.name);
                         });
