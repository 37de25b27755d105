// What the control port may carry besides the interface's messages: the
// host's own objects, atoms that are no objects, and sizes that lie. None of
// it changes anything, and nothing outside an event or object is read.
#include "support/PluginHost.h"

#include "common/MessageURIDs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

namespace korvane::test {
namespace {

// Bytes of an object atom whose size field says `claimed` while `otype`
// follows the header anyway.
Bytes object_claiming(uint32_t claimed, LV2_URID type, LV2_URID otype) {
  // The four words are the atom's size and type, then the object's id and otype. With 4 claimed,
  // the body ends after the id, although the otype is still there in the buffer to be misread.
  Bytes body(16);
  const uint32_t words[4] = {claimed, type, 0, otype};
  std::memcpy(body.data(), words, sizeof words);
  return body;
}

// One way to fill the control port before the first cycle. The same streams flag holds for the
// second cycle, since an interface turned on stays on.
struct ForeignCase {
  const char* name;
  std::function<void(PluginHost&)> forge;
  bool streams;  // the cycle's events turn the interface on
};
// GoogleTest uses this to show the parameter; otherwise it would dump the bytes of the struct.
void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.name; }

class ControlPort : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ControlPort, AppliesOnlyTheInterfaceObjects) {
  PluginHost host;
  ASSERT_NE(host.instance(), nullptr);
  // Set once for both cycles, so one expected raw audio event serves both comparisons.
  host.set_test_input(8);
  GetParam().forge(host);
  host.run(8);
  const std::vector<Bytes> streamed = {
      raw_audio_event(host.vocabulary, host.in_left.data(), host.in_right.data(), 8)};
  EXPECT_TRUE(SameBytes(host.notify_sequence(),
                        sequence(host.vocabulary, GetParam().streams ? streamed : std::vector<Bytes>{})));
  // Nothing was left pending either.
  host.run(8);
  // A request for the settings is answered one cycle late, so one that was wrongly accepted would
  // show up only in this second comparison.
  EXPECT_TRUE(SameBytes(host.notify_sequence(),
                        sequence(host.vocabulary, GetParam().streams ? streamed : std::vector<Bytes>{})));
}

