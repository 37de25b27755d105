/*
 * Keeps the plug-in's settings between runs as a text file with one key, type and value to a line.
 * On the way out, StateBridge::save has the plug-in call store for each value, and
 * WriteSettingsFile formats the list and replaces the file. On the way in, ReadSettingsFile parses
 * the file whole or refuses it, and StateBridge::restore lets the plug-in fetch values through
 * retrieve. Values travel as four raw bytes beside their type, and keys as URIs, because the
 * numbers of mapped URIs need not be the same in another run.
 */
#include "app/SettingsFile.h"

#include "app/UridTable.h"

#include <lv2/atom/atom.h>

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <system_error>

namespace korvane::app {

namespace {

// Written as the first line and compared exactly when read, so changing it makes files with the
// old header count as damaged.
constexpr const char* kHeader = "korvane-settings 1";

// Both FormatSettings and parseType take their words from here, so what is written is what is
// recognised.
const char* typeName(SettingsEntry::Type type) {
  switch (type) {
    case SettingsEntry::Type::Float:
      return "float";
    case SettingsEntry::Type::Bool:
      return "bool";
    case SettingsEntry::Type::Int:
      return "int";
  }
  return "";
}

std::string formatValue(const SettingsEntry& entry) {
  switch (entry.type) {
    case SettingsEntry::Type::Float: {
      float f = 0;
      // The bits are copied, not converted: they are the float's own representation.
      std::memcpy(&f, &entry.bits, sizeof f);
      char text[32];
      // The shortest text that reads back as the same float.
      const auto [end, error] = std::to_chars(text, text + sizeof text, f);
      return error == std::errc{} ? std::string(text, end) : std::string("nan");
    }
    case SettingsEntry::Type::Bool:
      return entry.bits != 0 ? "true" : "false";
    case SettingsEntry::Type::Int:
      // Through int32_t, so that the bits 0xFFFFFFFF are written as -1 and not as 4294967295.
      return std::to_string(static_cast<int32_t>(entry.bits));
  }
  return "";
}

// The value's four bytes from its text, or nothing when the text is not a
// whole, finite value of the type.
std::optional<uint32_t> parseValue(SettingsEntry::Type type, const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  switch (type) {
    case SettingsEntry::Type::Float: {
      float f = 0;
      const auto [at, error] = std::from_chars(begin, end, f);
      // from_chars stops quietly at the first character it cannot use, so "0.5x" is caught by
      // comparing at with end. It also accepts "inf" and "nan", which isfinite turns away.
      if (text.empty() || error != std::errc{} || at != end || !std::isfinite(f)) {
        return std::nullopt;
      }
      uint32_t bits = 0;
      std::memcpy(&bits, &f, sizeof bits);
      return bits;
    }
    case SettingsEntry::Type::Bool:
      if (text == "true" || text == "false") {
        return text == "true" ? 1u : 0u;
      }
      return std::nullopt;
    case SettingsEntry::Type::Int: {
      int32_t i = 0;
      const auto [at, error] = std::from_chars(begin, end, i);
      if (text.empty() || error != std::errc{} || at != end) {
        return std::nullopt;
      }
      return static_cast<uint32_t>(i);
    }
  }
  return std::nullopt;
}

std::optional<SettingsEntry::Type> parseType(const std::string& text) {
  // A new type has to be added to this list as well as to typeName, or its lines would be refused.
  for (const auto type : {SettingsEntry::Type::Float, SettingsEntry::Type::Bool, SettingsEntry::Type::Int}) {
    if (text == typeName(type)) {
      return type;
    }
  }
  return std::nullopt;
}

// A key is a URI: a scheme, a colon, and printable characters without blanks.
bool validKey(const std::string& key) {
  const size_t colon = key.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == key.size()) {
    return false;
  }
  for (const char c : key) {
    // The two bounds refuse bytes outside ASCII whether char is signed (they are negative) or not
    // (they lie above '~').
    if (c <= ' ' || c > '~') {
      return false;
    }
  }
  return true;
}

}  // namespace

// Gives the form that ParseSettings accepts: the header, then lines such as "urn:a int 5" in the
// order of the entries, each ended by a newline.
std::string FormatSettings(const Settings& settings) {
  std::string text = std::string(kHeader) + "\n";
  for (const SettingsEntry& entry : settings) {
    text += entry.key + " " + typeName(entry.type) + " " + formatValue(entry) + "\n";
  }
  return text;
}

