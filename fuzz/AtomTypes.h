// The URIDs a fuzz target needs: the message vocabulary and the atom types.
#pragma once

#include "FuzzUridMap.h"

#include "common/MessageURIDs.h"

#include <lv2/atom/atom.h>

#include <cstdint>
#include <cstring>

namespace korvane::fuzz {

struct AtomTypes {
  explicit AtomTypes(FuzzUridMap& map)
      : vocabulary(map.map_feature()),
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

}  // namespace korvane::fuzz
