// The song-database sync on players of the device library's folder back
// end: B5 and B7 models served by the kit through a drive letter and as
// media devices (MTP). Songs are MP3 files tagged by ffmpeg.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>

#include "QMZ_DeviceDatabase.h"
#include "QMZ_Controls/tests/controls_fixture.h"
#include "QMZ_DeviceLibraryFile.h"
#include "QMZ_DeviceLibraryProgress.h"
#include "QMZ_Device_B7Library_Dlg.h"
#include "QMZ_DeviceLibrarySync.h"
#include "QMZ_Device/tests/device_fixture.h"
#include "plat/locations.h"
#include "plat/window_input.h"

namespace devtest {
namespace {

using QMZ::Main::QMZ_DeviceLibraryFile;
using QMZ::Main::QMZ_DeviceLibraryProgress;
using QMZ::Main::QMZ_DeviceLibrarySync;
using QMZ::Main::QMZ_DeviceSongRecord;

struct Model {
  const char* name;
  const char* kind;
  int product;
  const char* label;
  const char* folder;  // the database folder in the storage ("" for the root)
  const char* prefix;  // of the file names
};

const Model kModels[] = {
    {"B7 through the kit", "disk", 0x5032, "RH-B7", "SYSTEM", "B7"},
    {"B5 through the kit", "disk", 0x5034, "RH-B5", "SYSTEM", "B5"},
    {"B7 as media device", "mtp", 0x5037, "RH-B7", "", "B7"},
    {"B5 as media device", "mtp", 0x5039, "RH-B5", "", "B5"},
};

// Long binary texts compared with a short message.
::testing::AssertionResult SameText(const std::string& expected, const std::string& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
  return ::testing::AssertionFailure() << "first difference at byte " << i << " (sizes " << expected.size() << " and "
                                       << actual.size() << ")";
}

struct Tags {
  std::string title, artist, album, genre;
};

// MP3 files tagged by ffmpeg, made once per process and copied where needed.
std::string TaggedSong(const Tags& t) {
  static std::map<std::string, std::string>* made = new std::map<std::string, std::string>();
  static const std::string folder = *plat::UniqueTempFolder("songs-");
  const std::string key = t.title + "|" + t.artist + "|" + t.album + "|" + t.genre;
  auto it = made->find(key);
  if (it != made->end()) return it->second;
  const std::string out = plat::Join(folder, std::to_string(made->size()) + ".mp3");
  const std::string cmd =
      "ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:duration=0.3 -c:a libmp3lame -b:a 32k "
      "-id3v2_version 3 -metadata title='" + t.title + "' -metadata artist='" + t.artist + "' -metadata album='" +
      t.album + "' -metadata genre='" + t.genre + "' '" + out + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  (*made)[key] = out;
  return out;
}

class SyncTest : public DeviceTest {
 protected:
  void SetUp() override {
    // Test processes of this program run side by side: each gets a private
    // temporary folder of its own (the working copies, the copies read from
    // media players).
    static const bool isolated = [] {
      auto own = plat::UniqueTempFolder("process-");
      return own && setenv("QMZ_TEMP_DIR", own->c_str(), 1) == 0;
    }();
    ASSERT_TRUE(isolated);
    DeviceTest::SetUp();
  }
  void TearDown() override {
    QMZ::Main::SetLibraryPopupRunner(nullptr);
    sync_.reset();
    manager_.reset();
    DeviceTest::TearDown();
  }
  // Plugs the model's player (or rewrites its marker) and connects it as the
  // pane does: manager, player folder, preparation.
  void Connect(const Model& m, const std::string& faults = "") {
    Player p("player", m.kind, m.product, 0x100, "S1", m.label);
    p.faults = faults;
    storage_ = Plug(p);
    manager_ = std::make_unique<QMZ_Manager>();
    ASSERT_TRUE(manager_->Connect(QMZ_Manager::DEVICE_MODE_ALL, 0));
    sync_ = std::make_unique<QMZ_DeviceLibrarySync>();
    sync_->SetManager(manager_.get());
    sync_->SetPlayerFolder(m.folder);
    sync_->PrepareForPlayer();
  }
  // A new connection to the player with other faults, for the same sync.
  void Reconnect(const Model& m, const std::string& faults) {
    manager_.reset();
    Player p("player", m.kind, m.product, 0x100, "S1", m.label);
    p.faults = faults;
    storage_ = Plug(p);
    manager_ = std::make_unique<QMZ_Manager>();
    ASSERT_TRUE(manager_->Connect(QMZ_Manager::DEVICE_MODE_ALL, 0));
    sync_->SetManager(manager_.get());
  }
  void Disconnect() {
    sync_.reset();
    manager_.reset();
  }
  std::string DbFolder(const Model& m) { return *m.folder ? plat::Join(storage_, m.folder) : storage_; }
  std::string CompanionOnPlayer(const Model& m) { return plat::Join(DbFolder(m), std::string(m.prefix) + "_QDB.BDB"); }
  std::string DatabaseOnPlayer(const Model& m) { return plat::Join(DbFolder(m), std::string(m.prefix) + ".BDB"); }
  // A PC copy of a tagged song under a name.
  std::string PcSong(const std::string& name, const Tags& t) {
    const std::string path = plat::Join(pc_, name);
    EXPECT_TRUE(plat::CopyFile(TaggedSong(t), path, false));
    return path;
  }
  // The pane's road of sending: queue, transfer into a player folder, add
  // the records, save, build and upload, clear the queue.
  int Send(const std::string& folder, const std::vector<std::string>& files) {
    QMZ_Device* d = manager_->GetDevice();
    std::string local = folder;
    std::replace(local.begin(), local.end(), '\\', '/');
    EXPECT_TRUE(plat::CreateFolders(plat::Join(storage_, local)));
    EXPECT_TRUE(d->SetFolder(("\\" + folder).c_str()));
    for (const auto& f : files) sync_->QueueFile(f);
    d->GetFolder()->DownloadFiles(nullptr, files, 1);
    sync_->AddPendingRecords();
    const int rc = sync_->SaveBuildUpload();
    sync_->ClearPending();
    return rc;
  }
  // The companion file on the player, loaded.
  std::vector<QMZ_DeviceSongRecord> PlayerRecords(const Model& m) {
    QMZ_DeviceLibraryFile f;
    EXPECT_EQ(f.Load(CompanionOnPlayer(m)), 1);
    std::vector<QMZ_DeviceSongRecord> out(static_cast<size_t>(f.GetCount()));
    for (int i = 0; i < f.GetCount(); ++i) f.GetRecord(i, &out[static_cast<size_t>(i)]);
    return out;
  }
  // The browsing database on the player is the one its companion builds.
  void ExpectDatabaseOfCompanion(const Model& m) {
    const std::string rebuilt = plat::Join(pc_, "rebuilt.bdb");
    ASSERT_TRUE(QMZ::Main::BuildDeviceDatabase(CompanionOnPlayer(m), rebuilt));
    EXPECT_TRUE(SameText(ReadAll(rebuilt), ReadAll(DatabaseOnPlayer(m))));
  }
  // Nothing left behind: no upload names on the player, no working copies.
  void ExpectNoLeftovers(const Model& m) {
    for (const auto& n : Names(DbFolder(m))) EXPECT_NE(n[0], '~') << n;
    EXPECT_TRUE(Names(plat::Join(plat::TempFolder(), "device-db")).empty());
  }

