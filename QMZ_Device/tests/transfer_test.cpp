// Copies onto a mass-storage player: jobs, the space check, progress
// messages, the transfer dialog, cancel and failures that leave no broken
// file, and the lyrics conversion that never touches the user's file.
#include <unistd.h>

#include <cstring>

#include "QMZ_Device/QMZ_TransDialog.h"
#include "QMZ_Device/QMZ_UMS.h"
#include "device_fixture.h"

namespace devtest {
namespace {

// folder_ is not owned: it comes from device_ and must be fetched again after device_ is replaced
// or SetFolder is called. Connect may run several times in one test, provided the earlier device
// is reset and its player unplugged first.
class TransferTest : public DeviceTest {
 protected:
  // A disk player of the RP-G8 row reached as plain mass storage.
  void Connect(const std::string& faults = "", long long free = 50000000) {
    Player p("g8", "disk", 0x5031, 0x100, "G8", "RP-G8");
    // Faults and free space are part of the Player description, so they are set before Plug takes
    // it.
    p.faults = faults;
    p.free = free;
    storage_ = Plug(p);
    device_ = std::make_unique<TestUms>(14, LetterOf("G8"));
    ASSERT_NE(device_->GetFolder(), nullptr);
    folder_ = device_->GetFolder();
  }
  // The player's root without the hidden temporary names: there are none
  // after a transfer.
  std::vector<std::string> OnPlayer() { return Names(storage_); }

  std::string storage_;
  std::unique_ptr<TestUms> device_;
  QMZ_Folder* folder_ = nullptr;
};

TEST_F(TransferTest, RepeatsAreCopiedOnceAndUnsendableFilesMakeNoJob) {
  Connect();
  const std::string a = Pc("a.mp3", "song a");
  ASSERT_TRUE(plat::CreateFolders(plat::Join(pc_, "folder.mp3")));
  const std::string empty = Pc("empty.mp3", "");
  Inbox inbox;
  // Six entries give one job: the three mentions of a.mp3 count once, and the empty file, the
  // folder and the missing file are dropped before copying starts.
  ASSERT_TRUE(folder_->DownloadFiles(inbox.hwnd(), {a, a, empty, plat::Join(pc_, "folder.mp3"), a,
                                                    plat::Join(pc_, "missing.mp3")},
                                     0));
  ASSERT_TRUE(inbox.PumpUntil([&] { return inbox.Count(WM_QMZ_TRANSFER_DONE) >= 1; }));
  // In mode 0 the copy runs in the background and reports to the inbox, so the test waits for its
  // end before it looks at the player and the result.
  folder_->WaitForTransfer();
  EXPECT_EQ(inbox.Count(WM_QMZ_TRANSFER_DONE), 1u);
  EXPECT_EQ(OnPlayer(), std::vector<std::string>{"a.mp3"});
  EXPECT_EQ(folder_->GetTransferred(), std::vector<std::string>{a});
  EXPECT_EQ(folder_->GetResult(), 0);

  // Nothing sendable: done at once, without a dialog.
  int dialogs = 0;
  SetTransDialogRunner([&](QMZ_TransDialog&) {
    ++dialogs;
    return INT_PTR(0);
  });
  // A list with nothing sendable still counts as success, whereas the empty list below is answered
  // with false.
  EXPECT_TRUE(folder_->DownloadFiles(nullptr, {empty, plat::Join(pc_, "missing.mp3")}, 1));
  EXPECT_EQ(dialogs, 0);
  EXPECT_FALSE(folder_->DownloadFiles(nullptr, {}, 1));
}

TEST_F(TransferTest, SpaceCheckAtTheBoundary) {
  // The two files need 1000 + 2345 = 3345 bytes together, so free space of 3345 just fits and 3344
  // is one byte short.
  const std::string one = std::string(1000, '1');
  const std::string two = std::string(2345, '2');
  struct Case {
    const char* what;
    long long free;
    DWORD mode;
    int answer;
    BOOL result;
    bool copied;
    UINT asked;  // string of the message shown, 0 for none
  } cases[] = {
      {"equal goes", 3345, 1, QMZ_IDNO, 1, true, 0},
      {"one byte over, asked, no", 3344, 1, QMZ_IDNO, 0, false, 9212},
      {"one byte over, asked, yes", 3344, 1, QMZ_IDYES, 1, true, 9212},
      {"one byte over, background: refused", 3344, 0, QMZ_IDYES, 0, false, 9273},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Connect("", c.free);
    // The background case also prepares a Yes, yet nothing is copied: in mode 0 the message only
    // informs, and no answer can let the transfer go on.
    answer_ = c.answer;
    const std::string a = Pc("one.mp3", one), b = Pc("two.mp3", two);
    EXPECT_EQ(folder_->DownloadFiles(nullptr, {a, b}, c.mode), c.result);
    folder_->WaitForTransfer();
    EXPECT_EQ(OnPlayer().size(), c.copied ? 2u : 0u);
    auto shown = TakeShown();
    if (c.asked) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].caption, Res(9217));
      // Both the needed and the free bytes must appear in the text, with a thousands separator.
      EXPECT_NE(shown[0].text.find("3,345"), std::string::npos) << shown[0].text;
      EXPECT_NE(shown[0].text.find("3,344"), std::string::npos) << shown[0].text;
      // 4 is the Windows style for a Yes/No box and 0 for a box with OK alone.
      EXPECT_EQ(shown[0].type, c.mode == 1 ? 4u : 0u);
    } else {
      EXPECT_TRUE(shown.empty());
    }
    // The device goes before its player is unplugged. folder_ is stale from here until the next
    // Connect sets it.
    device_.reset();
    Unplug("g8");
  }
}

