// The saved state: what a save offers the host, what a restore takes from
// entries of the right and the wrong kind, the push of the settings after a
// restore, and round trips through lilv's own state handling and files.
#include "support/PluginHost.h"

#include "common/MessageURIDs.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace korvane::test {
namespace {

// One call of the host's store function.
struct Stored {
  LV2_URID key;
  Bytes value;
  size_t size;
  LV2_URID type;
  uint32_t flags;
};

// The handle behind record_store: it keeps the calls in the order they came and holds the one
// status that answers each of them.
struct StoreLog {
  std::vector<Stored> calls;
  LV2_State_Status answer = LV2_STATE_SUCCESS;
};

// Copies the bytes during the call, since the plug-in may pass the address of a temporary.
// Recording comes before answering, so a call that gets an error status is logged too.
LV2_State_Status record_store(LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                              uint32_t type, uint32_t flags) {
  auto* log = static_cast<StoreLog*>(handle);
  const auto* bytes = static_cast<const uint8_t*>(value);
  log->calls.push_back({key, Bytes(bytes, bytes + size), size, type, flags});
  return log->answer;
}

// Runs the plug-in's own save against record_store and returns what it stored. The save has to
// report success whatever `answer` is, so a failing store shows up in the log's entries and not in
// the returned status.
StoreLog save(PluginHost& host, LV2_State_Status answer = LV2_STATE_SUCCESS) {
  StoreLog log;
  log.answer = answer;
  EXPECT_EQ(host.state_interface()->save(host.handle(), record_store, &log, 0, nullptr), LV2_STATE_SUCCESS);
  return log;
}

// The word as it lies in memory, in the machine's byte order. The overloads take exactly uint32_t
// or float: an int or a double converts equally well to both and would not compile, hence the
// explicit conversions at the calls.
Bytes bytes_of(uint32_t word) {
  Bytes b(4);
  std::memcpy(b.data(), &word, 4);
  return b;
}

// Goes through the bits, so that later comparisons are exact: 1.0f becomes the word 0x3F800000,
// and 0.0f and -0.0f give different bytes.
Bytes bytes_of(float value) {
  uint32_t word;
  std::memcpy(&word, &value, 4);
  return bytes_of(word);
}

// The five entries of a save, in order, each 4 bytes with the POD flag alone.
void expect_saved(PluginHost& host, const StoreLog& log, const Settings& s) {
  const Vocabulary& v = host.vocabulary;
  // Guards the indexing below. A failed ASSERT leaves this function but not the test that called
  // it.
  ASSERT_EQ(log.calls.size(), 5u);
  // The three arrays run in parallel: index i of keys, types and values describes the i-th store
  // call, so a new setting needs a place in all of them and a new count.
  const LV2_URID keys[] = {v.ui_dB_min, v.ui_dB_max, v.ui_linFreq, v.ui_log, v.ui_peakHold};
  const LV2_URID types[] = {v.Float, v.Float, v.Float, v.Bool, v.Bool};
  // The two switches are saved as whole words of exactly 0 or 1, whatever non-zero number the
  // message carried.
  const Bytes values[] = {bytes_of(s.dB_min), bytes_of(s.dB_max), bytes_of(s.lin_freq),
                          bytes_of(uint32_t{s.log_axis ? 1u : 0u}),
                          bytes_of(uint32_t{s.peak_hold ? 1u : 0u})};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    EXPECT_EQ(log.calls[i].key, keys[i]);
    EXPECT_EQ(log.calls[i].size, 4u);
    EXPECT_EQ(log.calls[i].type, types[i]);
    // Equality and not a bit test, so an added portable flag would fail as well.
    EXPECT_EQ(log.calls[i].flags, uint32_t{LV2_STATE_IS_POD});
    EXPECT_EQ(log.calls[i].value, values[i]);
  }
}

struct SaveCase {
  const char* name;
  // Sent before the save; nullopt saves an instance that has received no message.
  std::optional<UIStateFields> message;
  Settings expected;
};
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class Save : public ::testing::TestWithParam<SaveCase> {};

