/*
 * Moves messages between two threads through a byte array, using two counters that only grow. The
 * writer copies the size and the bytes in and then advances head; the reader copies them out and
 * then advances tail. Each side publishes its counter with a release store that the other reads
 * with acquire, so bytes are visible before the count that covers them.
 */
#include "app/MessageRing.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace korvane::app {

// A capacity of 100 becomes 128, and the least is 8. The member size has to stay declared before
// bytes, whose allocation uses it.
MessageRing::MessageRing(size_t capacity)
    : size(std::bit_ceil(std::max<size_t>(capacity, 2 * sizeof(uint32_t)))),
      bytes(std::make_unique<uint8_t[]>(size)) {}

void MessageRing::copyIn(size_t at, const void* from, size_t n) {
  // The mask works because size is a power of two. With size 16, at 30 and n 5, the offset is 14:
  // two bytes go to the end and three to the start.
  const size_t offset = at & (size - 1);
  const size_t first = std::min(n, size - offset);
  std::memcpy(bytes.get() + offset, from, first);
  std::memcpy(bytes.get(), static_cast<const uint8_t*>(from) + first, n - first);
}

void MessageRing::copyOut(size_t at, void* to, size_t n) const {
  const size_t offset = at & (size - 1);
  const size_t first = std::min(n, size - offset);
  std::memcpy(to, bytes.get() + offset, first);
  std::memcpy(static_cast<uint8_t*>(to) + first, bytes.get(), n - first);
}

bool MessageRing::push(const void* data, uint32_t n) {
  const size_t w = head.load(std::memory_order_relaxed);
  const size_t r = tail.load(std::memory_order_acquire);
  const size_t free = size - (w - r);
  if (size_t{n} + sizeof(uint32_t) > free) {
    return false;
  }
  copyIn(w, &n, sizeof n);
  copyIn(w + sizeof n, data, n);
  head.store(w + sizeof n + n, std::memory_order_release);
  return true;
}

uint32_t MessageRing::peekSize() const {
  const size_t r = tail.load(std::memory_order_relaxed);
  const size_t w = head.load(std::memory_order_acquire);
  if (w == r) {
    return 0;
  }
  uint32_t n = 0;
  copyOut(r, &n, sizeof n);
  return n;
}

bool MessageRing::pop(void* out, size_t room) {
  const size_t r = tail.load(std::memory_order_relaxed);
  const size_t w = head.load(std::memory_order_acquire);
  if (w == r) {
    return false;
  }
  uint32_t n = 0;
  copyOut(r, &n, sizeof n);
  if (n > room) {
    return false;
  }
  copyOut(r + sizeof n, out, n);
  // Stored after the copy, since it lets the writer reuse these bytes.
  tail.store(r + sizeof n + n, std::memory_order_release);
  return true;
}

bool MessageRing::skip() {
  const size_t r = tail.load(std::memory_order_relaxed);
  const size_t w = head.load(std::memory_order_acquire);
  if (w == r) {
    return false;
  }
  uint32_t n = 0;
  copyOut(r, &n, sizeof n);
  tail.store(r + sizeof n + n, std::memory_order_release);
  return true;
}

}  // namespace korvane::app
