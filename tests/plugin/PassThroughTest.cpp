// The audio goes through bit for bit, whatever buffers the host has the
// inputs and outputs share, and reaches the interface unchanged.
#include "support/PluginHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace korvane::test {
namespace {

// Samples whose bits a careless copy could change: NaNs with payloads,
// signed zeros, denormals, infinities, and random words.
std::vector<float> awkward_samples(uint32_t n, uint32_t seed) {
  const uint32_t patterns[] = {0x7FC00001u, 0xFFC12345u, 0x80000000u, 0x00000001u,
                               0x807FFFFFu, 0x7F800000u, 0xFF800000u, 0x3F800000u};
  std::mt19937 random(seed);
  std::vector<float> samples(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t bits = i < std::size(patterns) ? patterns[i] : static_cast<uint32_t>(random());
    std::memcpy(&samples[i], &bits, sizeof bits);
  }
  return samples;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0;
}

// Which of four buffers each audio port is connected to, in the order
// in_left, in_right, out_left, out_right; ports with one number share it.
struct Sharing {
  const char* name;
  int buffer[4];
};
void PrintTo(const Sharing& c, std::ostream* os) { *os << c.name; }

class PassThrough : public ::testing::TestWithParam<Sharing> {};

// Every output holds its input as the cycle found it, a buffer on both
// outputs holds the right channel (the later port), a buffer on no output
// is left alone, and the interface receives the inputs as they came.
TEST_P(PassThrough, EveryOutputHoldsItsInputBits) {
  const Sharing& c = GetParam();
  const uint32_t n = 1000;
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "interface on" : "interface off");
    PluginHost host;
    ASSERT_NE(host.instance(), nullptr);
    std::vector<float> buffer[4];
    for (uint32_t b = 0; b < 4; ++b) {
      buffer[b] = awkward_samples(n, b + 1);
    }
    host.set_input(std::vector<float>(n), std::vector<float>(n));  // the cycle's length
    const std::vector<float> left = buffer[c.buffer[0]];
    const std::vector<float> right = buffer[c.buffer[1]];
    for (uint32_t port = 2; port < 6; ++port) {
      lilv_instance_connect_port(host.instance(), port, buffer[c.buffer[port - 2]].data());
    }
    if (on) {
      host.control.ui_on();
    }
    host.run(n);

    for (int b = 0; b < 4; ++b) {
      SCOPED_TRACE("buffer " + std::to_string(b));
      const std::vector<float> untouched = awkward_samples(n, static_cast<uint32_t>(b) + 1);
      const std::vector<float>& want = b == c.buffer[3] ? right : b == c.buffer[2] ? left : untouched;
      EXPECT_TRUE(same_bits(buffer[b], want));
    }
    const std::vector<Bytes> events = {raw_audio_event(host.vocabulary, left.data(), right.data(), n)};
    EXPECT_TRUE(
        SameBytes(host.notify_sequence(), sequence(host.vocabulary, on ? events : std::vector<Bytes>{})));
  }
}

// All fifteen ways the four ports can share buffers.
INSTANTIATE_TEST_SUITE_P(
    Plugin, PassThrough,
    ::testing::Values(
        Sharing{"SeparateBuffers", {0, 1, 2, 3}}, Sharing{"LeftInPlace", {0, 1, 0, 2}},
        Sharing{"RightInPlace", {0, 1, 2, 1}}, Sharing{"BothInPlace", {0, 1, 0, 1}},
        Sharing{"Crossed", {0, 1, 1, 0}}, Sharing{"LeftOutputOnRightInput", {0, 1, 1, 2}},
        Sharing{"RightOutputOnLeftInput", {0, 1, 2, 0}}, Sharing{"BothOutputsOnOneBuffer", {0, 1, 2, 2}},
        Sharing{"BothOutputsOnTheLeftInput", {0, 1, 0, 0}},
        Sharing{"BothOutputsOnTheRightInput", {0, 1, 1, 1}}, Sharing{"AllFourOnOneBuffer", {0, 0, 0, 0}},
        Sharing{"OneInputLeftOutputInPlace", {0, 0, 0, 1}},
        Sharing{"OneInputRightOutputInPlace", {0, 0, 1, 0}}, Sharing{"OneInputOneOutput", {0, 0, 1, 1}},
        Sharing{"OneInputTwoOutputs", {0, 0, 1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::test
