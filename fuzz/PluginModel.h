// What the plug-in must do, read independently from its message rules: the
// state it keeps across cycles and, for one cycle, the exact bytes its
// notify buffer must hold afterwards. The fuzz targets compare the real
// plug-in with this after every cycle.
#pragma once

#include "AtomTypes.h"

#include "common/ViewSettings.h"

#include <cstdint>

namespace korvane::fuzz {

/// The view settings as the table's words: the floats as their bits, so NaN
/// payloads count; the Bools as 1 or 0.
using ViewBits = SettingWords;

/// One entry the host's retrieve function hands out on a restore.
struct StoredEntry {
  const void* value;  // null: the key is absent
  uint64_t size;
  uint32_t type;
};

class PluginModel {
 public:
  /// A fresh instance at this sample rate (Hz).
  PluginModel(const AtomTypes& types, double sample_rate);

  /// One cycle: control is the whole control atom (null when the port is
  /// not connected), capacity the notify size the host wrote, n frames of
  /// left and right. expected holds the notify buffer as it was before the
  /// cycle (capacity bytes, at least 8) and receives what it must be after.
  void cycle(const uint8_t* control, uint32_t capacity, uint32_t n, const float* left, const float* right,
             uint8_t* expected);
  /// A restore with an entry per setting in the order of the saved state
  /// (the settings table's).
  void restore(const StoredEntry (&entries)[kSettingCount]);

  ViewBits settings;
  // Interfaces open: UIOn one up, UIOff one down, within 0 .. 4.
  uint32_t open_interfaces = 0;
  bool pending = false;  // a view-settings event is due

 private:
  /// Applies one event body (atom at p, size bytes of body).
  void apply_event(const uint8_t* atom, uint32_t size);

  const AtomTypes& types;
  uint32_t rate_bits;  // the sample rate as a float, as the reply carries it
};

}  // namespace korvane::fuzz
