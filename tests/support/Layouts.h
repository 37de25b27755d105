// The notify port's expected contents, written word by word from the
// message layouts rather than with the forge, so that a test compares the
// plug-in's bytes with the layouts themselves.
#pragma once

#include "support/UridMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace korvane::test {

using Bytes = std::vector<uint8_t>;

/// The five view settings as the plug-in holds them.
struct Settings {
  float dB_min;
  float dB_max;
  float lin_freq;
  bool log_axis;
  bool peak_hold = false;
};

/// A fresh instance's settings at a sample rate.
Settings default_settings(double sample_rate);

/// The URIDs the layouts use, from the same map the plug-in uses.
struct Vocabulary {
  explicit Vocabulary(UridMap& map);
  LV2_URID Object, Int, Float, Bool, Vector, Sequence, Chunk;
  LV2_URID RawAudio, nChannels, audioData, UIState;
  LV2_URID ui_dB_min, ui_dB_max, ui_linFreq, ui_log, ui_peakHold, param_sampleRate;
};

/// One view-settings event (168 bytes): time 0, object, six properties.
Bytes ui_state_event(const Vocabulary& v, const Settings& s, float sample_rate);
/// One raw-audio event (72 + 8n bytes) of n frames, interleaved.
Bytes raw_audio_event(const Vocabulary& v, const float* left, const float* right, size_t n);
/// A notify sequence (unit 0) holding these events in order.
Bytes sequence(const Vocabulary& v, const std::vector<Bytes>& events);

/// Equal bytes, or a report of both sizes and the first differing offset.
::testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected);

}  // namespace korvane::test
