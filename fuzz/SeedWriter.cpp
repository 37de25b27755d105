// Writes the seed corpus of the three fuzz targets: well-formed messages in
// each target's input layout (see the comment at the top of each target),
// with the URIDs of FuzzUridMap's fixed table. Run it again after changing
// that table or an input layout:
//   korvane_fuzz_seeds <source>/fuzz/corpus
#include "AtomTypes.h"
#include "FuzzUridMap.h"

#include "common/ViewSettings.h"

#include <lv2/atom/forge.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using korvane::fuzz::AtomTypes;
using korvane::fuzz::FuzzUridMap;

namespace {

using Bytes = std::vector<uint8_t>;

// The order matters: types is built from uridMap, v refers into types, and objects further down
// needs uridMap in its constructor.
FuzzUridMap uridMap;
AtomTypes types(uridMap);
const MessageURIDs& v = types.vocabulary;

void put8(Bytes& out, uint8_t b) { out.push_back(b); }
// Low byte first, whatever the machine: 150 becomes 96 00 in hex. put32 builds on this, so
// 0x3f800000 is written as 00 00 80 3f.
void put16(Bytes& out, uint16_t w) {
  out.push_back(static_cast<uint8_t>(w));
  out.push_back(static_cast<uint8_t>(w >> 8));
}
void put32(Bytes& out, uint32_t w) {
  put16(out, static_cast<uint16_t>(w));
  put16(out, static_cast<uint16_t>(w >> 16));
}
void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// One object atom forged the way the two libraries forge theirs.
class ObjectForge {
 public:
  ObjectForge() { lv2_atom_forge_init(&forge, uridMap.map_feature()); }

  /// An object of otype with the given Float, Int or Bool properties.
  struct Property {
    uint32_t key;
    uint32_t type;
    // The value's four bytes whatever its type; a float goes through f() first, so -6.0f is held
    // as 0xc0c00000.
    uint32_t bits;
  };
  Bytes object(uint32_t otype, std::initializer_list<Property> properties, uint32_t objectType = 0) {
    return object(otype, std::vector<Property>(properties), objectType);
  }
  Bytes object(uint32_t otype, const std::vector<Property>& properties, uint32_t objectType = 0) {
    // Each call starts again at the front of the one buffer and overwrites the previous atom, so
    // results must leave as copies.
    lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object(&forge, &frame, 0, otype);
    // A property takes 24 bytes: key and context, size and type, then the value padded from 4 to
    // 8. One property makes a body of 8 + 24 = 32.
    for (const Property& p : properties) {
      lv2_atom_forge_key(&forge, p.key);
      lv2_atom_forge_atom(&forge, 4, p.type);
      lv2_atom_forge_write(&forge, &p.bits, 4);
    }
    lv2_atom_forge_pop(&forge, &frame);
    auto* atom = reinterpret_cast<LV2_Atom*>(buffer);
    // Replaced only after forging, so the bytes keep an object's layout while the header claims
    // another type.
    if (objectType != 0) {
      atom->type = objectType;
    }
    // The forge keeps size up to date as it writes, but size leaves out the 8-byte atom header.
    return Bytes(buffer, buffer + 8 + atom->size);
  }
  /// A raw-audio object of frames stereo frames (a ramp), vector child type given.
  Bytes raw_audio(uint32_t frames, int32_t channels = 2, uint32_t child = 0) {
    lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
    std::vector<float> samples(2 * frames);
    for (uint32_t i = 0; i < 2 * frames; ++i) {
      // Left rises and right falls by 0.001 per frame, so frame 3 holds 0.003 and -0.003 and a
      // swapped channel or shifted frame is visible.
      samples[i] = (i % 2 ? -0.001f : 0.001f) * static_cast<float>(i / 2);
    }
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object(&forge, &frame, 0, v.RawAudio);
    lv2_atom_forge_key(&forge, v.nChannels);
    lv2_atom_forge_int(&forge, channels);
    lv2_atom_forge_key(&forge, v.audioData);
    // The data stay 4-byte floats whatever child says; only the declared type changes. The
    // object's body is 56 + 8 * frames bytes, 88 for four frames.
    lv2_atom_forge_vector(&forge, 4, child ? child : v.atom_Float, 2 * frames, samples.data());
    lv2_atom_forge_pop(&forge, &frame);
    return Bytes(buffer, buffer + 8 + reinterpret_cast<LV2_Atom*>(buffer)->size);
  }

