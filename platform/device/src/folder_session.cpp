// Object storage over a folder: the media-session form of a disk player's
// mount point and the storage of a folder back end's media players.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

#include "plat/device.h"
#include "plat/file.h"
#include "plat/path.h"
#include "plat/text.h"

namespace plat::device {

// Serves media-session calls with plain file operations under one root folder and maps system
// errors to the seam's codes, with kErrFailed for those not listed. FolderSession names objects by
// numbers it hands out itself: listing, sending and creating a folder give a path its id, and
// later calls look the path up by that id. Both transfer directions run through Copy into a
// PlainWriter, which can delay writes or cut them short to imitate a faulty player. One mutex
// covers the id maps and whole transfers, so the calls on a session run one after another.
DWORD ErrorFromErrno(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT:
    case ENOTDIR: return kErrNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return kErrAccessDenied;
    // A used-up quota and a file too large for the file system count as a full player too.
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kErrFull;
    case EBUSY:
    case ETXTBSY: return kErrSharing;
    case ENODEV:
    case ENXIO: return kErrGone;
    case EINVAL:
    case ENAMETOOLONG: return kErrInvalidArg;
    // EEXIST ends here as well, so a name clash in SendFile arrives as kErrFailed.
    default: return kErrFailed;
  }
}

Result<SpaceInfo> FileSystemSpace(std::string_view folder) {
  struct statvfs vfs {};
  const std::string f(folder);
  if (statvfs(f.c_str(), &vfs) != 0)
    return MakeError(ErrorFromErrno(errno), "cannot read the free space of " + f + ": " + std::strerror(errno));
  SpaceInfo s;
  // Block counts are in units of f_frsize. Widening before the multiplication keeps large volumes
  // from overflowing where the count type is 32 bits wide.
  s.total = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  // f_bavail leaves out the blocks reserved for the superuser, so this is what an ordinary process
  // can still write.
  s.free = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return s;
}

namespace {

// Owns the descriptor from construction on. The fault values are copied out, so the Faults object
// need not outlive the constructor.
class PlainWriter : public FileWriter {
 public:
  PlainWriter(int fd, std::string path, const Faults* faults) : fd_(fd), path_(std::move(path)) {
    if (faults && faults->fail_after >= 0) {
      limit_ = faults->fail_after;
      fail_code_ = faults->fail_code;
    }
    if (faults) delay_ms_ = faults->delay_ms;
  }
  // Covers writers dropped without Close; an error from this close is lost, so callers that care
  // must call Close themselves.
  ~PlainWriter() override {
    if (fd_ >= 0) ::close(fd_);
  }
  // Writes everything or returns an error, but a failed call may have put part of the data in the
  // file.
  Status Write(const void* data, size_t size) override {
    if (fd_ < 0) return MakeError(ERROR_INVALID_HANDLE, path_ + ": written after close");
    // The wait is per call, whatever the size, so a file sent in 64 KB blocks waits once for each
    // block.
    if (delay_ms_ > 0) ::usleep(static_cast<useconds_t>(delay_ms_) * 1000);
    const char* p = static_cast<const char*>(data);
    size_t allowed = size;
    bool fail = false;
    // With a limit of 100 and 60 bytes written, a 65-byte write stores 40 more and then fails.
    // Reaching the limit exactly still succeeds; the next write with data fails without storing
    // any.
    if (limit_ >= 0 && written_ + static_cast<std::int64_t>(size) > limit_) {
      allowed = static_cast<size_t>(limit_ - written_);
      fail = true;
    }
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    while (allowed > 0) {
      const ssize_t n = ::write(fd_, p, allowed);
      if (n < 0) {
        if (errno == EINTR) continue;
        const int e = errno;
        return MakeError(Win32ErrorFromErrno(e), "cannot write " + path_ + ": " + std::strerror(e));
      }
      p += n;
      allowed -= static_cast<size_t>(n);
      written_ += n;
    }
    if (fail)
      return MakeError(fail_code_, plat::Format("%s: injected write failure after %lld bytes", path_.c_str(),
                                                static_cast<long long>(limit_)));
    return {};
  }
  // EINVAL and EROFS are what fsync gives for a file that does not support syncing, so they do not
  // count as failures. After Close this does nothing and succeeds.
  Status Flush() override {
    if (fd_ >= 0 && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
      const int e = errno;
      return MakeError(Win32ErrorFromErrno(e), "cannot flush " + path_ + ": " + std::strerror(e));
    }
    return {};
  }
  Status Close() override {
    if (fd_ < 0) return {};
    const int fd = fd_;
    // Cleared before the close, whose result does not matter here: a second Close or the
    // destructor must not close the number again, as another file may have it by then.
    fd_ = -1;
    if (::close(fd) != 0) {
      const int e = errno;
      return MakeError(Win32ErrorFromErrno(e), "cannot close " + path_ + ": " + std::strerror(e));
    }
    return {};
  }

