// A stand-in for the suite's main program in the live-update tests. It
// carries a version stamp of its own (STANDIN_VERSION), and when started
// appends one line to the file named by QMZ_STANDIN_REPORT:
//   "<version> <process id> <program path> <arguments...>"
// then stays QMZ_STANDIN_SLEEP_MS milliseconds (0 when unset) and ends with
// the status QMZ_STANDIN_STATUS (0 when unset). With QMZ_STANDIN_IGNORE_TERM
// set it does not end on SIGTERM.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

__attribute__((used)) static const char kStamp[] = "QMZ-FILE-VERSION " STANDIN_VERSION;

int main(int argc, char** argv) {
  if (std::getenv("QMZ_STANDIN_IGNORE_TERM")) ::signal(SIGTERM, SIG_IGN);
  if (const char* report = std::getenv("QMZ_STANDIN_REPORT")) {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string line = std::string(STANDIN_VERSION) + " " + std::to_string(::getpid()) + " " +
                       std::string(exe, n > 0 ? static_cast<std::size_t>(n) : 0);
    for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
    line += "\n";
    const int fd = ::open(report, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      (void)!::write(fd, line.data(), line.size());
      ::close(fd);
    }
  }
  if (const char* ms = std::getenv("QMZ_STANDIN_SLEEP_MS")) ::usleep(static_cast<useconds_t>(std::atoi(ms)) * 1000);
  const char* status = std::getenv("QMZ_STANDIN_STATUS");
  return status ? std::atoi(status) : (kStamp[0] == 'Q' ? 0 : 1);
}
