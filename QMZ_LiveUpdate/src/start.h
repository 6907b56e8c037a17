// How the live-update program starts: the start mode its command line asks
// for, and the name of its single-instance mutex.
// Stateless; any thread.
#pragma once
#include <string>
#include <string_view>

namespace QMZ::LiveUpdate {

// The command line after the program name, compared whole and ignoring
// letter case: "/continue" gives 2, "/start" 1, "/run" 2 when the
// autostart entry starts this very program with "/continue" and 1
// otherwise; anything else (an empty line included) 0.
int StartModeOf(std::string_view command_line, const std::string& program_path);
// The command line after the program name: the arguments joined by blanks.
std::string CommandLineOf(int argc, char** argv);
// A mutex name for a program file: equal paths give equal names, different
// paths different ones (a hash of the full path).
std::string InstanceMutexName(const std::string& program_path);

}  // namespace QMZ::LiveUpdate
