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
  // The buffer each audio port is connected to, in the order in_left,
  // in_right, out_left, out_right: ports with the same number share one.
  uint8_t buffers[4] = {0, 1, 2, 3};
};

/// The fifteen ways four ports can share buffers, each as the buffer of
/// in_left, in_right, out_left and out_right, numbered in order of first
/// use. The first four: all apart, left in place, right in place, both.
extern const uint8_t kSharings[15][4];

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
