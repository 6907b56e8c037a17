// Players served by the kit: which detected player is taken and what is
// said about the others, the firmware notice, tags read through the kit,
// and copies made by the kit's own thread.
#include <cstdlib>
#include <cstring>

#include "QMZ_Device/QMZ_NDM.h"
#include "QMZ_Device/QMZ_TransDialog.h"
#include "device_fixture.h"
#include "device_strings.h"

namespace devtest {
namespace {

// Checks the players served by QMZ_NDM_Device, mostly by connecting through QMZ_Manager to
// simulated players. Each test plugs its players in first, as connecting works on what is detected
// at that moment, then reads the outcome from the collected message boxes, the returned data or
// the files in the storage. TestNdm opens a kit device for a chosen row and drive without the
// manager.
class TestNdm : public QMZ_NDM_Device {
 public:
  TestNdm(int row, char drive) : QMZ_NDM_Device(row, drive) {}
};

// Compared with the whole box text, so each space and line break counts.
constexpr const char* kFirmware =
    "신규 펌웨어 버전으로 업데이트 하기 바랍니다.\n \nQuilStudio의 모든 기능을 정상적으로 이용하려면,\n"
    "최신 버전의 펌웨어로 업데이트 해야 합니다.";

class KitTest : public DeviceTest {};

TEST_F(KitTest, TheDetectedPlayerOfTheRowIsTakenAndTheOthersAreNamed) {
  // Drive E: a model the kit knows but the table does not; F: another kit
  // model; G: the one connected.
  Plug(Player("a", "disk", 0x5033, 0x100, "B6", "RH-B6"));
  Plug(Player("b", "disk", 0x5025, 0x100, "G6", "RP-G6"));
  Plug(Player("c", "disk", 0x501B, 0x100, "G5", "Quil RP-G5"));
  QMZ_Manager m;
  ASSERT_TRUE(m.Connect(QMZ_Manager::DEVICE_MODE_ALL, 1));  // the found list: RP-G6 (F), RP-G5 (G)
  auto* d = dynamic_cast<QMZ_NDM_Device*>(m.GetDevice());
  // The cast proves that the manager chose the kit back end, and the assert keeps the lines below
  // from using a null pointer.
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetSDNumber(), 8);
  EXPECT_EQ(d->GetDrive(), 'G');
  auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].text.find("RH-B6"), std::string::npos);
  // The two players not taken get different texts: 9269 for the model without a table row, 9271
  // for the one that has a row but was not chosen. The connected player gets none.
  EXPECT_EQ(shown[0].text, FormatText(Res(9269), {"RH-B6"}));
  EXPECT_EQ(shown[1].text, FormatText(Res(9271), {"RP-G6"}));

  // No detected player of the row: no device.
  EXPECT_THROW(TestNdm(17, d->GetDrive()), std::runtime_error);
}

TEST_F(KitTest, OldFirmwareGivesTheNoticeAndStillConnects) {
  Plug(Player("c", "disk", 0x501B, 0x0050, "G5", "Quil RP-G5"));
  QMZ_Manager m;
  ASSERT_TRUE(m.Connect(QMZ_Manager::DEVICE_MODE_ALL, 0));
  auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, kFirmware);
  EXPECT_EQ(shown[0].type, 8001u);
  m.Disconnect();
  Unplug("c");
  // Same player as before except for the version, 0x0100 instead of 0x0050. TakeShown also emptied
  // the list above, so a repeated notice would be seen.
  Plug(Player("c", "disk", 0x501B, 0x0100, "G5", "Quil RP-G5"));
  ASSERT_TRUE(m.Connect(QMZ_Manager::DEVICE_MODE_ALL, 0));
  EXPECT_TRUE(TakeShown().empty()) << "the kit's minimum firmware is met";
}

