/*
 * Resolves paths against the links on disk so that containment tests compare real locations, and
 * creates or deletes folders. IsInsideFolder passes both sides through CanonicalPath before the
 * test in plat, so a link inside the tree that points elsewhere counts as outside.
 * DeleteFolderTree opens the top folder once and gives the descriptor to EmptyFolderAt, which
 * works relative to open descriptors from there down.
 */
#include "paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "plat/file.h"
#include "plat/path.h"

namespace QMZ::LiveUpdate {

std::string CanonicalPath(std::string_view path) {
  if (path.empty()) return {};
  const std::string abs = plat::Absolute(path);
  // Walk up to the longest prefix that exists, resolve it, then put the
  // missing tail back.
  std::string head = abs;
  std::vector<std::string> tail;
  for (;;) {
    // realpath fails while any component is missing. With only /opt/app present,
    // /opt/app/new/a.txt fails twice, tail becomes "a.txt", "new", and the third try succeeds.
    if (char* real = ::realpath(head.c_str(), nullptr)) {
      std::string out = real;
      ::free(real);
      // tail was filled from the last component upwards, so it is joined in reverse.
      for (auto it = tail.rbegin(); it != tail.rend(); ++it) out = plat::Join(out, *it);
      return plat::Normalize(out);
    }
    if (head == "/" || head.empty()) return abs;
    tail.push_back(plat::FileName(head));
    head = plat::Parent(head);
    if (head.empty()) head = "/";
  }
}

bool IsInsideFolder(std::string_view folder, std::string_view path) {
  if (folder.empty() || path.empty()) return false;
  return plat::IsInsideFolder(CanonicalPath(folder), CanonicalPath(path));
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
  return true;
}

std::string FileNamePart(std::string_view location) {
  const std::size_t at = location.find_last_of("\\/");
  return std::string(at == std::string_view::npos ? location : location.substr(at + 1));
}

HRESULT CreateAllFolder(std::string_view folder) {
  std::string f(folder);
  if (f.size() > 1 && (f.back() == '/' || f.back() == '\\')) f.pop_back();
  if (f.empty()) return E_INVALIDARG;
  if (plat::DirectoryExists(f)) return S_OK;
  if (auto s = plat::CreateFolders(f); !s) return HRESULT_FROM_WIN32(s.error().code);
  return S_OK;
}

namespace {

// Empties the folder open as dir_fd (closed here), never following a link.
void EmptyFolderAt(int dir_fd) {
  // On success the stream owns dir_fd and closedir releases it; on failure it must be closed here.
  DIR* d = ::fdopendir(dir_fd);
  if (!d) {
    ::close(dir_fd);
    return;
  }
  // The names are collected first, because deleting entries during readdir may change what it
  // returns.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  const int fd = ::dirfd(d);
  for (const std::string& n : names) {
    struct stat st {};
    if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      const int sub = ::openat(fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) EmptyFolderAt(sub);
      ::unlinkat(fd, n.c_str(), AT_REMOVEDIR);
    } else {
      ::unlinkat(fd, n.c_str(), 0);
    }
  }
  ::closedir(d);
}

}  // namespace

HRESULT DeleteFolderTree(std::string_view folder) {
  std::string f(folder);
  if (!f.empty() && (f.back() == '/' || f.back() == '\\')) f.pop_back();
  // "/" and two-character paths such as "/a" are refused; "/a/" is cut to "/a" first and refused
  // too.
  if (f.size() < 3) return E_FAIL;
  struct stat st {};
  if (::lstat(f.c_str(), &st) != 0) return S_OK;  // nothing to delete
  if (!S_ISDIR(st.st_mode)) return E_FAIL;        // a link or a file: not a folder tree
  const int fd = ::open(f.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return E_FAIL;
  EmptyFolderAt(fd);
  ::rmdir(f.c_str());
  return S_OK;
}

}  // namespace QMZ::LiveUpdate
