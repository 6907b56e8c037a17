/*
 * Finds the suite's processes through /proc, gets them to end, and starts and watches child
 * programs. A process is known by its pid and program path together, and IsProcessRunning compares
 * both, so a pid reused by another program is not mistaken for the old one. The closing functions
 * poll through it. StartProgram gives a pid that StartedWell or WaitForProgram polls with waitpid;
 * a reported end has reaped the child, so that pid must not be waited for again.
 */
#include "processes.h"

#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "paths.h"
#include "plat/file.h"
#include "plat/path.h"
#include "plat/text.h"
#include "plat/thread.h"
#include "plat/window.h"

extern char** environ;

namespace QMZ::LiveUpdate {

namespace {

// The window classes of the suite's programs that take WM_CLOSE.
constexpr const char* kSuiteWindowClasses[] = {"QMZ_MAINFRAMEWORK_CLASSNAME_20050415", "QMZ_AGENT_CLASSNAME_20050415",
                                               "KW_XMV"};

std::string ExeOf(pid_t pid) {
  char buf[4096];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  // readlink writes no terminator, so the string is built from the returned length. An ended
  // process or an unreadable link gives "".
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string exe(buf, static_cast<std::size_t>(n));
  // A program file replaced while it runs is named "<path> (deleted)".
  constexpr std::string_view kDeleted = " (deleted)";
  if (exe.size() > kDeleted.size() && exe.compare(exe.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
    exe.resize(exe.size() - kDeleted.size());
  return exe;
}

bool IsZombie(pid_t pid) {
  auto stat = plat::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return false;
  // The command name stands in parentheses and may itself contain ")" or spaces, so the last ")"
  // is the one that ends it. In "12 (a) b) Z 1" the state letter is two characters after that last
  // ")".
  const std::size_t close = stat->rfind(')');
  return close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] == 'Z';
}

DWORD ErrnoCode(int e) { return plat::Win32ErrorFromErrno(e); }

}  // namespace

std::vector<QMZ_LiveUpdateProcess> FindSuiteProcesses(std::string_view name, std::string_view tree) {
  std::vector<QMZ_LiveUpdateProcess> out;
  if (name.empty() || tree.empty()) return out;
  // The exe links name resolved paths, so only the tree needs resolving, once for the whole scan.
  const std::string canonical_tree = CanonicalPath(tree);
  DIR* d = ::opendir("/proc");
  if (!d) return out;
  const uid_t me = ::getuid();
  const pid_t self = ::getpid();
  while (dirent* e = ::readdir(d)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    // Entries such as "self" or "meminfo" are not whole numbers and leave *end non-zero.
    if (!end || *end != '\0' || pid <= 0 || pid == self) continue;
    struct stat st {};
    if (::stat(("/proc/" + std::string(e->d_name)).c_str(), &st) != 0 || st.st_uid != me) continue;
    const std::string exe = ExeOf(static_cast<pid_t>(pid));
    if (exe.empty() || !plat::EqualsNoCaseAscii(plat::FileName(exe), name)) continue;
    if (!plat::IsInsideFolder(canonical_tree, exe)) continue;
    if (IsZombie(static_cast<pid_t>(pid))) continue;
    out.push_back({static_cast<pid_t>(pid), exe});
  }
  ::closedir(d);
  return out;
}

bool IsProcessRunning(const QMZ_LiveUpdateProcess& p) {
  // Signal 0 delivers nothing and only probes the pid. Another error, such as EPERM, means that
  // the process exists, so only ESRCH counts as ended.
  if (::kill(p.pid, 0) != 0 && errno == ESRCH) return false;
  // Our own child that ended stays a zombie until it is reaped.
  int status = 0;
  // For a process that is not our child waitpid gives -1 and the later tests decide. For an ended
  // child this call uses up its exit status.
  if (::waitpid(p.pid, &status, WNOHANG) == p.pid) return false;
  if (IsZombie(p.pid)) return false;
  return ExeOf(p.pid) == p.exe;
}

std::vector<QMZ_LiveUpdateProcess> AskProcessesToClose(const std::vector<QMZ_LiveUpdateProcess>& procs,
                                                       DWORD grace_ms) {
  for (const QMZ_LiveUpdateProcess& p : procs) {
    bool asked = false;
    for (const char* cls : kSuiteWindowClasses) {
      HWND w = plat::FindWindow(cls, nullptr);
      DWORD owner = 0;
      // The class alone does not identify the process: a window owned by another pid is passed
      // over, and without a match this process gets SIGTERM.
      if (w && plat::GetWindowThreadProcessId(w, &owner) && owner == static_cast<DWORD>(p.pid)) {
        asked = plat::PostMessage(w, WM_CLOSE, 0, 0) != FALSE;
        if (asked) break;
      }
    }
    if (!asked) ::kill(p.pid, SIGTERM);
  }
  // One deadline covers all processes and starts after the last was asked. With grace_ms 0 they
  // are still checked once.
  const std::uint64_t end = plat::GetTickCount64() + grace_ms;
  std::vector<QMZ_LiveUpdateProcess> still;
  for (;;) {
    still.clear();
    for (const QMZ_LiveUpdateProcess& p : procs)
      if (IsProcessRunning(p)) still.push_back(p);
    if (still.empty() || plat::GetTickCount64() >= end) return still;
    plat::Sleep(50);
  }
}

bool EndProcessNow(const QMZ_LiveUpdateProcess& p) {
  // This check comes before the kill so that a pid now used by another program is not hit.
  if (!IsProcessRunning(p)) return true;
  ::kill(p.pid, SIGKILL);
  const std::uint64_t end = plat::GetTickCount64() + 5000;
  while (plat::GetTickCount64() < end) {
    if (!IsProcessRunning(p)) return true;
    plat::Sleep(20);
  }
  // The process may have ended during the last sleep, so it is looked at once more after the
  // deadline.
  return !IsProcessRunning(p);
}

plat::Result<pid_t> StartProgram(const std::string& path, const std::vector<std::string>& args, bool detach) {
  std::vector<char*> argv;
  // argv borrows the buffers of path and args, which outlive the spawn call; the closing null ends
  // the list.
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // A blocked or ignored signal would be inherited across the start, so the child gets an empty
  // mask and default handling. Otherwise it might not react to a later SIGTERM.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (detach) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attr, flags);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number itself, so rc is used and not errno.
  if (rc != 0) return plat::MakeError(ErrnoCode(rc), "cannot start '" + path + "': " + std::strerror(rc));
  return pid;
}

bool StartedWell(pid_t pid, DWORD start_ms, std::string* why) {
  const std::uint64_t end = plat::GetTickCount64() + start_ms;
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      // An early end with status 0 is a good start. With start_ms 1500, a program that exits with
      // 127 after 40 ms gives false, and one still running at 1500 ms gives true.
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
      if (why) {
        *why = WIFEXITED(status) ? plat::Format("it ended at once with status %d", WEXITSTATUS(status))
                                 : plat::Format("it ended at once on signal %d", WTERMSIG(status));
      }
      return false;
    }
    if (r < 0) return true;  // not our child to watch
    if (plat::GetTickCount64() >= end) return true;
    plat::Sleep(20);
  }
}

