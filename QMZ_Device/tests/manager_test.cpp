// Finding, connecting and losing players through the manager, on the folder
// back end: hot-plug notices, the back end chosen per kind, removals.
#include <sys/wait.h>
#include <unistd.h>

#include "QMZ_Device/QMZ_NDM.h"
#include "QMZ_Device/QMZ_WMDM.h"
#include "device_fixture.h"

namespace devtest {
namespace {

constexpr UINT kNotice = 11935;

class ManagerTest : public DeviceTest {
 protected:
  // Waits for the manager's notice of that kind and hands it on as the
  // main program does; the handler's answer.
  int Deliver(QMZ_Manager& m, Inbox& inbox, WPARAM type) {
    const size_t before = seen_;
    const bool arrived = inbox.PumpUntil([&] {
      for (size_t i = before; i < inbox.got.size(); ++i)
        if (inbox.got[i].msg == kNotice && inbox.got[i].wp == type) return true;
      return false;
    });
    EXPECT_TRUE(arrived) << "no notice " << type;
    seen_ = inbox.got.size();
    return m.OnDeviceChange(static_cast<UINT>(type), QMZ_Manager::DEVICE_MODE_WMDM);
  }
  size_t seen_ = 0;
};

TEST_F(ManagerTest, ArrivalConnectsTheBackEndOfTheModelsKind) {
  struct Case {
    const char* what;
    Player player;
    int row;
    QMZ_DEVICE_TYPE type;
    bool drive;
    bool kit;
  } cases[] = {
      {"RP-G8 disk, kind 64", {"g8", "disk", 0x5031, 0x100, "G8", "RP-G8"}, 14, QMZ_DEVICE_TYPE_WMDM, true, false},
      {"RP-G5 disk, kit", {"g5", "disk", 0x501B, 0x100, "G5", "Quil RP-G5"}, 8, QMZ_DEVICE_TYPE_DRIVE, true, true},
      {"RH-B7 media player, kind 32", {"b7", "mtp", 0x5037, 0x100, "B7", "RH-B7"}, 23, QMZ_DEVICE_TYPE_WMDM, false, false},
      {"RH-510 media player, kind 16", {"h510", "mtp", 0x5022, 0x100, "H5", "RH-510"}, 18, QMZ_DEVICE_TYPE_WMDM, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Inbox inbox;
    QMZ_Manager m;
    m.Initialize(inbox.hwnd(), kNotice);
    seen_ = 0;
    Plug(c.player);
    EXPECT_EQ(Deliver(m, inbox, 0), 1);
    ASSERT_TRUE(m.IsConnected());
    QMZ_Device* d = m.GetDevice();
    EXPECT_EQ(d->GetSDNumber(), c.row);
    EXPECT_EQ(d->GetDeviceType(), c.type);
    EXPECT_EQ(d->GetDrive() != 0, c.drive);
    EXPECT_EQ(dynamic_cast<QMZ_NDM_Device*>(d) != nullptr, c.kit);
    EXPECT_EQ(dynamic_cast<QMZ_WMDM_Device*>(d) != nullptr, c.type == QMZ_DEVICE_TYPE_WMDM);
    ASSERT_NE(d->GetFolder(), nullptr);
    EXPECT_STREQ(d->GetFolder()->GetName(), "\\");
    EXPECT_EQ(d->GetTotalMemory(), 100000000);
    EXPECT_EQ(d->GetFreeMemory(), 50000000);
    Unplug(c.player.name);
    EXPECT_EQ(Deliver(m, inbox, 1), 1);
    EXPECT_FALSE(m.IsConnected());
    EXPECT_TRUE(TakeShown().empty());
  }
}

TEST_F(ManagerTest, KindSixteenShowsTheServiceNoticeInTheKoreanEdition) {
  setenv("LC_ALL", "ko_KR.UTF-8", 1);
  Plug({"h510", "mtp", 0x5022, 0x100, "H5", "RH-510"});
  QMZ_Manager m;
  EXPECT_TRUE(m.Connect(QMZ_Manager::DEVICE_MODE_ALL, 0));
  unsetenv("LC_ALL");
  auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "서비스 공지");
  EXPECT_EQ(shown[0].text.rfind("해당 장치는 QuilStudio와 통신중에\n\n", 0), 0u);
  EXPECT_EQ(shown[0].type, 8001u);
}

TEST_F(ManagerTest, RemovalOfAnotherDeviceKeepsThePlayer) {
  Inbox inbox;
  QMZ_Manager m;
  m.Initialize(inbox.hwnd(), kNotice);
  Plug({"g8", "disk", 0x5031, 0x100, "G8", "RP-G8"});
  EXPECT_EQ(Deliver(m, inbox, 0), 1);
  ASSERT_TRUE(m.IsConnected());
  const char drive = m.GetDevice()->GetDrive();
  Plug({"other", "disk", 0x5031, 0x100, "OTHER", "RP-G8"});
  EXPECT_EQ(Deliver(m, inbox, 0), 0) << "already connected";
  Unplug("other");
  EXPECT_EQ(Deliver(m, inbox, 1), 0);
  EXPECT_TRUE(m.IsConnected()) << "the player's drive is still mounted";
  EXPECT_EQ(m.GetDevice()->GetDrive(), drive);
}

TEST_F(ManagerTest, ADriveLessPlayersRemovalIsMatchedByItsIdentity) {
  Inbox inbox;
  QMZ_Manager m;
  m.Initialize(inbox.hwnd(), kNotice);
  Plug({"a", "mtp", 0x5037, 0x100, "SERIAL-A", "RH-B7"});
  EXPECT_EQ(Deliver(m, inbox, 0), 1);
  ASSERT_TRUE(m.IsConnected());
  // The same model with another serial comes and goes: the player stays.
  Plug({"b", "mtp", 0x5037, 0x100, "SERIAL-B", "RH-B7"});
  Deliver(m, inbox, 0);
  Unplug("b");
  EXPECT_EQ(Deliver(m, inbox, 1), 0);
  EXPECT_TRUE(m.IsConnected());
  // An unrelated disk goes: the player stays.
  Plug({"disk", "disk", 0x5031, 0x100, "G8", "RP-G8"});
  Deliver(m, inbox, 0);
  Unplug("disk");
  EXPECT_EQ(Deliver(m, inbox, 1), 0);
  EXPECT_TRUE(m.IsConnected());
  // The player itself goes.
  Plug({"b", "mtp", 0x5037, 0x100, "SERIAL-B", "RH-B7"});
  Deliver(m, inbox, 0);
  Unplug("a");
  EXPECT_EQ(Deliver(m, inbox, 1), 1);
  EXPECT_FALSE(m.IsConnected());
}

TEST_F(ManagerTest, AKindSixteenDiskGivesNoPlayerAndOneNotice) {
  Plug({"h510", "disk", 0x5022, 0x100, "H5", "RH-510"});
  QMZ_Manager m;
  EXPECT_FALSE(m.Connect(QMZ_Manager::DEVICE_MODE_SYSTEM, 0));
  EXPECT_TRUE(TakeShown().empty()) << "mode 2 shows no notice";
  EXPECT_FALSE(m.Connect(QMZ_Manager::DEVICE_MODE_ALL, 0));
  auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].text.find("RH-510"), std::string::npos);
  EXPECT_EQ(shown[0].caption, Res(9268));
  EXPECT_FALSE(m.IsConnected());
}

