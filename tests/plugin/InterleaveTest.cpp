// Both interleaves give frame i at elements 2i and 2i + 1 for every length,
// the tails after the last full vector included, and write nothing past
// the 2n elements of the piece.
#include "plugin/Interleave.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct Variant {
  const char* name;
  korvane::InterleaveFunction function;
  bool runs_here;
};
void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

class Interleave : public ::testing::TestWithParam<Variant> {};

TEST_P(Interleave, PairsEveryFrameInOrder) {
  if (!GetParam().runs_here) {
    GTEST_SKIP() << "this processor has no AVX";
  }
  constexpr float guard = -12345.0f;
  std::vector<uint32_t> lengths;
  for (uint32_t n = 0; n <= 40; ++n) {
    lengths.push_back(n);
  }
  lengths.push_back(16000);
  for (const uint32_t n : lengths) {
    SCOPED_TRACE("frames " + std::to_string(n));
    std::vector<float> left(n), right(n);
    for (uint32_t i = 0; i < n; ++i) {
      left[i] = static_cast<float>(i) + 0.5f;
      right[i] = -static_cast<float>(i) - 0.25f;
    }
    // One element of guard before and sixteen after the piece.
    std::vector<float> out(2 * n + 17, guard);
    GetParam().function(out.data() + 1, left.data(), right.data(), n);
    EXPECT_EQ(out.front(), guard);
    for (uint32_t i = 0; i < n; ++i) {
      ASSERT_EQ(out[1 + 2 * i], left[i]) << "frame " << i;
      ASSERT_EQ(out[2 + 2 * i], right[i]) << "frame " << i;
    }
    for (size_t k = 1 + 2 * n; k < out.size(); ++k) {
      EXPECT_EQ(out[k], guard) << "element " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Plugin, Interleave,
                         ::testing::Values(Variant{"Portable", korvane::interleave_portable, true},
                                           Variant{"Avx", korvane::interleave_avx, korvane::avx_available()}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
