/*
 * Exchanges an interface's Spectrum and copies its view settings in or out, floats as raw bits so
 * that NaN payloads can be compared.
 */
#include "KorvaneUIProbe.h"

#include <bit>
#include <mutex>

void KorvaneUIProbe::swapSpectrum(KorvaneUI& ui, std::unique_ptr<Spectrum>& other) {
  {
    // Covers only the swap and is released before setSpectrum; other then owns the previous
    // Spectrum.
    const std::lock_guard<std::mutex> hold(ui.spectrum_lock);
    ui.spectrum.swap(other);
  }
  ui.setSpectrum();
}

UISettingsBits KorvaneUIProbe::settings(const KorvaneUI& ui) {
  // Each field loads separately, so a concurrent write can mix old and new.
  return {std::bit_cast<uint32_t>(ui.dB_min.load()),      std::bit_cast<uint32_t>(ui.dB_max.load()),
          std::bit_cast<uint32_t>(ui.lin_freq.load()),    ui.log_axis.load(),
          std::bit_cast<uint32_t>(ui.sample_rate.load()), ui.peak_hold.load()};
}

void KorvaneUIProbe::setSettings(KorvaneUI& ui, const UISettingsBits& bits) {
  ui.dB_min = std::bit_cast<float>(bits.dB_min);
  ui.dB_max = std::bit_cast<float>(bits.dB_max);
  ui.lin_freq = std::bit_cast<float>(bits.lin_freq);
  ui.log_axis = bits.log_axis;
  ui.sample_rate = std::bit_cast<float>(bits.sample_rate);
  ui.peak_hold = bits.peak_hold;
  ui.setSpectrum();
}
