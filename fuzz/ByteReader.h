// Reads a fuzz input front to back; past its end every read yields zeros,
// so a short input is simply one whose later choices are all 0.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace korvane::fuzz {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data(data), size(size) {}

  /// True while unread bytes remain.
  bool more() const { return offset < size; }
  /// Bytes not read yet.
  size_t left() const { return size - offset; }

  /// The next byte.
  uint8_t u8() {
    uint8_t v = 0;
    take(&v, 1);
    return v;
  }
  /// The next two bytes, little-endian.
  uint16_t u16() {
    uint8_t b[2] = {};
    take(b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
  }
  /// The next four bytes, little-endian.
  uint32_t u32() {
    const uint32_t low = u16();
    return low | (static_cast<uint32_t>(u16()) << 16);
  }
  /// Copies up to n bytes into out, zero-filling what the input lacks.
  void take(void* out, size_t n) {
    const size_t have = std::min(n, left());
    if (have > 0) {
      std::memcpy(out, data + offset, have);
    }
    std::memset(static_cast<uint8_t*>(out) + have, 0, n - have);
    offset += have;
  }
  /// The next n bytes in place (n no more than left()).
  const uint8_t* span(size_t n) {
    const uint8_t* p = data + offset;
    offset += n;
    return p;
  }

 private:
  const uint8_t* data;
  size_t size;
  size_t offset = 0;
};

}  // namespace korvane::fuzz