TEST_F(TransferTest, ProgressMessagesComeInOrder) {
  Connect();
  const std::string a = Pc("a.mp3", std::string(200000, 'a'));
  const std::string b = Pc("b.mp3", std::string(10, 'b'));
  Inbox inbox;
  ASSERT_TRUE(folder_->DownloadFiles(inbox.hwnd(), {a, b}, 0));
  ASSERT_TRUE(inbox.PumpUntil([&] { return inbox.Count(WM_QMZ_TRANSFER_DONE) >= 2; }));
  folder_->WaitForTransfer();
  std::vector<std::string> seq;
  for (const auto& g : inbox.got)
    seq.push_back(g.msg == WM_QMZ_TRANSFER_DONE ? "done" : std::to_string(g.lp));
  // The numbers are whole percentages, rounded down, after blocks of 65536 bytes: 65536 / 200000
  // gives 32, 131072 gives 65, 196608 gives 98, and the last short block gives 100. The 10-byte
  // file fits in one block, so it goes straight from 0 to 100.
  const std::vector<std::string> want = {"0", "32", "65", "98", "100", "done", "0", "100", "done"};
  EXPECT_EQ(seq, want);
  EXPECT_EQ(ReadAll(plat::Join(storage_, "a.mp3")), std::string(200000, 'a'));
}

TEST_F(TransferTest, CancelMidFileLeavesNoPartialFileAndTheDialogOpenUntilTheWorkerStops) {
  Connect("delay_ms=40\n");
  // Eight blocks with a delay make the copy slow enough for the cancel to arrive while this file
  // is still being written.
  const std::string big = Pc("big.mp3", std::string(65536 * 8, 'x'));
  const std::string next = Pc("next.mp3", "next");
  bool open_after_cancel = false;
  QMZ_TransDialog::View at_end;
  SetTransDialogRunner([&](QMZ_TransDialog& d) {
    // The runner stands in for the modal loop, so it calls the dialog's handlers itself. Waiting
    // for a percentage above 0 makes sure that some of the file has been sent before the cancel,
    // otherwise there would be no partial file to remove.
    d.OnInitDialog();
    while (d.GetView().percent == 0) plat::Sleep(5);
    d.OnCancel();
    open_after_cancel = !d.GetView().ended;
    EXPECT_TRUE(d.WaitEnded(10000));
    // The view is copied here because d is only at hand inside the runner.
    at_end = d.GetView();
    return d.GetEndCode();
  });
  EXPECT_TRUE(folder_->DownloadFiles(nullptr, {big, next}, 1));
  EXPECT_TRUE(open_after_cancel) << "Cancel waits for the worker";
  EXPECT_TRUE(at_end.ended);
  EXPECT_EQ(folder_->GetResult(), QMZDV_ERROR_TRANS_CANCEL);
  EXPECT_TRUE(OnPlayer().empty()) << "no partial file, and the later file is skipped";
  EXPECT_TRUE(folder_->GetTransferred().empty());
  EXPECT_TRUE(TakeShown().empty()) << "no owner: nothing shown";
}

