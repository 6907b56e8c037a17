/*
 * Runs shell commands under a time limit, collecting standard output from a pipe and standard
 * error from a temporary file; the quoting function keeps the caller's line one argument of the
 * inner shell.
 */
#include "qmz_outside_tools.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace qmz_test {

CommandOutput RunCommand(const std::string& command, int seconds) {
  CommandOutput result;
  char errPath[] = "/tmp/qmz-command-XXXXXX";
  const int fd = ::mkstemp(errPath);
  if (fd < 0) return result;
  ::close(fd);
  // The pipe carries only standard output; the redirection stands outside the quoted command,
  // covering timeout's own messages too.
  const std::string line = "timeout " + std::to_string(seconds) + " sh -c " + ShellQuote(command) + " 2>" + errPath;
  if (FILE* p = ::popen(line.c_str(), "r")) {
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) result.out.append(buffer, n);
    const int status = ::pclose(p);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (result.status == 124) result.status = -1;  // stopped by the time limit
  }
  std::ifstream err(errPath, std::ios::binary);
  result.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
  ::unlink(errPath);
  return result;
}

std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // Closes the quoted word, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

bool HaveProgram(const std::string& name) { return RunCommand("command -v " + ShellQuote(name)).status == 0; }

}  // namespace qmz_test
