// The settings table against the layouts written out by hand: every row
// through a message in, the reply, a save and a restore; the message sizes
// the compiler works out; values of the wrong type or size refused key by
// key, in messages and in the saved state, by the reader the plug-in and the
// interface share; and states saved by an earlier build restored and saved
// again byte for byte.
#include "support/PluginHost.h"

#include "common/MessageSizes.h"
#include "common/SettingsWire.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/resize-port/resize-port.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace korvane::test {
namespace {

// ---------------------------------------------------------------------------
// Hand-written forms
// ---------------------------------------------------------------------------

void put(Bytes& out, uint32_t word) {
  const auto* b = reinterpret_cast<const uint8_t*>(&word);
  out.insert(out.end(), b, b + 4);
}

/// A UIState Object with these properties, as bytes.
Bytes ui_state_object(const Vocabulary& v, const std::vector<RawProperty>& properties) {
  return raw_object(v.Object, v.UIState, properties);
}

// Today's keys and types, in the order of the saved state and the messages.
std::vector<LV2_URID> todays_keys(const Vocabulary& v) {
  return {v.ui_dB_min, v.ui_dB_max, v.ui_linFreq, v.ui_log, v.ui_peakHold};
}
std::vector<LV2_URID> todays_types(const Vocabulary& v) {
  return {v.Float, v.Float, v.Float, v.Bool, v.Bool};
}

Settings settings_of(const SettingWords& words) {
  const ::ViewSettings s = settings_table::from_words(words);
  return {s.dB_min, s.dB_max, s.lin_freq, s.log_axis, s.peak_hold};
}

SettingWords fresh_words(double rate) { return settings_table::words_of(settings_table::defaults(rate)); }

/// A value for row i other than its default: a Float of its own, the
/// other Bool.
uint32_t changed_word(size_t i) {
  if (kSettingRows[i].type == SettingType::Float) {
    return std::bit_cast<uint32_t>(-37.125f + 1000.0f * static_cast<float>(i));
  }
  return fresh_words(48000.0)[i] ^ 1u;
}

// One call of the host's store function.
struct Stored {
  LV2_URID key;
  Bytes value;
  LV2_URID type;
  uint32_t flags;
  bool operator==(const Stored&) const = default;
};

LV2_State_Status record(LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                        uint32_t flags) {
  const auto* bytes = static_cast<const uint8_t*>(value);
  static_cast<std::vector<Stored>*>(handle)->push_back({key, Bytes(bytes, bytes + size), type, flags});
  return LV2_STATE_SUCCESS;
}

std::vector<Stored> saved(const PluginHost& host) {
  std::vector<Stored> log;
  EXPECT_EQ(host.state_interface()->save(host.handle(), record, &log, 0, nullptr), LV2_STATE_SUCCESS);
  return log;
}

/// Today's saved state of these settings, written out entry by entry.
std::vector<Stored> todays_state(const Vocabulary& v, const Settings& s) {
  const auto bytes = [](auto value) {
    Bytes b;
    put(b, std::bit_cast<uint32_t>(value));
    return b;
  };
  const std::vector<LV2_URID> keys = todays_keys(v);
  const std::vector<LV2_URID> types = todays_types(v);
  const Bytes values[] = {bytes(s.dB_min), bytes(s.dB_max), bytes(s.lin_freq),
                          bytes(uint32_t{s.log_axis ? 1u : 0u}), bytes(uint32_t{s.peak_hold ? 1u : 0u})};
  std::vector<Stored> out;
  for (size_t i = 0; i < keys.size(); ++i) {
    out.push_back({keys[i], values[i], types[i], LV2_STATE_IS_POD});
  }
  return out;
}

// The host's side of a restore: entries by key; each key asked for counted.
struct Retrieve {
  std::vector<Stored> entries;
  std::vector<LV2_URID> asked;
};

const void* retrieve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) {
  auto* r = static_cast<Retrieve*>(handle);
  r->asked.push_back(key);
  for (const Stored& e : r->entries) {
    if (e.key == key) {
      *size = e.value.size();
      *type = e.type;
      *flags = e.flags;
      return e.value.data();
    }
  }
  return nullptr;
}

