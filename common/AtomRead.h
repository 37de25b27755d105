// Bounds-checked reading of received atoms.
//
// Whatever arrives on a port was written by a peer we do not control, and
// the sizes inside it may lie. These helpers never look at a byte outside
// the container that holds it: an event must lie wholly inside its
// sequence, and a property is only visited when its header and the first
// four bytes of its value lie inside its object. Values are read from the
// first four bytes of the value's body; the callers check the type and
// size a value claims first.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/attributes.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace korvane {

// Peers may still write the Blank and Resource types that the LV2 headers
// deprecate.
LV2_DISABLE_DEPRECATION_WARNINGS
/// True for the three atom types a receiver accepts as an object.
inline bool is_object_type(const LV2_Atom_Forge& forge, LV2_URID type) {
  return type == forge.Object || type == forge.Blank || type == forge.Resource;
}
LV2_RESTORE_WARNINGS

/// Calls f(const LV2_Atom* body) for each event of the sequence, in order,
/// stopping at the first event that does not lie wholly inside the sequence.
template <typename F>
void for_each_event(const LV2_Atom_Sequence* seq, F&& f) {
  const auto* begin = reinterpret_cast<const uint8_t*>(&seq->body + 1);
  const size_t size = seq->atom.size;
  if (size < sizeof(LV2_Atom_Sequence_Body)) {
    return;
  }
  const size_t events = size - sizeof(LV2_Atom_Sequence_Body);
  size_t offset = 0;
  while (events - offset >= sizeof(LV2_Atom_Event)) {
    const auto* ev = reinterpret_cast<const LV2_Atom_Event*>(begin + offset);
    const size_t body = ev->body.size;
    if (body > events - offset - sizeof(LV2_Atom_Event)) {
      return;
    }
    f(&ev->body);
    offset += lv2_atom_pad_size(static_cast<uint32_t>(sizeof(LV2_Atom_Event) + body));
    if (offset > events) {
      return;
    }
  }
}

/// One key to look up and where its value goes (left untouched when absent).
struct PropertyQuery {
  LV2_URID key;
  const LV2_Atom** value;
};

/// Looks up properties like lv2_atom_object_get (the first property with a
/// key wins), visiting only properties whose header and the first four bytes
/// of whose value lie inside the object's own size. Returns the number of
/// keys found. The object atom itself must be readable for 16 bytes.
inline int object_get(const LV2_Atom_Object* object, const PropertyQuery* queries, size_t count) {
  int found = 0;
  for (size_t i = 0; i < count; ++i) {
    *queries[i].value = nullptr;
  }
  if (object->atom.size < sizeof(LV2_Atom_Object_Body)) {
    return 0;
  }
  const auto* begin = reinterpret_cast<const uint8_t*>(&object->body + 1);
  const size_t size = object->atom.size - sizeof(LV2_Atom_Object_Body);
  constexpr size_t header = sizeof(LV2_Atom_Property_Body);
  size_t offset = 0;
  while (size - offset >= header + sizeof(uint32_t)) {
    const auto* prop = reinterpret_cast<const LV2_Atom_Property_Body*>(begin + offset);
    for (size_t i = 0; i < count; ++i) {
      const PropertyQuery& q = queries[i];
      if (q.key == prop->key && *q.value == nullptr) {
        *q.value = &prop->value;
        ++found;
        break;
      }
    }
    const size_t step = lv2_atom_pad_size(static_cast<uint32_t>(header)) +
                        ((static_cast<size_t>(prop->value.size) + 7u) & ~size_t{7});
    if (step > size - offset) {
      break;
    }
    offset += step;
  }
  return found;
}

inline int object_get(const LV2_Atom_Object* object, std::initializer_list<PropertyQuery> queries) {
  return object_get(object, queries.begin(), queries.size());
}

/// True when a value is exactly four bytes of this type, as every setting
/// and the sample rate are: anything else is not read at all.
inline bool is_word_of(const LV2_Atom* value, LV2_URID type) {
  return value->type == type && value->size == sizeof(uint32_t);
}

/// The first four bytes of a value's body as a float.
inline float read_float(const LV2_Atom* value) {
  float f;
  std::memcpy(&f, value + 1, sizeof f);
  return f;
}

/// The first four bytes of a value's body as a 32-bit integer.
inline int32_t read_int(const LV2_Atom* value) {
  int32_t i;
  std::memcpy(&i, value + 1, sizeof i);
  return i;
}

/// A Bool as the vocabulary reads it: any non-zero 32-bit value is true.
inline bool read_bool(const LV2_Atom* value) { return read_int(value) != 0; }

}  // namespace korvane
