/*
 * Builds LV2 atom messages as plain bytes for the tests and reads such bytes back. The free forge
 * functions write one object into whatever forge they are given; the MessageForge methods call
 * them between start, which points the forge at a zeroed buffer, and finish, which copies the
 * message out. The next message overwrites that shared buffer, while the returned vector belongs
 * to the caller. raw_object does without a forge and lays out the words itself. settings and
 * hasSampleRate check the object's type through otype before they look inside.
 */
#include "support/MessageForge.h"

#include "common/AtomRead.h"
#include "common/SettingsWire.h"

#include <cstring>
#include <stdexcept>

namespace korvane::test {

// An absent field leaves out both key and value, so with no fields set the result is a bare
// 16-byte object. The frame makes the object's size grow with each write until the pop; without
// the pop, later writes into the same forge would still count towards this object.
LV2_Atom_Forge_Ref forge_ui_state(LV2_Atom_Forge& forge, const MessageURIDs& ids,
                                  const UIStateFields& fields) {
  LV2_Atom_Forge_Frame frame;
  const LV2_Atom_Forge_Ref ref = lv2_atom_forge_object(&forge, &frame, 0, ids.UIState);
  const auto floatProperty = [&](LV2_URID key, const std::optional<float>& value) {
    if (value) {
      lv2_atom_forge_key(&forge, key);
      lv2_atom_forge_float(&forge, *value);
    }
  };
  floatProperty(ids.ui_dB_min, fields.dB_min);
  floatProperty(ids.ui_dB_max, fields.dB_max);
  floatProperty(ids.ui_linFreq, fields.lin_freq);
  const auto boolProperty = [&](LV2_URID key, const std::optional<int32_t>& bits) {
    if (bits) {
      lv2_atom_forge_key(&forge, key);
      // Header and body are written apart because lv2_atom_forge_bool would turn any nonzero value
      // into 1; here a body of 2 stays 2. The write also pads the four bytes to eight.
      lv2_atom_forge_atom(&forge, sizeof(int32_t), forge.Bool);
      lv2_atom_forge_write(&forge, &*bits, sizeof(int32_t));
    }
  };
  boolProperty(ids.ui_log, fields.log);
  boolProperty(ids.ui_peakHold, fields.peak_hold);
  floatProperty(ids.param_sampleRate, fields.sample_rate);
  lv2_atom_forge_pop(&forge, &frame);
  return ref;
}

LV2_Atom_Forge_Ref forge_bare(LV2_Atom_Forge& forge, LV2_URID otype, LV2_URID atom_type) {
  // The size leaves out the 8-byte atom header, so it is 8, for the id and otype alone. The whole
  // object goes out in one write, so no frame is opened and none needs a pop.
  const LV2_Atom_Object object = {{sizeof(LV2_Atom_Object_Body), atom_type ? atom_type : forge.Object},
                                  {0, otype}};
  return lv2_atom_forge_write(&forge, &object, sizeof object);
}

LV2_Atom_Forge_Ref forge_raw_audio(LV2_Atom_Forge& forge, const MessageURIDs& ids, const float* interleaved,
                                   uint32_t count, int32_t channels) {
  LV2_Atom_Forge_Frame frame;
  const LV2_Atom_Forge_Ref ref = lv2_atom_forge_object(&forge, &frame, 0, ids.RawAudio);
  lv2_atom_forge_key(&forge, ids.nChannels);
  lv2_atom_forge_int(&forge, channels);
  lv2_atom_forge_key(&forge, ids.audioData);
  lv2_atom_forge_vector(&forge, sizeof(float), ids.atom_Float, count, interleaved);
  lv2_atom_forge_pop(&forge, &frame);
  return ref;
}

// The message ids and the forge's own types come from the same map, so numbers written by the
// forge can be compared with these ids when a message is read back.
MessageForge::MessageForge(UridMap& map) : ids(map.mapFeature()), map_feature(map.mapFeature()) {
  lv2_atom_forge_init(&forge, map.mapFeature());
}

void MessageForge::start(size_t capacity) {
  // The capacity is in bytes but the buffer is in 8-byte words, hence the multiple of 8: with 60
  // the buffer would have only 56 bytes behind it. The 64-bit elements keep the atom aligned.
  buffer.assign(capacity / 8, 0);
  lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(buffer.data()), capacity);
}

