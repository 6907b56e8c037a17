/*
 * Hands out an input stream in short pieces through a ring buffer supplied by the caller. The
 * constructor checks its arguments and loads the first half; after that GetData refills alternate
 * halves whenever fewer bytes wait than were asked for, then copies from the read position,
 * wrapping at the end. A short or empty result marks the end for good.
 */
#include "core/double_buffering.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace qmz_crypto {

CCrypto_DoubleBuffering::CCrypto_DoubleBuffering(std::istream& in, std::uint8_t* buffer,
                                                 int m_iSize, int default_len)
    : in_(in), buffer_(buffer), size_(m_iSize), half_(m_iSize / 2), default_len_(default_len) {
  if (m_iSize % 2 != 0)
    throw std::runtime_error("CCrypto_DoubleBuffering: m_iSize should be Even Number!");
  const auto* file = dynamic_cast<const std::ifstream*>(&in);
  if (!in.good() || in.rdbuf() == nullptr || (file != nullptr && !file->is_open()))
    throw std::runtime_error("CCrypto_DoubleBuffering: Referenced File not Opened or in Bad State!");
  if (buffer == nullptr || default_len < 1 || default_len > half_)
    throw std::runtime_error("CCrypto_DoubleBuffering: Illegal Construction Data!");
  FillHalf();
}

void CCrypto_DoubleBuffering::FillHalf() {
  in_.read(reinterpret_cast<char*>(buffer_ + next_half_ * half_), half_);
  valid_ += static_cast<int>(in_.gcount());
  next_half_ ^= 1;
}

int CCrypto_DoubleBuffering::GetData(std::uint8_t* dest, int len) {
  if (len == -1) len = default_len_;
  if (len < 1 || len > half_)
    throw std::runtime_error("CCrypto_DoubleBuffering::GetData(): Illegal iDataLen!");
  if (at_end_) return 0;
  // The half to be refilled holds only bytes already handed out, because
  // fewer than len <= half bytes are waiting when it is refilled.
  while (valid_ < len && in_.good()) FillHalf();
  // Running into the end of the input also stops the loop above but is no error; the bytes still
  // waiting are handed out.
  if (in_.bad()) throw std::runtime_error("CCrypto_DoubleBuffering: Referenced File not Opened or in Bad State!");
  const int n = valid_ < len ? valid_ : len;
  // With size_ 16, pos_ 13 and n 5, three bytes come from 13..15 and two from the start.
  const int first = n < size_ - pos_ ? n : size_ - pos_;
  std::memcpy(dest, buffer_ + pos_, static_cast<std::size_t>(first));
  std::memcpy(dest + first, buffer_, static_cast<std::size_t>(n - first));
  pos_ = (pos_ + n) % size_;
  valid_ -= n;
  if (n < len) at_end_ = true;
  return n;
}

}  // namespace qmz_crypto
