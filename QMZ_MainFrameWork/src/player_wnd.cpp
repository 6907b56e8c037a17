// The player bar: creation, the operations of the main window, the
// engine's notices and the mouse.
#include <memory>

#include "QMZ_Controls/QMZ_MessageBox.h"
#include "window_class.h"
#include "QMZ_Library/QMZ_Ini.h"
#include "QMZ_MainMessages.h"
#include "QMZ_Media/QMZ_MediaKinds.h"
#include "QMZ_PlayerDisplay.h"
#include "QMZ_PlayerWnd.h"
#include "QMZ_Skin/QMZ_SkinLoader.h"
#include "plat/debug.h"

namespace QMZ::Main {

using QMZ::Media::QMZ_Media;
using namespace QMZ::Player;

namespace {

// CreateSpectrum reads the volume under this key and OnDestroy saves it there, so both must use
// the same one.
constexpr char kSettingsKey[] = "Software\\Korvel\\Quil Studio";
// Pixels of this colour in the skin bitmaps are left out when drawing.
constexpr COLORREF kKey = RGB(255, 0, 255);

const char* StateName(int state) {
  switch (state) {
    case QMZP_PLAYSTATE_CLOSED: return "closed";
    case QMZP_PLAYSTATE_STOPPED: return "stopped";
    case QMZP_PLAYSTATE_PAUSED: return "paused";
    case QMZP_PLAYSTATE_PLAYING: return "playing";
    case QMZP_PLAYSTATE_OPENING: return "opening";
    case QMZP_PLAYSTATE_CREATED: return "created";
    case QMZP_PLAYSTATE_CHANGING: return "changing";
    case QMZP_PLAYSTATE_READY: return "ready";
    default: return "unknown";
  }
}

// A null item counts as no store song, so the result of CurrentItemCopy can be passed in
// unchecked.
bool IsStoreSong(QMZ_Media* item) { return item && item->get_MediaType() == QMZ::Media::QMZ_MEDIATYPE_MUSICSTORE; }

// A copy of the engine's current item taken under the engine's lock, so the
// bar reads it without holding the lock (null when there is none).
std::unique_ptr<QMZ_Media> CurrentItemCopy(QMZ_Player& player) {
  QMZ_Player::Lock guard(player);
  QMZ_Media* current = player.GetCurrentMedia();
  return std::unique_ptr<QMZ_Media>(current ? current->get_Clone(false, nullptr) : nullptr);
}

// The engine's current item as the wParam of the bar's now-playing notice:
// the main window takes a non-zero one as a forced update (it reads the item
// itself, under the engine's lock, and never through this pointer).
WPARAM CurrentItemParam(QMZ_Player& player) {
  QMZ_Player::Lock guard(player);
  return reinterpret_cast<WPARAM>(player.GetCurrentMedia());
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  // Equal lengths are needed first: the loop indexes both strings by the size of one.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

// ---- the spectrum's child ----

BEGIN_MESSAGE_MAP(QMZ_SpectrumWnd, CWnd)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_CLOSE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

void QMZ_SpectrumWnd::OnPaint() {
  // The paint DC is made even without a spectrum, because it validates the area; otherwise Windows
  // would keep sending WM_PAINT.
  CPaintDC dc(this);
  if (m_pSpectrum) m_pSpectrum->DrawBackground(dc.GetSafeHdc());
}

// Claims the erase as done, which avoids a flash of background before OnPaint draws.
BOOL QMZ_SpectrumWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void QMZ_SpectrumWnd::OnClose() {
  if (m_pSpectrum) m_pSpectrum->SetSpectrumHwnd(nullptr);
  CWnd::OnClose();
}

void QMZ_SpectrumWnd::OnDestroy() {
  // The spectrum must let go of the handle before the window is gone, or it could draw to a dead
  // one.
  if (m_pSpectrum) m_pSpectrum->SetSpectrumHwnd(nullptr);
  CWnd::OnDestroy();
}

// ---- the bar ----

BEGIN_MESSAGE_MAP(QMZ_PlayerWnd, CWnd)
  ON_MESSAGE(WM_QMZ_PLAYER_STATE, &QMZ_PlayerWnd::OnPlayerState)
  ON_MESSAGE(WM_QMZ_PLAYER_POSITION, &QMZ_PlayerWnd::OnPlayerPosition)
  ON_MESSAGE(QMZ::Player::WM_QMZ_PLAY_ERROR, &QMZ_PlayerWnd::OnPlayError)
  ON_MESSAGE(WM_QMZ_EQ_BAND_GAIN, &QMZ_PlayerWnd::OnBandGain)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  // The sliders' notices by handle: a slider is no scroll bar object.
  ON_MESSAGE(WM_HSCROLL, &QMZ_PlayerWnd::OnSliderScroll)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

QMZ_PlayerWnd::QMZ_PlayerWnd(HWND notify)
    : m_Player(notify), m_pLyrics(QMZ::Lyrics::QMZ_Lyrics::Instance(QMZ::Media::QMZ_LYRICSTYPE_LDB)) {}

QMZ_PlayerWnd::~QMZ_PlayerWnd() {
  // Done here while the object is still whole, so that OnDestroy runs and keeps the volume. By the
  // time the CWnd destructor runs, this class's handlers no longer apply.
  if (m_hWnd) DestroyWindow();
  if (m_hTimeFont) DeleteObject(m_hTimeFont);
  if (m_hTextFont) DeleteObject(m_hTextFont);
  // OnDestroy normally has freed the spectrum already and left null. This covers one that is still
  // there, in the same order: detach the window, end the timer, delete.
  if (m_pSpectrum) {
    m_pSpectrum->SetSpectrumHwnd(nullptr);
    m_pSpectrum->FinalTimer();
    delete m_pSpectrum;
    m_pSpectrum = nullptr;
  }
  // The engine may still post to this window's handle: it reports nowhere
  // from now on.
  m_Player.SetParentHwnd(nullptr);
}

// Both pointers are borrowed and may be null. Call it before CreateSkinButtons, which asks the
// host for the edition to pick the background.
void QMZ_PlayerWnd::SetMainFrame(CWnd* main, QMZ_PlayerBarHost* host) {
  m_pMainWnd = main;
  m_pHost = host;
}

BOOL QMZ_PlayerWnd::CreateBar(CWnd* parent, const RECT& rect) {
  // The static makes the registration run once per process. A failed result is remembered too, so
  // later calls return FALSE without another try.
  static const bool registered = RegisterWindowClass("QMZ_PlayerWnd", false);
  if (!registered) return FALSE;
  return CreateEx(0, "QMZ_PlayerWnd", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect.left, rect.top,
                  rect.right - rect.left, rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kBarId)));
}

// Needs the bar's window, as the buttons become its children. It stops at the first piece that
// fails, and what was made before that stays in place.
bool QMZ_PlayerWnd::CreateSkinButtons() {
  QMZ::Skin::QMZ_SkinLoader loader;
  // Without a host the bar takes the other edition's background, 20401.
  const bool edition_korean = m_pHost && m_pHost->GetEdition() == 0;
  struct Piece {
    UINT id;
    QMZ::Controls::QMZ_MemBm* bm;
  } const pieces[] = {{edition_korean ? 20422u : 20401u, &m_Background},
                      {20417, &m_Digits},
                      {20415, &m_Codecs},
                      {20419, &m_Mono},
                      {20418, &m_Stereo}};
  for (const Piece& p : pieces) {
    HBITMAP bm = nullptr;
    if (loader.GetBitmap(p.id, bm) != S_OK || !p.bm->Create_DLL(bm)) {
      plat::LogF(plat::LogLevel::Error, "playerbar", "skin bitmap %u is missing", p.id);
      return false;
    }
  }
  using QMZ::Controls::QMZ_ButtonEx;
  // The numbers are the bitmap, the command id, the tooltip's string id and the place in the bar.
  // A tip of 0 means no tooltip.
  struct Button {
    QMZ_ButtonEx* button;
    UINT bitmap, id, tip;
    int x, y;
  } const buttons[] = {{&m_Shuffle, 20402, kShuffleId, 1284, 387, 42},
                       {&m_RepeatOne, 20403, kRepeatOneId, 1285, 387, 52},
                       {&m_RepeatAll, 20404, kRepeatAllId, 1286, 387, 62},
                       {&m_Mute, 20421, kMuteId, 0, 26, 64}};
  for (const Button& b : buttons) {
    b.button->SetTrans(kKey);
    if (!b.button->SetBitmap_DLL(b.bitmap)) return false;
    if (b.id == kMuteId) b.button->SetOverEvent(0);
    if (!b.button->CreateButtonEx(b.id, b.x, b.y, this, QMZ_ButtonEx::QMZ_BUTTONEX_5IMG_HOVER,
                                  QMZ::Controls::QMZ_Control::QMZ_IMG_HORZ))
      return false;
    if (b.tip) b.button->SetTooltipText(QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(b.tip).c_str(), 1);
  }
  return true;
}

// The volume range matches the limits in SetVolume. The position slider starts with the empty
// range 0..0 and gets a real one when OnPlayerState sees a track playing.
bool QMZ_PlayerWnd::CreateSliders() {
  if (!m_VolumeSlider.CreateSkinSlider(44, 64, this, 20409, 20408, 20410, kVolumeId)) return false;
  m_VolumeSlider.SetRange(0, 100);
  m_PositionSlider.SetTransparentColor(kKey);
  if (!m_PositionSlider.CreateSkinSlider(126, 64, this, 20416, 20411, 20413, kPositionId)) return false;
  m_PositionSlider.SetRange(0, 0);
  return true;
}

// Returns 0 on success and -1 on failure. A spectrum made before a missing background is noticed
// stays in m_pSpectrum, and OnDestroy or the destructor frees it.
int QMZ_PlayerWnd::CreateSpectrum() {
  if (!m_SpectrumWnd.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 42, 38, 71, 22, m_hWnd,
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kSpectrumId))))
    return -1;
  m_pSpectrum = new QMZ_Spectrum(3, 1, 18, 16);
  QMZ::Skin::QMZ_SkinLoader loader;
  HBITMAP background = nullptr;
  if (loader.GetBitmap(20407, background) != S_OK || !background) {
    plat::LogF(plat::LogLevel::Error, "playerbar", "spectrum background 20407 is missing");
    return -1;
  }
  // From here the engine has the bar's handle to send its notices to.
  m_Player.SetParentHwnd(m_hWnd);
  m_pSpectrum->SetBackgroundBitmap(background);
  m_SpectrumWnd.SetSpectrum(m_pSpectrum);
  m_pSpectrum->SetSpectrumHwnd(m_SpectrumWnd.m_hWnd);
  m_pSpectrum->SetPlayer(&m_Player);
  QMZ::Util::QMZ_Ini ini(kSettingsKey);
  // SetVolume skips a slider that has no window yet, so CreateSliders has to come earlier for the
  // thumb to show the kept volume.
  SetVolume(ini.nPlayerVolume);
  return 0;
}