  std::unique_ptr<QMZ_Manager> manager_;
  std::unique_ptr<QMZ_DeviceLibrarySync> sync_;
  std::string storage_;
};

TEST_F(SyncTest, NamesAndPathsByModel) {
  for (const Model& m : kModels) {
    SCOPED_TRACE(m.name);
    Connect(m);
    const std::string companion = std::string(m.prefix) + "_QDB.BDB";
    const std::string database = std::string(m.prefix) + ".BDB";
    EXPECT_EQ(sync_->GetPlayerCompanionPath(), *m.folder ? std::string(m.folder) + "\\" + companion : companion);
    EXPECT_EQ(sync_->GetPlayerDatabasePath(), *m.folder ? std::string(m.folder) + "\\" + database : database);
    EXPECT_EQ(sync_->GetLocalCompanionPath(), plat::Join(plat::Join(plat::TempFolder(), "device-db"), companion));
    EXPECT_EQ(sync_->GetLocalDatabasePath(), plat::Join(plat::Join(plat::TempFolder(), "device-db"), database));
    Disconnect();
    Unplug("player");
  }
  // A player of another model has no song database.
  Plug(Player("player", "disk", 0x5031, 0x100, "S1", "RP-G8"));
  QMZ_Manager m;
  ASSERT_TRUE(m.Connect(QMZ_Manager::DEVICE_MODE_ALL, 0));
  QMZ_DeviceLibrarySync sync;
  sync.SetManager(&m);
  sync.SetPlayerFolder("SYSTEM");
  sync.PrepareForPlayer();
  EXPECT_EQ(sync.GetPlayerCompanionPath(), "");
  EXPECT_EQ(sync.SaveBuildUpload(), 0);
}

TEST_F(SyncTest, SendingAndDeletingKeepBothFilesOnThePlayer) {
  for (const Model& m : kModels) {
    SCOPED_TRACE(m.name);
    Connect(m);
    EXPECT_EQ(sync_->GetImage().GetCount(), 0) << "no database on a new player";
    const std::string a = PcSong("a.mp3", {"Alpha", "Artist", "Album", "Rock"});
    const std::string b = PcSong("b.mp3", {"Beta", "가수", "앨범", "가요"});
    ASSERT_EQ(Send("MUSIC", {a, b}), 1) << sync_->GetLastErrorText();
    auto records = PlayerRecords(m);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].strPath, "\\MUSIC\\a.mp3");
    EXPECT_EQ(records[0].strTitle, "Alpha");
    EXPECT_EQ(records[0].strArtist, "Artist");
    EXPECT_EQ(records[0].strAlbum, "Album");
    EXPECT_EQ(records[0].strGenre, "Rock");
    EXPECT_EQ(records[1].strPath, "\\MUSIC\\b.mp3");
    EXPECT_EQ(records[1].strArtist, "가수");
    ExpectDatabaseOfCompanion(m);
    ExpectNoLeftovers(m);

