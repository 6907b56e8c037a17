// Where lists play: the classification of a list (audio, video, picture,
// ASF with and without a video stream, all files written by FFmpeg), path
// identity of the playing file, and the main window's play road with a
// stand-in contents pane (a list reaching the engine, the store song
// message sent twice, the now-playing mark, the selected song's texts).
#include <gtest/gtest.h>

#include <cstdlib>

#include "QMZ_Library/QMZ_Ini.h"
#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_ImageView.h"
#include "QMZ_Media/QMZ_MediaKinds.h"
#include "QMZ_MainFrame.h"
#include "QMZ_PlayRouting.h"
#include "XPMenu.h"
#include "player_fixture.h"
#include <unistd.h>

#include "plat/file.h"
#include "plat/locations.h"
#include "plat/path.h"

namespace {

using namespace QMZ::Main;
using QMZ::Media::QMZ_Media;

// A file made by FFmpeg's command-line tool; "" or what failed.
std::string Ffmpeg(const std::string& args, const std::string& out) {
  const std::string cmd = "ffmpeg -loglevel error -y " + args + " '" + out + "' 2>&1";
  return std::system(cmd.c_str()) == 0 ? "" : "ffmpeg failed: " + cmd;
}

struct Files {
  bartest::TempDir dir;
  std::string mp3[3], png, avi, asf_video, asf_audio;
  Files() {
    for (int i = 0; i < 3; ++i) {
      mp3[i] = dir.Path("song" + std::to_string(i) + ".mp3");
      EXPECT_EQ(bartest::WriteSong(mp3[i], 1.0, {{"title", "Song " + std::to_string(i)}}), "");
    }
    png = dir.Path("picture.jpg");
    EXPECT_EQ(Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=1 -frames:v 1", png), "");
    avi = dir.Path("clip.avi");
    EXPECT_EQ(Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=5 -t 1 -c:v mpeg4", avi), "");
    asf_video = dir.Path("clip.asf");
    EXPECT_EQ(Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=5 -f lavfi -i sine -t 1 -c:v wmv2 -c:a wmav2", asf_video), "");
    asf_audio = dir.Path("music.asf");
    EXPECT_EQ(Ffmpeg("-f lavfi -i sine -t 1 -c:a wmav2", asf_audio), "");
  }
};

QMZ_Media* Item(const std::string& path) { return QMZ_Media::Instance_FilePath(path.c_str(), nullptr); }

// Notes the first line of every message box shown on this thread while it
// lives, and answers the box.
class BoxWatch {
 public:
  BoxWatch() {
    Firsts().clear();
    Last() = nullptr;
    timer_ = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
      HWND h = FindWindow("#32770", nullptr);
      if (!h || h == Last()) return;
      auto* box = dynamic_cast<QMZ::Controls::QMZ_MessageBox*>(CWnd::FromHandle(h));
      if (!box) return;
      Last() = h;
      Firsts().push_back(box->GetLines().empty() ? std::string() : box->GetLines()[0].str());
      PostMessage(h, WM_COMMAND, IDOK, 0);
    });
  }
  ~BoxWatch() { KillTimer(nullptr, timer_); }
  static std::vector<std::string>& Firsts() {
    static std::vector<std::string> firsts;
    return firsts;
  }

 private:
  static HWND& Last() {
    static HWND last = nullptr;
    return last;
  }
  UINT_PTR timer_ = 0;
};

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::vector<std::string> Paths(const MediaItems& list) {
  std::vector<std::string> out;
  for (QMZ_Media* m : list) out.push_back(m->get_FilePath());
  return out;
}

TEST(PlayRouting, ClassifiesAndReducesLists) {
  Files f;
  struct Case {
    const char* what;
    std::vector<std::string> paths;
    int current;  // index, -1 none
    PlayKind kind;
    std::vector<std::string> kept;
  } const cases[] = {
      {"three MP3 and a picture, an MP3 current", {f.mp3[0], f.png, f.mp3[1], f.mp3[2]}, 2, PlayKind::kAudio,
       {f.mp3[0], f.mp3[1], f.mp3[2]}},
      {"a video current item", {f.mp3[0], f.avi, f.mp3[1]}, 1, PlayKind::kVideo, {f.avi}},
      {"a picture current item", {f.mp3[0], f.png}, 1, PlayKind::kPicture, {f.png}},
      {"ASF without a video codec plays as audio", {f.asf_audio, f.mp3[0]}, 0, PlayKind::kAudio,
       {f.asf_audio, f.mp3[0]}},
      {"ASF with a video codec goes to the popup", {f.mp3[0], f.asf_video}, 1, PlayKind::kVideo, {f.asf_video}},
      {"no current item: the first", {f.png, f.mp3[0]}, -1, PlayKind::kPicture, {f.png}},
      {"an empty list", {}, -1, PlayKind::kNothing, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MediaItems list;
    for (const auto& p : c.paths) list.push_back(Item(p));
    QMZ_Media* current = c.current >= 0 ? list[static_cast<std::size_t>(c.current)] : nullptr;
    EXPECT_EQ(ClassifyMediaList(list, current), c.kind);
    EXPECT_EQ(Paths(list), c.kept);
    if (!list.empty()) {
      EXPECT_NE(std::find(list.begin(), list.end(), current), list.end());
      if (c.current >= 0) {
        EXPECT_EQ(current->get_FilePath(), c.paths[static_cast<std::size_t>(c.current)]);
      }
    }
    for (QMZ_Media* m : list) delete m;
  }
}

TEST(PlayRouting, PlayingPathsCompareByteForByte) {
  struct Case {
    const char* playing;
    const char* path;
    bool same;
  } const cases[] = {
      {"/home/u/Music/a.mp3", "/home/u/Music/a.mp3", true},
      {"/home/u/Music/a.mp3", "/home/u/Music/A.mp3", false},  // the file system tells case apart
      {"/home/u//Music/a.mp3", "/home/u/Music/a.mp3", false},
      {"E:\\\\Music\\\\a.mp3", "E:\\Music\\a.mp3", true},      // doubled backslashes of a player's path
      {"E:\\Music\\a.mp3", "e:\\music\\a.mp3", false},
      {"/tmp/a\\\\b", "/tmp/a\\b", true},
  };
  for (const Case& c : cases) EXPECT_EQ(SamePlayPath(c.playing, c.path), c.same) << c.playing << " | " << c.path;
}

class MainPlayRoad : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QMZ_DISPLAY", "headless", 1);
    // Cases run in parallel processes; the bar keeps its volume in the
    // settings: a settings folder each.
    const std::string own = plat::Join(plat::ConfigFolder(), "case-" + std::to_string(::getpid()));
    ::setenv("QMZ_CONFIG_DIR", own.c_str(), 1);
    static const std::string problem = maintest::LoadEnglishResources();
    ASSERT_EQ(problem, "");
    if (const char* players = std::getenv("QMZ_DEVICE_FOLDER")) plat::CreateFolders(players).ok();
    XPMenu::InstallHook();
    ASSERT_TRUE(frame_.CreateMainWindow(1));
    frame_.SetPlayRoadPane(&pane_);
    frame_.ShowWindow(SW_SHOW);
    shelltest::Settle();
    ASSERT_TRUE(frame_.GetPlayerWnd());
    ASSERT_TRUE(frame_.IsPlayerAvailable());
  }
  void TearDown() override {
    frame_.SetPlayRoadPane(nullptr);
    if (frame_.m_hWnd) frame_.DestroyWindow();
    XPMenu::RemoveHook();
  }
  long QueueCount() {
    auto& player = frame_.GetPlayerWnd()->GetPlayer();
    QMZ::Player::QMZ_Player::Lock lock(player);
    return player.GetAutoPlaylist()->GetCount();
  }
  bartest::StandInPane pane_;
  QMZ_MainFrame frame_;
};

TEST_F(MainPlayRoad, AudioListReachesTheEngineAndIsMarkedAsPlaying) {
  Files f;
  // No folder node selected: the notices of the bar update the mark.
  pane_.folder_caption = "";
  MediaItems list{Item(f.mp3[0]), Item(f.png), Item(f.mp3[1]), Item(f.mp3[2])};
  frame_.PlayMediaList(list, list[1 + 1]);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(QueueCount(), 3);
  ASSERT_TRUE(bartest::PumpUntil([&] { return frame_.GetPlayState() == QMZ::Player::QMZP_PLAYSTATE_PLAYING; }));
  EXPECT_TRUE(frame_.IsNowPlaying(f.mp3[1]));
  EXPECT_FALSE(frame_.IsNowPlaying(f.mp3[0]));
  // The bar's notice moves the pane's mark to the playing file.
  ASSERT_TRUE(bartest::PumpUntil([&] { return !pane_.marks.empty(); }));
  EXPECT_EQ(pane_.marks.back().first, f.mp3[1]);
  EXPECT_EQ(pane_.marks.back().second, QMZ::Player::QMZP_PLAYSTATE_PLAYING);
  // Another folder selected since: only a forced notice updates.
  pane_.folder_caption = "Elsewhere";
  const std::size_t marks = pane_.marks.size();
  EXPECT_EQ(frame_.SendMessage(WM_QMZ_NOWPLAYING_CHANGED, 0, 0), 0);
  EXPECT_EQ(pane_.marks.size(), marks);
  EXPECT_EQ(frame_.SendMessage(WM_QMZ_NOWPLAYING_CHANGED, 1, 0), 0);
  EXPECT_EQ(pane_.marks.size(), marks + 1);
  // Pause and play resume the same item; stop ends it.
  frame_.SendMessage(WM_COMMAND, 12033);
  ASSERT_TRUE(bartest::PumpUntil([&] { return frame_.GetPlayState() == QMZ::Player::QMZP_PLAYSTATE_PAUSED; }));
  EXPECT_TRUE(frame_.IsNowPlaying(f.mp3[1]));
  frame_.SendMessage(WM_COMMAND, 12032);
  EXPECT_EQ(pane_.played, 0);
  ASSERT_TRUE(bartest::PumpUntil([&] { return frame_.GetPlayState() == QMZ::Player::QMZP_PLAYSTATE_PLAYING; }));
  frame_.SendMessage(WM_COMMAND, 12031);
  EXPECT_FALSE(frame_.IsNowPlaying(f.mp3[1]));
  // Play with nothing paused plays the pane's selection.
  frame_.SendMessage(WM_COMMAND, 12032);
  EXPECT_EQ(pane_.played, 1);
  frame_.SendMessage(WM_COMMAND, 32309);
  EXPECT_EQ(pane_.played, 2);
  EXPECT_TRUE(frame_.IsPlayFromTop());
}

// The bar's notices name the playing item, which the window takes as a
// forced update: the mark follows the songs whatever folder node is selected.
TEST_F(MainPlayRoad, TheBarsNoticesMoveTheMarkWhicheverFolderIsSelected) {
  bartest::TempDir dir;
  const std::string songs[2] = {dir.Path("first.mp3"), dir.Path("second.mp3")};
  for (const std::string& s : songs) ASSERT_EQ(bartest::WriteSong(s, 3.0, {{"title", "Song"}}), "");
  pane_.folder_caption = "Music";
  MediaItems list{Item(songs[0]), Item(songs[1])};
  frame_.PlayMediaList(list, nullptr);
  ASSERT_TRUE(bartest::PumpUntil([&] { return !pane_.marks.empty() && pane_.marks.back().first == songs[0]; }));
  EXPECT_EQ(pane_.marks.back().second, QMZ::Player::QMZP_PLAYSTATE_PLAYING);
  frame_.SendMessage(WM_COMMAND, 12030);
  ASSERT_TRUE(bartest::PumpUntil([&] {
    return pane_.marks.back().first == songs[1] && pane_.marks.back().second == QMZ::Player::QMZP_PLAYSTATE_PLAYING;
  }));
}

TEST_F(MainPlayRoad, AStoreSongMessageWithTheSameIdPlaysOnce) {
  Files f;
  frame_.SendMessage(WM_QMZ_PLAY_MEDIA, reinterpret_cast<WPARAM>(Item(f.mp3[0])), 77);
  EXPECT_EQ(QueueCount(), 1);
  // The second item of the same id is released, not queued.
  frame_.SendMessage(WM_QMZ_PLAY_MEDIA, reinterpret_cast<WPARAM>(Item(f.mp3[1])), 77);
  EXPECT_EQ(QueueCount(), 1);
  ASSERT_TRUE(bartest::PumpUntil([&] { return frame_.IsNowPlaying(f.mp3[0]); }));
  // After a stop the id is forgotten.
  frame_.OnStop();
  frame_.SendMessage(WM_QMZ_PLAY_MEDIA, reinterpret_cast<WPARAM>(Item(f.mp3[2])), 77);
  ASSERT_TRUE(bartest::PumpUntil([&] { return frame_.IsNowPlaying(f.mp3[2]); }));
}

TEST_F(MainPlayRoad, PicturesAndVideosPlayNothingInTheInternationalEdition) {
  Files f;
  MediaItems pictures{Item(f.png)};
  frame_.PlayMediaList(pictures, nullptr);
  MediaItems videos{Item(f.avi)};
  frame_.PlayMediaList(videos, nullptr);
  EXPECT_EQ(QueueCount(), 0);
  EXPECT_EQ(frame_.GetPlayState(), 0);
}

TEST_F(MainPlayRoad, PlayerCommandsReachTheBar) {
  QMZ_PlayerWnd* bar = frame_.GetPlayerWnd();
  bar->SetVolume(50);
  frame_.SendMessage(WM_COMMAND, 32307);
  EXPECT_EQ(bar->GetVolume(), 40);
  frame_.SendMessage(WM_COMMAND, 32308);
  frame_.SendMessage(WM_COMMAND, 32308);
  EXPECT_EQ(bar->GetVolume(), 60);
  frame_.SendMessage(WM_COMMAND, 32305);
  EXPECT_TRUE(bar->IsMuted());
  frame_.SendMessage(WM_COMMAND, 32312);
  EXPECT_TRUE(bar->IsShuffleOn());
  frame_.SendMessage(WM_COMMAND, 32310);
  EXPECT_TRUE(bar->IsRepeatOneOn());
  frame_.SendMessage(WM_COMMAND, 32311);
  EXPECT_TRUE(bar->IsRepeatAllOn());
  EXPECT_EQ(bar->GetPlayMode(), 2);
  // The window's end keeps the volume.
  frame_.DestroyWindow();
  QMZ::Util::QMZ_Ini ini("Software\\Korvel\\Quil Studio");
  EXPECT_EQ(ini.nPlayerVolume, 60);
}

// The Korean edition opens pictures in the image viewer, modally; a timer
// notes what it shows and closes it.
TEST_F(MainPlayRoad, PicturesOpenTheImageViewerInTheKoreanEdition) {
  Files f;
  frame_.SetPlayRoadPane(nullptr);
  frame_.DestroyWindow();
  QMZ_MainFrame korean;
  ASSERT_TRUE(korean.CreateMainWindow(0));
  ASSERT_EQ(korean.GetEdition(), 0);
  static int shown_width;
  shown_width = -1;
  SetTimer(korean.m_hWnd, 91, 300, [](HWND, UINT, UINT_PTR, DWORD) {
    HWND dlg = FindWindow(nullptr, "Image Viewer");
    if (!dlg) return;
    if (auto* viewer = dynamic_cast<CImageViewDlg*>(CWnd::FromHandle(dlg)))
      shown_width = viewer->GetView() ? viewer->GetView()->GetPicture().GetWidth() : 0;
    PostMessage(dlg, WM_COMMAND, IDCANCEL, 0);
  });
  MediaItems pictures{Item(f.png), Item(f.mp3[0])};
  korean.PlayMediaList(pictures, pictures[0]);
  KillTimer(korean.m_hWnd, 91);
  EXPECT_EQ(shown_width, 64);
  EXPECT_EQ(korean.GetPlayState(), 0);
  korean.DestroyWindow();
}

// What the window tells of a song that cannot be played, by edition: the
// audio library's own errors in both, a plain failure only in the
// international edition (the Korean one tells only of store songs).
TEST_F(MainPlayRoad, PlayErrorBoxesByEdition) {
  using QMZ::Controls::QMZ_MessageBox;
  struct Case {
    const char* what;
    int edition;
    LPARAM text_id;
    std::string box;  // its first line; empty: no box
  } const cases[] = {
      {"international, a file that cannot be opened", 1, 0, QMZ_MessageBox::QMZ_GetResString(6205)},
      {"international, the WMA decoder missing", 1, 6200, FirstLine(QMZ::Player::QMZ_Player::PlayErrorText(6200))},
      {"Korean, a library file that cannot be opened", 0, 0, ""},
      {"Korean, the WMA decoder missing", 0, 6200, FirstLine(QMZ::Player::QMZ_Player::PlayErrorText(6200))},
  };
  ASSERT_FALSE(cases[1].box.empty());
  QMZ_MainFrame korean;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QMZ_MainFrame* frame = &frame_;
    if (c.edition == 0) {
      if (frame_.m_hWnd) {
        frame_.SetPlayRoadPane(nullptr);
        frame_.DestroyWindow();
        ASSERT_TRUE(korean.CreateMainWindow(0));
      }
      frame = &korean;
    }
    BoxWatch watch;
    EXPECT_EQ(frame->SendMessage(WM_QMZ_PLAY_ERROR, 0, c.text_id), E_FAIL);
    if (c.box.empty()) {
      EXPECT_TRUE(BoxWatch::Firsts().empty());
    } else {
      ASSERT_EQ(BoxWatch::Firsts().size(), 1u);
      EXPECT_EQ(BoxWatch::Firsts()[0], c.box);
    }
  }
  korean.DestroyWindow();
}

