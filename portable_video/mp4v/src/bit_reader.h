// Reads a byte string most significant bit first through a 64-bit cache.
// Past the end of the data it reads zero bits, so decoding never leaves the
// data; overran() says whether it went past the end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mp4v {

class BitReader {
 public:
  BitReader() = default;
  BitReader(const uint8_t* data, size_t size) { Reset(data, size); }

  void Reset(const uint8_t* data, size_t size) {
    data_ = data;
    size_ = size;
    Seek(0);
  }

  // Moves to a byte offset (may lie past the end: zero bits follow).
  void Seek(size_t byte) {
    pos_ = byte;
    cache_ = 0;
    count_ = 0;
    Refill();
  }

  // Makes at least 57 bits available.
  inline void Refill() {
    if (pos_ + 8 <= size_) {
      uint64_t v;
      std::memcpy(&v, data_ + pos_, 8);
      v = __builtin_bswap64(v);
      cache_ |= v >> count_;
      pos_ += (63 - count_) >> 3;
      count_ |= 56;
    } else {
      RefillSlow();
    }
  }

  // The next n bits (1 <= n <= 32) without consuming them; needs n available.
  inline uint32_t Peek(int n) const { return static_cast<uint32_t>(cache_ >> (64 - n)); }
  inline uint64_t cache() const { return cache_; }
  inline void Skip(int n) {
    cache_ <<= n;
    count_ -= n;
  }
  // Reads n bits (0 <= n <= 32), refilling first.
  inline uint32_t Read(int n) {
    if (n == 0) return 0;
    if (count_ < n) Refill();
    const uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  inline uint32_t Bit() { return Read(1); }

  // Bits consumed from the start of the data.
  size_t position() const { return pos_ * 8 - static_cast<size_t>(count_); }
  size_t size() const { return size_; }
  bool overran() const { return position() > size_ * 8; }
  const uint8_t* data() const { return data_; }
  // Bits to the next byte boundary (0-7).
  int misalignment() const { return count_ & 7; }
  void AlignToByte() { Skip(count_ & 7); }

 private:
  void RefillSlow() {
    while (count_ <= 56) {
      const uint64_t byte = pos_ < size_ ? data_[pos_] : 0;
      cache_ |= byte << (56 - count_);
      ++pos_;
      count_ += 8;
    }
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;      // next byte to load
  uint64_t cache_ = 0;  // unread bits, most significant first
  int count_ = 0;       // valid bits in the cache
};

}  // namespace mp4v
