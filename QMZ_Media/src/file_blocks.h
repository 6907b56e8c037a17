// A file read through a few cached blocks: the small reads a tag parser
// makes back and forth cost no system call each.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace QMZ::Media {

class FileBlocks {
 public:
  // Reads from the open descriptor fd (not owned), whose size is size bytes;
  // the descriptor's own position is neither used nor moved.
  FileBlocks(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  FileBlocks(const FileBlocks&) = delete;
  FileBlocks& operator=(const FileBlocks&) = delete;

  std::uint64_t size() const { return size_; }
  // Copies up to n bytes at offset into out; fewer at the end of the file or
  // when the file cannot be read there.
  size_t Read(std::uint64_t offset, void* out, size_t n);
  // The byte at offset; -1 past the end or on a read error.
  int At(std::uint64_t offset);

 private:
  static constexpr size_t kBlockSize = 32 * 1024;
  static constexpr int kBlocks = 4;
  struct Block {
    std::uint64_t index = ~std::uint64_t(0);
    size_t length = 0;
    unsigned use = 0;
    std::unique_ptr<unsigned char[]> data;
  };
  // The cached block of that index, read when it is not cached; null when it
  // cannot be read.
  const Block* Get(std::uint64_t index);

  int fd_;
  std::uint64_t size_;
  unsigned clock_ = 0;
  Block blocks_[kBlocks];
};

}  // namespace QMZ::Media
