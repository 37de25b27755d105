// The numbers the plug-in and the interface share: the level scale's floor
// and the sample rate assumed before the plug-in has told its own.
#pragma once

/// dB, the lowest level the analysis gives (silence) and the lowest bound of
/// the drawn range.
inline constexpr float kdBFloor = -180.0f;
/// dB, the highest bound of the drawn range.
inline constexpr float kdBCeiling = 0.0f;
/// Hz, the sample rate the interface works with until the plug-in has sent its own.
inline constexpr float kDefaultSampleRate = 48000.0f;
