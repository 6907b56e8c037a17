// The player bar headless: what it shows of an item (texts, codec, channels,
// time views, lyric rows), its mode buttons and play flags, the volume kept
// across starts, playing real files written by FFmpeg, synchronised lyrics
// added by mutagen, and golden images of the bar idle and playing.
#include <gtest/gtest.h>

#include <unistd.h>

#include "QMZ_Library/QMZ_Ini.h"
#include "QMZ_Media/QMZ_MediaKinds.h"
#include "QMZ_PlayerDisplay.h"
#include "player_fixture.h"
#include "plat/locations.h"
#include "plat/path.h"

namespace {

using namespace QMZ::Main;
using QMZ::Media::QMZ_Media;
using QMZ::Player::QMZP_PLAYSTATE_PAUSED;
using QMZ::Player::QMZP_PLAYSTATE_PLAYING;

class PlayerBar : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(maintest::LoadEnglishResources(), ""); }
  // Each case runs in a process of its own, in parallel with the others,
  // and the bar keeps its volume in the settings: a settings folder each.
  void SetUp() override {
    const std::string own = plat::Join(plat::ConfigFolder(), "case-" + std::to_string(::getpid()));
    ::setenv("QMZ_CONFIG_DIR", own.c_str(), 1);
  }
};

std::unique_ptr<QMZ_Media> ReadItem(const std::string& path) {
  return std::unique_ptr<QMZ_Media>(QMZ_Media::Instance(path.c_str(), true, nullptr));
}

// Waits until every bar and peak of the spectrum is down (a paused song).
bool SpectrumComesToRest(QMZ::Player::QMZ_Spectrum& spectrum) {
  return bartest::PumpUntil([&] {
    QMZ::Player::QMZ_Spectrum::Lock lock(spectrum);
    for (long v : spectrum.GetBars())
      if (v > 0) return false;
    for (long v : spectrum.GetPeaks())
      if (v > 0) return false;
    return true;
  }, 10000);
}