 private:
  int fd_;
  std::string path_;
  // -1 means no limit; otherwise written_ never passes it.
  std::int64_t limit_ = -1;
  DWORD fail_code_ = kErrFailed;
  std::int64_t written_ = 0;
  int delay_ms_ = 0;
};

// The name is joined to a folder path, so it must be a single path component: a '/' or ".." would
// lead to another folder, and a NUL would cut the path short in the system calls.
bool ValidName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// The result stays all zero, with year 0 for "no date", when the time cannot be converted.
ObjectDate DateOf(std::int64_t mtime) {
  ObjectDate d;
  std::tm tm {};
  const time_t t = static_cast<time_t>(mtime);
  if (!localtime_r(&t, &tm)) return d;
  // tm counts years from 1900 and months from 0: 124 and 0 become January 2024.
  d.year = tm.tm_year + 1900;
  d.month = tm.tm_mon + 1;
  d.day = tm.tm_mday;
  d.hour = tm.tm_hour;
  d.minute = tm.tm_min;
  d.second = tm.tm_sec;
  return d;
}

// Must be called right after the failed system call, before anything else can change errno.
Error Errno(const std::string& what, const std::string& path) {
  const int e = errno;
  return MakeError(ErrorFromErrno(e), what + " " + path + ": " + std::strerror(e));
}

// Ids exist only in this object's memory and mean nothing to another session. The mutex is held
// while observers are called and is not recursive, so an observer must not call back into the same
// session.
class FolderSession : public MediaSession {
 public:
  FolderSession(std::string root, FolderSessionOptions options)
      : root_(plat::Normalize(root)), options_(std::move(options)) {}

  Result<std::vector<StorageInfo>> Storages() override {
    std::lock_guard lock(m_);
    // Checked even when the space figures are preset, so that an unplugged player is reported as
    // gone.
    if (!plat::DirectoryExists(root_)) return MakeError(kErrGone, "the player's storage " + root_ + " is gone");
    StorageInfo s;
    s.id = 1;
    s.name = options_.storage_name;
    if (options_.has_space) {
      s.total = options_.space.total;
      s.free = options_.space.free;
    } else {
      auto sp = FileSystemSpace(root_);
      if (!sp) return sp.take_error();
      s.total = sp->total;
      s.free = sp->free;
    }
    return std::vector<StorageInfo>{s};
  }

  Result<std::vector<ObjectInfo>> Children(std::uint32_t storage, ObjectId parent) override {
    std::lock_guard lock(m_);
    auto folder = PathOf(storage, parent);
    if (!folder) return folder.take_error();
    auto list = plat::ListFolder(*folder, "*");
    // The code is kErrNotFound whatever made the listing fail; the cause is only in the message.
    if (!list) return MakeError(ErrorFromErrno(ENOENT), list.error().message);
    std::vector<ObjectInfo> out;
    for (const auto& f : *list) {
      ObjectInfo o;
      // A path seen before keeps its id, so listing a folder again gives the same numbers.
      o.id = IdOf(plat::Join(*folder, f.name));
      o.name = f.name;
      o.folder = f.is_directory();
      o.size = o.folder ? 0 : f.size;
      o.date = DateOf(f.mtime);
      // Matched by bare name, so a preset date applies to objects of that name in every folder.
      for (const auto& [name, date] : options_.faults.dates)
        if (name == f.name) o.date = date;
      o.hidden = f.attributes & FILE_ATTRIBUTE_HIDDEN;
      o.read_only = f.attributes & FILE_ATTRIBUTE_READONLY;
      out.push_back(std::move(o));
    }
    return out;
  }

