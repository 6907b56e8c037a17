/*
 * Hands a web address or an existing path to an external opener program and reports whether that
 * worked. ShellOpen checks the target, starts the opener without a shell, then polls it for about
 * wait_ms. An exit within that time decides the result; an opener still running afterwards counts
 * as success, and a detached thread collects its exit status.
 */
#include "plat/shell.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>

#include "plat/file.h"
#include "plat/text.h"
#include "plat/thread.h"
#include "plat/types.h"

extern char** environ;

namespace plat {

namespace {

bool IsWebAddress(std::string_view t) {
  const std::string lower = ToLowerAscii(t.substr(0, 8));
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

}  // namespace

Status ShellOpen(std::string_view target, unsigned wait_ms) {
  // An embedded NUL would end the argument early at c_str(), so the opener would get a different
  // target from the one checked.
  if (target.empty() || target.find('\0') != std::string_view::npos)
    return MakeError(ERROR_INVALID_PARAMETER, "nothing to open");
  if (!IsWebAddress(target) && GetFileAttributes(target) == INVALID_FILE_ATTRIBUTES)
    return MakeError(ERROR_INVALID_PARAMETER, "'" + std::string(target) + "' is neither a web address nor a file");
  // The value is a single program name, searched for in PATH, so text after a space does not
  // become an argument. An empty value counts as unset.
  const char* custom = std::getenv("QMZ_OPEN_COMMAND");
  const std::string opener = (custom && *custom) ? custom : "xdg-open";
  const std::string arg(target);
  // A target starting with '-' must not be read as an option of the opener.
  if (arg.front() == '-') return MakeError(ERROR_INVALID_PARAMETER, "refusing to open '" + arg + "'");
  char* argv[] = {const_cast<char*>(opener.c_str()), const_cast<char*>(arg.c_str()), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) return MakeError(Win32ErrorFromErrno(rc), "cannot start '" + opener + "' to open '" + arg + "'");
  const std::uint64_t end = GetTickCount64() + wait_ms;
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
      return MakeError(ERROR_FILE_NOT_FOUND, "'" + opener + "' could not open '" + arg + "' (status " +
                                                 std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
    }
    // No exit status can be had, as when SIGCHLD is ignored. The opener did start, so this counts
    // as success.
    if (r < 0 && errno != EINTR) return {};
    if (GetTickCount64() >= end) break;
    Sleep(10);
  }
  // Still running: a browser started in the foreground. Reap it when it ends.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace plat
