// Reaches into an interface instance that has no window: hands it a
// Spectrum built without OpenGL (so raw audio really reaches an analyser's
// intake) and reads the view settings it stored.
#pragma once

#include "ui/KorvaneUI.h"
#include "ui/analysis/Spectrum.h"

#include "common/ViewSettings.h"

#include <cstdint>
#include <memory>

/// The stored settings as the table's words (the floats as their bits) and
/// the sample rate's bits.
struct UISettingsBits {
  SettingWords words;
  uint32_t sample_rate;
};

class KorvaneUIProbe {
 public:
  /// Swaps the instance's Spectrum with other, as the interface thread does
  /// (under the instance's lock), and hands the new one the settings.
  static void swapSpectrum(KorvaneUI& ui, std::unique_ptr<Spectrum>& other);
  /// Hands the stored settings to the Spectrum, as the interface thread does
  /// before each frame.
  static void handSettings(KorvaneUI& ui);
  /// The settings as stored.
  static UISettingsBits settings(const KorvaneUI& ui);
  /// Stores the given settings, as if received.
  static void setSettings(KorvaneUI& ui, const UISettingsBits& bits);
};
