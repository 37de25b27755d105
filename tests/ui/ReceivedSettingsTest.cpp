// What the interface keeps of the settings the plug-in sends: a value of
// the wrong type or size leaves that setting as it was and the others are
// taken; of two properties with one key the first decides. The stored
// settings are seen in what a middle click sends back, which is them as
// stored with peak hold switched.
#include "ViewProbe.h"
#include "host/UIHost.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

using namespace korvane::test;

namespace {

TEST(SettingsFromThePlugin, WrongTypesAreLeftAloneKeyByKey) {
  UIHost ui(UIOptions{.width = 300, .height = 300});
  ASSERT_TRUE(ui.instantiate());
  UridMap& map = ui.uridMap();
  const MessageURIDs& ids = ui.urids();
  const LV2_URID Object = map.map(LV2_ATOM__Object);
  const LV2_URID Float = map.map(LV2_ATOM__Float);
  const LV2_URID Bool = map.map(LV2_ATOM__Bool);
  const LV2_URID Int = map.map(LV2_ATOM__Int);
  const LV2_URID String = map.map(LV2_ATOM__String);
  const auto f = [](float x) { return std::bit_cast<uint32_t>(x); };
  const RawProperty rate = word_property(ids.param_sampleRate, Float, f(48000.0f));
  ui.portEvent(ui.messages().uiState(-150.0f, -30.0f, 9000.0f, true, 48000.0f));
  // Drawing at the host's size, so that the clicks reach a view that takes them.
  const Bands b = bandsFor(ui.parent().height());
  ASSERT_TRUE(UIHost::waitFor([&] {
    const Picture image = ui.parent().captureChild(ui.widget());
    return image.height() == ui.parent().height() && isLit(image.at(image.width() / 2, b.spectrumTop), 150);
  }));

  struct Step {
    const char* what;
    std::vector<RawProperty> properties;
    ViewSettings stored;  // as stored afterwards, before the click switches peak hold
  };
  const std::vector<uint8_t> falseText = {'f', 'a', 'l', 's', 'e', 0};
  const std::vector<Step> steps = {
      {"lower bound as an Int",
       {word_property(ids.ui_dB_min, Int, 7), word_property(ids.ui_dB_max, Float, f(-20.0f)),
        word_property(ids.ui_linFreq, Float, f(6000.0f)), word_property(ids.ui_log, Bool, 0),
        word_property(ids.ui_peakHold, Bool, 0), rate},
       {-150.0f, -20.0f, 6000.0f, false, false}},
      {"upper bound of eight bytes",
       {word_property(ids.ui_dB_min, Float, f(-120.0f)),
        {ids.ui_dB_max, Float, std::vector<uint8_t>(8, 0)},
        word_property(ids.ui_linFreq, Float, f(7000.0f)),
        word_property(ids.ui_log, Bool, 1),
        rate},
       {-120.0f, -20.0f, 7000.0f, true, true}},
      {"span as a Bool",
       {word_property(ids.ui_dB_min, Float, f(-110.0f)), word_property(ids.ui_dB_max, Float, f(-10.0f)),
        word_property(ids.ui_linFreq, Bool, 1), word_property(ids.ui_log, Bool, 0),
        word_property(ids.ui_peakHold, Bool, 1), rate},
       {-110.0f, -10.0f, 7000.0f, false, true}},
      {"axis as the text false",
       {word_property(ids.ui_dB_min, Float, f(-100.0f)),
        {ids.ui_log, String, falseText},
        word_property(ids.ui_peakHold, Bool, 0),
        rate},
       {-100.0f, -10.0f, 7000.0f, false, false}},
      {"peak hold as a Float one, the axis twice",
       {word_property(ids.ui_log, Bool, 1), word_property(ids.ui_log, Bool, 0),
        word_property(ids.ui_peakHold, Float, f(1.0f)), rate},
       {-100.0f, -10.0f, 7000.0f, true, true}},
      {"a wrong first lower bound and a right second one",
       {word_property(ids.ui_dB_min, Int, 1), word_property(ids.ui_dB_min, Float, f(-90.0f)), rate},
       {-100.0f, -10.0f, 7000.0f, true, false}},
  };
  // Each click switches peak hold: the stored value is the one the last
  // click sent, unless the step's message says otherwise.
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(steps[i].what);
    ui.portEvent(raw_object(Object, ids.UIState, steps[i].properties));
    ui.drain();
    ui.parent().pointerTo(150, 150);
    ui.parent().click(kMiddle);
    ASSERT_TRUE(UIHost::waitFor([&] { return ui.writtenSettings().size() >= i + 1; }));
    ViewSettings expected = steps[i].stored;
    expected.peak_hold = !expected.peak_hold;
    EXPECT_EQ(ui.writtenSettings().at(i), expected);
  }
  ui.cleanup();
}

}  // namespace