// Also runs from the destructor through DestroyWindow. The lyrics and spectrum are gone
// afterwards, which is why later code tests those pointers.
void QMZ_PlayerWnd::OnDestroy() {
  CWnd::OnDestroy();
  m_pLyrics.reset();
  if (m_pSpectrum) {
    m_pSpectrum->SetSpectrumHwnd(nullptr);
    m_pSpectrum->FinalTimer();
    delete m_pSpectrum;
    m_pSpectrum = nullptr;
    // Windows destroys the child after its parent's WM_DESTROY, so the child's own OnDestroy is
    // still to come. Without this null it would call into the deleted spectrum.
    m_SpectrumWnd.SetSpectrum(nullptr);
  }
  QMZ::Util::QMZ_Ini ini(kSettingsKey);
  // The engine's volume is kept, not the slider's place, so it works even when no slider was made.
  ini.nPlayerVolume = static_cast<int>(m_Player.GetVolume());
  if (ini.Save())
    plat::LogF(plat::LogLevel::Info, "playerbar", "player volume %d kept", ini.nPlayerVolume);
  else
    plat::LogF(plat::LogLevel::Warn, "playerbar", "the player volume %d could not be saved", ini.nPlayerVolume);
}

// Source and target rectangles are the same, so the background bitmap shares the bar's
// coordinates. A partial rectangle therefore gets just the pixels that belong there. With
// transparent set, key-coloured pixels leave what is already in the DC.
void QMZ_PlayerWnd::DrawSkin(HDC dc, const RECT& r, bool transparent) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  if (transparent)
    m_Background.DrawTrans(dc, r.left, r.top, w, h, r.left, r.top, w, h, kKey);
  else
    m_Background.StretchDraw(dc, r.left, r.top, w, h, r.left, r.top, w, h, SRCCOPY);
}

