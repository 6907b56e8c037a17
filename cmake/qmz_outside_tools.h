// Runs programs of other makers from tests: the encoders, taggers and
// readers (ffmpeg, mutagen through Debian's python3, exiftool, exiv2...) that
// make a test's fixtures and read back what the suite wrote. Linked into
// every test program.
#pragma once
#include <string>

namespace qmz_test {

// Debian's interpreter: a python3 earlier on the PATH may not see the
// modules of Debian's packages (python3-mutagen).
inline constexpr const char* kDebianPython = "/usr/bin/python3";

struct CommandOutput {
  int status = -1;  // the exit status; -1 when the command could not be run or was stopped
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs a shell command line, stopped after the time limit.
CommandOutput RunCommand(const std::string& command, int seconds = 120);

// The text as one word of a shell command line.
std::string ShellQuote(const std::string& text);

// Whether the shell finds the program.
bool HaveProgram(const std::string& name);

}  // namespace qmz_test
