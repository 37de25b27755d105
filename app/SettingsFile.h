// The view's settings between two runs: what the plug-in's state interface
// saves, kept in a small text file of our own.
//
// The format is strict, one entry a line, nothing else:
//
//   korvane-settings 1
//   <key URI> float <number>
//   <key URI> bool true|false
//   <key URI> int <integer>
//
// fields parted by one blank, every line ended by a newline, each key once,
// numbers finite and written whole. Anything else, and a file larger than
// kMaxFileBytes, is refused as a whole: a damaged file gives no entry.
#pragma once

#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::app {

class UridTable;

/// One saved value: its key, its type and its four bytes.
struct SettingsEntry {
  enum class Type { Float, Bool, Int };
  std::string key;  // a URI
  Type type = Type::Float;
  uint32_t bits = 0;  // the value as the plug-in stored it

  bool operator==(const SettingsEntry&) const = default;
};

using Settings = std::vector<SettingsEntry>;

/// Files larger than this are not read.
inline constexpr size_t kMaxFileBytes = size_t{16} * 1024;

/// The file's text for these entries.
std::string FormatSettings(const Settings& settings);
/// The entries of text, or nothing with why ("line N: ...") when the text
/// is not a settings file.
std::optional<Settings> ParseSettings(const std::string& text, std::string& why);

/// Where the settings live: $XDG_CONFIG_HOME/korvane/settings, or
/// $HOME/.config/korvane/settings; empty when neither is set.
std::string SettingsPath();

/// Reads path: nothing without a file (silently) or, with one line on
/// standard error, for a file that cannot be read or is damaged.
std::optional<Settings> ReadSettingsFile(const std::string& path);
/// Writes the entries to path through a new file renamed over it, making
/// its folder; false, with one line on standard error, when it cannot.
bool WriteSettingsFile(const std::string& path, const Settings& settings);

/// The plug-in's state through its state interface, as these entries:
/// save collects what it stores (values of four bytes of the three types;
/// anything else is left out), restore hands them to it.
class StateBridge {
 public:
  explicit StateBridge(UridTable& urids);

  /// What the plug-in stores now.
  Settings save(const LV2_State_Interface* state, LV2_Handle plugin);
  /// Gives the plug-in these entries.
  void restore(const LV2_State_Interface* state, LV2_Handle plugin, const Settings& settings);

 private:
  static LV2_State_Status store(LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                                uint32_t type, uint32_t flags);
  static const void* retrieve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                              uint32_t* flags);

  UridTable& urids;
  LV2_URID floatType;
  LV2_URID boolType;
  LV2_URID intType;
  Settings* collecting = nullptr;       // during save
  const Settings* restoring = nullptr;  // during restore
};

}  // namespace korvane::app
