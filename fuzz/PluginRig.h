// The real plug-in (the Korvane class, linked directly) with buffers sized
// exactly to what each cycle claims, driven beside a PluginModel: every
// cycle is checked byte for byte against the model, and so is every save.
#pragma once

#include "AtomTypes.h"
#include "FuzzUridMap.h"
#include "PluginModel.h"

#include "plugin/Korvane.h"

#include <lv2/core/lv2.h>

#include <cstdint>
#include <memory>

namespace korvane::fuzz {

/// How one cycle is set up.
struct CycleSetup {
  const uint8_t* control = nullptr;  // the whole control atom, or null: port not connected
  uint32_t capacity = 4096;          // notify bytes, at least 8
  uint32_t frames = 0;
  bool in_place_left = false;  // output buffer = input buffer
  bool in_place_right = false;
};

class PluginRig {
 public:
  /// Instantiates the plug-in at 48 kHz with the map and a silent log.
  explicit PluginRig(FuzzUridMap& map);

  /// Runs one cycle on the plug-in and the model; aborts on any difference
  /// in the notify buffer, the outputs or the settings a save then offers.
  void cycle(const CycleSetup& setup);
  /// Checks that a save offers exactly the model's settings, in order.
  void check_save();

  AtomTypes types;
  PluginModel model;
  std::unique_ptr<Korvane> plugin;

 private:
  uint32_t cycles = 0;  // seeds the samples, so each cycle has its own
  const LV2_Feature map_feature;
  const LV2_Feature log_feature;
  const LV2_Feature* const features[3];
};

}  // namespace korvane::fuzz
