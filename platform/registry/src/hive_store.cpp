/*
 * Keeps each hive's in-memory tree in step with its file, which other processes may replace at any
 * moment. A read goes through Refresh, which compares a stat of the path with the stamp of the
 * last load and parses again when they differ. A change goes through Modify, which holds a lock
 * file over load, change and write, so no process overwrites another's update. A file that does
 * not parse is renamed aside and the hive starts empty. The caller must hold RegistryMutex()
 * throughout, since nothing here takes it.
 */
#include "hive_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <map>
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/registry.h"
#include "plat/text.h"
#include "plat/thread.h"

namespace plat::reg {

namespace {

constexpr char kComponent[] = "registry";
// How long a change waits for another process's change to the same hive.
constexpr DWORD kLockTimeoutMs = 30000;

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

FileStamp StampOf(const struct stat& st) {
  FileStamp s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtime = st.st_mtim;
  s.ctime = st.st_ctim;
  return s;
}

FileStamp StampOfPath(const std::string& path, int* err) {
  struct stat st;
  *err = 0;
  if (::stat(path.c_str(), &st) != 0) {
    *err = errno;
    return FileStamp{};
  }
  return StampOf(st);
}

// The hive's exclusive lock across processes: flock on "<hive>.lock". The
// kernel drops it when the holder dies, so a crashed writer never blocks the
// others.
class FileLock {
 public:
  // The lock is held for as long as this object lives, so callers keep it as a local across the
  // whole load, change and write.
  LONG Acquire(const std::string& lock_path) {
    if (int e = file_.Open(lock_path); e != 0) {
      LogF(LogLevel::Error, kComponent, "cannot open the lock file %s: %s", lock_path.c_str(),
           std::strerror(e));
      return static_cast<LONG>(Win32ErrorFromErrno(e));
    }
    // Polls so that a lock held by a hung process ends in an error, not a hang.
    const std::uint64_t start = GetTickCount64();
    // The pause doubles from 100 us while it is below 5000: 100, 200, 400 and so on up to 6400,
    // where it stays. Short waits end quickly and long ones cost little CPU.
    DWORD pause_us = 100;
    for (int e; (e = file_.TryLock()) != 0;) {
      if (e != EWOULDBLOCK && e != EINTR) {
        LogF(LogLevel::Error, kComponent, "cannot lock %s: %s", lock_path.c_str(), std::strerror(e));
        return static_cast<LONG>(ERROR_LOCK_FAILED);
      }
      if (GetTickCount64() - start > kLockTimeoutMs) {
        LogF(LogLevel::Error, kComponent,
             "another process has held %s for more than %u ms; the change is not made",
             lock_path.c_str(), static_cast<unsigned>(kLockTimeoutMs));
        return static_cast<LONG>(ERROR_LOCK_FAILED);
      }
      ::usleep(pause_us);
      if (pause_us < 5000) pause_us *= 2;
    }
    return static_cast<LONG>(ERROR_SUCCESS);
  }

 private:
  LockFile file_;
};

// The resolution is one second, so two calls can give the same text; HandleDamage adds a number in
// that case.
std::string UtcStamp() {
  time_t now = ::time(nullptr);
  struct tm tm;
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

}  // namespace

std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}

// Two missing files are equal whatever the other fields hold. For existing files the inode shows a
// replacement by rename, and ctime shows a rewrite whose mtime was set back.
bool FileStamp::operator==(const FileStamp& o) const {
  if (exists != o.exists) return false;
  if (!exists) return true;
  return dev == o.dev && ino == o.ino && size == o.size && SameTime(mtime, o.mtime) &&
         SameTime(ctime, o.ctime);
}

// root_ is null until a load has produced a tree, so root() may be used only after Refresh has
// succeeded.
Hive::Hive(std::string path) : path_(std::move(path)), lock_path_(path_ + ".lock") {}

LONG Hive::Refresh() {
  if (valid_) {
    int err;
    FileStamp now = StampOfPath(path_, &err);
    // ENOENT counts as an answer: a hive without a file matches a stamp that says so. Other stat
    // errors fall through to Load, which reports them.
    if (err == 0 || err == ENOENT) {
      if (now == stamp_) return static_cast<LONG>(ERROR_SUCCESS);
    }
  }
  return Load(false);
}

// have_lock tells whether the caller already holds the file lock; it matters only when the file
// turns out damaged. A reload replaces root_, so Key pointers taken earlier are dangling
// afterwards.
LONG Hive::Load(bool have_lock) {
  int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    if (e == ENOENT) {
      // A missing file is an empty hive and not an error; the file is first created by Write.
      root_ = std::make_unique<Key>();
      stamp_ = FileStamp{};
      valid_ = true;
      return static_cast<LONG>(ERROR_SUCCESS);
    }
    LogF(LogLevel::Error, kComponent, "cannot open the registry hive %s: %s", path_.c_str(),
         std::strerror(e));
    valid_ = false;
    return static_cast<LONG>(e == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANTOPEN);
  }
  struct stat st;
  // The stamp comes from the open descriptor, not the path, so it describes the very file being
  // read even if another one is renamed over the path meanwhile.
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    LogF(LogLevel::Error, kComponent, "cannot read the registry hive %s: %s", path_.c_str(),
         std::strerror(e));
    valid_ = false;
    return static_cast<LONG>(ERROR_CANTREAD);
  }
  FileStamp stamp = StampOf(st);
  if (valid_ && stamp == stamp_) {
    ::close(fd);
    return static_cast<LONG>(ERROR_SUCCESS);
  }
  std::string text;
  text.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < text.size()) {
    ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      ::close(fd);
      LogF(LogLevel::Error, kComponent, "cannot read the registry hive %s: %s", path_.c_str(),
           std::strerror(e));
      valid_ = false;
      return static_cast<LONG>(ERROR_CANTREAD);
    }
    if (n == 0) break;  // the size in the stamp will differ next time: read again then
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  auto parsed = ParseHive(text, path_);
  if (!parsed) return HandleDamage(stamp, parsed.error().message, have_lock);
  root_ = std::move(*parsed);
  stamp_ = stamp;
  valid_ = true;
  return static_cast<LONG>(ERROR_SUCCESS);
}