TEST_F(MainPlayRoad, SelectedSongTextsShowWhileNothingPlays) {
  pane_.rows = {{{2, "Chosen"}, {3, "Singer"}}};
  pane_.selected = -1;
  EXPECT_EQ(frame_.SendMessage(WM_QMZ_SHOW_SELECTED_SONG), E_FAIL);
  EXPECT_EQ(frame_.GetPlayerWnd()->GetTitleText(), "");
  pane_.selected = 0;
  EXPECT_EQ(frame_.SendMessage(WM_QMZ_SHOW_SELECTED_SONG), 0);
  EXPECT_EQ(frame_.GetPlayerWnd()->GetTitleText(), "Chosen");
  EXPECT_EQ(frame_.GetPlayerWnd()->GetArtistText(), "Singer");
  // The now-playing notice without an item answers E_FAIL.
  EXPECT_EQ(frame_.SendMessage(WM_QMZ_NOWPLAYING_CHANGED, 1, 0), E_FAIL);
}

// Without an audio output the engine did not start: it says so, and takes
// no items: every list and store song handed to the window is released.
int g_released = 0;
struct CountedSong : QMZ::Media::QMZ_MediaMP3 {
  using QMZ::Media::QMZ_MediaMP3::QMZ_MediaMP3;
  ~CountedSong() override { ++g_released; }
};