// ---- operations ----

BOOL QMZ_PlayerWnd::SetPlaylist(MediaItems& list, QMZ_Media* first) {
  // The automatic playlist is cleared before the new list goes in; SetNewPlaylist makes no such
  // call.
  m_Player.ClearAutoPlaylist();
  m_Player.SetMediaList(list, first);
  return TRUE;
}

BOOL QMZ_PlayerWnd::SetNewPlaylist(MediaItems& list, QMZ_Media* first) {
  m_Player.SetNewMediaList(list, first);
  return TRUE;
}

// The resume flag is set when starting failed and cleared when it worked. Pause sets it as well,
// while Stop, Prev and Next clear it.
void QMZ_PlayerWnd::Play() { m_bResume = FAILED(m_Player.Play()) ? 1 : 0; }

void QMZ_PlayerWnd::Pause() {
  m_Player.Pause();
  m_bResume = 1;
}

void QMZ_PlayerWnd::Stop() {
  m_Player.Stop();
  m_Player.Close();
  m_bResume = 0;
}

void QMZ_PlayerWnd::Prev() {
  std::unique_ptr<QMZ_Media> current = CurrentItemCopy(m_Player);
  // With no current item there is nothing to move from, and the flags stay as they are.
  if (!current) return;
  // The auto flag is off just for the move. Nothing returns between the two calls, so it is on
  // again afterwards whatever Prev reports.
  m_Player.SetAutoFlag(0);
  m_Player.Prev(IsStoreSong(current.get()));
  m_Player.SetAutoFlag(1);
  m_bResume = 0;
}

