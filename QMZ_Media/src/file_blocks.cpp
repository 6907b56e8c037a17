/*
 * Serves reads from 32 KiB blocks held in a four-entry cache. Read splits a request at block
 * boundaries and asks Get for each piece; At is a one-byte Read. Get answers from the cache or
 * overwrites the least recently used entry, so a block pointer holds only until the next call of
 * Get.
 */
#include "file_blocks.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace QMZ::Media {

const FileBlocks::Block* FileBlocks::Get(std::uint64_t index) {
  Block* victim = &blocks_[0];
  for (Block& b : blocks_) {
    if (b.index == index) {
      b.use = ++clock_;
      return &b;
    }
    if (b.use < victim->use) victim = &b;
  }
  const std::uint64_t start = index * kBlockSize;
  if (start >= size_) return nullptr;
  if (!victim->data) victim->data = std::make_unique<unsigned char[]>(kBlockSize);
  const size_t want = size_ - start < kBlockSize ? static_cast<size_t>(size_ - start) : kBlockSize;
  size_t got = 0;
  while (got < want) {
    const ssize_t n = ::pread(fd_, victim->data.get() + got, want - got, static_cast<off_t>(start + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  // The victim keeps its old index up to here, and with nothing read its bytes are untouched, so
  // the block it held stays usable after a failed read.
  if (got == 0) return nullptr;
  victim->index = index;
  victim->length = got;
  victim->use = ++clock_;
  return victim;
}

size_t FileBlocks::Read(std::uint64_t offset, void* out, size_t n) {
  auto* dest = static_cast<unsigned char*>(out);
  size_t done = 0;
  while (done < n && offset < size_) {
    const Block* b = Get(offset / kBlockSize);
    const size_t within = static_cast<size_t>(offset % kBlockSize);
    if (!b || within >= b->length) break;
    // For 16 bytes at offset 32760 the first round takes 32768 - 32760 = 8 and the second takes
    // the other 8 from block 1.
    size_t take = b->length - within;
    if (take > n - done) take = n - done;
    std::memcpy(dest + done, b->data.get() + within, take);
    done += take;
    offset += take;
    if (b->length < kBlockSize) break;  // the file ended early
  }
  return done;
}

int FileBlocks::At(std::uint64_t offset) {
  unsigned char c;
  return Read(offset, &c, 1) == 1 ? c : -1;
}

}  // namespace QMZ::Media
