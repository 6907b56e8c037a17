// Folders on a drive-letter player: listing, names, SetFolder, create,
// rename and delete rules, multi-delete order, error texts, and the name
// dialog driven by script.
#include "QMZ_Device/QMZ_Dialog_CreateFolder.h"
#include "QMZ_Device/QMZ_UMS.h"
#include "device_fixture.h"

namespace devtest {
namespace {

// Runs the folder classes of a simulated RP-G8 against real files in its storage folder. SetUp
// plugs the player in, fills the storage and opens a device on its drive letter. The tests then
// act through the device's current QMZ_Folder and check both its answers and what is left on disk.
// Name and progress dialogs are replaced by runners that answer from script, so nothing waits for
// a user. The last test needs no player and sets up its own strings and message box hook.
class FolderTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    storage_ = Plug(Player("g8", "disk", 0x5031, 0x100, "G8", "RP-G8"));
    WriteFile(plat::Join(storage_, "MUSIC/b.mp3"), "bb");
    // Written after b.mp3 on purpose: when the listing shows A.mp3 first, that order cannot come
    // from the order of creation.
    WriteFile(plat::Join(storage_, "MUSIC/A.mp3"), "a");
    ASSERT_TRUE(plat::CreateFolders(plat::Join(storage_, "MUSIC/Sub")));
    WriteFile(plat::Join(storage_, "root.txt"), "r");
    // Must follow Plug, as LetterOf looks up the drive letter the player was given.
    device_ = std::make_unique<TestUms>(14, LetterOf("G8"));
  }
  // Asks the device for its folder on each call, so the names follow the last successful
  // SetFolder. A name's place in the result is the position that GetItem, GetItemName and
  // DeleteFiles take.
  std::vector<std::string> Items() {
    std::vector<std::string> out;
    QMZ_Folder* f = device_->GetFolder();
    for (DWORD i = 0; i < f->Count(); ++i) out.push_back(f->GetItem(static_cast<int>(i))->GetName());
    return out;
  }
  std::string storage_;
  std::unique_ptr<TestUms> device_;
};

TEST_F(FolderTest, ListingNamesAndSetFolder) {
  EXPECT_EQ(device_->GetDrive(), 'E') << "the first letter after the one CD drive";
  EXPECT_EQ(Items(), (std::vector<std::string>{"MUSIC", "root.txt"}));
  ASSERT_TRUE(device_->SetFolder("E:\\MUSIC"));
  QMZ_Folder* f = device_->GetFolder();
  EXPECT_STREQ(f->GetName(), "\\MUSIC");
  f->Update();
  EXPECT_EQ(Items(), (std::vector<std::string>{"..", "Sub", "A.mp3", "b.mp3"})) << "\"..\", folders, then files";
  // Positions count the ".." entry, so b.mp3 is 3. The name comes back as a path from the root
  // without the drive letter, and position 9, past the four entries, gives an empty string.
  EXPECT_EQ(f->GetItemName(3), "\\MUSIC\\b.mp3");
  EXPECT_EQ(f->GetItemName(9), "");
  // The search ignores case: "a.MP3" finds A.mp3 at 2, after ".." and "Sub". A name that is not
  // listed gives -1.
  EXPECT_EQ(f->FindItem("a.MP3"), 2);
  EXPECT_EQ(f->FindItem("c.mp3"), -1);
  EXPECT_TRUE(f->GetItem(1)->IsFolder());
  EXPECT_EQ(f->GetItem(1)->GetTime(), "") << "no time for a folder";
  EXPECT_EQ(f->GetItem(3)->GetSize(), 2u);
  EXPECT_FALSE(f->GetItem(3)->GetTime().empty());

  // A failed change must leave the very same folder object in place, hence the pointer comparison.
  // After later successful changes the folder is fetched from the device again and f is no longer
  // used.
  EXPECT_FALSE(device_->SetFolder("nothing")) << "a folder that is not there";
  EXPECT_EQ(device_->GetFolder(), f) << "the current folder stays";
  ASSERT_TRUE(device_->SetFolder(".."));
  EXPECT_STREQ(device_->GetFolder()->GetName(), "\\");
  ASSERT_TRUE(device_->SetFolder(".."));
  EXPECT_STREQ(device_->GetFolder()->GetName(), "\\") << "never above the root";
  ASSERT_TRUE(device_->SetFolder("MUSIC\\Sub"));
  EXPECT_STREQ(device_->GetFolder()->GetName(), "\\MUSIC\\Sub");
  // A leading backslash starts from the root: from \MUSIC\Sub this leads to \MUSIC. Without one,
  // as in the step before, the path is taken from the current folder.
  ASSERT_TRUE(device_->SetFolder("\\MUSIC"));
  EXPECT_STREQ(device_->GetFolder()->GetName(), "\\MUSIC");
}

