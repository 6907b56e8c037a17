// A growable byte stream in memory with a read/write position, the form in
// which pictures and encoded data are handed between the picture tool and the
// JPEG metadata tool. Writing past the end grows the stream; reading past the
// end reads what is there. Not thread-safe; one owner at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>
#include "plat/result.h"

namespace pqz {

class MemoryStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::size_t size() const { return bytes_.size(); }
  std::size_t position() const { return pos_; }
  // Moves the position; a position past the end is allowed (a later write
  // fills the gap with zero bytes).
  void Seek(std::size_t pos) { pos_ = pos; }
  // Cuts or extends (with zero bytes) the stream; the position stays unless it
  // would lie past the new end.
  void SetSize(std::size_t size);
  void Clear() { bytes_.clear(); pos_ = 0; }

  // Reads at most n bytes from the position; returns how many were read.
  std::size_t Read(void* out, std::size_t n);
  // Writes n bytes at the position, growing the stream as needed.
  void Write(const void* data, std::size_t n);
  void Write(std::string_view s) { Write(s.data(), s.size()); }
  void WriteByte(std::uint8_t b) { Write(&b, 1); }

  const std::uint8_t* data() const { return bytes_.data(); }
  std::uint8_t* data() { return bytes_.data(); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t> TakeBytes() { pos_ = 0; return std::move(bytes_); }

  // Replaces the content with the file's bytes; the position becomes 0.
  plat::Status LoadFromFile(std::string_view path);
  // Writes the whole content to path through a temporary file in the same
  // folder and a rename, so the old file stays intact when writing fails.
  plat::Status SaveToFile(std::string_view path) const;

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace pqz
