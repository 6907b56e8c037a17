// The freedesktop.org trash: where an item goes, its ".trashinfo" record
// (created exclusively, before the item moves) and the move itself. Every
// step works on folder descriptors opened without following links.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "plat/file.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/shell.h"
#include "plat/types.h"

namespace plat {
namespace {

Error Errno(int err, const std::string& what) {
  return MakeError(Win32ErrorFromErrno(err), what + ": " + std::to_string(err));
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

// A folder of the trash: made with mode 0700 when missing, opened without
// following a link; a link or a non-folder in its place is refused.
std::optional<Fd> OpenTrashFolder(int at, const char* name, bool create) {
  if (create && ::mkdirat(at, name, 0700) != 0 && errno != EEXIST) return std::nullopt;
  Fd fd(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.ok()) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return fd;
}

struct Trash {
  Fd files, info;
  std::string files_path;  // for the answer
  std::string top;         // empty: the home trash (absolute Path= entries)
};

std::optional<Trash> OpenTrash(const std::string& root_path, const std::string& top, bool create_root) {
  // The root's own parents are the user's (or the mount's); the root and
  // its two folders must not be links.
  Fd parent(::open(Parent(root_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.ok()) return std::nullopt;
  auto root = OpenTrashFolder(parent.get(), FileName(root_path).c_str(), create_root);
  if (!root) return std::nullopt;
  struct stat st {};
  if (::fstat(root->get(), &st) != 0 || st.st_uid != ::getuid()) return std::nullopt;
  auto files = OpenTrashFolder(root->get(), "files", true);
  auto info = OpenTrashFolder(root->get(), "info", true);
  if (!files || !info) return std::nullopt;
  Trash t{std::move(*files), std::move(*info), Join(root_path, "files"), top};
  return t;
}

// The mount point holding path (whose parent exists): the last folder
// going up that is on the same device.
std::string TopFolder(const std::string& path, dev_t dev) {
  std::string cur = Parent(path);
  for (;;) {
    const std::string up = Parent(cur);
    if (up.empty() || up == cur) return cur.empty() ? "/" : cur;
    struct stat st {};
    if (::lstat(up.c_str(), &st) != 0 || st.st_dev != dev) return cur;
    cur = up;
  }
}

std::optional<Trash> TrashFor(const std::string& abs, dev_t dev) {
  // Items on the home trash's file system go there and nowhere else.
  const std::string home = HomeTrashFolder();
  (void)CreateFolders(Parent(home));
  struct stat hs {};
  if (::stat(Parent(home).c_str(), &hs) == 0 && hs.st_dev == dev) return OpenTrash(home, "", true);
  const std::string top = TopFolder(abs, dev);
  const std::string uid = std::to_string(::getuid());
  auto same_device = [dev](const Trash& t) {
    struct stat fs {};
    return ::fstat(t.files.get(), &fs) == 0 && fs.st_dev == dev;
  };
  // The shared "$top/.Trash" counts only as a real folder with the sticky bit.
  const std::string shared = Join(top, ".Trash");
  struct stat st {};
  if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    if (auto t = OpenTrash(Join(shared, uid), top, true); t && same_device(*t)) return t;
  }
  if (auto t = OpenTrash(Join(top, ".Trash-" + uid), top, true); t && same_device(*t)) return t;
  return std::nullopt;
}

std::string PercentEncode(std::string_view path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string Now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm {};
  ::localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return ::fsync(fd) == 0;
}

}  // namespace

std::string HomeTrashFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data == '/') return Join(data, "Trash");
  return Join(HomeFolder(), ".local/share/Trash");
}

Result<std::string> TrashFile(std::string_view path) {
  if (path.empty()) return MakeError(ERROR_INVALID_PARAMETER, "nothing to trash");
  const std::string abs = Absolute(path);
  if (abs == "/" || FileName(abs).empty()) return MakeError(ERROR_INVALID_PARAMETER, "cannot trash '" + abs + "'");
  struct stat st {};
  if (::lstat(abs.c_str(), &st) != 0) return Errno(errno, "cannot trash '" + abs + "'");
  auto trash = TrashFor(abs, st.st_dev);
  if (!trash) return MakeError(ERROR_NOT_SUPPORTED, "no trash can take '" + abs + "'");
  std::string recorded = abs;
  if (!trash->top.empty() && IsInsideFolder(trash->top, abs) && trash->top != "/")
    recorded = abs.substr(trash->top.size() + 1);
  else if (!trash->top.empty() && trash->top == "/")
    recorded = abs.substr(1);
  const std::string record =
      "[Trash Info]\nPath=" + PercentEncode(recorded) + "\nDeletionDate=" + Now() + "\n";
  const std::string base = FileName(abs);
  for (int n = 1; n < 10000; ++n) {
    const std::string name = n == 1 ? base : base + "." + std::to_string(n);
    const std::string info_name = name + ".trashinfo";
    const int fd = ::openat(trash->info.get(), info_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return Errno(errno, "cannot write the trash record for '" + abs + "'");
    }
    Fd info(fd);
    // A stray file of that name without a record: take the next name.
    struct stat other {};
    if (::fstatat(trash->files.get(), name.c_str(), &other, AT_SYMLINK_NOFOLLOW) == 0) {
      ::unlinkat(trash->info.get(), info_name.c_str(), 0);
      continue;
    }
    if (!WriteAll(info.get(), record)) {
      const int err = errno;
      ::unlinkat(trash->info.get(), info_name.c_str(), 0);
      return Errno(err, "cannot write the trash record for '" + abs + "'");
    }
    if (::renameat(AT_FDCWD, abs.c_str(), trash->files.get(), name.c_str()) != 0) {
      const int err = errno;
      ::unlinkat(trash->info.get(), info_name.c_str(), 0);
      return Errno(err, "cannot move '" + abs + "' into the trash");
    }
    return Join(trash->files_path, name);
  }
  return MakeError(ERROR_ALREADY_EXISTS, "the trash holds too many items named '" + base + "'");
}

}  // namespace plat
