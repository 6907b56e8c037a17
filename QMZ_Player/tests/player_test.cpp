// The engine: states posted in order, the position timer, end of stream,
// open failures, CD tracks, volume and the shared output set-up.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <type_traits>
#include "QMZ_Player/QMZ_Player.h"
#include "audio/audio.h"
#include "player_test_util.h"
#include "sine_fixture.h"

using namespace QMZ::Player;
using namespace QMZ::Media;
using qmz_player_test::Receiver;
using qmz_player_test::TempDir;
using qmz_player_test::Index;
using qmz_player_test::State;

namespace {

// The engine locks through Loki's per-object template with a re-entrant mutex;
// its header compiles without relaxed language rules.
static_assert(std::is_base_of_v<Loki::ObjectLevelLockable<QMZ_Player, RecursiveMutex>, QMZ_Player>);

class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    qaudio_test::UseTestAudioDriver();
    player_ = std::make_unique<QMZ_Player>(rx_.hwnd());
    ASSERT_EQ(player_->IsReady(), 1);
  }
  void TearDown() override { player_.reset(); }

  std::string Sine(const std::string& name, double seconds, const std::map<std::string, std::string>& tags = {}) {
    std::string path = dir_ / name;
    std::string ext = name.substr(name.rfind('.') + 1);
    EXPECT_EQ(qaudio_test::WriteSineFile(path, ext, {440.0}, seconds, 0.3, tags), "");
    return path;
  }
  // Hands the engine items for the paths; the first is current.
  void Queue(const std::vector<std::string>& paths) {
    MediaList list;
    for (const auto& p : paths) list.push_back(QMZ_Media::Instance(p.c_str(), true, nullptr));
    ASSERT_EQ(player_->SetMediaList(list, nullptr), S_OK);
  }
  std::vector<WPARAM> States() const { return rx_.Params(WM_QMZ_PLAYER_STATE); }
  static std::vector<WPARAM> W(std::initializer_list<int> v) { return std::vector<WPARAM>(v.begin(), v.end()); }

  TempDir dir_;
  Receiver rx_;
  std::unique_ptr<QMZ_Player> player_;
};

TEST_F(Engine, TrackChangeStateSequence) {
  Queue({Sine("a.wav", 2.0), Sine("b.ogg", 2.0)});
  player_->GetPlayerOption()->SetRepeatType(QMZP_REPEAT_NONE);
  rx_.Clear();
  ASSERT_EQ(player_->Play(), S_OK);
  ASSERT_TRUE(rx_.PumpUntil([&] { return !States().empty() && States().back() == 3; }, 3000));
  EXPECT_EQ(States(), W({6, 7, 10, 3}));
  // Ten band gains of the custom row at each start.
  EXPECT_EQ(rx_.Count(WM_QMZ_EQ_BAND_GAIN), 10u);
  EXPECT_EQ(State(*player_), QMZP_PLAYSTATE_PLAYING);
  EXPECT_EQ(player_->GetCurrentMedia()->get_Duration(), 2);
  EXPECT_EQ(player_->GetCurrentMedia()->get_FileSize(), 2u * 176400);

  // The position timer reports while playing.
  ASSERT_TRUE(rx_.PumpUntil([&] { return rx_.Count(WM_QMZ_PLAYER_POSITION) >= 2; }, 3000));
  EXPECT_GT(player_->GetPosition(), 0.0f);

  rx_.Clear();
  ASSERT_EQ(player_->Next(false), S_OK);
  ASSERT_TRUE(rx_.PumpUntil([&] { return States().size() >= 8; }, 3000));
  EXPECT_EQ(States(), W({1, 8, 1, 0, 6, 7, 10, 3}));
  EXPECT_EQ(Index(*player_), 1);
  const auto* item = reinterpret_cast<QMZ_Media*>(rx_.Of(WM_QMZ_PLAYER_STATE).back().lp);
  EXPECT_EQ(item, player_->GetCurrentMedia());

  // Pause, then Play resumes.
  rx_.Clear();
  ASSERT_EQ(player_->Pause(), S_OK);
  EXPECT_EQ(State(*player_), QMZP_PLAYSTATE_PAUSED);
  ASSERT_EQ(player_->Play(), S_OK);
  ASSERT_TRUE(rx_.PumpUntil([&] { return States().size() >= 2; }, 2000));
  EXPECT_EQ(States(), W({2, 3}));

  // Next at the end with repeat off: stopped and closed.
  rx_.Clear();
  EXPECT_EQ(player_->Next(false), E_FAIL);
  ASSERT_TRUE(rx_.PumpUntil([&] { return States().size() >= 4; }, 2000));
  EXPECT_EQ(States(), W({1, 8, 1, 0}));
  EXPECT_EQ(player_->GetStreamHandle(), 0u);
  EXPECT_EQ(State(*player_), QMZP_PLAYSTATE_CLOSED);
}

