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

using Bytes = std::vector<uint8_t>;

void put(Bytes& out, uint32_t word) {
  const auto* b = reinterpret_cast<const uint8_t*>(&word);
  out.insert(out.end(), b, b + 4);
}

struct Property {
  LV2_URID key;
  LV2_URID type;
  Bytes body;
};

Property word_of(LV2_URID key, LV2_URID type, uint32_t word) {
  Bytes body;
  put(body, word);
  return {key, type, body};
}

// A UIState object with these properties, each padded to 8 bytes.
Bytes object(const MessageURIDs& ids, LV2_URID object_type, const std::vector<Property>& properties) {
  Bytes out;
  put(out, 0);
  put(out, object_type);
  put(out, 0);
  put(out, ids.UIState);
  for (const Property& p : properties) {
    put(out, p.key);
    put(out, 0);
    put(out, static_cast<uint32_t>(p.body.size()));
    put(out, p.type);
    out.insert(out.end(), p.body.begin(), p.body.end());
    out.resize((out.size() + 7) & ~size_t{7}, 0);
  }
  const auto size = static_cast<uint32_t>(out.size() - sizeof(LV2_Atom));
  std::memcpy(out.data(), &size, 4);
  return out;
}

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
  const Property rate = word_of(ids.param_sampleRate, Float, f(48000.0f));
  ui.portEvent(ui.messages().uiState(-150.0f, -30.0f, 9000.0f, true, 48000.0f));
  // Drawing at the host's size, so that the clicks reach a view that takes them.
  const Bands b = bandsFor(ui.parent().height());
  ASSERT_TRUE(UIHost::waitFor([&] {
    const Picture image = ui.parent().captureChild(ui.widget());
    return image.height() == ui.parent().height() && isLit(image.at(image.width() / 2, b.spectrumTop), 150);
  }));

  struct Step {
    const char* what;
    std::vector<Property> properties;
    ViewSettings stored;  // as stored afterwards, before the click switches peak hold
  };
  const Bytes falseText = {'f', 'a', 'l', 's', 'e', 0};
  const std::vector<Step> steps = {
      {"lower bound as an Int",
       {word_of(ids.ui_dB_min, Int, 7), word_of(ids.ui_dB_max, Float, f(-20.0f)),
        word_of(ids.ui_linFreq, Float, f(6000.0f)), word_of(ids.ui_log, Bool, 0),
        word_of(ids.ui_peakHold, Bool, 0), rate},
       {-150.0f, -20.0f, 6000.0f, false, false}},
      {"upper bound of eight bytes",
       {word_of(ids.ui_dB_min, Float, f(-120.0f)),
        {ids.ui_dB_max, Float, Bytes(8, 0)},
        word_of(ids.ui_linFreq, Float, f(7000.0f)),
        word_of(ids.ui_log, Bool, 1),
        rate},
       {-120.0f, -20.0f, 7000.0f, true, true}},
      {"span as a Bool",
       {word_of(ids.ui_dB_min, Float, f(-110.0f)), word_of(ids.ui_dB_max, Float, f(-10.0f)),
        word_of(ids.ui_linFreq, Bool, 1), word_of(ids.ui_log, Bool, 0), word_of(ids.ui_peakHold, Bool, 1),
        rate},
       {-110.0f, -10.0f, 7000.0f, false, true}},
      {"axis as the text false",
       {word_of(ids.ui_dB_min, Float, f(-100.0f)),
        {ids.ui_log, String, falseText},
        word_of(ids.ui_peakHold, Bool, 0),
        rate},
       {-100.0f, -10.0f, 7000.0f, false, false}},
      {"peak hold as a Float one, the axis twice",
       {word_of(ids.ui_log, Bool, 1), word_of(ids.ui_log, Bool, 0), word_of(ids.ui_peakHold, Float, f(1.0f)),
        rate},
       {-100.0f, -10.0f, 7000.0f, true, true}},
      {"a wrong first lower bound and a right second one",
       {word_of(ids.ui_dB_min, Int, 1), word_of(ids.ui_dB_min, Float, f(-90.0f)), rate},
       {-100.0f, -10.0f, 7000.0f, true, false}},
  };
  // Each click switches peak hold: the stored value is the one the last
  // click sent, unless the step's message says otherwise.
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(steps[i].what);
    ui.portEvent(object(ids, Object, steps[i].properties));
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