    // A new connection fetches what the player holds.
    Disconnect();
    Connect(m);
    ASSERT_EQ(sync_->GetImage().GetCount(), 2);

    // More songs in another folder; then deleting a file and a folder.
    const std::string c = PcSong("c.mp3", {"Gamma", "Artist", "Album", "Rock"});
    ASSERT_EQ(Send("MUSIC\\Sub", {c}), 1) << sync_->GetLastErrorText();
    EXPECT_EQ(PlayerRecords(m).size(), 3u);
    sync_->RemoveFiles({"\\MUSIC\\Sub", "\\MUSIC\\b.mp3"});
    ASSERT_EQ(sync_->SaveBuildUpload(), 1) << sync_->GetLastErrorText();
    records = PlayerRecords(m);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].strPath, "\\MUSIC\\a.mp3");
    ExpectDatabaseOfCompanion(m);

    // The last song gone: a companion of no records and no browsing database.
    sync_->RemoveFiles({"\\MUSIC\\a.mp3"});
    ASSERT_EQ(sync_->SaveBuildUpload(), 1) << sync_->GetLastErrorText();
    EXPECT_EQ(PlayerRecords(m).size(), 0u);
    EXPECT_FALSE(plat::FileExists(DatabaseOnPlayer(m)));
    ExpectNoLeftovers(m);
    Disconnect();
    Unplug("player");
  }
}

