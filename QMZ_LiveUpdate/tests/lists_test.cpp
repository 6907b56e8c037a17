// The configuration file and the update lists as text: blocks, the general
// block, items, folders and the items this platform refuses.
#include <gtest/gtest.h>

#include "config.h"
#include "liveupdate_fixture.h"
#include "manager.h"
#include "setting.h"

namespace {

using namespace liveupdatetest;

// Feeds text to the two parsers and checks the fields they fill. QMZ_LiveUpdateSetting reads the
// configuration file from disk, and its Read also registers the install tree for the domain;
// QMZ_LiveUpdateConfig::ReadText parses an update list straight from a string, without any
// signature. Parsing and judging are separate for lists: a forbidden item is still read, stays in
// the list and carries its refusal, which then keeps it from being selected.
class LiveUpdateConfigFile : public TreeFixture {
 protected:
  // Each call overwrites the same qmzupdate.inf, so a test can try several texts in turn. The
  // result is that of the parser; a failed write is reported separately.
  HRESULT ReadSetting(const std::string& text, QMZ_LiveUpdateSetting* s) {
    const std::string path = plat::Join(tree_, "qmzupdate.inf");
    EXPECT_TRUE(plat::WriteFileAtomic(path, text));
    return s->Read(path);
  }
};

TEST_F(LiveUpdateConfigFile, ReadsTheTenKeysAndTheMethod) {
  QMZ_LiveUpdateSetting s;
  ASSERT_EQ(ReadSetting("Method = real // decided by versions\r\nCompany=Korvel\r\nDomain = " + domain_ +
                            "\r\nTitle = Quil Studio\r\nLogo = logo.bmp\r\nLiveUpdateHome = http://h/lu///\r\n"
                            "RequiredConfig = http://h/lu/required.lst\r\nUpdateConfig = update.lst\r\n"
                            "MainProgram = QMZ_Main\r\nAgentProgram = QuilStudioAgent\r\nUnknown = 1\r\n",
                        &s),
            S_OK);
  EXPECT_EQ(s.m_nMethod, 1);
  EXPECT_EQ(s.m_sCompany, "Korvel");
  EXPECT_EQ(s.m_sTitle, "Quil Studio");
  EXPECT_EQ(s.m_sLiveUpdateHome, "http://h/lu");
  EXPECT_EQ(s.m_sRequiredConfig, "http://h/lu/required.lst");
  EXPECT_EQ(s.m_sUpdateConfig, "update.lst");
  EXPECT_EQ(s.m_sMainProgram, "QMZ_Main");
  EXPECT_EQ(s.m_sAgentProgram, "QuilStudioAgent");
  // The install tree was registered for the domain.
  EXPECT_EQ(QMZ_LiveUpdateFolder::Get(QMZ_LiveUpdateFolder::kTargetDir), tree_);

  // Case does not matter for the method names. A word that is not known, such as reel, gives 2,
  // while an empty value or a missing line gives 0.
  struct Case {
    const char* line;
    int method;
  } methods[] = {{"Method = REQUIREDONLY", 3}, {"Method = UpdateOnly", 4}, {"Method = reel", 2}, {"Method =", 0},
                 {"", 0}};
  for (const auto& c : methods) {
    SCOPED_TRACE(c.line);
    // A fresh object per round, so the 0 of a missing line cannot be a value left from the round
    // before.
    QMZ_LiveUpdateSetting m;
    // Both list locations are supplied because a file that lacks one makes Read fail, whatever its
    // method is.
    ASSERT_EQ(ReadSetting(std::string(c.line) + "\nRequiredConfig = a\nUpdateConfig = b\n", &m), S_OK);
    EXPECT_EQ(m.m_nMethod, c.method);
  }
}

TEST_F(LiveUpdateConfigFile, RefusesAMissingFileOrAMissingListLocation) {
  QMZ_LiveUpdateSetting s;
  EXPECT_EQ(s.Read(plat::Join(tree_, "nothing.inf")), E_INVALIDARG);
  EXPECT_EQ(ReadSetting("RequiredConfig = a\nTitle = t\n", &s), E_FAIL) << "no UpdateConfig";
  QMZ_LiveUpdateManager manager;
  // The fixture has not written a configuration file yet, so there is nothing for the manager to
  // read until WriteConfig runs.
  EXPECT_NE(manager.ReadInit(), S_OK) << "the manager reads the file of the program folder";
  WriteConfig("required.lst", "update.lst");
  ASSERT_EQ(manager.ReadInit(), S_OK);
  // A successful ReadInit also sets the domain of the shared context.
  EXPECT_EQ(QMZ_LiveUpdateContext::Get().GetDomain(), domain_);
}

class LiveUpdateLists : public TreeFixture {};

TEST_F(LiveUpdateLists, ReadsBlocksAsTheFormatSays) {
  // Two blocks separated only by a line of tabs are one block; the last
  // block needs a line feed and an empty remainder to count.
  const std::string item_a = ListText({ItemSpec().Name("A").File("a.bin").Url("http://h/a").Content("a")});
  QMZ_LiveUpdateList list;
  ASSERT_EQ(QMZ_LiveUpdateConfig::ReadText(item_a, &list), S_OK);
  ASSERT_EQ(list.Items().size(), 1u);
  EXPECT_EQ(list.m_nVersion, 0x0001000000000001ull);
  EXPECT_EQ(list.m_sDate, "2024-01-01");
  const QMZ_LiveUpdateItem& a = list.Items()[0];
  EXPECT_EQ(a.m_sSection, "A");
  EXPECT_EQ(a.GetTargetPath(), plat::Join(tree_, "a.bin"));
  EXPECT_EQ(a.m_nRealFileSize, 1u);
  EXPECT_FALSE(a.IsRefused()) << a.Refusal();

  std::string cut = item_a;
  cut.pop_back();  // the empty line that closes the block
  cut.pop_back();  // and the line feed of its last line
  // The call still returns S_OK, so a lost block shows up just as a missing item. The same list
  // object held one item before, which shows that each read replaces the earlier content.
  ASSERT_EQ(QMZ_LiveUpdateConfig::ReadText(cut, &list), S_OK);
  EXPECT_TRUE(list.Items().empty()) << "a last block without a line feed is lost";

  // The line between the two keys holds a tab, so it is not empty and does not close the block.
  // Name and RealFileName therefore end up in one item.
  ASSERT_EQ(QMZ_LiveUpdateConfig::ReadText("[x]\r\nName = one\r\n\t\r\nRealFileName = b.bin\r\n\r\n", &list), S_OK);
  ASSERT_EQ(list.Items().size(), 1u);
  EXPECT_EQ(list.Items()[0].m_sName, "one");
  EXPECT_EQ(list.Items()[0].m_sRealFileName, "b.bin");

  ASSERT_EQ(QMZ_LiveUpdateConfig::ReadText("[only names]\nName = x\n\n", &list), S_OK);
  EXPECT_TRUE(list.Items().empty()) << "an item with nothing but names is dropped";
}

TEST_F(LiveUpdateLists, ReadsTheGeneralBlockUpToItsFirstBadLine) {
  // Reading stops at the first bad line but keeps what came before. VERSION = 0 is such a line, so
  // the DATE after it stays empty; with DATE first and then OTHER, the date d is kept and VERSION
  // = 3 is not reached. Spaces inside the brackets and upper or lower case are accepted, but
  // GENERALS is another name.
  struct Case {
    const char* text;
    QWORD version;
    const char* date;
  } cases[] = {
      {"[ general ]\nVERSION = 2.1\nDATE = d\n\n", 0x0002000100000000ull, "d"},
      {"[GENERAL]\nVERSION = 0\nDATE = d\n\n", 0, ""},
      {"[GENERAL]\nDATE = d\nOTHER = 1\nVERSION = 3\n\n", 0, "d"},
      {"[GENERAL] // c\nVERSION = 1 // c\n\n", 0x0001000000000000ull, ""},
      {"[GENERALS]\nVERSION = 1\n\n", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    QMZ_LiveUpdateList list;
    ASSERT_EQ(QMZ_LiveUpdateConfig::ReadText(c.text, &list), S_OK);
    // For 2.1 the parts are 2, 1, 0 and 0, which gives 0x0002 0001 0000 0000.
    EXPECT_EQ(list.m_nVersion, c.version);
    EXPECT_EQ(list.m_sDate, c.date);
  }
}

TEST_F(LiveUpdateLists, ReadsEveryItemKey) {
  // Every key appears once in one block, with values that need work: commas in numbers, lists
  // split at a bar, comments and stray spaces.
  const std::string text =
      "[Player] // comment\n"
      "Name = Player\nModuleIndex = 1,0\nOS = 0x80000000|0x80050100\nLanguage = 1033\n"
      "RealFileName = player.bin\nRealFileSize = 1,024\nRequiredSpace = 2048\nRealFileVersion = 2.0.0.1\n"
      "CompatibleFileVersion = 2.0\nSourceLocation = https://h/p.bin?x // remark\nTargetFolder = %TARGETDIR%/sub\n"
      "SetupOption = COPYNOTEXIST\nSupportDomain = a| b\nNeedToRebootOS = 0x80000002\nDependency =  Base \n"
      "Sha256 = " + std::string(64, 'A') + "\n\n";
  QMZ_LiveUpdateList list;
  ASSERT_EQ(QMZ_LiveUpdateConfig::ReadText(text, &list), S_OK);
  ASSERT_EQ(list.Items().size(), 1u);
  const QMZ_LiveUpdateItem& i = list.Items()[0];
  EXPECT_EQ(i.m_sSection, "Player");
  // The comma is dropped, not read as a separator: 1,0 gives 10, just as the size 1,024 gives
  // 1024.
  EXPECT_EQ(i.m_nModuleIndex, 10);
  EXPECT_EQ(i.m_OS, (std::vector<DWORD>{0x80000000u, 0x80050100u}));
  EXPECT_EQ(i.m_nRealFileSize, 1024u);
  EXPECT_EQ(i.m_nRequiredSpace, 2048u);
  EXPECT_EQ(i.m_RealFileVersion.version, 0x0002000000000001ull);
  EXPECT_EQ(i.m_CompatibleFileVersion.version, 0x0002000000000000ull);
  EXPECT_EQ(i.m_sSourceLocation, "https://h/p.bin?x");
  EXPECT_EQ(i.m_sTargetFolder, plat::Join(tree_, "sub"));
  EXPECT_EQ(i.GetDownloadPath(), plat::Join(tree_, "update/sub/player.bin")) << "the update folder mirrors the tree";
  EXPECT_EQ(i.m_nSetupOption, qmz_liveupdate_setup_CopyNotExist);
  // List entries keep their spaces, so the second one is " b"; a single value such as the
  // dependency is trimmed at both ends.
  EXPECT_EQ(i.m_SupportDomain, (std::vector<std::string>{"a", " b"}));
  EXPECT_EQ(i.m_sDependency, "Base");
  // The hash is stored in lower case, so later comparisons need not care how the list spelled it.
  EXPECT_EQ(i.m_sSha256, std::string(64, 'a'));
  EXPECT_FALSE(i.IsRefused()) << i.Refusal();
}

TEST_F(LiveUpdateLists, RefusesItemsThatCouldWriteOutsideTheTreeOrRunUnchecked) {
  ASSERT_TRUE(plat::CreateFolders(plat::Join(root_, "elsewhere")));
  // This folder's path lies inside the tree, but the link leads out of it. The "linked out" case
  // needs it to show that the real location counts.
  ASSERT_EQ(::symlink(plat::Join(root_, "elsewhere").c_str(), plat::Join(tree_, "link").c_str()), 0);
  // Each refused case differs from an acceptable item in one respect, and the reason is a fragment
  // of the refusal text, so an item refused by the wrong check fails the test.
  struct Case {
    const char* what;
    ItemSpec spec;
    const char* reason;  // part of the refusal; "" when accepted
  } cases[] = {
      {"plain", ItemSpec().Url("http://h/a").Content("x"), ""},
      {"sub folder", ItemSpec().Folder("%TARGETDIR%\\plugins\\codec").Url("http://h/a").Content("x"), ""},
      {"current dir", ItemSpec().Folder("%CURRENTDIR%").Url("https://h/a").Content("x"), ""},
      {"separator in name", ItemSpec().File("sub/a.bin").Url("http://h/a").Content("x"), "plain file name"},
      {"backslash in name", ItemSpec().File("..\\a.bin").Url("http://h/a").Content("x"), "plain file name"},
      {"dot dot name", ItemSpec().File("..").Url("http://h/a").Content("x"), "plain file name"},
      {"climbing folder", ItemSpec().Folder("%TARGETDIR%\\..\\x").Url("http://h/a").Content("x"), "climbs"},
      {"windows folder", ItemSpec().Folder("%WINSYSDIR%").Url("http://h/a").Content("x"), "does not have"},
      {"drive letter", ItemSpec().Folder("C:\\Windows").Url("http://h/a").Content("x"), "does not begin"},
      {"linked out", ItemSpec().Folder("%TARGETDIR%\\link").Url("http://h/a").Content("x"), "outside"},
      {"update folder", ItemSpec().Folder("%SUPPORTDIR%").Url("http://h/a").Content("x"), "update folder"},
      {"no hash", ItemSpec().Url("http://h/a").Content("x").NoHash(), "Sha256"},
      {"ftp source", ItemSpec().Url("ftp://h/a").Content("x"), "http"},
      {"empty file", ItemSpec().Url("http://h/a").Content(""), "RealFileSize"},
      {"script", ItemSpec().File("setup.vbs").Url("http://h/a").Content("x").Setup("EXECUTE"), "script"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QMZ_LiveUpdateList list;
    // A refusal is not a parse error: the read succeeds and the item is kept, so that its reason
    // can be asked for.
    ASSERT_EQ(QMZ_LiveUpdateConfig::ReadText(ListText({c.spec}), &list), S_OK);
    ASSERT_EQ(list.Items().size(), 1u);
    const QMZ_LiveUpdateItem& item = list.Items()[0];
    if (*c.reason == '\0') {
      EXPECT_FALSE(item.IsRefused()) << item.Refusal();
    } else {
      EXPECT_TRUE(item.IsRefused());
      EXPECT_NE(item.Refusal().find(c.reason), std::string::npos) << item.Refusal();
      // Selection has to honour the refusal itself, because the refused item is still in the list
      // its callers walk through.
      EXPECT_FALSE(item.IsNeedToUpdate(1, 2, domain_)) << "a refused item is never selected";
    }
  }
}

}  // namespace
