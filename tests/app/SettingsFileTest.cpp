// The settings file: what is written reads back bit for bit, a damaged file
// is refused as a whole with the line where it goes wrong, the file lives
// where the base directory specification puts it, a write replaces the file
// whole, and the plug-in's own state goes through the file and back.
#include "BundlePlugin.h"
#include "app/SettingsFile.h"
#include "app/UridTable.h"

#include "common/KorvaneURI.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <stdlib.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

using namespace korvane::app;

namespace {

// Keeps the value as its bit pattern, so comparing two entries is exact to the bit. -0.0f is
// stored as 0x80000000 and 0.0f as 0, which differ here although the two floats compare equal.
SettingsEntry floatEntry(const std::string& key, float value) {
  return {key, SettingsEntry::Type::Float, std::bit_cast<uint32_t>(value)};
}

// The strings kHead and kGood and the table kDamages are built at start-up from one another and
// from this key. Within one source file that happens in order of definition, so each must stay
// above the ones that use it.
const std::string kKey = KORVANE_URI "#ui-dB-min";

TEST(SettingsFile, WhatIsWrittenReadsBackBitForBit) {
  // Values that a careless text form would lose: one needing more than the six digits printed by
  // default, a negative zero, the smallest subnormal and the largest finite float. The int is the
  // lowest 32-bit value, written as -2147483647 - 1 because 2147483648 itself doesn't fit in an
  // int; its bits are 0x80000000.
  const Settings settings = {
      floatEntry(KORVANE_URI "#ui-dB-min", -123.456789f),
      floatEntry(KORVANE_URI "#ui-dB-max", -0.0f),
      floatEntry(KORVANE_URI "#ui-linFreq", 24000.0f),
      floatEntry("urn:tiny", std::numeric_limits<float>::denorm_min()),
      floatEntry("urn:huge", std::numeric_limits<float>::max()),
      {KORVANE_URI "#ui-log", SettingsEntry::Type::Bool, 1},
      {KORVANE_URI "#ui-peakHold", SettingsEntry::Type::Bool, 0},
      {"urn:count", SettingsEntry::Type::Int, static_cast<uint32_t>(-2147483647 - 1)},
  };
  const std::string text = FormatSettings(settings);
  EXPECT_EQ(text.substr(0, text.find('\n')), "korvane-settings 1");
  EXPECT_NE(text.find(KORVANE_URI "#ui-log bool true\n"), std::string::npos) << text;
  std::string why;
  const auto back = ParseSettings(text, why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(*back, settings);
  // No entries at all is a file too.
  const auto none = ParseSettings(FormatSettings({}), why);
  ASSERT_TRUE(none) << why;
  EXPECT_TRUE(none->empty());
}

// One malformed text and the beginning of the reason it must give. The reason may go on after
// that, so a row fixes the place of the damage without fixing all the wording.
struct Damage {
  const char* name;
  std::string text;
  const char* where;  // the start of the reason given
};

const std::string kHead = "korvane-settings 1\n";
const std::string kGood = kKey + " float -90\n";

const Damage kDamages[] = {
    {"empty", "", "not ended by a newline"},
    {"no final newline", kHead + kKey + " float -90", "not ended by a newline"},
    {"another header", "korvane-settings 2\n" + kGood, "line 1:"},
    {"a blank before the header", " " + kHead + kGood, "line 1:"},
    {"a blank line", kHead + "\n" + kGood, "line 2:"},
    {"two fields", kHead + kKey + " float\n", "line 2:"},
    {"four fields", kHead + kKey + " float -90 1\n", "line 2:"},
    {"two blanks", kHead + kKey + "  float -90\n", "line 2:"},
    {"a trailing blank", kHead + kKey + " float -90 \n", "line 2:"},
    {"a tab", kHead + kKey + "\tfloat -90\n", "line 2:"},
    {"a carriage return", kHead + kKey + " float -90\r\n", "line 2: the value"},
    {"a key that is no URI", kHead + "dB_min float -90\n", "line 2: the key"},
    {"a key twice", kHead + kGood + kGood, "line 3: the key comes twice"},
    {"an unknown type", kHead + kKey + " double -90\n", "line 2: the type"},
    {"a word for a float", kHead + kKey + " float minus\n", "line 2: the value"},
    {"a float with a tail", kHead + kKey + " float -90dB\n", "line 2: the value"},
    {"a float with a sign too many", kHead + kKey + " float +-90\n", "line 2: the value"},
    {"infinity", kHead + kKey + " float inf\n", "line 2: the value"},
    {"not a number", kHead + kKey + " float nan\n", "line 2: the value"},
    {"out of a float's range", kHead + kKey + " float 1e39\n", "line 2: the value"},
    {"a bool as a number", kHead + KORVANE_URI "#ui-log bool 1\n", "line 2: the value"},
    {"a bool in capitals", kHead + KORVANE_URI "#ui-log bool True\n", "line 2: the value"},
    {"an int out of range", kHead + "urn:n int 2147483648\n", "line 2: the value"},
    {"a zero byte",
     kHead + kKey +
         std::string(" float -9\0"
                     "0\n",
                     12),
     "line 2: the value"},
    {"too large", kHead + std::string(kMaxFileBytes, '#') + "\n", "larger than"},
};

TEST(SettingsFile, ADamagedFileIsRefusedAsAWholeWithWhereItGoesWrong) {
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.name);
    std::string why;
    EXPECT_FALSE(ParseSettings(d.text, why));
    // Searching backwards from position 0 can match only at the very start, so this is a "starts
    // with" test.
    EXPECT_EQ(why.rfind(d.where, 0), 0u) << why;
  }
}

