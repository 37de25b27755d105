/*
 * Builds expected port contents by appending 4-byte words in the machine's own byte order. word()
 * and property() are the bricks, the two event functions stack them into a time stamp and an
 * object, and sequence() wraps finished events in a header. SameBytes() then compares such a
 * buffer with the actual one. Sizes are computed by hand, so a layout change means changing them
 * too.
 */
#include "support/Layouts.h"

#include "common/MessageURIDs.h"

#include <lv2/atom/atom.h>

#include <algorithm>
#include <cstring>

namespace korvane::test {

namespace {

// Callers write uint32_t{0} because a plain 0 would be ambiguous between this overload and the
// float one.
void word(Bytes& out, uint32_t value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof value);
}

void word(Bytes& out, float value) {
  // Copies the bit pattern; a conversion would store 1.0f as the integer 1.
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  word(out, bits);
}

void time_stamp_zero(Bytes& out) {
  const int64_t frames = 0;
  const auto* p = reinterpret_cast<const uint8_t*>(&frames);
  out.insert(out.end(), p, p + sizeof frames);
}

// A property with a 4-byte value: key, context 0, size 4, type, value, pad.
template <typename T>
void property(Bytes& out, LV2_URID key, LV2_URID type, T value) {
  word(out, key);
  word(out, uint32_t{0});
  word(out, uint32_t{4});
  word(out, type);
  word(out, value);
  word(out, uint32_t{0});
}

}  // namespace

// The view reaches up to half the rate, 24000 for 48000 Hz; peak_hold keeps its default, false.
Settings default_settings(double sample_rate) {
  return {-180.0f, 0.0f, static_cast<float>(sample_rate * 0.5), false};
}

Vocabulary::Vocabulary(UridMap& map)
    : Object(map.map(LV2_ATOM__Object)),
      Int(map.map(LV2_ATOM__Int)),
      Float(map.map(LV2_ATOM__Float)),
      Bool(map.map(LV2_ATOM__Bool)),
      Vector(map.map(LV2_ATOM__Vector)),
      Sequence(map.map(LV2_ATOM__Sequence)),
      Chunk(map.map(LV2_ATOM__Chunk)),
      RawAudio(map.map(KORVANE__RawAudio)),
      nChannels(map.map(KORVANE__nChannels)),
      audioData(map.map(KORVANE__audioData)),
      UIState(map.map(KORVANE__UIState)),
      ui_dB_min(map.map(KORVANE__ui_dB_min)),
      ui_dB_max(map.map(KORVANE__ui_dB_max)),
      ui_linFreq(map.map(KORVANE__ui_linFreq)),
      ui_log(map.map(KORVANE__ui_log)),
      ui_peakHold(map.map(KORVANE__ui_peakHold)),
      param_sampleRate(map.map(LV2_PARAMETERS__sampleRate)) {}

Bytes ui_state_event(const Vocabulary& v, const Settings& s, float sample_rate) {
  Bytes out;
  time_stamp_zero(out);
  // The object's body: 8 bytes of id and otype plus six properties of 24. With the time stamp and
  // atom header, 16 more, the event is 168 bytes.
  word(out, uint32_t{152});
  word(out, v.Object);
  word(out, uint32_t{0});
  word(out, v.UIState);
  property(out, v.ui_dB_min, v.Float, s.dB_min);
  property(out, v.ui_dB_max, v.Float, s.dB_max);
  property(out, v.ui_linFreq, v.Float, s.lin_freq);
  property(out, v.ui_log, v.Bool, uint32_t{s.log_axis ? 1u : 0u});
  property(out, v.ui_peakHold, v.Bool, uint32_t{s.peak_hold ? 1u : 0u});
  property(out, v.param_sampleRate, v.Float, sample_rate);
  return out;
}

Bytes raw_audio_event(const Vocabulary& v, const float* left, const float* right, size_t n) {
  Bytes out;
  out.reserve(72 + 8 * n);
  time_stamp_zero(out);
  // Counts id and otype (8), nChannels (24), audioData's key and context (8), the vector's atom
  // header (8), its child size and type (8), and 8 bytes per frame. 512 frames give 4152.
  word(out, static_cast<uint32_t>(56 + 8 * n));
  word(out, v.Object);
  word(out, uint32_t{0});
  word(out, v.RawAudio);
  property(out, v.nChannels, v.Int, uint32_t{2});
  word(out, v.audioData);
  word(out, uint32_t{0});
  // The vector's size covers child size and type plus the samples. Two floats per frame keep it a
  // multiple of 8, so no padding follows.
  word(out, static_cast<uint32_t>(8 + 8 * n));
  word(out, v.Vector);
  word(out, uint32_t{4});
  word(out, v.Float);
  for (size_t i = 0; i < n; ++i) {
    word(out, left[i]);
    word(out, right[i]);
  }
  return out;
}

Bytes sequence(const Vocabulary& v, const std::vector<Bytes>& events) {
  // The size counts unit and pad but not the atom header: one 168-byte event gives 176, in a
  // buffer of 184. An empty list gives 8.
  size_t body = sizeof(LV2_Atom_Sequence_Body);
  for (const Bytes& e : events) {
    body += e.size();
  }
  Bytes out;
  out.reserve(sizeof(LV2_Atom) + body);
  word(out, static_cast<uint32_t>(body));
  word(out, v.Sequence);
  word(out, uint32_t{0});  // unit: frames
  word(out, uint32_t{0});  // pad
  for (const Bytes& e : events) {
    // Nothing is padded here, so each event must already be a multiple of 8 bytes long.
    out.insert(out.end(), e.begin(), e.end());
  }
  return out;
}

::testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected) {
  const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  // The comparison stops at the shorter end, so the buffers are equal only when both are used up.
  if (mismatch.first == actual.end() && mismatch.second == expected.end()) {
    return ::testing::AssertionSuccess();
  }
  const auto offset = mismatch.first - actual.begin();
  auto failure = ::testing::AssertionFailure();
  failure << actual.size() << " bytes where " << expected.size()
          << " were expected; first difference at byte " << offset;
  // When one buffer is a prefix of the other, there is no pair of bytes to show, only the offset
  // where the shorter ends.
  if (mismatch.first != actual.end() && mismatch.second != expected.end()) {
    failure << " (" << int{*mismatch.first} << " against " << int{*mismatch.second} << ")";
  }
  return failure;
}

}  // namespace korvane::test
