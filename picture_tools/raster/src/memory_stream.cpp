/*
 * Keeps a growable byte buffer with a single position shared by reading and writing, so written
 * data must be sought back to before it can be read.
 */
#include "picture_tools/memory_stream.h"

#include <algorithm>
#include <cstring>
#include "plat/file.h"

namespace pqz {

void MemoryStream::SetSize(std::size_t size) {
  bytes_.resize(size);
  pos_ = std::min(pos_, size);
}

std::size_t MemoryStream::Read(void* out, std::size_t n) {
  if (pos_ >= bytes_.size()) return 0;
  const std::size_t count = std::min(n, bytes_.size() - pos_);
  std::memcpy(out, bytes_.data() + pos_, count);
  pos_ += count;
  return count;
}

void MemoryStream::Write(const void* data, std::size_t n) {
  if (n == 0) return;
  // Grows by the overhang alone: 4 bytes written at position 8 of 10 make the size 12.
  if (pos_ + n > bytes_.size()) bytes_.resize(pos_ + n);
  std::memcpy(bytes_.data() + pos_, data, n);
  pos_ += n;
}

plat::Status MemoryStream::LoadFromFile(std::string_view path) {
  auto r = plat::ReadFileBytes(path);
  // A failed read leaves the old content and position.
  if (!r) return r.take_error();
  bytes_ = std::move(r.value());
  pos_ = 0;
  return {};
}

plat::Status MemoryStream::SaveToFile(std::string_view path) const {
  return plat::WriteFileAtomic(path, bytes_.data(), bytes_.size());
}

}  // namespace pqz