TEST_F(PlayerBar, DisplayTextsOfTaggedAndUntaggedSongs) {
  bartest::TempDir dir;
  struct Case {
    const char* file;
    std::map<std::string, std::string> tags;
    const char* title;
    const char* artist;
  } const cases[] = {
      {"a.mp3", {{"title", "Blue Train"}, {"artist", "Kim"}, {"album", "Rails"}}, "Blue Train", "Kim"},
      {"b.mp3", {{"title", "Blue Train"}, {"album", "Rails"}}, "Blue Train", "Rails"},
      {"c.mp3", {{"title", "Blue Train"}}, "Blue Train", ""},
      // Without a title tag the media model gives the file name as the title.
      {"untagged song.mp3", {}, "untagged song.mp3", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(bartest::WriteSong(dir.Path(c.file), 1.0, c.tags), "");
    auto item = ReadItem(dir.Path(c.file));
    ASSERT_TRUE(item);
    const SongTexts t = DisplayTexts(*item);
    EXPECT_EQ(t.title, c.title);
    EXPECT_EQ(t.artist, c.artist);
  }
  // Lyrics view 0 heads the lyric with the song.
  struct Head {
    const char* title;
    const char* artist;
    const char* line;
  } const heads[] = {{"Blue Train", "Kim", "Blue Train/Kim"}, {"Blue Train", "", "Blue Train"}};
  for (const Head& h : heads) EXPECT_EQ(TitleArtistLine(h.title, h.artist), h.line) << h.title << "|" << h.artist;
  EXPECT_EQ(BareFileName("C:\\Music\\Song.Name.mp3"), "Song.Name");
  EXPECT_EQ(BareFileName("/home/u/x"), "x");
}

TEST_F(PlayerBar, CodecIconsChannelsRatesAndTimeViews) {
  struct Kind {
    int file_type, icon;
  } const kinds[] = {{1, 0}, {2, 0}, {3, 0}, {4, 1}, {9, 2}, {5, 3}, {8, 4}, {13, 5}, {0, -1}, {19, -1}, {20, -1}};
  for (const Kind& k : kinds) EXPECT_EQ(CodecIconOf(k.file_type), k.icon) << k.file_type;
  struct Channel {
    const char* text;
    int channels;
  } const channels[] = {{"Mono", 1}, {"joint stereo", 2}, {"STEREO", 2}, {"", 0}, {"5.1", 0}, {"monophonic", 1}};
  for (const Channel& c : channels) EXPECT_EQ(ChannelsOf(c.text), c.channels) << c.text;
  EXPECT_EQ(BitRateText(128000), "128");
  EXPECT_EQ(SampleRateText(44100), "44.1");
  EXPECT_EQ(SampleRateText(8000), "8.0");
  struct Time {
    int view, position, duration;
    const char* text;
  } const times[] = {
      {0, 30, 245, "04:05"}, {1, 30, 245, "00:30"}, {2, 30, 245, "03:35"},
      {2, 250, 245, "00:00"},  // remaining below zero
      {1, 3600, 0, "60:00"},
  };
  for (const Time& t : times) EXPECT_EQ(TimeText(t.view, t.position, t.duration), t.text) << t.view << " " << t.position;
  // The digit strip's glyphs in their order.
  EXPECT_EQ(DigitGlyph('1'), 0);
  EXPECT_EQ(DigitGlyph('0'), 9);
  EXPECT_EQ(DigitGlyph('.'), 10);
  EXPECT_EQ(DigitGlyph('x'), -1);
  EXPECT_EQ(kDigitEdges[11] - kDigitEdges[10], 2);
}

TEST_F(PlayerBar, LyricLineSplitsAtTheLastWholeCharacterThatFits) {
  // Six pixels a character (code point).
  auto measure = [](const std::string& s) {
    int n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n * 6;
  };
  struct Case {
    const char* line;
    int width;
    const char* first;
    const char* second;
  } const cases[] = {
      {"short", 60, "short", ""},
      {"exactly ten", 66, "exactly ten", ""},
      {"a longer lyric line", 60, "a longer l", "yric line"},
      {"\xea\xb0\x80\xeb\x82\x98\xeb\x8b\xa4\xeb\x9d\xbc", 18, "\xea\xb0\x80\xeb\x82\x98\xeb\x8b\xa4", "\xeb\x9d\xbc"},
      {"wide", 3, "w", "ide"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const LyricRows rows = SplitLyric(c.line, c.width, measure);
    EXPECT_EQ(rows.first, c.first);
    EXPECT_EQ(rows.second, c.second);
  }
}

TEST_F(PlayerBar, ModeButtonsAreExclusiveAndSetTheEngine) {
  bartest::Bar bar;
  auto* option = bar->GetPlayer().GetPlayerOption();
  // The engine starts in the store's repeat mode: the store view keeps it,
  // the library view replaces it by none.
  EXPECT_EQ(option->GetRepeatType(), QMZ::Player::QMZP_REPEAT_STORE);
  bar->SyncPlayModeWithView(true);
  EXPECT_EQ(option->GetRepeatType(), QMZ::Player::QMZP_REPEAT_STORE);
  bar->SyncPlayModeWithView(false);
  EXPECT_EQ(option->GetRepeatType(), QMZ::Player::QMZP_REPEAT_NONE);
  EXPECT_FALSE(option->GetShuffle());
  struct Step {
    void (QMZ_PlayerWnd::*press)();
    int shuffle, one, all;
    bool engine_shuffle;
    int repeat;
  } const steps[] = {
      {&QMZ_PlayerWnd::OnShuffle, 1, 0, 0, true, 0},
      {&QMZ_PlayerWnd::OnRepeatOne, 0, 1, 0, false, 1},
      {&QMZ_PlayerWnd::OnRepeatAll, 0, 0, 1, false, 2},
      {&QMZ_PlayerWnd::OnRepeatAll, 0, 0, 0, false, 0},
      {&QMZ_PlayerWnd::OnShuffle, 1, 0, 0, true, 0},
      // Off with nothing loaded also switches the engine's shuffle off.
      {&QMZ_PlayerWnd::OnShuffle, 0, 0, 0, false, 0},
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(n++);
    (bar.bar.get()->*s.press)();
    EXPECT_EQ(bar->GetModeButton(QMZ_PlayerWnd::kShuffleId).GetSelected(), s.shuffle);
    EXPECT_EQ(bar->GetModeButton(QMZ_PlayerWnd::kRepeatOneId).GetSelected(), s.one);
    EXPECT_EQ(bar->GetModeButton(QMZ_PlayerWnd::kRepeatAllId).GetSelected(), s.all);
    EXPECT_EQ(option->GetShuffle(), s.engine_shuffle);
    EXPECT_EQ(option->GetRepeatType(), s.repeat);
  }
  EXPECT_EQ(bar->GetPlayMode(), 0);
  // The button's own click reaches the same logic.
  bar->SendMessage(WM_COMMAND, MAKEWPARAM(QMZ_PlayerWnd::kRepeatOneId, BN_CLICKED), 0);
  EXPECT_TRUE(bar->IsRepeatOneOn());
  // Mute toggles the bar's and the button's state (the engine takes it with
  // the next item it plays).
  bar->OnMute();
  EXPECT_TRUE(bar->IsMuted());
  EXPECT_EQ(bar->GetModeButton(QMZ_PlayerWnd::kMuteId).GetSelected(), 1);
  bar->VolumeUp();  // volume keys switch mute off
  EXPECT_FALSE(bar->IsMuted());
  EXPECT_FALSE(bar->GetPlayer().GetMute());
}

TEST_F(PlayerBar, NextWithNothingLoadedKeepsTheAutoFlagAndPlayFlagsFollowTheEngine) {
  bartest::Bar bar;
  ASSERT_TRUE(bar->IsPlayerReady());
  bar->Next();
  bar->Prev();
  EXPECT_EQ(bar->GetPlayer().GetAutoFlag(), 1);
  // A failed Play asks the next play command to retry the item; Pause too;
  // Stop clears it.
  bar->Play();
  EXPECT_TRUE(bar->IsResumeFlag());
  bar->Stop();
  EXPECT_FALSE(bar->IsResumeFlag());
  bartest::TempDir dir;
  ASSERT_EQ(bartest::WriteSong(dir.Path("s.mp3"), 3.0, {{"title", "One"}}), "");
  bar->OpenAndPlay(dir.Path("s.mp3").c_str(), 7);
  ASSERT_TRUE(bartest::PumpUntil([&] { return bar->GetPlayState() == QMZP_PLAYSTATE_PLAYING; }));
  bar->Pause();
  EXPECT_TRUE(bar->IsResumeFlag());
  bar->Play();
  EXPECT_FALSE(bar->IsResumeFlag());
}

TEST_F(PlayerBar, VolumeIsKeptAcrossStarts) {
  {
    bartest::Bar bar;
    bar->SetVolume(50);
    bar->VolumeUp();
    bar->VolumeUp();
    EXPECT_EQ(bar->GetVolume(), 70);
    EXPECT_EQ(bar->GetVolumeSlider().GetPos(), 70);
    for (int i = 0; i < 5; ++i) bar->VolumeUp();
    EXPECT_EQ(bar->GetVolume(), 100);
    bar->VolumeDown();
    EXPECT_EQ(bar->GetVolume(), 90);
    // The volume slider's notice sets the engine and takes mute off.
    bar->OnMute();
    bar->GetVolumeSlider().SetPos(30);
    bar->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 30),
                     reinterpret_cast<LPARAM>(bar->GetVolumeSlider().m_hWnd));
    EXPECT_EQ(bar->GetVolume(), 30);
    EXPECT_FALSE(bar->IsMuted());
    bar->VolumeUp();
    for (int i = 0; i < 6; ++i) bar->VolumeUp();
    bar->VolumeDown();
    EXPECT_EQ(bar->GetVolume(), 90);
  }
  {
    QMZ::Util::QMZ_Ini ini("Software\\Korvel\\Quil Studio");
    EXPECT_EQ(ini.nPlayerVolume, 90);
  }
  bartest::Bar again;
  EXPECT_EQ(again->GetVolume(), 90);
  EXPECT_EQ(again->GetVolumeSlider().GetPos(), 90);
}