TEST_F(FolderTest, DeviceNamesAttributesAndCopies) {
  EXPECT_EQ(device_->GetName(), "RP-G8");
  EXPECT_EQ(device_->GetStorageLabel(), "RP-G8");
  EXPECT_EQ(device_->GetDeviceAttr(), 64u);
  EXPECT_EQ(device_->GetDeviceNo(), 2);
  EXPECT_EQ(device_->GetPlaylistPath(), "PLAYLIST");
  EXPECT_EQ(device_->GetAttribute(), 0u) << "RP-G8";
  // Same drive, other rows: the attribute comes from the model's row, not from the player that is
  // plugged in.
  EXPECT_EQ(TestUms(16, device_->GetDrive()).GetAttribute(), 16u) << "RP-L1";
  EXPECT_EQ(TestUms(21, device_->GetDrive()).GetAttribute(), 8u) << "RH-B7";

  QMZ_Folder* folder = device_->GetFolder();
  // Copying moves the folder instead of sharing it, so one folder never has two devices. The
  // source is left with a null folder, and the folder's device pointer must now lead to the copy.
  QMZ_UMS_Device copy(*device_);
  EXPECT_EQ(copy.GetFolder(), folder) << "the copy takes the folder over";
  EXPECT_EQ(device_->GetFolder(), nullptr);
  EXPECT_EQ(folder->GetDevice(), &copy);

  // Cloned from the copy, since device_ has no folder any more. Unlike a copy, a clone gets a
  // folder of its own, opened at the root.
  std::unique_ptr<QMZ_Device> clone(copy.CreateClone());
  ASSERT_TRUE(clone);
  EXPECT_NE(clone->GetFolder(), folder);
  EXPECT_STREQ(clone->GetFolder()->GetName(), "\\");
}

