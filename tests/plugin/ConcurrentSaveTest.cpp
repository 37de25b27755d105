// state_save on one thread while run, on another, stores the settings the
// interface keeps sending: every saved value is one that its field really
// held, handed over as a local copy. Run under ThreadSanitizer too, where a
// plain field shared between the two would be reported as a race.
#include "support/ControlSequence.h"
#include "support/Layouts.h"
#include "support/UridMap.h"

#include "plugin/Korvane.h"

#include <gtest/gtest.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

namespace korvane::test {
namespace {

constexpr int cycles = 4000;
constexpr int saves = 4000;
constexpr uint32_t frames = 128;

// The float values allowed for one field (these two and the default at 48000 Hz) never overlap
// with another field's, so a value saved under the wrong key counts as foreign.
const Settings first = {-90.0f, -10.0f, 5000.0f, true, false};
const Settings second = {-60.0f, -3.0f, 12000.0f, false, true};

// Reaches check_store as the store handle. The counters are plain ints because the audio thread
// never touches them; they add up over all saves and are judged after the join.
struct SaveCheck {
  const Vocabulary* v;
  const uint8_t* instance_begin;
  const uint8_t* instance_end;
  int entries = 0;
  int foreign_values = 0;  // a value its field never held
  int pointers_into_instance = 0;
  int bad_entries = 0;  // wrong size, type or flags
};

// Compares bit patterns, so 0.0f and -0.0f count as different and a half-written float cannot pass
// as merely close.
bool is_one_of(float value, std::initializer_list<float> allowed) {
  for (float a : allowed) {
    if (std::memcmp(&a, &value, sizeof value) == 0) {
      return true;
    }
  }
  return false;
}

LV2_State_Status check_store(LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                             uint32_t type, uint32_t flags) {
  auto* check = static_cast<SaveCheck*>(handle);
  ++check->entries;
  const auto* p = static_cast<const uint8_t*>(value);
  // A pointer into the instance would have the host read a field while run may be writing it.
  if (p >= check->instance_begin && p < check->instance_end) {
    ++check->pointers_into_instance;
  }
  const bool is_bool = key == check->v->ui_log || key == check->v->ui_peakHold;
  // An entry of the wrong shape is counted and left here, because the copies below read four
  // bytes. It still returns success, so that save goes on to its remaining entries and the total
  // stays comparable.
  if (size != 4 || flags != LV2_STATE_IS_POD || type != (is_bool ? check->v->Bool : check->v->Float)) {
    ++check->bad_entries;
    return LV2_STATE_SUCCESS;
  }
  uint32_t word;
  std::memcpy(&word, value, 4);
  float f;
  std::memcpy(&f, value, 4);
  const Settings fresh = default_settings(48000.0);
  bool held = false;
  if (is_bool) {
    held = word == 0 || word == 1;
  } else if (key == check->v->ui_dB_min) {
    held = is_one_of(f, {fresh.dB_min, first.dB_min, second.dB_min});
  } else if (key == check->v->ui_dB_max) {
    held = is_one_of(f, {fresh.dB_max, first.dB_max, second.dB_max});
  } else if (key == check->v->ui_linFreq) {
    held = is_one_of(f, {fresh.lin_freq, first.lin_freq, second.lin_freq});
  }
  // A key that matches none of the branches leaves held false and is counted here too.
  if (!held) {
    ++check->foreign_values;
  }
  return LV2_STATE_SUCCESS;
}

TEST(ConcurrentSave, SeesOnlyValuesTheFieldsHeld) {
  UridMap map;
  Vocabulary vocabulary(map);
  ControlSequence control(map);
  const LV2_Feature map_feature = {LV2_URID__map, map.mapFeature()};
  const LV2_Feature* features[] = {&map_feature, nullptr};
  const LV2_Descriptor* d = lv2_descriptor(0);
  ASSERT_NE(d, nullptr);
  LV2_Handle instance = d->instantiate(d, 48000.0, "", features);
  ASSERT_NE(instance, nullptr);
  const auto* state = static_cast<const LV2_State_Interface*>(d->extension_data(LV2_STATE__interface));
  ASSERT_NE(state, nullptr);

  std::vector<float> left(frames, 0.25f);
  std::vector<float> right(frames, -0.25f);
  std::vector<float> out_left(frames);
  std::vector<float> out_right(frames);
  std::vector<uint64_t> notify((1 << 18) / 8);
  d->connect_port(instance, 0, control.sequence());
  d->connect_port(instance, 1, notify.data());
  d->connect_port(instance, 2, left.data());
  d->connect_port(instance, 3, right.data());
  d->connect_port(instance, 4, out_left.data());
  d->connect_port(instance, 5, out_right.data());

  std::atomic<bool> go{false};
  // Waits for go, so that starting the thread does not use up cycles before the saves begin.
  std::thread audio([&] {
    while (!go.load()) {
    }
    for (int i = 0; i < cycles; ++i) {
      const Settings& s = i % 2 ? first : second;
      control.clear();
      // One UIOn is enough to keep raw audio streaming through all later cycles.
      if (i == 0) {
        control.ui_on();
      }
      // Even cycles send second and odd ones first, so the stored fields change on each run. The
      // sample rate is left out.
      control.ui_state(
          {s.dB_min, s.dB_max, s.lin_freq, s.log_axis ? 1 : 0, std::nullopt, s.peak_hold ? 1 : 0});
      // Now and then run also has to read the settings back for a reply, besides storing them.
      if (i % 5 == 0) {
        control.send_state();
      }
      // An LV2 output atom port holds its capacity on entry and the written sequence on return, so
      // the header is set again before each run.
      auto* header = reinterpret_cast<LV2_Atom*>(notify.data());
      header->size = static_cast<uint32_t>(notify.size() * 8);
      header->type = vocabulary.Chunk;
      d->run(instance, frames);
    }
  });

  // The range check relies on the handle being the address of the Korvane object itself.
  SaveCheck check{&vocabulary, static_cast<const uint8_t*>(instance),
                  static_cast<const uint8_t*>(instance) + sizeof(Korvane)};
  go = true;
  for (int j = 0; j < saves; ++j) {
    EXPECT_EQ(state->save(instance, check_store, &check, 0, nullptr), LV2_STATE_SUCCESS);
  }
  // The thread uses the instance and the local buffers, so it must end before cleanup.
  audio.join();
  d->cleanup(instance);

  // Five entries a save, one for each setting: 20000 in all. A skipped entry would show here, not
  // in the other counters.
  EXPECT_EQ(check.entries, 5 * saves);
  EXPECT_EQ(check.foreign_values, 0);
  EXPECT_EQ(check.pointers_into_instance, 0);
  EXPECT_EQ(check.bad_entries, 0);
}

}  // namespace
}  // namespace korvane::test
