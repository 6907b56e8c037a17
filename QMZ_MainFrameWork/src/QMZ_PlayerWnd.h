// The player bar: a skinned 488 x 84 child of the main window that holds
// the playback engine, shows the playing song (title and artist or its
// synchronised lyrics, codec, mono or stereo, bit and sample rate, time),
// the spectrum in a small child window, a volume and a position slider,
// the three play-mode buttons and the mute button.
//
// Threads: the user-interface thread. The engine and the spectrum reach the
// bar only through posted messages (WM_QMZ_PLAYER_STATE, _POSITION,
// WM_QMZ_PLAY_ERROR); the item a message names is used only while it is
// still the engine's current item, which the bar reads under the engine's
// lock. The spectrum draws into its child on its own timer, holding the
// spectrum's lock; the child paints its background under the same lock, and
// the bar clips its children, so the two never draw the same pixels at once.
#pragma once
#include <memory>
#include <string>

#include "QMZ_Controls/QMZ_ButtonEx.h"
#include "QMZ_Controls/QMZ_MemBm.h"
#include "QMZ_Media/QMZ_Lyrics.h"
#include "QMZ_Player/QMZ_Player.h"
#include "QMZ_Player/QMZ_Spectrum.h"
#include "QMZ_PlayRoad.h"
#include "QMZ_SkinSlider.h"
#include "plat/framework.h"

namespace QMZ::Main {

// What the bar asks of the main window.
class QMZ_PlayerBarHost {
 public:
  virtual ~QMZ_PlayerBarHost() = default;
  // Play shows Pause (state 3) or Play (state 8); other states nothing.
  virtual void UpdatePlayButtons(int state) = 0;
  virtual bool IsStoreViewActive() = 0;
  virtual bool IsStoreLoggedIn() = 0;
  // 0 Korean, 1 international.
  virtual int GetEdition() = 0;
  // The tree that took the focus last, and the focused pane (QMZ_PaneKind).
  virtual int GetLastTree() = 0;
  virtual int GetFocusPane() = 0;
  // The contents pane, null while there is none.
  virtual QMZ_PlayRoadPane* GetPlayRoadPane() = 0;
};

// The spectrum's child window: paints the spectrum's background; its
// window is cleared from the spectrum when it closes or goes.
class QMZ_SpectrumWnd : public CWnd {
 public:
  void SetSpectrum(QMZ::Player::QMZ_Spectrum* spectrum) { m_pSpectrum = spectrum; }

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnClose();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  QMZ::Player::QMZ_Spectrum* m_pSpectrum = nullptr;
};

class QMZ_PlayerWnd : public CWnd {
 public:
  static constexpr UINT kBarId = 2000;
  static constexpr UINT kSpectrumId = 5000;
  static constexpr UINT kShuffleId = 12034, kRepeatOneId = 12035, kRepeatAllId = 12036, kMuteId = 12037;
  static constexpr UINT kVolumeId = 44, kPositionId = 45;
  static constexpr int kWidth = 488, kHeight = 84;
  // The areas the bar paints (client coordinates).
  static constexpr RECT kTextArea{126, 38, 327, 64};
  static constexpr RECT kTimeArea{351, 63, 385, 75};
  static constexpr RECT kInfoArea{330, 39, 381, 63};
  // Where a double click changes a view (the time area is 2 pixels lower).
  static constexpr RECT kTimeClickArea{351, 63, 385, 73};

  // notify: the window the engine reports to until CreateSpectrum makes
  // the bar its notification window (the main window).
  explicit QMZ_PlayerWnd(HWND notify);
  ~QMZ_PlayerWnd() override;

  void SetMainFrame(CWnd* main, QMZ_PlayerBarHost* host);
  // The window: child and visible at rect, id 2000.
  BOOL CreateBar(CWnd* parent, const RECT& rect);
  bool CreateSkinButtons();
  bool CreateSliders();
  // 0 on success, -1 when the spectrum's background is missing.
  int CreateSpectrum();
  // Draws rect of the background bitmap at the same place.
  void DrawSkin(HDC dc, const RECT& rect, bool transparent);

  BOOL SetPlaylist(MediaItems& list, QMZ::Media::QMZ_Media* first);
  BOOL SetNewPlaylist(MediaItems& list, QMZ::Media::QMZ_Media* first);
  void Play();
  void Pause();
  void Stop();
  void Prev();
  void Next();
  void OpenAndPlay(const char* path, int id);
  // The engine's volume and the slider, within 0..100.
  void SetVolume(long volume);
  void VolumeUp();
  void VolumeDown();
  void OnShuffle();
  void OnRepeatOne();
  void OnRepeatAll();
  void OnMute();
  void SyncPlayModeWithView(bool store_view);

