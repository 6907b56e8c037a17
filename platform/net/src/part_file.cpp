// Partial downloads beside their target, and file hashes.
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "plat/file.h"
#include "plat/net.h"
#include "plat/path.h"
#include "plat/text.h"

namespace plat::net {

namespace {

constexpr char kPartSuffix[] = ".part";
constexpr char kValidatorSuffix[] = ".etag";
// A validator is a header value; anything longer is not one.
constexpr std::size_t kMaxValidator = 1024;

Error Errno(int e, const std::string& what, const std::string& path) {
  return MakeError(Win32ErrorFromErrno(e), what + " '" + path + "': " + std::strerror(e));
}

std::string ValidatorPath(std::string_view target) { return PartFile::PartPath(target) + kValidatorSuffix; }

}  // namespace

std::string PartFile::PartPath(std::string_view target) { return std::string(target) + kPartSuffix; }

PartFile::~PartFile() { Close(); }

// Opens without truncating, so bytes from an earlier run stay. Seeking to the end yields size_ and
// also places Append's first write behind those bytes. The caller then either goes on from size_
// or empties the file with Restart.
Status PartFile::Open(std::string_view target) {
  Close();
  target_ = std::string(target);
  const std::string path = PartPath(target);
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) return Errno(errno, "cannot open", path);
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  if (end < 0) {
    const int e = errno;
    Close();
    return Errno(e, "cannot seek in", path);
  }
  size_ = static_cast<std::uint64_t>(end);
  validator_.clear();
  if (size_ > 0) {
    auto stored = ReadFile(ValidatorPath(target_));
    // An unreadable, overlong or multi-line validator counts as none, since a header value cannot
    // span lines.
    if (stored && stored->size() <= kMaxValidator && stored->find('\n') == std::string::npos) validator_ = *stored;
  }
  return {};
}

// Empties the file for a body that starts at byte 0 and stores the validator that belongs to the
// new bytes. Needs a successful Open first.
Status PartFile::Restart(std::string_view validator) {
  const std::string path = PartPath(target_);
  if (fd_ < 0) return MakeError(ERROR_INVALID_HANDLE, "'" + path + "' is not open");
  if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return Errno(errno, "cannot empty", path);
  size_ = 0;
  // An overlong validator is dropped whole, because a shortened one would be a different value:
  // 1024 bytes are kept, 1025 give an empty string.
  validator_ = std::string(validator.substr(0, validator.size() <= kMaxValidator ? validator.size() : 0));
  if (validator_.find('\n') != std::string::npos) validator_.clear();
  const std::string vpath = ValidatorPath(target_);
  // Without a validator the stored one must go too, or the next Open would pair the new bytes with
  // the previous body's validator.
  if (validator_.empty()) {
    ::unlink(vpath.c_str());
    return {};
  }
  return WriteFileAtomic(vpath, validator_);
}

// write may take fewer bytes than asked, so the loop continues where it stopped. size_ grows with
// each write, so after an error it still counts what was written.
Status PartFile::Append(const void* data, std::size_t n) {
  const std::string path = PartPath(target_);
  if (fd_ < 0) return MakeError(ERROR_INVALID_HANDLE, "'" + path + "' is not open");
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return Errno(errno, "cannot write", path);
    }
    p += w;
    n -= static_cast<std::size_t>(w);
    size_ += static_cast<std::uint64_t>(w);
  }
  return {};
}

void PartFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Checks first and renames last, so a body that fails a check does not reach the target. A missing
// expected skips the size check, an empty hash the other one. A wrong size leaves the part file
// for more bytes; a wrong hash discards it, since appending cannot mend it.
Status PartFile::Commit(std::optional<std::uint64_t> expected, std::string_view sha256_hex) {
  Close();
  const std::string path = PartPath(target_);
  if (expected && size_ != *expected)
    return MakeError(ERROR_INVALID_DATA, "'" + path + "' holds " + std::to_string(size_) + " bytes, expected " +
                                             std::to_string(*expected));
  if (!sha256_hex.empty()) {
    auto sum = FileSha256(path);
    if (!sum) return sum.take_error();
    if (!EqualsNoCaseAscii(*sum, sha256_hex)) {
      Discard();
      return MakeError(23 /* ERROR_CRC */, "'" + path + "' has the SHA-256 " + *sum + ", expected " +
                                               std::string(sha256_hex));
    }
  }
  // Both names share a folder, so an existing target is replaced in one step. A failed rename
  // keeps the part file and its validator.
  if (::rename(path.c_str(), target_.c_str()) != 0) return Errno(errno, "cannot rename into place", path);
  ::unlink(ValidatorPath(target_).c_str());
  return {};
}

void PartFile::Discard() {
  Close();
  // Before the first Open there is no target, and the names built from an empty one would be bare
  // suffixes in the current directory.
  if (target_.empty()) return;
  ::unlink(PartPath(target_).c_str());
  ::unlink(ValidatorPath(target_).c_str());
  size_ = 0;
  validator_.clear();
}

// Reads in blocks of 1 MiB, so memory use does not grow with the file, and returns lower-case hex.
Result<std::string> FileSha256(std::string_view path) {
  const std::string p(path);
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Errno(errno, "cannot open", p);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    ::close(fd);
    return MakeError(ERROR_NOT_ENOUGH_MEMORY, "no SHA-256 context");
  }
  std::unique_ptr<unsigned char[]> block(new unsigned char[1 << 20]);
  for (;;) {
    const ssize_t n = ::read(fd, block.get(), 1 << 20);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return Errno(e, "cannot read", p);
    }
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), block.get(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &len);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

// The cheap size test comes first and spares hashing a file that cannot match. With an empty hash
// the size decides; a file that cannot be hashed does not match.
bool FileMatches(std::string_view path, std::uint64_t size, std::string_view sha256_hex) {
  auto actual = FileSize(path);
  if (!actual || *actual != size || !FileExists(path)) return false;
  if (sha256_hex.empty()) return true;
  auto sum = FileSha256(path);
  return sum && EqualsNoCaseAscii(*sum, sha256_hex);
}

}  // namespace plat::net