// Plays a tagged song, pauses it at 2 s once the spectrum is still, and
// renders the bar in each time view.
TEST_F(PlayerBar, PlayingATaggedSongShowsItsTextsFormatAndTime) {
  bartest::TempDir dir;
  const std::string song = dir.Path("train.mp3");
  ASSERT_EQ(bartest::WriteSong(song, 6.0, {{"title", "Blue Train"}, {"artist", "Kim Lee"}}), "");
  bartest::Bar bar;
  bar->SetVolume(40);
  shelltest::Settle();
  shelltest::ExpectLooksLike(bar.host.m_hWnd, "player_bar_idle");

  auto* item = QMZ_Media::Instance_FilePath(song.c_str(), nullptr);
  ASSERT_TRUE(item);
  MediaItems list{item};
  bar->SetPlaylist(list, item);
  bar->Play();
  ASSERT_TRUE(bartest::PumpUntil([&] { return bar->GetDurationSeconds() > 0; }));
  EXPECT_EQ(bar->GetTitleText(), "Blue Train");
  EXPECT_EQ(bar->GetArtistText(), "Kim Lee");
  EXPECT_EQ(bar->GetCodecIcon(), 0);
  EXPECT_EQ(bar->GetChannels(), 2);
  EXPECT_EQ(bar->GetSampleRate(), 44100);
  EXPECT_EQ(bar->GetDurationSeconds(), 6);
  EXPECT_EQ(bar->GetPositionSlider().GetRangeMax(), 6);
  ASSERT_FALSE(bar.host.Of(11425).empty());
  EXPECT_EQ(bar.host.Of(11425).back().lp, QMZP_PLAYSTATE_PLAYING);
  // The notice names the playing item, which the main window takes as a
  // forced update of the now-playing mark.
  {
    QMZ::Player::QMZ_Player::Lock lock(bar->GetPlayer());
    EXPECT_NE(bar.host.Of(11425).back().wp, 0u);
    EXPECT_EQ(bar.host.Of(11425).back().wp, reinterpret_cast<WPARAM>(bar->GetPlayer().GetCurrentMedia()));
  }
  EXPECT_EQ(bar.host.button_states.back(), QMZP_PLAYSTATE_PLAYING);
  // The spectrum moves while the song plays.
  auto* spectrum = bar->GetSpectrum();
  ASSERT_TRUE(spectrum);
  EXPECT_TRUE(bartest::PumpUntil([&] {
    QMZ::Player::QMZ_Spectrum::Lock lock(*spectrum);
    for (long v : spectrum->GetBars())
      if (v > 1) return true;
    return false;
  }));

  bar->Pause();
  ASSERT_EQ(bar->GetPlayer().SetPosition(2.0f), S_OK);
  bar->SendMessage(QMZ::Player::WM_QMZ_PLAYER_POSITION, 0, 0);
  EXPECT_EQ(bar->GetPositionSeconds(), 2);
  // Still: every bar and peak down.
  ASSERT_TRUE(SpectrumComesToRest(*spectrum));
  shelltest::Settle();
  const char* names[3] = {"player_bar_total", "player_bar_elapsed", "player_bar_remaining"};
  // A double click in the time area cycles 1 -> 2 -> 0 -> 1.
  const int order[3] = {1, 2, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(bar->GetTimeView(), order[i]);
    bar->Invalidate(FALSE);
    shelltest::Settle();
    shelltest::ExpectLooksLike(bar.host.m_hWnd, names[order[i]]);
    bar->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(360, 68));
  }
  EXPECT_EQ(bar->GetTimeView(), 1);
  // Elsewhere a double click goes to the parent.
  bar->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(20, 20));
  shelltest::Settle();
  EXPECT_FALSE(bar.host.Of(WM_LBUTTONDBLCLK).empty());
}

