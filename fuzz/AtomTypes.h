// The URIDs a fuzz target needs: the message vocabulary and the atom types.
#pragma once

#include "FuzzUridMap.h"

#include "common/MessageURIDs.h"
#include "common/SettingsWire.h"

#include <lv2/atom/atom.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace korvane::fuzz {

struct AtomTypes {
  explicit AtomTypes(FuzzUridMap& map)
      : vocabulary(map.map_feature()),
        settings(map.map_feature()),
        Object(map.map(LV2_ATOM__Object)),
        Blank(map.map(LV2_ATOM__Blank)),
        Resource(map.map(LV2_ATOM__Resource)),
        Sequence(map.map(LV2_ATOM__Sequence)),
        Chunk(map.map(LV2_ATOM__Chunk)),
        Double(map.map(LV2_ATOM__Double)),
        Long(map.map(LV2_ATOM__Long)) {}

  /// True for the three types a receiver takes as an object.
  bool is_object(uint32_t type) const { return type == Object || type == Blank || type == Resource; }

  MessageURIDs vocabulary;
  SettingURIDs settings;  // the settings table's keys and types
  uint32_t Object;
  uint32_t Blank;
  uint32_t Resource;
  uint32_t Sequence;
  uint32_t Chunk;
  uint32_t Double;
  uint32_t Long;
};

/// The 32-bit word at byte offset at of p (any alignment).
inline uint32_t word_at(const uint8_t* p, uint64_t at) {
  uint32_t v;
  std::memcpy(&v, p + at, sizeof v);
  return v;
}

/// Rounds a size up to the 8-byte step of atoms inside a container.
inline uint64_t pad8(uint64_t size) { return (size + 7u) & ~uint64_t{7}; }

/// Looks properties up in an object the way the message rules read them:
/// props points at the first property, size is the bytes from there to the
/// end of the object. The first property with a key wins; a property is
/// only seen when its key, context, value header and the four bytes that
/// are read of its value lie inside the object. values[i] receives the
/// offset (from props) of the value atom for keys[i], or stays -1.
template <size_t N>
void find_properties(const uint8_t* props, uint64_t size, const uint32_t (&keys)[N], int64_t (&values)[N]) {
  for (int64_t& v : values) {
    v = -1;
  }
  uint64_t at = 0;
  while (at + 20 <= size) {
    const uint32_t key = word_at(props, at);
    for (size_t i = 0; i < N; ++i) {
      if (keys[i] == key && values[i] < 0) {
        values[i] = static_cast<int64_t>(at + 8);
        break;
      }
    }
    at += 16 + pad8(word_at(props, at + 8));
  }
}

/// The word each key's value holds, the way the settings are taken: as
/// find_properties finds them, and only when the value atom claims exactly
/// four bytes of types[i] (a wrong type or size: nullopt, whatever later
/// properties of that key hold).
template <size_t N>
void find_words(const uint8_t* props, uint64_t size, const uint32_t (&keys)[N], const uint32_t (&types)[N],
                std::optional<uint32_t> (&words)[N]) {
  int64_t at[N];
  find_properties(props, size, keys, at);
  for (size_t i = 0; i < N; ++i) {
    const bool typed = at[i] >= 0 && word_at(props, static_cast<uint64_t>(at[i])) == 4 &&
                       word_at(props, static_cast<uint64_t>(at[i]) + 4) == types[i];
    words[i] =
        typed ? std::optional<uint32_t>(word_at(props, static_cast<uint64_t>(at[i]) + 8)) : std::nullopt;
  }
}

/// The settings table's keys, and the type of each, in its order.
struct SettingKeys {
  explicit SettingKeys(const SettingURIDs& ids) {
    for (size_t i = 0; i < kSettingCount; ++i) {
      keys[i] = ids.keys[i];
      types[i] = ids.type(kSettingRows[i].type);
    }
  }
  uint32_t keys[kSettingCount];
  uint32_t types[kSettingCount];
};

/// A word as a setting of this row keeps it: a Bool as 1 or 0.
inline uint32_t kept_word(size_t row, uint32_t word) {
  return kSettingRows[row].type == SettingType::Bool ? (word != 0 ? 1u : 0u) : word;
}

}  // namespace korvane::fuzz
