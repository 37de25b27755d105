// The bytes each of the plug-in's messages takes in its notify port, worked
// out from the atom layouts and the settings table: the one place these
// sizes are written. The plug-in checks its room with them, and the
// bundle's minimum notify buffer size is printed from notify_minimum by a
// program the build compiles (bundle/NotifyMinimum.cpp).
#pragma once

#include "common/ViewSettings.h"

#include <lv2/atom/atom.h>

#include <cstdint>

/// The bytes of an object's property with a value of n bytes: key and
/// context (8), the value's atom header (8), the value padded to 8.
constexpr uint64_t property_size(uint64_t n) { return 8 + 8 + ((n + 7) & ~uint64_t{7}); }

struct MessageSizes {
  /// The notify sequence's header: its atom (8) and body, unit and pad (8).
  static constexpr uint64_t sequence_header = 16;
  /// One view-settings event: time stamp (8), object header (16), a
  /// property per setting (each four bytes) and the sample rate's.
  static constexpr uint64_t ui_state_event = 8 + 16 + property_size(4) * (kSettingCount + 1);
  /// A raw-audio event before its samples: time stamp (8), object header
  /// (16), nChannels (24), audioData's key and context (8) with the vector's
  /// atom header (8) and body, child size and type (8): 8 + 16 + 24 + 24.
  static constexpr uint64_t raw_audio_head = 8 + 16 + property_size(4) + 8 + 8 + 8;
  /// Each frame of a raw-audio event: two floats, left and right.
  static constexpr uint64_t raw_audio_frame = 8;
  /// The most frames one raw-audio event carries; a longer cycle sends several.
  static constexpr uint64_t max_frames_per_piece = 16000;

  /// One raw-audio event of n frames.
  static constexpr uint64_t raw_audio_event(uint64_t n) { return raw_audio_head + raw_audio_frame * n; }

  /// The least notify buffer the plug-in asks the host for: the sequence
  /// header, one view-settings event and one raw-audio event of the most
  /// frames.
  static constexpr uint64_t notify_minimum =
      sequence_header + ui_state_event + raw_audio_head + raw_audio_frame * max_frames_per_piece;
};

static_assert(MessageSizes::sequence_header == sizeof(LV2_Atom_Sequence));
static_assert(MessageSizes::raw_audio_head ==
              sizeof(int64_t) + sizeof(LV2_Atom_Object) + property_size(sizeof(int32_t)) +
                  sizeof(LV2_Atom_Property_Body) + sizeof(LV2_Atom_Vector_Body));