TEST(PlayRoadWithoutAudio, ItemsHandedToTheWindowAreReleased) {
  ::setenv("QMZ_AUDIO_DRIVER", "no-such-driver", 1);
  const std::string own = plat::Join(plat::ConfigFolder(), "case-" + std::to_string(::getpid()));
  ::setenv("QMZ_CONFIG_DIR", own.c_str(), 1);
  if (const char* players = std::getenv("QMZ_DEVICE_FOLDER")) plat::CreateFolders(players).ok();
  ASSERT_EQ(maintest::LoadEnglishResources(), "");
  bartest::TempDir dir;
  const std::string song = dir.Path("song.mp3");
  ASSERT_EQ(bartest::WriteSong(song, 1.0, {{"title", "Song"}}), "");
  XPMenu::InstallHook();
  {
    QMZ_MainFrame frame;
    {
      // The engine tells that it has no audio output.
      BoxWatch watch;
      ASSERT_TRUE(frame.CreateMainWindow(1));
      ASSERT_EQ(BoxWatch::Firsts().size(), 1u);
      EXPECT_EQ(BoxWatch::Firsts()[0], QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(6208));
    }
    ASSERT_TRUE(frame.GetPlayerWnd());
    ASSERT_FALSE(frame.IsPlayerAvailable());
    auto make = [&] { return new CountedSong(song.c_str(), true); };
    g_released = 0;
    MediaItems played{make(), make()};
    frame.PlayMediaList(played, nullptr);
    EXPECT_TRUE(played.empty());
    MediaItems queued{make()};
    frame.SetNewMediaList(queued, nullptr);
    EXPECT_TRUE(queued.empty());
    frame.SendMessage(WM_QMZ_PLAY_MEDIA, reinterpret_cast<WPARAM>(make()), 5);
    EXPECT_EQ(g_released, 4);
    EXPECT_EQ(frame.GetPlayState(), 0);
    frame.DestroyWindow();
  }
  XPMenu::RemoveHook();
  ::unsetenv("QMZ_AUDIO_DRIVER");
}

}  // namespace