TEST_F(ManagerTest, ConnectBeyondTheListLeavesNoPlayer) {
  Plug({"g8", "disk", 0x5031, 0x100, "G8", "RP-G8"});
  Plug({"b7", "mtp", 0x5037, 0x100, "B7", "RH-B7"});
  QMZ_Manager m;
  ASSERT_TRUE(m.Connect(QMZ_Manager::DEVICE_MODE_ALL, 0));
  // The disk is a media entry and a drive record: listed twice, plus the media player.
  EXPECT_EQ(m.GetFoundDevices().size(), 3u);
  EXPECT_FALSE(m.Connect(QMZ_Manager::DEVICE_MODE_ALL, 5));
  EXPECT_FALSE(m.IsConnected());
  EXPECT_TRUE(m.IsDeviceAvailable(QMZ_Manager::DEVICE_MODE_SYSTEM));
  Unplug("g8");
  Unplug("b7");
  EXPECT_FALSE(m.IsDeviceAvailable(QMZ_Manager::DEVICE_MODE_ALL));
}

TEST_F(ManagerTest, AutoplayIsCountedAcrossProcesses) {
  // A runtime folder of its own: other tests' processes run at the same time.
  auto runtime = plat::UniqueTempFolder("runtime-");
  ASSERT_TRUE(runtime);
  setenv("QMZ_RUNTIME_DIR", runtime->c_str(), 1);
  EXPECT_EQ(QMZ_Manager::AutoplayOffCount(), 0);
  {
    QMZ_Manager first;
    EXPECT_EQ(QMZ_Manager::AutoplayOffCount(), 1);
    EXPECT_EQ(QMZ_Manager::AutoplayEnable(0), 0) << "already asked for";
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(go[1]);
      close(ready[0]);
      // A second process that switches AutoPlay off and dies without
      // switching it back on. (A forked child starts with the parent's
      // remembered state: forget it first, as a fresh process has none.)
      QMZ_Manager::AutoplayEnable(1);
      auto* second = new QMZ_Manager();
      (void)second;
      char c = 'r';
      (void)!write(ready[1], &c, 1);
      (void)!read(go[0], &c, 1);
      _exit(0);
    }
    close(go[0]);
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(QMZ_Manager::AutoplayOffCount(), 2);
    close(go[1]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(QMZ_Manager::AutoplayOffCount(), 1) << "a dead process no longer counts";
  }
  EXPECT_EQ(QMZ_Manager::AutoplayOffCount(), 0);
}

}  // namespace
}  // namespace devtest
