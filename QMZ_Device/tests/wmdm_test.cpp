// Media (MTP) players on the folder back end's fake: case rules, listing
// order, dates, the error table, sending with temporary names, cancel and
// injected faults, reading to the PC.
#include <ctime>

#include "QMZ_Device/QMZ_TransDialog.h"
#include "QMZ_Device/QMZ_WMDM.h"
#include "device_fixture.h"
#include "wmdm_progress.h"

namespace devtest {
namespace {

// device_ and folder_ are borrowed from manager_ and are stale after its Disconnect, until Connect
// sets them again.
class MtpTest : public DeviceTest {
 protected:
  void Connect(const std::string& faults = "") {
    Player p("b7", "mtp", 0x5037, 0x100, "B7", "RH-B7");
    // The date lines are always present and end in a line break, so a test's own fault lines can
    // simply be appended.
    p.faults = "date.old.mp3=1899-12-31 23:00:00\ndate.new.mp3=2006-03-05 10:20:30\n" + faults;
    storage_ = Plug(p);
    WriteFile(plat::Join(storage_, "MUSIC/new.mp3"), "new");
    WriteFile(plat::Join(storage_, "MUSIC/old.mp3"), "old!");
    ASSERT_TRUE(plat::CreateFolders(plat::Join(storage_, "MUSIC/Sub")));
    ASSERT_TRUE(manager_.Connect(QMZ_Manager::DEVICE_MODE_ALL, 0));
    device_ = manager_.GetDevice();
    // A media player has no drive letter, which shows as drive 0.
    ASSERT_EQ(device_->GetDrive(), 0);
    ASSERT_TRUE(device_->SetFolder("music")) << "folders are found ignoring case";
    folder_ = device_->GetFolder();
    // The listing is read here, after the files and Sub were created, so that Items sees them.
    folder_->Update();
  }
  std::vector<std::string> Items() {
    std::vector<std::string> out;
    for (DWORD i = 0; i < folder_->Count(); ++i) out.push_back(folder_->GetItem(static_cast<int>(i))->GetName());
    return out;
  }
  QMZ_Manager manager_;
  QMZ_Device* device_ = nullptr;
  QMZ_Folder* folder_ = nullptr;
  std::string storage_;
};

TEST_F(MtpTest, ListingOrderDatesAndCaseRules) {
  Connect();
  // The folder keeps the spelling that was asked for, although it is MUSIC on the player.
  EXPECT_STREQ(folder_->GetName(), "\\music");
  EXPECT_EQ(Items(), (std::vector<std::string>{"..", "Sub", "new.mp3", "old.mp3"}));
  // 0x10 is the Windows directory attribute, which ".." carries as well; 0x20 is the archive
  // attribute of a plain file.
  EXPECT_EQ(folder_->GetItem(0)->GetAttributes(), 0x10u);
  EXPECT_EQ(folder_->GetItem(1)->GetAttributes(), 0x10u);
  EXPECT_EQ(folder_->GetItem(3)->GetAttributes(), 0x20u);
  EXPECT_EQ(folder_->GetItem(3)->GetSize(), 4u);
  EXPECT_EQ(folder_->GetItem(3)->GetTimeValue(), 0) << "a date before 1900 is no time";
  std::tm tm {};
  // tm counts years from 1900 and months from 0, so 106 and 2 mean March 2006. The -1 in tm_isdst
  // lets mktime work out daylight saving time for that date.
  tm.tm_year = 106;
  tm.tm_mon = 2;
  tm.tm_mday = 5;
  tm.tm_hour = 10;
  tm.tm_min = 20;
  tm.tm_sec = 30;
  tm.tm_isdst = -1;
  EXPECT_EQ(folder_->GetItem(2)->GetTimeValue(), static_cast<std::int64_t>(std::mktime(&tm))) << "read as local time";

  EXPECT_FALSE(folder_->CreateFolder(nullptr, "SUB", false)) << "an existing name in any case";
  EXPECT_FALSE(folder_->CreateFolder(nullptr, "NEW.MP3", false));
  EXPECT_TRUE(folder_->CreateFolder(nullptr, "Made", false));
  EXPECT_TRUE(plat::DirectoryExists(plat::Join(storage_, "MUSIC/Made")));
  EXPECT_FALSE(folder_->RenameFolder(nullptr, "SUB", "X", false)) << "renaming needs the exact name";
  EXPECT_FALSE(folder_->RenameFolder(nullptr, "..", "X", false));
  EXPECT_TRUE(folder_->RenameFolder(nullptr, "Sub", "Renamed", false));
  EXPECT_TRUE(plat::DirectoryExists(plat::Join(storage_, "MUSIC/Renamed")));
  EXPECT_FALSE(device_->SetFolder("nowhere"));

  // Deleting through the player's object storage (no drive letter).
  folder_->Update();
  // Item numbers belong to the latest listing, so the index is looked up after the Update that
  // follows the create and the rename.
  const int old = folder_->FindItem("old.mp3");
  ASSERT_GE(old, 0);
  // Item 0 is "..", the parent of MUSIC and thus the storage root. Deleting it would take the
  // whole player with it, hence the check that storage_ still exists.
  EXPECT_EQ(folder_->DeleteFiles(nullptr, {old, 0}), 2);
  EXPECT_FALSE(plat::FileExists(plat::Join(storage_, "MUSIC/old.mp3")));
  EXPECT_TRUE(plat::DirectoryExists(storage_));
  auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 1u) << "\"..\" cannot be deleted and says so";
  EXPECT_NE(shown[0].text.find(Res(9218)), std::string::npos);
}

TEST_F(MtpTest, SendsUnderTemporaryNamesAndReplacesTheOldFile) {
  Connect();
  // Connect has already put a 3-byte new.mp3 on the player, so this send has to replace a file.
  const std::string a = Pc("new.mp3", std::string(150000, 'n'));
  Inbox inbox;
  ASSERT_TRUE(folder_->DownloadFiles(inbox.hwnd(), {a}, 0));
  ASSERT_TRUE(inbox.PumpUntil([&] { return inbox.Count(WM_QMZ_TRANSFER_DONE) >= 1; }));
  folder_->WaitForTransfer();
  EXPECT_EQ(folder_->GetResult(), 0);
  EXPECT_EQ(ReadAll(plat::Join(storage_, "MUSIC/new.mp3")), std::string(150000, 'n'));
  // The exact list shows that neither a temporary name nor a second new.mp3 is left behind.
  EXPECT_EQ(Names(plat::Join(storage_, "MUSIC")), (std::vector<std::string>{"Sub", "new.mp3", "old.mp3"}));
  EXPECT_EQ(folder_->GetTransferred(), std::vector<std::string>{a});
  ASSERT_GE(inbox.got.size(), 3u);
  EXPECT_EQ(inbox.got.front().lp, 0);
  // The last message is the done message, so the final percentage is the one before it. The size
  // check above keeps the index from wrapping below zero.
  EXPECT_EQ(inbox.got[inbox.got.size() - 2].lp, 100);
}

TEST_F(MtpTest, FaultsGiveTheTablesCodesAndLeaveNoObject) {
  struct Case {
    const char* faults;
    long result;
  } cases[] = {
      {"refuse=0x80070005\n", 30017},
      {"refuse=0x80045000\n", 30008},
      {"fail_after=70000\n", 30010},
      {"fail_after=70000\nfail_code=0x80070070\n", 30003},  // not in the table: never 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faults);
    Connect(c.faults);
    // With 150000 bytes the fail_after cases break off in the middle of the file, when an
    // unfinished object exists and has to be removed.
    const std::string a = Pc("a.mp3", std::string(150000, 'a'));
    // A failed transfer still answers true in mode 1; the error is found only through GetResult.
    EXPECT_TRUE(folder_->DownloadFiles(nullptr, {a}, 1));
    EXPECT_EQ(folder_->GetResult(), c.result);
    EXPECT_EQ(Names(plat::Join(storage_, "MUSIC")), (std::vector<std::string>{"Sub", "new.mp3", "old.mp3"}));
    manager_.Disconnect();
    Unplug("b7");
    TakeShown();
  }
}

TEST_F(MtpTest, CancelDuringAFileThenTheNextIsSkipped) {
  Connect("delay_ms=40\n");
  const std::string big = Pc("big.mp3", std::string(65536 * 8, 'x'));
  const std::string next = Pc("next.mp3", "next");
  bool open_after_cancel = false;
  SetTransDialogRunner([&](QMZ_TransDialog& d) {
    d.OnInitDialog();
    while (d.GetView().percent == 0) plat::Sleep(5);
    // Cancelling only asks the worker to stop. The runner must then wait for the end, as the
    // result and the removal of the unfinished object come from the worker.
    d.OnCancel();
    open_after_cancel = !d.GetView().ended;
    EXPECT_TRUE(d.WaitEnded(10000));
    return d.GetEndCode();
  });
  EXPECT_TRUE(folder_->DownloadFiles(nullptr, {big, next}, 1));
  EXPECT_TRUE(open_after_cancel);
  EXPECT_EQ(folder_->GetResult(), QMZDV_ERROR_TRANS_CANCEL);
  EXPECT_EQ(Names(plat::Join(storage_, "MUSIC")), (std::vector<std::string>{"Sub", "new.mp3", "old.mp3"}));
}

TEST_F(MtpTest, FilesReadFromThePlayerGoToThePrivateFolderUnderSafeNames) {
  Connect();
  // The escape ends after 01 because n is not a hexadecimal digit. The control character is
  // replaced by an underscore in the name on the PC.
  WriteFile(plat::Join(storage_, "MUSIC/bad\x01name.mp3"), "odd");
  // These are full paths on the player, not names in the current folder. The missing third file
  // sets the error code, but the two files before it are kept and the call still answers true.
  EXPECT_TRUE(folder_->Hoistpix(nullptr, {"\\MUSIC\\new.mp3", "\\MUSIC\\bad\x01name.mp3", "\\MUSIC\\none.mp3"}, 1));
  const std::string out = QMZ_WMDM_Device::GetUploadFolder();
  // rfind with position 0 gives 0 only if the folder's path starts with the temporary folder.
  EXPECT_EQ(out.rfind(plat::TempFolder(), 0), 0u);
  EXPECT_EQ(ReadAll(plat::Join(out, "new.mp3")), "new");
  EXPECT_EQ(ReadAll(plat::Join(out, "bad_name.mp3")), "odd");
  EXPECT_EQ(folder_->GetResult(), QMZDV_ERROR_TRANS_NOTFOUND);
  EXPECT_EQ(folder_->GetTransferred().size(), 2u);
}

TEST(MtpErrors, TheTableAndItsFallback) {
  struct Case {
    DWORD code;
    long fallback, want;
  } cases[] = {
      {0, 30003, 0},               {0x80004005u, 0, 30010}, {0x80045000u, 0, 30008}, {0x80045001u, 0, 30006},
      {0x80045005u, 0, 30011},     {0x80045006u, 0, 30007}, {0x8004500Au, 0, 30012}, {0x8004500Fu, 0, 30013},
      {0x80045010u, 0, 30014},     {0x80045011u, 0, 30015}, {0x80045012u, 0, 30016}, {0x80070005u, 0, 30017},
      {0x80070057u, 0, 30009},     {0x80070020u, 0, 30018}, {0x8004500Bu, 0, 30005}, {0x80070070u, 30001, 30001},
      {0x80070070u, 0, 30003},
  };
  // Code 0 stays 0 even with a fallback, so success is never turned into an error. 0x80070070 is
  // not in the table: it gives the fallback 30001 if there is one, and 30003 when the fallback is
  // 0.
  for (const auto& c : cases) EXPECT_EQ(MapDeviceError(c.code, c.fallback), c.want) << std::hex << c.code;
}

TEST(MtpProgress, AnEstimateOfZeroIsZeroPercent) {
  Inbox inbox;
  QMZ_WMDM_Progress p(nullptr, inbox.hwnd(), nullptr);
  // With an estimate of 0 there is nothing to divide by, so 5 bytes still report 0 percent, and
  // End reports 100 regardless.
  EXPECT_TRUE(p.Begin(0));
  EXPECT_TRUE(p.Progress(5));
  EXPECT_TRUE(p.End());
  ASSERT_TRUE(inbox.PumpUntil([&] { return inbox.got.size() >= 3; }));
  EXPECT_EQ(inbox.got[0].lp, 0);
  EXPECT_EQ(inbox.got[1].lp, 0);
  EXPECT_EQ(inbox.got[2].lp, 100);

  // To a dialog: its answer to "may I go on?" stops the transfer.
  QMZ_TransDialog dialog(nullptr);
  QMZ_WMDM_Progress q(&dialog, nullptr, nullptr);
  EXPECT_FALSE(q.Begin(100)) << "not ready yet";
  dialog.OnInitDialog();
  // Begin may be called again once the dialog is up. 50 of 200 then gives the 25 percent checked
  // below.
  EXPECT_TRUE(q.Begin(200));
  EXPECT_TRUE(q.Progress(50));
  EXPECT_EQ(dialog.GetView().percent, 25);
  dialog.OnCancel();
  // OnCancel does not interrupt the transfer itself; the sender learns of it from the answer to
  // its next Progress call.
  EXPECT_FALSE(q.Progress(60));
}

}  // namespace
}  // namespace devtest