// ---------------------------------------------------------------------------
// The file on disk
// ---------------------------------------------------------------------------

class SettingsOnDisk : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/korvane-settings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  // What path reads as, and what it printed on standard error.
  std::optional<Settings> read(const std::string& path, std::string& printed) {
    // The capture is closed before returning, because googletest allows only one at a time for
    // standard error.
    testing::internal::CaptureStderr();
    auto settings = ReadSettingsFile(path);
    printed = testing::internal::GetCapturedStderr();
    return settings;
  }

  std::string folder;
};

TEST_F(SettingsOnDisk, AWriteMakesTheFoldersAndReadsBack) {
  const std::string path = folder + "/config/korvane/settings";
  const Settings settings = {floatEntry(kKey, -60.0f), {KORVANE_URI "#ui-log", SettingsEntry::Type::Bool, 1}};
  ASSERT_TRUE(WriteSettingsFile(path, settings));
  // The name with ".new" added must not remain beside the settings once the write has succeeded.
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));
  // The mask drops the set-id and sticky bits, leaving the nine permission bits to compare with
  // 0700: the folder made by the write is open to its owner alone.
  EXPECT_EQ(std::filesystem::status(folder + "/config/korvane").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  std::string printed;
  const auto back = read(path, printed);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, settings);
  EXPECT_EQ(printed, "");
  // A second write replaces the first.
  ASSERT_TRUE(WriteSettingsFile(path, {floatEntry(kKey, -30.0f)}));
  // Comparing the whole list shows that the "#ui-log" entry of the first write is gone, so a write
  // doesn't merge with what was there.
  EXPECT_EQ(*read(path, printed), Settings{floatEntry(kKey, -30.0f)});
}

TEST_F(SettingsOnDisk, NoFileIsSilentADamagedOneSaysSoInOneLine) {
  std::string printed;
  EXPECT_FALSE(read(folder + "/none", printed));
  EXPECT_EQ(printed, "");

  const std::string path = folder + "/settings";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read.
  std::ofstream(path) << kHead << kKey << " float loud\n";
  EXPECT_FALSE(read(path, printed));
  EXPECT_EQ(printed, "korvane: the settings file " + path +
                         " is damaged (line 2: the value is not a float); using the defaults\n");
  // A folder where the file should be.
  std::filesystem::create_directory(folder + "/folder");
  EXPECT_FALSE(read(folder + "/folder", printed));
  // Only the number of lines is checked here, so the wording for a folder is left open.
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
}

TEST_F(SettingsOnDisk, AWriteThatCannotBeDoneSaysSoAndLeavesNothing) {
  // A regular file stands where a folder is needed. That makes creating the path fail for every
  // user, root included, which taking away write permission would not.
  const std::string blocked = folder + "/file";
  std::ofstream(blocked) << "in the way\n";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(WriteSettingsFile(blocked + "/korvane/settings", {floatEntry(kKey, -1.0f)}));
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed.rfind("korvane: cannot write the settings file " + blocked + "/korvane/settings", 0), 0u)
      << printed;
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
}

// The environment for one case, put back afterwards.
class Environment {
 public:
  // An empty value and no value are different cases: "" sets the variable to an empty string,
  // nullopt removes it. The old value is copied first, since setenv may invalidate what getenv
  // returned. The name is kept as a pointer, so it must outlive the object, as a string literal
  // does.
  Environment(const char* name, std::optional<std::string> value) : name(name) {
    if (const char* old = std::getenv(name)) {
      before = old;
    }
    value ? setenv(name, value->c_str(), 1) : unsetenv(name);
  }
  ~Environment() { before ? setenv(name, before->c_str(), 1) : unsetenv(name); }
  // A copy would put the old value back a second time, possibly over a later change.
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

 private:
  const char* name;
  std::optional<std::string> before;
};