TEST_F(SyncTest, OnlyFilesThatReachedThePlayerGetRecords) {
  for (const Model& m : kModels) {
    SCOPED_TRACE(m.name);
    Connect(m);
    const std::string good = PcSong("good.mp3", {"Good", "A", "B", "C"});
    const std::string empty = plat::Join(pc_, "empty.mp3");  // a transfer leaves empty files out
    ASSERT_TRUE(plat::WriteFileAtomic(empty, ""));
    const std::string text = plat::Join(pc_, "notes.txt");
    ASSERT_TRUE(plat::WriteFileAtomic(text, "not a song"));
    ASSERT_EQ(Send("MUSIC", {good, empty, text}), 1) << sync_->GetLastErrorText();
    const auto records = PlayerRecords(m);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].strPath, "\\MUSIC\\good.mp3");
    EXPECT_TRUE(sync_->TakePending().empty());
    Disconnect();
    Unplug("player");
  }
}

TEST_F(SyncTest, ASongSentAgainInAnotherCaseReplacesItsRecord) {
  const Model& m = kModels[0];
  Connect(m);
  ASSERT_EQ(Send("MUSIC", {PcSong("A.MP3", {"One", "x", "y", "z"})}), 1) << sync_->GetLastErrorText();
  ASSERT_TRUE(plat::DeleteFile(plat::Join(storage_, "MUSIC/A.MP3")));
  ASSERT_EQ(Send("MUSIC", {PcSong("a.mp3", {"Two", "x", "y", "z"})}), 1) << sync_->GetLastErrorText();
  const auto records = PlayerRecords(m);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].strTitle, "Two");
  EXPECT_EQ(records[0].strPath, "\\MUSIC\\a.mp3");
}

// Puts songs straight into the storage (as another program would).
void Place(const std::string& storage, const std::string& path, const Tags& t) {
  ASSERT_TRUE(plat::CreateFolders(plat::Parent(plat::Join(storage, path))));
  ASSERT_TRUE(plat::CopyFile(TaggedSong(t), plat::Join(storage, path), false));
}

TEST_F(SyncTest, RescanSkipsRecordingsAndDataFolders) {
  for (const Model& m : {kModels[0], kModels[3]}) {
    SCOPED_TRACE(m.name);
    Connect(m);
    Place(storage_, "MUSIC/one.mp3", {"One", "A", "B", "C"});
    Place(storage_, "MUSIC/Deep/two.MP3", {"Two", "A", "B", "C"});
    Place(storage_, "three.ogg ", {"", "", "", ""});  // a trailing blank, and not really Ogg: its file name
    Place(storage_, "RECORDED/voice.wav", {"Voice", "", "", ""});
    Place(storage_, "DATA/data.mp3", {"Data", "", "", ""});
    Place(storage_, "MUSIC/cover.jpg", {"", "", "", ""});
    ASSERT_EQ(sync_->Rebuild(), 1) << sync_->GetLastErrorText();
    const auto records = PlayerRecords(m);
    std::vector<std::string> paths;
    for (const auto& r : records) paths.push_back(r.strPath);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"\\MUSIC\\Deep\\two.MP3", "\\MUSIC\\one.mp3", "\\three.ogg "}));
    ExpectDatabaseOfCompanion(m);
    ExpectNoLeftovers(m);
    Disconnect();
    Unplug("player");
  }
}

// A popup for the tests: a message-only window that takes the model's
// refreshes and hands each state to the test, which may cancel.
INT_PTR TestPopup(QMZ_DeviceLibraryProgress& model,
                  const std::function<void(const QMZ_DeviceLibraryProgress::State&)>& refreshed) {
  static bool registered = false;
  if (!registered) {
    WNDCLASS wc {};
    wc.lpfnWndProc = [](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      if (msg == WM_CLOSE) {
        plat::SetProp(h, "closed", reinterpret_cast<HANDLE>(1));
        return 0;
      }
      return plat::DefWindowProc(h, msg, wp, lp);
    };
    wc.lpszClassName = "SyncTestPopup";
    plat::RegisterClass(&wc);
    registered = true;
  }
  refreshed(model.Snapshot());  // as the popup opens
  HWND hwnd = plat::CreateWindowEx(0, "SyncTestPopup", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  model.Attach(hwnd);
  const auto start = plat::GetTickCount64();
  while (!plat::GetProp(hwnd, "closed") && plat::GetTickCount64() - start < 60000) {
    MSG msg;
    while (plat::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == QMZ::Main::WM_QMZ_B7LIBRARY_REFRESH) refreshed(model.Snapshot());
      plat::DispatchMessage(&msg);
    }
    plat::Sleep(2);
  }
  plat::DestroyWindow(hwnd);
  return 1;
}