// Takes all of the text or none of it: the first bad line ends the parse, and the entries read
// before it are discarded.
std::optional<Settings> ParseSettings(const std::string& text, std::string& why) {
  if (text.size() > kMaxFileBytes) {
    why = "larger than " + std::to_string(kMaxFileBytes) + " bytes";
    return std::nullopt;
  }
  // With a newline known to be last, the search for the end of a line in the loop below always
  // finds one.
  if (text.empty() || text.back() != '\n') {
    why = "not ended by a newline";
    return std::nullopt;
  }
  Settings settings;
  std::set<std::string> keys;
  size_t at = 0;
  for (int line = 1; at < text.size(); ++line) {
    const size_t end = text.find('\n', at);
    const std::string content = text.substr(at, end - at);
    at = end + 1;
    const auto refuse = [&why, line](const std::string& reason) {
      why = "line " + std::to_string(line) + ": " + reason;
      return std::nullopt;
    };
    if (line == 1) {
      if (content != kHeader) {
        return refuse(std::string("not \"") + kHeader + "\"");
      }
      continue;
    }
    const size_t first = content.find(' ');
    // With no first blank, second is npos too, so the next test covers lines of one, two and more
    // than three fields.
    const size_t second = first == std::string::npos ? first : content.find(' ', first + 1);
    if (second == std::string::npos || content.find(' ', second + 1) != std::string::npos) {
      return refuse("not three fields parted by single blanks");
    }
    SettingsEntry entry;
    entry.key = content.substr(0, first);
    if (!validKey(entry.key)) {
      return refuse("the key is not a URI");
    }
    if (!keys.insert(entry.key).second) {
      return refuse("the key comes twice");
    }
    // In "urn:a int 5" the blanks are at 5 and 9, so the type is the three characters from 6 and
    // the value starts at 10. Two blanks side by side can leave an empty type, which parseType
    // refuses.
    const auto type = parseType(content.substr(first + 1, second - first - 1));
    if (!type) {
      return refuse("the type is not float, bool or int");
    }
    entry.type = *type;
    const auto bits = parseValue(entry.type, content.substr(second + 1));
    if (!bits) {
      return refuse(std::string("the value is not a ") + typeName(entry.type));
    }
    entry.bits = *bits;
    settings.push_back(entry);
  }
  return settings;
}

std::string SettingsPath() {
  // The base directory specification: a relative XDG_CONFIG_HOME is ignored.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') {
    return std::string(config) + "/korvane/settings";
  }
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0') {
    return std::string(home) + "/.config/korvane/settings";
  }
  return {};
}

// A missing file, as on a first run, gives nothing without a word; other failures are reported
// before the same empty result.
std::optional<Settings> ReadSettingsFile(const std::string& path) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) {
    if (errno != ENOENT) {
      std::fprintf(stderr, "korvane: cannot read the settings file %s (%s); using the defaults\n",
                   path.c_str(), std::generic_category().message(errno).c_str());
    }
    return std::nullopt;
  }
  // One byte more than the limit tells a file that is too large.
  std::string text(kMaxFileBytes + 1, '\0');
  // Cut to the bytes read. A file over the limit fills the whole buffer, and ParseSettings then
  // refuses it by its size.
  text.resize(std::fread(text.data(), 1, text.size(), in));
  // Asked before fclose, after which the stream may not be used.
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) {
    std::fprintf(stderr, "korvane: cannot read the settings file %s; using the defaults\n", path.c_str());
    return std::nullopt;
  }
  std::string why;
  auto settings = ParseSettings(text, why);
  if (!settings) {
    std::fprintf(stderr, "korvane: the settings file %s is damaged (%s); using the defaults\n", path.c_str(),
                 why.c_str());
  }
  return settings;
}

