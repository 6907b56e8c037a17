// The private files of one conversion: a folder of its own under the
// suite's temporary folder, and unnamed files in it (each created with a
// fresh name and unlinked at once, so it disappears with its descriptor and
// nothing is left behind whatever happens to the process).
//
// OutputFile is the portable-video file being written: a temporary file
// beside the target, renamed over it only once it is complete, so a broken
// file is never left under the final name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "plat/file.h"
#include "plat/result.h"

namespace vortane {

// A private folder, removed (with anything left in it) when the object goes.
class PrivateFolder {
 public:
  PrivateFolder() = default;
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  // Creates a fresh folder under `root` (the suite's temporary folder when empty).
  plat::Status Create(const std::string& root);
  const std::string& path() const { return path_; }
  bool exists() const { return !path_.empty(); }

 private:
  std::string path_;
};

// A file with no name: written and read back by its descriptor.
class UnnamedFile {
 public:
  UnnamedFile() = default;
  ~UnnamedFile();
  UnnamedFile(UnnamedFile&& o) noexcept;
  UnnamedFile& operator=(UnnamedFile&& o) noexcept;
  UnnamedFile(const UnnamedFile&) = delete;
  UnnamedFile& operator=(const UnnamedFile&) = delete;

  // Creates `name` in folder (mode 0600, failing if it exists) and unlinks it.
  plat::Status Create(const std::string& folder, const std::string& name);
  void Close();
  bool is_open() const { return fd_ >= 0; }
  // Appends the pieces in one write; the error carries the errno's Win32 number.
  plat::Status Append(const void* a, size_t na, const void* b = nullptr, size_t nb = 0, const void* c = nullptr,
                      size_t nc = 0);
  uint64_t size() const { return size_; }
  // Reads n bytes at offset; false at the end or on an error.
  bool ReadAt(uint64_t offset, void* dst, size_t n) const;
  plat::Result<std::vector<uint8_t>> ReadAll() const;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  std::string name_;
};

// The output: a temporary file beside the target, written at positions.
class OutputFile {
 public:
  plat::Status Open(const std::string& target);
  // Writes at an offset; the first failure is kept and every later call fails.
  plat::Status WriteAt(uint64_t offset, const void* data, size_t n);
  plat::Status Append(const void* data, size_t n) { return WriteAt(end_, data, n); }
  uint64_t end() const { return end_; }
  // Flushes the file and renames it over the target.
  plat::Status Commit();
  // Removes the temporary file; the target stays as it was.
  void Abandon() { file_.Abandon(); }
  const std::string& target() const { return file_.target(); }

 private:
  plat::AtomicFile file_;
  uint64_t end_ = 0;
  bool failed_ = false;
  plat::Error error_;
};

}  // namespace vortane
