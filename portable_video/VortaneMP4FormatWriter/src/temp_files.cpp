/*
 * Handles the disk side of a conversion: a private folder, nameless scratch files in it, and the
 * output file that replaces its target on Commit. Reads and writes pass explicit offsets, so the
 * descriptors' file positions play no part. Interrupted calls are repeated and short transfers
 * continued until the whole request is done or fails.
 */
#include "temp_files.h"
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>
#include <sys/stat.h>
#include <cerrno>
#include <cstring>
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/text.h"

namespace vortane {

namespace {

plat::Error ErrnoError(int err, const std::string& what) {
  return plat::MakeError(plat::Win32ErrorFromErrno(err), what + ": " + std::strerror(err));
}

}  // namespace

PrivateFolder::~PrivateFolder() {
  if (!path_.empty()) (void)plat::DeleteFolderTree(path_);
}

plat::Status PrivateFolder::Create(const std::string& root) {
  // One folder per object: a second call keeps the existing one.
  if (!path_.empty()) return plat::Status();
  const std::string base = root.empty() ? plat::TempFolder() : root;
  PLAT_TRY(plat::CreateFolders(base));
  // mkdir both tests and claims the name in one step. Only a name already taken is worth another
  // try; any other error would repeat, so it ends the loop.
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::string candidate = plat::Join(base, plat::Format("vor_temp.%d.%u", static_cast<int>(::getpid()),
                                                          static_cast<unsigned>(::random())));
    if (::mkdir(candidate.c_str(), 0700) == 0) {
      path_ = candidate;
      return plat::Status();
    }
    if (errno != EEXIST) return ErrnoError(errno, "cannot create a temporary folder in '" + base + "'");
  }
  return plat::MakeError(ERROR_FILE_EXISTS, "no free temporary folder name in '" + base + "'");
}

UnnamedFile::~UnnamedFile() { Close(); }

// The source's descriptor is set to -1, so that its destructor does not close the file now owned
// here.
UnnamedFile::UnnamedFile(UnnamedFile&& o) noexcept : fd_(o.fd_), size_(o.size_), name_(std::move(o.name_)) { o.fd_ = -1; }

UnnamedFile& UnnamedFile::operator=(UnnamedFile&& o) noexcept {
  if (this != &o) {
    Close();
    fd_ = o.fd_;
    size_ = o.size_;
    name_ = std::move(o.name_);
    o.fd_ = -1;
  }
  return *this;
}

plat::Status UnnamedFile::Create(const std::string& folder, const std::string& name) {
  Close();
  const std::string path = plat::Join(folder, name);
  // O_EXCL refuses an existing file or link of that name, and O_CLOEXEC keeps the descriptor from
  // programs started later.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd_ < 0) return ErrnoError(errno, "cannot create the temporary file '" + path + "'");
  ::unlink(path.c_str());
  size_ = 0;
  name_ = name;
  return plat::Status();
}

void UnnamedFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

// size_ grows only after all pieces are written, so ReadAt never sees part of an append.
plat::Status UnnamedFile::Append(const void* a, size_t na, const void* b, size_t nb, const void* c, size_t nc) {
  if (fd_ < 0) return plat::MakeError(ERROR_INVALID_HANDLE, "temporary file '" + name_ + "' is not open");
  iovec v[3] = {{const_cast<void*>(a), na}, {const_cast<void*>(b), nb}, {const_cast<void*>(c), nc}};
  int count = c ? 3 : (b ? 2 : 1);
  size_t total = na + nb + nc, done = 0;
  while (done < total) {
    ssize_t w = ::pwritev(fd_, v, count, static_cast<off_t>(size_ + done));
    if (w < 0) {
      if (errno == EINTR) continue;
      // Saved first, because ftruncate may overwrite errno.
      const int e = errno;
      // A partial record would confuse the reader: it is cut off again.
      if (::ftruncate(fd_, static_cast<off_t>(size_)) != 0) {
      }
      return ErrnoError(e, "cannot write the temporary file '" + name_ + "'");
    }
    done += static_cast<size_t>(w);
    // Move past what was written (a short write is rare: regular files).
    size_t skip = static_cast<size_t>(w);
    // Drops the finished pieces and trims the one cut short. With pieces of 12 and 100 bytes and
    // 50 written, the first goes, and the second starts 38 bytes in with 62 left.
    int k = 0;
    while (k < count && skip >= v[k].iov_len) {
      skip -= v[k].iov_len;
      ++k;
    }
    for (int m = 0; m < count - k; ++m) v[m] = v[m + k];
    count -= k;
    if (count > 0) {
      v[0].iov_base = static_cast<char*>(v[0].iov_base) + skip;
      v[0].iov_len -= skip;
    }
  }
  size_ += total;
  return plat::Status();
}

// The whole range must lie within size_; a request that runs past the end fails instead of
// returning fewer bytes.
bool UnnamedFile::ReadAt(uint64_t offset, void* dst, size_t n) const {
  if (fd_ < 0 || offset + n > size_) return false;
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd_, static_cast<char*>(dst) + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    // Zero means that the file is shorter than size_ says, so it counts as a failure and not as a
    // reason to try again.
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

plat::Result<std::vector<uint8_t>> UnnamedFile::ReadAll() const {
  std::vector<uint8_t> data(static_cast<size_t>(size_));
  if (!data.empty() && !ReadAt(0, data.data(), data.size()))
    return plat::MakeError(ERROR_CANTREAD, "cannot read back the temporary file '" + name_ + "'");
  return data;
}

plat::Status OutputFile::Open(const std::string& target) {
  failed_ = false;
  end_ = 0;
  return file_.Open(target);
}

plat::Status OutputFile::WriteAt(uint64_t offset, const void* data, size_t n) {
  // After one failed write the file may have a hole, so later writes return the same error and
  // Commit discards the file.
  if (failed_) return error_;
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::pwrite(file_.fd(), p + done, n - done, static_cast<off_t>(offset + done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      failed_ = true;
      // A write of zero bytes sets no errno; it is reported as a full disk.
      error_ = ErrnoError(w < 0 ? errno : ENOSPC, "cannot write '" + file_.target() + "'");
      return error_;
    }
    done += static_cast<size_t>(w);
  }
  // Rewriting earlier bytes leaves end_ alone, so a later Append still goes to the end.
  if (offset + n > end_) end_ = offset + n;
  return plat::Status();
}

plat::Status OutputFile::Commit() {
  if (failed_) {
    file_.Abandon();
    return error_;
  }
  return file_.Commit();
}

}  // namespace vortane