TEST_P(Save, OffersTheFiveSettingsInOrder) {
  PluginHost host;
  ASSERT_NE(host.instance(), nullptr);
  if (GetParam().message) {
    host.control.ui_state(*GetParam().message);
    // The message is taken in by a cycle, so without this run the save would still show the
    // defaults.
    host.run(16);
  }
  expect_saved(host, save(host), GetParam().expected);
  // Saving changes nothing: no reply appears, the next save is the same.
  host.run(16);
  EXPECT_TRUE(SameBytes(host.notify_sequence(), sequence(host.vocabulary, {})));
  expect_saved(host, save(host), GetParam().expected);
}

// Fields left out of a message keep their defaults: -180, 0, half the sample rate (24000 at 48000)
// and both switches off. In UIStateFields the fourth value is the log switch and the sixth the
// peak hold, so a message of 5 in fourth place is expected back as log_axis true, saved as the
// word 1.
INSTANTIATE_TEST_SUITE_P(
    Plugin, Save,
    ::testing::Values(SaveCase{"FreshInstance", std::nullopt, {-180.0f, 0.0f, 24000.0f, false}},
                      SaveCase{"AfterViewSettings",
                               UIStateFields{-90.0f, -10.0f, 5000.0f, 1, std::nullopt},
                               {-90.0f, -10.0f, 5000.0f, true}},
                      SaveCase{"NonZeroLogIsSavedAsOne",
                               UIStateFields{std::nullopt, std::nullopt, std::nullopt, 5, std::nullopt},
                               {-180.0f, 0.0f, 24000.0f, true}},
                      SaveCase{"PeakHoldOnIsSavedAsOne",
                               UIStateFields{std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                             std::nullopt, 7},
                               {-180.0f, 0.0f, 24000.0f, false, true}},
                      SaveCase{"PeakHoldOffAgain",
                               UIStateFields{-90.0f, -10.0f, 5000.0f, 0, std::nullopt, 0},
                               {-90.0f, -10.0f, 5000.0f, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Save, FailingStoreStillGetsAllFiveEntries) {
  PluginHost host;
  ASSERT_NE(host.instance(), nullptr);
  // Every call is answered with the error, so five logged entries show that the save goes on after
  // the first failure.
  expect_saved(host, save(host, LV2_STATE_ERR_NO_SPACE), default_settings(48000.0));
}

// ---------------------------------------------------------------------------
// Restore from entries the test hands out directly
// ---------------------------------------------------------------------------

struct Entry {
  LV2_URID type;
  Bytes value;
  // Hands out the entry's size and type as usual but a null value.
  bool null_pointer = false;
};

// The handle behind retrieve_entry. The one buffer serves every value, so a returned pointer holds
// its value just until the next retrieve.
struct Entries {
  std::map<LV2_URID, Entry> by_key;
  std::vector<uint8_t> odd_buffer;  // values are handed out at odd addresses
};

const void* retrieve_entry(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                           uint32_t* flags) {
  auto* entries = static_cast<Entries*>(handle);
  const auto found = entries->by_key.find(key);
  if (found == entries->by_key.end()) {
    // An unknown key leaves size, type and flags unwritten; the null return is the one sign that
    // nothing was found.
    return nullptr;
  }
  const Entry& e = found->second;
  *size = e.value.size();
  *type = e.type;
  *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
  // Comes after the outputs are filled, so the plug-in sees a fitting size and type and has to
  // notice the null pointer itself.
  if (e.null_pointer) {
    return nullptr;
  }
  // One byte more than the value: a 4-byte float lies at offsets 1 to 4 of an aligned block. Its
  // address is then unfit for a direct float read, and the plug-in has to copy the bytes out.
  entries->odd_buffer.assign(e.value.size() + 1, 0);
  std::memcpy(entries->odd_buffer.data() + 1, e.value.data(), e.value.size());
  return entries->odd_buffer.data() + 1;
}

enum class Kind { Float, Bool, Int, Double };

struct EntrySpec {
  const char* key;  // fragment after the plug-in URI
  Kind kind;
  // A double holds each float, switch word and 32-bit integer exactly, so one field serves all
  // kinds.
  double value;
  size_t size = 0;  // 0: the kind's own size
  bool null_pointer = false;
};

struct RestoreCase {
  const char* name;
  std::vector<EntrySpec> entries;
  // All the settings after the restore, not just those given: a skipped entry shows as its default
  // here.
  Settings expected;
  // Whether the restore makes the instance send its settings unasked in the next cycle.
  bool pushed;
};
void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }

// Turns the readable specs into entries under this host's own URIDs, so the result fits no other
// host's map for certain. Two specs with one key leave the later one.
Entries make_entries(PluginHost& host, const std::vector<EntrySpec>& specs) {
  Entries entries;
  for (const EntrySpec& s : specs) {
    Entry e;
    switch (s.kind) {
      case Kind::Float:
        e = {host.vocabulary.Float, bytes_of(static_cast<float>(s.value))};
        break;
      case Kind::Bool:
        // The word is passed on as it is, not reduced to 0 or 1, so that a case can offer 5 or 3
        // as true.
        e = {host.vocabulary.Bool, bytes_of(static_cast<uint32_t>(s.value))};
        break;
      case Kind::Int:
        // Goes through int32_t because converting a negative double straight to an unsigned type
        // is undefined; -3 becomes 0xFFFFFFFD.
        e = {host.vocabulary.Int, bytes_of(static_cast<uint32_t>(static_cast<int32_t>(s.value)))};
        break;
      case Kind::Double: {
        Bytes b(8);
        std::memcpy(b.data(), &s.value, 8);
        e = {host.urid.map(LV2_ATOM__Double), b};
        break;
      }
    }
    // Changes the length and leaves the type right: 8 puts four zero bytes after a float, 2 cuts
    // it in half. As 0 means the kind's own size, an empty value cannot be asked for.
    if (s.size) {
      e.value.resize(s.size, 0);
    }
    e.null_pointer = s.null_pointer;
    entries.by_key[host.urid.map((std::string(KORVANE_URI) + s.key).c_str())] = e;
  }
  return entries;
}

class Restore : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(Restore, TakesOnlyEntriesOfTheRightKindAndPushesThem) {
  const RestoreCase& c = GetParam();
  PluginHost host;
  ASSERT_NE(host.instance(), nullptr);
  Entries entries = make_entries(host, c.entries);
  // Skipped entries are no error: the restore reports success in every case, those that take
  // nothing included.
  EXPECT_EQ(host.state_interface()->restore(host.handle(), retrieve_entry, &entries, 0, nullptr),
            LV2_STATE_SUCCESS);

  host.run(16);
  const std::vector<Bytes> push = {ui_state_event(host.vocabulary, c.expected, 48000.0f)};
  EXPECT_TRUE(
      SameBytes(host.notify_sequence(), sequence(host.vocabulary, c.pushed ? push : std::vector<Bytes>{})));
  // The push goes out once: the second cycle is empty again.
  host.run(16);
  EXPECT_TRUE(SameBytes(host.notify_sequence(), sequence(host.vocabulary, {})));
  // Saving afterwards shows that the settings themselves changed or stayed, not just the message.
  expect_saved(host, save(host), c.expected);
}

// Each value differs from its default, so a taken entry can be told from a skipped one.
const std::vector<EntrySpec> all_four = {{"#ui-dB-min", Kind::Float, -60.0},
                                         {"#ui-dB-max", Kind::Float, -3.0},
                                         {"#ui-linFreq", Kind::Float, 12000.0},
                                         {"#ui-log", Kind::Bool, 1}};

// A state saved since the peak-hold switch exists.
std::vector<EntrySpec> all_five() {
  std::vector<EntrySpec> specs = all_four;
  specs.push_back({"#ui-peakHold", Kind::Bool, 1});
  return specs;
}

// All five, with one entry replaced.
std::vector<EntrySpec> all_but(EntrySpec replacement) {
  std::vector<EntrySpec> specs = all_five();
  for (EntrySpec& s : specs) {
    // Compares the text; comparing the two char pointers would compare addresses. A replacement
    // whose key is not among the five changes nothing.
    if (std::string(s.key) == replacement.key) {
      s = replacement;
    }
  }
  return specs;
}

// The wrong-kind cases vary one property at a time. The upper bound as Int has the right 4 bytes,
// so its type alone has it skipped and dB_max stays 0; the 8-byte float has the right type, so its
// size alone does, and dB_min stays -180. LogZeroIsFalse restores the value already there and
// still expects a push: what counts is that an entry was taken, not that a setting changed.
INSTANTIATE_TEST_SUITE_P(
    Plugin, Restore,
    ::testing::Values(
        RestoreCase{"AllFiveTaken", all_five(), {-60.0f, -3.0f, 12000.0f, true, true}, true},
        // Saved before the peak-hold switch existed: it stays off.
        RestoreCase{
            "OldSessionOfFourLeavesPeakHoldOff", all_four, {-60.0f, -3.0f, 12000.0f, true, false}, true},
        RestoreCase{"PeakHoldAsIntIsSkipped",
                    all_but({"#ui-peakHold", Kind::Int, 1}),
                    {-60.0f, -3.0f, 12000.0f, true, false},
                    true},
        RestoreCase{"PeakHoldOfEightBytesIsSkipped",
                    all_but({"#ui-peakHold", Kind::Bool, 1, 8}),
                    {-60.0f, -3.0f, 12000.0f, true, false},
                    true},
        RestoreCase{"PeakHoldAloneIsEnoughToPush",
                    {{"#ui-peakHold", Kind::Bool, 3}},
                    {-180.0f, 0.0f, 24000.0f, false, true},
                    true},
        RestoreCase{"UpperBoundAsIntIsSkipped",
                    all_but({"#ui-dB-max", Kind::Int, -3}),
                    {-60.0f, 0.0f, 12000.0f, true, true},
                    true},
        RestoreCase{"UpperBoundAsDoubleIsSkipped",
                    all_but({"#ui-dB-max", Kind::Double, -3.0}),
                    {-60.0f, 0.0f, 12000.0f, true, true},
                    true},
        RestoreCase{"FloatOfEightBytesIsSkipped",
                    all_but({"#ui-dB-min", Kind::Float, -60.0, 8}),
                    {-180.0f, -3.0f, 12000.0f, true, true},
                    true},
        RestoreCase{"FloatOfTwoBytesIsSkipped",
                    all_but({"#ui-linFreq", Kind::Float, 100.0, 2}),
                    {-60.0f, -3.0f, 24000.0f, true, true},
                    true},
        RestoreCase{"LogAsIntIsSkipped",
                    all_but({"#ui-log", Kind::Int, 1}),
                    {-60.0f, -3.0f, 12000.0f, false, true},
                    true},
        RestoreCase{"LogFiveIsTrue", {{"#ui-log", Kind::Bool, 5}}, {-180.0f, 0.0f, 24000.0f, true}, true},
        RestoreCase{"LogZeroIsFalse", {{"#ui-log", Kind::Bool, 0}}, {-180.0f, 0.0f, 24000.0f, false}, true},
        RestoreCase{"NullValueIsSkipped",
                    all_but({"#ui-dB-min", Kind::Float, -60.0, 0, true}),
                    {-180.0f, -3.0f, 12000.0f, true, true},
                    true},
        RestoreCase{"OneValueIsEnoughToPush",
                    {{"#ui-linFreq", Kind::Float, 300.0}},
                    {-180.0f, 0.0f, 300.0f, false},
                    true},
        RestoreCase{"ValuesAreNotCheckedAgainstEachOther",
                    {{"#ui-dB-min", Kind::Float, 10.0},
                     {"#ui-dB-max", Kind::Float, -50.0},
                     {"#ui-linFreq", Kind::Float, -100.0}},
                    {10.0f, -50.0f, -100.0f, false},
                    true},
        RestoreCase{"NothingFoundPushesNothing", {}, {-180.0f, 0.0f, 24000.0f, false}, false},
        RestoreCase{"NothingOfTheRightKindPushesNothing",
                    {{"#ui-dB-min", Kind::Double, 1.0}, {"#ui-log", Kind::Float, 1.0}},
                    {-180.0f, 0.0f, 24000.0f, false},
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// A restore leaves the interface's stream alone, and one that takes nothing
// does not swallow a request that is still to be answered.
TEST(Restore, KeepsTheStreamAndPendingRequest) {
  PluginHost host;
  ASSERT_NE(host.instance(), nullptr);
  host.control.ui_on();
  host.control.send_state();
  host.set_test_input(8);
  // The request arrives in this cycle and its reply is due in the next, so the restore below falls
  // between the two.
  host.run(8);
  Entries nothing;
  host.state_interface()->restore(host.handle(), retrieve_entry, &nothing, 0, nullptr);
  host.set_test_input(8, 10.0f);
  host.run(8);
  EXPECT_TRUE(
      SameBytes(host.notify_sequence(),
                sequence(host.vocabulary,
                         {ui_state_event(host.vocabulary, default_settings(48000.0), 48000.0f),
                          raw_audio_event(host.vocabulary, host.in_left.data(), host.in_right.data(), 8)})));
}

// A restore while two interfaces are open (a preset loaded, say) leaves
// both counted: the stream stops only when the second one closes.
TEST(Restore, KeepsCountingTheOpenInterfaces) {
  PluginHost host;
  ASSERT_NE(host.instance(), nullptr);
  host.control.ui_on();
  // Two opens make the count 2; the first close below brings it to 1, which still streams, and the
  // second to 0.
  host.control.ui_on();
  host.run(8);
  Entries entries = make_entries(host, {{"#ui-dB-min", Kind::Float, -60.0}});
  host.state_interface()->restore(host.handle(), retrieve_entry, &entries, 0, nullptr);
  host.control.ui_off();
  host.set_test_input(8, 10.0f);
  host.run(8);
  // The push carries the restored -60 and comes before the audio of the same cycle.
  EXPECT_TRUE(
      SameBytes(host.notify_sequence(),
                sequence(host.vocabulary,
                         {ui_state_event(host.vocabulary, {-60.0f, 0.0f, 24000.0f, false}, 48000.0f),
                          raw_audio_event(host.vocabulary, host.in_left.data(), host.in_right.data(), 8)})));
  host.control.ui_off();
  host.run(8);
  // Neither audio nor a second push: the settings were sent in the cycle before.
  EXPECT_TRUE(SameBytes(host.notify_sequence(), sequence(host.vocabulary, {})));
}

// ---------------------------------------------------------------------------
// Through lilv: snapshots, state files and hand-written state
// ---------------------------------------------------------------------------

const void* no_port_values(const char*, void*, uint32_t* size, uint32_t* type) {
  *size = 0;
  *type = 0;
  // Null with size and type 0 tells lilv that there is no port value to keep.
  return nullptr;
}

// Calls the plug-in's save through lilv, with no folders for files and no features. The caller
// owns the result and frees it with lilv_state_free.
LilvState* snapshot(PluginHost& host) {
  return lilv_state_new_from_instance(korvane_plugin(), host.instance(), host.urid.mapFeature(), nullptr,
                                      nullptr, nullptr, nullptr, no_port_values, nullptr, 0, nullptr);
}

// Restores a lilv state into a fresh instance and returns the settings the
// instance then pushes in its first cycle (nullopt when it pushes none).
std::optional<Bytes> push_after_restore(PluginHost& host, const LilvState* state) {
  // No function for port values is passed, so the restore reaches the instance through its state
  // interface alone.
  lilv_state_restore(state, host.instance(), nullptr, nullptr, 0, nullptr);
  host.run(16);
  const Bytes seq = host.notify_sequence();
  // 16 bytes are the bare sequence header, so a sequence of that size holds no event.
  if (seq.size() <= 16) {
    return std::nullopt;
  }
  return seq;
}

// Every value differs from its default, and the fractions (1/8 and 1/2) are exact in binary, so
// writing them as decimal text and reading them back can keep every bit.
const Settings chosen = {-37.125f, -2.5f, 7321.5f, true, true};

void send_chosen(PluginHost& host) {
  // The two literal 1s stand for chosen's log_axis and peak_hold and have to change along with
  // them.
  host.control.ui_state({chosen.dB_min, chosen.dB_max, chosen.lin_freq, 1, std::nullopt, 1});
  host.run(16);
}

// Built with the receiving host's vocabulary, because the message bytes contain that host's URIDs.
Bytes pushed(const PluginHost& host, const Settings& s) {
  return sequence(host.vocabulary, {ui_state_event(host.vocabulary, s, 48000.0f)});
}

TEST(LilvState, SnapshotRestoresIntoAFreshInstance) {
  PluginHost original;
  ASSERT_NE(original.instance(), nullptr);
  send_chosen(original);
  // lilv keeps the properties under the URID numbers of the map in use here, and the restore looks
  // them up by number, so the two hosts' maps have to number these URIs alike.
  LilvState* state = snapshot(original);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(lilv_state_get_num_properties(state), 5u);

  PluginHost restored;
  ASSERT_NE(restored.instance(), nullptr);
  const auto push = push_after_restore(restored, state);
  ASSERT_TRUE(push);
  EXPECT_TRUE(SameBytes(*push, pushed(restored, chosen)));
  lilv_state_free(state);
}

// Interfaces open on one instance are no part of its state: a fresh
// instance restored from a streaming one streams nothing until an
// interface of its own opens.
TEST(LilvState, FreshInstanceStartsWithNoInterfaceOpen) {
  PluginHost original;
  ASSERT_NE(original.instance(), nullptr);
  original.control.ui_on();
  original.control.ui_on();
  send_chosen(original);
  LilvState* state = snapshot(original);
  ASSERT_NE(state, nullptr);

  PluginHost restored;
  ASSERT_NE(restored.instance(), nullptr);
  const auto push = push_after_restore(restored, state);
  ASSERT_TRUE(push);
  // The comparison covers the whole sequence, so audio sent after the settings would fail it
  // already in this first cycle.
  EXPECT_TRUE(SameBytes(*push, pushed(restored, chosen)));
  restored.run(16);
  EXPECT_TRUE(SameBytes(restored.notify_sequence(), sequence(restored.vocabulary, {})));
  lilv_state_free(state);
}

// A folder of its own under the system's temporary folder, removed after.
struct TemporaryFolder {
  TemporaryFolder() {
    // mkdtemp overwrites the six X's in place, so it needs a writable string of our own; on
    // success `pattern` holds the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "korvane-state-XXXXXX").string();
    path = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TemporaryFolder() {
    // An empty path means that no folder was made, and there is nothing to remove.
    if (!path.empty()) {
      std::filesystem::remove_all(path);
    }
  }
  std::string path;
};

TEST(LilvState, RoundTripThroughAStateFile) {
  TemporaryFolder folder;
  ASSERT_FALSE(folder.path.empty());
  {
    // The inner block ends the first host before the file is read, so the settings can reach the
    // second one through the file alone.
    PluginHost original;
    ASSERT_NE(original.instance(), nullptr);
    send_chosen(original);
    LilvState* state = snapshot(original);
    // The file holds URIs, not numbers: unmap turns the first host's URIDs into text, and the load
    // below maps that text to the second host's. lilv returns 0 on success.
    ASSERT_EQ(lilv_state_save(test_world(), original.urid.mapFeature(), original.urid.unmapFeature(), state,
                              nullptr, folder.path.c_str(), "state.ttl"),
              0);
    lilv_state_free(state);
  }
  PluginHost restored;  // a map of its own, as after a restart of the host
  ASSERT_NE(restored.instance(), nullptr);
  const std::string file = folder.path + "/state.ttl";
  LilvState* loaded =
      lilv_state_new_from_file(test_world(), restored.urid.mapFeature(), nullptr, file.c_str());
  ASSERT_NE(loaded, nullptr);
  const auto push = push_after_restore(restored, loaded);
  ASSERT_TRUE(push);
  EXPECT_TRUE(SameBytes(*push, pushed(restored, chosen)));
  lilv_state_free(loaded);
}

// State written by hand (or by another version) with values of other
// types: those entries are skipped, the rest restored. It predates the
// peak-hold switch, which stays off.
TEST(LilvState, HandWrittenStateWithWrongTypes) {
  // The raw strings and the KORVANE_URI literal are joined at compile time, each `<` and `>`
  // around the URI coming from the raw parts.
  const std::string text = R"(@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .
@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .

<urn:korvane:test-state>
	a pset:Preset ;
	lv2:appliesTo <)" KORVANE_URI R"(> ;
	state:state [
		<)" KORVANE_URI R"(#ui-dB-min> "-48.0"^^xsd:double ;
		<)" KORVANE_URI R"(#ui-dB-max> "-6"^^xsd:int ;
		<)" KORVANE_URI R"(#ui-linFreq> "9000.0"^^xsd:float ;
		<)" KORVANE_URI R"(#ui-log> true
	] .
)";
  PluginHost host;
  ASSERT_NE(host.instance(), nullptr);
  LilvState* state = lilv_state_new_from_string(test_world(), host.urid.mapFeature(), text.c_str());
  ASSERT_NE(state, nullptr);
  const auto push = push_after_restore(host, state);
  ASSERT_TRUE(push);
  // The double and the int are skipped, so the bounds stay at -180 and 0, while the float 9000 and
  // the boolean are taken; those two are enough to cause the push.
  EXPECT_TRUE(SameBytes(*push, pushed(host, {-180.0f, 0.0f, 9000.0f, true})));
  lilv_state_free(state);
}

}  // namespace
}  // namespace korvane::test
