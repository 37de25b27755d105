// The control port's sequence for one cycle, forged the way a host places
// the interface's messages (and its own) there.
#pragma once

#include "common/MessageURIDs.h"
#include "support/Layouts.h"
#include "support/MessageForge.h"
#include "support/UridMap.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace korvane::test {

class ControlSequence {
 public:
  /// An empty sequence with room for this many bytes of events.
  explicit ControlSequence(UridMap& map, uint32_t capacity = 1 << 16);

  /// Empties the sequence (a host does this before every cycle).
  void clear();
  /// Appends a bare object of this otype, with this atom type (Object by default).
  void bare(LV2_URID otype, std::optional<LV2_URID> atom_type = std::nullopt);
  void ui_on();
  void ui_off();
  void send_state();
  /// Appends the view settings in interface form, with the given keys only
  /// (the interface never sends the sample rate).
  void ui_state(const UIStateFields& message);
  /// Appends a time position object, as a transport-aware host sends one.
  void time_position();
  /// Appends a patch:Get, as some hosts send on a control port.
  void patch_get();
  /// Appends an Int event, which is no object at all.
  void int_event(int32_t value);
  /// Appends an event whose body is these bytes, sizes inside them as given.
  void raw_event(const Bytes& body);
  /// True when an event with this body still has room in the sequence.
  bool fits(const Bytes& body);

  /// The body of the index-th event forged so far, for tests that then
  /// make its sizes lie.
  LV2_Atom* event_body(size_t index);

  /// The sequence to connect to port 0.
  LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*>(buffer.get()); }

 private:
  // Mapped once, so that forging between cycles allocates nothing.
  MessageURIDs ids;
  struct Keys {
    explicit Keys(UridMap& map);
    LV2_URID time_Position, time_speed, time_frame, time_beatsPerMinute, patch_Get;
  } keys;
  uint32_t capacity;
  std::unique_ptr<uint64_t[]> buffer;
  LV2_Atom_Forge forge;
  LV2_Atom_Forge_Frame frame;
};

}  // namespace korvane::test
