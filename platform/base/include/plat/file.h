// Files and folders. Sizes are 64-bit. Errors come back as plat::Error with a
// Win32 error number and a message naming the path.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include "plat/result.h"
#include "plat/types.h"

namespace plat {

// File attributes, as GetFileAttributes reports them.
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

struct FileInfo {
  std::string name;          // file name only
  std::string path;          // full path
  std::uint64_t size = 0;
  DWORD attributes = 0;
  std::int64_t mtime = 0;    // seconds since the epoch
  bool is_directory() const { return attributes & FILE_ATTRIBUTE_DIRECTORY; }
};

// INVALID_FILE_ATTRIBUTES when the path does not exist. Hidden = name starts with '.'.
DWORD GetFileAttributes(std::string_view path);
bool FileExists(std::string_view path);       // a regular file (or link to one)
bool DirectoryExists(std::string_view path);
Result<FileInfo> Stat(std::string_view path);
Result<std::uint64_t> FileSize(std::string_view path);
// True when both paths name the same file (device and inode), e.g. a link.
bool SameFile(std::string_view a, std::string_view b);

// Lists the entries of a folder whose names match a Windows wildcard pattern
// ("*.mp3", "*.*", "Track??.cda"; matched case-insensitively, "*.*" matches
// names without a dot too). "." and ".." are never listed. Sorted by name.
Result<std::vector<FileInfo>> ListFolder(std::string_view folder, std::string_view pattern = "*");
bool MatchPattern(std::string_view pattern, std::string_view name);

Status CreateFolders(std::string_view path);            // mkdir -p
Status DeleteFile(std::string_view path);
Status DeleteFolderTree(std::string_view path);
Status RemoveFolder(std::string_view path);             // empty folders only
// Copies contents and permission bits; fail_if_exists as CopyFile's flag.
// The copy is written to a temporary name and renamed into place; with
// fail_if_exists a target that appears meanwhile is never replaced
// (ERROR_FILE_EXISTS). A target that is a symbolic link keeps being one: the
// file it names gets the copy.
Status CopyFile(std::string_view from, std::string_view to, bool fail_if_exists);
// rename, falling back to copy+delete across file systems. Without
// replace_existing an existing target is never replaced, not even one that
// appears during the move (ERROR_ALREADY_EXISTS).
Status MoveFile(std::string_view from, std::string_view to, bool replace_existing);

Result<std::string> ReadFile(std::string_view path);
Result<std::vector<std::uint8_t>> ReadFileBytes(std::string_view path);

// A fresh, unique file name in folder (created empty, mode 0600) with the given
// prefix; the file exists when this returns, as GetTempFileName leaves it.
Result<std::string> UniqueTempFile(std::string_view folder, std::string_view prefix);
// A fresh private temporary folder under TempFolder().
Result<std::string> UniqueTempFolder(std::string_view prefix);

// Atomic replace: writes go to a temporary file in the target's folder;
// Commit() flushes it to disk and renames it over the target (keeping the old
// file's permission bits; a new file gets 0666 less the umask). A target that
// is a symbolic link stays one: the temporary file goes beside the file the
// link names, which is the file replaced. CommitNew() does the same but fails
// with ERROR_FILE_EXISTS, leaving it untouched, when the target exists by then.
// Destroying the object without a commit removes the temporary file and
// leaves the target as it was.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  Status Open(std::string_view target);
  Status Write(const void* data, size_t size);
  Status Write(std::string_view data) { return Write(data.data(), data.size()); }
  Status Commit();
  Status CommitNew();
  void Abandon();
  // The permission bits the committed file gets in place of the old file's
  // (or a new file's); for copies, which take their source's. Call it after Open.
  void SetMode(unsigned mode) { mode_ = static_cast<int>(mode & 0777); }
  int fd() const { return fd_; }
  const std::string& temp_path() const { return temp_; }
  const std::string& target() const { return target_; }

 private:
  Status Finish(bool keep_existing);

  int fd_ = -1;
  std::string target_;
  std::string real_;  // the file replaced: target_ with its links followed
  std::string temp_;
  bool failed_ = false;
  int mode_ = -1;  // -1: the old file's bits
  Error first_error_;
};

// Writes the whole content atomically (AtomicFile in one call).
Status WriteFileAtomic(std::string_view path, std::string_view content);
Status WriteFileAtomic(std::string_view path, const void* data, size_t size);

// Removes the file at scope exit unless Keep() was called.
class TempFileGuard {
 public:
  explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
  ~TempFileGuard();
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  void Keep() { path_.clear(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace plat
