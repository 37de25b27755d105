// The interface's side of the conversation with the plug-in, in order: the
// state request from the constructor, the waiting view until the plug-in's
// settings with its sample rate arrive, UIOn once the view exists, UIOff
// at teardown, and the bytes of each message.
#include "ViewProbe.h"
#include "host/Session.h"
#include "host/UIHost.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>

#include <chrono>
#include <cstring>
#include <thread>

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

// Lit pixels in the middle of the spectrum band, where the waiting line stands.
int litAtTheBandsMiddle(UIHost& ui) {
  const Picture image = ui.parent().captureChild(ui.widget());
  const Bands bands = bandsFor(image.height());
  const int middle = (bands.spectrumTop + bands.spectrumBottom) / 2;
  int lit = 0;
  for (int y = middle - 12; y <= middle + 12; ++y) {
    for (int x = image.width() / 4; x < 3 * image.width() / 4; ++x) {
      lit += isLit(image.at(x, y)) ? 1 : 0;
    }
  }
  return lit;
}

// A host that withholds the plug-in's answer: the view draws the default
// grid with a line in the spectrum band saying it waits, ignores the
// gestures (nothing is sent that the answer would undo), and closes on q.
TEST(Conversation, WithoutTheAnswerTheViewWaitsVisiblyAndClosesOnQ) {
  UIHost ui;
  ASSERT_TRUE(ui.instantiate());
  ASSERT_TRUE(UIHost::waitFor([&] { return drawn(ui) && litAtTheBandsMiddle(ui) > 150; }))
      << litAtTheBandsMiddle(ui);
  ui.parent().pointerTo(400, 300);
  ui.parent().click(4);  // wheel up over the band
  ui.parent().click(3);  // the axis switch
  ui.parent().button(1, true);
  ui.parent().pointerTo(300, 300);
  ui.parent().button(1, false);
  // Settings without a rate are not the answer: the view goes on waiting.
  ui.portEvent(ui.messages().uiState(UIStateFields{-120.0f, -20.0f, 12000.0f, 1, std::nullopt}));
  ui.drain();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ui.countWrites(ui.urids().UIState), 0);
  EXPECT_GT(litAtTheBandsMiddle(ui), 150);

  ui.parent().typeKey(XK_q);
  EXPECT_TRUE(UIHost::waitFor([&] { return ui.countWrites(ui.urids().UIOff) == 1; }));
  EXPECT_TRUE(UIHost::waitFor([&] { return !ui.parent().childMapped(ui.widget()); }));
  EXPECT_EQ(ui.countWrites(ui.urids().UIState), 0);
  ui.cleanup();
}

// Once the answer is released the line goes, the view shows the plug-in's
// settings, and gestures start from them.
TEST(Conversation, TheReleasedAnswerEndsTheWaitWithItsSettings) {
  UIHost ui;
  ASSERT_TRUE(ui.instantiate());
  ASSERT_TRUE(UIHost::waitFor([&] { return litAtTheBandsMiddle(ui) > 150; }));
  const int waiting = litAtTheBandsMiddle(ui);
  // The defaults again: the grid stays as it is, only the line goes.
  ui.portEvent(ui.messages().uiState(-180.0f, 0.0f, 24000.0f, false, 48000.0f));
  EXPECT_TRUE(UIHost::waitFor([&] { return litAtTheBandsMiddle(ui) < waiting - 150; }))
      << waiting << " then " << litAtTheBandsMiddle(ui);

  ui.portEvent(ui.messages().uiState(-120.0f, -20.0f, 12000.0f, false, 48000.0f));
  ui.drain();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ui.parent().pointerTo(400, 300);
  ui.parent().click(4);
  ASSERT_TRUE(UIHost::waitFor([&] { return ui.countWrites(ui.urids().UIState) == 1; }));
  const std::vector<ViewSettings> sent = ui.writtenSettings();
  ASSERT_EQ(sent.size(), 1u);
  // One step of 2 dB into the range the plug-in gave, around the middle.
  EXPECT_NEAR(sent[0].dB_min, -119.0f, 0.1f);
  EXPECT_NEAR(sent[0].dB_max, -21.0f, 0.1f);
  EXPECT_EQ(sent[0].lin_freq, 12000.0f);
  ui.cleanup();
}

// True once a wheel step over the spectrum band is taken and sent: the
// view no longer waits for the plug-in's settings.
bool takesTheWheel(UIHost& ui) {
  const int before = ui.countWrites(ui.urids().UIState);
  ui.parent().pointerTo(ui.parent().width() / 2, ui.parent().height() / 2);
  ui.parent().click(kWheelUp);
  ui.parent().sync();
  return UIHost::waitFor([&] { return ui.countWrites(ui.urids().UIState) > before; }, 0.1);
}

// A host that drops the plug-in's events until instantiate has returned
// loses the answer to the request the constructor sends: the view asks
// again once it has been handed over, leaves the waiting state and takes
// the gestures; the answer ends the asking. A host that delivers at once
// is asked once, as before.
TEST(Conversation, AHostThatDropsTheEarlyAnswerIsAskedAgainUntilItAnswers) {
  UIHost ui(UIOptions{.dropEventsWhileInstantiating = true});
  PluginHost dsp(ui.uridMap(), ui.log(), 48000.0);
  Session session(ui, dsp);
  session.startStreaming(256);
  ASSERT_TRUE(ui.instantiate());
  ASSERT_GE(ui.droppedEarly(ui.urids().UIState), 1) << "the first answer came after instantiate";
  EXPECT_TRUE(UIHost::waitFor([&] { return takesTheWheel(ui); }, 10.0));
  const int asked = ui.countWrites(ui.urids().UISendState);
  EXPECT_GE(asked, 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_EQ(ui.countWrites(ui.urids().UISendState), asked);
  session.stopStreaming();
  ui.cleanup();
}

TEST(Conversation, AHostThatDeliversTheAnswerAtOnceIsAskedOnce) {
  UIHost ui;
  PluginHost dsp(ui.uridMap(), ui.log(), 48000.0);
  Session session(ui, dsp);
  session.startStreaming(256);
  ASSERT_TRUE(ui.instantiate());
  EXPECT_TRUE(UIHost::waitFor([&] { return takesTheWheel(ui); }, 10.0));
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_EQ(ui.countWrites(ui.urids().UISendState), 1);
  session.stopStreaming();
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