QMZ_LiveUpdateWait WaitForProgram(pid_t pid, plat::Event& stop, int* status) {
  for (;;) {
    int st = 0;
    const pid_t r = ::waitpid(pid, &st, WNOHANG);
    if (r == pid) {
      if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      return QMZ_LiveUpdateWait::Ended;
    }
    if (r < 0) {
      if (status) *status = errno;
      return QMZ_LiveUpdateWait::Failed;
    }
    // This wait is also the polling pause: a stop is noticed at once, the program's end about 20
    // ms late at most. The program is not ended here.
    if (stop.Wait(20) == plat::WAIT_OBJECT_0) return QMZ_LiveUpdateWait::Stopped;
  }
}

bool IsProgramFile(const std::string& path) {
  // The extension decides before the file is opened, so an "exe" path gives true even when nothing
  // can be read there.
  if (plat::EqualsNoCaseAscii(plat::Extension(path), "exe")) return true;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char ident[EI_NIDENT] = {};
  bool program = false;
  if (::pread(fd, ident, sizeof ident, 0) == static_cast<ssize_t>(sizeof ident) &&
      std::memcmp(ident, ELFMAG, SELFMAG) == 0) {
    // An executable, or a position-independent one: a shared object that
    // names a program interpreter.
    auto judge = [&](auto ehdr, auto phdr) {
      if (::pread(fd, &ehdr, sizeof ehdr, 0) != static_cast<ssize_t>(sizeof ehdr)) return false;
      if (ehdr.e_type == ET_EXEC) return true;
      // The entry size must match the structure, because the loop steps by sizeof phdr; the cap of
      // 4096 bounds the reads. In a 64-bit file with e_phoff 64, entry 2 is read at 64 + 2 * 56 =
      // 176.
      if (ehdr.e_type != ET_DYN || ehdr.e_phentsize != sizeof phdr || ehdr.e_phnum > 4096) return false;
      for (unsigned i = 0; i < ehdr.e_phnum; ++i) {
        if (::pread(fd, &phdr, sizeof phdr, static_cast<off_t>(ehdr.e_phoff + i * sizeof phdr)) !=
            static_cast<ssize_t>(sizeof phdr))
          return false;
        if (phdr.p_type == PT_INTERP) return true;
      }
      return false;
    };
    // The class byte selects the structure layout; the empty headers passed in serve as read
    // buffers.
    program = ident[EI_CLASS] == ELFCLASS64 ? judge(Elf64_Ehdr{}, Elf64_Phdr{}) : judge(Elf32_Ehdr{}, Elf32_Phdr{});
  }
  ::close(fd);
  return program;
}

}  // namespace QMZ::LiveUpdate