/// The reply to a request for the settings, as the notify port holds it in
/// the cycle after the one that carried the request.
Bytes reply(PluginHost& host) {
  host.control.send_state();
  host.run(16);
  host.run(16);
  return host.notify_sequence();
}

// ---------------------------------------------------------------------------
// Sizes
// ---------------------------------------------------------------------------

// Written out: time stamp 8, object header 16, six properties of 24 (five
// settings and the rate); the raw-audio head 72; the notify minimum room for
// the sequence header, one reply and 16000 frames.
static_assert(MessageSizes::ui_state_event == 168);
static_assert(MessageSizes::raw_audio_head == 72);
static_assert(MessageSizes::notify_minimum == 16 + 168 + 72 + 8 * 16000);

TEST(SettingsTable, SizesAreThoseOfTheLayouts) {
  UridMap map;
  const Vocabulary v(map);
  EXPECT_EQ(ui_state_event(v, default_settings(48000.0), 48000.0f).size(), MessageSizes::ui_state_event);
  const float samples[3] = {0.25f, -0.5f, 1.0f};
  for (size_t n = 0; n <= 3; ++n) {
    EXPECT_EQ(raw_audio_event(v, samples, samples, n).size(), MessageSizes::raw_audio_event(n)) << n;
  }
  EXPECT_EQ(sequence(v, {}).size(), MessageSizes::sequence_header);

  // The bundle's minimum is the compiler's.
  const LilvPlugin* plugin = korvane_plugin();
  LilvNode* minimum = lilv_new_uri(test_world(), LV2_RESIZE_PORT__minimumSize);
  const LilvPort* notify = lilv_plugin_get_port_by_index(plugin, 1);
  LilvNodes* values = lilv_port_get_value(plugin, notify, minimum);
  ASSERT_EQ(lilv_nodes_size(values), 1u);
  EXPECT_EQ(static_cast<uint64_t>(lilv_node_as_int(lilv_nodes_get_first(values))),
            MessageSizes::notify_minimum);
  lilv_nodes_free(values);
  lilv_node_free(minimum);
}

// ---------------------------------------------------------------------------
// Every row through both messages, the saved state and a restore
// ---------------------------------------------------------------------------

class Row : public ::testing::TestWithParam<size_t> {};

TEST_P(Row, TravelsAndIsSavedAsToday) {
  const size_t row = GetParam();
  SCOPED_TRACE(kSettingRows[row].uri);
  PluginHost host;
  ASSERT_NE(host.instance(), nullptr);
  const Vocabulary& v = host.vocabulary;
  SettingWords words = fresh_words(48000.0);
  words[row] = changed_word(row);
  const Settings expected = settings_of(words);

  // In: the interface's form with this one key, written by hand.
  host.control.raw_event(
      ui_state_object(v, {word_property(todays_keys(v).at(row), todays_types(v).at(row), words[row])}));
  host.run(16);
  // Out: the reply, and the save.
  EXPECT_TRUE(SameBytes(reply(host), sequence(v, {ui_state_event(v, expected, 48000.0f)})));
  const std::vector<Stored> state = saved(host);
  EXPECT_EQ(state, todays_state(v, expected));

  // A fresh instance takes the save back whole, pushes it unasked and saves
  // it again as it was.
  PluginHost restored;
  ASSERT_NE(restored.instance(), nullptr);
  Retrieve r{state, {}};
  ASSERT_EQ(restored.state_interface()->restore(restored.handle(), retrieve, &r, 0, nullptr),
            LV2_STATE_SUCCESS);
  EXPECT_EQ(r.asked, todays_keys(restored.vocabulary));
  restored.run(16);
  EXPECT_TRUE(
      SameBytes(restored.notify_sequence(),
                sequence(restored.vocabulary, {ui_state_event(restored.vocabulary, expected, 48000.0f)})));
  EXPECT_EQ(saved(restored), state);
}

INSTANTIATE_TEST_SUITE_P(SettingsTable, Row, ::testing::Range(size_t{0}, kSettingCount),
                         [](const auto& info) { return std::to_string(info.param); });

