// The interface's side of the conversation with the plug-in, in order: the
// state request from the constructor, nothing drawn or handled before the
// plug-in's settings with its sample rate, UIOn once the view exists, UIOff
// at teardown, and the bytes of each message.
#include "ViewProbe.h"
#include "host/UIHost.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>

#include <cstring>

using namespace korvane::test;

namespace {

uint32_t word(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

float floatAt(const std::vector<uint8_t>& bytes, size_t offset) {
  float value = 0.0f;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// True when the view shows anything at all.
bool drawn(UIHost& ui) {
  const Picture image = ui.parent().captureChild(ui.widget());
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (isLit(image.at(x, y))) {
        return true;
      }
    }
  }
  return false;
}

// A bare message as the interface writes it: 16 bytes, size field 8, an
// Object with id 0 and the otype, for port 0 as an event transfer.
void expectBare(UIHost& ui, const WrittenMessage& message, LV2_URID otype) {
  EXPECT_EQ(message.port, 0u);
  EXPECT_EQ(message.protocol, ui.urids().atom_eventTransfer);
  ASSERT_EQ(message.size, 16u);
  ASSERT_EQ(message.bytes.size(), 16u);
  EXPECT_EQ(word(message.bytes, 0), 8u);
  EXPECT_EQ(word(message.bytes, 4), ui.messages().forgeIds().Object);
  EXPECT_EQ(word(message.bytes, 8), 0u);
  EXPECT_EQ(word(message.bytes, 12), otype);
}

}  // namespace

TEST(Conversation, RequestFirstFromTheHostThreadThenUIOnFromTheView) {
  UIHost ui;
  const std::thread::id host = ui.hostThreadId();
  ASSERT_TRUE(ui.instantiate());
  // UIOn goes out while the view is set up, before instantiate returns.
  const std::vector<WrittenMessage> writes = ui.writes();
  ASSERT_EQ(writes.size(), 2u);
  expectBare(ui, writes[0], ui.urids().UISendState);
  EXPECT_EQ(writes[0].thread, host);
  expectBare(ui, writes[1], ui.urids().UIOn);
  EXPECT_NE(writes[1].thread, host);
  ui.cleanup();
}

TEST(Conversation, UIOffOnceAtTeardownFromTheView) {
  UIHost ui;
  const std::thread::id host = ui.hostThreadId();
  ASSERT_TRUE(ui.instantiate());
  ui.portEvent(ui.messages().uiState(-180.0f, 0.0f, 24000.0f, false, 48000.0f));
  ASSERT_TRUE(UIHost::waitFor([&] { return drawn(ui); }));
  ui.cleanup();
  const std::vector<WrittenMessage> writes = ui.writes();
  ASSERT_EQ(writes.size(), 3u);
  expectBare(ui, writes[2], ui.urids().UIOff);
  EXPECT_NE(writes[2].thread, host);
  EXPECT_EQ(writes[2].thread, writes[1].thread);
}

TEST(Conversation, CleanupBeforeAnySettingsStillPairsUIOnWithUIOff) {
  UIHost ui;
  ASSERT_TRUE(ui.instantiate());
  ui.cleanup();
  EXPECT_EQ(ui.countWrites(ui.urids().UISendState), 1);
  EXPECT_EQ(ui.countWrites(ui.urids().UIOn), 1);
  EXPECT_EQ(ui.countWrites(ui.urids().UIOff), 1);
  EXPECT_EQ(ui.writes().size(), 3u);
}

