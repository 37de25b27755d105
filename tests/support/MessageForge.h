// The messages of the plug-in and its interface, forged with the host's
// URIDs: the writers below put one object into any forge (a standalone
// buffer, or a control sequence between its events) and allocate nothing;
// MessageForge keeps each message as bytes of its own (and their malformed
// cousins), and reads back the messages an interface writes. One
// MessageForge per test or session; not shared between threads.
#pragma once

#include "common/MessageURIDs.h"
#include "support/UridMap.h"

#include <lv2/atom/forge.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace korvane::test {

/// The properties of a UIState object; absent ones are left out.
struct UIStateFields {
  std::optional<float> dB_min = std::nullopt;
  std::optional<float> dB_max = std::nullopt;
  std::optional<float> lin_freq = std::nullopt;
  std::optional<int32_t> log = std::nullopt;        // the Bool's 32-bit body, written as given
  std::optional<float> sample_rate = std::nullopt;  // the plug-in's form only
  std::optional<int32_t> peak_hold = std::nullopt;  // the peak-hold Bool's body, written as given
};

/// Writes a UIState object with just the given properties, in the usual
/// order; the forge's result (0 when it did not fit).
LV2_Atom_Forge_Ref forge_ui_state(LV2_Atom_Forge& forge, const MessageURIDs& ids,
                                  const UIStateFields& fields);
/// Writes an object of this otype without properties (UIOn, UIOff,
/// UISendState...), with this atom type (Object when 0).
LV2_Atom_Forge_Ref forge_bare(LV2_Atom_Forge& forge, LV2_URID otype, LV2_URID atom_type = 0);
/// Writes a RawAudio object: nChannels = channels (Int) and a Float vector
/// of count floats (interleaved frames).
LV2_Atom_Forge_Ref forge_raw_audio(LV2_Atom_Forge& forge, const MessageURIDs& ids, const float* interleaved,
                                   uint32_t count, int32_t channels);

/// A property exactly as a peer may write it: the value's type and body,
/// of any size.
struct RawProperty {
  LV2_URID key;
  LV2_URID type;
  std::vector<uint8_t> body;
};
/// A property of a four-byte value.
RawProperty word_property(LV2_URID key, LV2_URID type, uint32_t word);
/// An object atom of this atom type and otype holding the properties as
/// given, each padded to 8 bytes, written word by word rather than forged.
std::vector<uint8_t> raw_object(LV2_URID atom_type, LV2_URID otype,
                                const std::vector<RawProperty>& properties);

/// The five view settings as a UIState object carries them.
struct ViewSettings {
  float dB_min = 0.0f;
  float dB_max = 0.0f;
  float lin_freq = 0.0f;
  bool log_axis = false;
  bool peak_hold = false;
  bool operator==(const ViewSettings&) const = default;
};

class MessageForge {
 public:
  explicit MessageForge(UridMap& map);

  MessageForge(const MessageForge&) = delete;
  MessageForge& operator=(const MessageForge&) = delete;

  /// The message vocabulary mapped through the host's map.
  const MessageURIDs& urids() const { return ids; }
  /// The forge's own URIDs (Object, Blank, Resource, Float...).
  const LV2_Atom_Forge& forgeIds() const { return forge; }

  /// The plug-in's form of the view settings: all five values and the rate.
  std::vector<uint8_t> uiState(float dB_min, float dB_max, float lin_freq, bool log_axis, float sample_rate,
                               bool peak_hold = false);
  /// A UIState object with just the given properties, in the usual order.
  std::vector<uint8_t> uiState(const UIStateFields& fields);
  /// A RawAudio object: nChannels = channels (Int) and a Float vector of
  /// the given floats (interleaved frames).
  std::vector<uint8_t> rawAudio(const std::vector<float>& interleaved, int32_t channels = 2);
  /// A RawAudio object of frames stereo frames from two channel arrays.
  std::vector<uint8_t> rawAudio(const float* left, const float* right, uint32_t frames);
  /// An object without properties (UIOn, UIOff, UISendState...).
  std::vector<uint8_t> bare(LV2_URID otype);

  /// The otype of an object atom, 0 for anything else or a short buffer.
  LV2_URID otype(const std::vector<uint8_t>& atom) const;
  /// The five settings of a UIState object (absent or wrongly typed keys read as 0), or
  /// nothing when the bytes are not a UIState object.
  std::optional<ViewSettings> settings(const std::vector<uint8_t>& atom) const;
  /// True when a UIState object carries a sample-rate property.
  bool hasSampleRate(const std::vector<uint8_t>& atom) const;

 private:
  void start(size_t capacity);  // capacity: a multiple of 8
  std::vector<uint8_t> finish(size_t capacity, LV2_Atom_Forge_Ref ref);

  MessageURIDs ids;
  LV2_URID_Map* map_feature;  // the map ids came from
  LV2_Atom_Forge forge;
  std::vector<uint64_t> buffer;  // 8-aligned forge output
};

}  // namespace korvane::test
