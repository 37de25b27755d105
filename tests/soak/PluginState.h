// The plug-in's saved state, through its LV2 state interface, as a host
// keeps it: save collects what the plug-in stores, restore hands entries
// back (with the audio thread paused, as hosts must).
#pragma once

#include "common/MessageURIDs.h"
#include "support/PluginHost.h"

#include <lv2/state/state.h>

#include <cstdint>
#include <map>
#include <vector>

namespace korvane::test {

/// One entry as stored: its bytes, type and flags.
struct StateEntry {
  std::vector<uint8_t> value;
  LV2_URID type = 0;
  uint32_t flags = 0;
};

/// The four view settings as raw 32-bit words, so that a NaN's own bits compare.
struct SettingsBits {
  uint32_t dB_min = 0;
  uint32_t dB_max = 0;
  uint32_t lin_freq = 0;
  uint32_t log = 0;  // a Bool's body
  bool operator==(const SettingsBits&) const = default;
};

/// The bits of a float.
uint32_t floatBits(float value);
/// The float of some bits.
float bitsFloat(uint32_t bits);

class PluginState {
 public:
  using Entries = std::map<LV2_URID, StateEntry>;

  /// For the plug-in that host runs; urids are the host's.
  PluginState(PluginHost& host, const MessageURIDs& urids);

  /// Runs state_save and returns every entry stored.
  Entries save();
  /// Runs state_restore on entries; the audio thread must be paused.
  LV2_State_Status restore(const Entries& entries);
  /// The four settings of a save, as their bits; an absent or odd entry reads as 0.
  SettingsBits savedSettings();
  /// Entries for the four settings as the plug-in saves them (floats and a
  /// Bool, four bytes each, POD), with the given bits.
  Entries entriesFor(const SettingsBits& bits) const;

 private:
  PluginHost& host;
  const MessageURIDs& urids;
  const LV2_State_Interface* state;
};

}  // namespace korvane::test
