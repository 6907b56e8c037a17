// A fixed-size byte ring with one lock: the audio stage queues PCM here and
// takes it out in whole encoder blocks, and re-cuts the encoder's output
// into MP3 frames through a second one.
// Put and Take hold the queue's lock for their whole length; Count and Free
// read without it (one reader: Take finds at least what Count said).
#pragma once
#include <atomic>
#include <mutex>
#include <vector>
#include "plat/types.h"

namespace vortane {

class ByteRingQueue {
 public:
  // Allocates room for `capacity` bytes and empties the queue.
  bool Allocate(size_t capacity);
  // Empties the queue.
  void Reset();
  // Appends min(n, free room) bytes and answers how many were kept; a caller
  // that must lose nothing puts the rest after taking some out.
  size_t Put(const BYTE* data, size_t n);
  // Takes exactly n bytes (the oldest) into dst and answers n, or takes
  // nothing and answers 0 when fewer are held.
  size_t Take(BYTE* dst, size_t n);
  // The first n held bytes without taking them; false when fewer are held.
  bool Peek(BYTE* dst, size_t n);
  size_t Count() const { return count_.load(); }
  size_t Free() const { return buffer_.size() - count_.load(); }
  size_t capacity() const { return buffer_.size(); }

 private:
  void CopyOut(BYTE* dst, size_t n);

  std::mutex mutex_;
  std::vector<BYTE> buffer_;
  size_t read_ = 0, write_ = 0;  // guarded by mutex_
  std::atomic<size_t> count_{0};
};

}  // namespace vortane