  Result<ObjectId> SendFile(std::uint32_t storage, ObjectId parent, std::string_view local_path,
                            std::string_view name, TransferObserver* observer) override {
    std::lock_guard lock(m_);
    // Comes before any check of the arguments, so a refusing player gives its own code even for a
    // bad name.
    if (options_.faults.refuse)
      return MakeError(options_.faults.refuse, "the player refused " + std::string(name));
    if (!ValidName(name)) return MakeError(kErrInvalidArg, "bad object name \"" + std::string(name) + "\"");
    auto folder = PathOf(storage, parent);
    if (!folder) return folder.take_error();
    const std::string src(local_path);
    const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return Errno("cannot open", src);
    struct stat st {};
    // Opening a folder for reading succeeds, so the type has to be checked here; st_size also
    // becomes the length to copy.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(in);
      return MakeError(kErrAccessDenied, src + " is not a regular file");
    }
    const std::string target = plat::Join(*folder, name);
    // O_EXCL makes creation fail when the name exists. It also means that the clean-up below can
    // only remove a file this call created.
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
      // Built before the close, which could overwrite errno.
      Error e = Errno("cannot create", target);
      ::close(in);
      return e;
    }
    PlainWriter writer(out, target, &options_.faults);
    Status st_copy = Copy(in, static_cast<std::uint64_t>(st.st_size), writer, observer, src);
    ::close(in);
    // A full or failing device may report an error only at flush or close, so the send counts as
    // done after both. The observer's End has already been called by then and does not prove
    // success.
    if (st_copy) st_copy = writer.Flush();
    if (st_copy) st_copy = writer.Close();
    // Close does nothing if the writer is already closed. The partial file is then removed, so no
    // half-sent object shows up in Children.
    if (!st_copy) {
      (void)writer.Close();
      ::unlink(target.c_str());
      return st_copy.take_error();
    }
    return IdOf(target);
  }

  Status ReceiveFile(ObjectId object, std::string_view local_path, TransferObserver* observer) override {
    std::lock_guard lock(m_);
    // kRootObject is not in the map, so it is rejected here as in Delete and Rename.
    auto it = paths_.find(object);
    if (it == paths_.end()) return MakeError(kErrInvalidArg, plat::Format("no object %u", object));
    const int in = ::open(it->second.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return Errno("cannot open", it->second);
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(in);
      return MakeError(kErrAccessDenied, it->second + " is not a file");
    }
    const std::string dst(local_path);
    // An existing file is emptied at once, so after a failed copy its old content is lost and the
    // file itself is removed.
    const int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
      Error e = Errno("cannot create", dst);
      ::close(in);
      return e;
    }
    // No faults are passed: they apply to writes to the player, not to the PC.
    PlainWriter writer(out, dst, nullptr);
    Status s = Copy(in, static_cast<std::uint64_t>(st.st_size), writer, observer, it->second);
    ::close(in);
    if (s) s = writer.Close();
    if (!s) {
      (void)writer.Close();
      ::unlink(dst.c_str());
    }
    return s;
  }

  Status Delete(ObjectId object) override {
    std::lock_guard lock(m_);
    auto it = paths_.find(object);
    if (it == paths_.end()) return MakeError(kErrInvalidArg, plat::Format("no object %u", object));
    // A copy, because Forget erases the map entry that it points to.
    const std::string path = it->second;
    Status s = plat::DirectoryExists(path) ? plat::DeleteFolderTree(path) : plat::DeleteFile(path);
    if (!s) return MakeError(kErrFailed, s.error().message);
    // Reached only after a successful delete; a failed one leaves the ids in place.
    Forget(path);
    return {};
  }

  Status Rename(ObjectId object, std::string_view name) override {
    std::lock_guard lock(m_);
    if (!ValidName(name)) return MakeError(kErrInvalidArg, "bad object name \"" + std::string(name) + "\"");
    auto it = paths_.find(object);
    if (it == paths_.end()) return MakeError(kErrInvalidArg, plat::Format("no object %u", object));
    const std::string from = it->second;
    const std::string to = plat::Join(plat::Parent(from), name);
    // rename would silently replace an existing file, so the target is checked first. Renaming to
    // the same name is allowed.
    if (from != to && plat::GetFileAttributes(to) != INVALID_FILE_ATTRIBUTES)
      return MakeError(kErrSharing, to + " exists");
    if (::rename(from.c_str(), to.c_str()) != 0) return Errno("cannot rename", from);
    // Keep every id under the old path, now under the new one.
    for (auto& [id, p] : paths_) {
      // Renaming "/p/MUSIC" to "/p/Songs" turns "/p/MUSIC/a.mp3" into "/p/Songs/a.mp3". The '/'
      // test leaves "/p/MUSIC2" alone.
      if (p == from) p = to;
      else if (p.size() > from.size() && p.compare(0, from.size(), from) == 0 && p[from.size()] == '/')
        p = to + p.substr(from.size());
    }
    // The paths are keys here and cannot be changed in place, so the reverse map is rebuilt from
    // paths_.
    ids_.clear();
    for (const auto& [id, p] : paths_) ids_[p] = id;
    return {};
  }

  Result<ObjectId> CreateFolder(std::uint32_t storage, ObjectId parent, std::string_view name) override {
    std::lock_guard lock(m_);
    if (!ValidName(name)) return MakeError(kErrInvalidArg, "bad folder name \"" + std::string(name) + "\"");
    auto folder = PathOf(storage, parent);
    if (!folder) return folder.take_error();
    const std::string path = plat::Join(*folder, name);
    if (::mkdir(path.c_str(), 0755) != 0) {
      // Gets its own code so that a caller can tell a taken name from a real failure. A file of
      // that name gives it too, and no id is returned.
      if (errno == EEXIST) return MakeError(HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS), path + " exists");
      return Errno("cannot create", path);
    }
    return IdOf(path);
  }

 private:
  // The caller must hold m_, as for IdOf and Forget. The path may no longer exist on disk; the
  // operation that uses it finds out.
  Result<std::string> PathOf(std::uint32_t storage, ObjectId id) {
    if (storage != 1) return MakeError(kErrInvalidArg, plat::Format("no storage %u", storage));
    if (id == kRootObject) return root_;
    auto it = paths_.find(id);
    if (it == paths_.end()) return MakeError(kErrInvalidArg, plat::Format("no object %u", id));
    return it->second;
  }

  // Creates the id on first sight and enters it in both maps, which must stay mirror images of
  // each other.
  ObjectId IdOf(const std::string& path) {
    auto it = ids_.find(path);
    if (it != ids_.end()) return it->second;
    const ObjectId id = next_++;
    ids_[path] = id;
    paths_[id] = path;
    return id;
  }

  // Drops the path and everything below it. Ids are not reused, so a stale one is answered with
  // "no object" instead of reaching a newer file.
  void Forget(const std::string& path) {
    for (auto it = paths_.begin(); it != paths_.end();) {
      const std::string& p = it->second;
      if (p == path || (p.size() > path.size() && p.compare(0, path.size(), path) == 0 && p[path.size()] == '/')) {
        ids_.erase(p);
        it = paths_.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Copies size bytes (the length the source had when opened) reporting to
  // the observer. A source that ends early is an error.
  static Status Copy(int in, std::uint64_t size, FileWriter& out, TransferObserver* observer,
                     const std::string& src) {
    // An empty file gives Begin(0) and End with no Progress between them. The observer may be
    // null.
    if (observer && !observer->Begin(size)) return MakeError(kErrCancelled, "transfer of " + src + " stopped");
    std::vector<char> buf(65536);
    std::uint64_t done = 0;
    while (done < size) {
      const ssize_t n = ::read(in, buf.data(), buf.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return Errno("cannot read", src);
      }
      if (n == 0) return MakeError(kErrFailed, src + " became shorter while it was sent");
      PLAT_TRY(out.Write(buf.data(), static_cast<size_t>(n)));
      // Progress gets the running total: for 150000 bytes read in full blocks it is 65536, 131072,
      // then 150000.
      done += static_cast<std::uint64_t>(n);
      if (observer && !observer->Progress(done)) return MakeError(kErrCancelled, "transfer of " + src + " stopped");
    }
    // Refusing here still cancels: the callers then remove the fully copied file.
    if (observer && !observer->End()) return MakeError(kErrCancelled, "transfer of " + src + " stopped");
    return {};
  }

  std::mutex m_;
  const std::string root_;
  const FolderSessionOptions options_;
  std::map<ObjectId, std::string> paths_;  // guarded by m_
  std::map<std::string, ObjectId> ids_;    // guarded by m_
  ObjectId next_ = 1;                      // guarded by m_
};

}  // namespace

std::shared_ptr<MediaSession> MakeFolderSession(const std::string& root, const FolderSessionOptions& options) {
  return std::make_shared<FolderSession>(root, options);
}

// The new writer takes over the descriptor. An existing file is truncated, unlike in SendFile.
Result<std::unique_ptr<FileWriter>> MakeFileWriter(std::string_view path, const Faults* faults) {
  const std::string p(path);
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int e = errno;
    return MakeError(Win32ErrorFromErrno(e), "cannot create " + p + ": " + std::strerror(e));
  }
  return std::unique_ptr<FileWriter>(std::make_unique<PlainWriter>(fd, p, faults));
}

}  // namespace plat::device
