// Fuzz target: the interface's port_event. An interface instance is built
// with no display (its thread finds no window system and ends), and is
// handed a Spectrum built without OpenGL, so raw audio really reaches an
// analyser's intake. The input is a run of events; each becomes an atom
// whose outer size claims exactly what is allocated for it (the sizes
// inside may lie). After every event the settings the instance stored and
// the frames the analyser took in must be exactly what the message rules
// give, read here on their own.
//
// The input:
//   u8 analyser: 0 a long analyser (16384-frame ring: every frame of an
//                event is seen), 1 a short one (7 frames: blocks and
//                analysis moments in nearly every event), 2 none
// then per event:
//   u8  flags   bits 0-1: 3 for a format other than atom_eventTransfer;
//               bit 2: the atom 4 bytes off the 8-byte grid (the samples
//               then too); bits 4-7: the port index
//   u16 length  bytes that follow (cut to what is left): the atom's type
//               and body
#include "AtomTypes.h"
#include "ByteReader.h"
#include "FuzzCheck.h"
#include "FuzzUridMap.h"
#include "KorvaneUIProbe.h"
#include "support/SpectrumProbe.h"

#include <lv2/atom/atom.h>
#include <lv2/log/log.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

using korvane::fuzz::AtomTypes;
using korvane::fuzz::ByteReader;
using korvane::fuzz::expect;
using korvane::fuzz::find_properties;
using korvane::fuzz::find_words;
using korvane::fuzz::FuzzUridMap;
using korvane::fuzz::kept_word;
using korvane::fuzz::SettingKeys;
using korvane::fuzz::word_at;

namespace {

constexpr int kMaxEvents = 32;

// The settings an instance starts with, at 48 kHz.
const UISettingsBits kDefaults = {settings_table::words_of(ViewSettings{}),
                                  std::bit_cast<uint32_t>(48000.0f)};

void write_nothing(LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}

// Everything that lives across inputs: building the instance and planning
// the analysers' transforms is far slower than one input.
struct Bench {
  Bench()
      : types(map),
        map_feature{LV2_URID__map, map.map_feature()},
        log_feature{LV2_LOG__log, map.log_feature()},
        parent_feature{LV2_UI__parent, &parent_window},
        features{&map_feature, &log_feature, &parent_feature, nullptr} {
    // No window system: the interface thread ends at once, and no window
    // can appear whatever the environment says.
    unsetenv("DISPLAY");
    LV2UI_Widget widget = nullptr;
    ui = std::make_unique<KorvaneUI>(nullptr, KORVANE_URI, "", write_nothing, nullptr, &widget, features);
    expect(ui->getNativeView() == nullptr, "without a display there is no view");
    analysers[0] = std::make_unique<Spectrum>(16384, 163840.0, 60.0f, 3, "");
    analysers[1] = std::make_unique<Spectrum>(7, 48000.0, 60.0f, 3, "");
  }

  /// Installs analyser which (0, 1) or none (2) into the instance.
  void install(int which) {
    if (which == installed) {
      return;
    }
    std::unique_ptr<Spectrum> out;
    KorvaneUIProbe::swapSpectrum(*ui, out);
    if (installed < 2) {
      analysers[installed] = std::move(out);
    }
    current = nullptr;
    if (which < 2) {
      current = analysers[which].get();
      KorvaneUIProbe::swapSpectrum(*ui, analysers[which]);
    }
    installed = which;
  }