void QMZ_PlayerWnd::Next() {
  std::unique_ptr<QMZ_Media> current = CurrentItemCopy(m_Player);
  if (!current) return;
  m_Player.SetAutoFlag(0);
  m_Player.Next(IsStoreSong(current.get()));
  m_Player.SetAutoFlag(1);
  m_bResume = 0;
}

void QMZ_PlayerWnd::OpenAndPlay(const char* path, int id) {
  m_Player.Stop();
  // Play follows only an exact S_OK; another success code from Open does not start playback.
  if (m_Player.Open(path, id) == S_OK) m_Player.Play();
}

// Clamps first, so callers may pass a sum beyond the range: 95 + 10 becomes 100. The engine and
// the slider get the same clamped value.
void QMZ_PlayerWnd::SetVolume(long volume) {
  if (volume < 0) volume = 0;
  if (volume > 100) volume = 100;
  m_Player.SetVolume(volume);
  if (m_VolumeSlider.m_hWnd) m_VolumeSlider.SendMessage(TBM_SETPOS, 1, volume);
}

// Keeps three things in step: the flag, the button's look and the engine. The button is skipped
// while it has no window.
void QMZ_PlayerWnd::MuteOff() {
  m_bMute = 0;
  if (m_Mute.m_hWnd) m_Mute.SetSelected(0);
  m_Player.SetMute(false);
}

void QMZ_PlayerWnd::VolumeUp() {
  // Changing the volume ends a mute, so the new level can be heard at once.
  MuteOff();
  SetVolume(m_Player.GetVolume() + 10);
}

void QMZ_PlayerWnd::VolumeDown() {
  MuteOff();
  SetVolume(m_Player.GetVolume() - 10);
}

// An id other than the three modes, kMuteId included, gives the mute button, so the reference is
// valid for any id.
QMZ::Controls::QMZ_ButtonEx& QMZ_PlayerWnd::GetModeButton(UINT id) {
  switch (id) {
    case kShuffleId: return m_Shuffle;
    case kRepeatOneId: return m_RepeatOne;
    case kRepeatAllId: return m_RepeatAll;
    default: return m_Mute;
  }
}

