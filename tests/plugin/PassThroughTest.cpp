// The audio goes through bit for bit, also when the host hands one buffer
// for an input and its output, and reaches the interface unchanged.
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

struct PassCase {
  const char* name;
  bool left_in_place;
  bool right_in_place;
};
void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }

class PassThrough : public ::testing::TestWithParam<PassCase> {};

TEST_P(PassThrough, OutputHoldsTheInputBits) {
  const PassCase& c = GetParam();
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "interface on" : "interface off");
    PluginHost host;
    ASSERT_NE(host.instance(), nullptr);
    const uint32_t n = 1000;
    const std::vector<float> left = awkward_samples(n, 1);
    const std::vector<float> right = awkward_samples(n, 2);
    host.set_input(left, right);
    host.set_in_place(c.left_in_place, c.right_in_place);
    if (on) {
      host.control.ui_on();
    }
    host.run(n);

    EXPECT_TRUE(same_bits(host.in_left, left));
    EXPECT_TRUE(same_bits(host.in_right, right));
    if (!c.left_in_place) {
      EXPECT_TRUE(same_bits(host.out_left, left));
    }
    if (!c.right_in_place) {
      EXPECT_TRUE(same_bits(host.out_right, right));
    }
    const std::vector<Bytes> events = {raw_audio_event(host.vocabulary, left.data(), right.data(), n)};
    EXPECT_TRUE(
        SameBytes(host.notify_sequence(), sequence(host.vocabulary, on ? events : std::vector<Bytes>{})));
  }
}

INSTANTIATE_TEST_SUITE_P(Plugin, PassThrough,
                         ::testing::Values(PassCase{"SeparateBuffers", false, false},
                                           PassCase{"LeftInPlace", true, false},
                                           PassCase{"RightInPlace", false, true},
                                           PassCase{"BothInPlace", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::test
