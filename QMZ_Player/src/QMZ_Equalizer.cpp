/*
 * Drives a ten-band equalizer on the player's BASS stream, with one parametric effect per band.
 * InitEqualizer attaches the effects and has to run once a stream exists, and again for each new
 * stream; until then gains are remembered but reach no effect. Every gain goes through ApplyBand,
 * either for a whole preset row or for a single custom band, and the parent window is told by
 * posted messages so that its controls can follow. GetAutoEQPreset separately maps a genre name to
 * a preset number and applies nothing itself.
 */
#include "QMZ_Player/QMZ_Equalizer.h"
#include <cstring>
#include "QMZ_Player/QMZ_Player.h"
#include "audio/audio.h"
#include "plat/window.h"

namespace QMZ::Player {

// Centre frequencies in Hz. The index is the band number used by the gain table, the effect
// handles and the posted messages.
const long QMZ_Equalizer::s_nBandItemHz[QMZ_Equalizer::s_nBandsCount] = {80,   170,  310,  600,   1000,
                                                                       3000, 6000, 12000, 14000, 16000};

// Gains in dB, one row per preset and one column per band: preset 2 raises band 0 (80 Hz) by 4 dB
// and lowers band 2 (310 Hz) by 2 dB. Row 0 is rewritten by SetCustomEqualizerParam, so the table
// cannot be const, and being static it is shared by all equalizer objects.
long QMZ_Equalizer::s_eqParam[QMZP_EQPRESET_LAST + 1][QMZ_Equalizer::s_nBandsCount] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},           {-2, 2, 3, 4, 2, -1, -2, -2, -2, 0},
    {4, 3, -2, -3, -2, 2, 3, 3, 3, 1},        {0, -2, -3, -2, 0, 3, 2, 0, 2, 2},
    {2, 3, 2, -2, -3, 0, 3, 4, -1, 3},        {3, 3, 2, -1, -1, 0, 2, 3, 1, -4},
    {-2, 0, 3, 1, 0, 0, -1, -2, -2, -2},      {0, -3, 2, -4, 3, -3, 5, 3, 4, 1},
    {0, 0, 2, 3, 2, 0, 2, 2, 3, 3},           {4, 3, -2, -3, -2, 2, 3, 3, 3, 1},
    {2, 3, -1, 0, -1, 2, -2, 0, 2, 3},        {0, -3, 2, -4, 3, -3, 5, 3, 4, 1},
    {0, 2, 2, 0, 1, -1, -2, 0, 3, 1},         {1, 0, -2, -4, 0, 3, 3, 0, 0, 1},
    {2, 0, -3, -4, -2, -2, 3, 0, -3, 2},      {3, 3, 2, -1, -1, 0, 2, 3, 1, -4},
    {-3, 0, 2, 3, 1, 4, 2, 1, 1, 0},          {4, 3, 0, -3, -2, 0, 1, 2, 3, 3},
    {4, 4, 3, 2, 0, -2, -3, -4, -4, -4},
};

QMZ_Equalizer::QMZ_Equalizer(QMZ_Player* player) : m_pPlayer(player) {}

HRESULT QMZ_Equalizer::SetParentHwnd(HWND hwnd) {
  m_hParent = hwnd;
  return S_OK;
}

HRESULT QMZ_Equalizer::SetEqualizerBandHwnd(HWND hwnd, long band) {
  if (band < 0 || band >= s_nBandsCount) return E_INVALIDARG;
  m_hBand[band] = hwnd;
  return S_OK;
}

HWND QMZ_Equalizer::GetEqualizerBandHwnd(long band) const {
  return band < 0 || band >= s_nBandsCount ? nullptr : m_hBand[band];
}

// Only stores the width. Effects already attached keep their old one until ApplyBand next writes
// to them, for instance through SetEqualizer.
HRESULT QMZ_Equalizer::SetBandWidth(float semitones) {
  m_fBandWidth = semitones;
  return S_OK;
}

// Applies the current preset again under the new setting. Switching off leaves the effects
// attached and sets their gain to 0 dB; the preset number is kept, so switching on brings the same
// sound back.
HRESULT QMZ_Equalizer::SetEnableEQ(int enable) {
  m_nEnable = enable;
  return SetEqualizer(m_nPreset);
}

// Only records the choice; the current preset is not changed here.
HRESULT QMZ_Equalizer::SetAutoPreset(int on) {
  m_nAutoPreset = on;
  return S_OK;
}

