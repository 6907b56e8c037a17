// Bounds-checked little- and big-endian reads from a byte range, for the
// decoders we write ourselves. A read past the end answers false and leaves
// the output alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "plat/result.h"

namespace pqz::codec {

class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : d_(data), n_(data ? size : 0) {}
  std::size_t size() const { return n_; }
  const std::uint8_t* data() const { return d_; }
  bool Has(std::size_t pos, std::size_t count) const { return pos <= n_ && count <= n_ - pos; }
  bool U8(std::size_t pos, std::uint32_t* v) const {
    if (!Has(pos, 1)) return false;
    *v = d_[pos];
    return true;
  }
  bool U16(std::size_t pos, std::uint32_t* v) const {
    if (!Has(pos, 2)) return false;
    *v = static_cast<std::uint32_t>(d_[pos] | d_[pos + 1] << 8);
    return true;
  }
  bool U32(std::size_t pos, std::uint32_t* v) const {
    if (!Has(pos, 4)) return false;
    *v = static_cast<std::uint32_t>(d_[pos]) | static_cast<std::uint32_t>(d_[pos + 1]) << 8 |
         static_cast<std::uint32_t>(d_[pos + 2]) << 16 | static_cast<std::uint32_t>(d_[pos + 3]) << 24;
    return true;
  }
  bool S32(std::size_t pos, std::int32_t* v) const {
    std::uint32_t u;
    if (!U32(pos, &u)) return false;
    *v = static_cast<std::int32_t>(u);
    return true;
  }

 private:
  const std::uint8_t* d_;
  std::size_t n_;
};

inline plat::Error Bad(const char* format, const std::string& what) {
  return plat::MakeError(ERROR_INVALID_DATA, std::string(format) + ": " + what);
}

// Appends little-endian values to a byte vector.
template <typename V>
void PutLE(V& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace pqz::codec