// The interface's form is the plug-in's without the rate, and both read
// back into the words they were forged from.
TEST(SettingsTable, ForgedAndReadAsTheLayouts) {
  UridMap map;
  const Vocabulary v(map);
  const SettingURIDs ids(map.mapFeature());
  SettingWords words{};
  for (size_t i = 0; i < kSettingCount; ++i) {
    words[i] = changed_word(i);
  }
  alignas(8) uint8_t buffer[512];
  LV2_Atom_Forge forge;
  lv2_atom_forge_init(&forge, map.mapFeature());
  lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
  LV2_Atom_Forge_Frame frame;
  lv2_atom_forge_object(&forge, &frame, 0, v.UIState);
  settings_wire::forge_settings(&forge, ids, words);
  lv2_atom_forge_pop(&forge, &frame);
  const Bytes forged(buffer, buffer + sizeof(LV2_Atom) + reinterpret_cast<const LV2_Atom*>(buffer)->size);

  // The plug-in's event less its time stamp (8) and its rate (24).
  const Bytes event = ui_state_event(v, settings_of(words), 48000.0f);
  Bytes layout(event.begin() + 8, event.end() - 24);
  const uint32_t body = 8 + 24 * 5;
  std::memcpy(layout.data(), &body, 4);
  EXPECT_TRUE(SameBytes(forged, layout));

  SettingWords read = fresh_words(48000.0);
  settings_wire::read_settings(reinterpret_cast<const LV2_Atom_Object*>(event.data() + 8), ids,
                               [&](size_t i, uint32_t word) { read[i] = word; });
  EXPECT_EQ(read, words);
}

// ---------------------------------------------------------------------------
// Wrong types and sizes, key by key
// ---------------------------------------------------------------------------

enum class Form { IntOf4, DoubleOf8, FloatOf8, FloatOf2, BoolOf8, StringFalse, FloatOne, IntOne };

struct WrongCase {
  const char* name;
  SettingType row_type;  // the rows it is tried on
  Form form;
};
void PrintTo(const WrongCase& c, std::ostream* os) { *os << c.name; }

// The value of the wrong kind, as a property's type and body.
std::pair<LV2_URID, Bytes> wrong_value(UridMap& map, Form form) {
  const auto of = [](std::initializer_list<uint8_t> b) { return Bytes(b); };
  switch (form) {
    case Form::IntOf4:
      return {map.map(LV2_ATOM__Int), of({7, 0, 0, 0})};
    case Form::DoubleOf8:
      return {map.map(LV2_ATOM__Double), of({0, 0, 0, 0, 0, 0, 0x59, 0xc0})};
    case Form::FloatOf8:
      return {map.map(LV2_ATOM__Float), of({0, 0, 0x70, 0xc2, 0, 0, 0x70, 0xc2})};
    case Form::FloatOf2:
      return {map.map(LV2_ATOM__Float), of({0x70, 0xc2})};
    case Form::BoolOf8:
      return {map.map(LV2_ATOM__Bool), of({1, 0, 0, 0, 1, 0, 0, 0})};
    case Form::StringFalse:
      return {map.map(LV2_ATOM__String), of({'f', 'a', 'l', 's', 'e', 0})};
    case Form::FloatOne:
      return {map.map(LV2_ATOM__Float), of({0, 0, 0x80, 0x3f})};
    case Form::IntOne:
      return {map.map(LV2_ATOM__Int), of({1, 0, 0, 0})};
  }
  return {};
}

class WrongType : public ::testing::TestWithParam<WrongCase> {};

