// The update decision with fake system probes: OS and language matching,
// domains, methods, version tests, the list version gate, selection with
// dependants, and the folder macros by start mode.
#include <gtest/gtest.h>

#include "liveupdate_fixture.h"
#include "manager.h"

namespace {

using namespace liveupdatetest;

// Packs four parts the way QMZ_LiveUpdateVersion::version holds them. The parameters are QWORD so
// the shift by 48 stays in range. A part above 0xFFFF would spill into its left neighbour. V(6, 0,
// 2900, 2180) gives 0x000600000B540884.
constexpr QWORD V(QWORD a, QWORD b, QWORD c, QWORD d) { return a << 48 | b << 32 | c << 16 | d; }

// Adds a way to get one parsed item. The tests then ask that item or a manager for the decision,
// after setting the fake probes it depends on.
class LiveUpdateDecision : public TreeFixture {
 protected:
  // Sends the spec through the real list reader, so a test sees the item as a fetched list would
  // give it. A list that does not parse is recorded as a failure and yields an empty item, so
  // index 0 is not read from an empty vector.
  QMZ_LiveUpdateItem Item(const ItemSpec& spec) {
    QMZ_LiveUpdateList list;
    EXPECT_EQ(QMZ_LiveUpdateConfig::ReadText(ListText({spec}), &list), S_OK);
    EXPECT_EQ(list.Items().size(), 1u);
    return list.Items().empty() ? QMZ_LiveUpdateItem() : list.Items()[0];
  }
};

// Method 2 takes an item whatever its version (see the next test), so here only the system,
// language and domain filters can turn an item down. The service pack row differs from the wanted
// system in the low byte alone and still matches. The last row shows that a blank after the
// separator is not trimmed from the domain name.
TEST_F(LiveUpdateDecision, MatchesTheSystemAndTheDomain) {
  struct Case {
    const char* what;
    DWORD os;
    UINT lcid;
    ItemSpec spec;
    bool need;
  } cases[] = {
      {"plain", 0x80000000u, 1033, ItemSpec().Url("http://h/a").Content("x"), true},
      {"service pack ignored", 0x80050102u, 1033, ItemSpec().Url("http://h/a").Content("x").Os("0x80050100"),
       true},
      {"other system", 0x80050100u, 1033, ItemSpec().Url("http://h/a").Content("x"), false},
      {"other language", 0x80000000u, 1042, ItemSpec().Url("http://h/a").Content("x").Language("1033"), false},
      {"domain case", 0x80000000u, 1033, ItemSpec().Url("http://h/a").Content("x").Domains("TESTDOMAIN"),
       false},
      {"blank before domain", 0x80000000u, 1033,
       ItemSpec().Url("http://h/a").Content("x").Domains("a| " + domain_), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The probes keep their values between rows, so both are set every time.
    probes_.os = c.os;
    probes_.lcid = c.lcid;
    const QMZ_LiveUpdateItem item = Item(c.spec);
    EXPECT_EQ(item.IsNeedToUpdate(1, 2, domain_), c.need);
  }
}

TEST_F(LiveUpdateDecision, AppliesTheMethodAndTheVersionTest) {
  // This text line serves as the file's version: the installed version in the table below is
  // 2.0.0.0.
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(tree_, "main.bin"), "QMZ-FILE-VERSION 2.0.0.0\n"));
  struct Case {
    const char* what;
    int list_type;
    int method;
    const char* compatible;
    const char* setup;
    bool need;
  } cases[] = {
      {"real, older", 1, 1, "2.0.0.1", "COPY", true},
      {"real, same", 1, 1, "2.0.0.0", "COPY", false},
      {"real, newer installed", 1, 1, "1.9", "COPY", false},
      {"real, present and copy-not-exist", 1, 1, "9.0", "COPYNOTEXIST", false},
      {"required-only: update list always", 1, 3, "1.0", "COPY", true},
      {"required-only: required list tested", 0, 3, "1.0", "COPY", false},
      {"update-only: required list always", 0, 4, "1.0", "COPY", true},
      {"update-only: update list tested", 1, 4, "1.0", "COPY", false},
      {"other method: always", 1, 2, "1.0", "COPY", true},
      {"absent method: always", 0, 0, "1.0", "COPY", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QMZ_LiveUpdateItem item = Item(ItemSpec().Url("http://h/a").Content("x").Setup(c.setup).Compatible(c.compatible));
    // Must come before the decision, which compares the version stored here with the compatible
    // one.
    ASSERT_EQ(item.ReadCurrentVersion(c.list_type), S_OK);
    EXPECT_EQ(item.IsNeedToUpdate(c.list_type, c.method, domain_), c.need);
  }
  // A missing target without a compatible version cannot be compared: installed.
  QMZ_LiveUpdateItem missing = Item(ItemSpec().File("new.bin").Url("http://h/a").Content("x"));
  // An absent file is no error for the read. Both records stay None, Compare gives -2, and that
  // counts as needing the update.
  ASSERT_EQ(missing.ReadCurrentVersion(1), S_OK);
  EXPECT_TRUE(missing.IsNeedToUpdate(1, 1, domain_));
}

TEST_F(LiveUpdateDecision, ReadsRequiredComponentsThroughTheProbes) {
  probes_.directx = 0x090003;  // 9.0c
  probes_.ie = V(6, 0, 2900, 2180);
  QMZ_LiveUpdateItem dx = Item(ItemSpec().Url("http://h/a").Content("x").Compatible("9.0").Extra("ModuleIndex = 2\n"));
  ASSERT_EQ(dx.ReadCurrentVersion(0), S_OK);
  EXPECT_EQ(dx.m_CurrentVersion.type, QMZ_LiveUpdateVersion::UInt32);
  EXPECT_FALSE(dx.IsNeedToUpdate(0, 1, domain_)) << "9.0c compares as 9.0.0.0";

  // Installed is 2180 and wanted 2181, so the fourth part alone decides.
  QMZ_LiveUpdateItem ie = Item(ItemSpec().Url("http://h/a").Content("x").Compatible("6.0.2900.2181").Extra("ModuleIndex = 1\n"));
  ASSERT_EQ(ie.ReadCurrentVersion(0), S_OK);
  EXPECT_TRUE(ie.IsNeedToUpdate(0, 1, domain_));

  probes_.ie_result = E_FAIL;  // not installed: version 0, so always older
  QMZ_LiveUpdateItem absent = Item(ItemSpec().Url("http://h/a").Content("x").Compatible("1.0").Extra("ModuleIndex = 1\n"));
  // A failed read is passed on, yet the item can still be judged. A caller that skipped items on
  // E_FAIL would never install a component that is missing.
  EXPECT_EQ(absent.ReadCurrentVersion(0), E_FAIL);
  EXPECT_TRUE(absent.IsNeedToUpdate(0, 1, domain_));
}

// The system filter ignores the service pack, but the restart code is compared whole. Both items
// are meant for this system (0x80050100 matches 0x80050102), and only the one naming 0x80050102
// asks for a restart.
TEST_F(LiveUpdateDecision, RestartsOnlyOnTheExactSystemCode) {
  probes_.os = 0x80050102u;  // service pack 2
  const ItemSpec base = ItemSpec().Url("http://h/a").Content("x").Os("0x80050100");
  ItemSpec sp2 = base, plain = base;
  sp2.extra = "NeedToRebootOS = 0x80050102\n";
  plain.extra = "NeedToRebootOS = 0x80050100\n";
  EXPECT_TRUE(Item(sp2).NeedsReboot(1, 2, domain_));
  EXPECT_FALSE(Item(plain).NeedsReboot(1, 2, domain_));
}

TEST_F(LiveUpdateDecision, GatesByListVersionAndSelectsDependants) {
  WriteConfig("required.lst", "update.lst", "UPDATEONLY");
  const std::string text = ListText({
                               ItemSpec().Name("Base").File("base.bin").Url("http://h/b").Content("b"),
                               ItemSpec().Name("Plugin").File("plugin.bin").Url("http://h/p").Content("p").Extra("Dependency = base\n"),
                               ItemSpec().Name("Other").File("other.bin").Url("http://h/o").Content("o").Language("1042"),
                           },
                           "3.0");
  StoreList("required.lst", ListText({}, "1.0"));
  StoreList("update.lst", text);
  QMZ_LiveUpdateManager m;
  // Order matters: ReadInit finds the configuration, ReadConfig loads each list, and only then can
  // versions be read and items selected.
  ASSERT_EQ(m.ReadInit(), S_OK);
  ASSERT_EQ(m.ReadConfig(0), S_OK) << ui_.AllMessages();
  ASSERT_EQ(m.ReadConfig(1), S_OK) << ui_.AllMessages();
  EXPECT_EQ(m.ReadCurrentVersion(1), E_FAIL) << "the item for another language fails; the others are read";
  EXPECT_FALSE(m.IsNeedToUpdate(0)) << "an empty list needs nothing";
  EXPECT_TRUE(m.IsNeedToUpdate(1));

  QMZ_LiveUpdateList sel;
  ASSERT_EQ(m.SelectItems(1, &sel), S_OK);
  // Plugin qualifies by itself and as a dependant of Base, yet appears once. Other is dropped for
  // its language.
  ASSERT_EQ(sel.Items().size(), 2u);
  EXPECT_EQ(sel.Items()[0].m_sName, "Base");
  EXPECT_EQ(sel.Items()[1].m_sName, "Plugin") << "a dependant follows its item";

  // The installed list version recorded from outside closes the gate.
  const std::string key = ListKey(domain_, 1);
  // The list says 3.0. A recorded 3.0 closes the gate although both files are still missing, and
  // 2.9 opens it again. The same manager sees each change, so the recorded version is read anew on
  // every call.
  ASSERT_EQ(QMZ::Version::QMZ_Version::SHRegWriteString(HKEY_LOCAL_MACHINE, key.c_str(), "Version", "3.0"), S_OK);
  EXPECT_FALSE(m.IsNeedToUpdate(1));
  ASSERT_EQ(QMZ::Version::QMZ_Version::SHRegWriteString(HKEY_LOCAL_MACHINE, key.c_str(), "Version", "2.9"), S_OK);
  EXPECT_TRUE(m.IsNeedToUpdate(1));
}

// The support folder is normally "update" beside the program. In mode 2 a program already running
// from that folder uses the folder itself, otherwise it would nest another one, as the last row
// shows for mode 0.
TEST_F(LiveUpdateDecision, ResolvesFolderMacrosByStartMode) {
  QMZ_LiveUpdateContext& ctx = QMZ_LiveUpdateContext::Get();
  struct Case {
    const char* what;
    std::string program;
    int mode;
    std::string support;
  } cases[] = {
      {"normal", program_, 0, plat::Join(tree_, "update")},
      {"first", program_, 1, plat::Join(tree_, "update")},
      {"continue in the tree", program_, 2, plat::Join(tree_, "update")},
      {"continue in the update folder", plat::Join(tree_, "update/QMZ_LiveUpdate"), 2, plat::Join(tree_, "update")},
      {"update folder in another mode", plat::Join(tree_, "update/QMZ_LiveUpdate"), 0,
       plat::Join(tree_, "update/update")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The context is shared by the whole process, and the folders are worked out from it when
    // asked for, so each row sets both values.
    ctx.SetProgramPath(c.program);
    ctx.SetMode(c.mode);
    EXPECT_EQ(QMZ_LiveUpdateFolder::Get(QMZ_LiveUpdateFolder::kSupportDir), c.support);
    EXPECT_EQ(QMZ_LiveUpdateFolder::Get(QMZ_LiveUpdateFolder::kCurrentDir), plat::Parent(c.program));
    EXPECT_EQ(QMZ_LiveUpdateFolder::Get(QMZ_LiveUpdateFolder::kWinDir), "");
  }
  // Macro names match in any letter case; an unknown one gives -1.
  EXPECT_EQ(QMZ_LiveUpdateFolder::KindOfMacro("%targetdir%"), QMZ_LiveUpdateFolder::kTargetDir);
  EXPECT_EQ(QMZ_LiveUpdateFolder::KindOfMacro("%OTHER%"), -1);
}

}  // namespace