TEST_F(FolderTest, CreateRenameAndDeleteRules) {
  QMZ_Folder* f = device_->GetFolder();
  // With false as the last argument the given name is used directly and no dialog is run.
  EXPECT_TRUE(f->CreateFolder(nullptr, "NEW", false));
  EXPECT_TRUE(plat::DirectoryExists(plat::Join(storage_, "NEW")));
  EXPECT_FALSE(f->CreateFolder(nullptr, "NEW", false)) << "exists";
  EXPECT_FALSE(f->CreateFolder(nullptr, "", false));
  EXPECT_TRUE(f->RenameFolder(nullptr, "NEW", "OLD", false));
  EXPECT_TRUE(plat::DirectoryExists(plat::Join(storage_, "OLD")));
  // The refusal alone would not show that the target survived, so a file inside MUSIC is checked
  // too.
  EXPECT_FALSE(f->RenameFolder(nullptr, "OLD", "MUSIC", false)) << "never over what is there";
  EXPECT_TRUE(plat::FileExists(plat::Join(storage_, "MUSIC/A.mp3")));
  EXPECT_FALSE(f->RenameFolder(nullptr, "NONE", "X", false));

  // Asked through the name dialog: the host's dialog answers.
  std::string title, label, typed = "  made  ";
  // The runner captures by reference: changing typed changes the next answer, and title and label
  // hold the texts of the last dialog. They are read after OnInitDialog, and the box is cleared so
  // that only the typed characters decide the name.
  SetNameDialogRunner([&](QMZ::Dialog::QMZ_Dialog_CreateFolder& d) {
    d.OnInitDialog();
    title = d.m_strTitle;
    label = d.m_strLabel;
    d.m_strEdit.clear();
    for (char c : typed) d.TypeChar(static_cast<unsigned char>(c));
    EXPECT_TRUE(d.OnOK());
    return d.m_nEndCode;
  });
  EXPECT_TRUE(f->CreateFolder(nullptr, "initial", true));
  EXPECT_TRUE(plat::DirectoryExists(plat::Join(storage_, "made"))) << "the name is trimmed";
  EXPECT_EQ(title, Res(9233));
  EXPECT_EQ(label, Res(9239));
  typed = "x";
  EXPECT_TRUE(f->RenameFolder(nullptr, "made", "initial", true));
  EXPECT_TRUE(plat::DirectoryExists(plat::Join(storage_, "x")));
  EXPECT_EQ(title, Res(9251));
  EXPECT_EQ(label, Res(9252));
  SetNameDialogRunner(nullptr);
  EXPECT_FALSE(f->CreateFolder(nullptr, "x", true)) << "without a dialog nothing is named";

  // Deleting: ".." stays, folders go with what they hold.
  ASSERT_TRUE(device_->SetFolder("MUSIC"));
  f = device_->GetFolder();
  f->Update();
  std::vector<std::string> seen;
  std::vector<int> positions;
  // Stands in for the progress dialog and keeps each message and position in the test's own
  // vectors, which outlive it. GetData must hand back the pointer given to the runner, and
  // IsTerminated answers 0 so that the work is never cancelled.
  class Recorder : public QMZ_ProgressDialog {
   public:
    Recorder(void* data, std::vector<std::string>* msgs, std::vector<int>* pos) : data_(data), msgs_(msgs), pos_(pos) {}
    HWND GetSafeHwnd() override { return nullptr; }
    HWND GetOwner() override { return nullptr; }
    void* GetData() override { return data_; }
    void Hide() override {}
    void SetTitle(const std::string&, bool) override {}
    void SetMessage(const std::string& t) override { msgs_->push_back(t); }
    void SetStatus(const std::string&) override {}
    void SetProgressMax(int) override {}
    void SetProgressPos(int p) override { pos_->push_back(p); }
    void EnableCancel(bool) override {}
    void SetAutoClose(bool) override {}
    void Update() override {}
    BOOL IsTerminated() override { return 0; }

   private:
    void* data_;
    std::vector<std::string>* msgs_;
    std::vector<int>* pos_;
  };
  // Runs the work directly on the calling thread, so the vectors are complete once DeleteFiles
  // returns.
  SetProgressRunner([&](HWND, ProgressProc proc, void* data) {
    Recorder r(data, &seen, &positions);
    return proc(&r);
  });
  // items: "..", "Sub", "A.mp3", "b.mp3"
  EXPECT_EQ(f->DeleteFiles(nullptr, {3, 0, 1}), 3);
  const std::string file = Res(9204) + " : ";
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0], file + "\\MUSIC\\..");
  EXPECT_EQ(seen[1], file + "\\MUSIC\\Sub");
  EXPECT_EQ(seen[2], file + "\\MUSIC\\b.mp3");
  // Three items give four reports: the start at 0, then up to 3.
  EXPECT_EQ(positions, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(Names(plat::Join(storage_, "MUSIC")), std::vector<std::string>{"A.mp3"});
  EXPECT_TRUE(plat::DirectoryExists(storage_)) << "\"..\" deletes nothing";
  EXPECT_EQ(f->DeleteFiles(nullptr, {}), 0);
}

