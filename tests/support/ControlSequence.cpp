/*
 * Forges LV2 atom events into one sequence in a buffer the object owns, each stamped frame 0 and
 * appended after the last. The constructor calls clear(), which opens the sequence, and that frame
 * is never popped: while it is open the forge adds each write to the header's size. fits() and
 * event_body() rely on this running size.
 */
#include "support/ControlSequence.h"

#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>

namespace korvane::test {

ControlSequence::Keys::Keys(UridMap& map)
    : time_Position(map.map(LV2_TIME__Position)),
      time_speed(map.map(LV2_TIME__speed)),
      time_frame(map.map(LV2_TIME__frame)),
      time_beatsPerMinute(map.map(LV2_TIME__beatsPerMinute)),
      patch_Get(map.map(LV2_PATCH__Get)) {}

// Whole 64-bit words keep the atoms 8-byte aligned: a capacity of 20 allocates 24 bytes, though
// the forge is still told 20.
ControlSequence::ControlSequence(UridMap& map, uint32_t capacity)
    : ids(map.mapFeature()), keys(map), capacity(capacity), buffer(new uint64_t[(capacity + 7) / 8]()) {
  lv2_atom_forge_init(&forge, map.mapFeature());
  clear();
}

void ControlSequence::clear() {
  // This also rewinds the forge and drops the frame the last sequence left open.
  lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(buffer.get()), capacity);
  lv2_atom_forge_sequence_head(&forge, &frame, 0);
}

void ControlSequence::bare(LV2_URID otype, std::optional<LV2_URID> atom_type) {
  lv2_atom_forge_frame_time(&forge, 0);
  forge_bare(forge, otype, atom_type.value_or(forge.Object));
}

void ControlSequence::ui_on() { bare(ids.UIOn); }
void ControlSequence::ui_off() { bare(ids.UIOff); }
void ControlSequence::send_state() { bare(ids.UISendState); }

void ControlSequence::ui_state(const UIStateFields& message) {
  lv2_atom_forge_frame_time(&forge, 0);
  forge_ui_state(forge, ids, message);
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
  // An empty sequence uses 16 bytes (atom header, then unit and pad); a 20-byte body adds 28
  // padded to 32, so it needs a capacity of 48.
  return used + lv2_atom_pad_size(static_cast<uint32_t>(sizeof(int64_t) + body.size())) <= capacity;
}

LV2_Atom* ControlSequence::event_body(size_t index) {
  // The walk steps by each body's own size field, so altering one event's size misleads later
  // lookups beyond it. An index past the end gives null.
  LV2_ATOM_SEQUENCE_FOREACH(sequence(), ev) {
    if (index-- == 0) {
      return &ev->body;
    }
  }
  return nullptr;
}

}  // namespace korvane::test