TEST_F(TransferTest, FailuresLeaveNoPartialFileAndAnErrorCode) {
  Connect("fail_after=70000\n");
  // At 200000 bytes this file passes the fault's 70000 after its first block and fails midway. The
  // 5-byte file stays below the limit and must still go through, as one failure does not end the
  // list.
  const std::string big = Pc("big.mp3", std::string(200000, 'x'));
  const std::string small = Pc("small.mp3", "small");
  Inbox inbox;
  ASSERT_TRUE(folder_->DownloadFiles(inbox.hwnd(), {big, small}, 0));
  // A failed file posts its done message too, so two are expected.
  ASSERT_TRUE(inbox.PumpUntil([&] { return inbox.Count(WM_QMZ_TRANSFER_DONE) >= 2; }));
  folder_->WaitForTransfer();
  // The success of small.mp3, which comes second, does not wipe out the error of the first file.
  EXPECT_EQ(folder_->GetResult(), QMZDV_ERROR_TRANS_FAIL);
  EXPECT_EQ(OnPlayer(), std::vector<std::string>{"small.mp3"}) << "the failed file left nothing";
  EXPECT_EQ(folder_->GetTransferred(), std::vector<std::string>{small});
  EXPECT_EQ(ReadAll(big), std::string(200000, 'x'));

  // A destination that cannot be made: a code, never 0.
  ASSERT_TRUE(plat::CreateFolders(plat::Join(storage_, "GONE")));
  // The folder has to exist for SetFolder to enter it, so it is removed only afterwards, with the
  // device still pointing at it.
  ASSERT_TRUE(device_->SetFolder("GONE"));
  folder_ = device_->GetFolder();
  ASSERT_TRUE(plat::DeleteFolderTree(plat::Join(storage_, "GONE")));
  EXPECT_TRUE(folder_->DownloadFiles(nullptr, {small}, 1));
  EXPECT_EQ(folder_->GetResult(), QMZDV_ERROR_TRANS_NOTFOUND);
}

TEST_F(TransferTest, ASingleFailedFileInTheDialogIsShownTwoAreNot) {
  Connect("fail_after=10\n");
  // A real owner window is needed here, since without one no message would be shown whatever the
  // number of files.
  Inbox owner;
  const std::string a = Pc("a.mp3", std::string(100, 'a'));
  const std::string b = Pc("b.mp3", std::string(100, 'b'));
  EXPECT_TRUE(folder_->DownloadFiles(owner.hwnd(), {a}, 1));
  auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, Res(9207));
  EXPECT_NE(shown[0].text.find(Res(9222)), std::string::npos);
  EXPECT_EQ(shown[0].text.find(Res(9204)), std::string::npos) << "the job list is gone: no file part";
  // Both files are longer than the 10 bytes the fault lets through, so both fail; with more than
  // one job the dialog shows no message for them.
  EXPECT_TRUE(folder_->DownloadFiles(owner.hwnd(), {a, b}, 1));
  EXPECT_TRUE(TakeShown().empty());
  EXPECT_TRUE(OnPlayer().empty());
}

// A write-only attribute of the kernel: a regular file that no one can read.
std::string UnreadableFile() {
  // Taking the read permission from an ordinary file would not do, because a test run as root
  // could still read it. If /sys/bus cannot be listed, the result is empty and the caller skips
  // its test.
  if (auto list = plat::ListFolder("/sys/bus", "*")) {
    for (const auto& e : *list) {
      const std::string p = plat::Join(e.path, "drivers_probe");
      if (plat::FileExists(p)) return p;
    }
  }
  return {};
}