// Every row of the case's type in turn holds the wrong value while the
// others hold new ones of the right kind: only that row keeps its old value,
// in a message and in a restore alike, and the shared reader skips it.
TEST_P(WrongType, LeavesThatKeyAloneAndTakesTheOthers) {
  const WrongCase& c = GetParam();
  for (size_t row = 0; row < kSettingCount; ++row) {
    if (kSettingRows[row].type != c.row_type) {
      continue;
    }
    SCOPED_TRACE(kSettingRows[row].uri);
    PluginHost host;
    ASSERT_NE(host.instance(), nullptr);
    const Vocabulary& v = host.vocabulary;
    const SettingURIDs ids(host.urid.mapFeature());
    SettingWords expected = fresh_words(48000.0);
    std::vector<RawProperty> properties;
    for (size_t i = 0; i < kSettingCount; ++i) {
      if (i == row) {
        auto [type, body] = wrong_value(host.urid, c.form);
        properties.push_back({ids.keys[i], type, body});
      } else {
        expected[i] = changed_word(i);
        properties.push_back(word_property(ids.keys[i], ids.type(kSettingRows[i].type), expected[i]));
      }
    }
    const Bytes message = ui_state_object(v, properties);

    // The reader both libraries use.
    SettingWords read = fresh_words(48000.0);
    std::vector<uint64_t> aligned((message.size() + 7) / 8);
    std::memcpy(aligned.data(), message.data(), message.size());
    settings_wire::read_settings(reinterpret_cast<const LV2_Atom_Object*>(aligned.data()), ids,
                                 [&](size_t i, uint32_t word) { read[i] = word; });
    EXPECT_EQ(read, expected);

    // The plug-in, through its control port.
    host.control.raw_event(message);
    host.run(16);
    EXPECT_EQ(saved(host), todays_state(v, settings_of(expected)));

    // The plug-in, through a restore of the same entries.
    PluginHost restored;
    ASSERT_NE(restored.instance(), nullptr);
    Retrieve r;
    for (const RawProperty& p : properties) {
      r.entries.push_back({p.key, p.body, p.type, LV2_STATE_IS_POD});
    }
    restored.state_interface()->restore(restored.handle(), retrieve, &r, 0, nullptr);
    EXPECT_EQ(saved(restored), todays_state(restored.vocabulary, settings_of(expected)));
  }
}

INSTANTIATE_TEST_SUITE_P(SettingsTable, WrongType,
                         ::testing::Values(WrongCase{"FloatAsInt", SettingType::Float, Form::IntOf4},
                                           WrongCase{"FloatAsDouble", SettingType::Float, Form::DoubleOf8},
                                           WrongCase{"FloatOfEightBytes", SettingType::Float, Form::FloatOf8},
                                           WrongCase{"FloatOfTwoBytes", SettingType::Float, Form::FloatOf2},
                                           WrongCase{"BoolAsStringFalse", SettingType::Bool,
                                                     Form::StringFalse},
                                           WrongCase{"BoolAsFloatOne", SettingType::Bool, Form::FloatOne},
                                           WrongCase{"BoolAsIntOne", SettingType::Bool, Form::IntOne},
                                           WrongCase{"BoolOfEightBytes", SettingType::Bool, Form::BoolOf8}),
                         [](const auto& info) { return std::string(info.param.name); });

// Of two properties with one key the first decides: a wrong first one is
// not made up for by a right second one, a right first one wins.
TEST(SettingsTable, FirstPropertyOfAKeyDecides) {
  PluginHost host;
  ASSERT_NE(host.instance(), nullptr);
  const Vocabulary& v = host.vocabulary;
  const SettingURIDs ids(host.urid.mapFeature());
  const auto [int_type, seven] = wrong_value(host.urid, Form::IntOf4);
  const Bytes message =
      ui_state_object(v, {{ids.keys[0], int_type, seven},
                          word_property(ids.keys[0], v.Float, std::bit_cast<uint32_t>(-60.0f)),
                          word_property(ids.keys[1], v.Float, std::bit_cast<uint32_t>(-6.0f)),
                          word_property(ids.keys[1], v.Float, std::bit_cast<uint32_t>(-3.0f)),
                          word_property(ids.keys[3], v.Bool, 1),
                          word_property(ids.keys[3], v.Bool, 0)});
  host.control.raw_event(message);
  host.run(16);
  EXPECT_EQ(saved(host), todays_state(v, {-180.0f, -6.0f, 24000.0f, true}));

  SettingWords read = fresh_words(48000.0);
  std::vector<uint64_t> aligned((message.size() + 7) / 8);
  std::memcpy(aligned.data(), message.data(), message.size());
  settings_wire::read_settings(reinterpret_cast<const LV2_Atom_Object*>(aligned.data()), ids,
                               [&](size_t i, uint32_t word) { read[i] = word; });
  EXPECT_EQ(settings_of(read).dB_min, -180.0f);
  EXPECT_EQ(settings_of(read).dB_max, -6.0f);
  EXPECT_TRUE(settings_of(read).log_axis);
}

