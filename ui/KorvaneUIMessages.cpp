// The interface's end of the conversation with the plug-in: what arrives
// through port_event (host thread) and the four messages it sends, and the
// one record of the view settings it keeps.
#include "ui/KorvaneUI.h"

#include "ui/ViewSettings.h"
#include "ui/analysis/Spectrum.h"

#include "common/AtomRead.h"
#include "common/SettingsWire.h"

#include <cmath>
#include <cstring>

// ---------------------------------------------------------------------------
// Receiving (host thread)
// ---------------------------------------------------------------------------

void KorvaneUI::port_event(uint32_t, uint32_t buffer_size, uint32_t format, const void* buffer) {
  if (format != urids->atom_eventTransfer || !buffer) {
    return;
  }
  // The atom must lie inside what the host handed over: a size field that
  // claims more is refused whole.
  if (buffer_size < sizeof(LV2_Atom_Object)) {
    return;
  }
  const auto* atom = static_cast<const LV2_Atom*>(buffer);
  if (!korvane::is_object_type(forge, atom->type)) {
    return;
  }
  if (atom->size < sizeof(LV2_Atom_Object_Body) || atom->size > buffer_size - sizeof(LV2_Atom)) {
    return;
  }
  const auto* object = static_cast<const LV2_Atom_Object*>(buffer);
  if (object->body.otype == urids->RawAudio) {
    recv_raw_audio(object);
  } else if (object->body.otype == urids->UIState) {
    recv_ui_state(object);
  }
}

void KorvaneUI::recv_raw_audio(const LV2_Atom_Object* object) {
  const LV2_Atom* channels = nullptr;
  const LV2_Atom* data = nullptr;
  if (korvane::object_get(object, {{urids->nChannels, &channels}, {urids->audioData, &data}}) != 2 ||
      !channels || !data) {
    return;
  }
  if (channels->type != urids->atom_Int || data->type != urids->atom_Vector ||
      korvane::read_int(channels) != 2) {
    return;
  }
  // A vector smaller than its own header holds no frames; one that reaches
  // past the object is not to be read.
  const auto* objectEnd = reinterpret_cast<const uint8_t*>(object) + sizeof(LV2_Atom) + object->atom.size;
  const auto* vectorBody = reinterpret_cast<const uint8_t*>(data + 1);
  if (data->size < sizeof(LV2_Atom_Vector_Body) || data->size > static_cast<size_t>(objectEnd - vectorBody)) {
    return;
  }
  LV2_Atom_Vector_Body header;
  std::memcpy(&header, vectorBody, sizeof header);
  if (header.child_type != urids->atom_Float) {
    return;
  }
  const uint32_t frames = (data->size - static_cast<uint32_t>(sizeof(LV2_Atom_Vector_Body))) / 8;
  const uint8_t* samples = vectorBody + sizeof(LV2_Atom_Vector_Body);

  // Held for this one message, so the interface thread cannot destroy or
  // replace the Spectrum while it takes these frames.
  std::lock_guard<std::mutex> guard(spectrum_lock);
  if (!spectrum) {
    return;
  }
  if (reinterpret_cast<uintptr_t>(samples) % alignof(float) == 0) {
    // The whole message at once; the Spectrum takes it frame by frame.
    spectrum->EvaluateSamples(reinterpret_cast<const float*>(samples), static_cast<int>(frames));
    return;
  }
  for (uint32_t i = 0; i < frames; ++i) {
    float frame[2];
    std::memcpy(frame, samples + 8 * static_cast<size_t>(i), sizeof frame);
    spectrum->EvaluateSample(frame[0], frame[1]);
  }
}

