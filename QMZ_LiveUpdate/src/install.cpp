/*
 * Copies files into an install tree in a way that can be undone. Replace checks the target, makes
 * missing folders, lets WriteNew build a complete copy beside the target and swaps it in by
 * rename; a Step is recorded only once the swap has worked. Commit and Rollback both work from
 * these steps and empty the list, so whichever runs first settles the run and the destructor then
 * finds nothing to undo.
 */
#include "install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "paths.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/path.h"
#include "plat/text.h"
#include "processes.h"

namespace QMZ::LiveUpdate {

namespace {

// Takes the error number as a value, because cleanup calls made before reporting can overwrite
// errno.
plat::Error Failure(int err, const std::string& what, const std::string& path) {
  return plat::MakeError(plat::Win32ErrorFromErrno(err), what + " '" + path + "': " + std::strerror(err));
}

// A rename lasts through a power loss only once its folder is flushed too. This is best effort: a
// folder that cannot be opened is skipped.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

QMZ_LiveUpdateInstall::QMZ_LiveUpdateInstall(std::string tree) : m_sTree(CanonicalPath(tree)) {}

QMZ_LiveUpdateInstall::~QMZ_LiveUpdateInstall() {
  if (HasChanges()) Rollback();
}

std::vector<std::string> QMZ_LiveUpdateInstall::Targets() const {
  std::vector<std::string> out;
  for (const Step& s : m_Steps) out.push_back(s.target);
  return out;
}

plat::Status QMZ_LiveUpdateInstall::WriteNew(const std::string& source, const std::string& path, unsigned mode) {
  ::unlink(path.c_str());  // a leftover of an interrupted run
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Failure(errno, "cannot read", source);
  // O_EXCL and O_NOFOLLOW make the open fail if something, even a link, has taken the name since
  // the unlink. The file stays private (0600) until its content is complete.
  const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    const int e = errno;
    ::close(in);
    return Failure(e, "cannot create", path);
  }
  plat::Status status;
  std::vector<char> buf(1 << 20);
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      status = Failure(errno, "cannot read", source);
      break;
    }
    if (n == 0) break;
    // write may take fewer bytes than asked: if 300000 of 1048576 go out, the next round starts at
    // offset 300000.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buf.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        status = Failure(errno, "cannot write", path);
        break;
      }
      done += w;
    }
    // The break after a failed write leaves only the inner loop; this one leaves the outer.
    if (!status) break;
  }
  if (status && ::fchmod(out, mode) != 0) status = Failure(errno, "cannot set the mode of", path);
  // Flushed before the caller renames it, so that after a crash the target's name does not lead to
  // half-written data.
  if (status && ::fsync(out) != 0) status = Failure(errno, "cannot flush", path);
  ::close(in);
  // close can report a delayed write error, so it counts as a failure too, but an earlier error is
  // kept. A failed copy is then deleted.
  if (::close(out) != 0 && status) status = Failure(errno, "cannot write", path);
  if (!status) ::unlink(path.c_str());
  return status;
}

plat::Status QMZ_LiveUpdateInstall::Replace(const std::string& source, const std::string& target) {
  const std::string folder = plat::Parent(target);
  if (folder.empty() || !plat::IsInsideFolder(m_sTree, CanonicalPath(folder)))
    return plat::MakeError(ERROR_ACCESS_DENIED, "'" + target + "' lies outside the install tree '" + m_sTree + "'");
  Step step;
  step.target = target;
  // The folders to create, outermost first.
  for (std::string f = folder; !f.empty() && !plat::DirectoryExists(f); f = plat::Parent(f)) {
    // Something that exists here without being a folder, such as a file or a dangling link, cannot
    // be created over, so the install stops before anything is changed.
    struct stat st {};
    if (::lstat(f.c_str(), &st) == 0)
      return plat::MakeError(ERROR_PATH_NOT_FOUND, "cannot install '" + target + "': '" + f + "' is not a folder");
    // The loop climbs upward, so inserting in front puts parents first: with only /t present,
    // /t/a/b/x gives /t/a, then /t/a/b.
    step.created_folders.insert(step.created_folders.begin(), f);
  }
  for (const std::string& f : step.created_folders) {
    if (::mkdir(f.c_str(), 0755) != 0 && errno != EEXIST) {
      const plat::Error e = Failure(errno, "cannot create the folder", f);
      for (auto it = step.created_folders.rbegin(); it != step.created_folders.rend(); ++it) ::rmdir(it->c_str());
      return e;
    }
  }
  // Removes the deepest folder first. rmdir refuses a folder that is not empty, so one that has
  // gained other files stays.
  auto undo_folders = [&] {
    for (auto it = step.created_folders.rbegin(); it != step.created_folders.rend(); ++it) ::rmdir(it->c_str());
  };
  struct stat old {};
  // lstat looks at the name itself, so a link is moved aside as a link and what it points to is
  // not touched.
  if (::lstat(target.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) {
      undo_folders();
      return plat::MakeError(ERROR_ACCESS_DENIED, "cannot install '" + target + "': a folder has that name");
    }
    step.had_old = true;
  }
  const std::string fresh = NewPath(target);
  const bool program = plat::EqualsNoCaseAscii(plat::Extension(target), "exe") || IsProgramFile(source);
  if (auto s = WriteNew(source, fresh, program ? 0755 : 0644); !s) {
    undo_folders();
    return s;
  }
  const std::string aside = AsidePath(target);
  if (step.had_old) {
    ::unlink(aside.c_str());
    if (::rename(target.c_str(), aside.c_str()) != 0) {
      const plat::Error e = Failure(errno, "cannot move aside", target);
      ::unlink(fresh.c_str());
      // No folders to undo here: an old file means that its folder already existed.
      return e;
    }
  }
  if (::rename(fresh.c_str(), target.c_str()) != 0) {
    const plat::Error e = Failure(errno, "cannot put in place", target);
    ::unlink(fresh.c_str());
    if (step.had_old) ::rename(aside.c_str(), target.c_str());
    undo_folders();
    return e;
  }
  SyncFolder(folder);
  m_Steps.push_back(std::move(step));
  return {};
}

void QMZ_LiveUpdateInstall::Commit() {
  for (const Step& s : m_Steps)
    if (s.had_old) ::unlink(AsidePath(s.target).c_str());
  m_Steps.clear();
}

void QMZ_LiveUpdateInstall::Rollback() {
  // Newest first: if step 1 created folder a and step 2 only added a file to it, that file must go
  // before a can be removed. Renaming the old file back also replaces the new one. One failure is
  // logged and the rest still go on.
  for (auto it = m_Steps.rbegin(); it != m_Steps.rend(); ++it) {
    if (it->had_old) {
      if (::rename(AsidePath(it->target).c_str(), it->target.c_str()) != 0)
        plat::LogF(plat::LogLevel::Error, "liveupdate", "cannot put back '%s': %s", it->target.c_str(),
                   std::strerror(errno));
    } else {
      ::unlink(it->target.c_str());
    }
    for (auto f = it->created_folders.rbegin(); f != it->created_folders.rend(); ++f) ::rmdir(f->c_str());
    SyncFolder(plat::Parent(it->target));
  }
  m_Steps.clear();
}

}  // namespace QMZ::LiveUpdate
