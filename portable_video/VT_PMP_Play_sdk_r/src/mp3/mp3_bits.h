// A most-significant-bit-first reader that refills 64 bits at a time. A refill
// loads 8 bytes from up to 8 bytes past the last bit consumed, so the buffer
// must hold 16 readable bytes past it; the decoder pads its buffers for that.
#pragma once
#include <cstdint>
#include <cstring>

namespace mp3 {

class BitReader {
 public:
  BitReader(const uint8_t* base, int bit_position) : base_(base), ptr_(base + (bit_position >> 3)) {
    Refill();
    Skip(bit_position & 7);
  }
  // After Refill() at least 56 bits may be taken before the next one.
  void Refill() {
    uint64_t v;
    std::memcpy(&v, ptr_, 8);
    cache_ |= __builtin_bswap64(v) >> count_;
    ptr_ += (63 - count_) >> 3;
    count_ |= 56;
  }
  // Bits that may be taken before the next Refill().
  int Available() const { return count_; }
  // n from 1 to 32.
  uint32_t Peek(int n) const { return static_cast<uint32_t>(cache_ >> (64 - n)); }
  void Skip(int n) {
    cache_ <<= n;
    count_ -= n;
  }
  // n from 0 to 32.
  uint32_t Get(int n) {
    if (n == 0) return 0;
    const uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  uint32_t Bit() { return Get(1); }
  int Position() const { return static_cast<int>(ptr_ - base_) * 8 - count_; }

 private:
  const uint8_t* base_;
  const uint8_t* ptr_;
  uint64_t cache_ = 0;
  int count_ = 0;  // valid bits at the top of cache_
};

}  // namespace mp3
