// The plug-in carries every float through unchanged, bit for bit, to its
// outputs and into the raw audio it streams to the interface: NaN (quiet or
// signalling, of either sign, with payloads), the infinities, denormals and
// the ends of the range, at block sizes that cover the staging pieces, and
// also with the processor flushing denormals (FTZ and DAZ, as many hosts set
// on their audio thread), where any arithmetic on the samples would show.
#include "BadNumbers.h"
#include "PluginState.h"
#include "support/LogCapture.h"
#include "support/MessageForge.h"
#include "support/PluginHost.h"
#include "support/UridMap.h"

#include "common/AtomRead.h"

#include <gtest/gtest.h>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#define KORVANE_HAVE_MXCSR 1
#endif

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

using namespace korvane::test;

namespace {

// Sets flush-to-zero and denormals-are-zero on this thread while it lives.
class FlushDenormals {
 public:
  explicit FlushDenormals(bool on) {
#ifdef KORVANE_HAVE_MXCSR
    saved = _mm_getcsr();
    if (on) {
      _mm_setcsr(saved | 0x8040u);  // FTZ (bit 15) and DAZ (bit 6)
    }
#else
    (void)on;
#endif
  }
  ~FlushDenormals() {
#ifdef KORVANE_HAVE_MXCSR
    _mm_setcsr(saved);
#endif
  }
  FlushDenormals(const FlushDenormals&) = delete;
  FlushDenormals& operator=(const FlushDenormals&) = delete;

 private:
  unsigned saved = 0;
};

// The interleaved samples of a RawAudio event, appended to out; false for
// any other event.
bool appendRawAudio(const std::vector<uint8_t>& event, const MessageURIDs& urids,
                    std::vector<uint32_t>& out) {
  if (event.size() < sizeof(LV2_Atom_Object)) {
    return false;
  }
  const auto* object = reinterpret_cast<const LV2_Atom_Object*>(event.data());
  if (object->body.otype != urids.RawAudio) {
    return false;
  }
  const LV2_Atom* data = nullptr;
  if (korvane::object_get(object, {{urids.audioData, &data}}) != 1 || data->type != urids.atom_Vector ||
      data->size < sizeof(LV2_Atom_Vector_Body)) {
    return false;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(data + 1) + sizeof(LV2_Atom_Vector_Body);
  const size_t count = (data->size - sizeof(LV2_Atom_Vector_Body)) / sizeof(uint32_t);
  const size_t before = out.size();
  out.resize(before + count);
  std::memcpy(out.data() + before, bytes, count * sizeof(uint32_t));
  return true;
}

}  // namespace

class PassThroughNumbers : public ::testing::TestWithParam<std::tuple<uint32_t, bool>> {};

TEST_P(PassThroughNumbers, BitForBitToTheOutputsAndIntoTheRawAudio) {
  const auto [block, flush] = GetParam();
  UridMap map;
  LogCapture log(map);
  MessageForge forge(map);
  PluginHost dsp(map, log, 48000.0);
  const std::vector<uint8_t> on = forge.bare(forge.urids().UIOn);
  dsp.queueControl(on.data(), static_cast<uint32_t>(on.size()));

  // Every value on each channel, in two different orders, over at least two cycles.
  const uint32_t cycles = std::max<uint32_t>(2, (2 * kBadNumberCount + block - 1) / block);
  const uint32_t total = cycles * block;
  std::vector<uint32_t> left(total), right(total);
  for (uint32_t i = 0; i < total; ++i) {
    left[i] = kBadNumbers[i % kBadNumberCount].bits;
    right[i] = kBadNumbers[(kBadNumberCount - 1) - (3 * i + 1) % kBadNumberCount].bits;
  }

  std::vector<uint32_t> outLeft, outRight, streamed;
  {
    const FlushDenormals mode(flush);
    for (uint32_t c = 0; c < cycles; ++c) {
      std::vector<float> l(block), r(block);
      std::memcpy(l.data(), left.data() + c * block, block * sizeof(float));
      std::memcpy(r.data(), right.data() + c * block, block * sizeof(float));
      int rawEvents = 0;
      for (const std::vector<uint8_t>& event : dsp.run(block, l.data(), r.data())) {
        rawEvents += appendRawAudio(event, forge.urids(), streamed) ? 1 : 0;
      }
      EXPECT_EQ(rawEvents, 1) << "cycle " << c;
      const size_t at = outLeft.size();
      outLeft.resize(at + block);
      outRight.resize(at + block);
      std::memcpy(outLeft.data() + at, dsp.outputLeft(), block * sizeof(float));
      std::memcpy(outRight.data() + at, dsp.outputRight(), block * sizeof(float));
    }
  }

  ASSERT_EQ(outLeft.size(), total);
  ASSERT_EQ(streamed.size(), 2u * total);
  int wrong = 0;
  for (uint32_t i = 0; i < total && wrong < 10; ++i) {
    const std::string at = "frame " + std::to_string(i) + ": ";
    if (outLeft[i] != left[i] || outRight[i] != right[i] || streamed[2 * i] != left[i] ||
        streamed[2 * i + 1] != right[i]) {
      ++wrong;
      ADD_FAILURE() << at << std::hex << "sent " << left[i] << " " << right[i] << ", out " << outLeft[i]
                    << " " << outRight[i] << ", streamed " << streamed[2 * i] << " " << streamed[2 * i + 1];
    }
  }
}

// 16000 frames is the staging piece: 16001 and 16384 cross into a second one.
INSTANTIATE_TEST_SUITE_P(Blocks, PassThroughNumbers,
                         ::testing::Combine(::testing::Values(1u, 7u, 64u, 4096u, 16000u, 16001u, 16384u),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<uint32_t, bool>>& info) {
                           return std::to_string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "FramesFlushingDenormals" : "Frames");
                         });