// Shuffle, repeat one and repeat all exclude each other: turning one on clears the other two
// buttons and sets both engine options. The button's own selected state decides whether a click
// turns the mode on or off.
void QMZ_PlayerWnd::OnShuffle() {
  QMZ_PlayerOption* option = m_Player.GetPlayerOption();
  if (!m_Shuffle.GetSelected()) {
    m_Shuffle.SetSelected(1);
    m_RepeatOne.SetSelected(0);
    m_RepeatAll.SetSelected(0);
    m_nLastMode = 0;
    option->SetShuffle(true);
    option->SetRepeatType(QMZP_REPEAT_NONE);
    return;
  }
  m_Shuffle.SetSelected(0);
  option->SetShuffle(false);
  // Other songs keep the QMZP_REPEAT_NONE that turning shuffle on had set; a store song goes back
  // to the store's own repeat type.
  if (IsStoreSong(CurrentItemCopy(m_Player).get())) option->SetRepeatType(QMZP_REPEAT_STORE);
}

void QMZ_PlayerWnd::OnRepeatOne() {
  QMZ_PlayerOption* option = m_Player.GetPlayerOption();
  if (!m_RepeatOne.GetSelected()) {
    m_RepeatOne.SetSelected(1);
    m_Shuffle.SetSelected(0);
    m_RepeatAll.SetSelected(0);
    m_nLastMode = 1;
    option->SetShuffle(false);
    option->SetRepeatType(QMZP_REPEAT_ONE);
    return;
  }
  m_RepeatOne.SetSelected(0);
  // Unlike turning shuffle off, this must always write a type, since the engine still holds
  // QMZP_REPEAT_ONE.
  option->SetRepeatType(IsStoreSong(CurrentItemCopy(m_Player).get()) ? QMZP_REPEAT_STORE : QMZP_REPEAT_NONE);
}

void QMZ_PlayerWnd::OnRepeatAll() {
  QMZ_PlayerOption* option = m_Player.GetPlayerOption();
  if (!m_RepeatAll.GetSelected()) {
    m_RepeatAll.SetSelected(1);
    m_Shuffle.SetSelected(0);
    m_RepeatOne.SetSelected(0);
    m_nLastMode = 2;
    option->SetShuffle(false);
    option->SetRepeatType(QMZP_REPEAT_ALL);
    return;
  }
  m_RepeatAll.SetSelected(0);
  option->SetRepeatType(IsStoreSong(CurrentItemCopy(m_Player).get()) ? QMZP_REPEAT_STORE : QMZP_REPEAT_NONE);
}

void QMZ_PlayerWnd::OnMute() {
  // The flag outlives the track: OnPlayerState hands it to the engine again each time playing
  // starts.
  m_bMute = m_bMute ? 0 : 1;
  m_Player.SetMute(m_bMute != 0);
  if (m_Mute.m_hWnd) m_Mute.SetSelected(m_bMute);
}

// Acts when the store's repeat type is still set but the view is no longer the store's. It then
// clears the three buttons and both options together, so the bar and the engine agree.
void QMZ_PlayerWnd::SyncPlayModeWithView(bool store_view) {
  QMZ_PlayerOption* option = m_Player.GetPlayerOption();
  if (option->GetRepeatType() != QMZP_REPEAT_STORE || store_view) return;
  m_Shuffle.SetSelected(0);
  m_RepeatOne.SetSelected(0);
  m_RepeatAll.SetSelected(0);
  option->SetShuffle(false);
  option->SetRepeatType(QMZP_REPEAT_NONE);
}

int QMZ_PlayerWnd::GetPlayState() { return m_Player.GetPlayState(); }
QMZ_Media* QMZ_PlayerWnd::GetCurrentMedia() { return m_Player.GetCurrentMedia(); }
// These three ask the engine's options, not the buttons, so they report what playback really uses.
bool QMZ_PlayerWnd::IsShuffleOn() { return m_Player.GetPlayerOption()->GetShuffle(); }
bool QMZ_PlayerWnd::IsRepeatOneOn() { return m_Player.GetPlayerOption()->GetRepeatType() == QMZP_REPEAT_ONE; }
bool QMZ_PlayerWnd::IsRepeatAllOn() { return m_Player.GetPlayerOption()->GetRepeatType() == QMZP_REPEAT_ALL; }