 private:
  LV2_Atom_Forge forge;
  // Aligned because the bytes are read back through an LV2_Atom pointer. The largest audio object
  // forged here, 512 frames, takes 4160 bytes.
  alignas(8) uint8_t buffer[1 << 16];
};

ObjectForge objects;

uint32_t f(float x) {
  uint32_t b;
  std::memcpy(&b, &x, 4);
  return b;
}

// Sixteen bytes: the header, then id and otype. Its body of 8 is the least that PluginModel
// accepts as an object.
Bytes bare(uint32_t otype) { return objects.object(otype, {}); }
// A settings object: a property per row of the settings table, in its
// order, then the sample rate when one is given (the plug-in's form).
Bytes settings(const ViewSettings& s, float rate = 0.0f) {
  std::vector<ObjectForge::Property> properties;
  for (size_t i = 0; i < kSettingCount; ++i) {
    properties.push_back(
        {types.settings.keys[i], types.settings.type(kSettingRows[i].type), settings_table::word_of(s, i)});
  }
  // The default rate of zero leaves the property out, which gives the form without a rate.
  if (rate > 0.0f) {
    properties.push_back({v.param_sampleRate, v.atom_Float, f(rate)});
  }
  return objects.object(v.UIState, properties);
}
Bytes settings(float lower, float upper, float linear, bool log, bool hold = false) {
  ViewSettings s;
  s.dB_min = lower;
  s.dB_max = upper;
  s.lin_freq = linear;
  s.log_axis = log;
  s.peak_hold = hold;
  return settings(s);
}

// ---- control port: cycles of flags, frames, room, length, sequence body ----

Bytes cycle(uint16_t frames, std::initializer_list<Bytes> events, uint16_t room = 0, uint8_t flags = 0) {
  Bytes body = {0, 0, 0, 0, 0, 0, 0, 0};  // unit 0 (frames), pad
  for (const Bytes& event : events) {
    for (int i = 0; i < 8; ++i) {
      body.push_back(0);  // time stamp 0
    }
    append(body, event);
    // The next time stamp is looked for on the 8-byte grid, so an unpadded event would make the
    // following one unreadable.
    while (body.size() % 8 != 0) {
      body.push_back(0);
    }
  }
  Bytes out;
  // Written in the layout's order, not the parameters'. The length counts unit and pad too: one
  // bare event gives 8 + 8 + 16 = 32.
  put8(out, flags);
  put16(out, frames);
  put16(out, room);
  put16(out, static_cast<uint16_t>(body.size()));
  append(out, body);
  return out;
}

Bytes cycles(std::initializer_list<Bytes> list) {
  // No count or separator is written; a record's own lengths show where the next begins. Restore
  // records are joined this way as well.
  Bytes out;
  for (const Bytes& c : list) {
    append(out, c);
  }
  return out;
}

// ---- port events: the analyser, then per event flags, length, type and body ----

Bytes event(const Bytes& atom, uint8_t flags = 0x10) {
  Bytes out;
  put8(out, flags);
  // Counts type and body: a bare atom of 16 bytes gives 12, from which the target derives a body
  // of 8.
  put16(out, static_cast<uint16_t>(atom.size() - 4));
  out.insert(out.end(), atom.begin() + 4, atom.end());  // the size field is the target's
  return out;
}

Bytes events(uint8_t analyser, std::initializer_list<Bytes> list) {
  // The analyser byte comes once, ahead of the events. The target reads at most 32 events, so a
  // longer list would be partly ignored.
  Bytes out = {analyser};
  for (const Bytes& e : list) {
    append(out, e);
  }
  return out;
}

// ---- state restores: per key mode, size, flags, value; then notify ----

struct Entry {
  uint8_t mode;  // bit 0 absent, bit 1 odd address, bits 2-4 type choice
  Bytes value;
};
Entry value_of(uint32_t bits, uint8_t choice, bool odd = false) {
  Bytes b;
  put32(b, bits);
  // Choice 1 at an odd address gives mode 4 + 2 = 6; bit 0 stays clear, so the entry is present.
  return {static_cast<uint8_t>((choice << 2) | (odd ? 2 : 0)), b};
}
const Entry kAbsent = {1, {}};

// Entries in the settings table's order; the rows not given are absent.
Bytes restore(std::initializer_list<Entry> given, uint8_t notify = 0) {
  std::vector<Entry> entries(given);
  // A record holds exactly one entry per table row, so this also cuts a list that is too long.
  entries.resize(kSettingCount, kAbsent);
  Bytes out;
  for (const Entry& e : entries) {
    put8(out, e.mode);
    // The length has one byte, so a value may be at most 255 bytes long.
    put8(out, static_cast<uint8_t>(e.value.size()));
    put8(out, 1);  // flags: POD
    append(out, e.value);
  }
  put8(out, notify);
  return out;
}

void write(const std::filesystem::path& folder, const std::string& name, const Bytes& bytes) {
  // Seeds go straight into the folder, since ReplayMain does not descend into subfolders. A rerun
  // replaces files of the same name but leaves others in place.
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];

