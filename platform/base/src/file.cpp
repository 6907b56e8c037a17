/*
 * Wraps POSIX file calls in Windows-style operations that report a Win32 error number and a
 * message with the path. Saving goes through a temporary file in the target's folder: it is
 * opened, written, given its permissions, flushed and renamed over the target, so a reader finds
 * either the old content or the new. Copying uses the same route, and moving falls back to copy
 * and delete when the two paths lie on different devices. An unfinished save leaves the target as
 * it was, and its temporary file is removed when the object is destroyed or reused.
 */
#include "plat/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>

#include "plat/locations.h"
#include "plat/path.h"
#include "plat/text.h"

namespace plat {

namespace {

// The part of a target's name that its temporary name keeps: with the dot,
// the random suffix and ".part" it stays below the 255 bytes of a name.
constexpr size_t kMaxTempBase = 200;

// The errno value comes in as an argument because building the message may change errno itself.
Error ErrnoError(int err, std::string_view what, std::string_view path) {
  return MakeError(Win32ErrorFromErrno(err),
                   std::string(what) + " '" + std::string(path) + "': " + std::strerror(err));
}

// Gives ten hex digits: six random ones, then the low 16 bits of a process-wide counter. The
// counter keeps threads of one process apart for 65536 calls; clashes with other processes are
// left to the callers, which create with O_EXCL and try again.
std::string RandomSuffix() {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937_64 rng{std::random_device{}() ^ (static_cast<unsigned long>(getpid()) << 20)};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%06x%04x", static_cast<unsigned>(rng() & 0xFFFFFF),
                counter.fetch_add(1) & 0xFFFF);
  return buf;
}

Status WriteAll(int fd, const void* data, size_t size, std::string_view path) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // A write may take fewer bytes than asked: of 10 bytes with 4 taken, the next round starts at
    // offset 4 with 6 left.
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrnoError(errno, "cannot write", path);
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

// The file a save to `path` must replace: a symbolic link is followed to the
// file it names (also when that file does not exist yet), so that the link
// stays a link and the file behind it gets the new content.
Result<std::string> ResolveSaveTarget(const std::string& path) {
  std::string p = path;
  // The limit ends a circle of links (a to b to a), which would otherwise loop forever.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    // A name that cannot be examined is returned too: it is usually a file yet to be created, and
    // any other trouble shows when the temporary file is opened beside it.
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    // Some links, such as those under /proc, report size 0, so 256 bytes are set aside for them.
    // readlink writes no terminator; its count sets the final length.
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
    if (n < 0) return ErrnoError(errno, "cannot read link", p);
    link.resize(static_cast<size_t>(n));
    if (link.empty()) return MakeError(ERROR_PATH_NOT_FOUND, "empty link: '" + p + "'");
    // A relative link counts from the folder that holds the link, not from the current folder.
    if (link[0] != '/') {
      const std::string folder = Parent(p);
      link = Join(folder.empty() ? "." : folder, link);
    }
    p = link;
  }
  return ErrnoError(ELOOP, "cannot follow links of", path);
}

// The permission bits a newly created file gets: what open(..., 0666) would
// leave after the process's umask. Read without changing the umask, which
// other threads may be relying on at the same moment.
mode_t NewFileMode() {
  // Used when /proc gives no Umask line; a new file then gets 0666 & ~022 = 0644.
  mode_t mask = 022;
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      unsigned m = 0;
      if (std::sscanf(line, "Umask: %o", &m) == 1) {
        mask = static_cast<mode_t>(m);
        break;
      }
    }
    std::fclose(f);
  }
  return 0666 & ~mask;
}