HRESULT QMZ_Equalizer::InitEqualizer() {
  if (!m_pPlayer) return E_INVALIDARG;
  const std::uint32_t stream = m_pPlayer->GetStreamHandle();
  // A handle of 0 means that the player has no stream to attach effects to.
  if (!stream) return E_FAIL;
  for (int b = 0; b < s_nBandsCount; ++b) {
    if (m_hFx[b]) BASS_ChannelRemoveFX(stream, m_hFx[b]);  // fails harmlessly on a new stream
    // A failed call gives 0, which ApplyBand takes as a band without an effect.
    m_hFx[b] = BASS_ChannelSetFX(stream, BASS_FX_PARAMEQ, 0);
  }
  // New effects need their frequency, width and gain written. This also selects the custom row, so
  // a caller that wants another preset must set it after this call.
  return SetEqualizer(0);
}

// Writes all three parameters each time, since the BASS structure is set as a whole. The caller
// must pass a band from 0 to 9; the index is not checked here.
HRESULT QMZ_Equalizer::ApplyBand(int band, float gain) {
  if (!m_hFx[band]) return E_FAIL;
  BASS_FXPARAMEQ p{static_cast<float>(s_nBandItemHz[band]), m_fBandWidth, gain};
  BASS_FXSetParameters(m_hFx[band], &p);
  return S_OK;
}

// Records the preset even when no effects are attached. The results of ApplyBand are ignored, so
// S_OK means that the preset number was valid, not that the sound changed.
HRESULT QMZ_Equalizer::SetEqualizer(QMZP_EQPRESET preset) {
  if (preset < 0 || preset > QMZP_EQPRESET_LAST) return E_INVALIDARG;
  m_nPreset = preset;
  for (int b = 0; b < s_nBandsCount; ++b) {
    // While disabled, each band gets 0 dB and no message is posted, so the window is not told of
    // the flat gains. While enabled, preset 2 sends gain 4 to band 0 and posts wParam 0 with
    // lParam -4.
    const float gain = m_nEnable ? static_cast<float>(s_eqParam[preset][b]) : 0.0f;
    ApplyBand(b, gain);
    if (m_nEnable && m_hParent)
      plat::PostMessage(m_hParent, WM_QMZ_EQ_BAND_GAIN, static_cast<WPARAM>(b), static_cast<LPARAM>(-static_cast<long>(gain)));
  }
  return S_OK;
}

HRESULT QMZ_Equalizer::SetCustomEqualizerParam(long band, long gain, bool notify) {
  if (band < 0 || band >= s_nBandsCount) return E_INVALIDARG;
  // Stored before the effect is touched, so the value survives a failure below and is used when
  // preset 0 is next applied.
  s_eqParam[0][band] = gain;
  const float applied = m_nEnable ? static_cast<float>(gain) : 0.0f;
  if (FAILED(ApplyBand(static_cast<int>(band), applied))) return E_FAIL;
  // Reached only when the effect exists. With notify false the window hears nothing, which suits a
  // caller whose own control already shows the value. While disabled, the posted value is 0 rather
  // than the stored gain.
  if (notify && m_hParent)
    plat::PostMessage(m_hParent, WM_QMZ_EQ_BAND_GAIN, static_cast<WPARAM>(band), static_cast<LPARAM>(-static_cast<long>(applied)));
  return S_OK;
}

