// The ten-band graphic equalizer of the engine: one parametric band effect
// of the audio library per band on the engine's stream, 19 gain presets
// (row 0 the user's custom row, shared by the process), the band gains
// reported to a window (WM_QMZ_EQ_BAND_GAIN) and a preset chosen from a
// song's genre.
//
// Threads: no lock of its own; the engine uses it under its lock. The
// custom row is shared by every equalizer of the process without a lock.
#pragma once
#include <string>
#include "QMZ_Player/QMZ_PlayerTypes.h"
#include "plat/winuser.h"

namespace QMZ::Player {

class QMZ_Player;

class QMZ_Equalizer {
 public:
  static constexpr int s_nBandsCount = 10;
  static const long s_nBandItemHz[s_nBandsCount];
  // Gains in dB per preset and band; row 0 changes with SetCustomEqualizerParam.
  static long s_eqParam[QMZP_EQPRESET_LAST + 1][s_nBandsCount];

  explicit QMZ_Equalizer(QMZ_Player* player);
  virtual ~QMZ_Equalizer() = default;

  void SetPlayer(QMZ_Player* player) { m_pPlayer = player; }
  HRESULT SetParentHwnd(HWND hwnd);
  HRESULT SetEqualizerBandHwnd(HWND hwnd, long band);
  HWND GetEqualizerBandHwnd(long band) const;
  HRESULT SetBandWidth(float semitones);
  // Stores the flag and applies the current preset again.
  HRESULT SetEnableEQ(int enable);
  int GetEnableEQ() const { return m_nEnable; }
  HRESULT SetAutoPreset(int on);
  int GetAutoPreset() const { return m_nAutoPreset; }
  QMZP_EQPRESET GetPreset() const { return m_nPreset; }

  // New band effects on the player's stream, then preset 0.
  // E_INVALIDARG without player, E_FAIL without stream.
  HRESULT InitEqualizer();
  // Applies a preset (0..18, else E_INVALIDARG and nothing changes).
  HRESULT SetEqualizer(QMZP_EQPRESET preset);
  // Stores a custom gain in row 0 and applies it to the band.
  HRESULT SetCustomEqualizerParam(long band, long gain, bool notify);
  // The preset for a genre text (0 when it is not in the table or null).
  static QMZP_EQPRESET GetAutoEQPreset(const char* genre);

 private:
  HRESULT ApplyBand(int band, float gain);

  int m_nEnable = 1;
  int m_nAutoPreset = 0;
  HWND m_hParent = nullptr;
  HWND m_hBand[s_nBandsCount] = {};
  std::uint32_t m_hFx[s_nBandsCount] = {};
  QMZ_Player* m_pPlayer = nullptr;
  QMZP_EQPRESET m_nPreset = 0;
  float m_fBandWidth = 12.0f;
};

}  // namespace QMZ::Player