// rename() that never replaces: fails with EEXIST when `to` exists, with no
// moment in which a file that appears at `to` could be overwritten.
int RenameNoReplace(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  // Only these errors mean that the flag is unsupported. Others, EEXIST among them, are final and
  // stay in errno for the caller.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
  // File systems without the flag: reserve the name exclusively, then
  // rename over the reservation, which is ours.
  struct stat st {};
  if (::lstat(from, &st) != 0) return -1;
  // The reservation must be of the same kind as the source: rename puts a folder only over an
  // empty folder, and a file only over a non-folder.
  if (S_ISDIR(st.st_mode)) {
    if (::mkdir(to, 0700) != 0) return -1;
  } else {
    const int fd = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    ::close(fd);
  }
  if (::rename(from, to) == 0) return 0;
  // Removing the reservation may overwrite errno, and the caller needs the reason why the rename
  // failed.
  const int e = errno;
  if (S_ISDIR(st.st_mode)) ::rmdir(to); else ::unlink(to);
  errno = e;
  return -1;
}

FileInfo InfoFrom(const struct stat& st, std::string_view path) {
  FileInfo fi;
  fi.path = std::string(path);
  fi.name = FileName(path);
  fi.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
  fi.mtime = st.st_mtime;
  DWORD a = 0;
  if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  // The read-only attribute is a property of the file (no write bit for
  // anyone), not of who asks: root sees it too.
  if (!S_ISDIR(st.st_mode) && (st.st_mode & 0222) == 0) a |= FILE_ATTRIBUTE_READONLY;
  if (!fi.name.empty() && fi.name[0] == '.') a |= FILE_ATTRIBUTE_HIDDEN;
  // FILE_ATTRIBUTE_NORMAL stands alone: it is given only when no other attribute applies.
  if (a == 0) a = FILE_ATTRIBUTE_NORMAL;
  fi.attributes = a;
  return fi;
}

}  // namespace

DWORD GetFileAttributes(std::string_view path) {
  auto st = Stat(path);
  if (!st) {
    SetLastError(st.error().code);
    return INVALID_FILE_ATTRIBUTES;
  }
  return st->attributes;
}

bool FileExists(std::string_view path) {
  struct stat st {};
  // stat follows links, so a link to a regular file counts, while a dangling link, a folder or a
  // device does not.
  return ::stat(std::string(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(std::string_view path) {
  struct stat st {};
  return ::stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<FileInfo> Stat(std::string_view path) {
  struct stat st {};
  if (::stat(std::string(path).c_str(), &st) != 0) return ErrnoError(errno, "cannot read", path);
  return InfoFrom(st, path);
}

Result<std::uint64_t> FileSize(std::string_view path) {
  auto st = Stat(path);
  if (!st) return st.take_error();
  return st->size;
}

bool SameFile(std::string_view a, std::string_view b) {
  struct stat sa {}, sb {};
  if (::stat(std::string(a).c_str(), &sa) != 0 || ::stat(std::string(b).c_str(), &sb) != 0) return false;
  // Device and inode together identify a file, so hard links and symbolic links to one file
  // compare equal. A path that cannot be examined gives false above, even when both names are the
  // same.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool MatchPattern(std::string_view pattern, std::string_view name) {
  // "*.*" means every name, with or without a dot, as on Windows.
  if (pattern == "*.*" || pattern == "*") return true;
  // Matches without recursion by remembering the last '*' (star) and where its text ends in the
  // name (mark). For "*ab" against "aab", the first 'a' fits, 'b' fails on the second 'a', the
  // star then takes one byte, and "ab" fits the rest. '?' stands for one byte, not one UTF-8
  // character, and only A-Z are folded.
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      // Lets the last star take one more byte and retries the pattern after it. Earlier stars need
      // no second try, since the last one can absorb whatever they would have taken.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // With the name used up, only trailing stars may remain, as they match nothing.
  return p == pattern.size();
}

Result<std::vector<FileInfo>> ListFolder(std::string_view folder, std::string_view pattern) {
  const std::string f(folder);
  DIR* d = ::opendir(f.c_str());
  if (!d) return ErrnoError(errno, "cannot list folder", folder);
  std::vector<FileInfo> out;
  while (dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!MatchPattern(pattern, name)) continue;
    const std::string full = Join(f, name);
    struct stat st {};
    // lstat keeps a dangling link in the list, described by the link itself. An entry deleted
    // since readdir fails both calls and is skipped.
    if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) continue;
    out.push_back(InfoFrom(st, full));
  }
  ::closedir(d);
  // readdir gives no defined order; this one goes by bytes, so "B" comes before "a".
  std::sort(out.begin(), out.end(), [](const FileInfo& a, const FileInfo& b) { return a.name < b.name; });
  return out;
}

Status CreateFolders(std::string_view path) {
  if (path.empty()) return MakeError(ERROR_INVALID_PARAMETER, "empty folder name");
  std::string p(path);
  // Starting at 1 keeps a leading '/' from yielding an empty name. "/a/b" creates "/a" at i = 2
  // and "/a/b" at i = 4.
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i == p.size() || p[i] == '/') {
      const std::string part = p.substr(0, i);
      if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return ErrnoError(errno, "cannot create folder", part);
    }
  }
  // EEXIST is also what mkdir gives when a plain file has the name, so the end result is checked.
  if (!DirectoryExists(p)) return MakeError(ERROR_PATH_NOT_FOUND, "not a folder: '" + p + "'");
  return {};
}

