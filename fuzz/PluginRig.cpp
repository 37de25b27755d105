#include "PluginRig.h"

#include "FuzzCheck.h"

#include <lv2/log/log.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstring>

namespace korvane::fuzz {

namespace {

constexpr double kRate = 48000.0;

// A sample sequence that differs in every frame and every cycle, NaN and
// infinity bit patterns included: the plug-in must pass bits, not values.
void fill_samples(float* out, uint32_t n, uint32_t seed) {
  uint32_t x = seed * 2654435761u + 1u;
  for (uint32_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    std::memcpy(out + i, &x, sizeof x);
  }
}

// What one save offered.
struct SaveRecord {
  int calls = 0;
  uint32_t keys[kSettingCount] = {};
  uint32_t values[kSettingCount] = {};
  uint32_t types[kSettingCount] = {};
  uint32_t flags[kSettingCount] = {};
};

LV2_State_Status store(LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                       uint32_t flags) {
  auto* record = static_cast<SaveRecord*>(handle);
  expect(record->calls < static_cast<int>(kSettingCount), "a save offers an entry per setting, no more");
  const int i = record->calls++;
  record->keys[i] = key;
  record->types[i] = type;
  record->flags[i] = flags;
  expect(value != nullptr && size == 4, "each saved value is four bytes");
  std::memcpy(&record->values[i], value, 4);
  return LV2_STATE_SUCCESS;
}

}  // namespace

const uint8_t kSharings[15][4] = {{0, 1, 2, 3}, {0, 1, 0, 2}, {0, 1, 2, 1}, {0, 1, 0, 1}, {0, 1, 1, 0},
                                  {0, 1, 1, 2}, {0, 1, 2, 0}, {0, 1, 2, 2}, {0, 1, 0, 0}, {0, 1, 1, 1},
                                  {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, 1, 1}, {0, 0, 1, 2}};

PluginRig::PluginRig(FuzzUridMap& map)
    : types(map),
      model(types, kRate),
      map_feature{LV2_URID__map, map.map_feature()},
      log_feature{LV2_LOG__log, map.log_feature()},
      features{&map_feature, &log_feature, nullptr} {
  plugin = std::make_unique<Korvane>(nullptr, kRate, "", features);
}

void PluginRig::cycle(const CycleSetup& setup) {
  const uint32_t n = setup.frames;
  const uint32_t capacity = setup.capacity;
  ++cycles;

  // Every buffer exactly as large as it claims: one byte more read or
  // written is the sanitizer's to see. Each buffer starts with samples of
  // its own; an input sees its buffer's.
  std::unique_ptr<float[]> buffer[4];
  std::unique_ptr<float[]> before[4];
  for (int b = 0; b < 4; ++b) {
    buffer[b].reset(new float[n]);
    before[b].reset(new float[n]);
    fill_samples(buffer[b].get(), n, 4 * cycles + static_cast<uint32_t>(b));
    std::memcpy(before[b].get(), buffer[b].get(), sizeof(float) * n);
  }
  const uint8_t* on = setup.buffers;
  const float* left_before = before[on[0]].get();
  const float* right_before = before[on[1]].get();

  // The host writes the capacity into the header; the rest is old bytes.
  std::unique_ptr<uint8_t[]> notify(new uint8_t[capacity]);
  std::memset(notify.get(), 0xa5, capacity);
  std::memcpy(notify.get(), &capacity, 4);
  std::memcpy(notify.get() + 4, &types.Chunk, 4);
  std::unique_ptr<uint8_t[]> expected(new uint8_t[capacity]);
  std::memcpy(expected.get(), notify.get(), capacity);

  Korvane& p = *plugin;
  p.connect_port(0, const_cast<uint8_t*>(setup.control));
  p.connect_port(1, notify.get());
  for (uint32_t port = 2; port < 6; ++port) {
    p.connect_port(port, buffer[on[port - 2]].get());
  }
  p.run(n);

  model.cycle(setup.control, capacity, n, left_before, right_before, expected.get());
  expect(std::memcmp(notify.get(), expected.get(), capacity) == 0,
         "the notify buffer holds exactly the events the cycle owes, well formed, nothing past them");

  // Each output holds its input as the cycle found it; a buffer of both
  // outputs holds the right one; an input on no output's buffer is untouched.
  const size_t bytes = sizeof(float) * n;
  for (uint8_t b = 0; b < 4; ++b) {
    const float* want = b == on[3] ? right_before : b == on[2] ? left_before : before[b].get();
    expect(std::memcmp(buffer[b].get(), want, bytes) == 0,
           "every output is its input, bit for bit, whatever buffers the ports share");
  }
  check_save();
}

void PluginRig::check_save() {
  SaveRecord record;
  expect(plugin->state_save(store, &record) == LV2_STATE_SUCCESS, "a save succeeds");
  expect(record.calls == static_cast<int>(kSettingCount), "a save offers every setting's entry");
  const SettingKeys table(types.settings);
  for (size_t i = 0; i < kSettingCount; ++i) {
    expect(record.keys[i] == table.keys[i], "saved entries come in the order of the saved state");
    expect(record.types[i] == table.types[i], "each saved entry has its own type");
    expect(record.flags[i] == LV2_STATE_IS_POD, "saved entries are plain data, not marked portable");
    expect(record.values[i] == model.settings[i],
           "the settings are exactly what the messages and restores gave");
  }
}

}  // namespace korvane::fuzz