TEST_F(Engine, EndOfStreamMovesOnThenStops) {
  Queue({Sine("a.wav", 0.4), Sine("b.wav", 0.4)});
  player_->GetPlayerOption()->SetRepeatType(QMZP_REPEAT_NONE);
  rx_.Clear();
  ASSERT_EQ(player_->Play(), S_OK);
  ASSERT_TRUE(rx_.PumpUntil([&] { return States().size() >= 16 && States().back() == 0; }, 6000));
  EXPECT_EQ(States(), W({6, 7, 10, 3, 1, 8, 1, 0, 6, 7, 10, 3, 1, 8, 1, 0}));
  EXPECT_EQ(player_->GetStreamHandle(), 0u);
}

// A stream that ends just as the user moves on: its end-of-stream sync,
// arriving after the move, does not move the queue a second time.
TEST_F(Engine, EndOfAStreamAlreadyLeftDoesNotSkipTheNextItem) {
  Queue({Sine("a.wav", 0.3), Sine("b.wav", 3.0), Sine("c.wav", 3.0)});
  player_->GetPlayerOption()->SetRepeatType(QMZP_REPEAT_NONE);
  ASSERT_EQ(player_->Play(), S_OK);
  const std::uint32_t first = player_->GetStreamHandle();
  {
    // While the test holds the engine's lock the sync waits for it.
    QMZ_Player::Lock lock(*player_);
    ASSERT_TRUE(qaudio_test::WaitFor([&] { return BASS_ChannelIsActive(first) == BASS_ACTIVE_STOPPED; }, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // time for the sync to reach the lock
    ASSERT_EQ(player_->Next(false), S_OK);
    ASSERT_EQ(player_->GetAutoPlaylist()->GetCurrentMediaIndex(), 1);
  }
  rx_.PumpUntil([] { return false; }, 400);
  EXPECT_EQ(Index(*player_), 1);
  EXPECT_EQ(State(*player_), QMZP_PLAYSTATE_PLAYING);
}

// Whether the item moved to plays: when the old one played, when it was
// paused and resumeIfPaused is set, or when the auto flag is on.
TEST_F(Engine, NextAndPrevPlayByStateFlagAndAutoFlag) {
  const std::vector<std::string> paths = {Sine("a.wav", 3.0), Sine("b.wav", 3.0), Sine("c.wav", 3.0)};
  enum Before { kPlaying, kPaused, kStopped };
  struct Case {
    const char* what;
    Before before;
    int auto_flag;
    bool forward;
    bool resume;
    bool plays;
  };
  const Case cases[] = {
      {"playing, next", kPlaying, 0, true, false, true},
      {"playing, previous", kPlaying, 0, false, false, true},
      {"paused, next", kPaused, 0, true, false, false},
      {"paused, next resuming", kPaused, 0, true, true, true},
      {"paused, previous resuming", kPaused, 0, false, true, true},
      {"stopped, next resuming", kStopped, 0, true, true, false},
      {"stopped, auto flag", kStopped, 1, true, false, true},
      {"paused, auto flag", kPaused, 1, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Queue(paths);
    player_->GetPlayerOption()->SetRepeatType(QMZP_REPEAT_NONE);
    {
      QMZ_Player::Lock lock(*player_);
      ASSERT_EQ(player_->GetAutoPlaylist()->SetCurrentMediaIndex(1), S_OK);
    }
    ASSERT_EQ(player_->Play(), S_OK);
    if (c.before == kPaused) {
      ASSERT_EQ(player_->Pause(), S_OK);
    } else if (c.before == kStopped) {
      ASSERT_EQ(player_->Stop(), S_OK);
    }
    player_->SetAutoFlag(c.auto_flag);
    rx_.Clear();
    ASSERT_EQ(c.forward ? player_->Next(c.resume) : player_->Prev(c.resume), S_OK);
    EXPECT_EQ(Index(*player_), c.forward ? 2 : 0);
    ASSERT_TRUE(rx_.PumpUntil([&] { return !States().empty() && (States().back() == 3 || States().back() == 10); }, 3000));
    if (c.plays) {
      EXPECT_EQ(States().back(), 3u);
      EXPECT_EQ(State(*player_), QMZP_PLAYSTATE_PLAYING);
    } else {
      // Open and ready, not playing.
      EXPECT_EQ(States().back(), 10u);
      EXPECT_NE(player_->GetStreamHandle(), 0u);
      EXPECT_NE(State(*player_), QMZP_PLAYSTATE_PLAYING);
    }
    player_->SetAutoFlag(1);
  }
}

TEST_F(Engine, RepeatOnePlaysTheSameItemAgain) {
  Queue({Sine("a.wav", 0.3), Sine("b.wav", 0.3)});
  player_->GetPlayerOption()->SetRepeatType(QMZP_REPEAT_ONE);
  ASSERT_EQ(player_->Play(), S_OK);
  rx_.Clear();
  // Two ends: both times the first item again.
  ASSERT_TRUE(rx_.PumpUntil([&] { return rx_.Count(WM_QMZ_PLAYER_STATE) >= 16; }, 6000));
  EXPECT_EQ(Index(*player_), 0);
  player_->Stop();
}

TEST_F(Engine, BrokenFilePostsAnErrorAndTheQueueMovesOn) {
  const std::string broken = dir_ / "broken.mp3";
  std::ofstream(broken) << std::string(4000, 'z');
  Queue({Sine("a.wav", 0.3), broken, Sine("c.wav", 0.3)});
  player_->GetPlayerOption()->SetRepeatType(QMZP_REPEAT_NONE);
  ASSERT_EQ(player_->Play(), S_OK);
  ASSERT_TRUE(rx_.PumpUntil([&] { return Index(*player_) == 2 && rx_.Count(WM_QMZ_PLAY_ERROR) == 1; }, 5000));
  auto errors = rx_.Of(WM_QMZ_PLAY_ERROR);
  EXPECT_NE(errors[0].wp, 0u);
  EXPECT_EQ(errors[0].lp, 0);
  ASSERT_TRUE(rx_.PumpUntil([&] { return State(*player_) == QMZP_PLAYSTATE_PLAYING || States().back() == 0; }, 3000));

  // Asked for directly, the broken item fails and stays current: the next
  // command goes past it.
  player_->Stop();
  {
    QMZ_Player::Lock lock(*player_);
    ASSERT_EQ(player_->GetAutoPlaylist()->SetCurrentMediaIndex(0), S_OK);
  }
  rx_.Clear();
  EXPECT_EQ(player_->Next(false), E_FAIL);
  EXPECT_EQ(Index(*player_), 1);
  ASSERT_TRUE(rx_.PumpUntil([&] { return rx_.Count(WM_QMZ_PLAY_ERROR) == 1; }, 2000));
  EXPECT_EQ(player_->Next(false), S_OK);
  EXPECT_EQ(Index(*player_), 2);
}

// A queued file that went away since it was queued is an item that cannot
// be opened, not the end of the queue.
TEST_F(Engine, FileGoneSinceQueuedIsPassedOver) {
  const std::string gone = Sine("b.wav", 0.3);
  Queue({Sine("a.wav", 0.3), gone, Sine("c.wav", 0.3)});
  ASSERT_EQ(std::remove(gone.c_str()), 0);
  player_->GetPlayerOption()->SetRepeatType(QMZP_REPEAT_NONE);
  ASSERT_EQ(player_->Play(), S_OK);
  ASSERT_TRUE(rx_.PumpUntil([&] { return Index(*player_) == 2 && State(*player_) == QMZP_PLAYSTATE_PLAYING; }, 5000));
  EXPECT_TRUE(rx_.PumpUntil([&] { return rx_.Count(WM_QMZ_PLAY_ERROR) == 1; }, 2000));

  // Asked for directly: the move fails on it, and the next one goes past it.
  player_->Stop();
  {
    QMZ_Player::Lock lock(*player_);
    ASSERT_EQ(player_->GetAutoPlaylist()->SetCurrentMediaIndex(0), S_OK);
  }
  EXPECT_EQ(player_->Next(false), E_FAIL);
  EXPECT_EQ(Index(*player_), 1);
  EXPECT_EQ(player_->Next(false), S_OK);
  EXPECT_EQ(Index(*player_), 2);
}

TEST_F(Engine, EmptyQueueAndNoStream) {
  rx_.Clear();
  EXPECT_EQ(player_->Play(), E_FAIL);
  EXPECT_EQ(player_->Pause(), E_FAIL);
  EXPECT_EQ(player_->Stop(), E_FAIL);
  EXPECT_EQ(player_->SetMute(true), E_FAIL);
  EXPECT_FALSE(player_->GetMute());
  EXPECT_EQ(player_->GetBalance(), -1);
  EXPECT_EQ(player_->SetBalance(10), E_FAIL);
  EXPECT_EQ(player_->SetPosition(1.0f), E_FAIL);
  EXPECT_EQ(player_->GetPosition(), 0.0f);
  EXPECT_EQ(player_->SetVolume(70), S_OK);
  EXPECT_EQ(player_->GetVolume(), 70);
  EXPECT_FALSE(player_->IsStreaming());
  rx_.PumpUntil([] { return false; }, 100);
  EXPECT_EQ(rx_.Count(WM_QMZ_PLAYER_STATE), 0u);
  // A CD track is no kind the queue opens: the queue is emptied and Open fails.
  Queue({Sine("a.wav", 0.3)});
  EXPECT_EQ(player_->Open("D:\\Track01.cda", -1), E_FAIL);
  EXPECT_EQ(player_->GetAutoPlaylist()->GetCount(), 0);
}

TEST_F(Engine, OpenPlayStopVolumeMuteBalance) {
  const std::string a = Sine("a.wav", 2.0, {});
  ASSERT_EQ(player_->Open(a.c_str(), 0x12345), S_OK);
  EXPECT_EQ(player_->GetCurrentMedia()->get_ID(), 0x23450000u);
  EXPECT_EQ(player_->GetLocation(), a);
  ASSERT_EQ(player_->Play(), S_OK);
  ASSERT_EQ(player_->SetVolume(30), S_OK);
  BASS_DWORD vol = 0;
  BASS_ChannelGetAttributes(player_->GetStreamHandle(), nullptr, &vol, nullptr);
  EXPECT_EQ(vol, 30u);
  ASSERT_EQ(player_->SetMute(true), S_OK);
  BASS_ChannelGetAttributes(player_->GetStreamHandle(), nullptr, &vol, nullptr);
  EXPECT_EQ(vol, 0u);
  EXPECT_EQ(player_->GetVolume(), 30);
  ASSERT_EQ(player_->SetMute(false), S_OK);
  BASS_ChannelGetAttributes(player_->GetStreamHandle(), nullptr, &vol, nullptr);
  EXPECT_EQ(vol, 30u);
  ASSERT_EQ(player_->SetBalance(-40), S_OK);
  EXPECT_EQ(player_->GetBalance(), -40);
  ASSERT_EQ(player_->SetPosition(1.0f), S_OK);
  EXPECT_GE(player_->GetPosition(), 1.0f);
  rx_.Clear();
  ASSERT_EQ(player_->Stop(), S_OK);
  EXPECT_EQ(player_->GetPosition(), 0.0f);  // a file stream stops at its start
  EXPECT_NE(player_->GetStreamHandle(), 0u);
  // Play after Stop opens the item again.
  ASSERT_EQ(player_->Play(), S_OK);
  ASSERT_TRUE(rx_.PumpUntil([&] { return States().size() >= 5; }, 2000));
  EXPECT_EQ(States(), W({1, 6, 7, 10, 3}));
}

TEST_F(Engine, AutomaticPresetFromTheGenre) {
  const std::string a = Sine("rock.mp3", 1.0, {{"genre", "Rock"}});
  player_->GetEqualizer()->SetAutoPreset(1);
  ASSERT_EQ(player_->Open(a.c_str(), -1), S_OK);
  ASSERT_EQ(player_->Play(), S_OK);
  ASSERT_TRUE(rx_.PumpUntil([&] { return rx_.Count(WM_QMZ_PLAYER_AUTO_EQ) == 1; }, 2000));
  EXPECT_EQ(rx_.Of(WM_QMZ_PLAYER_AUTO_EQ)[0].wp, 2u);
  EXPECT_EQ(player_->GetEqualizer()->GetPreset(), 2);
}

TEST_F(Engine, PreviewLimitMovesToTheNextItem) {
  Queue({Sine("a.wav", 3.0), Sine("b.wav", 3.0)});
  player_->SetTimeLimit(true, 0.3f);
  ASSERT_EQ(player_->Play(), S_OK);
  ASSERT_TRUE(rx_.PumpUntil([&] { return Index(*player_) == 1; }, 4000));
  EXPECT_LT(player_->GetPosition(), 1.0f);
}

TEST_F(Engine, SecondEngineSharesTheOutput) {
  EXPECT_TRUE(QMZ_Player::BassEnabled());
  {
    QMZ_Player second(nullptr);
    EXPECT_EQ(second.IsReady(), 1);
    EXPECT_TRUE(QMZ_Player::BassEnabled());
  }
  BASS_INFO info{};
  info.size = sizeof(info);
  EXPECT_TRUE(BASS_GetInfo(&info));  // still set up for the first engine
  player_.reset();
  EXPECT_FALSE(QMZ_Player::BassEnabled());
  EXPECT_FALSE(BASS_GetInfo(&info));
}

TEST(EngineText, SanitizeFileName) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"/music/a*b?c|d.mp3", "/music/a_b_c_d.mp3"},
      {"C:\\x\\\"q\"<1>.mp3", "C:\\x\\'q'(1).mp3"},
      {"http://host/a?b=1", "http://host/a?b=1"},
      {"/m/\xEC\x95\x88?.mp3", "/m/\xEC\x95\x88_.mp3"},
      {"/m/\xEC\x95\x88\xEC\x95\x88*", "/m/\xEC\x95\x88\xEC\x95\x88_"},
  };
  for (const auto& c : cases) EXPECT_EQ(QMZ_Player::SanitizeFileName(c.in), c.out) << c.in;
  EXPECT_EQ(QMZ_Player::PlayErrorText(0), "");
}