Status DeleteFile(std::string_view path) {
  if (::unlink(std::string(path).c_str()) != 0) return ErrnoError(errno, "cannot delete", path);
  return {};
}

Status RemoveFolder(std::string_view path) {
  if (::rmdir(std::string(path).c_str()) != 0) return ErrnoError(errno, "cannot remove folder", path);
  return {};
}

Status DeleteFolderTree(std::string_view path) {
  struct stat st {};
  const std::string p(path);
  // lstat, not stat: a link to a folder is deleted as a link and the folder behind it keeps its
  // content.
  if (::lstat(p.c_str(), &st) != 0) return ErrnoError(errno, "cannot delete", path);
  if (!S_ISDIR(st.st_mode)) return DeleteFile(path);
  DIR* d = ::opendir(p.c_str());
  if (!d) return ErrnoError(errno, "cannot list folder", path);
  // The names are gathered and the folder closed before anything is deleted, so entries do not
  // vanish during the reading and deep trees do not hold a descriptor per level.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(d);
  // The first failure ends the work; what was deleted until then stays deleted.
  for (const auto& n : names) PLAT_TRY(DeleteFolderTree(Join(p, n)));
  return RemoveFolder(p);
}

Status CopyFile(std::string_view from, std::string_view to, bool fail_if_exists) {
  const std::string src(from), dst(to);
  // Refused early for a clear answer; the commit below refuses again, should
  // the target appear while the copy is written.
  if (fail_if_exists && ::access(dst.c_str(), F_OK) == 0) {
    return MakeError(ERROR_FILE_EXISTS, "target exists: '" + dst + "'");
  }
  // A target that does not exist yet gives false here, so an ordinary copy goes on.
  if (SameFile(src, dst)) return MakeError(ERROR_INVALID_PARAMETER, "cannot copy a file onto itself: '" + dst + "'");
  const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return ErrnoError(errno, "cannot open", from);
  struct stat st {};
  const bool have_mode = ::fstat(in, &st) == 0;
  AtomicFile out;
  Status s = out.Open(dst);
  // Failures inside are kept in s instead of being returned, so that the source is closed on every
  // path.
  if (s) {
    std::vector<char> buf(1 << 20);
    for (;;) {
      const ssize_t n = ::read(in, buf.data(), buf.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        s = ErrnoError(errno, "cannot read", from);
        break;
      }
      if (n == 0) break;
      s = out.Write(buf.data(), static_cast<size_t>(n));
      if (!s) break;
    }
  }
  ::close(in);
  // Leaving here destroys out, which removes the partial copy; an existing target is unchanged.
  if (!s) return s;
  if (have_mode) out.SetMode(st.st_mode);
  return fail_if_exists ? out.CommitNew() : out.Commit();
}

