// Opening addresses and documents through a recording opener.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "plat/file.h"
#include "plat/path.h"
#include "plat/shell.h"
#include "plat/thread.h"

namespace {

// Runs plat::ShellOpen against a small shell script instead of a real opener. QMZ_OPEN_COMMAND
// names the script, which appends its arguments to opened.txt, one to a line, and the tests
// compare that text with the targets they passed. UseOpener can swap in another script in
// mid-test; the record file stays the same. TearDown clears the variable so that later tests do
// not inherit a script from this folder.
class ShellOpenTest : public testing::Test {
 protected:
  void SetUp() override {
    auto dir = plat::UniqueTempFolder("shell");
    ASSERT_TRUE(dir);
    dir_ = *dir;
    record_ = plat::Join(dir_, "opened.txt");
    UseOpener("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record_ + "'\n");
  }
  void TearDown() override { ::unsetenv("QMZ_OPEN_COMMAND"); }
  void UseOpener(const std::string& script) {
    // The counter gives each script its own file (opener1, opener2), so a new one never overwrites
    // one that may still be running.
    const std::string path = plat::Join(dir_, "opener" + std::to_string(++openers_));
    ASSERT_TRUE(plat::WriteFileAtomic(path, script));
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    ::setenv("QMZ_OPEN_COMMAND", path.c_str(), 1);
  }
  // A record that was never written reads as "", so "nothing was opened" can be compared like any
  // other result.
  std::string Opened() { return plat::ReadFile(record_).ok() ? *plat::ReadFile(record_) : ""; }

  std::string dir_, record_;
  int openers_ = 0;
};

TEST_F(ShellOpenTest, WebAddressesAndFilesAreHandedOver) {
  const std::string doc = plat::Join(dir_, "a b.html");
  ASSERT_TRUE(plat::WriteFileAtomic(doc, "<p/>"));
  ASSERT_TRUE(plat::ShellOpen("https://update.example/new?x=1&y=2"));
  ASSERT_TRUE(plat::ShellOpen("HTTP://update.example/"));
  ASSERT_TRUE(plat::ShellOpen(doc));
  // One line per target shows that the space in "a b.html" and the & did not split an argument.
  EXPECT_EQ(Opened(), "https://update.example/new?x=1&y=2\nHTTP://update.example/\n" + doc + "\n");
}

TEST_F(ShellOpenTest, RefusedTargetsAndFailingOpeners) {
  for (const char* target : {"", "ftp://host/x", "javascript:alert(1)", "/no/such/file", "-rf"}) {
    SCOPED_TRACE(target);
    auto r = plat::ShellOpen(target);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // The recording script is still installed here, so an empty record shows that refused targets
  // never reached it.
  EXPECT_EQ(Opened(), "");
  UseOpener("#!/bin/sh\nexit 3\n");
  EXPECT_FALSE(plat::ShellOpen("https://a.example/"));
  ::setenv("QMZ_OPEN_COMMAND", plat::Join(dir_, "missing-opener").c_str(), 1);
  EXPECT_FALSE(plat::ShellOpen("https://a.example/"));
  // An opener that stays (a browser in the foreground) counts as success.
  UseOpener("#!/bin/sh\nsleep 1\n");
  const auto start = plat::GetTickCount64();
  EXPECT_TRUE(plat::ShellOpen("https://a.example/", 200));
  EXPECT_LT(plat::GetTickCount64() - start, 2000u);
}

}  // namespace