void QMZ_PlayerWnd::SetSongText(const std::string& title, const std::string& artist) {
  // Unchanged texts return early, which spares the repaint when the same item is announced again.
  if (title == m_strTitle && artist == m_strArtist) return;
  plat::LogF(plat::LogLevel::Debug, "playerbar", "bar title: %s", title.c_str());
  m_strTitle = title;
  m_strArtist = artist;
  RepaintArea(kTextArea);
}

void QMZ_PlayerWnd::RepaintArea(const RECT& r) {
  // FALSE asks for no background erase; the bar draws its own pixels. Before the window exists the
  // call does nothing, so texts can be set early.
  if (m_hWnd) InvalidateRect(&r, FALSE);
}

BOOL QMZ_PlayerWnd::OnCommand(WPARAM wp, LPARAM lp) {
  switch (LOWORD(wp)) {
    case kShuffleId: OnShuffle(); return TRUE;
    case kRepeatOneId: OnRepeatOne(); return TRUE;
    case kRepeatAllId: OnRepeatAll(); return TRUE;
    case kMuteId: OnMute(); return TRUE;
    default: return CWnd::OnCommand(wp, lp);
  }
}

// ---- the engine's notices ----

void QMZ_PlayerWnd::ShowItemTexts(QMZ_Media* item) {
  if (!item) {
    SetSongText({}, {});
    return;
  }
  const SongTexts t = DisplayTexts(*item);
  SetSongText(t.title, t.artist);
}

// Shared by the stopped and changing states. The main window is told first, and SendMessage waits
// for it, so its handler still sees the bar's old texts and times.
void QMZ_PlayerWnd::IdleSteps(int state) {
  if (m_pMainWnd) m_pMainWnd->SendMessage(WM_QMZ_NOWPLAYING_CHANGED, CurrentItemParam(m_Player), state);
  m_nDisplayMode = 0;
  // In the store view the texts are blanked, even if the engine still has an item.
  if (m_pHost && m_pHost->IsStoreViewActive())
    SetSongText({}, {});
  else
    ShowItemTexts(CurrentItemCopy(m_Player).get());
  m_nDuration = 0;
  m_nPosition = 0;
  if (m_PositionSlider.m_hWnd) {
    // The range goes to 0..0 along with the stored times, so the thumb has nowhere to move until
    // the next track plays.
    m_PositionSlider.SetRange(0, 0);
    m_PositionSlider.SendMessage(TBM_SETPOS, 1, 0);
  }
  RepaintArea(kTimeArea);
}

// Runs once per track, on the first playing notice after a stop or change. The item must not be
// null.
void QMZ_PlayerWnd::SetupNewTrack(QMZ_Media* item) {
  m_bNewTrack = 0;
  // A store song is limited to 90 when logged in and to 30 otherwise, also when there is no host.
  // Other songs must lift the limit, or the one from an earlier store song would remain.
  if (IsStoreSong(item))
    m_Player.SetTimeLimit(true, m_pHost && m_pHost->IsStoreLoggedIn() ? 90.0f : 30.0f);
  else
    m_Player.SetTimeLimit(false, 0);
  m_bLyrics = 0;
  m_nLyricIndex = -1;
  if (!m_pLyrics) return;
  m_pLyrics->Reset();
  if (item->get_MediaType() == QMZ::Media::QMZ_MEDIATYPE_MP3) {
    // The cast is tested too, so an item that reports the MP3 type but is another class simply has
    // no lyrics.
    auto* mp3 = dynamic_cast<QMZ::Media::QMZ_MediaMP3*>(item);
    unsigned char* buffer = nullptr;
    int size = 0;
    if (mp3 && mp3->GetLDBLyricsBuffer(&buffer, size) == S_OK && buffer) {
      m_bLyrics = m_pLyrics->SetTag(buffer, size) != 0 ? 1 : 0;
      // The buffer belongs to the caller once GetLDBLyricsBuffer succeeds, so it is freed here
      // after SetTag has used it.
      delete[] buffer;
    }
  }
  // Store songs fetch their lyrics file from the store's lyrics server here
  // once the store is built.
}