TEST_F(TransferTest, AnUnreadableSourceRecordsItsErrorAndLaterJobsGoOn) {
  const std::string unreadable = UnreadableFile();
  if (unreadable.empty()) GTEST_SKIP() << "no write-only kernel attribute here";
  Connect();
  const std::string a = Pc("a.mp3", "aaaa");
  const std::string b = Pc("b.mp3", "bbbb");
  // The swap has to happen inside the runner. Before DownloadFiles, the unreadable file could be
  // dropped from the job list; after OnInitDialog, the copy may already be reading it.
  SetTransDialogRunner([&](QMZ_TransDialog& d) {
    // Between the job list and the copy, a.mp3 becomes unreadable.
    EXPECT_TRUE(plat::DeleteFile(a));
    // symlink fails when the path exists, which is why a.mp3 is deleted first.
    EXPECT_EQ(::symlink(unreadable.c_str(), a.c_str()), 0);
    d.OnInitDialog();
    EXPECT_TRUE(d.WaitEnded(10000));
    return d.GetEndCode();
  });
  EXPECT_TRUE(folder_->DownloadFiles(nullptr, {a, b}, 1));
  EXPECT_EQ(folder_->GetResult(), QMZDV_ERROR_TRANS_FAIL);
  EXPECT_EQ(OnPlayer(), std::vector<std::string>{"b.mp3"});
}

TEST_F(TransferTest, AShrinkingSourceEndsItsCopyWithAnError) {
  // A kernel attribute says it holds 4096 bytes and gives a few: a file that
  // ends before its length.
  const std::string shrinking = "/sys/devices/system/cpu/online";
  auto size = plat::FileSize(shrinking);
  // The attribute reports one memory page as its size, so on systems with other page sizes the
  // test is skipped.
  if (!size || *size != 4096) GTEST_SKIP() << "no short kernel attribute here";
  Connect();
  const std::string b = Pc("b.mp3", "bbbb");
  Inbox inbox;
  ASSERT_TRUE(folder_->DownloadFiles(inbox.hwnd(), {shrinking, b}, 0));
  // A copy loop that waits for all 4096 bytes and takes an empty read as "try again" would never
  // finish; the time limit turns that into a test failure.
  ASSERT_TRUE(inbox.PumpUntil([&] { return inbox.Count(WM_QMZ_TRANSFER_DONE) >= 2; }, 20000))
      << "the copy of a shrinking file must end";
  folder_->WaitForTransfer();
  EXPECT_EQ(folder_->GetResult(), QMZDV_ERROR_TRANS_FAIL);
  EXPECT_EQ(OnPlayer(), std::vector<std::string>{"b.mp3"});
}

// An MP3 file: an ID3v2 tag of `tag` bytes of body, then the audio.
std::string Mp3(const std::string& tag_body, const std::string& audio) {
  std::string h = "ID3\x03";
  // The zero bytes are added one at a time because a string literal would end at the first of
  // them.
  h += '\0';
  h += '\0';
  const size_t n = tag_body.size();
  // An ID3v2 size has 7 bits in each byte and leaves out the 10-byte header. A body of 300 is 2 *
  // 128 + 44, stored as 00 00 02 2C; a body of 500 is 3 * 128 + 116, stored as 00 00 03 74.
  h += static_cast<char>((n >> 21) & 0x7F);
  h += static_cast<char>((n >> 14) & 0x7F);
  h += static_cast<char>((n >> 7) & 0x7F);
  h += static_cast<char>(n & 0x7F);
  return h + tag_body + audio;
}