INSTANTIATE_TEST_SUITE_P(
    Plugin, ControlPort,
    ::testing::Values(
        ForeignCase{"TimePositionIsIgnored", [](PluginHost& h) { h.control.time_position(); }, false},
        ForeignCase{"PatchGetIsIgnored", [](PluginHost& h) { h.control.patch_get(); }, false},
        ForeignCase{"IntEventIsIgnored", [](PluginHost& h) { h.control.int_event(7); }, false},
        ForeignCase{"UnknownObjectTypeIsIgnored",
                    [](PluginHost& h) { h.control.bare(h.urid.map(KORVANE_URI "#UIMaybe")); }, false},
        ForeignCase{"UIOnInAChunkIsNoObject",
                    [](PluginHost& h) { h.control.bare(h.urid.map(KORVANE__UIOn), h.vocabulary.Chunk); },
                    false},
        ForeignCase{
            "UIOnAsBlankIsAccepted",
            [](PluginHost& h) { h.control.bare(h.urid.map(KORVANE__UIOn), h.urid.map(LV2_ATOM__Blank)); },
            true},
        ForeignCase{
            "UIOnAsResourceIsAccepted",
            [](PluginHost& h) { h.control.bare(h.urid.map(KORVANE__UIOn), h.urid.map(LV2_ATOM__Resource)); },
            true},
        ForeignCase{"ObjectTooShortForItsOtypeIsSkipped",
                    [](PluginHost& h) {
                      // The four claimed bytes cover the id but not the otype, so the UIOn behind
                      // them must not count.
                      h.control.raw_event(object_claiming(4, h.vocabulary.Object, h.urid.map(KORVANE__UIOn)));
                    },
                    false},
        ForeignCase{"EventReachingPastTheSequenceEndsTheWalk",
                    [](PluginHost& h) {
                      // The claimed 4096 bytes run far past the end of the sequence, so the event
                      // is dropped although its otype is a real UIOn.
                      h.control.raw_event(
                          object_claiming(4096, h.vocabulary.Object, h.urid.map(KORVANE__UIOn)));
                    },
                    false},
        ForeignCase{"EventsBeforeALyingOneStillCount",
                    [](PluginHost& h) {
                      // The good event comes first and must still take effect. The request behind
                      // it lies about its size, so the second cycle carries raw audio and no
                      // reply.
                      h.control.ui_on();
                      h.control.raw_event(
                          object_claiming(4096, h.vocabulary.Object, h.urid.map(KORVANE__UISendState)));
                    },
                    true},
        ForeignCase{"SequenceClaimingNoBodyHoldsNoEvents",
                    [](PluginHost& h) {
                      h.control.ui_on();
                      // Done after ui_on, which leaves a real event in the buffer. Four bytes are
                      // less than the 8-byte body header of a sequence, so that event lies outside
                      // what the atom claims.
                      h.control.sequence()->atom.size = 4;
                    },
                    false},
        ForeignCase{"UnconnectedControlPortIsSkipped",
                    [](PluginHost& h) {
                      // The message is written although the port is then disconnected: streaming
                      // would show that run had used an old pointer.
                      h.control.ui_on();
                      lilv_instance_connect_port(h.instance(), 0, nullptr);
                    },
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// The damage is done to a complete object; expected holds the settings the reply must then carry,
// with defaults for the properties that were lost.
struct SettingsTortureCase {
  const char* name;
  // Makes the forged view-settings object (all four keys) lie about a size;
  // sizes are chosen so that the walk of the sequence finds the next event.
  std::function<void(LV2_Atom_Object*)> damage;
  Settings expected;
};
void PrintTo(const SettingsTortureCase& c, std::ostream* os) { *os << c.name; }

class DamagedSettings : public ::testing::TestWithParam<SettingsTortureCase> {};

TEST_P(DamagedSettings, TakeOnlyWhatLiesInsideTheObject) {
  PluginHost host;
  ASSERT_NE(host.instance(), nullptr);
  // All four values differ from the defaults, so the reply shows for each property whether it was
  // taken.
  host.control.ui_state({-90.0f, -10.0f, 5000.0f, 1, std::nullopt});
  // Event 0 is the settings object just written. The request goes in behind it, so a reply also
  // proves that the walk got past the damaged event.
  GetParam().damage(reinterpret_cast<LV2_Atom_Object*>(host.control.event_body(0)));
  host.control.send_state();
  // The first run stores what it accepts and notes the request; the second one sends the reply.
  host.run(16);
  host.run(16);
  EXPECT_TRUE(
      SameBytes(host.notify_sequence(),
                sequence(host.vocabulary, {ui_state_event(host.vocabulary, GetParam().expected, 48000.0f)})));
}

// The properties start 16 bytes into the object atom and take 24 bytes each.
uint32_t* value_size_of_property(LV2_Atom_Object* object, int index) {
  // The last 8 skips the property's key and context, which stand before the size of its value
  // atom. For index 1 that is 16 + 24 + 8 = 48 bytes into the object.
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(object) + 16 + 24 * index + 8);
}

INSTANTIATE_TEST_SUITE_P(
    Plugin, DamagedSettings,
    ::testing::Values(
        SettingsTortureCase{"ObjectCutBeforeTheLogValue",
                            [](LV2_Atom_Object* o) { o->atom.size = 8 + 3 * 24; },
                            {-90.0f, -10.0f, 5000.0f, false}},
        SettingsTortureCase{"ObjectCutInsideTheLogValue",
                            [](LV2_Atom_Object* o) { o->atom.size = 8 + 3 * 24 + 19; },
                            {-90.0f, -10.0f, 5000.0f, false}},
        SettingsTortureCase{"ObjectEndingRightAfterTheLogValue",
                            [](LV2_Atom_Object* o) { o->atom.size = 8 + 3 * 24 + 20; },
                            {-90.0f, -10.0f, 5000.0f, true}},
        SettingsTortureCase{"ObjectClaimingNoProperties", [](LV2_Atom_Object* o) { o->atom.size = 8; },
                            default_settings(48000.0)},
        // A value that claims another size than its type's four bytes is
        // not taken, and the walk ends there.
        SettingsTortureCase{"FirstValueClaimingHugeSizeEndsTheWalk",
                            [](LV2_Atom_Object* o) { *value_size_of_property(o, 0) = 0xFFFFFF00u; },
                            {-180.0f, 0.0f, 24000.0f, false}},
        SettingsTortureCase{"SecondValueClaimingPastTheObject",
                            [](LV2_Atom_Object* o) { *value_size_of_property(o, 1) = 200; },
                            {-90.0f, 0.0f, 24000.0f, false}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::test