TEST_F(KitTest, GetMetaDataReadsTagsThroughTheKit) {
  const std::string storage = Plug(Player("c", "disk", 0x501B, 0x100, "G5", "Quil RP-G5"));
  ASSERT_TRUE(plat::CreateFolders(plat::Join(storage, "MUSIC")));
  // A song made and tagged by other programs.
  const std::string song = plat::Join(storage, "MUSIC/tagged.mp3");
  const std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:duration=1 -c:a libmp3lame "
                          "-id3v2_version 3 -metadata title='Tagged Title' -metadata artist='Some Artist' "
                          "-metadata album='An Album' -metadata genre='Jazz' '" + song + "'";
  // Needs ffmpeg with the libmp3lame encoder on the path; any other exit status stops the test
  // here.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  WriteFile(plat::Join(storage, "MUSIC/bare.mp3"), std::string(1000, '\0'));
  QMZ_Manager m;
  auto* d = dynamic_cast<QMZ_NDM_Device*>(m.Connect(QMZ_Manager::DEVICE_MODE_ALL, 0) ? m.GetDevice() : nullptr);
  ASSERT_NE(d, nullptr);
  // Made a string first: adding a char to a literal would move the pointer instead of joining
  // texts.
  const std::string drive(1, d->GetDrive());

  QMZ_META_DATA data {};
  ASSERT_TRUE(d->GetMetaData((drive + ":\\MUSIC\\tagged.mp3").c_str(), &data));
  EXPECT_STREQ(data.title, "Tagged Title");
  EXPECT_STREQ(data.artist, "Some Artist");
  EXPECT_STREQ(data.album, "An Album");
  EXPECT_STREQ(data.genre, "Jazz");

  QMZ_META_DATA bare {};
  // A file without tags still counts as read; only a missing file or an empty path gives false.
  ASSERT_TRUE(d->GetMetaData((drive + ":\\MUSIC\\bare.mp3").c_str(), &bare));
  EXPECT_STREQ(bare.title, "bare.mp3") << "no tags: the file name";
  QMZ_META_DATA none {};
  EXPECT_FALSE(d->GetMetaData((drive + ":\\MUSIC\\missing.mp3").c_str(), &none));
  EXPECT_FALSE(d->GetMetaData("", &none));
}

TEST_F(KitTest, TheKitCopiesExistingFilesStayFailuresAndCancelsLeaveNothing) {
  Player p("c", "disk", 0x501B, 0x100, "G5", "Quil RP-G5");
  const std::string storage = Plug(p);
  WriteFile(plat::Join(storage, "there.mp3"), "player's own");
  QMZ_Manager m;
  ASSERT_TRUE(m.Connect(QMZ_Manager::DEVICE_MODE_ALL, 0));
  QMZ_Folder* f = m.GetDevice()->GetFolder();
  const std::string a = Pc("a.mp3", std::string(150000, 'a'));
  const std::string there = Pc("there.mp3", "pc's");
  // True although there.mp3 was not copied: the skipped file is told by GetResult alone, and
  // GetTransferred lists it as well.
  EXPECT_TRUE(f->DownloadFiles(nullptr, {a, there}, 1));
  EXPECT_EQ(ReadAll(plat::Join(storage, "a.mp3")), std::string(150000, 'a'));
  EXPECT_EQ(ReadAll(plat::Join(storage, "there.mp3")), "player's own");
  EXPECT_EQ(f->GetResult(), QMZDV_ERROR_TRANS_EXIST);
  EXPECT_EQ(f->GetTransferred(), (std::vector<std::string>{a, there}));
  m.Disconnect();

  // A kit copy that fails: an error code, no file.
  Unplug("c");
  // The limit of 1000 lies far below the 150000 bytes of a.mp3, so the copy breaks off after it
  // has begun and the partial file must be removed.
  p.faults = "fail_after=1000\n";
  const std::string failing = Plug(p);
  ASSERT_TRUE(m.Connect(QMZ_Manager::DEVICE_MODE_ALL, 0));
  f = m.GetDevice()->GetFolder();
  EXPECT_TRUE(f->DownloadFiles(nullptr, {a}, 1));
  EXPECT_EQ(f->GetResult(), QMZDV_ERROR_TRANS_FAIL);
  EXPECT_TRUE(Names(failing).empty());
  m.Disconnect();

  // Cancelled while the kit copies: its copy stops and leaves nothing.
  Unplug("c");
  // Slows the kit down so that the cancel arrives while the copy is still running.
  p.faults = "delay_ms=40\n";
  const std::string slow = Plug(p);
  ASSERT_TRUE(m.Connect(QMZ_Manager::DEVICE_MODE_ALL, 0));
  f = m.GetDevice()->GetFolder();
  const std::string big = Pc("big.mp3", std::string(65536 * 10, 'b'));
  // Waits until the percentage leaves 0, so the cancel meets a copy in progress, then for the end
  // of the transfer before reading the end code.
  SetTransDialogRunner([&](QMZ_TransDialog& d) {
    d.OnInitDialog();
    while (d.GetView().percent == 0) plat::Sleep(5);
    d.OnCancel();
    EXPECT_TRUE(d.WaitEnded(10000));
    return d.GetEndCode();
  });
  // A cancelled transfer returns true as well; only the result code tells it from a finished one.
  EXPECT_TRUE(f->DownloadFiles(nullptr, {big}, 1));
  EXPECT_EQ(f->GetResult(), QMZDV_ERROR_TRANS_CANCEL);
  EXPECT_TRUE(Names(slow).empty());
}

}  // namespace
}  // namespace devtest
