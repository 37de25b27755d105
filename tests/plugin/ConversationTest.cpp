// The conversation with the interface, cycle by cycle: which events the
// notify port carries after each cycle's control messages, byte for byte.
#include "support/PluginHost.h"

#include "common/MessageURIDs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace korvane::test {
namespace {

enum class Send { On, Off, Request, State };
// The settings matter only for State; a field left as nullopt is not sent, so the plugin must keep
// its old value.
struct Message {
  Send kind;
  UIStateFields settings{};
};
enum class Reply { Settings, Raw };
// The settings matter only for a Settings reply; raw audio is compared with the cycle's own input.
struct Expect {
  Reply kind;
  Settings settings{};
};
// One call of run: the messages waiting for it, its length, and the events it must send, in that
// order.
struct Cycle {
  std::vector<Message> control;
  uint32_t frames;
  std::vector<Expect> notify;
};
struct Script {
  const char* name;
  std::vector<Cycle> cycles;
};
void PrintTo(const Script& c, std::ostream* os) { *os << c.name; }

const Settings fresh = default_settings(48000.0);
// What the plugin must hold after send_changed below; the values of the two have to agree.
const Settings changed = {-90.0f, -10.0f, 5000.0f, true};
const Message on{Send::On};
const Message off{Send::Off};
const Message request{Send::Request};
const Message send_changed{Send::State, {-90.0f, -10.0f, 5000.0f, 1, std::nullopt}};
const Expect raw{Reply::Raw};
Expect reply(Settings s) { return {Reply::Settings, s}; }

// Adds to the sequence in script order, which matters: on then off ends silent, off then on ends
// streaming.
void forge(ControlSequence& control, const Message& m) {
  switch (m.kind) {
    case Send::On:
      control.ui_on();
      break;
    case Send::Off:
      control.ui_off();
      break;
    case Send::Request:
      control.send_state();
      break;
    case Send::State:
      control.ui_state(m.settings);
      break;
  }
}

class Conversation : public ::testing::TestWithParam<Script> {};

// One host plays the whole script, so settings, open interfaces and pending requests carry over
// from cycle to cycle.
TEST_P(Conversation, NotifyCarriesTheExpectedEvents) {
  PluginHost host;
  ASSERT_NE(host.instance(), nullptr);
  const auto& cycles = GetParam().cycles;
  for (size_t c = 0; c < cycles.size(); ++c) {
    SCOPED_TRACE("cycle " + std::to_string(c));
    const Cycle& cycle = cycles[c];
    // Each cycle gets its own offset, so audio left over from an earlier one would not match.
    host.set_test_input(cycle.frames, 1000.0f * static_cast<float>(c));
    for (const Message& m : cycle.control) {
      forge(host.control, m);
    }
    host.run(cycle.frames);

    std::vector<Bytes> events;
    for (const Expect& e : cycle.notify) {
      // Built from the input of this cycle, which is why it happens before the next
      // set_test_input.
      events.push_back(e.kind == Reply::Settings ? ui_state_event(host.vocabulary, e.settings, 48000.0f)
                                                 : raw_audio_event(host.vocabulary, host.in_left.data(),
                                                                   host.in_right.data(), cycle.frames));
    }
    EXPECT_TRUE(SameBytes(host.notify_sequence(), sequence(host.vocabulary, events)));
    // The audio must pass through unchanged whatever the messages were, also in cycles of no
    // frames.
    EXPECT_EQ(host.out_left, host.in_left);
    EXPECT_EQ(host.out_right, host.in_right);
  }
}

// A request is answered one cycle later, with the values held when that cycle begins: settings
// arriving together with the reply are not in it yet. Raw audio reacts within the same cycle. Open
// interfaces are counted from 0 to 4: six UIOn count as 4, so three UIOff leave 1 and still
// stream, and the fourth ends it. Two UIOff at 0 stay at 0, so the next UIOn streams at once. Peak
// hold sent as 9 becomes true, survives send_changed, which lacks its key, and ends with a 0.
INSTANTIATE_TEST_SUITE_P(
    Plugin, Conversation,
    ::testing::Values(
        Script{"IdleCyclesCarryAnEmptySequence", {{{}, 64, {}}, {{}, 0, {}}}},
        Script{"RequestIsAnsweredAtTheStartOfTheNextCycle",
               {{{request}, 64, {}}, {{}, 64, {reply(fresh)}}, {{}, 64, {}}}},
        Script{"TwoRequestsInOneCycleGetOneReply",
               {{{request, request}, 64, {}}, {{}, 64, {reply(fresh)}}, {{}, 64, {}}}},
        Script{"ReplyHoldsTheValuesFromBeforeItsOwnCycle",
               {{{request}, 64, {}},
                {{send_changed}, 64, {reply(fresh)}},
                {{request}, 64, {}},
                {{}, 64, {reply(changed)}}}},
        Script{"SettingsAreStoredWithoutReply",
               {{{send_changed}, 64, {}}, {{}, 64, {}}, {{request}, 64, {}}, {{}, 64, {reply(changed)}}}},
        Script{"SettingsWithOnlyTheUpperBoundChangeOnlyIt",
               {{{{Send::State, {std::nullopt, -6.0f, std::nullopt, std::nullopt, std::nullopt}}}, 64, {}},
                {{request}, 64, {}},
                {{}, 64, {reply({-180.0f, -6.0f, 24000.0f, false})}}}},
        Script{
            "AnyNonZeroLogValueMeansLogarithmic",
            {{{{Send::State, {std::nullopt, std::nullopt, std::nullopt, 2, std::nullopt}}, request}, 64, {}},
             {{}, 64, {reply({-180.0f, 0.0f, 24000.0f, true})}},
             {{{Send::State, {std::nullopt, std::nullopt, std::nullopt, 0, std::nullopt}}, request}, 64, {}},
             {{}, 64, {reply(fresh)}}}},
        // An interface that knows nothing of peak hold leaves it as it was.
        Script{"PeakHoldFollowsItsOwnKeyOnly",
               {{{{Send::State, {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 9}},
                  request},
                 64,
                 {}},
                {{send_changed, request}, 64, {reply({-180.0f, 0.0f, 24000.0f, false, true})}},
                {{{Send::State, {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0}},
                  request},
                 64,
                 {reply({-90.0f, -10.0f, 5000.0f, true, true})}},
                {{}, 64, {reply({-90.0f, -10.0f, 5000.0f, true, false})}}}},
        Script{
            "SampleRateFromTheInterfaceIsIgnored",
            {{{{Send::State, {-60.0f, std::nullopt, std::nullopt, std::nullopt, 1234.0f}}, request}, 64, {}},
             {{}, 64, {reply({-60.0f, 0.0f, 24000.0f, false})}}}},
        Script{"OnThenOffInOneCycleSendsNoAudio", {{{on, off}, 64, {}}, {{}, 64, {}}}},
        Script{"OffThenOnInOneCycleStreamsFromThatCycle", {{{off, on}, 4, {raw}}, {{}, 4, {raw}}}},
        Script{"StreamingFollowsEachCycleUntilOff",
               {{{on}, 4, {raw}}, {{}, 0, {raw}}, {{}, 4096, {raw}}, {{off}, 64, {}}, {{}, 64, {}}}},
        Script{"ReplyComesBeforeRawAudio",
               {{{on, request}, 16, {raw}}, {{}, 16, {reply(fresh), raw}}, {{off}, 16, {}}}},
        Script{"StreamingGoesOnUntilTheLastOfTwoInterfacesCloses",
               {{{on}, 8, {raw}},
                {{on}, 8, {raw}},
                {{off}, 8, {raw}},
                {{}, 8, {raw}},
                {{off}, 8, {}},
                {{}, 8, {}}}},
        Script{"SecondInterfaceOpeningAsTheFirstClosesKeepsStreaming",
               {{{on}, 8, {raw}}, {{off, on}, 8, {raw}}, {{on, off}, 8, {raw}}, {{off}, 8, {}}}},
        Script{"UIOffWithNoInterfaceOpenCountsForNothing",
               {{{off, off}, 8, {}}, {{on}, 8, {raw}}, {{off}, 8, {}}, {{off}, 8, {}}, {{on}, 8, {raw}}}},
        Script{"AtMostFourInterfacesAreCounted",
               {{{on, on, on, on, on, on}, 8, {raw}}, {{off, off, off}, 8, {raw}}, {{off}, 8, {}}}},
        Script{"ReplyIsSentWhileTheInterfaceIsOff",
               {{{on}, 8, {raw}}, {{off, request}, 8, {}}, {{}, 8, {reply(fresh)}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The worked example: four frames, interleaved left then right, with the
// sizes read straight from the notify buffer.
TEST(RawAudio, FourFramesAreInterleavedLeftFirst) {
  PluginHost host;
  ASSERT_NE(host.instance(), nullptr);
  host.set_input({0.1f, 0.2f, 0.3f, 0.4f}, {-0.1f, -0.2f, -0.3f, -0.4f});
  host.control.ui_on();
  host.run(4);

  const Bytes seq = host.notify_sequence();
  // The sequence header takes 16 bytes, the time stamp 8 and the object 64 up to its first sample;
  // then come 8 floats of 4 bytes.
  ASSERT_EQ(seq.size(), 16u + 72u + 32u);
  // Copies the word out, as the byte buffer promises no alignment for a uint32_t.
  const auto word = [&](size_t offset) {
    uint32_t w;
    std::memcpy(&w, seq.data() + offset, 4);
    return w;
  };
  const size_t object = 16 + 8;  // sequence header, time stamp
  // An atom's size leaves out its own 8-byte header: the object spans 64 + 32 = 96 bytes, so it
  // says 88.
  EXPECT_EQ(word(object), 88u);
  // The vector atom starts 48 bytes into the object. Its size counts 8 bytes of vector header and
  // 32 of samples, and the samples begin at 48 + 8 + 8 = 64.
  EXPECT_EQ(word(object + 48), 40u);
  std::vector<float> samples(8);
  std::memcpy(samples.data(), seq.data() + object + 64, 32);
  // Exact comparison is right here, since the samples are copied and not computed.
  EXPECT_EQ(samples, (std::vector<float>{0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f, 0.4f, -0.4f}));
}

struct RateCase {
  const char* name;
  double rate;
};
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class ReplyAtRate : public ::testing::TestWithParam<RateCase> {};

// The reply carries the rate rounded to a float, and a fresh instance's
// linear axis ends at half the rate.
TEST_P(ReplyAtRate, CarriesTheRateAndItsNyquistFrequency) {
  // Stays a double for the host and the defaults; only the expected reply narrows it.
  const double rate = GetParam().rate;
  PluginHost host(rate);
  ASSERT_NE(host.instance(), nullptr);
  host.control.send_state();
  // The first run takes the request, the second carries the reply.
  host.run(32);
  host.run(32);
  EXPECT_TRUE(SameBytes(host.notify_sequence(),
                        sequence(host.vocabulary, {ui_state_event(host.vocabulary, default_settings(rate),
                                                                  static_cast<float>(rate))})));
}

// 96000.7 has no exact float: the reply must carry the nearest one, 96000.703125. The other rates
// are whole numbers that a float holds exactly.
INSTANTIATE_TEST_SUITE_P(Plugin, ReplyAtRate,
                         ::testing::Values(RateCase{"Rate48000", 48000.0}, RateCase{"Rate44100", 44100.0},
                                           RateCase{"Rate96000Point7", 96000.7},
                                           RateCase{"Rate8000", 8000.0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::test