// Stopped and changing mark the next playing notice as a new track. A pause does not, so resuming
// skips SetupNewTrack and keeps the loaded lyrics. Other states are logged and otherwise ignored.
LRESULT QMZ_PlayerWnd::OnPlayerState(WPARAM wp, LPARAM) {
  const int state = static_cast<int>(wp);
  plat::LogF(plat::LogLevel::Debug, "playerbar", "engine state %s", StateName(state));
  if (state == QMZP_PLAYSTATE_STOPPED) {
    if (m_pLyrics) m_pLyrics->Reset();
    m_bLyrics = 0;
    m_bNewTrack = 1;
    IdleSteps(state);
    return 0;
  }
  if (state == QMZP_PLAYSTATE_CHANGING) {
    if (m_pHost) m_pHost->UpdatePlayButtons(state);
    m_bNewTrack = 1;
    IdleSteps(state);
    return 0;
  }
  if (state != QMZP_PLAYSTATE_PLAYING) return 0;
  // The message's item may be gone: the engine's current item is read now.
  std::unique_ptr<QMZ_Media> item = CurrentItemCopy(m_Player);
  if (!item) return 0;
  if (m_pHost) m_pHost->UpdatePlayButtons(state);
  m_Player.SetMute(m_bMute != 0);
  if (m_bNewTrack) SetupNewTrack(item.get());
  // Mode 0 paints title and artist; any other value makes PaintTexts follow the lyrics view.
  m_nDisplayMode = m_bLyrics ? 2 : 0;
  if (m_bLyrics) {
    // Emptied so that the next position notice finds a different line and fills both rows again.
    m_strLyric1.clear();
    m_strLyric2.clear();
  }
  m_nCodecIcon = CodecIconOf(item->get_FileType());
  if (m_nCodecIcon < 0) {
    // A negative icon makes PaintInfo draw nothing, so the format values are just zeroed.
    m_nBitRate = m_nSampleRate = 0;
    m_nChannels = 0;
  } else {
    m_nChannels = ChannelsOf(item->get_Channel());
    m_nBitRate = item->get_BitRate();
    m_nSampleRate = item->get_SampleRate();
  }
  // Display lines: from the item, unless the list shows what plays.
  const int last_tree = m_pHost ? m_pHost->GetLastTree() : kPanePlaylistTree;
  QMZ_PlayRoadPane* pane = m_pHost ? m_pHost->GetPlayRoadPane() : nullptr;
  // The item's own texts are used if one of these holds. The test for a null pane is part of it,
  // so the loop below runs only with a real pane.
  const bool from_item = last_tree == kPanePlaylistTree || (last_tree == kPaneFolderTree && pane && !pane->IsFolderShown()) ||
                         IsStoreSong(item.get()) || (m_pHost && m_pHost->GetFocusPane() == kPaneDevice) || !pane;
  ShowItemTexts(item.get());
  if (!from_item) {
    // A copy is needed because SetSongText changes m_strTitle inside the loop, and later rows must
    // still be compared with the item's title. If several rows match, the last one decides the
    // texts.
    const std::string title_line = m_strTitle;
    for (int row = 0, n = pane->GetListRowCount(); row < n; ++row)
      if (EqualNoCase(pane->GetListText(row, 8), title_line)) SetSongText(pane->GetListText(row, 2), pane->GetListText(row, 3));
  }
  // Writes the engine's own volume back through SetVolume, which also puts the slider in line with
  // it.
  if (!m_bMute) SetVolume(m_Player.GetVolume());
  m_nDuration = item->get_Duration();
  m_nPosition = static_cast<int>(m_Player.GetPosition());
  if (m_PositionSlider.m_hWnd) {
    // The range is set before the position, since the slider may still have the 0..0 range from
    // IdleSteps.
    m_PositionSlider.SetRange(0, m_nDuration);
    m_PositionSlider.SendMessage(TBM_SETPOS, 1, m_nPosition);
  }
  RepaintArea(kTimeArea);
  RepaintArea(kTextArea);
  RepaintArea(kInfoArea);
  // Here the main window is told last, once the bar's texts and times are up to date.
  if (m_pMainWnd) m_pMainWnd->SendMessage(WM_QMZ_NOWPLAYING_CHANGED, CurrentItemParam(m_Player), state);
  return 0;
}

