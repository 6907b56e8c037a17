/*
 * Exercises the INI profile calls against a real file on disk. The fixture names a file in a fresh
 * temporary folder but does not create it, so a test starts from a missing file or from text it
 * writes itself. Changes go through WritePrivateProfileString and are read back through the
 * profile getters, or as raw text where the layout of the file matters. The last test forks to
 * check that two writing processes do not lose each other's keys.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "plat/file.h"
#include "plat/ini.h"
#include "plat/path.h"

namespace {

class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = *plat::UniqueTempFolder("initest-");
    file = plat::Join(dir, "UserLastInfo.ini");
  }
  void TearDown() override { (void)plat::DeleteFolderTree(dir); }
  std::string dir, file;
};

TEST_F(IniTest, MissingFileGivesDefaults) {
  EXPECT_EQ(plat::GetPrivateProfileString("LASTINFO", "Cmd", "none", file), "none");
  EXPECT_EQ(plat::GetPrivateProfileInt("TESTMODE", "MODE", 3, file), 3);
  EXPECT_TRUE(plat::GetPrivateProfileSectionNames(file).empty());
}

TEST_F(IniTest, WriteReadKeepsSectionsKeysAndComments) {
  ASSERT_TRUE(plat::WriteFileAtomic(file, "; kept comment\r\n[LASTINFO]\r\nCmd = 12 \r\n\r\n[TESTMODE]\r\nMODE=0\r\n"));
  // Section names match without regard to case, so this lands in [LASTINFO]; the list of names
  // further down shows that the file's own spelling is kept.
  ASSERT_TRUE(plat::WritePrivateProfileString("lastinfo", "PlayIndex", "7", file));
  ASSERT_TRUE(plat::WritePrivateProfileString("TESTMODE", "langid", "1042", file));
  ASSERT_TRUE(plat::WritePrivateProfileString("New", "Key", "한국어 값", file));
  EXPECT_EQ(plat::GetPrivateProfileString("LASTINFO", "cmd", "", file), "12");
  EXPECT_EQ(plat::GetPrivateProfileInt("LastInfo", "PLAYINDEX", -1, file), 7);
  EXPECT_EQ(plat::GetPrivateProfileInt("TESTMODE", "LANGID", 0, file), 1042);
  EXPECT_EQ(plat::GetPrivateProfileString("new", "key", "", file), "한국어 값");
  const auto text = *plat::ReadFile(file);
  EXPECT_NE(text.find("; kept comment"), std::string::npos);
  // If the PlayIndex line were missing, the first find would return npos, the largest value, so
  // the comparison fails then too.
  EXPECT_LT(text.find("PlayIndex=7"), text.find("[TESTMODE]")) << "a new key joins its own section";
  EXPECT_EQ(plat::GetPrivateProfileSectionNames(file), (std::vector<std::string>{"LASTINFO", "TESTMODE", "New"}));
  EXPECT_EQ(plat::GetPrivateProfileKeys("LASTINFO", file), (std::vector<std::string>{"Cmd", "PlayIndex"}));
}

TEST_F(IniTest, DeleteKeyAndSection) {
  ASSERT_TRUE(plat::WritePrivateProfileString("A", "x", "1", file));
  ASSERT_TRUE(plat::WritePrivateProfileString("A", "y", "2", file));
  ASSERT_TRUE(plat::WritePrivateProfileString("B", "z", "3", file));
  // A null value removes one key; a null key, further down, removes the section with what is left
  // in it.
  ASSERT_TRUE(plat::WritePrivateProfileString("A", "x", nullptr, file));
  EXPECT_EQ(plat::GetPrivateProfileString("A", "x", "gone", file), "gone");
  EXPECT_EQ(plat::GetPrivateProfileString("A", "y", "", file), "2");
  ASSERT_TRUE(plat::WritePrivateProfileString("A", nullptr, nullptr, file));
  EXPECT_EQ(plat::GetPrivateProfileSectionNames(file), std::vector<std::string>{"B"});
}

// A line break in a section, key or value would write lines of its own (a
// new key or section) that a later read takes for real ones: such a write is
// refused and the file stays as it was.
TEST_F(IniTest, LineBreaksCannotAddLines) {
  ASSERT_TRUE(plat::WritePrivateProfileString("A", "x", "1", file));
  const std::string before = *plat::ReadFile(file);
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"A", "Folder", "/home/u/odd\n[B]\nLoginPassword=guess"},
      {"A", "Folder", "a\rb"},
      {"A", "x\ny", "1"},
      {"A\n[B]", "y", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.section << " / " << c.key << " / " << c.value);
    auto s = plat::WritePrivateProfileString(c.section, c.key, c.value, file);
    EXPECT_FALSE(s);
    if (!s) {
      EXPECT_EQ(s.error().code, ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(*plat::ReadFile(file), before);
  }
  EXPECT_EQ(plat::GetPrivateProfileSectionNames(file), std::vector<std::string>{"A"});
}

TEST_F(IniTest, IntegerReads) {
  // Parsing skips the leading space, takes the sign and the digits and stops at the x, so a gives
  // -12. b and c have no digits to offer and give the caller's default 5.
  ASSERT_TRUE(plat::WriteFileAtomic(file, "[S]\na= -12x\nb=abc\nc=\n"));
  EXPECT_EQ(plat::GetPrivateProfileInt("S", "a", 5, file), -12);
  EXPECT_EQ(plat::GetPrivateProfileInt("S", "b", 5, file), 5);
  EXPECT_EQ(plat::GetPrivateProfileInt("S", "c", 5, file), 5);
}

TEST_F(IniTest, ConcurrentWritersFromTwoProcessesLoseNothing) {
  const int n = 40;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  const char* who = child == 0 ? "child" : "parent";
  for (int i = 0; i < n; ++i) {
    // Both processes run this loop with their own prefix, child0 to child39 and parent0 to
    // parent39. If one wrote back a copy read before the other's change, a key would vanish and
    // the final count would fall short of 80.
    const std::string key = std::string(who) + std::to_string(i);
    if (!plat::WritePrivateProfileString("S", key.c_str(), "v", file)) {
      // _exit ends the child without TearDown, which would delete the folder while the parent is
      // still writing to it.
      if (child == 0) _exit(1);
      ADD_FAILURE();
    }
  }
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(plat::GetPrivateProfileKeys("S", file).size(), static_cast<size_t>(2 * n));
}

}  // namespace
