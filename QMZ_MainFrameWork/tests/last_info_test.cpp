// The last-state file: defaults, ranges, number forms, and when the file
// is written back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "QMZ_UserLastInfo.h"
#include "plat/file.h"
#include "plat/ini.h"
#include "plat/locations.h"
#include "plat/path.h"

namespace {

using QMZ::Main::QMZ_UserLastInfo;

// The cases prepare or leave out the ini file, let a QMZ_UserLastInfo object read it, and look at
// the file again after the object saved or closed. The inner braces in the tests matter, because
// the destructor does the writing at their end. Value reads the file directly, not through the
// object under test.
class LastInfoTest : public testing::Test {
 protected:
  // Each case runs in a process of its own, in parallel with the others:
  // each gets a data folder of its own.
  void SetUp() override {
    // getenv returns null for an unset variable. Unset and empty are both kept as an empty text,
    // and TearDown unsets the variable for both.
    const char* data = std::getenv("QMZ_DATA_DIR");
    saved_data_ = data ? data : "";
    // The folder is asked for before the variable changes, so the new one lies below the old one;
    // path_ is built after the change and lands inside it.
    const std::string own = plat::Join(plat::DataFolder(), "case-" + std::to_string(::getpid()));
    ::setenv("QMZ_DATA_DIR", own.c_str(), 1);
    path_ = plat::Join(plat::DataFolder(), "UserLastInfo.ini");
    (void)plat::DeleteFile(path_);
  }
  void TearDown() override {
    (void)plat::DeleteFile(path_);
    if (saved_data_.empty()) {
      ::unsetenv("QMZ_DATA_DIR");
    } else {
      ::setenv("QMZ_DATA_DIR", saved_data_.c_str(), 1);
    }
  }
  std::string Value(const char* section, const char* key) {
    // The default "<missing>" tells an absent key from one that is present but empty.
    return plat::GetPrivateProfileString(section, key, "<missing>", path_);
  }
  std::string path_;
  std::string saved_data_;
};

TEST_F(LastInfoTest, FirstUseWritesEveryKeyWithItsDefault) {
  {
    QMZ_UserLastInfo info;
    EXPECT_EQ(info.sCMD, "");
    EXPECT_EQ(info.nPLAYINDEX, -1);
    EXPECT_EQ(info.nMODE, 0);
    EXPECT_EQ(info.nENG, 1);
    EXPECT_EQ(info.nLANGID, 1042);
    EXPECT_TRUE(info.m_bDirty);
    EXPECT_FALSE(plat::FileExists(path_)) << "written when the object closes";
  }
  EXPECT_EQ(Value("LASTINFO", "CMD"), "");
  EXPECT_EQ(Value("LASTINFO", "TREENODE"), "");
  EXPECT_EQ(Value("LASTINFO", "PLAYINDEX"), "-1");
  EXPECT_EQ(Value("TESTMODE", "MODE"), "0");
  EXPECT_EQ(Value("TESTMODE", "ENG"), "1");
  EXPECT_EQ(Value("TESTMODE", "LANGID"), "1042");
}

TEST_F(LastInfoTest, ValuesAsTheFileHoldsThem) {
  struct Case {
    const char* text;
    const char* cmd;
    int playindex, mode, eng, langid;
    // Says whether closing the object changes the file. An index of 12000 is out of range, reads
    // as -1 and is written back; an empty index also reads as -1 but leaves the file alone. Absent
    // keys cause a rewrite too. Hexadecimal is accepted with either case of x: 0x412 is 1042 and
    // 0X409 is 1033.
    bool rewritten;
  } cases[] = {
      {"[LASTINFO]\nCMD=1\nTREENODE=Desktop/Home\nPLAYINDEX=3\n[TESTMODE]\nMODE=1\nENG=0\nLANGID=1033\n", "1", 3, 1, 0,
       1033, false},
      {"[LASTINFO]\nCMD=\nTREENODE=\nPLAYINDEX=12000\n[TESTMODE]\nMODE=0\nENG=1\nLANGID=1042\n", "", -1, 0, 1, 1042, true},
      {"[LASTINFO]\nCMD=0\nTREENODE=\nPLAYINDEX=\n[TESTMODE]\nMODE=1\nENG=1\nLANGID=0x412\n", "0", -1, 1, 1, 1042, false},
      {"[TESTMODE]\nMODE=1\nLANGID=0X409\n", "", -1, 1, 1, 1033, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(plat::WriteFileAtomic(path_, std::string("; kept\n") + c.text));
    {
      QMZ_UserLastInfo info;
      EXPECT_EQ(info.sCMD, c.cmd);
      EXPECT_EQ(info.nPLAYINDEX, c.playindex);
      EXPECT_EQ(info.nMODE, c.mode);
      EXPECT_EQ(info.nENG, c.eng);
      EXPECT_EQ(info.nLANGID, c.langid);
    }
    const std::string after = *plat::ReadFile(path_);
    EXPECT_EQ(after != std::string("; kept\n") + c.text, c.rewritten) << after;
    EXPECT_EQ(after.rfind("; kept\n", 0), 0u) << "the file's comments stay";
    if (c.rewritten) {
      EXPECT_EQ(Value("LASTINFO", "PLAYINDEX"), std::to_string(c.playindex));
    }
  }
}

TEST_F(LastInfoTest, SavingClampsAndLongValuesAreCutWhenRead) {
  {
    QMZ_UserLastInfo info;
    info.sCMD = "1";
    // The text is 17 + 2000 = 2017 characters long; the second object below gets only the first
    // 1283 of them.
    info.sTREENODE = "Desktop/Computer/" + std::string(2000, 'x');
    info.nPLAYINDEX = 20000;
    info.Save();
    EXPECT_FALSE(info.m_bDirty);
  }
  // Saving pulls 20000 down to the upper limit 9999, unlike reading, where a value out of range
  // becomes -1.
  EXPECT_EQ(Value("LASTINFO", "PLAYINDEX"), "9999");
  QMZ_UserLastInfo again;
  EXPECT_EQ(again.nPLAYINDEX, 9999);
  EXPECT_EQ(again.sTREENODE.size(), 1283u);
}

}  // namespace