// Works in milliseconds for the lyrics and whole seconds for the display: 12.5 seconds become
// 12500 and 12. The thumb moves when the whole second differs from the stored one.
LRESULT QMZ_PlayerWnd::OnPlayerPosition(WPARAM, LPARAM) {
  const float seconds = m_Player.GetPosition();
  int ms = static_cast<int>(seconds * 1000.0f);
  if (ms < 0) ms = 0;
  // The notice comes every 200 ms; what shows changes once a second.
  const bool changed = ms / 1000 != m_nPosition;
  m_nPosition = ms / 1000;
  if (changed && m_PositionSlider.m_hWnd) m_PositionSlider.SendMessage(TBM_SETPOS, 1, m_nPosition);
  // View 0 shows the duration, which does not move with the position, so it needs no repaint.
  if (changed && m_nTimeView != 0) RepaintArea(kTimeArea);
  if (m_bLyrics && m_pLyrics) {
    int index = -1;
    // Looked up on every notice rather than once a second, so a line can change between two full
    // seconds.
    const std::string line = m_pLyrics->GetSyncLyrics(ms, index);
    if (line != m_strLyric1) {
      m_strLyric1 = line;
      m_nLyricIndex = index;
      // The second row shows the line after the current one, found by index instead of time.
      m_strLyric2 = m_pLyrics->GetSyncLyrics(index + 1);
      RepaintArea(kTextArea);
    }
  }
  return 0;
}

// Passes the error on unchanged and hands back the main window's answer, or 0 when there is none.
LRESULT QMZ_PlayerWnd::OnPlayError(WPARAM wp, LPARAM lp) {
  return m_pMainWnd ? m_pMainWnd->SendMessage(QMZ::Player::WM_QMZ_PLAY_ERROR, wp, lp) : 0;
}

// The engine's equalizer reports its band gains with 1029, which is also
// the sliders' position message: the bar has no equalizer sliders.
LRESULT QMZ_PlayerWnd::OnBandGain(WPARAM, LPARAM) { return 0; }

// ---- input ----

LRESULT QMZ_PlayerWnd::OnSliderScroll(WPARAM, LPARAM lp) {
  const HWND from = reinterpret_cast<HWND>(lp);
  // The null test matters because a slider without a window also has a null handle and would match
  // a notice that carries none.
  if (from && from == m_VolumeSlider.m_hWnd) {
    // Goes straight to the engine, as the slider already stands at the new place. Moving it also
    // ends a mute.
    m_Player.SetVolume(m_VolumeSlider.GetPos());
    MuteOff();
  } else if (from && from == m_PositionSlider.m_hWnd) {
    // The slider's range is the track's duration, so its place is already the position in the
    // engine's unit.
    m_Player.SetPosition(static_cast<float>(m_PositionSlider.GetPos()));
  }
  return 0;
}

void QMZ_PlayerWnd::OnLButtonDown(UINT flags, CPoint p) {
  if (m_pMainWnd) {
    // The point is relative to the bar, so it goes through screen coordinates to become relative
    // to the main window, as WM_LBUTTONDOWN requires of its receiver.
    CPoint at = p;
    ClientToScreen(&at);
    m_pMainWnd->ScreenToClient(&at);
    m_pMainWnd->PostMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(at.x, at.y));
  }
}

void QMZ_PlayerWnd::OnLButtonDblClk(UINT flags, CPoint p) {
  // A double click on the texts ends here even without lyrics, so the parent does not hear of it.
  if (CRect(kTextArea).PtInRect(p)) {
    if (m_bLyrics) {
      // Steps through title with the current line, current with next line, and the current line
      // alone, centred and split over two rows if too wide.
      m_nLyricsView = (m_nLyricsView + 1) % 3;
      RepaintArea(kTextArea);
    }
    return;
  }
  if (CRect(kTimeClickArea).PtInRect(p)) {
    // Steps through duration, position and time left, in the order TimeText reads them.
    m_nTimeView = (m_nTimeView + 1) % 3;
    RepaintArea(kTimeArea);
    return;
  }
  if (CWnd* parent = GetParent()) parent->PostMessage(WM_LBUTTONDBLCLK, flags, MAKELPARAM(p.x, p.y));
}

}  // namespace QMZ::Main