bool WriteSettingsFile(const std::string& path, const Settings& settings) {
  const auto fail = [&path](const char* what) {
    std::fprintf(stderr, "korvane: cannot write the settings file %s (%s: %s)\n", path.c_str(), what,
                 std::generic_category().message(errno).c_str());
    return false;
  };
  // Each missing folder on the way, private to the user as the base
  // directory specification asks.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    // For "/home/u/.config/korvane/settings" this tries /home, /home/u, /home/u/.config and
    // /home/u/.config/korvane. The search starts at 1 to skip the root, and a folder that exists
    // already is no failure.
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      return fail("making its folder");
    }
  }
  // A new file renamed over the old one: a reader or a crash never sees half a file.
  const std::string fresh = path + ".new";
  const std::string text = FormatSettings(settings);
  FILE* out = std::fopen(fresh.c_str(), "wb");
  if (!out) {
    return fail("opening");
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // fclose comes first in the test, so the file is closed even after a short write. Its own result
  // counts because buffered bytes may reach the disk only then.
  if (std::fclose(out) != 0 || !written) {
    std::remove(fresh.c_str());
    return fail("writing");
  }
  if (std::rename(fresh.c_str(), path.c_str()) != 0) {
    // The old settings file is still in place; only the new one is removed.
    std::remove(fresh.c_str());
    return fail("renaming");
  }
  return true;
}

// ---------------------------------------------------------------------------
// The plug-in's state interface
// ---------------------------------------------------------------------------

StateBridge::StateBridge(UridTable& urids)
    : urids(urids),
      floatType(urids.map(LV2_ATOM__Float)),
      boolType(urids.map(LV2_ATOM__Bool)),
      intType(urids.map(LV2_ATOM__Int)) {}

// The plug-in calls store while its save runs, and each call adds to the local list through
// collecting. Without a state interface or an instance the result is empty.
Settings StateBridge::save(const LV2_State_Interface* state, LV2_Handle plugin) {
  Settings settings;
  if (state && state->save && plugin) {
    collecting = &settings;
    state->save(plugin, &StateBridge::store, this, LV2_STATE_IS_POD, nullptr);
    collecting = nullptr;
  }
  return settings;
}

// The settings are borrowed for the length of the call, and restoring is null outside it, so a
// late retrieve finds nothing.
void StateBridge::restore(const LV2_State_Interface* state, LV2_Handle plugin, const Settings& settings) {
  if (state && state->restore && plugin) {
    restoring = &settings;
    state->restore(plugin, &StateBridge::retrieve, this, LV2_STATE_IS_POD, nullptr);
    restoring = nullptr;
  }
}

LV2_State_Status StateBridge::store(LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                                    uint32_t type, uint32_t /*flags*/) {
  auto* self = static_cast<StateBridge*>(handle);
  const char* uri = self->urids.unmap(key);
  // Entries hold exactly four bytes, so values of other sizes are refused, as is a call made
  // outside save.
  if (!self->collecting || !uri || !value || size != sizeof(uint32_t)) {
    return LV2_STATE_ERR_BAD_TYPE;
  }
  SettingsEntry entry;
  if (type == self->floatType) {
    entry.type = SettingsEntry::Type::Float;
  } else if (type == self->boolType) {
    entry.type = SettingsEntry::Type::Bool;
  } else if (type == self->intType) {
    entry.type = SettingsEntry::Type::Int;
  } else {
    return LV2_STATE_ERR_BAD_TYPE;
  }
  entry.key = uri;
  std::memcpy(&entry.bits, value, sizeof entry.bits);
  // A key stored twice keeps its place and takes the later value. ParseSettings refuses a file
  // with a repeated key, so the list must not hold one.
  for (SettingsEntry& kept : *self->collecting) {
    if (kept.key == entry.key) {
      kept = entry;
      return LV2_STATE_SUCCESS;
    }
  }
  self->collecting->push_back(entry);
  return LV2_STATE_SUCCESS;
}

// Finds the entry by comparing URIs and translates its type back to the mapped number. The pointer
// returned leads into the settings given to restore and is good only as long as they are.
const void* StateBridge::retrieve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                                  uint32_t* flags) {
  auto* self = static_cast<StateBridge*>(handle);
  const char* uri = self->urids.unmap(key);
  if (!self->restoring || !uri) {
    return nullptr;
  }
  for (const SettingsEntry& entry : *self->restoring) {
    if (entry.key == uri) {
      if (size) {
        *size = sizeof entry.bits;
      }
      if (type) {
        *type = entry.type == SettingsEntry::Type::Float  ? self->floatType
                : entry.type == SettingsEntry::Type::Bool ? self->boolType
                                                          : self->intType;
      }
      if (flags) {
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
      }
      return &entry.bits;
    }
  }
  // A null result tells the plug-in that no value is kept for this key.
  return nullptr;
}

}  // namespace korvane::app