  const std::filesystem::path control = root / "control_port_fuzzer";
  // A cycle settles its reply before it reads its events, so a request is answered in the next
  // cycle at the earliest; hence the empty second one.
  write(control, "request-then-reply", cycles({cycle(64, {bare(v.UISendState)}), cycle(64, {})}));
  // Audio is decided after the events, so UIOn already counts in its own cycle and UIOff silences
  // its own. The cycle of 0 frames still owes an event, with an empty vector.
  write(control, "stream-on-and-off",
        cycles({cycle(64, {bare(v.UIOn)}), cycle(128, {}), cycle(0, {}), cycle(32, {bare(v.UIOff)})}));
  write(control, "settings-then-request",
        cycles({cycle(16, {settings(-90.0f, -10.0f, 5000.0f, true, true)}), cycle(16, {bare(v.UISendState)}),
                cycle(16, {})}));
  // Each object carries a single setting and the others must keep their values. The Bools arrive
  // as 2 and 3, while the model holds Bools as 1 or 0.
  write(control, "partial-settings",
        cycles({cycle(8, {objects.object(v.UIState, {{v.ui_dB_max, v.atom_Float, f(-6.0f)}})}),
                cycle(8, {objects.object(v.UIState, {{v.ui_log, v.atom_Bool, 2}})}),
                cycle(8, {objects.object(v.UIState, {{v.ui_peakHold, v.atom_Bool, 3}})}),
                cycle(8, {bare(v.UISendState)}), cycle(8, {})}));
  // Two requests in one cycle leave a single reply due, because pending is a flag and not a count.
  write(control, "everything-in-one-cycle",
        cycles({cycle(48, {bare(v.UIOn), settings(-120.0f, 0.0f, 1000.0f, false), bare(v.UISendState),
                           bare(v.UISendState), objects.object(v.UIOff, {}, types.Blank),
                           objects.object(v.UIOn, {}, types.Resource)}),
                cycle(48, {})}));
  // A reply that does not fit stays due for a later cycle, whereas audio that does not fit is
  // dropped for good.
  write(control, "short-notify-buffer",
        cycles({cycle(64, {bare(v.UIOn), bare(v.UISendState)}), cycle(64, {}, 0x8000 | 150),
                cycle(64, {}, 200), cycle(64, {}, 0x8000 | 8), cycle(64, {})}));
  write(control, "long-cycle", cycles({cycle(0x8000 | 16500, {bare(v.UIOn)}), cycle(0x8000 | 16000, {})}));
  // The open count after each cycle runs 1, 2, 1, 1, 0, 1, 0, 4, 1, 0, 0: it stops at 0 in the
  // sixth and seventh cycles and at 4 in the eighth.
  write(
      control, "two-interfaces",
      cycles({cycle(32, {bare(v.UIOn)}), cycle(32, {bare(v.UIOn)}), cycle(32, {bare(v.UIOff)}), cycle(32, {}),
              cycle(32, {bare(v.UIOff)}), cycle(32, {bare(v.UIOff), bare(v.UIOn)}),
              cycle(32, {bare(v.UIOff), bare(v.UIOff)}),
              cycle(32, {bare(v.UIOn), bare(v.UIOn), bare(v.UIOn), bare(v.UIOn), bare(v.UIOn), bare(v.UIOn)}),
              cycle(32, {bare(v.UIOff), bare(v.UIOff), bare(v.UIOff)}), cycle(32, {bare(v.UIOff)}),
              cycle(32, {})}));
  {
    // The first cycle opens an interface that is never closed, so audio is due while the sharing
    // number runs from 0 to 14, one for each row of kSharings.
    Bytes all;
    append(all, cycle(24, {bare(v.UIOn)}));
    for (uint8_t sharing = 0; sharing < 15; ++sharing) {
      append(all, cycle(24, {}, 0, static_cast<uint8_t>(sharing << 1)));
    }
    write(control, "shared-buffers", all);
  }
  // The first object has an otype that matches no message; the second has the right otype but
  // claims to be an Int atom. Neither may change a setting.
  write(control, "foreign-events",
        cycles({cycle(4, {objects.object(v.atom_Int, {{v.ui_dB_min, v.atom_Float, f(-1.0f)}}),
                          objects.object(v.UIState, {{v.ui_dB_min, v.atom_Int, 7}}, v.atom_Int)}),
                cycle(4, {settings(-50.0f, -40.0f, 300.0f, false)}, 0, 1 | 2 | 4)}));

  // A key's first property decides: of the wrong type, the key is left alone.
  write(control, "wrong-types-and-duplicates",
        cycles({cycle(8, {objects.object(v.UIState, {{v.ui_dB_min, v.atom_Int, 7},
                                                     {v.ui_dB_min, v.atom_Float, f(-60.0f)},
                                                     {v.ui_log, v.atom_Float, f(1.0f)},
                                                     {v.ui_peakHold, v.atom_Bool, 1},
                                                     {v.ui_peakHold, v.atom_Bool, 0}})}),
                cycle(8, {bare(v.UISendState)}), cycle(8, {})}));

