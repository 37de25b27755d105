// The interface's end of the conversation with the plug-in: what arrives
// through port_event (host thread) and the four messages it sends.
#include "ui/KorvaneUI.h"

#include "ui/ViewSettings.h"
#include "ui/analysis/Spectrum.h"

#include "common/AtomRead.h"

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
  const LV2_Atom* min = nullptr;
  const LV2_Atom* max = nullptr;
  const LV2_Atom* linFreq = nullptr;
  const LV2_Atom* log = nullptr;
  const LV2_Atom* held = nullptr;
  const LV2_Atom* rate = nullptr;
  korvane::object_get(object, {{urids->ui_dB_min, &min},
                               {urids->ui_dB_max, &max},
                               {urids->ui_linFreq, &linFreq},
                               {urids->ui_log, &log},
                               {urids->ui_peakHold, &held},
                               {urids->param_sampleRate, &rate}});
  if (min) {
    dB_min = korvane::read_float(min);
  }
  if (max) {
    dB_max = korvane::read_float(max);
  }
  if (linFreq) {
    lin_freq = korvane::read_float(linFreq);
  }
  if (log) {
    log_axis = korvane::read_bool(log);
  }
  if (held) {
    peak_hold = korvane::read_bool(held);
  }
  if (rate) {
    sample_rate = korvane::read_float(rate);
  }
  setSpectrum();
  if (rate) {
    // The view stops waiting, with these settings in place.
    state_received = true;
  }
}

// ---------------------------------------------------------------------------
// The view settings into the Spectrum (either thread)
// ---------------------------------------------------------------------------

void KorvaneUI::setSpectrum() {
  std::lock_guard<std::mutex> guard(spectrum_lock);
  if (spectrum) {
    applySettings(*spectrum);
  }
}

void KorvaneUI::applySettings(Spectrum& s) {
  // The settings are stored as received; the view draws the nearest usable
  // range instead (the whole axis on the logarithmic one).
  const float nyquist = static_cast<float>(0.5 * s.SampleRate());
  const view_settings::Range drawn = view_settings::Sane(dB_min, dB_max, lin_freq, nyquist);
  s.SetdBLimits(drawn.dB_min, drawn.dB_max);
  s.SetWidth(log_axis ? nyquist : drawn.lin_freq);
  s.SetFrequency(log_axis);
  s.SetPeakHold(peak_hold);
}

void KorvaneUI::settleSettings() {
  const view_settings::Range drawn = view_settings::Sane(dB_min, dB_max, lin_freq, 0.5f * gestureRate());
  dB_min = drawn.dB_min;
  dB_max = drawn.dB_max;
  lin_freq = drawn.lin_freq;
}

ViewSettings KorvaneUI::currentSettings() const {
  ViewSettings settings;
  settings.dB_min = dB_min;
  settings.dB_max = dB_max;
  settings.log_axis = log_axis;
  settings.lin_freq = lin_freq;
  settings.peak_hold = peak_hold;
  return settings;
}

float KorvaneUI::gestureRate() const {
  const float rate = sample_rate;
  return std::isfinite(rate) && rate > 0.0f ? rate : 48000.0f;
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
  std::lock_guard<std::mutex> guard(send_lock);
  if (!write_function) {
    return;
  }
  lv2_atom_forge_set_buffer(&forge, message_buffer, sizeof message_buffer);
  LV2_Atom_Forge_Frame frame;
  lv2_atom_forge_object(&forge, &frame, 0, urids->UIState);
  lv2_atom_forge_key(&forge, urids->ui_dB_min);
  lv2_atom_forge_float(&forge, dB_min);
  lv2_atom_forge_key(&forge, urids->ui_dB_max);
  lv2_atom_forge_float(&forge, dB_max);
  lv2_atom_forge_key(&forge, urids->ui_linFreq);
  lv2_atom_forge_float(&forge, lin_freq);
  lv2_atom_forge_key(&forge, urids->ui_log);
  lv2_atom_forge_bool(&forge, log_axis);
  lv2_atom_forge_key(&forge, urids->ui_peakHold);
  lv2_atom_forge_bool(&forge, peak_hold);
  lv2_atom_forge_pop(&forge, &frame);
  const auto* atom = reinterpret_cast<const LV2_Atom*>(message_buffer);
  write_function(controller, 0, static_cast<uint32_t>(sizeof(LV2_Atom)) + atom->size,
                 urids->atom_eventTransfer, message_buffer);
}
