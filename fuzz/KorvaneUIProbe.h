// Reaches into an interface instance that has no window: hands it a
// Spectrum built without OpenGL (so raw audio really reaches an analyser's
// intake) and reads the view settings it stored.
#pragma once

#include "ui/KorvaneUI.h"
#include "ui/analysis/Spectrum.h"

#include <cstdint>
#include <memory>

/// The stored settings, the floats as their bits.
struct UISettingsBits {
  uint32_t dB_min;
  uint32_t dB_max;
  uint32_t lin_freq;
  bool log_axis;
  uint32_t sample_rate;
  bool peak_hold;
};

class KorvaneUIProbe {
 public:
  /// Swaps the instance's Spectrum with other, as the interface thread does
  /// (under the instance's lock), and hands the new one the settings.
  static void swapSpectrum(KorvaneUI& ui, std::unique_ptr<Spectrum>& other);
  /// The settings as stored.
  static UISettingsBits settings(const KorvaneUI& ui);
  /// Stores the given settings, as if received.
  static void setSettings(KorvaneUI& ui, const UISettingsBits& bits);
};
