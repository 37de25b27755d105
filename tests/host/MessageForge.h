// Builds the messages a plug-in sends to its interface (and their malformed
// cousins), and reads back the messages an interface writes, with the
// host's URIDs. One per test or session; not shared between threads.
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
  std::optional<int32_t> log = std::nullopt;  // a Bool's 32-bit body: any non-zero value means true
  std::optional<float> sample_rate = std::nullopt;
};

/// The four view settings as a UIState object carries them.
struct ViewSettings {
  float dB_min = 0.0f;
  float dB_max = 0.0f;
  float lin_freq = 0.0f;
  bool log_axis = false;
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

  /// The plug-in's form of the view settings: all four values and the rate.
  std::vector<uint8_t> uiState(float dB_min, float dB_max, float lin_freq, bool log_axis, float sample_rate);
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
  /// The four settings of a UIState object (absent keys read as 0), or
  /// nothing when the bytes are not a UIState object.
  std::optional<ViewSettings> settings(const std::vector<uint8_t>& atom) const;
  /// True when a UIState object carries a sample-rate property.
  bool hasSampleRate(const std::vector<uint8_t>& atom) const;

 private:
  std::vector<uint8_t> finish(size_t capacity, LV2_Atom_Forge_Ref ref);

  MessageURIDs ids;
  LV2_Atom_Forge forge;
  std::vector<uint64_t> buffer;  // 8-aligned forge output
};

}  // namespace korvane::test
