/*
 * Serves exact-length reads at arbitrary offsets of a regular file. ReadAt copies from the window
 * when it covers the whole range, refills it at the requested offset on a small miss, and passes a
 * larger miss to ReadDirect, leaving the window alone. Open has to succeed first, and Close drops
 * the descriptor and the window together.
 */
#include "source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace pqzjpg {
namespace {
constexpr std::size_t kWindow = 64 * 1024;
}

bool SourceFile::Open(std::string_view path) {
  Close();
  const std::string p(path);
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  size_ = static_cast<std::uint64_t>(st.st_size);
  window_len_ = 0;
  return true;
}

void SourceFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
  window_len_ = 0;
  std::vector<std::uint8_t>().swap(window_);
}

bool SourceFile::ReadDirect(std::uint64_t pos, void* out, std::size_t n) {
  auto* p = static_cast<std::uint8_t*>(out);
  while (n > 0) {
    const ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(pos));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    pos += static_cast<std::uint64_t>(got);
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

bool SourceFile::ReadAt(std::uint64_t pos, void* out, std::size_t n) {
  // Comparing n with size_ - pos avoids the overflow that pos + n could have.
  if (fd_ < 0 || pos > size_ || n > size_ - pos) return false;
  if (n == 0) return true;
  if (pos >= window_pos_ && pos - window_pos_ + n <= window_len_) {
    std::memcpy(out, window_.data() + (pos - window_pos_), n);
    return true;
  }
  // Above 16 KiB a read goes straight into the caller's buffer, so n always fits in the window
  // below.
  if (n > kWindow / 4) return ReadDirect(pos, out, n);
  window_.resize(kWindow);
  const std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, size_ - pos));
  // Emptied before the refill, since a failed read may have overwritten part of the buffer.
  window_len_ = 0;
  if (!ReadDirect(pos, window_.data(), len)) return false;
  window_pos_ = pos;
  window_len_ = len;
  std::memcpy(out, window_.data(), n);
  return true;
}

}  // namespace pqzjpg