// An unset, empty or relative XDG_CONFIG_HOME falls back to .config under HOME; with neither
// variable set the path is empty.
TEST(SettingsPath, FollowsTheBaseDirectorySpecification) {
  struct Case {
    std::optional<std::string> config, home;
    std::string path;
  };
  const Case cases[] = {
      {"/x/conf", "/home/u", "/x/conf/korvane/settings"},
      {std::nullopt, "/home/u", "/home/u/.config/korvane/settings"},
      {"", "/home/u", "/home/u/.config/korvane/settings"},
      {"relative/conf", "/home/u", "/home/u/.config/korvane/settings"},
      {std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Both objects end with each pass of the loop, so a case starts from the real environment and
    // not from the previous case's values.
    const Environment config("XDG_CONFIG_HOME", c.config);
    const Environment home("HOME", c.home);
    EXPECT_EQ(SettingsPath(), c.path);
  }
}

// ---------------------------------------------------------------------------
// The plug-in's state through the bridge
// ---------------------------------------------------------------------------

class PluginState : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plugin.load(features)) << plugin.error;
    descriptor = plugin.descriptor;
    handle = plugin.handle;
    // The plug-in hands out its state interface as an untyped pointer under this URI, and null
    // would mean that it offers none. A failed check here keeps the test body from running.
    state = static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface));
    ASSERT_NE(state, nullptr);
  }

  // Members are destroyed in reverse order, so the table and the feature list declared above the
  // plug-in are still there while its instance is cleaned up.
  UridTable urids;
  LV2_Feature mapFeature{LV2_URID__map, urids.mapFeature()};
  const LV2_Feature* features[2] = {&mapFeature, nullptr};
  korvane::test::BundlePlugin plugin;
  const LV2_Descriptor* descriptor = nullptr;
  // A second name for the instance that plugin owns and cleans up; the fixture must not free it.
  LV2_Handle handle = nullptr;
  const LV2_State_Interface* state = nullptr;
};

// The result points into the list passed in, so it is valid only while that list lives and is
// unchanged. A missing key gives null.
const SettingsEntry* find(const Settings& settings, const std::string& key) {
  for (const SettingsEntry& e : settings) {
    if (e.key == key) {
      return &e;
    }
  }
  return nullptr;
}

TEST_F(PluginState, TheDefaultsGoThroughTheFileAndAChangeComesBack) {
  // The bridge uses the same table as the plug-in was given, so both mean the same key by the same
  // number.
  StateBridge bridge(urids);
  // Saved before anything is restored, so these are the values a new instance starts with.
  const Settings defaults = bridge.save(state, handle);
  ASSERT_NE(find(defaults, KORVANE_URI "#ui-dB-min"), nullptr) << FormatSettings(defaults);
  EXPECT_EQ(find(defaults, KORVANE_URI "#ui-dB-min")->bits, std::bit_cast<uint32_t>(-180.0f));
  EXPECT_EQ(find(defaults, KORVANE_URI "#ui-linFreq")->bits, std::bit_cast<uint32_t>(24000.0f));
  ASSERT_NE(find(defaults, KORVANE_URI "#ui-log"), nullptr);
  EXPECT_EQ(find(defaults, KORVANE_URI "#ui-log")->type, SettingsEntry::Type::Bool);

  // The file's text of changed settings, restored into the plug-in, is what
  // it saves next.
  std::string why;
  const auto changed =
      ParseSettings(kHead + KORVANE_URI "#ui-dB-min float -96\n" KORVANE_URI "#ui-log bool true\n" KORVANE_URI
                                        "#ui-linFreq float 5000\n",
                    why);
  ASSERT_TRUE(changed) << why;
  bridge.restore(state, handle, *changed);
  const Settings now = bridge.save(state, handle);
  for (const SettingsEntry& e : *changed) {
    SCOPED_TRACE(e.key);
    ASSERT_NE(find(now, e.key), nullptr);
    EXPECT_EQ(*find(now, e.key), e);
  }
  // The upper bound wasn't in the restored text, and it must keep its default: restoring some keys
  // leaves the others alone.
  EXPECT_EQ(*find(now, KORVANE_URI "#ui-dB-max"), *find(defaults, KORVANE_URI "#ui-dB-max"));
}

TEST_F(PluginState, AnEntryOfTheWrongTypeChangesNothing) {
  StateBridge bridge(urids);
  const Settings defaults = bridge.save(state, handle);
  // The axis type as a float and the lower bound as an int: the plug-in
  // takes each key only with its own type.
  const Settings wrong = {floatEntry(KORVANE_URI "#ui-log", 1.0f),
                          {KORVANE_URI "#ui-dB-min", SettingsEntry::Type::Int, 7}};
  bridge.restore(state, handle, wrong);
  // Compares everything saved, so a wrongly typed entry may neither change its own key nor disturb
  // another. Had the bits of the int 7 been taken for a float, the lower bound would no longer be
  // -180.
  EXPECT_EQ(bridge.save(state, handle), defaults);
}

}  // namespace
