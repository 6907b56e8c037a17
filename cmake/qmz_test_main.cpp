// The main function of every unit-test program. Before any test runs it
// points the suite's folders (data, config, state, runtime, temp, and HOME)
// at the test program's own folder under the build tree, so no test reads or
// writes the user's real files, and sets the program's extra variables.
// QMZ_TEST_ENV holds "NAME=value" lines.
//
// The cases of one program run side by side in processes of their own: each
// process gets a runtime folder of its own below the program's (removed at
// the end), so that the windows, named mutexes and sockets one case makes
// are not found by another. Programs a case starts inherit it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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
  std::string own_runtime;
  if (const char* runtime = std::getenv("QMZ_RUNTIME_DIR"); runtime && *runtime) {
    own_runtime = std::string(runtime) + "/p" + std::to_string(::getpid());
    setenv("QMZ_RUNTIME_DIR", own_runtime.c_str(), 1);
  }
  testing::InitGoogleMock(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (!own_runtime.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(own_runtime, ec);
  }
  return result;
}
