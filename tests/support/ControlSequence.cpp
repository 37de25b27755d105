#include "support/ControlSequence.h"

#include "common/MessageURIDs.h"

#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>

namespace korvane::test {

ControlSequence::Keys::Keys(UridMap& map)
    : UIOn(map.map(KORVANE__UIOn)),
      UIOff(map.map(KORVANE__UIOff)),
      UISendState(map.map(KORVANE__UISendState)),
      UIState(map.map(KORVANE__UIState)),
      ui_dB_min(map.map(KORVANE__ui_dB_min)),
      ui_dB_max(map.map(KORVANE__ui_dB_max)),
      ui_linFreq(map.map(KORVANE__ui_linFreq)),
      ui_log(map.map(KORVANE__ui_log)),
      ui_peakHold(map.map(KORVANE__ui_peakHold)),
      param_sampleRate(map.map(LV2_PARAMETERS__sampleRate)),
      time_Position(map.map(LV2_TIME__Position)),
      time_speed(map.map(LV2_TIME__speed)),
      time_frame(map.map(LV2_TIME__frame)),
      time_beatsPerMinute(map.map(LV2_TIME__beatsPerMinute)),
      patch_Get(map.map(LV2_PATCH__Get)) {}

ControlSequence::ControlSequence(UridMap& map, uint32_t capacity)
    : keys(map), capacity(capacity), buffer(new uint64_t[(capacity + 7) / 8]()) {
  lv2_atom_forge_init(&forge, map.mapFeature());
  clear();
}

void ControlSequence::clear() {
  lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(buffer.get()), capacity);
  lv2_atom_forge_sequence_head(&forge, &frame, 0);
}

void ControlSequence::bare(LV2_URID otype, std::optional<LV2_URID> atom_type) {
  lv2_atom_forge_frame_time(&forge, 0);
  const LV2_Atom_Object object = {{sizeof(LV2_Atom_Object_Body), atom_type.value_or(forge.Object)},
                                  {0, otype}};
  lv2_atom_forge_write(&forge, &object, sizeof object);
}

void ControlSequence::ui_on() { bare(keys.UIOn); }
void ControlSequence::ui_off() { bare(keys.UIOff); }
void ControlSequence::send_state() { bare(keys.UISendState); }

void ControlSequence::ui_state(const SettingsMessage& m) {
  lv2_atom_forge_frame_time(&forge, 0);
  LV2_Atom_Forge_Frame object;
  lv2_atom_forge_object(&forge, &object, 0, keys.UIState);
  const auto float_property = [&](LV2_URID key, std::optional<float> value) {
    if (value) {
      lv2_atom_forge_key(&forge, key);
      lv2_atom_forge_float(&forge, *value);
    }
  };
  float_property(keys.ui_dB_min, m.dB_min);
  float_property(keys.ui_dB_max, m.dB_max);
  float_property(keys.ui_linFreq, m.lin_freq);
  const auto bool_property = [&](LV2_URID key, std::optional<int32_t> bits) {
    if (bits) {
      lv2_atom_forge_key(&forge, key);
      lv2_atom_forge_atom(&forge, sizeof(int32_t), forge.Bool);
      lv2_atom_forge_write(&forge, &*bits, sizeof(int32_t));
    }
  };
  bool_property(keys.ui_log, m.log_bits);
  bool_property(keys.ui_peakHold, m.hold_bits);
  float_property(keys.param_sampleRate, m.sample_rate);
  lv2_atom_forge_pop(&forge, &object);
}

void ControlSequence::time_position() {
  lv2_atom_forge_frame_time(&forge, 0);
  LV2_Atom_Forge_Frame object;
  lv2_atom_forge_object(&forge, &object, 0, keys.time_Position);
  lv2_atom_forge_key(&forge, keys.time_speed);
  lv2_atom_forge_float(&forge, 1.0f);
  lv2_atom_forge_key(&forge, keys.time_frame);
  lv2_atom_forge_long(&forge, 48000);
  lv2_atom_forge_key(&forge, keys.time_beatsPerMinute);
  lv2_atom_forge_float(&forge, 120.0f);
  lv2_atom_forge_pop(&forge, &object);
}

void ControlSequence::patch_get() {
  lv2_atom_forge_frame_time(&forge, 0);
  LV2_Atom_Forge_Frame object;
  lv2_atom_forge_object(&forge, &object, 0, keys.patch_Get);
  lv2_atom_forge_pop(&forge, &object);
}

void ControlSequence::int_event(int32_t value) {
  lv2_atom_forge_frame_time(&forge, 0);
  lv2_atom_forge_int(&forge, value);
}

void ControlSequence::raw_event(const Bytes& body) {
  lv2_atom_forge_frame_time(&forge, 0);
  lv2_atom_forge_write(&forge, body.data(), static_cast<uint32_t>(body.size()));
}

bool ControlSequence::fits(const Bytes& body) {
  // An event is its 8-byte time stamp followed by the body, padded to 8.
  const size_t used = sizeof(LV2_Atom) + sequence()->atom.size;
  return used + lv2_atom_pad_size(static_cast<uint32_t>(sizeof(int64_t) + body.size())) <= capacity;
}

LV2_Atom* ControlSequence::event_body(size_t index) {
  LV2_ATOM_SEQUENCE_FOREACH(sequence(), ev) {
    if (index-- == 0) {
      return &ev->body;
    }
  }
  return nullptr;
}

}  // namespace korvane::test