// ---------------------------------------------------------------------------
// States saved by an earlier build (tests/plugin/saved: lilv's state file
// and the raw entries its save offered)
// ---------------------------------------------------------------------------

// The plug-in URI the files were saved under.
constexpr const char* kSavedUri = "https://korvane.org/plugins/Korvane";

std::string text_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The file's text with this build's plug-in URI in place of the one it was
// saved under.
std::string saved_file(const std::string& name) {
  std::string text = text_of(std::filesystem::path(KORVANE_SOURCE_DIR) / "tests/plugin/saved" / name);
  const std::string from = kSavedUri;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1)) {
    text.replace(at, from.size(), KORVANE_URI);
  }
  return text;
}

// A save's entries written as the earlier build's were: key, type, size,
// flags and the value's bytes, one line each.
std::string entry_lines(PluginHost& host) {
  std::string out;
  for (const Stored& e : saved(host)) {
    out += std::string(host.urid.unmap(e.key)) + " " + host.urid.unmap(e.type) + " " +
           std::to_string(e.value.size()) + " " + std::to_string(e.flags);
    for (uint8_t b : e.value) {
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02x", b);
      out += hex;
    }
    out += "\n";
  }
  return out;
}

const void* no_port_values(const char*, void*, uint32_t* size, uint32_t* type) {
  *size = 0;
  *type = 0;
  return nullptr;
}

struct SavedCase {
  const char* name;  // the files' name
  double rate;       // Hz, the instance it was saved from
  Settings settings;
};
void PrintTo(const SavedCase& c, std::ostream* os) { *os << c.name; }

class SavedEarlier : public ::testing::TestWithParam<SavedCase> {};

TEST_P(SavedEarlier, RestoresUnchangedAndSavesBackByteForByte) {
  const SavedCase& c = GetParam();
  PluginHost host(c.rate);
  ASSERT_NE(host.instance(), nullptr);
  const std::string file = saved_file(std::string(c.name) + ".ttl");
  // Loaded from a file of its own, as a host loads a session's.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("korvane-saved-" + std::to_string(::getpid()) + "-" + c.name);
  std::filesystem::create_directories(folder / "in");
  std::ofstream(folder / "in" / "state.ttl", std::ios::binary) << file;
  LilvState* state = lilv_state_new_from_file(test_world(), host.urid.mapFeature(), nullptr,
                                              (folder / "in" / "state.ttl").c_str());
  ASSERT_NE(state, nullptr);
  lilv_state_restore(state, host.instance(), nullptr, nullptr, 0, nullptr);
  lilv_state_free(state);
  host.run(16);
  EXPECT_TRUE(SameBytes(
      host.notify_sequence(),
      sequence(host.vocabulary, {ui_state_event(host.vocabulary, c.settings, static_cast<float>(c.rate))})));
  EXPECT_EQ(entry_lines(host), saved_file(std::string(c.name) + ".properties"));

  LilvState* again =
      lilv_state_new_from_instance(korvane_plugin(), host.instance(), host.urid.mapFeature(), nullptr,
                                   nullptr, nullptr, nullptr, no_port_values, nullptr, 0, nullptr);
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(lilv_state_save(test_world(), host.urid.mapFeature(), host.urid.unmapFeature(), again, nullptr,
                            (folder / "out").c_str(), "state.ttl"),
            0);
  lilv_state_free(again);
  EXPECT_EQ(text_of(folder / "out" / "state.ttl"), file);
  std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    SettingsTable, SavedEarlier,
    ::testing::Values(SavedCase{"chosen", 48000.0, {-37.125f, -2.5f, 7321.5f, true, true}},
                      SavedCase{"fresh-44100", 44100.0, {-180.0f, 0.0f, 22050.0f, false, false}}),
    [](const auto& info) {
      std::string name = info.param.name;
      std::erase(name, '-');
      return name;
    });

}  // namespace
}  // namespace korvane::test
