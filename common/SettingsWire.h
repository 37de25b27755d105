// The view settings on the wire and in the saved state, from the settings
// table: both libraries forge, read, save and restore them through these
// functions only, so a setting is written and checked the same way
// everywhere. None allocates, locks or calls the system: the plug-in uses
// them inside run.
//
// A value is taken only when it is exactly four bytes of its row's type;
// anything else leaves that setting as it was and the others are still
// read. Of several properties with one key, the first decides (as in
// lv2_atom_object_get): when it is of the wrong type the key is ignored,
// whatever follows.
#pragma once

#include "common/AtomRead.h"
#include "common/ViewSettings.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

/// The URIDs the settings table needs: each row's key, in the table's
/// order, and the atom types the rows use.
struct SettingURIDs {
  /// Maps every key through the host's map; a throwing map propagates.
  explicit SettingURIDs(const LV2_URID_Map* map)
      : atom_Float(map->map(map->handle, LV2_ATOM__Float)), atom_Bool(map->map(map->handle, LV2_ATOM__Bool)) {
    for (size_t i = 0; i < kSettingCount; ++i) {
      keys[i] = map->map(map->handle, kSettingRows[i].uri);
    }
  }

  /// The atom type a setting of this type travels and is saved as.
  LV2_URID type(SettingType t) const { return t == SettingType::Float ? atom_Float : atom_Bool; }

  std::array<LV2_URID, kSettingCount> keys{};
  LV2_URID atom_Float;
  LV2_URID atom_Bool;
};

namespace settings_wire {

/// Writes a key and value per row, in the table's order, into an open object.
inline void forge_settings(LV2_Atom_Forge* forge, const SettingURIDs& ids, const SettingWords& words) {
  for (size_t i = 0; i < kSettingCount; ++i) {
    lv2_atom_forge_key(forge, ids.keys[i]);
    if (kSettingRows[i].type == SettingType::Float) {
      lv2_atom_forge_float(forge, std::bit_cast<float>(words[i]));
    } else {
      lv2_atom_forge_bool(forge, words[i] != 0);
    }
  }
}

/// Calls take(i, word) for each row the object holds a well-typed value of,
/// in the table's order, with the word as the setting keeps it.
template <typename F>
void read_settings(const LV2_Atom_Object* object, const SettingURIDs& ids, F&& take) {
  std::array<const LV2_Atom*, kSettingCount> values{};
  std::array<korvane::PropertyQuery, kSettingCount> queries{};
  for (size_t i = 0; i < kSettingCount; ++i) {
    queries[i] = {ids.keys[i], &values[i]};
  }
  korvane::object_get(object, queries.data(), queries.size());
  for (size_t i = 0; i < kSettingCount; ++i) {
    const SettingRow& row = kSettingRows[i];
    if (values[i] != nullptr && korvane::is_word_of(values[i], ids.type(row.type))) {
      take(i, settings_table::normalized(row, static_cast<uint32_t>(korvane::read_int(values[i]))));
    }
  }
}

/// Offers one entry per row to the host's store, in the table's order. The
/// words must stay where they are until the host's save returns.
inline void save_settings(LV2_State_Store_Function store, LV2_State_Handle handle, const SettingURIDs& ids,
                          const SettingWords& words) {
  for (size_t i = 0; i < kSettingCount; ++i) {
    store(handle, ids.keys[i], &words[i], sizeof words[i], ids.type(kSettingRows[i].type), LV2_STATE_IS_POD);
  }
}

/// Asks the host once for each row's entry, in the table's order, and calls
/// take(i, word) for each one that is exactly four bytes of its type.
/// Returns the number taken.
template <typename F>
size_t restore_settings(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                        const SettingURIDs& ids, F&& take) {
  size_t taken = 0;
  for (size_t i = 0; i < kSettingCount; ++i) {
    const SettingRow& row = kSettingRows[i];
    size_t size = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    const void* value = retrieve(handle, ids.keys[i], &size, &type, &flags);
    if (value == nullptr || size != sizeof(uint32_t) || type != ids.type(row.type)) {
      continue;
    }
    uint32_t word;
    std::memcpy(&word, value, sizeof word);  // the host's copy need not be aligned
    take(i, settings_table::normalized(row, word));
    ++taken;
  }
  return taken;
}

}  // namespace settings_wire
