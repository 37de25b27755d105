// Fuzz target: restoring the plug-in's saved state. The input is a run of
// restores; in each, the host's retrieve function hands out, for each of
// the settings' keys, nothing or a value of any size (allocated exactly that
// large, sometimes at an odd address), any type and any flags. After each
// restore a save must offer exactly the settings the rules give (only
// entries of exactly four bytes and their own type are taken), and the next
// cycle must push them to the interface when something was taken.
//
// One restore in the input, per key in the settings table's order (dB_min,
// dB_max, lin_freq, log, peak hold):
//   u8  mode   bit 0: absent; bit 1: at an odd address; bits 2-4: the type
//              (Float, Bool, Int, Double, Long, Chunk, 0, or the next u32)
//   u8  size   bytes of the value, which follow
//   u8  flags  the entry's flags
//   [u32 type] when bits 2-4 are 7
//   ...        size bytes of value
// then u8 notify: bit 7 set: capacity 8 + 2 * (low bits), else 4096.
#include "ByteReader.h"
#include "FuzzCheck.h"
#include "FuzzUridMap.h"
#include "PluginRig.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

using korvane::fuzz::ByteReader;
using korvane::fuzz::CycleSetup;
using korvane::fuzz::expect;
using korvane::fuzz::FuzzUridMap;
using korvane::fuzz::PluginRig;
using korvane::fuzz::StoredEntry;

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

namespace {

constexpr int kMaxRestores = 16;

// The host's side of one restore: an entry per key, and how often each
// key was asked for.
struct Store {
  uint32_t keys[kSettingCount];
  StoredEntry entries[kSettingCount];
  uint32_t flags[kSettingCount];
  int asked[kSettingCount];
  int foreign;  // calls for keys the state never had
};

const void* retrieve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) {
  auto* store = static_cast<Store*>(handle);
  for (size_t i = 0; i < kSettingCount; ++i) {
    if (store->keys[i] == key) {
      ++store->asked[i];
      *size = store->entries[i].size;
      *type = store->entries[i].type;
      *flags = store->flags[i];
      return store->entries[i].value;
    }
  }
  ++store->foreign;
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzUridMap map;
  PluginRig rig(map);
  const MessageURIDs& v = rig.types.vocabulary;
  const uint32_t type_choices[] = {v.atom_Float,   v.atom_Bool,     v.atom_Int, rig.types.Double,
                                   rig.types.Long, rig.types.Chunk, 0};
  const auto* state =
      static_cast<const LV2_State_Interface*>(lv2_descriptor(0)->extension_data(LV2_STATE__interface));
  expect(state != nullptr && state->restore != nullptr, "the plug-in offers the state interface");

  // An empty control sequence: only the restores make the plug-in speak.
  const uint32_t empty[4] = {8, rig.types.Sequence, 0, 0};

  ByteReader in(data, size);
  for (int r = 0; r < kMaxRestores && in.more(); ++r) {
    Store store = {};
    std::copy(rig.types.settings.keys.begin(), rig.types.settings.keys.end(), std::begin(store.keys));
    std::unique_ptr<uint8_t[]> values[kSettingCount];
    for (size_t i = 0; i < kSettingCount; ++i) {
      const uint8_t mode = in.u8();
      const uint8_t length = in.u8();
      store.flags[i] = in.u8();
      const int choice = (mode >> 2) & 7;
      const uint32_t type = choice == 7 ? in.u32() : type_choices[choice];
      const bool odd = (mode & 2) != 0;
      // Exactly the claimed size after the value's first byte.
      values[i].reset(new uint8_t[length + (odd ? 1 : 0)]);
      uint8_t* value = values[i].get() + (odd ? 1 : 0);
      in.take(value, length);
      store.entries[i] = {(mode & 1) ? nullptr : value, length, type};
    }
    const uint8_t notify = in.u8();

    expect(state->restore(rig.plugin.get(), retrieve, &store, 0, nullptr) == LV2_STATE_SUCCESS,
           "a restore reports success whatever it finds");
    for (size_t i = 0; i < kSettingCount; ++i) {
      expect(store.asked[i] == 1, "a restore asks for each setting's key once");
    }
    expect(store.foreign == 0, "a restore asks for no other key");
    rig.model.restore(store.entries);
    rig.check_save();

    CycleSetup setup;
    setup.control = reinterpret_cast<const uint8_t*>(empty);
    setup.capacity = (notify & 0x80) ? 8 + 2 * (notify & 0x7fu) : 4096;
    setup.frames = notify & 0x0f;
    rig.cycle(setup);
  }
  return 0;
}