// CD tracks play from a drive served by a generated image; their lengths
// come from the drive.
TEST(EngineCd, TracksPlayAndTakeTheirLengthsFromTheDrive) {
  qaudio_test::UseTestAudioDriver();
  TempDir dir;
  auto t1 = qaudio_test::SineCdAudio(440, 75);   // 1 s
  auto t2 = qaudio_test::SineCdAudio(880, 113);  // 1.5 s
  std::ofstream bin(dir / "disc.bin", std::ios::binary);
  bin.write(reinterpret_cast<const char*>(t1.data()), static_cast<std::streamsize>(t1.size()));
  bin.write(reinterpret_cast<const char*>(t2.data()), static_cast<std::streamsize>(t2.size()));
  bin.close();
  std::ofstream(dir / "disc.cue") << "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                                     "TRACK 02 AUDIO\nINDEX 01 00:01:00\n";
  setenv("QMZ_CD_BACKEND", "image", 1);
  setenv("QMZ_CD_IMAGE", (dir / "disc.cue").c_str(), 1);
  setenv("QMZ_CD_FIRST_LETTER", "E", 1);
  if (BASS_CD_GetTracks(0) != 2u) GTEST_SKIP() << "this process already chose another CD back end";

  Receiver rx;
  QMZ_Player player(rx.hwnd());
  MediaList list{QMZ_Media::Instance_FilePath("E:\\Track01.cda", nullptr), QMZ_Media::Instance_FilePath("E:\\Track02.cda", nullptr)};
  ASSERT_EQ(player.SetMediaList(list, nullptr), S_OK);
  player.GetPlayerOption()->SetRepeatType(QMZP_REPEAT_NONE);
  ASSERT_EQ(player.Play(), S_OK);
  EXPECT_EQ(player.GetCurrentMedia()->get_Duration(), 1);
  EXPECT_EQ(player.GetCurrentMedia()->get_FileSize(), 75u * 2352);
  ASSERT_TRUE(rx.PumpUntil([&] { return Index(player) == 1 && player.GetPlayState() == QMZP_PLAYSTATE_PLAYING; }, 4000));
  EXPECT_EQ(player.GetCurrentMedia()->get_FileSize(), 113u * 2352);
  ASSERT_TRUE(rx.PumpUntil([&] { return player.GetStreamHandle() == 0; }, 5000));

  // A drive letter without a drive, or a bad track number, does not open.
  MediaList bad{QMZ_Media::Instance_FilePath("Z:\\Track01.cda", nullptr)};
  player.SetMediaList(bad, nullptr);
  EXPECT_EQ(player.Play(), E_FAIL);
}

}  // namespace

