// The main function of every unit-test program. Before any test runs it
// points the suite's folders (data, config, state, runtime, temp, and HOME)
// at the test program's own folder under the build tree, so no test reads or
// writes the user's real files, and sets the program's extra variables.
// QMZ_TEST_ENV holds "NAME=value" lines. Tests of one program run as
// processes of their own side by side (and once more under the memory
// checker), so each process gets a temporary folder and a runtime folder of
// its own inside the program's, removed at the end: the files, windows,
// named mutexes and sockets one case makes are not found by another.
// Programs a case starts inherit them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const std::string env = QMZ_TEST_ENV;
  size_t pos = 0;
  while (pos < env.size()) {
    size_t end = env.find('\n', pos);
    if (end == std::string::npos) end = env.size();
    const std::string line = env.substr(pos, end - pos);
    pos = end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    const std::string name = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    if (value.empty()) {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  // The program's folder with the process's number below it.
  std::vector<std::string> own;
  for (const char* name : {"QMZ_TEMP_DIR", "QMZ_RUNTIME_DIR"}) {
    const char* shared = std::getenv(name);
    if (!shared || !*shared) continue;
    own.push_back(std::string(shared) + "/p" + std::to_string(::getpid()));
    setenv(name, own.back().c_str(), 1);
  }
  testing::InitGoogleMock(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  std::error_code ec;
  for (const std::string& folder : own) std::filesystem::remove_all(folder, ec);
  return rc;
}
