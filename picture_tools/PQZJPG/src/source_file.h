// Positioned reads from a picture file, with a small read-ahead window so the
// many 2- to 12-byte reads of the marker walk and the IFD readers cost few
// system calls. Not thread-safe.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pqzjpg {

class SourceFile {
 public:
  SourceFile() = default;
  ~SourceFile() { Close(); }
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;

  // Opens a regular file for reading (never blocks on a FIFO or device).
  bool Open(std::string_view path);
  void Close();
  bool is_open() const { return fd_ >= 0; }
  std::uint64_t size() const { return size_; }

  // Reads exactly n bytes at pos. False when the range runs past the end of
  // the file or the read fails; out is then unspecified.
  bool ReadAt(std::uint64_t pos, void* out, std::size_t n);

 private:
  bool ReadDirect(std::uint64_t pos, void* out, std::size_t n);

  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::vector<std::uint8_t> window_;
  std::uint64_t window_pos_ = 0;
  std::size_t window_len_ = 0;
};

}  // namespace pqzjpg