TEST_F(SyncTest, ThePopupShowsTheWork) {
  const Model& m = kModels[2];
  Connect(m);
  std::vector<QMZ_DeviceLibraryProgress::State> states;
  QMZ::Main::SetLibraryPopupRunner([&](HWND, QMZ_DeviceLibraryProgress& model) {
    return TestPopup(model, [&](const QMZ_DeviceLibraryProgress::State& s) { states.push_back(s); });
  });
  ASSERT_EQ(Send("MUSIC", {PcSong("a.mp3", {"A", "B", "C", "D"}), PcSong("b.mp3", {"E", "F", "G", "H"})}), 1)
      << sync_->GetLastErrorText();
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.front().title, Res(1203));
  EXPECT_EQ(states.back().item, Res(1200));
  EXPECT_EQ(states.back().count, Res(1247) + ": 2 / 2");
  EXPECT_EQ(states.back().percent, "100 %");
  EXPECT_EQ(states.back().position, 100);
  bool halfway = false;
  for (const auto& s : states) halfway |= s.count == Res(1247) + ": 1 / 2" && s.percent == "50 %" && s.position == 50;
  EXPECT_TRUE(halfway);

  states.clear();
  ASSERT_EQ(sync_->Rebuild(), 1) << sync_->GetLastErrorText();
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.front().title, Res(1202));
  EXPECT_EQ(states.back().title, Res(1201));
  EXPECT_EQ(states.back().width, 410);
  EXPECT_EQ(states.back().height, 180);
  EXPECT_EQ(states.back().count, "2 songs");
  EXPECT_EQ(states.back().item, "b.mp3");
  EXPECT_EQ(states.back().position, 100);
}

TEST_F(SyncTest, ACancelledRescanChangesNothing) {
  for (const Model& m : {kModels[1], kModels[2]}) {
    SCOPED_TRACE(m.name);
    Connect(m);
    std::vector<std::string> songs;
    for (int i = 0; i < 3; ++i) songs.push_back(PcSong("s" + std::to_string(i) + ".mp3", {"S", "A", "B", "C"}));
    ASSERT_EQ(Send("MUSIC", songs), 1) << sync_->GetLastErrorText();
    // Songs the database does not know yet, which a finished rescan would add.
    for (int i = 0; i < 4; ++i) Place(storage_, "MORE/m" + std::to_string(i) + ".mp3", {"M", "A", "B", "C"});
    const std::string companion = ReadAll(CompanionOnPlayer(m));
    const std::string database = ReadAll(DatabaseOnPlayer(m));
    const std::string image(reinterpret_cast<const char*>(sync_->GetImage().Image()), sync_->GetImage().FileSize());

    std::vector<std::string> seen;
    QMZ::Main::SetLibraryPopupRunner([&](HWND, QMZ_DeviceLibraryProgress& model) {
      return TestPopup(model, [&](const QMZ_DeviceLibraryProgress::State& state) {
        if (seen.empty() || seen.back() != state.count) seen.push_back(state.count);
        if (state.count == "3 songs") model.Cancel();
      });
    });
    EXPECT_EQ(sync_->Rebuild(), 1);
    QMZ::Main::SetLibraryPopupRunner(nullptr);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.back() == "3 songs" || seen.back() == "4 songs") << "the walk went on to " << seen.back();
    EXPECT_TRUE(SameText(image, std::string(reinterpret_cast<const char*>(sync_->GetImage().Image()),
                                            sync_->GetImage().FileSize())));
    EXPECT_TRUE(SameText(companion, ReadAll(CompanionOnPlayer(m))));
    EXPECT_TRUE(SameText(database, ReadAll(DatabaseOnPlayer(m))));
    ExpectNoLeftovers(m);

    // Not cancelled, the rescan finds all seven.
    ASSERT_EQ(sync_->Rebuild(), 1) << sync_->GetLastErrorText();
    EXPECT_EQ(PlayerRecords(m).size(), 7u);
    Disconnect();
    Unplug("player");
  }
}