namespace {

struct GenreKey {
  const char* key;
  QMZP_EQPRESET preset;
};

// Store genre names (Korean and English) and lower-case ID3 genre names.
// The first matching key wins.
const GenreKey kGenres[] = {
    {"종교음악", 0}, {"성인음악", 0}, {"국악", 0}, {"월드뮤직", 0}, {"어린이음악", 0}, {"중국음악", 0},
    {"sacred music", 0}, {"koreantraditionalmusic", 0}, {"worldmusic", 0}, {"children'smusic", 0},
    {"chinesepop", 0}, {"other", 0}, {"pranks", 0}, {"trance", 0}, {"sound clip", 0}, {"noise", 0},
    {"ethnic", 0}, {"gothic", 0}, {"dream", 0}, {"top 40", 0}, {"native american", 0}, {"showtunes", 0},
    {"lo-fi", 0}, {"tribal", 0}, {"retro", 0}, {"booty bass", 0}, {"primus", 0}, {"satire", 0},
    {"slow jam", 0}, {"goa", 0}, {"drum & bass", 0}, {"merengue", 0},
    {"pop/ballad", 1}, {"사운드트랙", 1}, {"북한음악", 1}, {"일본음악", 1}, {"팝페라", 1}, {"o.s.t", 1},
    {"northkoreanpop", 1}, {"j-pop", 1}, {"popera", 1}, {"pop", 1}, {"soundtrack", 1}, {"vocal", 1},
    {"gospel", 1}, {"instrumental pop", 1}, {"pop-folk", 1}, {"comedy", 1}, {"pop/funk", 1}, {"trailer", 1},
    {"musical", 1}, {"revival", 1}, {"acoustic", 1}, {"humour", 1}, {"speech", 1}, {"chanson", 1},
    {"tango", 1}, {"samba", 1}, {"power ballad", 1}, {"freestyle", 1}, {"duet", 1}, {"a capella", 1},
    {"anime", 1}, {"jpop", 1},
    {"락/메탈", 2}, {"인디뮤직", 2}, {"rock/metal", 2}, {"indie music", 2}, {"classic rock", 2}, {"funk", 2},
    {"grunge", 2}, {"metal", 2}, {"rock", 2}, {"alternative", 2}, {"death metal", 2}, {"game", 2},
    {"alt. rock", 2}, {"punk", 2}, {"instrumental rock", 2}, {"southern rock", 2}, {"cult", 2},
    {"rock & roll", 2}, {"hard rock", 2}, {"latin", 2}, {"celtic", 2}, {"bluegrass", 2}, {"avantgarde", 2},
    {"gothic rock", 2}, {"progressive rock", 2}, {"psychedelic rock", 2}, {"symphonic rock", 2},
    {"slow rock", 2}, {"punk rock", 2}, {"drum solo", 2}, {"hardcore", 2}, {"terror", 2}, {"indie", 2},
    {"britpop", 2}, {"negerpunk", 2}, {"polsk punk", 2}, {"heavy metal", 2}, {"black metal", 2},
    {"christian rock", 2}, {"trash metal", 2},
    {"알앤비/소울", 3}, {"r&b/soul", 3}, {"r&b", 3}, {"soul", 3}, {"rhythmic soul", 3},
    {"말하기", 4}, {"랩/힙합", 4}, {"speackingwords", 4}, {"rap/hip-hop", 4}, {"hip-hop", 4}, {"rap", 4},
    {"gangsta", 4}, {"christian rap", 4}, {"christian gangsta rap", 4},
    {"댄스/일렉트로니카", 5}, {"dance/techno", 5}, {"electronic", 5}, {"jungle", 5}, {"acid jazz", 5},
    {"porn groove", 5},
    {"blues/jazz", 6}, {"blues", 6},
    {"뉴에이지", 7}, {"인스트루멘탈", 7}, {"이지리스닝", 7}, {"newage", 7}, {"instrumental", 7},
    {"easylistening", 7}, {"new age", 7}, {"ambient", 7}, {"space", 7}, {"meditative", 7},
    {"easy listening", 7}, {"contemporary christian", 7},
    {"재즈", 8}, {"jazz", 8}, {"jazz+funk", 8}, {"fusion", 8}, {"acid", 8}, {"acid punk", 8}, {"swing", 8},
    {"fast fusion", 8}, {"bebob", 8}, {"big band", 8}, {"crossover", 8},
    {"포크/컨츄리", 9}, {"fork/country", 9}, {"ska", 9}, {"folk", 9}, {"folk-rock", 9}, {"national folk", 9},
    {"folklore", 9},
    {"country", 10}, {"oldies", 10},
    {"클래식", 11}, {"classic", 11}, {"classical", 11}, {"polka", 11}, {"opera", 11}, {"chamber music", 11},
    {"sonata", 11}, {"symphony", 11},
    {"reggae", 13},
    {"발라드", 14}, {"ballad", 14},
    {"dance", 15}, {"disco", 15}, {"cabaret", 15}, {"new wave", 15}, {"club", 15}, {"dance hall", 15},
    {"salsa", 15},
    {"chorus", 16},
    {"techno", 17}, {"industrial", 17}, {"euro-techno", 17}, {"trip-hop", 17}, {"house", 17},
    {"darkwave", 17}, {"techno-industrial", 17}, {"eurodance", 17}, {"psychadelic", 17}, {"rave", 17},
    {"euro-house", 17}, {"club-house", 17}, {"beat", 17},
    {"bass", 18},
};

}  // namespace

// Trims spaces, lowers ASCII letters and looks for a key equal to the whole text: " Hip-Hop "
// becomes "hip-hop" and gives preset 4. Parts of a name do not match, so "indie rock" gives 0
// although "indie" and "rock" are both keys. A new key must therefore be written in lower case and
// without outer spaces.
QMZP_EQPRESET QMZ_Equalizer::GetAutoEQPreset(const char* genre) {
  if (!genre) return 0;
  std::string text = genre;
  const size_t first = text.find_first_not_of(' ');
  // A genre that is empty or all spaces has no first character to trim from and gets the custom
  // preset.
  if (first == std::string::npos) return 0;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  // ASCII letters only: other bytes (Korean text) stay as they are.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const GenreKey& g : kGenres)
    if (text == g.key) return g.preset;
  // An unknown genre gets the custom row, the same result as the keys listed with 0.
  return 0;
}

}  // namespace QMZ::Player