TEST_F(PlayerBar, SynchronisedLyricsFollowThePositionAndSplitInViewTwo) {
  bartest::TempDir dir;
  const std::string song = dir.Path("sung.mp3");
  ASSERT_EQ(bartest::WriteSong(song, 8.0, {{"title", "Sung"}, {"artist", "Choir"}}), "");
  const std::string long_line = "a very long line of the song that cannot fit on one row of the bar at all";
  ASSERT_EQ(bartest::AddSyncLyrics(song, {{"first line", 0}, {long_line, 3000}, {"last", 6000}}), "");
  bartest::Bar bar;
  auto* item = QMZ_Media::Instance_FilePath(song.c_str(), nullptr);
  MediaItems list{item};
  bar->SetPlaylist(list, item);
  bar->Play();
  ASSERT_TRUE(bartest::PumpUntil([&] { return bar->GetDurationSeconds() > 0; }));
  ASSERT_TRUE(bar->IsLyricsAvailable());
  EXPECT_EQ(bar->GetDisplayMode(), 2);
  EXPECT_EQ(bar->GetLyricsView(), 2);
  bar->Pause();
  ASSERT_EQ(bar->GetPlayer().SetPosition(3.5f), S_OK);
  bar->SendMessage(QMZ::Player::WM_QMZ_PLAYER_POSITION, 0, 0);
  EXPECT_EQ(bar->GetLyricLine1(), long_line);
  EXPECT_EQ(bar->GetLyricLine2(), "last");
  shelltest::Settle();
  shelltest::ExpectLooksLike(bar.host.m_hWnd, "player_bar_lyrics_split");
  // The text area's double click cycles the lyrics view 2 -> 0 -> 1.
  bar->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(200, 45));
  EXPECT_EQ(bar->GetLyricsView(), 0);
  // View 0: "title/artist" over the current lyric, drawn once the spectrum
  // is still.
  auto* spectrum = bar->GetSpectrum();
  ASSERT_TRUE(SpectrumComesToRest(*spectrum));
  shelltest::Settle();
  shelltest::ExpectLooksLike(bar.host.m_hWnd, "player_bar_lyrics_head");
  bar->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(200, 45));
  EXPECT_EQ(bar->GetLyricsView(), 1);
  // Pausing and resuming keeps the lyrics (no new track).
  bar->Play();
  ASSERT_TRUE(bartest::PumpUntil([&] { return bar->GetPlayState() == QMZP_PLAYSTATE_PLAYING; }));
  shelltest::Settle();
  EXPECT_TRUE(bar->IsLyricsAvailable());
}

