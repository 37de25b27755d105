// What the interface shell hands to its Spectrum, seen from outside: the
// test build of the interface module (korvane_ui_tapped) is the shipped code
// linked with its two intake calls wrapped (the linker's --wrap), so every
// frame passed to Spectrum::EvaluateSample or EvaluateSamples is counted and
// digested on its way in. FrameDigest is the shared rule for the digest, so
// a test can digest the frames it sent the same way and compare.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

namespace korvane::test {

/// An order-sensitive digest of stereo frames over the bits of each sample,
/// left then right: the same frames in the same order give the same value,
/// a frame lost, repeated or moved gives another (with overwhelming odds).
class FrameDigest {
 public:
  static constexpr uint64_t start = 0xcbf29ce484222325ull;

  /// The digest after one more frame.
  static uint64_t add(uint64_t digest, float left, float right) {
    return mix(mix(digest, bits(left)), bits(right));
  }
  /// The digest after n more interleaved frames (left, right, left, ...).
  static uint64_t addInterleaved(uint64_t digest, const float* frames, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) {
      digest = add(digest, frames[2 * i], frames[2 * i + 1]);
    }
    return digest;
  }

 private:
  static uint32_t bits(float value) {
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
  }
  static uint64_t mix(uint64_t digest, uint32_t word) {
    digest = (digest ^ word) * 0x100000001b3ull;
    return digest ^ (digest >> 29);
  }
};

/// The tapped module's record. Written by the host thread that delivers
/// port events (one at a time), read by the test once that thread is drained.
struct FrameTapCounts {
  std::atomic<uint64_t> frames{0};
  std::atomic<uint64_t> digest{FrameDigest::start};
  std::atomic<uint64_t> calls{0};  // intake calls, either kind
};

/// The counts of a tapped module that the process has already loaded.
class FrameTap {
 public:
  /// Finds the record of the loaded module at path; throws
  /// std::runtime_error when that module is not loaded or not tapped.
  explicit FrameTap(const std::string& path);

  /// Frames taken in so far.
  uint64_t frames() const { return counts->frames.load(); }
  /// Digest of those frames, in order.
  uint64_t digest() const { return counts->digest.load(); }
  /// Intake calls so far.
  uint64_t calls() const { return counts->calls.load(); }

 private:
  const FrameTapCounts* counts;
};

}  // namespace korvane::test

/// The record's accessor, exported by the tapped module.
extern "C" korvane::test::FrameTapCounts* korvane_frame_tap();