namespace {

std::vector<std::pair<HWND, std::string>>& Boxes() {
  static std::vector<std::pair<HWND, std::string>> boxes;
  return boxes;
}
void RecordBox(HWND owner, const char* text) { Boxes().emplace_back(owner, text); }

// Without a sound device the engine says so once and refuses to play; the
// shared count never goes below zero.
TEST(EngineSetUp, FailedOutputIsReportedAndTheEngineStaysUsable) {
  setenv("QMZ_AUDIO_DRIVER", "no-such-driver", 1);
  QMZ_Player::SetMessageBoxHandler(RecordBox);
  Boxes().clear();
  Receiver rx;
  {
    QMZ_Player player(rx.hwnd());
    EXPECT_EQ(player.IsReady(), 0);
    EXPECT_FALSE(QMZ_Player::BassEnabled());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].first, rx.hwnd());
    EXPECT_NE(Boxes()[0].second.find("(Error Code: 3)"), std::string::npos);
    EXPECT_EQ(player.Open("/nothing.mp3", -1), E_FAIL);
    EXPECT_EQ(player.Play(), E_FAIL);
    EXPECT_EQ(player.Next(false), E_FAIL);
    EXPECT_EQ(player.Prev(true), E_FAIL);
    MediaList none;
    EXPECT_EQ(player.SetMediaList(none, nullptr), E_FAIL);
    EXPECT_EQ(player.ClearAutoPlaylist(), E_FAIL);
    // Refused without a word to the window.
    rx.PumpUntil([] { return false; }, 100);
    EXPECT_EQ(rx.Count(WM_QMZ_PLAYER_STATE), 0u);
  }
  EXPECT_FALSE(QMZ_Player::BassEnabled());
  unsetenv("QMZ_AUDIO_DRIVER");
  qaudio_test::UseTestAudioDriver();
  QMZ_Player working(rx.hwnd());
  EXPECT_EQ(working.IsReady(), 1);
  EXPECT_TRUE(QMZ_Player::BassEnabled());
  QMZ_Player::SetMessageBoxHandler(nullptr);
}