// Answers ERROR_BADDB even when the hive was reset, so the caller learns of the loss once. The
// next Refresh finds no file, matches the empty stamp and succeeds.
LONG Hive::HandleDamage(const FileStamp& damaged, const std::string& why, bool have_lock) {
  FileLock lock;
  // With the lock already held it must not be taken again: a second flock through another
  // descriptor conflicts with the first even within one process, and would poll until the timeout.
  if (!have_lock) {
    if (lock.Acquire(lock_path_) != static_cast<LONG>(ERROR_SUCCESS)) {
      LogF(LogLevel::Error, kComponent, "%s; the hive is left in place and refused", why.c_str());
      valid_ = false;
      return static_cast<LONG>(ERROR_BADDB);
    }
    int err;
    FileStamp now = StampOfPath(path_, &err);
    // Another process dealt with it (or wrote a good file) before we got the lock.
    if (!(now == damaged)) return Load(true);
  }
  std::string aside = path_ + ".damaged-" + UtcStamp();
  // rename replaces an existing target silently, so a free name is sought first: the plain stamp,
  // then the same with -2, -3 and so on. Earlier damaged files are thus kept.
  for (int n = 2; GetFileAttributes(aside) != INVALID_FILE_ATTRIBUTES; ++n)
    aside = path_ + ".damaged-" + UtcStamp() + "-" + std::to_string(n);
  if (::rename(path_.c_str(), aside.c_str()) != 0) {
    int e = errno;
    LogF(LogLevel::Error, kComponent,
         "%s; it cannot be moved aside to %s (%s), so the hive is refused until the file is "
         "repaired or removed",
         why.c_str(), aside.c_str(), std::strerror(e));
    valid_ = false;
    return static_cast<LONG>(ERROR_BADDB);
  }
  LogF(LogLevel::Error, kComponent, "%s; the damaged file is kept as %s and the hive starts empty",
       why.c_str(), aside.c_str());
  root_ = std::make_unique<Key>();
  stamp_ = FileStamp{};
  valid_ = true;
  return static_cast<LONG>(ERROR_BADDB);
}

LONG Hive::Modify(const Change& change) {
  FileLock lock;
  LONG r = lock.Acquire(lock_path_);
  if (r != static_cast<LONG>(ERROR_SUCCESS)) return r;
  // Loading again under the lock makes the change apply to the latest file, not to a tree that
  // another process has since outdated.
  r = Load(true);
  if (r != static_cast<LONG>(ERROR_SUCCESS)) return r;
  bool changed = false;
  r = change(*root_, changed);
  // valid_ stays set here, so a change that fails or reports nothing changed must have left the
  // tree as it was; otherwise later reads would see edits that are not in the file.
  if (r != static_cast<LONG>(ERROR_SUCCESS) || !changed) return r;
  r = Write();
  if (r != static_cast<LONG>(ERROR_SUCCESS)) valid_ = false;  // the tree is ahead of the file: reload
  return r;
}

LONG Hive::Write() {
  if (!stamp_.exists) {
    // A new hive is private to the user (it holds settings such as saved
    // logins); the atomic replace keeps these permission bits from now on.
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  const std::string text = SerializeHive(*root_);
  AtomicFile file;
  Status s = file.Open(path_);
  if (s) s = file.Write(text);
  if (s) s = file.Commit();
  if (!s) {
    LogF(LogLevel::Error, kComponent, "cannot write the registry hive %s: %s", path_.c_str(),
         s.error().message.c_str());
    return static_cast<LONG>(s.error().code ? s.error().code : ERROR_CANTWRITE);
  }
  int err;
  stamp_ = StampOfPath(path_, &err);
  // The data is already written, so this is still a success; the next Refresh just loads the file
  // again.
  if (err != 0) valid_ = false;
  return static_cast<LONG>(ERROR_SUCCESS);
}

std::shared_ptr<Hive> HiveFor(ULONG_PTR root) {
  const char* file = nullptr;
  switch (root) {
    case 0x80000000u: file = "HKCR.hive"; break;
    case 0x80000001u: file = "HKCU.hive"; break;
    case 0x80000002u: file = "HKLM.hive"; break;
    default: return nullptr;
  }
  // Keyed by full path, so a different ConfigFolder() gives separate Hive objects. The map is
  // never freed and stays usable while static objects are destroyed.
  static std::map<std::string, std::shared_ptr<Hive>>* hives =
      new std::map<std::string, std::shared_ptr<Hive>>();
  std::string path = Join(ConfigFolder(), file);
  auto& slot = (*hives)[path];
  if (!slot) slot = std::make_shared<Hive>(path);
  return slot;
}

}  // namespace plat::reg
