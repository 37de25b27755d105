// The ring between JACK's process thread and the view's side: messages come
// out whole and in order across the wrap, a message goes in whole or not at
// all, a reader's short buffer leaves the message where it was, and a
// writer and a reader on two threads never see a torn or reordered message.
#include "app/MessageRing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

using korvane::app::MessageRing;

namespace {

std::vector<uint8_t> message(uint32_t size, uint8_t seed) {
  std::vector<uint8_t> m(size);
  std::iota(m.begin(), m.end(), seed);
  return m;
}

TEST(MessageRing, CapacityIsAPowerOfTwo) {
  EXPECT_EQ(MessageRing(1000).capacity(), 1024u);
  EXPECT_EQ(MessageRing(1024).capacity(), 1024u);
  EXPECT_EQ(MessageRing(1024).largestMessage(), 1020u);
}

TEST(MessageRing, MessagesComeOutWholeAndInOrderAcrossTheWrap) {
  MessageRing ring(64);
  std::vector<uint8_t> out(64);
  // 4 + 21 bytes a message: the frames and the bodies land across the end.
  for (uint8_t round = 0; round < 40; ++round) {
    const auto a = message(21, round);
    const auto b = message(13, static_cast<uint8_t>(round + 100));
    ASSERT_TRUE(ring.push(a.data(), 21));
    ASSERT_TRUE(ring.push(b.data(), 13));
    ASSERT_EQ(ring.peekSize(), 21u);
    ASSERT_TRUE(ring.pop(out.data(), out.size()));
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 21), a);
    ASSERT_EQ(ring.peekSize(), 13u);
    ASSERT_TRUE(ring.pop(out.data(), out.size()));
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 13), b);
  }
  EXPECT_EQ(ring.peekSize(), 0u);
  EXPECT_FALSE(ring.pop(out.data(), out.size()));
  EXPECT_FALSE(ring.skip());
}

TEST(MessageRing, AMessageGoesInWholeOrNotAtAll) {
  MessageRing ring(64);
  const auto big = message(40, 1);
  const auto rest = message(17, 2);  // 4 + 40 + 4 + 17 = 65: one byte too many
  ASSERT_TRUE(ring.push(big.data(), 40));
  EXPECT_FALSE(ring.push(rest.data(), 17));
  EXPECT_TRUE(ring.push(rest.data(), 16));
  EXPECT_FALSE(ring.push(rest.data(), 0)) << "even an empty message needs its frame";
  const auto huge = message(61, 3);
  MessageRing empty(64);
  EXPECT_FALSE(empty.push(huge.data(), 61));
  EXPECT_TRUE(empty.push(huge.data(), 60));

  std::vector<uint8_t> out(64);
  ASSERT_TRUE(ring.pop(out.data(), out.size()));
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 40), big);
  ASSERT_TRUE(ring.pop(out.data(), out.size()));
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 16),
            std::vector<uint8_t>(rest.begin(), rest.begin() + 16));
  EXPECT_EQ(ring.peekSize(), 0u);
}

TEST(MessageRing, AShortBufferLeavesTheMessageAndSkipDropsIt) {
  MessageRing ring(128);
  const auto a = message(30, 5);
  const auto b = message(8, 9);
  ASSERT_TRUE(ring.push(a.data(), 30));
  ASSERT_TRUE(ring.push(b.data(), 8));
  std::vector<uint8_t> out(29, 0xee);
  EXPECT_FALSE(ring.pop(out.data(), out.size()));
  EXPECT_EQ(out, std::vector<uint8_t>(29, 0xee)) << "nothing copied";
  EXPECT_EQ(ring.peekSize(), 30u);
  EXPECT_TRUE(ring.skip());
  ASSERT_EQ(ring.peekSize(), 8u);
  ASSERT_TRUE(ring.pop(out.data(), out.size()));
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8), b);
}

TEST(MessageRing, AWriterAndAReaderOnTwoThreadsSeeEveryMessageIntactAndInOrder) {
  MessageRing ring(4096);
  constexpr uint32_t kMessages = 200000;
  std::thread writer([&ring] {
    std::vector<uint32_t> m(64);
    for (uint32_t i = 0; i < kMessages; ++i) {
      // A length of 1 to 64 words, every word the message's number.
      const uint32_t words = 1 + i % 64;
      std::fill(m.begin(), m.begin() + words, i);
      while (!ring.push(m.data(), words * 4)) {
        std::this_thread::yield();
      }
    }
  });
  std::vector<uint32_t> out(64);
  uint32_t next = 0;
  uint32_t torn = 0;
  while (next < kMessages) {
    const uint32_t size = ring.peekSize();
    if (size == 0) {
      std::this_thread::yield();
      continue;
    }
    ASSERT_TRUE(ring.pop(out.data(), out.size() * 4));
    ASSERT_EQ(size, (1 + next % 64) * 4) << "message " << next;
    for (uint32_t w = 0; w < size / 4; ++w) {
      torn += out[w] != next ? 1 : 0;
    }
    ++next;
  }
  writer.join();
  EXPECT_EQ(torn, 0u);
  EXPECT_EQ(ring.peekSize(), 0u);
}

}  // namespace