Status MoveFile(std::string_view from, std::string_view to, bool replace_existing) {
  const std::string src(from), dst(to);
  const int rc = replace_existing ? ::rename(src.c_str(), dst.c_str()) : RenameNoReplace(src.c_str(), dst.c_str());
  if (rc == 0) return {};
  if (errno == EEXIST && !replace_existing) return MakeError(ERROR_ALREADY_EXISTS, "target exists: '" + dst + "'");
  // EXDEV means that rename cannot cross file systems; only then is the content copied.
  if (errno != EXDEV) return ErrnoError(errno, "cannot move", from);
  if (DirectoryExists(src)) return MakeError(ERROR_ACCESS_DENIED, "cannot move a folder across devices: '" + src + "'");
  if (auto s = CopyFile(src, dst, !replace_existing); !s) {
    // The copy reports an existing target with another code than the rename above; translating it
    // gives callers one code for both ways.
    if (s.error().code == ERROR_FILE_EXISTS) return MakeError(ERROR_ALREADY_EXISTS, "target exists: '" + dst + "'");
    return s;
  }
  // The source goes only after the copy is committed. If this delete fails, the error is returned
  // and both files exist.
  return DeleteFile(src);
}

Result<std::string> ReadFile(std::string_view path) {
  const std::string p(path);
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ErrnoError(errno, "cannot open", path);
  std::string out;
  struct stat st {};
  // The size is only a hint for the reservation. The loop reads to the end of the file, so files
  // under /proc that report 0, or a file still growing, are read as well.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return ErrnoError(e, "cannot read", path);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

Result<std::vector<std::uint8_t>> ReadFileBytes(std::string_view path) {
  auto r = ReadFile(path);
  if (!r) return r.take_error();
  return std::vector<std::uint8_t>(r->begin(), r->end());
}

// The file is left on disk, empty, closed and with mode 0600, which holds the name until the
// caller uses or deletes it. Only a taken name leads to another attempt.
Result<std::string> UniqueTempFile(std::string_view folder, std::string_view prefix) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = Join(folder, std::string(prefix) + RandomSuffix() + ".tmp");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) return ErrnoError(errno, "cannot create temporary file in", folder);
  }
  return MakeError(ERROR_FILE_EXISTS, "no free temporary name in '" + std::string(folder) + "'");
}

Result<std::string> UniqueTempFolder(std::string_view prefix) {
  std::string tmpl = Join(TempFolder(), std::string(prefix) + "XXXXXX");
  // mkdtemp replaces the six X in place, so tmpl then holds the real name; the folder gets mode
  // 0700.
  if (!::mkdtemp(tmpl.data())) return ErrnoError(errno, "cannot create temporary folder", tmpl);
  return tmpl;
}

// After a successful commit no descriptor or temporary name is left, so this does nothing;
// otherwise the save is dropped.
AtomicFile::~AtomicFile() { Abandon(); }

Status AtomicFile::Open(std::string_view target) {
  // Reopening drops an unfinished save first. From here on target_ serves the messages, while
  // real_, with links followed, is the path that gets replaced.
  Abandon();
  target_ = std::string(target);
  auto real = ResolveSaveTarget(target_);
  if (!real) return real.take_error();
  real_ = std::move(*real);
  std::string folder = Parent(real_);
  if (folder.empty()) folder = ".";
  // The temporary name adds 17 bytes to the target's; a long name is cut
  // (at a character boundary) so that it still fits in a folder entry.
  std::string base = FileName(real_);
  if (base.size() > kMaxTempBase) {
    // UTF-8 continuation bytes have the top bits 10. With a three-byte character at 199 to 201,
    // base[200] is one of them, so the cut moves back to 199 and the whole character goes.
    size_t cut = kMaxTempBase;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The temporary file must share the target's folder, because rename is atomic only within one
    // file system. It stays at mode 0600 until the save is finished.
    temp_ = Join(folder, "." + base + "." + RandomSuffix() + ".part");
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ >= 0) break;
    if (errno != EEXIST) {
      const int e = errno;
      // Nothing was created, so no name may remain for Abandon to unlink.
      temp_.clear();
      return ErrnoError(e, "cannot create a file in the folder of", target_);
    }
  }
  if (fd_ < 0) return MakeError(ERROR_FILE_EXISTS, "no free temporary name beside '" + target_ + "'");
  failed_ = false;
  mode_ = -1;
  return {};
}

