/*
 * Starts a program as a child process, without a shell in between, and returns its process id at
 * once. The program name and the working folder are checked first, then the argument array, file
 * actions and attributes are built and handed to posix_spawn. A detached thread then waits for the
 * child, so it does not linger as a zombie; its exit status is dropped.
 */
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "plat/file.h"
#include "plat/shell.h"
#include "plat/types.h"

extern char** environ;

namespace plat {

Result<int> StartProgram(std::string_view program, const std::vector<std::string>& args,
                         std::string_view working_dir) {
  const std::string prog(program);
  if (prog.empty() || prog.find('\0') != std::string::npos)
    return MakeError(ERROR_INVALID_PARAMETER, "no program to start");
  if (!working_dir.empty() && !DirectoryExists(working_dir))
    return MakeError(ERROR_PATH_NOT_FOUND, "cannot start '" + prog + "' in missing folder '" + std::string(working_dir) + "'");
  // The array only borrows the text of prog and args, so both must stay unchanged until the spawn
  // call returns. The program's name comes first and a null pointer has to end the list.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(prog.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string dir(working_dir);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group: a terminal's Ctrl+C for this program does not end it.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  // A bare name is looked up in PATH; a name with a '/' is taken as a path.
  const int rc = prog.find('/') == std::string::npos
                     ? ::posix_spawnp(&pid, prog.c_str(), &actions, &attr, argv.data(), environ)
                     : ::posix_spawn(&pid, prog.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return MakeError(ERROR_FILE_NOT_FOUND, "cannot start '" + prog + "': " + std::to_string(rc));
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return static_cast<int>(pid);
}

}  // namespace plat