void KorvaneUI::recv_ui_state(const LV2_Atom_Object* object) {
  // Key by key, as the plug-in reads the interface's: a value of the wrong
  // type or size leaves its setting as it was.
  {
    std::lock_guard<std::mutex> guard(settings_lock);
    settings_wire::read_settings(object, *setting_urids, [this](size_t i, uint32_t word) {
      settings_table::set_word(settings, i, word);
    });
  }
  const LV2_Atom* found = nullptr;
  korvane::object_get(object, {{urids->param_sampleRate, &found}});
  const LV2_Atom* rate = found && korvane::is_word_of(found, urids->atom_Float) ? found : nullptr;
  if (rate) {
    sample_rate = korvane::read_float(rate);
    // The view stops waiting; its next frame draws these settings.
    state_received = true;
  }
}

// ---------------------------------------------------------------------------
// The view settings into the Spectrum (interface thread)
// ---------------------------------------------------------------------------

void KorvaneUI::setSpectrum() {
  // Only the interface thread replaces the Spectrum: no lock is needed to use it here.
  if (spectrum) {
    applySettings(*spectrum);
  }
}

void KorvaneUI::applySettings(Spectrum& s) {
  // The settings are stored as received; the view draws the nearest usable
  // range instead (the whole axis on the logarithmic one).
  const float nyquist = static_cast<float>(0.5 * s.SampleRate());
  const ViewSettings drawn = view_settings::Sane(currentSettings(), nyquist);
  s.SetdBLimits(drawn.dB_min, drawn.dB_max);
  s.SetWidth(drawn.log_axis ? nyquist : drawn.lin_freq);
  s.SetFrequency(drawn.log_axis);
  s.SetPeakHold(drawn.peak_hold);
}

ViewSettings KorvaneUI::settleSettings() {
  std::lock_guard<std::mutex> guard(settings_lock);
  settings = view_settings::Sane(settings, 0.5f * gestureRate());
  return settings;
}

void KorvaneUI::storeSettings(const ViewSettings& s) {
  std::lock_guard<std::mutex> guard(settings_lock);
  settings = s;
}

ViewSettings KorvaneUI::currentSettings() const {
  std::lock_guard<std::mutex> guard(settings_lock);
  return settings;
}

float KorvaneUI::gestureRate() const {
  const float rate = sample_rate;
  return std::isfinite(rate) && rate > 0.0f ? rate : kDefaultSampleRate;
}

// ---------------------------------------------------------------------------
// Sending: one sender at a time, from either thread
// ---------------------------------------------------------------------------

void KorvaneUI::send_bare(LV2_URID otype) {
  std::lock_guard<std::mutex> guard(send_lock);
  if (!write_function) {
    return;
  }
  lv2_atom_forge_set_buffer(&forge, message_buffer, sizeof message_buffer);
  LV2_Atom_Forge_Frame frame;
  lv2_atom_forge_object(&forge, &frame, 0, otype);
  lv2_atom_forge_pop(&forge, &frame);
  const auto* atom = reinterpret_cast<const LV2_Atom*>(message_buffer);
  write_function(controller, 0, static_cast<uint32_t>(sizeof(LV2_Atom)) + atom->size,
                 urids->atom_eventTransfer, message_buffer);
}

void KorvaneUI::send_ui_enable() { send_bare(urids->UIOn); }

void KorvaneUI::send_ui_disable() { send_bare(urids->UIOff); }

void KorvaneUI::send_ui_send_state() { send_bare(urids->UISendState); }

void KorvaneUI::send_ui_state() {
  const SettingWords words = settings_table::words_of(currentSettings());
  std::lock_guard<std::mutex> guard(send_lock);
  if (!write_function) {
    return;
  }
  lv2_atom_forge_set_buffer(&forge, message_buffer, sizeof message_buffer);
  LV2_Atom_Forge_Frame frame;
  lv2_atom_forge_object(&forge, &frame, 0, urids->UIState);
  settings_wire::forge_settings(&forge, *setting_urids, words);
  lv2_atom_forge_pop(&forge, &frame);
  const auto* atom = reinterpret_cast<const LV2_Atom*>(message_buffer);
  write_function(controller, 0, static_cast<uint32_t>(sizeof(LV2_Atom)) + atom->size,
                 urids->atom_eventTransfer, message_buffer);
}
