// The shell's folder operations: move, copy, delete and rename of files and
// folder trees, with progress and abort. Links are handled as links.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "plat/file.h"
#include "plat/path.h"
#include "plat/shell.h"
#include "plat/types.h"

namespace plat {
namespace {

// Carries out move, copy, delete and rename on the disk. FileOperation first checks and counts
// every source, so the totals stand before anything changes, and then drives a Runner, which walks
// trees, keeps the progress figures and asks the caller through Tick whether to go on. Names for
// new items come from TargetIn; MoveOne tries a plain rename and falls back to copy and remove
// between file systems. A cancel travels as an ordinary error, so the code that clears up after a
// failed copy also clears up after an aborted one.
Error Errno(int err, const std::string& what, const std::string& path) {
  return MakeError(Win32ErrorFromErrno(err), what + " '" + path + "' (" + std::to_string(err) + ")");
}

// Collects all names before the caller acts on them, so Remove can delete entries without
// disturbing an open directory scan.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string_view n = e->d_name;
      if (n != "." && n != "..") names.emplace_back(n);
    }
    ::closedir(d);
  }
  return names;
}

class Runner {
 public:
  explicit Runner(const FileOpOptions& o) : opt_(o) {}

  // Uses lstat, so a link counts as one item with no bytes and is not followed into its target. A
  // path that cannot be read is left out of the totals.
  void Count(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    ++p_.total_items;
    if (S_ISREG(st.st_mode)) p_.total_bytes += static_cast<std::uint64_t>(st.st_size);
    if (S_ISDIR(st.st_mode))
      for (const auto& n : Entries(path)) Count(Join(path, n));
  }

  // Reports the item about to be handled; false when the caller aborted.
  bool Tick(const std::string& current) {
    p_.current = current;
    return !opt_.progress || opt_.progress(p_);
  }
  void Done() { ++p_.done_items; }

  // Recreates one item at a path that must not exist yet. A file that fails midway is unlinked
  // here, but a folder keeps the children already copied, and the caller has to call Discard on
  // the top target.
  Status Copy(const std::string& from, const std::string& to) {
    if (!Tick(from)) return Cancelled();
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) return Errno(errno, "cannot read", from);
    if (S_ISLNK(st.st_mode)) {
      // st_size is the length of the link text; some file systems report 0 there, and 255 is then
      // assumed. readlink adds no terminator, so the string is built from n.
      std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
      const ssize_t n = ::readlink(from.c_str(), buf.data(), buf.size());
      if (n < 0) return Errno(errno, "cannot read the link", from);
      if (::symlink(std::string(buf.data(), static_cast<size_t>(n)).c_str(), to.c_str()) != 0)
        return Errno(errno, "cannot make the link", to);
      Done();
      return {};
    }
    if (S_ISDIR(st.st_mode)) {
      // The owner's rwx bits are added so that children can be created: a 0555 folder is asked for
      // as 0755 and gets its real mode once it is filled.
      if (::mkdir(to.c_str(), (st.st_mode & 07777) | 0700) != 0) return Errno(errno, "cannot make the folder", to);
      Done();
      for (const auto& n : Entries(from)) PLAT_TRY(Copy(Join(from, n), Join(to, n)));
      ::chmod(to.c_str(), st.st_mode & 07777);
      return {};
    }
    if (!S_ISREG(st.st_mode)) return MakeError(ERROR_NOT_SUPPORTED, "cannot copy the special file '" + from + "'");
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return Errno(errno, "cannot open", from);
    // O_EXCL makes creation fail if something has appeared at the target since the caller looked,
    // so no existing file is overwritten.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
      // close may change errno, so the cause is saved first.
      const int err = errno;
      ::close(in);
      return Errno(err, "cannot create", to);
    }
    Status s = CopyBytes(in, out, from, to);
    ::close(in);
    // A delayed write error can surface at close; it counts only if the copy had succeeded, which
    // keeps the first error.
    if (::close(out) != 0 && s) s = Errno(errno, "cannot write", to);
    if (!s) {
      ::unlink(to.c_str());
      return s;
    }
    Done();
    return {};
  }

  Status Remove(const std::string& path) {
    if (!Tick(path)) return Cancelled();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return Errno(errno, "cannot delete", path);
    if (S_ISDIR(st.st_mode)) {
      // Children go first because rmdir takes only an empty folder; the first failure stops the
      // walk and leaves the rest in place.
      for (const auto& n : Entries(path)) PLAT_TRY(Remove(Join(path, n)));
      if (::rmdir(path.c_str()) != 0) return Errno(errno, "cannot delete the folder", path);
    } else {
      if (::unlink(path.c_str()) != 0) return Errno(errno, "cannot delete", path);
      if (S_ISREG(st.st_mode)) p_.done_bytes += static_cast<std::uint64_t>(st.st_size);
    }
    Done();
    return {};
  }

  // Removes what a failed or aborted copy left, without reporting.
  static void Discard(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
      for (const auto& n : Entries(path)) Discard(Join(path, n));
      ::rmdir(path.c_str());
    } else {
      ::unlink(path.c_str());
    }
  }

  // A rename or a trashing handles a tree in one step, so its items and bytes are counted
  // afterwards at the new path and credited at once.
  void CountMoved(const std::string& path) {
    Runner counter(FileOpOptions{});
    counter.Count(path);
    p_.done_items += counter.p_.total_items;
    p_.done_bytes += counter.p_.total_bytes;
  }

  static Error Cancelled() { return MakeError(ERROR_CANCELLED, "the operation was cancelled"); }

 private:
  Status CopyBytes(int in, int out, const std::string& from, const std::string& to) {
    std::vector<char> buf(1 << 20);
    for (;;) {
      const ssize_t n = ::read(in, buf.data(), buf.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return Errno(errno, "cannot read", from);
      }
      if (n == 0) return {};
      size_t done = 0;
      // write may take fewer bytes than offered, so the rest is offered again: of 1000 bytes with
      // 600 taken, the next call starts at offset 600.
      while (done < static_cast<size_t>(n)) {
        const ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(n) - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return Errno(errno, "cannot write", to);
        done += static_cast<size_t>(w);
      }
      p_.done_bytes += static_cast<std::uint64_t>(n);
      // Asked after each block of up to 1 MiB, so a large file can be aborted midway.
      if (!Tick(from)) return Cancelled();
    }
  }

  const FileOpOptions& opt_;
  FileOpProgress p_;
};

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The target for an item in a folder: its own name, or with
// rename_on_collision the first free "<stem> (n)<ext>".
Result<std::string> TargetIn(const std::string& folder, const std::string& name, bool rename) {
  std::string target = Join(folder, name);
  // This look only serves to choose a name; RENAME_NOREPLACE and O_EXCL catch an item that appears
  // afterwards.
  if (!Exists(target)) return target;
  if (!rename) return MakeError(ERROR_ALREADY_EXISTS, "'" + target + "' exists");
  // For "a.txt" the extension is "txt" and the stem 5 - 3 - 1 = 1 character, so the tries run "a
  // (2).txt", "a (3).txt" and on.
  const std::string ext = Extension(name);
  const std::string stem = ext.empty() ? name : name.substr(0, name.size() - ext.size() - 1);
  for (int n = 2; n < 100000; ++n) {
    target = Join(folder, stem + " (" + std::to_string(n) + ")" + (ext.empty() ? "" : "." + ext));
    if (!Exists(target)) return target;
  }
  return MakeError(ERROR_ALREADY_EXISTS, "no free name for '" + name + "' in '" + folder + "'");
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Moves without ever replacing what is at the target (RENAME_NOREPLACE).
Status MoveOne(Runner& run, const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    run.CountMoved(to);
    return {};
  }
  if (errno == EEXIST) return MakeError(ERROR_ALREADY_EXISTS, "'" + to + "' exists");
  // EXDEV means that a rename cannot cross file systems; every other error ends the move.
  if (errno != EXDEV) return Errno(errno, "cannot move", from);
  // Another file system: copy all of it, then remove the source.
  if (Status s = run.Copy(from, to); !s) {
    Runner::Discard(to);
    return s;
  }
  Runner quiet(FileOpOptions{});
  return quiet.Remove(from);
}

}  // namespace

