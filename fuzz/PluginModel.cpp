#include "PluginModel.h"

#include "common/MessageSizes.h"

#include <cstring>

namespace korvane::fuzz {

namespace {

uint32_t bits_of(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// Appends words and 64-bit frame times to a buffer.
class Writer {
 public:
  explicit Writer(uint8_t* p) : p(p) {}
  void word(uint32_t v) {
    std::memcpy(p + at, &v, sizeof v);
    at += sizeof v;
  }
  void time(int64_t t) {
    std::memcpy(p + at, &t, sizeof t);
    at += sizeof t;
  }
  void floats(const float* f, uint64_t count) {
    std::memcpy(p + at, f, sizeof(float) * count);
    at += sizeof(float) * count;
  }
  /// A property with a 4-byte value: key, context 0, size 4, type, value, pad 0.
  void property(uint32_t key, uint32_t type, uint32_t value) {
    word(key);
    word(0);
    word(4);
    word(type);
    word(value);
    word(0);
  }
  uint64_t at = 0;

 private:
  uint8_t* p;
};

}  // namespace

PluginModel::PluginModel(const AtomTypes& types, double sample_rate)
    : settings{}, types(types), rate_bits(bits_of(static_cast<float>(sample_rate))) {
  // Every setting at its default; the linear axis's span is half the rate.
  for (size_t i = 0; i < kSettingCount; ++i) {
    const SettingRow& row = kSettingRows[i];
    const ViewSettings fresh;
    if (row.type == SettingType::Bool) {
      settings[i] = fresh.*row.flag ? 1 : 0;
    } else {
      settings[i] = bits_of(row.half_rate ? static_cast<float>(sample_rate * 0.5) : fresh.*row.number);
    }
  }
}

void PluginModel::apply_event(const uint8_t* atom, uint32_t size) {
  // Not an object, or an object too short for its id and otype: skipped.
  if (!types.is_object(word_at(atom, 4)) || size < 8) {
    return;
  }
  const MessageURIDs& v = types.vocabulary;
  const uint32_t otype = word_at(atom, 12);
  if (otype == v.UIOn) {
    // At most four: a lost UIOff outlives only four closes.
    open_interfaces += open_interfaces < 4 ? 1 : 0;
  } else if (otype == v.UIOff) {
    open_interfaces -= open_interfaces > 0 ? 1 : 0;
  } else if (otype == v.UISendState) {
    pending = true;
  } else if (otype == v.UIState) {
    const SettingKeys table(types.settings);
    std::optional<uint32_t> words[kSettingCount];
    find_words(atom + 16, size - 8, table.keys, table.types, words);
    // Exactly four bytes of the setting's own type, or the setting stays.
    for (size_t i = 0; i < kSettingCount; ++i) {
      if (words[i]) {
        settings[i] = kept_word(i, *words[i]);
      }
    }
  }
}

void PluginModel::cycle(const uint8_t* control, uint32_t capacity, uint32_t n, const float* left,
                        const float* right, uint8_t* expected) {
  // Below the sequence header nothing is written; a due reply waits.
  const bool open = capacity >= 16;
  const ViewBits before = settings;
  uint64_t room = open ? capacity - 16 : 0;
  bool reply = false;
  // A reply that does not fit waits for a cycle with room: it is never cut.
  if (pending && open && room >= MessageSizes::ui_state_event) {
    pending = false;
    reply = true;
    room -= MessageSizes::ui_state_event;
  }

  // Events in order; the walk ends at the first event that does not lie
  // wholly inside the sequence.
  if (control) {
    const uint32_t size = word_at(control, 0);
    if (size >= 8) {
      const uint8_t* events = control + 16;
      const uint64_t length = size - 8;
      uint64_t at = 0;
      while (at + 16 <= length) {
        const uint32_t body = word_at(events, at + 8);
        if (at + 16 + body > length) {
          break;
        }
        apply_event(events + at + 8, body);
        at += pad8(16 + uint64_t{body});
      }
    }
  }

  // Raw audio goes out whole or not at all.
  const bool audio = open_interfaces > 0 && open && room >= MessageSizes::raw_audio_event(n);
  if (!open) {
    return;
  }
  Writer w(expected);
  const uint64_t events =
      (reply ? MessageSizes::ui_state_event : 0) + (audio ? MessageSizes::raw_audio_event(n) : 0);
  w.word(static_cast<uint32_t>(8 + events));
  w.word(types.Sequence);
  w.word(0);  // unit: frames
  w.word(0);
  const MessageURIDs& v = types.vocabulary;
  if (reply) {
    w.time(0);
    w.word(static_cast<uint32_t>(8 + 24 * (kSettingCount + 1)));
    w.word(types.Object);
    w.word(0);
    w.word(v.UIState);
    for (size_t i = 0; i < kSettingCount; ++i) {
      w.property(types.settings.keys[i], types.settings.type(kSettingRows[i].type), before[i]);
    }
    w.property(v.param_sampleRate, v.atom_Float, rate_bits);
  }
  if (audio) {
    const auto samples = static_cast<uint32_t>(8 * uint64_t{n});
    w.time(0);
    w.word(56 + samples);
    w.word(types.Object);
    w.word(0);
    w.word(v.RawAudio);
    w.property(v.nChannels, v.atom_Int, 2);
    w.word(v.audioData);
    w.word(0);
    w.word(8 + samples);
    w.word(v.atom_Vector);
    w.word(4);
    w.word(v.atom_Float);
    for (uint32_t i = 0; i < n; ++i) {
      w.floats(left + i, 1);
      w.floats(right + i, 1);
    }
  }
}

void PluginModel::restore(const StoredEntry (&entries)[kSettingCount]) {
  bool taken = false;
  for (size_t i = 0; i < kSettingCount; ++i) {
    const StoredEntry& e = entries[i];
    // Exactly four bytes of the entry's own type, or the setting stays.
    if (e.value == nullptr || e.size != 4 || e.type != types.settings.type(kSettingRows[i].type)) {
      continue;
    }
    uint32_t word;
    std::memcpy(&word, e.value, sizeof word);
    settings[i] = kept_word(i, word);
    taken = true;
  }
  if (taken) {
    pending = true;
  }
}

}  // namespace korvane::fuzz
