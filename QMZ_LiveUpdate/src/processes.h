// Processes the live-update program starts, waits for and ends.
//
// Only the suite's own processes are ever ended: those of this user whose
// program file lies inside the install tree and has the wanted name. They
// are asked to close first (WM_CLOSE to their main window when they have one
// of the suite's window classes, else SIGTERM); ending one by force is the
// caller's decision, after asking the user.
//
// Threads: any; nothing is shared.
#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "plat/result.h"
#include "plat/types.h"

namespace plat {
class Event;
}

namespace QMZ::LiveUpdate {

struct QMZ_LiveUpdateProcess {
  pid_t pid = 0;
  std::string exe;  // the program file, as the system names it
};

// Running processes of this user, other than this one, whose program file
// is named `name` (letter case ignored) and lies inside `tree`.
std::vector<QMZ_LiveUpdateProcess> FindSuiteProcesses(std::string_view name, std::string_view tree);
// True while the process runs the same program file (not ended, not a zombie).
bool IsProcessRunning(const QMZ_LiveUpdateProcess& p);
// Asks each process to close and waits up to grace_ms for all of them;
// answers those still running then.
std::vector<QMZ_LiveUpdateProcess> AskProcessesToClose(const std::vector<QMZ_LiveUpdateProcess>& procs,
                                                       DWORD grace_ms);
// Ends the process (SIGKILL) and waits up to 5 s; true when it is gone.
bool EndProcessNow(const QMZ_LiveUpdateProcess& p);

// Starts a program with its arguments (argv[0] is the path). With detach,
// it runs in a session of its own and outlives this process. Errors: the
// program could not be executed (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED...).
plat::Result<pid_t> StartProgram(const std::string& path, const std::vector<std::string>& args, bool detach);
// Watches a started program for start_ms: true when it is still running
// then or has ended with status 0; false (with why) when it ended with
// another status or by a signal, as a program that cannot load does.
bool StartedWell(pid_t pid, DWORD start_ms, std::string* why);

enum class QMZ_LiveUpdateWait { Ended, Stopped, Failed };
// Waits without time limit until the program ends or stop is set. Ended
// gives the exit status in *status (-1 for a signal); Failed the errno.
QMZ_LiveUpdateWait WaitForProgram(pid_t pid, plat::Event& stop, int* status);

// True for a program: the extension "exe" (letter case ignored), or an ELF
// executable (not a plain shared library).
bool IsProgramFile(const std::string& path);

}  // namespace QMZ::LiveUpdate