  int GetPlayState();
  QMZ::Media::QMZ_Media* GetCurrentMedia();
  bool IsPlayerReady() const { return m_Player.IsReady() != 0; }
  bool IsMuted() const { return m_bMute != 0; }
  bool IsShuffleOn();
  bool IsRepeatOneOn();
  bool IsRepeatAllOn();
  // The last mode button switched on: 0 shuffle, 1 repeat one, 2 repeat all.
  int GetPlayMode() const { return m_nLastMode; }
  bool IsResumeFlag() const { return m_bResume != 0; }
  void SetSongText(const std::string& title, const std::string& artist);

  // What the bar shows, for the main window and the tests.
  QMZ::Player::QMZ_Player& GetPlayer() { return m_Player; }
  QMZ::Player::QMZ_Spectrum* GetSpectrum() const { return m_pSpectrum; }
  const std::string& GetTitleText() const { return m_strTitle; }
  const std::string& GetArtistText() const { return m_strArtist; }
  const std::string& GetLyricLine1() const { return m_strLyric1; }
  const std::string& GetLyricLine2() const { return m_strLyric2; }
  int GetDisplayMode() const { return m_nDisplayMode; }
  int GetLyricsView() const { return m_nLyricsView; }
  int GetTimeView() const { return m_nTimeView; }
  int GetPositionSeconds() const { return m_nPosition; }
  int GetDurationSeconds() const { return m_nDuration; }
  int GetCodecIcon() const { return m_nCodecIcon; }
  int GetChannels() const { return m_nChannels; }
  int GetBitRate() const { return m_nBitRate; }
  int GetSampleRate() const { return m_nSampleRate; }
  bool IsLyricsAvailable() const { return m_bLyrics != 0; }
  long GetVolume() { return m_Player.GetVolume(); }
  QMZ::Controls::QMZ_ButtonEx& GetModeButton(UINT id);
  QMZ_SkinSlider& GetVolumeSlider() { return m_VolumeSlider; }
  QMZ_SkinSlider& GetPositionSlider() { return m_PositionSlider; }

 protected:
  BOOL OnCommand(WPARAM wp, LPARAM lp) override;
  void PostNcDestroy() override {}
  afx_msg LRESULT OnPlayerState(WPARAM wp, LPARAM lp);
  afx_msg LRESULT OnPlayerPosition(WPARAM wp, LPARAM lp);
  afx_msg LRESULT OnPlayError(WPARAM wp, LPARAM lp);
  afx_msg LRESULT OnBandGain(WPARAM wp, LPARAM lp);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg LRESULT OnSliderScroll(WPARAM wp, LPARAM lp);
  afx_msg void OnLButtonDown(UINT flags, CPoint p);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint p);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void IdleSteps(int state);
  void SetupNewTrack(QMZ::Media::QMZ_Media* item);
  void ShowItemTexts(QMZ::Media::QMZ_Media* item);
  void MuteOff();
  void RepaintArea(const RECT& r);
  // Painting (player_wnd_paint.cpp).
  void PaintTime(HDC dc);
  void PaintInfo(HDC dc);
  void PaintTexts(HDC dc);
  void DrawDigits(HDC dc, const std::string& text, int right, int top);
  HFONT Font(int which);

  QMZ::Player::QMZ_Player m_Player;
  CWnd* m_pMainWnd = nullptr;
  QMZ_PlayerBarHost* m_pHost = nullptr;
  QMZ_SpectrumWnd m_SpectrumWnd;
  QMZ::Player::QMZ_Spectrum* m_pSpectrum = nullptr;
  QMZ::Controls::QMZ_MemBm m_Background, m_Digits, m_Codecs, m_Mono, m_Stereo;
  QMZ::Controls::QMZ_ButtonEx m_Shuffle, m_RepeatOne, m_RepeatAll, m_Mute;
  QMZ_SkinSlider m_VolumeSlider, m_PositionSlider;
  std::unique_ptr<QMZ::Lyrics::QMZ_Lyrics> m_pLyrics;
  std::string m_strTitle, m_strArtist, m_strLyric1, m_strLyric2;
  int m_nDisplayMode = 0;
  int m_nLyricsView = 2;
  int m_nPosition = 0, m_nDuration = 0;
  int m_nTimeView = 1;
  int m_bResume = 0;
  int m_bMute = 0;
  int m_nCodecIcon = -1;
  int m_nBitRate = 0, m_nSampleRate = 0, m_nChannels = 0;
  int m_bLyrics = 0;
  int m_bNewTrack = 1;
  int m_nLastMode = -1;
  int m_nLyricIndex = -1;
  HFONT m_hTimeFont = nullptr, m_hTextFont = nullptr;
};

}  // namespace QMZ::Main
