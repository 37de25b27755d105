// A notify buffer too small for what a cycle has to send: messages go out
// whole or not at all, nothing is written past the capacity, a reply that
// does not fit waits for a cycle with room, and raw audio that does not fit
// is left out of that cycle.
#include "support/PluginHost.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace korvane::test {
namespace {

enum class Event { Settings, Raw };

std::vector<Bytes> events_of(PluginHost& host, const std::vector<Event>& kinds, uint32_t n) {
  std::vector<Bytes> events;
  for (Event e : kinds) {
    events.push_back(e == Event::Settings
                         ? ui_state_event(host.vocabulary, default_settings(48000.0), 48000.0f)
                         : raw_audio_event(host.vocabulary, host.in_left.data(), host.in_right.data(), n));
  }
  return events;
}

struct CapacityCase {
  const char* name;
  uint32_t capacity;
  bool pending;  // a request arrived in the cycle before
  bool on;
  // Events in the short cycle; none at all means the buffer is untouched.
  std::optional<std::vector<Event>> short_cycle;
  // Events in the following cycle, which has room for everything.
  std::vector<Event> next_cycle;
};
void PrintTo(const CapacityCase& c, std::ostream* os) { *os << c.name; }

constexpr uint32_t frames = 4;
constexpr uint32_t header = 16;
constexpr uint32_t settings = 168;
constexpr uint32_t raw = 72 + 8 * frames;

class NotifyCapacity : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(NotifyCapacity, SendsWholeMessagesOrNone) {
  const CapacityCase& c = GetParam();
  PluginHost host;
  ASSERT_NE(host.instance(), nullptr);
  if (c.on) {
    host.control.ui_on();
  }
  if (c.pending) {
    host.control.send_state();
  }
  host.set_test_input(frames);
  host.run(frames);

  host.set_notify_capacity(c.capacity);
  host.set_test_input(frames, 100.0f);
  host.run(frames);
  EXPECT_TRUE(host.guard_intact());
  if (c.short_cycle) {
    EXPECT_TRUE(SameBytes(host.notify_sequence(),
                          sequence(host.vocabulary, events_of(host, *c.short_cycle, frames))));
  } else {
    EXPECT_TRUE(SameBytes(host.notify_buffer(), host.prepared_notify()));
  }
  EXPECT_EQ(host.out_left, host.in_left);

  host.set_notify_capacity(PluginHost::default_notify_capacity);
  host.set_test_input(frames, 200.0f);
  host.run(frames);
  EXPECT_TRUE(
      SameBytes(host.notify_sequence(), sequence(host.vocabulary, events_of(host, c.next_cycle, frames))));
}

using E = Event;
INSTANTIATE_TEST_SUITE_P(
    Plugin, NotifyCapacity,
    ::testing::Values(
        CapacityCase{"NoRoomAtAll", 0, true, true, std::nullopt, {E::Settings, E::Raw}},
        CapacityCase{"RoomForAnAtomHeaderOnly", 8, true, true, std::nullopt, {E::Settings, E::Raw}},
        CapacityCase{
            "OneByteShortOfTheSequenceHeader", header - 1, true, true, std::nullopt, {E::Settings, E::Raw}},
        CapacityCase{"SequenceHeaderOnly", header, true, true, std::vector<E>{}, {E::Settings, E::Raw}},
        CapacityCase{"ReplyOneByteShortButRawAudioFits",
                     header + settings - 1,
                     true,
                     true,
                     std::vector<E>{E::Raw},
                     {E::Settings, E::Raw}},
        CapacityCase{"ReplyFitsButRawAudioDoesNot",
                     header + settings + raw - 1,
                     true,
                     true,
                     std::vector<E>{E::Settings},
                     {E::Raw}},
        CapacityCase{"ExactlyBoth",
                     header + settings + raw,
                     true,
                     true,
                     std::vector<E>{E::Settings, E::Raw},
                     {E::Raw}},
        CapacityCase{"RawAudioOneByteShort", header + raw - 1, false, true, std::vector<E>{}, {E::Raw}},
        CapacityCase{"RawAudioExactly", header + raw, false, true, std::vector<E>{E::Raw}, {E::Raw}},
        CapacityCase{"ReplyExactlyWhileOff", header + settings, true, false, std::vector<E>{E::Settings}, {}},
        CapacityCase{"ReplyOneByteShortWhileOff",
                     header + settings - 1,
                     true,
                     false,
                     std::vector<E>{},
                     {E::Settings}}),
    [](const auto& info) { return std::string(info.param.name); });

struct LongCycleCase {
  const char* name;
  uint32_t frames;
};
void PrintTo(const LongCycleCase& c, std::ostream* os) { *os << c.name; }

class LongCycle : public ::testing::TestWithParam<LongCycleCase> {};

// Cycles longer than the staging buffer: every frame goes out in order in
// the cycle's one message when the buffer has room for it, and none when
// it has not; nothing else is disturbed.
TEST_P(LongCycle, SendsEveryFrameInOneMessageOrNone) {
  const uint32_t n = GetParam().frames;
  for (const bool room : {true, false}) {
    SCOPED_TRACE(room ? "room for the message" : "one byte short");
    PluginHost host;
    ASSERT_NE(host.instance(), nullptr);
    host.control.ui_on();
    host.control.send_state();
    host.run(0);

    host.set_notify_capacity(header + settings + 72 + 8 * n - (room ? 0 : 1));
    host.set_test_input(n);
    host.run(n);
    EXPECT_TRUE(host.guard_intact());
    const std::vector<Bytes> sent =
        room ? events_of(host, {E::Settings, E::Raw}, n) : events_of(host, {E::Settings}, n);
    EXPECT_TRUE(SameBytes(host.notify_sequence(), sequence(host.vocabulary, sent)));
    EXPECT_EQ(host.out_left, host.in_left);
    EXPECT_EQ(host.out_right, host.in_right);

    // The instance's own fields came through whole: the next reply holds
    // the same settings and rate.
    host.control.ui_off();
    host.control.send_state();
    host.run(16);
    host.run(16);
    EXPECT_TRUE(
        SameBytes(host.notify_sequence(), sequence(host.vocabulary, events_of(host, {E::Settings}, 0))));
  }
}

INSTANTIATE_TEST_SUITE_P(Plugin, LongCycle,
                         ::testing::Values(LongCycleCase{"Frames16000", 16000},
                                           LongCycleCase{"Frames16001", 16001},
                                           LongCycleCase{"Frames32000", 32000},
                                           LongCycleCase{"Frames40000", 40000}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::test