TEST_F(TransferTest, LyricsAreConvertedOnACopyAndTheUsersFileStaysAsItWas) {
  Connect();
  const std::string audio = std::string(100000, '\x55') + "end";
  const std::string original = Mp3(std::string(300, 'T'), audio);
  const std::string converted_tag = Mp3(std::string(500, 'C'), "");
  const std::string song = Pc("Song.MP3", original);
  std::string model_seen;
  int type_seen = -1;
  SetLyricsConverter([&](unsigned char* block, int length, int type, unsigned char* out, int* out_length,
                         const char* model, const char*) {
    model_seen = model;
    type_seen = type;
    // The converter is given the tag alone, header included: 10 + 300 = 310 bytes, with none of
    // the audio.
    EXPECT_EQ(length, 310);
    EXPECT_EQ(std::memcmp(block, original.data(), 310), 0);
    // The new tag takes 510 bytes against the old 310, so the output buffer must be larger than
    // the input length.
    std::memcpy(out, converted_tag.data(), converted_tag.size());
    *out_length = static_cast<int>(converted_tag.size());
    return 0;
  });
  EXPECT_TRUE(folder_->DownloadFiles(nullptr, {song}, 1));
  EXPECT_EQ(model_seen, "RP-G8");
  EXPECT_EQ(type_seen, 0) << "MP3 in capitals counts";
  EXPECT_EQ(ReadAll(song), original) << "the user's file is never rewritten";
  EXPECT_EQ(ReadAll(plat::Join(storage_, "Song.MP3")), converted_tag + audio);
  // The work copy's name starts with "lyrics-"; rfind with position 0 tests only the start of a
  // name, so a leftover copy would be found here.
  for (const auto& n : Names(plat::TempFolder())) EXPECT_EQ(n.rfind("lyrics-", 0), std::string::npos) << n;

  // A converter that answers non-zero: the song goes as it is.
  SetLyricsConverter([](unsigned char*, int, int, unsigned char*, int*, const char*, const char*) { return 1; });
  const std::string other = Pc("other.mp3", original);
  EXPECT_TRUE(folder_->DownloadFiles(nullptr, {other}, 1));
  EXPECT_EQ(ReadAll(plat::Join(storage_, "other.mp3")), original);
  EXPECT_EQ(ReadAll(other), original);

  // Without a tag nothing is asked.
  int asked = 0;
  SetLyricsConverter([&](unsigned char*, int, int, unsigned char*, int*, const char*, const char*) {
    ++asked;
    return 0;
  });
  // This file starts directly with audio bytes, without "ID3", so there is no block to hand to the
  // converter.
  const std::string bare = Pc("bare.mp3", audio);
  EXPECT_TRUE(folder_->DownloadFiles(nullptr, {bare}, 1));
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(ReadAll(plat::Join(storage_, "bare.mp3")), audio);
}

TEST_F(TransferTest, AWmaHeaderIsConvertedToItsOwnLength) {
  Connect();
  const unsigned char guid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                  0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  // A header is 16 identifying bytes, its own total size as 8 bytes with the lowest first, then
  // filler. Size 100 is stored as 64 followed by seven zeros. It must be at least 24, or size - 24
  // wraps around.
  auto header = [&](size_t size, char fill) {
    std::string h(reinterpret_cast<const char*>(guid), 16);
    for (int i = 0; i < 8; ++i) h += static_cast<char>((size >> (8 * i)) & 0xFF);
    h += std::string(size - 24, fill);
    return h;
  };
  const std::string audio(5000, 'A');
  const std::string original = header(100, 'o') + audio;
  const std::string converted = header(160, 'n');
  const std::string song = Pc("song.wma", original);
  SetLyricsConverter([&](unsigned char*, int length, int type, unsigned char* out, int* out_length, const char*,
                         const char*) {
    // The block's length comes from the size field in the header, 100, and not from the file's
    // 5100 bytes.
    EXPECT_EQ(length, 100);
    EXPECT_EQ(type, 1);
    std::memcpy(out, converted.data(), converted.size());
    *out_length = static_cast<int>(converted.size()) + 40;  // more than the header says: cut to its size
    return 0;
  });
  EXPECT_TRUE(folder_->DownloadFiles(nullptr, {song}, 1));
  // The result is 160 + 5000 bytes. Had the reported 200 been used, 40 stray bytes would stand
  // between header and audio.
  EXPECT_EQ(ReadAll(plat::Join(storage_, "song.wma")), converted + audio);
  EXPECT_EQ(ReadAll(song), original);
}

}  // namespace
}  // namespace devtest
