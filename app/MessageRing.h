// A lock-free ring of whole messages between one writer thread and one
// reader thread: the JACK process thread on one side, the view's side on
// the other. Each message is its size (4 bytes) followed by its bytes; a
// message goes in whole or not at all and comes out whole. The storage is
// allocated once, by the constructor; push and pop never allocate, lock or
// call the system, so either end may be the audio thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace korvane::app {

class MessageRing {
 public:
  /// A ring of at least capacity bytes (rounded up to a power of two),
  /// framing included.
  explicit MessageRing(size_t capacity);

  MessageRing(const MessageRing&) = delete;
  MessageRing& operator=(const MessageRing&) = delete;

  /// Writer: appends size bytes of data as one message; false (and nothing
  /// written) when there is no room for all of it.
  bool push(const void* data, uint32_t size);
  /// Reader: the size of the next message, 0 when there is none.
  uint32_t peekSize() const;
  /// Reader: copies the next message into out (room bytes) and removes it;
  /// false when there is none or it does not fit, and then it stays.
  bool pop(void* out, size_t room);
  /// Reader: removes the next message unread; false when there is none.
  bool skip();

  /// The bytes the ring holds, framing included.
  size_t capacity() const { return size; }
  /// The longest message that can ever go in.
  size_t largestMessage() const { return size - sizeof(uint32_t); }

 private:
  void copyIn(size_t at, const void* from, size_t n);
  void copyOut(size_t at, void* to, size_t n) const;

  size_t size;  // a power of two
  std::unique_ptr<uint8_t[]> bytes;
  // Free-running byte counts: head is written by the writer only, tail by
  // the reader only; their difference is what the ring holds.
  alignas(64) std::atomic<size_t> head{0};
  alignas(64) std::atomic<size_t> tail{0};
};

}  // namespace korvane::app
