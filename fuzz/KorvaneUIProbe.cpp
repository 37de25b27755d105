/*
 * Swaps analysers and settings in and out of an interface instance, with floats carried as raw
 * bits so that even NaNs compare exactly.
 */
#include "KorvaneUIProbe.h"

#include <bit>
#include <mutex>

void KorvaneUIProbe::swapSpectrum(KorvaneUI& ui, std::unique_ptr<Spectrum>& other) {
  {
    // The inner block releases the lock before setSpectrum is called.
    const std::lock_guard<std::mutex> hold(ui.spectrum_lock);
    ui.spectrum.swap(other);
  }
  ui.setSpectrum();
}

void KorvaneUIProbe::handSettings(KorvaneUI& ui) { ui.setSpectrum(); }

UISettingsBits KorvaneUIProbe::settings(const KorvaneUI& ui) {
  return {settings_table::words_of(ui.currentSettings()), std::bit_cast<uint32_t>(ui.sample_rate.load())};
}

void KorvaneUIProbe::setSettings(KorvaneUI& ui, const UISettingsBits& bits) {
  ui.storeSettings(settings_table::from_words(bits.words));
  ui.sample_rate = std::bit_cast<float>(bits.sample_rate);
  ui.setSpectrum();
}