TEST_F(SyncTest, AFailedUploadLeavesTheOldFilesAndIsReported) {
  for (const Model& m : kModels) {
    SCOPED_TRACE(m.name);
    Connect(m);
    ASSERT_EQ(Send("MUSIC", {PcSong("a.mp3", {"A", "B", "C", "D"})}), 1) << sync_->GetLastErrorText();
    const std::string companion = ReadAll(CompanionOnPlayer(m));
    const std::string database = ReadAll(DatabaseOnPlayer(m));
    // Writes of more than 20,000 bytes fail from now on: a song goes, the
    // companion file (40,256 bytes and more) does not.
    Reconnect(m, "fail_after=20000\n");
    EXPECT_EQ(Send("MUSIC", {PcSong("b.mp3", {"E", "F", "G", "H"})}), 0);
    EXPECT_FALSE(sync_->GetLastErrorText().empty());
    EXPECT_TRUE(plat::FileExists(plat::Join(storage_, "MUSIC/b.mp3")));
    EXPECT_TRUE(SameText(companion, ReadAll(CompanionOnPlayer(m))));
    EXPECT_TRUE(SameText(database, ReadAll(DatabaseOnPlayer(m))));
    ExpectNoLeftovers(m);

    // The fault gone, the next upload carries the record that waited.
    Reconnect(m, "");
    ASSERT_EQ(sync_->SaveBuildUpload(), 1) << sync_->GetLastErrorText();
    EXPECT_EQ(PlayerRecords(m).size(), 2u);
    ExpectDatabaseOfCompanion(m);
    Disconnect();
    Unplug("player");
  }
}

// ---- the popup's window ----

using QMZ::Main::QMZ_Device_B7Library_Dlg;

std::string TextOf(HWND dlg, int id) {
  char buf[512] = {};
  ::GetDlgItemText(dlg, id, buf, sizeof buf);
  return buf;
}