Status FileOperation(FileOpKind kind, const std::vector<std::string>& sources, std::string_view destination,
                     const FileOpOptions& options) {
  if (sources.empty()) return MakeError(ERROR_INVALID_PARAMETER, "no files to handle");
  Runner run(options);
  for (const auto& s : sources) {
    if (s.empty()) return MakeError(ERROR_INVALID_PARAMETER, "an empty path among the files");
    if (!Exists(s)) return MakeError(ERROR_FILE_NOT_FOUND, "'" + s + "' does not exist");
    run.Count(s);
  }
  const std::string dest(destination);
  switch (kind) {
    case FileOpKind::Delete:
      for (const auto& s : sources) {
        if (options.to_trash) {
          if (!run.Tick(s)) return Runner::Cancelled();
          auto r = TrashFile(s);
          if (!r) return r.take_error();
          run.CountMoved(*r);
        } else {
          PLAT_TRY(run.Remove(s));
        }
      }
      return {};
    case FileOpKind::Rename: {
      if (sources.size() != 1 || dest.empty()) return MakeError(ERROR_INVALID_PARAMETER, "a rename takes one file and its new name");
      const std::string from = Absolute(sources[0]);
      // A destination without a slash is a new name in the source's own folder: "/a/b.txt" with
      // "c.txt" gives "/a/c.txt".
      const std::string to = dest.find('/') == std::string::npos ? Join(Parent(from), dest) : Absolute(dest);
      if (to == from) return {};
      if (IsFolder(from) && IsInsideFolder(from, to))
        return MakeError(ERROR_INVALID_PARAMETER, "cannot move '" + from + "' into itself");
      auto target = TargetIn(Parent(to), FileName(to), options.rename_on_collision);
      if (!target) return target.take_error();
      if (!run.Tick(from)) return Runner::Cancelled();
      return MoveOne(run, from, *target);
    }
    case FileOpKind::Move:
    case FileOpKind::Copy: {
      if (!DirectoryExists(dest)) return MakeError(ERROR_PATH_NOT_FOUND, "no folder '" + dest + "' to put the files in");
      for (const auto& s : sources) {
        const std::string from = Absolute(s);
        // Copying a folder below itself could keep meeting its own output, so it is refused before
        // this source is touched.
        if (IsFolder(from) && IsInsideFolder(from, dest))
          return MakeError(ERROR_INVALID_PARAMETER, "cannot put '" + from + "' into itself");
        // Only a move is skipped here. A copy into the same folder goes on to TargetIn, which
        // either numbers it or reports that it exists.
        if (kind == FileOpKind::Move && Parent(from) == Absolute(dest)) continue;  // already there
        auto target = TargetIn(Absolute(dest), FileName(from), options.rename_on_collision);
        if (!target) return target.take_error();
        if (kind == FileOpKind::Move) {
          if (!run.Tick(from)) return Runner::Cancelled();
          PLAT_TRY(MoveOne(run, from, *target));
        } else if (Status st = run.Copy(from, *target); !st) {
          // Clears the partial item of this source; sources copied earlier stay.
          Runner::Discard(*target);
          return st;
        }
      }
      return {};
    }
  }
  return MakeError(ERROR_INVALID_PARAMETER, "unknown file operation");
}

}  // namespace plat