  FuzzUridMap map;
  AtomTypes types;
  int parent_window = 0;  // never used: there is no display
  const LV2_Feature map_feature;
  const LV2_Feature log_feature;
  const LV2_Feature parent_feature;
  const LV2_Feature* const features[4];
  std::unique_ptr<KorvaneUI> ui;
  std::unique_ptr<Spectrum> analysers[2];
  int installed = 2;
  Spectrum* current = nullptr;  // the analyser the instance holds, if any
};

// The frames a raw-audio object carries by the rules, or none when it is
// to be dropped: both keys present, nChannels an Int of value 2, audioData
// a Vector of Float lying wholly inside the object.
const uint8_t* raw_audio_frames(const MessageURIDs& v, const uint8_t* atom, uint32_t size, uint32_t& frames) {
  frames = 0;
  const uint32_t keys[] = {v.nChannels, v.audioData};
  int64_t at[2];
  const uint8_t* props = atom + 16;
  const uint64_t span = size - 8;
  find_properties(props, span, keys, at);
  if (at[0] < 0 || at[1] < 0) {
    return nullptr;
  }
  const uint8_t* channels = props + at[0];
  const uint8_t* data = props + at[1];
  if (word_at(channels, 4) != v.atom_Int || word_at(data, 4) != v.atom_Vector || word_at(channels, 8) != 2) {
    return nullptr;
  }
  const uint64_t vector = word_at(data, 0);
  if (vector < 8 || static_cast<uint64_t>(at[1]) + 8 + vector > span) {
    return nullptr;
  }
  if (word_at(data, 12) != v.atom_Float) {
    return nullptr;
  }
  frames = static_cast<uint32_t>((vector - 8) / 8);
  return data + 16;
}

// The analyser's intake as it stood before an event.
struct IntakeSnapshot {
  int ringPos;
  std::vector<float> left;
  std::vector<float> right;
};

IntakeSnapshot snapshot(const Spectrum& s) {
  const SpectrumProbe::Stereo<const float> ring = SpectrumProbe::Ring(s);
  return {SpectrumProbe::IntakeOf(s).ringPos, std::vector<float>(ring.left.begin(), ring.left.end()),
          std::vector<float>(ring.right.begin(), ring.right.end())};
}

// The ring must hold exactly the old contents with the event's frames
// written in order from the old position on, and point just past them.
void check_intake(Spectrum& s, IntakeSnapshot before, const uint8_t* samples, uint32_t frames) {
  const int n = s.FftSize();
  int pos = before.ringPos;
  for (uint32_t i = 0; i < frames; ++i) {
    std::memcpy(&before.left[pos], samples + 8 * uint64_t{i}, 4);
    std::memcpy(&before.right[pos], samples + 8 * uint64_t{i} + 4, 4);
    pos = (pos + 1) % n;
  }
  const SpectrumProbe::Stereo<const float> ring = SpectrumProbe::Ring(s);
  expect(SpectrumProbe::IntakeOf(s).ringPos == pos, "the analyser took in exactly the event's frames");
  expect(std::memcmp(before.left.data(), ring.left.data(), sizeof(float) * n) == 0,
         "each frame's first float reached the analyser as the left sample, in order");
  expect(std::memcmp(before.right.data(), ring.right.data(), sizeof(float) * n) == 0,
         "each frame's second float reached the analyser as the right sample, in order");

  const SpectrumProbe::TraceIndices trace = SpectrumProbe::TraceIndicesOf(s);
  const int ready = trace.ready & 3;
  expect(trace.show != trace.fill && ready != trace.show && ready != trace.fill && trace.show < 3 &&
             trace.fill < 3 && ready < 3,
         "the three trace blocks stay three distinct blocks");
  const int queued = SpectrumProbe::QueueLength(s);
  expect(queued >= 0 && queued <= s.SlotCount(), "the ready queue never holds more than its slots");
  // The interface thread's part: a full queue is drained, so that later
  // analysis moments copy windows again instead of skipping.
  if (queued == s.SlotCount()) {
    for (int i = 0; i < queued; ++i) {
      SpectrumProbe::PopReadySlot(s);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Bench bench;
  KorvaneUI& ui = *bench.ui;
  const MessageURIDs& v = bench.types.vocabulary;
  ByteReader in(data, size);

  bench.install(in.u8() % 3);
  KorvaneUIProbe::setSettings(ui, kDefaults);
  UISettingsBits model = kDefaults;

  for (int e = 0; e < kMaxEvents && in.more(); ++e) {
    const uint8_t flags = in.u8();
    const size_t length = std::min<size_t>(in.u16(), in.left());
    const uint32_t format = (flags & 3) == 3 ? v.atom_Int : v.atom_eventTransfer;
    const uint32_t port = flags >> 4;

    // type (4 bytes) and body from the input; the size field claims the body.
    const uint32_t body = length > 4 ? static_cast<uint32_t>(length - 4) : 0;
    const size_t shift = (flags & 4) ? 4 : 0;
    const std::unique_ptr<uint8_t[]> buffer(new uint8_t[shift + 8 + body]);
    uint8_t* const atom = buffer.get() + shift;
    std::memcpy(atom, &body, 4);
    in.take(atom + 4, length);
    if (length < 4) {
      std::memset(atom + 4 + length, 0, 4 - length);
    }

    Spectrum* s = bench.current;
    IntakeSnapshot before;
    if (s) {
      before = snapshot(*s);
    }

    ui.port_event(port, 8 + body, format, atom);

    // What the rules give for this event.
    const uint8_t* samples = nullptr;
    uint32_t frames = 0;
    const uint32_t type = word_at(atom, 4);
    if (format == v.atom_eventTransfer && bench.types.is_object(type) && body >= 8) {
      const uint32_t otype = word_at(atom, 12);
      if (otype == v.RawAudio) {
        samples = raw_audio_frames(v, atom, body, frames);
      } else if (otype == v.UIState) {
        // Each setting and the rate only as exactly four bytes of its own type.
        const SettingKeys table(bench.types.settings);
        std::optional<uint32_t> words[kSettingCount];
        find_words(atom + 16, body - 8, table.keys, table.types, words);
        for (size_t i = 0; i < kSettingCount; ++i) {
          if (words[i]) {
            model.words[i] = kept_word(i, *words[i]);
          }
        }
        const uint32_t rate_key[] = {v.param_sampleRate};
        const uint32_t rate_type[] = {v.atom_Float};
        std::optional<uint32_t> rate[1];
        find_words(atom + 16, body - 8, rate_key, rate_type, rate);
        if (rate[0]) {
          model.sample_rate = *rate[0];
        }
      }
    }

    const UISettingsBits got = KorvaneUIProbe::settings(ui);
    expect(got.words == model.words && got.sample_rate == model.sample_rate,
           "the stored settings are each key's first value of its own type and size, later events winning");
    if (s) {
      check_intake(*s, std::move(before), samples, samples ? frames : 0);
      // What the interface thread does before its next frame.
      KorvaneUIProbe::handSettings(ui);
      const ViewSettings held = settings_table::from_words(model.words);
      expect(s->LogFrequency() == held.log_axis, "the analyser shows the axis type the settings hold");
      expect(s->PeakHoldOn() == held.peak_hold, "the analyser holds peaks as the settings say");
      const float width = s->ViewWidth();
      expect(std::isfinite(width) && width > 0.0f, "the analyser's view width is always a positive number");
    }
  }
  return 0;
}