TEST_F(PlayerBar, DisplayLinesComeFromTheListWhenTheFolderTreeShowsIt) {
  bartest::TempDir dir;
  const std::string song = dir.Path("listed.mp3");
  ASSERT_EQ(bartest::WriteSong(song, 3.0, {{"title", "Listed"}}), "");
  bartest::Bar bar;
  bartest::StandInPane pane;
  pane.folder_shown = true;
  pane.rows = {{{2, "Other"}, {3, "Nobody"}, {8, "elsewhere"}}, {{2, "From The List"}, {3, "Row Artist"}, {8, "LISTED"}}};
  bar.host.pane = &pane;
  bar.host.last_tree = kPaneFolderTree;
  auto* item = QMZ_Media::Instance_FilePath(song.c_str(), nullptr);
  MediaItems list{item};
  bar->SetPlaylist(list, item);
  bar->Play();
  ASSERT_TRUE(bartest::PumpUntil([&] { return bar->GetDurationSeconds() > 0; }));
  EXPECT_EQ(bar->GetTitleText(), "From The List");
  EXPECT_EQ(bar->GetArtistText(), "Row Artist");
  // Stopping empties the display in the store view.
  bar.host.store_view = true;
  bar->Stop();
  ASSERT_TRUE(bartest::PumpUntil([&] { return bar->GetTitleText().empty(); }));
  EXPECT_EQ(bar->GetDurationSeconds(), 0);
}

}  // namespace