TEST_F(FolderTest, ErrorCodesAndTheirTexts) {
  // The second argument is the fallback: 5 has no code of its own here and gives 30003. Codes 2
  // and 80 are mapped whatever the fallback is, and 0 stays 0, so success never turns into an
  // error.
  EXPECT_EQ(QMZ_Folder::ConvertErrorCodeFromWIN32(5, 30003), 30003);
  EXPECT_EQ(QMZ_Folder::ConvertErrorCodeFromWIN32(2, 30003), 30001);
  EXPECT_EQ(QMZ_Folder::ConvertErrorCodeFromWIN32(80, 30003), 30000);
  EXPECT_EQ(QMZ_Folder::ConvertErrorCodeFromWIN32(0, 30003), 0);
  QMZ_Folder* f = device_->GetFolder();
  f->ShowErrorCode(30010);
  f->ShowErrorCode(30005);
  // A plain Windows code instead of one from the 30000 range: its box must hold the system's own
  // text as well as the string 9226.
  f->ShowErrorCode(5);
  auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_NE(shown[0].text.find(Res(9222)), std::string::npos);
  EXPECT_NE(shown[1].text.find(Res(10130)), std::string::npos);
  EXPECT_NE(shown[2].text.find("Access is denied."), std::string::npos);
  EXPECT_NE(shown[2].text.find(Res(9226)), std::string::npos);
  for (const auto& s : shown) EXPECT_EQ(s.caption, Res(9207));
}

TEST(NameDialog, ScriptedInput) {
  ASSERT_TRUE(LoadEnglish());
  std::vector<Shown> shown;
  // Without the fixture the test collects the boxes itself and answers each with OK.
  SetMessageBoxHook([&](HWND, const std::string& text, const std::string& caption, UINT type, UINT) {
    shown.push_back({text, caption, type});
    return QMZ_IDOK;
  });
  QMZ::Dialog::QMZ_Dialog_CreateFolder d(nullptr);
  d.OnInitDialog();
  EXPECT_EQ(d.m_strTitle, Res(9238));
  EXPECT_EQ(d.m_strLabel, Res(9239));
  struct Typed {
    const char* keys;
    const char* edit;
  } cases[] = {
      {"a/b", "ab"},
      {".x", "x"},               // a first dot is refused
      {"a.b", "a.b"},            // later dots are fine
      {"\\/:*?\"<>|ok", "ok"},   // the nine characters a name cannot hold
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    d.m_strEdit.clear();
    // Characters pass one by one as from a keyboard. A refused one is dropped and typing goes on:
    // "a/b" leaves "ab".
    for (const char* k = c.keys; *k; ++k) d.TypeChar(static_cast<unsigned char>(*k));
    EXPECT_EQ(d.m_strEdit, c.edit);
  }
  EXPECT_FALSE(d.TypeChar(0xAC00)) << "Korean letters are typed";
  d.m_strEdit.clear();
  EXPECT_FALSE(d.OnOK()) << "OK with an empty box does nothing";
  EXPECT_TRUE(shown.empty());
  // Setting the text directly skips the filter in TypeChar, as a paste would, so OnOK has to check
  // the name again. This refusal shows a box, while the empty one above is silent.
  d.m_strEdit = ".pasted";
  EXPECT_FALSE(d.OnOK());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, Res(9235));
  EXPECT_EQ(shown[0].caption, Res(9237));
  d.m_strEdit = "good";
  EXPECT_TRUE(d.OnOK());
  EXPECT_EQ(d.m_nEndCode, QMZ_IDOK);
  EXPECT_EQ(d.m_strValue, "good");
  QMZ::Dialog::QMZ_Dialog_CreateFolder c(nullptr);
  // A title set before OnInitDialog is kept; the default 9238 only fills an empty one.
  c.m_strTitle = "Mine";
  c.OnInitDialog();
  EXPECT_EQ(c.m_strTitle, "Mine");
  c.OnCancel();
  EXPECT_EQ(c.m_nEndCode, QMZ_IDCANCEL);
  // The hook refers to the local vector shown, so it must be gone before the test ends.
  SetMessageBoxHook(nullptr);
}

}  // namespace
}  // namespace devtest