POINT CentreOf(HWND w) {
  RECT r;
  ::GetWindowRect(w, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

bool WaitFor(const std::function<bool()>& pred, DWORD ms = 10000) {
  const auto end = plat::GetTickCount64() + ms;
  while (!pred()) {
    if (plat::GetTickCount64() > end) return false;
    plat::Sleep(1);
  }
  return true;
}

TEST(LibraryPopup, ShowsWhatTheWorkerReportsAndCancelWaitsForIt) {
  ASSERT_TRUE(ctltest::LoadEnglish());
  QMZ_DeviceLibraryProgress model(Res(1203));
  QMZ_Device_B7Library_Dlg popup(model, nullptr);
  ASSERT_TRUE(popup.Create(QMZ_Device_B7Library_Dlg::kTemplate, nullptr));
  popup.ShowWindow(SW_SHOW);
  ::SetActiveWindow(popup.m_hWnd);
  ::SetFocus(popup.m_hWnd);
  ctltest::Settle();
  EXPECT_EQ(model.GetWindow(), popup.m_hWnd) << "the worker may start";
  EXPECT_EQ(popup.GetTitle(), Res(1203));
  RECT r;
  popup.GetWindowRect(&r);
  EXPECT_EQ(r.right - r.left, 410);
  EXPECT_EQ(r.bottom - r.top, 180);
  EXPECT_FALSE(popup.GetCloseButton()->IsWindowVisible());
  const HWND bar = ::GetDlgItem(popup.m_hWnd, QMZ_Device_B7Library_Dlg::kProgressID);
  ASSERT_EQ(bar, popup.Progress().m_hWnd);
  ::GetWindowRect(bar, &r);
  ::MapWindowPoints(nullptr, popup.m_hWnd, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 115);
  EXPECT_EQ(r.right - r.left, 45 * 8 + 6);
  EXPECT_EQ(r.bottom - r.top, 9 + 6);
  EXPECT_NE(::GetDlgItem(popup.m_hWnd, QMZ_Device_B7Library_Dlg::kCancelID), nullptr);

  // What a worker reports, one change after another, while this thread
  // serves the popup.
  const struct {
    const char* item;
    const char* count;
    const char* percent;
    int position;
    int width, height;
  } steps[] = {
      {"Reading the song's information", "Songs: 1 / 4", "25 %", 25, 0, 0},
      {"b.mp3", "2 songs", "", 0, 410, 180},
      {"c.mp3", "3 songs", "", 100, 480, 200},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.item);
    plat::Thread worker;
    ASSERT_TRUE(worker.Create(
        [&] {
          model.SetTitle(Res(1201));
          if (s.width) model.SetSize(s.width, s.height);
          model.SetItem(s.item);
          model.SetCount(s.count);
          model.SetPercentText(s.percent);
          model.SetPosition(s.position);
          return DWORD{0};
        },
        false));
    ctltest::PumpUntil([&] { return worker.Wait(0) == plat::WAIT_OBJECT_0; });
    ctltest::Settle();
    EXPECT_EQ(TextOf(popup.m_hWnd, QMZ_Device_B7Library_Dlg::kItemID), s.item);
    EXPECT_EQ(TextOf(popup.m_hWnd, QMZ_Device_B7Library_Dlg::kCountID), s.count);
    EXPECT_EQ(TextOf(popup.m_hWnd, QMZ_Device_B7Library_Dlg::kPercentID), s.percent);
    EXPECT_EQ(popup.Progress().GetPos(), s.position);
    EXPECT_EQ(popup.GetTitle(), Res(1201));
    popup.GetWindowRect(&r);
    EXPECT_EQ(r.right - r.left, s.width ? s.width : 410);
    EXPECT_EQ(r.bottom - r.top, s.height ? s.height : 180);
  }

  // Enter does nothing; Cancel and Escape ask the worker to stop, and the
  // popup stays until the worker closes it.
  plat::input::Key(VK_RETURN, true);
  plat::input::Key(VK_RETURN, false);
  ctltest::Settle();
  EXPECT_FALSE(model.IsCancelled());
  EXPECT_TRUE(popup.IsWindowVisible());
  ctltest::Click(::GetDlgItem(popup.m_hWnd, QMZ_Device_B7Library_Dlg::kCancelID), 10, 10);
  EXPECT_TRUE(model.IsCancelled());
  EXPECT_TRUE(popup.IsCancelled());
  EXPECT_TRUE(popup.IsWindowVisible());
  plat::input::Key(VK_ESCAPE, true);
  plat::input::Key(VK_ESCAPE, false);
  ctltest::Settle();
  EXPECT_TRUE(popup.IsWindowVisible());
  model.Close();
  ctltest::Settle();
  EXPECT_FALSE(popup.IsWindowVisible());
  popup.DestroyWindow();
}

TEST(LibraryPopup, Looks) {
  ASSERT_TRUE(ctltest::LoadEnglish());
  QMZ_DeviceLibraryProgress model(Res(1201));
  model.SetItem("Track 07 - Song seven.mp3");
  model.SetCount("7 songs");
  model.SetPercentText("");
  model.SetPosition(60);
  QMZ_Device_B7Library_Dlg popup(model, nullptr);
  ASSERT_TRUE(popup.Create(QMZ_Device_B7Library_Dlg::kTemplate, nullptr));
  popup.ShowWindow(SW_SHOW);
  ::SetFocus(nullptr);
  ctltest::Settle();
  ctltest::ExpectLooksLike(popup.m_hWnd, "library_popup");
  model.SetItem(Res(1200));
  model.SetCount(Res(1247) + ": 3 / 4");
  model.SetPercentText("75 %");
  model.SetPosition(75);
  ctltest::Settle();
  ctltest::ExpectLooksLike(popup.m_hWnd, "library_popup_adding");
  popup.DestroyWindow();
}

// A song on the player that cannot be copied until the test lets it: a
// named pipe, whose opening waits for a writer. The rescan of a media
// device copies each song before it reads it, so the walk stops there, with
// the song's name shown, until Release (the copy then fails: the song is
// not a file).
class HeldSong {
 public:
  explicit HeldSong(std::string path) : path_(std::move(path)) {
    EXPECT_TRUE(plat::CreateFolders(plat::Parent(path_)));
    EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0) << path_;
  }
  // Lets the copy go on: opens the writing end once the copy waits for it
  // (at most a minute), and closes it.
  bool Release() {
    if (released_) return true;
    released_ = WaitFor([&] {
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) return false;
      ::close(fd);
      return true;
    }, 60000);
    return released_;
  }

 private:
  std::string path_;
  bool released_ = false;
};