// Until the plug-in's settings with its sample rate arrive the window exists
// but shows nothing, and its events wait: a q pressed meanwhile ends the
// view only once the loop runs. Settings without a rate release nothing.
TEST(Conversation, NothingDrawnOrHandledBeforeTheSampleRate) {
  UIHost ui;
  ASSERT_TRUE(ui.instantiate());
  ui.parent().pointerTo(400, 300);
  ui.parent().typeKey(XK_q);
  ui.portEvent(ui.messages().uiState(UIStateFields{-120.0f, -20.0f, 12000.0f, 1, std::nullopt}));
  ui.drain();
  // Time for a loop released by mistake to draw or to act on the key.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(drawn(ui));
  EXPECT_EQ(ui.countWrites(ui.urids().UIOff), 0);
  EXPECT_TRUE(ui.parent().hasChild(ui.widget()));

  ui.portEvent(
      ui.messages().uiState(UIStateFields{std::nullopt, std::nullopt, std::nullopt, std::nullopt, 48000.0f}));
  EXPECT_TRUE(UIHost::waitFor([&] { return ui.countWrites(ui.urids().UIOff) == 1; }));
  EXPECT_TRUE(UIHost::waitFor([&] { return !ui.parent().childMapped(ui.widget()); }));
  ui.cleanup();
}

// The settings in the interface's form: 136 bytes laid out like the
// plug-in's form up to the sample rate, which the interface never sends.
// A sideways scroll inside the band changes nothing and sends them as they
// were received.
TEST(Conversation, ViewSettingsLayout) {
  UIHost ui(UIOptions{.width = 300, .height = 300});
  ASSERT_TRUE(ui.instantiate());
  ui.portEvent(ui.messages().uiState(-120.0f, -10.0f, 5000.0f, false, 48000.0f));
  ASSERT_TRUE(UIHost::waitFor([&] { return drawn(ui); }));
  ui.parent().pointerTo(150, 150);
  ui.parent().click(6);  // a step to the left
  ASSERT_TRUE(UIHost::waitFor([&] { return ui.countWrites(ui.urids().UIState) == 1; }));

  WrittenMessage message;
  for (const WrittenMessage& w : ui.writes()) {
    if (ui.messages().otype(w.bytes) == ui.urids().UIState) {
      message = w;
    }
  }
  const auto& ids = ui.urids();
  const auto& forge = ui.messages().forgeIds();
  EXPECT_EQ(message.port, 0u);
  EXPECT_EQ(message.protocol, ids.atom_eventTransfer);
  ASSERT_EQ(message.size, 136u);
  ASSERT_EQ(message.bytes.size(), 136u);
  struct Field {
    size_t offset;
    uint32_t value;
  };
  const Field header[] = {{0, 128}, {4, forge.Object}, {8, 0}, {12, ids.UIState}};
  for (const Field& f : header) {
    EXPECT_EQ(word(message.bytes, f.offset), f.value) << "offset " << f.offset;
  }
  struct Property {
    LV2_URID key;
    LV2_URID type;
  };
  const Property properties[] = {{ids.ui_dB_min, forge.Float},
                                 {ids.ui_dB_max, forge.Float},
                                 {ids.ui_linFreq, forge.Float},
                                 {ids.ui_log, forge.Bool},
                                 {ids.ui_peakHold, forge.Bool}};
  for (size_t i = 0; i < 5; ++i) {
    const size_t at = 16 + 24 * i;
    EXPECT_EQ(word(message.bytes, at), properties[i].key) << "property " << i;
    EXPECT_EQ(word(message.bytes, at + 4), 0u) << "context of property " << i;
    EXPECT_EQ(word(message.bytes, at + 8), 4u) << "size of property " << i;
    EXPECT_EQ(word(message.bytes, at + 12), properties[i].type) << "type of property " << i;
    EXPECT_EQ(word(message.bytes, at + 20), 0u) << "pad of property " << i;
  }
  EXPECT_EQ(floatAt(message.bytes, 32), -120.0f);
  EXPECT_EQ(floatAt(message.bytes, 56), -10.0f);
  EXPECT_EQ(floatAt(message.bytes, 80), 5000.0f);
  EXPECT_EQ(word(message.bytes, 104), 0u);
  EXPECT_EQ(word(message.bytes, 128), 0u);
  ui.cleanup();
}