Status AtomicFile::Write(const void* data, size_t size) {
  if (fd_ < 0) return MakeError(ERROR_INVALID_HANDLE, "file not open: '" + target_ + "'");
  // After one failed write the content has a gap. Later writes return the first error, and Finish
  // refuses to put the file in place, so a caller may check just the commit.
  if (failed_) return first_error_;
  Status s = WriteAll(fd_, data, size, target_);
  if (!s) {
    failed_ = true;
    first_error_ = s.error();
  }
  return s;
}

Status AtomicFile::Commit() { return Finish(false); }

Status AtomicFile::CommitNew() { return Finish(true); }

Status AtomicFile::Finish(bool keep_existing) {
  if (fd_ < 0) return MakeError(ERROR_INVALID_HANDLE, "file not open: '" + target_ + "'");
  if (failed_) {
    Error e = first_error_;
    Abandon();
    return e;
  }
  struct stat st {};
  mode_t mode;
  // A mode that was set wins, then the permission bits of the file being replaced (0100644 & 07777
  // = 0644), then the default for new files.
  if (mode_ >= 0) {
    mode = static_cast<mode_t>(mode_);
  } else if (::stat(real_.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode = NewFileMode();
  }
  ::fchmod(fd_, mode);
  // The data must reach the disk before the rename; otherwise a crash could leave the target's
  // name on an empty or partial file.
  if (::fsync(fd_) != 0) {
    const int e = errno;
    Abandon();
    return ErrnoError(e, "cannot flush", target_);
  }
  // A late write error can show up at close. The descriptor is gone on Linux even then, so it is
  // forgotten and not closed again.
  if (::close(fd_) != 0) {
    const int e = errno;
    fd_ = -1;
    ::unlink(temp_.c_str());
    temp_.clear();
    return ErrnoError(e, "cannot write", target_);
  }
  fd_ = -1;
  const int rc = keep_existing ? RenameNoReplace(temp_.c_str(), real_.c_str())
                               : ::rename(temp_.c_str(), real_.c_str());
  if (rc != 0) {
    const int e = errno;
    ::unlink(temp_.c_str());
    temp_.clear();
    if (e == EEXIST && keep_existing) return MakeError(ERROR_FILE_EXISTS, "target exists: '" + target_ + "'");
    return ErrnoError(e, "cannot replace", target_);
  }
  // The temporary name no longer exists; forgetting it keeps the destructor from unlinking it.
  temp_.clear();
  // Make the rename itself durable.
  std::string folder = Parent(real_);
  if (folder.empty()) folder = ".";
  // Done as far as possible: the new content is already in place, so a failure here is not
  // reported.
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

// Can be called repeatedly, since both members are cleared once they are dealt with.
void AtomicFile::Abandon() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

Status WriteFileAtomic(std::string_view path, const void* data, size_t size) {
  // If a step fails, the early return destroys f and with it the temporary file.
  AtomicFile f;
  PLAT_TRY(f.Open(path));
  PLAT_TRY(f.Write(data, size));
  return f.Commit();
}

Status WriteFileAtomic(std::string_view path, std::string_view content) {
  return WriteFileAtomic(path, content.data(), content.size());
}

TempFileGuard::~TempFileGuard() {
  // An empty path means that there is nothing to delete. The result is ignored, so a file already
  // moved or deleted does no harm.
  if (!path_.empty()) ::unlink(path_.c_str());
}

}  // namespace plat