TEST_F(SyncTest, TheSkinnedPopupRunsTheWorkAndItsCancelStopsARescan) {
  const Model& m = kModels[3];
  Connect(m);
  // The popup the pane shows, without anyone answering it.
  QMZ::Main::UseSkinnedLibraryPopup();
  std::vector<std::string> songs;
  for (int i = 0; i < 3; ++i) songs.push_back(PcSong("s" + std::to_string(i) + ".mp3", {"S", "A", "B", "C"}));
  ASSERT_EQ(Send("MUSIC", songs), 1) << sync_->GetLastErrorText();
  EXPECT_EQ(PlayerRecords(m).size(), 3u);
  for (int i = 0; i < 4; ++i) Place(storage_, "MORE/m" + std::to_string(i) + ".mp3", {"M", "A", "B", "C"});
  const std::string companion = ReadAll(CompanionOnPlayer(m));
  const std::string database = ReadAll(DatabaseOnPlayer(m));
  const std::string image(reinterpret_cast<const char*>(sync_->GetImage().Image()), sync_->GetImage().FileSize());

  // The rescan is cancelled with the popup's button while it counts the
  // held song; the popup stays until the worker, let go, closes it.
  HeldSong held(plat::Join(storage_, "MORE/held.mp3"));
  std::atomic<bool> answered{false};
  bool shown = false, clicked = false, open_after_cancel = false, released = false;
  QMZ::Main::SetLibraryPopupRunner([&](HWND, QMZ_DeviceLibraryProgress& model) {
    INT_PTR rc;
    {
      ctltest::Answerer a(plat::GetCurrentThreadId(), [&](HWND dlg) {
        // The held song and the count with it (the walk cannot move on).
        shown = WaitFor([&] {
          return TextOf(dlg, QMZ_Device_B7Library_Dlg::kItemID) == "held.mp3" &&
                 !TextOf(dlg, QMZ_Device_B7Library_Dlg::kCountID).empty();
        }, 60000);
        if (shown) {
          plat::input::Click(CentreOf(::GetDlgItem(dlg, QMZ_Device_B7Library_Dlg::kCancelID)));
          clicked = WaitFor([&] { return model.IsCancelled(); });
          open_after_cancel = ::IsWindowVisible(dlg);
        }
        released = held.Release();
        answered = true;
      });
      QMZ_Device_B7Library_Dlg popup(model, nullptr);
      rc = popup.DoModal();
      EXPECT_TRUE(WaitFor([&] { return answered.load(); }, 60000));
    }
    return rc;
  });
  EXPECT_EQ(sync_->Rebuild(), 1);
  EXPECT_TRUE(shown) << "the popup names the held song";
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(open_after_cancel) << "the popup waits for the worker";
  EXPECT_TRUE(released);
  EXPECT_TRUE(SameText(image, std::string(reinterpret_cast<const char*>(sync_->GetImage().Image()),
                                          sync_->GetImage().FileSize())));
  EXPECT_TRUE(SameText(companion, ReadAll(CompanionOnPlayer(m))));
  EXPECT_TRUE(SameText(database, ReadAll(DatabaseOnPlayer(m))));
  ExpectNoLeftovers(m);
}

}  // namespace
}  // namespace devtest