// A protected Windows Media file: the error goes to the window thread as a
// message with the text to show; no box comes from inside the engine.
TEST(EngineSetUp, ProtectedFileIsReportedByMessage) {
  qaudio_test::UseTestAudioDriver();
  QMZ_Player::SetMessageBoxHandler(RecordBox);
  Boxes().clear();
  TempDir dir;
  // The content encryption object's GUID, as UTF-16 text of a tag, lands in the header.
  const std::string guid_text = "\xEB\x8F\xBB\xE2\x88\x91\xEB\xB4\xA3\xE1\x87\x92\xEB\x9E\xB4\xEA\x80\x80\xE5\x97\x89\xE6\xBB\xBC";
  const std::string path = dir / "locked.wma";
  ASSERT_EQ(qaudio_test::WriteSineFile(path, "wma", {440.0}, 0.5, 0.3, {{"comment", guid_text}}), "");
  Receiver rx;
  QMZ_Player player(rx.hwnd());
  EXPECT_EQ(player.Open(path.c_str(), -1), E_FAIL);
  ASSERT_TRUE(rx.PumpUntil([&] { return rx.Count(WM_QMZ_PLAY_ERROR) == 1; }, 2000));
  EXPECT_EQ(rx.Of(WM_QMZ_PLAY_ERROR)[0].lp, 6202);
  EXPECT_NE(QMZ_Player::PlayErrorText(6202).find("(Error Code: 1003)"), std::string::npos);
  EXPECT_TRUE(Boxes().empty());
  QMZ_Player::SetMessageBoxHandler(nullptr);
}

}  // namespace

namespace {

// Engines destroyed while their timer ticks and end-of-stream syncs are on
// their way: nothing runs on a destroyed engine.
TEST(EngineLifetime, DestroyedWhileTicksAndSyncsRun) {
  qaudio_test::UseTestAudioDriver();
  TempDir dir;
  ASSERT_EQ(qaudio_test::WriteSineFile(dir / "s.wav", "wav", {440.0}, 0.25), "");
  Receiver rx;
  for (int round = 0; round < 12; ++round) {
    auto player = std::make_unique<QMZ_Player>(rx.hwnd());
    MediaList list;
    for (int i = 0; i < 3; ++i) list.push_back(QMZ_Media::Instance((dir / "s.wav").c_str(), true, nullptr));
    ASSERT_EQ(player->SetMediaList(list, nullptr), S_OK);
    player->GetPlayerOption()->SetRepeatType(QMZP_REPEAT_ALL);
    ASSERT_EQ(player->Play(), S_OK);
    rx.PumpUntil([] { return false; }, 20 * (round % 7) + 200);
    player.reset();
  }
  rx.Clear();
}

}  // namespace
