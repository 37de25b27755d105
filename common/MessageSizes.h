// The bytes each of the plug-in's messages takes in its notify port, from
// the atom layouts: the one place these sizes are written. The plug-in
// checks its room with them, and the bundle's minimum notify buffer size is
// made from them (bundle/CMakeLists.txt reads the numbers of the lines
// below, so keep each one's form: "static constexpr uint64_t name = N;").
// A property of a 4-byte value takes 24 bytes: key and context (8), the
// value's atom header (8), the value padded to 8.
#pragma once

#include <lv2/atom/atom.h>

#include <cstdint>

struct MessageSizes {
  /// The notify sequence's header: its atom (8) and body, unit and pad (8).
  static constexpr uint64_t sequence_header = 16;
  /// One view-settings event: time stamp (8), object header (16), six
  /// properties of 24 (the two bounds, the linear span, the axis type, the
  /// peak hold, the sample rate): 8 + 16 + 6 x 24.
  static constexpr uint64_t ui_state_event = 168;
  /// A raw-audio event before its samples: time stamp (8), object header
  /// (16), nChannels (24), audioData's key and context (8) with the vector's
  /// atom header (8) and body, child size and type (8): 8 + 16 + 24 + 24.
  static constexpr uint64_t raw_audio_head = 72;
  /// Each frame of a raw-audio event: two floats, left and right.
  static constexpr uint64_t raw_audio_frame = 8;
  /// The most frames one raw-audio event carries; a longer cycle sends several.
  static constexpr uint64_t max_frames_per_piece = 16000;

  /// One raw-audio event of n frames.
  static constexpr uint64_t raw_audio_event(uint64_t n) { return raw_audio_head + raw_audio_frame * n; }
};

static_assert(MessageSizes::sequence_header == sizeof(LV2_Atom_Sequence));
