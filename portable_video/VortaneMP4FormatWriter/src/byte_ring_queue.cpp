/*
 * Keeps bytes in a fixed circular buffer under one lock, with count_ telling a full ring from an
 * empty one, since read_ equals write_ in both. Put stores what fits and reports it, while Take
 * and Peek deliver all n bytes or none, sharing CopyOut for the wrapped copy.
 */
#include "byte_ring_queue.h"
#include <algorithm>
#include <cstring>

namespace vortane {

bool ByteRingQueue::Allocate(size_t capacity) {
  std::lock_guard<std::mutex> g(mutex_);
  try {
    buffer_.assign(capacity, 0);
  } catch (const std::bad_alloc&) {
    buffer_.clear();
    return false;
  }
  read_ = write_ = 0;
  count_ = 0;
  return true;
}

void ByteRingQueue::Reset() {
  std::lock_guard<std::mutex> g(mutex_);
  read_ = write_ = 0;
  count_ = 0;
}

size_t ByteRingQueue::Put(const BYTE* data, size_t n) {
  std::lock_guard<std::mutex> g(mutex_);
  const size_t cap = buffer_.size();
  if (cap == 0) return 0;
  if (count_ == 0 && read_ == 0 && n < cap) write_ = 0;
  const size_t keep = std::min(n, cap - count_);
  // With capacity 10, write_ 8 and 5 bytes to keep, 2 go at the end and 3 at the start, leaving
  // write_ at 3.
  const size_t first = std::min(keep, cap - write_);
  std::memcpy(buffer_.data() + write_, data, first);
  std::memcpy(buffer_.data(), data + first, keep - first);
  write_ = (write_ + keep) % cap;
  count_ += keep;
  return keep;
}

// The caller holds mutex_, which is not recursive, and has checked that n bytes are held.
void ByteRingQueue::CopyOut(BYTE* dst, size_t n) {
  const size_t cap = buffer_.size();
  const size_t first = std::min(n, cap - read_);
  std::memcpy(dst, buffer_.data() + read_, first);
  std::memcpy(dst + first, buffer_.data(), n - first);
}

size_t ByteRingQueue::Take(BYTE* dst, size_t n) {
  std::lock_guard<std::mutex> g(mutex_);
  if (count_ < n || buffer_.empty()) return 0;
  CopyOut(dst, n);
  read_ = (read_ + n) % buffer_.size();
  count_ -= n;
  return n;
}

bool ByteRingQueue::Peek(BYTE* dst, size_t n) {
  std::lock_guard<std::mutex> g(mutex_);
  if (count_ < n || buffer_.empty()) return false;
  CopyOut(dst, n);
  return true;
}

}  // namespace vortane
