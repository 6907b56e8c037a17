// Reads an input stream in pieces of a fixed length through a caller's ring
// buffer of m_iSize bytes, refilled one half at a time. Errors are thrown as
// std::runtime_error.
#pragma once
#include <cstdint>
#include <istream>

namespace qmz_crypto {

class CCrypto_DoubleBuffering {
 public:
  // buffer has m_iSize bytes (an even number); default_len lies in
  // 1..m_iSize/2; in must be open and good. Reads the first half at once.
  CCrypto_DoubleBuffering(std::istream& in, std::uint8_t* buffer, int m_iSize, int default_len);

  // Copies the next len bytes (-1: the default length; else 1..m_iSize/2)
  // into dest and returns their number: len, fewer at the end of the input,
  // 0 on every call after that.
  int GetData(std::uint8_t* dest, int len = -1);

 private:
  void FillHalf();

  std::istream& in_;
  std::uint8_t* buffer_;
  int size_;
  int half_;
  int default_len_;
  int pos_ = 0;        // read position in the buffer
  int valid_ = 0;      // unread bytes from pos_ on (wrapping)
  int next_half_ = 0;  // 0: fill the first half next, 1: the second
  bool at_end_ = false;
};

}  // namespace qmz_crypto
