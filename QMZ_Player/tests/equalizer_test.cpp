// The equalizer: presets, the genre map, band gains posted to a window.
#include "QMZ_Player/QMZ_Equalizer.h"
#include "QMZ_Player/QMZ_Player.h"
#include "player_test_util.h"
#include "sine_fixture.h"

using namespace QMZ::Player;
using qmz_player_test::Receiver;
using qmz_player_test::TempDir;

namespace {

// Checks the equalizer at three levels: the static preset table with its genre lookup, an object
// that has no stream, and one that belongs to a player with a file open. Gains are observed from
// outside, as WM_QMZ_EQ_BAND_GAIN messages gathered by a Receiver, with the band in wp and the
// negated gain in lp. Row 0 of the static table holds the custom gains and is shared by all the
// tests here, so a test that writes a cell of it sets that cell back to 0.
TEST(EqualizerTables, BandsAndPresets) {
  EXPECT_EQ(QMZ_Equalizer::s_nBandsCount, 10);
  EXPECT_EQ(QMZ_Equalizer::s_nBandItemHz[0], 80);
  EXPECT_EQ(QMZ_Equalizer::s_nBandItemHz[9], 16000);
  // Rows 9, 11 and 15 repeat rows 2, 7 and 5.
  for (auto [a, b] : {std::pair{9, 2}, std::pair{11, 7}, std::pair{15, 5}})
    for (int band = 0; band < 10; ++band) EXPECT_EQ(QMZ_Equalizer::s_eqParam[a][band], QMZ_Equalizer::s_eqParam[b][band]);
  EXPECT_EQ(QMZ_Equalizer::s_eqParam[18][0], 4);
  EXPECT_EQ(QMZ_Equalizer::s_eqParam[18][9], -4);
  EXPECT_EQ(QMZ_Equalizer::s_eqParam[7][6], 5);
}

TEST(EqualizerTables, GenreChoosesPreset) {
  struct Case {
    const char* genre;
    QMZP_EQPRESET preset;
  };
  // The whole text is matched without regard to case, not a word inside it: "BASS" gives 18 but
  // "booty bass" gives 0, the same result as an unknown genre.
  const Case cases[] = {
      {" Rock ", 2},      {"rock", 2},         {"", 0},          {"   ", 0},       {"Pop/Ballad", 1},
      {"ballad", 14},     {"발라드", 14},      {"BASS", 18},     {"booty bass", 0}, {"Classical", 11},
      {"r&b", 3},         {"락/메탈", 2},      {"Unknown", 0},   {"reggae", 13},   {"Trip-Hop", 17},
      {"\tRock", 0},  // only blanks are trimmed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.genre);
    EXPECT_EQ(QMZ_Equalizer::GetAutoEQPreset(c.genre), c.preset);
  }
  EXPECT_EQ(QMZ_Equalizer::GetAutoEQPreset(nullptr), 0);
}

TEST(Equalizer, WithoutStream) {
  QMZ_Equalizer eq(nullptr);
  EXPECT_EQ(eq.InitEqualizer(), E_INVALIDARG);
  // Presets run from 0 to 18, so 19 and -1 are the nearest values outside; neither changes the
  // stored preset.
  EXPECT_EQ(eq.SetEqualizer(19), E_INVALIDARG);
  EXPECT_EQ(eq.SetEqualizer(-1), E_INVALIDARG);
  EXPECT_EQ(eq.GetPreset(), 0);
  EXPECT_EQ(eq.SetEqualizerBandHwnd(nullptr, 10), E_INVALIDARG);
  EXPECT_EQ(eq.SetCustomEqualizerParam(10, 3, false), E_INVALIDARG);
  // Bands without effects: the preset is stored and the gains are posted.
  Receiver rx;
  eq.SetParentHwnd(rx.hwnd());
  EXPECT_EQ(eq.SetEqualizer(2), S_OK);
  EXPECT_EQ(eq.GetPreset(), 2);
  // Asserted, not just expected, because the loop below indexes ten entries.
  ASSERT_TRUE(rx.PumpUntil([&] { return rx.Count(WM_QMZ_EQ_BAND_GAIN) == 10; }, 2000));
  auto posted = rx.Of(WM_QMZ_EQ_BAND_GAIN);
  for (int b = 0; b < 10; ++b) {
    EXPECT_EQ(posted[static_cast<size_t>(b)].wp, static_cast<WPARAM>(b));
    EXPECT_EQ(posted[static_cast<size_t>(b)].lp, -QMZ_Equalizer::s_eqParam[2][b]);
  }
  // The call fails, yet the table cell is written all the same, as the next line shows.
  EXPECT_EQ(eq.SetCustomEqualizerParam(3, 4, true), E_FAIL);  // no effect on that band
  EXPECT_EQ(QMZ_Equalizer::s_eqParam[0][3], 4);
  QMZ_Equalizer::s_eqParam[0][3] = 0;
}

class EqualizerOnStream : public ::testing::Test {
 protected:
  void SetUp() override {
    qaudio_test::UseTestAudioDriver();
    ASSERT_EQ(qaudio_test::WriteSineFile(dir_ / "a.wav", "wav", {440.0}, 1.0), "");
    player_ = std::make_unique<QMZ_Player>(rx_.hwnd());
    ASSERT_EQ(player_->IsReady(), 1);
  }
  // Members are destroyed in reverse order, so the player goes before the window it posts to and
  // the directory that holds its file.
  TempDir dir_;
  Receiver rx_;
  std::unique_ptr<QMZ_Player> player_;
};

TEST_F(EqualizerOnStream, DisabledBandsAreFlatAndSilent) {
  QMZ_Equalizer* eq = player_->GetEqualizer();
  EXPECT_EQ(eq->InitEqualizer(), E_FAIL);  // no stream yet
  ASSERT_EQ(player_->Open((dir_ / "a.wav").c_str(), -1), S_OK);
  eq->SetParentHwnd(rx_.hwnd());
  ASSERT_EQ(eq->InitEqualizer(), S_OK);
  // All ten messages of the set-up must be in before Clear, or late ones would be counted below.
  ASSERT_TRUE(rx_.PumpUntil([&] { return rx_.Count(WM_QMZ_EQ_BAND_GAIN) == 10; }, 2000));
  rx_.Clear();
  ASSERT_EQ(eq->SetEnableEQ(0), S_OK);
  EXPECT_EQ(eq->SetEqualizer(7), S_OK);
  EXPECT_EQ(eq->SetCustomEqualizerParam(4, 6, true), S_OK);
  EXPECT_EQ(QMZ_Equalizer::s_eqParam[0][4], 6);
  ASSERT_TRUE(rx_.PumpUntil([&] { return rx_.Count(WM_QMZ_EQ_BAND_GAIN) >= 1; }, 2000));
  // The condition is never true, so this pumps for the full 100 ms and lets any unwanted gains
  // from SetEqualizer(7) show up.
  rx_.PumpUntil([] { return false; }, 100);
  auto posted = rx_.Of(WM_QMZ_EQ_BAND_GAIN);
  ASSERT_EQ(posted.size(), 1u);  // only the custom band's notice, with the gain applied: 0
  EXPECT_EQ(posted[0].wp, 4u);
  EXPECT_EQ(posted[0].lp, 0);
  QMZ_Equalizer::s_eqParam[0][4] = 0;
}

}  // namespace