  const std::filesystem::path port = root / "port_event_fuzzer";
  // The rate differs from the 48000 the target starts with, so a rate that was not taken shows up.
  const Bytes plugin_state = [] {
    ViewSettings s;
    s.dB_min = -100.0f;
    s.dB_max = -20.0f;
    s.lin_freq = 8000.0f;
    s.log_axis = true;
    s.peak_hold = true;
    return settings(s, 44100.0f);
  }();
  // The three audio events bring 4 + 0 + 512 = 516 frames, too few to fill the 16384-frame ring;
  // the empty one must not move its position.
  write(port, "settings-and-audio-long",
        events(0, {event(plugin_state), event(objects.raw_audio(4)), event(objects.raw_audio(0)),
                   event(objects.raw_audio(512))}));
  // In the 7-frame ring, 20 frames wrap and advance the position by 6, 3 advance it by 3, and 7 go
  // round once to where they began.
  write(port, "audio-short",
        events(1, {event(objects.raw_audio(20)), event(objects.raw_audio(3)), event(objects.raw_audio(7))}));
  write(port, "interface-form-settings", events(1, {event(settings(-60.0f, -30.0f, 2000.0f, false))}));
  // One reason to ignore each event: one channel, a child type other than Float, another format
  // (low flag bits 3), and an otype that is neither audio nor settings.
  write(port, "dropped-audio",
        events(0, {event(objects.raw_audio(8, 1)), event(objects.raw_audio(8, 2, types.Double)),
                   event(objects.raw_audio(8), 0x13), event(bare(v.UIOn))}));
  write(port, "audio-off-grid", events(0, {event(objects.raw_audio(5), 0x14), event(plugin_state, 0x14)}));
  // With no analyser the audio has nowhere to go, but the settings must still be stored.
  write(port, "no-analyser", events(2, {event(objects.raw_audio(16)), event(plugin_state)}));

  // The rate as an Int leaves 48000 in place. The well-formed second event then sets every key it
  // carries, so peak hold goes from 1 to 0.
  write(port, "wrong-types-and-duplicates",
        events(1, {event(objects.object(v.UIState, {{v.ui_dB_max, v.atom_Int, 5},
                                                    {v.ui_dB_max, v.atom_Float, f(-12.0f)},
                                                    {v.ui_linFreq, v.atom_Bool, 1},
                                                    {v.ui_log, v.atom_Int, 1},
                                                    {v.ui_peakHold, v.atom_Bool, 1},
                                                    {v.ui_peakHold, v.atom_Bool, 0},
                                                    {v.param_sampleRate, v.atom_Int, 44100}})),
                   event(settings(-90.0f, -30.0f, 3000.0f, true))}));

  const std::filesystem::path state = root / "state_restore_fuzzer";
  // Saved before the peak-hold switch existed.
  write(state, "all-four",
        restore({value_of(f(-96.0f), 0), value_of(f(-3.0f), 0), value_of(f(12000.0f), 0), value_of(1, 1),
                 kAbsent}));
  write(state, "all-five",
        restore({value_of(f(-96.0f), 0), value_of(f(-3.0f), 0), value_of(f(12000.0f), 0), value_of(1, 1),
                 value_of(1, 1)}));
  // The second record's values are eight bytes long; a restore takes only four-byte values, so
  // they leave the settings alone.
  write(state, "wrong-types",
        cycles({restore({value_of(f(-96.0f), 0), value_of(7, 2), value_of(f(100.0f), 0), value_of(5, 1),
                         value_of(1, 2)}),
                restore({kAbsent, {3 << 2, Bytes(8, 0x40)}, kAbsent, kAbsent, {1 << 2, Bytes(8, 1)}})}));
  // The later records offer nothing, which does not clear a reply still due from the first.
  write(state, "odd-addresses-short-notify",
        cycles({restore({value_of(f(-70.0f), 0, true), kAbsent, kAbsent, value_of(0, 1, true),
                         value_of(4, 1, true)},
                        0x80 | 70),
                restore({kAbsent, kAbsent, kAbsent, kAbsent, kAbsent}),
                restore({kAbsent, kAbsent, kAbsent, kAbsent, kAbsent})}));
  // Lengths 3, 5 and 2 are refused outright; the fourth value has the right length, so its type
  // decides. When no entry is taken, no reply becomes due.
  write(state, "nothing-taken",
        restore({kAbsent, {0, Bytes(3, 0)}, {0, Bytes(5, 0)}, {0, Bytes(4, 1)}, {0, Bytes(2, 1)}}));
  return 0;
}
