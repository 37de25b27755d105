// The program's audio cycle around the bundle's plug-in: the interface's
// messages reach the control port in the next cycle, each notify event
// comes out of the view's ring whole, the audio passes through, a cycle
// longer than the buffers passes silence, a full view ring drops whole
// events and counts them, and the messages are counted only once the
// plug-in has run with them.
#include "BundlePlugin.h"
#include "app/AudioCycle.h"
#include "app/MessageRing.h"

#include "support/MessageForge.h"
#include "support/UridMap.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

using korvane::app::AudioCycle;
using korvane::app::MessageRing;
using korvane::test::MessageForge;
using korvane::test::UridMap;

namespace {

// The plug-in from the bundle, a ring each way and the cycle between them.
class Cycle : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plugin.load(features)) << plugin.error;
    cycle =
        std::make_unique<AudioCycle>(plugin.descriptor, plugin.handle, map.mapFeature(), toPlugin, toView);
    for (size_t i = 0; i < left.size(); ++i) {
      left[i] = 0.5f * std::sin(0.01f * static_cast<float>(i));
      right[i] = -0.25f;
    }
  }
  void TearDown() override { cycle.reset(); }

  void send(const std::vector<uint8_t>& message) {
    ASSERT_TRUE(toPlugin.push(message.data(), static_cast<uint32_t>(message.size())));
  }
  void run(uint32_t n) { cycle->run(n, left.data(), right.data(), outLeft.data(), outRight.data()); }

  // Every message waiting in the view's ring, taken out.
  std::vector<std::vector<uint8_t>> received() {
    std::vector<std::vector<uint8_t>> all;
    while (const uint32_t size = toView.peekSize()) {
      std::vector<uint8_t> m(size);
      EXPECT_TRUE(toView.pop(m.data(), m.size()));
      all.push_back(std::move(m));
    }
    return all;
  }

  // The frames of a RawAudio object, -1 for anything else.
  int rawFrames(const std::vector<uint8_t>& atom) {
    if (forge.otype(atom) != forge.urids().RawAudio) {
      return -1;
    }
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(atom.data());
    const LV2_Atom* data = nullptr;
    lv2_atom_object_get(object, forge.urids().audioData, &data, 0);
    if (!data || data->type != forge.urids().atom_Vector) {
      return -1;
    }
    return static_cast<int>((data->size - sizeof(LV2_Atom_Vector_Body)) / sizeof(float) / 2);
  }

  UridMap map;
  MessageForge forge{map};
  LV2_Feature mapFeature{LV2_URID__map, map.mapFeature()};
  const LV2_Feature* features[2] = {&mapFeature, nullptr};
  korvane::test::BundlePlugin plugin;  // outlives the cycle
  MessageRing toPlugin{256 * 1024};
  MessageRing toView{1 << 20};
  std::unique_ptr<AudioCycle> cycle;
  std::vector<float> left = std::vector<float>(AudioCycle::kMaxFrames + 1);
  std::vector<float> right = std::vector<float>(AudioCycle::kMaxFrames + 1);
  std::vector<float> outLeft = std::vector<float>(AudioCycle::kMaxFrames + 1, 9.0f);
  std::vector<float> outRight = std::vector<float>(AudioCycle::kMaxFrames + 1, 9.0f);
};

TEST_F(Cycle, TheInterfacesMessagesReachThePluginAndItsEventsComeBackWhole) {
  run(256);
  EXPECT_TRUE(received().empty()) << "nothing asked, nothing sent";
  EXPECT_EQ(std::vector<float>(outLeft.begin(), outLeft.begin() + 256),
            std::vector<float>(left.begin(), left.begin() + 256));
  EXPECT_EQ(std::vector<float>(outRight.begin(), outRight.begin() + 256),
            std::vector<float>(right.begin(), right.begin() + 256));

  send(forge.bare(forge.urids().UISendState));
  send(forge.bare(forge.urids().UIOn));
  EXPECT_EQ(cycle->delivered(), 0u);
  run(256);
  EXPECT_EQ(cycle->delivered(), 2u);
  // The request is answered at the start of the next cycle; the interface
  // is on from this one.
  auto events = received();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(rawFrames(events[0]), 256);

  run(1024);
  events = received();
  ASSERT_EQ(events.size(), 2u);
  const auto settings = forge.settings(events[0]);
  ASSERT_TRUE(settings) << "the reply first";
  EXPECT_EQ(settings->dB_min, -180.0f);
  EXPECT_EQ(settings->lin_freq, 24000.0f);
  EXPECT_EQ(rawFrames(events[1]), 1024);
  EXPECT_EQ(cycle->dropped(), 0u);
}

TEST_F(Cycle, MessagesBeyondTheControlPortsRoomWaitForTheNextCycle) {
  // Each UIState event takes 8 + its object; more of them than one cycle's
  // control port holds.
  const auto message = forge.uiState({-90.0f, -10.0f, 5000.0f, 1, std::nullopt});
  const uint32_t perCycle = AudioCycle::kControlBytes / static_cast<uint32_t>(8 + message.size());
  const uint32_t count = perCycle + perCycle / 2;
  for (uint32_t i = 0; i < count; ++i) {
    send(message);
  }
  run(64);
  EXPECT_GT(cycle->delivered(), perCycle - 2);
  EXPECT_LT(cycle->delivered(), count);
  run(64);
  EXPECT_EQ(cycle->delivered(), count);
  EXPECT_EQ(toPlugin.peekSize(), 0u);
}

TEST_F(Cycle, ACycleLongerThanTheBuffersPassesSilence) {
  send(forge.bare(forge.urids().UIOn));
  run(AudioCycle::kMaxFrames + 1);
  EXPECT_EQ(outLeft[0], 0.0f);
  EXPECT_EQ(outRight[AudioCycle::kMaxFrames], 0.0f);
  EXPECT_TRUE(received().empty());
  run(AudioCycle::kMaxFrames);
  const auto events = received();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(rawFrames(events[0]), static_cast<int>(AudioCycle::kMaxFrames));
  EXPECT_EQ(outLeft[100], left[100]);
}

TEST_F(Cycle, AFullViewRingDropsWholeEventsAndCountsThem) {
  send(forge.bare(forge.urids().UIOn));
  // 4096 frames a cycle: 32 KiB and a little an event, so the 1 MiB ring
  // takes 31 of them.
  for (int i = 0; i < 40; ++i) {
    run(4096);
  }
  const auto events = received();
  EXPECT_EQ(events.size() + cycle->dropped(), 40u);
  EXPECT_GT(cycle->dropped(), 0u);
  for (const auto& event : events) {
    EXPECT_EQ(rawFrames(event), 4096);
  }
  run(4096);
  EXPECT_EQ(received().size(), 1u) << "room again once read";
}

}  // namespace