std::vector<uint8_t> MessageForge::finish(size_t capacity, LV2_Atom_Forge_Ref ref) {
  if (!ref) {
    throw std::runtime_error("MessageForge: message did not fit");
  }
  const auto* atom = reinterpret_cast<const LV2_Atom*>(buffer.data());
  // An atom's size counts its body only. A bare object has size 8, so 16 of the 64 bytes are
  // copied.
  const size_t size = sizeof(LV2_Atom) + atom->size;
  if (size > capacity) {
    throw std::runtime_error("MessageForge: message did not fit");
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
  return std::vector<uint8_t>(bytes, bytes + size);
}

std::vector<uint8_t> MessageForge::uiState(float dB_min, float dB_max, float lin_freq, bool log_axis,
                                           float sample_rate, bool peak_hold) {
  // A false flag is written as a Bool of 0 rather than left out, so this form carries all six
  // properties.
  return uiState(UIStateFields{dB_min, dB_max, lin_freq, log_axis ? 1 : 0, sample_rate, peak_hold ? 1 : 0});
}

std::vector<uint8_t> MessageForge::uiState(const UIStateFields& fields) {
  // Enough for every field: the object takes 16 bytes and a property 24 (key and context 8, value
  // header 8, padded value 8), so six make 160.
  const size_t capacity = 256;
  start(capacity);
  return finish(capacity, forge_ui_state(forge, ids, fields));
}

std::vector<uint8_t> MessageForge::rawAudio(const std::vector<float>& interleaved, int32_t channels) {
  // Rounded up to a multiple of 8 for start. Three floats give 128 + 12 + 7 = 147, cut to 144; the
  // object itself needs 64 bytes before the samples, which here take 16 with padding.
  const size_t capacity = (128 + interleaved.size() * sizeof(float) + 7) / 8 * 8;
  start(capacity);
  return finish(capacity, forge_raw_audio(forge, ids, interleaved.data(),
                                          static_cast<uint32_t>(interleaved.size()), channels));
}

std::vector<uint8_t> MessageForge::rawAudio(const float* left, const float* right, uint32_t frames) {
  std::vector<float> interleaved(2 * static_cast<size_t>(frames));
  for (uint32_t i = 0; i < frames; ++i) {
    // Left {1, 2} and right {3, 4} become {1, 3, 2, 4}, the frame order that the default of two
    // channels describes.
    interleaved[2 * i] = left[i];
    interleaved[2 * i + 1] = right[i];
  }
  return rawAudio(interleaved);
}

std::vector<uint8_t> MessageForge::bare(LV2_URID otype) {
  const size_t capacity = 64;
  start(capacity);
  return finish(capacity, forge_bare(forge, otype));
}

LV2_URID MessageForge::otype(const std::vector<uint8_t>& atom) const {
  // Checked before the copy, which reads a whole object header. 0 can stand for "no object"
  // because LV2 reserves that URID as invalid.
  if (atom.size() < sizeof(LV2_Atom_Object)) {
    return 0;
  }
  LV2_Atom_Object object;
  std::memcpy(&object, atom.data(), sizeof object);
  if (!is_object_type(forge, object.atom.type)) {
    return 0;
  }
  return object.body.otype;
}

namespace {

void put_word(std::vector<uint8_t>& out, uint32_t word) {
  // The bytes go out in the machine's own order, as LV2 atoms are stored.
  const auto* b = reinterpret_cast<const uint8_t*>(&word);
  out.insert(out.end(), b, b + 4);
}

}  // namespace

RawProperty word_property(LV2_URID key, LV2_URID type, uint32_t word) {
  std::vector<uint8_t> body;
  put_word(body, word);
  return {key, type, body};
}

std::vector<uint8_t> raw_object(LV2_URID atom_type, LV2_URID otype,
                                const std::vector<RawProperty>& properties) {
  std::vector<uint8_t> out;
  put_word(out, 0);  // the size, written below
  put_word(out, atom_type);
  put_word(out, 0);
  put_word(out, otype);
  for (const RawProperty& p : properties) {
    put_word(out, p.key);
    put_word(out, 0);
    // The property states its unpadded size; the padding shows only in the object's total. A
    // 5-byte body after a 16-byte property header ends at 37 and is filled to 40, giving an object
    // size of 32.
    put_word(out, static_cast<uint32_t>(p.body.size()));
    put_word(out, p.type);
    out.insert(out.end(), p.body.begin(), p.body.end());
    out.resize((out.size() + 7) & ~size_t{7}, 0);
  }
  const auto size = static_cast<uint32_t>(out.size() - sizeof(LV2_Atom));
  std::memcpy(out.data(), &size, sizeof size);
  return out;
}

std::optional<ViewSettings> MessageForge::settings(const std::vector<uint8_t>& atom) const {
  if (otype(atom) != ids.UIState) {
    return std::nullopt;
  }
  // Copied so the object is aligned however the bytes were stored.
  std::vector<uint64_t> aligned((atom.size() + 7) / 8);
  std::memcpy(aligned.data(), atom.data(), atom.size());
  const auto* object = reinterpret_cast<const LV2_Atom_Object*>(aligned.data());
  // otype has only shown that the header is there. An object that claims more bytes than were
  // passed in is refused before its properties are walked.
  if (sizeof(LV2_Atom) + object->atom.size > atom.size()) {
    return std::nullopt;
  }
  // Read as the libraries read them: absent or wrongly typed keys stay 0.
  const SettingURIDs setting_ids(map_feature);
  SettingWords words{};
  settings_wire::read_settings(object, setting_ids, [&words](size_t i, uint32_t word) { words[i] = word; });
  // The global ViewSettings comes from the shared settings table; the fields are copied into this
  // namespace's own type, which tests can compare with ==.
  const ::ViewSettings read = settings_table::from_words(words);
  ViewSettings result;
  result.dB_min = read.dB_min;
  result.dB_max = read.dB_max;
  result.lin_freq = read.lin_freq;
  result.log_axis = read.log_axis;
  result.peak_hold = read.peak_hold;
  return result;
}

bool MessageForge::hasSampleRate(const std::vector<uint8_t>& atom) const {
  if (otype(atom) != ids.UIState) {
    return false;
  }
  std::vector<uint64_t> aligned((atom.size() + 7) / 8);
  std::memcpy(aligned.data(), atom.data(), atom.size());
  const auto* object = reinterpret_cast<const LV2_Atom_Object*>(aligned.data());
  const LV2_Atom* rate = nullptr;
  object_get(object, {{ids.param_sampleRate, &rate}});
  // Only presence counts here; the rate's value is not read.
  return rate != nullptr;
}

}  // namespace korvane::test
