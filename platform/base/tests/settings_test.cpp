// The suite's configuration file and the version stamp reader.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "plat/file.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/settings.h"
#include "plat/version_stamp.h"

namespace {

TEST(SuiteSettings, TheUsersFileOverridesTheShippedOneKeyByKey) {
  auto dir = plat::UniqueTempFolder("settings");
  ASSERT_TRUE(dir);
  // Separate folders stand for the installed program and the user's configuration; the two
  // environment variables set below point the lookup at them instead of at real settings.
  const std::string program = plat::Join(*dir, "program"), config = plat::Join(*dir, "config");
  ASSERT_TRUE(plat::CreateFolders(program));
  ASSERT_TRUE(plat::CreateFolders(config));
  ::setenv("QMZ_PROGRAM_DIR", program.c_str(), 1);
  ::setenv("QMZ_CONFIG_DIR", config.c_str(), 1);
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(program, plat::kSuiteConfigFile),
                                    "[Network]\nConnectTimeoutMs=20000\nStallTimeoutMs=30000\n[Update]\nUpdateHost=\n"));
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(config, plat::kSuiteConfigFile),
                                    "[network]\nstalltimeoutms = 500\n[Update]\nUpdateHost=updates.example:8443\n"));
  EXPECT_EQ(plat::SuiteSettingInt("Network", "ConnectTimeoutMs", 1), 20000);
  // The user's file spells section and key in lower case and still wins, 500 over 30000, while
  // ConnectTimeoutMs above falls through to the shipped 20000.
  EXPECT_EQ(plat::SuiteSettingInt("Network", "StallTimeoutMs", 1), 500);
  EXPECT_EQ(plat::SuiteSetting("Update", "UpdateHost"), "updates.example:8443");
  EXPECT_EQ(plat::SuiteSetting("Update", "Missing", "def"), "def");
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(config, plat::kSuiteConfigFile), "[Network]\nStallTimeoutMs=soon\n"));
  // The user's entry hides the shipped 30000 even though it is no number, so the caller's default
  // 7 comes back. It also shows that a rewritten file is seen by the next call.
  EXPECT_EQ(plat::SuiteSettingInt("Network", "StallTimeoutMs", 7), 7);
  EXPECT_EQ(plat::SuiteSetting("Update", "UpdateHost", "x"), "");
}

TEST(VersionStamp, ReadsTheFirstWellFormedStamp) {
  auto dir = plat::UniqueTempFolder("stamp");
  ASSERT_TRUE(dir);
  const std::string file = plat::Join(*dir, "f");
  struct Case {
    // A std::string built with an explicit length, as the first case holds zero bytes at which a
    // plain C string would end.
    std::string bytes;
    bool ok;
    plat::FileVersion version;
  };
  const Case cases[] = {
      {std::string("\0\1QMZ-FILE-VERSION 2.1.0.5\0", 27), true, {2, 1, 0, 5}},
      {"QMZ-FILE-VERSION %s QMZ-FILE-VERSION 1.0.0.1", true, {1, 0, 0, 1}},
      {"QMZ-FILE-VERSION 70000.1.1.1", false, {}},
      {"nothing here", false, {}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(plat::WriteFileAtomic(file, c.bytes));
    auto v = plat::ReadVersionStamp(file);
    ASSERT_EQ(v.ok(), c.ok) << c.bytes;
    if (c.ok) {
      EXPECT_EQ(*v, c.version);
    }
  }
  // The test program carries the build's stamp.
  EXPECT_TRUE(plat::ReadVersionStamp(plat::RunningProgramPath()));
  EXPECT_FALSE(plat::ReadVersionStamp(plat::Join(*dir, "missing")));
}

}  // namespace
