// Two processes sharing one hive: changes are never lost and reads see the
// other process's writes.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <thread>
#include "reg_fixture.h"

extern char** environ;

using namespace plat;

namespace {

// Starts the helper tool with the test's environment (its hive folder).
pid_t Start(std::vector<std::string> args) {
  args.insert(args.begin(), REG_TEST_TOOL);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, REG_TEST_TOOL, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// The exit code, or -1 after killing a child that ran past the timeout.
int Wait(pid_t pid, int timeout_s = 60) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  while (true) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0 || std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST_F(RegistryTest, ConcurrentWritersInSeveralProcessesLoseNothing) {
  constexpr int kEach = 150;
  pid_t a = Start({"write", "Software\\Shared", "a", std::to_string(kEach)});
  pid_t b = Start({"write", "Software\\Shared", "b", std::to_string(kEach)});
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  // This process writes at the same time.
  HKEY k = Create("Software\\Shared");
  for (int i = 0; i < kEach; ++i)
    ASSERT_EQ(SetDword(k, ("c" + std::to_string(i)).c_str(), static_cast<DWORD>(i)), 0);
  EXPECT_EQ(Wait(a), 0);
  EXPECT_EQ(Wait(b), 0);

  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKey(k, nullptr, nullptr, &values, nullptr, nullptr), 0);
  EXPECT_EQ(values, 3u * kEach);
  for (const char* prefix : {"a", "b", "c"}) {
    for (int i = 0; i < kEach; ++i) {
      std::string name = prefix + std::to_string(i);
      DWORD v = 0, size = 4;
      ASSERT_EQ(RegQueryValueEx(k, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), 0)
          << name;
      EXPECT_EQ(v, static_cast<DWORD>(i)) << name;
    }
  }
}

TEST_F(RegistryTest, ReadsSeeTheOtherProcessesWrites) {
  HKEY k = Create("Software\\Seen");
  EXPECT_EQ(GetText(k, "Greeting"), "<missing>");
  ASSERT_EQ(Wait(Start({"set", "Software\\Seen", "Greeting", "from the child"})), 0);
  EXPECT_EQ(GetText(k, "Greeting"), "from the child");

  // And the other way: this process's change, then a value set by the child
  // is merged with it, not written over it.
  ASSERT_EQ(SetText(k, "Reply", "from the parent"), 0);
  ASSERT_EQ(Wait(Start({"set", "Software\\Seen", "Second", "again"})), 0);
  EXPECT_EQ(GetText(k, "Reply"), "from the parent");
  EXPECT_EQ(GetText(k, "Second"), "again");
  EXPECT_EQ(Wait(Start({"get", "Software\\Seen", "Reply"})), 0);
}

}  // namespace
