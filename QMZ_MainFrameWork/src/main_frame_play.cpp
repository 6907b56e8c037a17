// The main window's playback: the player bar, where lists play, the play
// commands and the playback messages.
#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_ImageView.h"
#include "QMZ_MainFrame.h"
#include "QMZ_PlayRouting.h"
#include "plat/debug.h"

namespace QMZ::Main {

using QMZ::Media::QMZ_Media;
using namespace QMZ::Player;

namespace {

// The player commands: previous, next, stop, play, pause, mute, volume down
// and up, play from the first row, repeat one, repeat all, shuffle, play the
// selection.
constexpr UINT kPlayCommands[] = {12029, 32301, 12030, 32302, 12031, 32306, 12032, 32303, 12033, 32304, 32305,
                                  32307, 32308, 32309, 32310, 32311, 32312, 32504};

}  // namespace

// OnPlayCommand asks this first, so a command id needs an entry in kPlayCommands as well as a case
// there; with the case alone it is returned as not handled.
bool QMZ_MainFrame::IsPlayCommand(UINT id) {
  for (UINT c : kPlayCommands)
    if (c == id) return true;
  return false;
}

// The bar stays in a local pointer until its window exists. On failure it is destroyed and
// m_pPlayerWnd is left as it was, which is why the other methods here test that pointer before
// using it.
void QMZ_MainFrame::CreatePlayerBar() {
  // The engine's own notices (its audio output set-up failing) are skinned
  // message boxes, shown on the thread that makes the engine: this one.
  QMZ_Player::SetMessageBoxHandler([](HWND owner, const char* text) {
    QMZ::Controls::QMZ_MessageBox::Show(owner, text, "", 8001, 0);
  });
  auto bar = std::make_unique<QMZ_PlayerWnd>(m_hWnd);
  bar->SetMainFrame(this, this);
  if (!bar->CreateBar(this, RECT{221, 0, 221 + QMZ_PlayerWnd::kWidth, QMZ_PlayerWnd::kHeight})) {
    plat::LogF(plat::LogLevel::Error, "main", "the player bar could not be created");
    return;
  }
  // CreateSpectrum reports success as 0, the two calls before it as true. A failure here is only
  // logged, and the bar is still shown and kept.
  if (!bar->CreateSkinButtons() || !bar->CreateSliders() || bar->CreateSpectrum() != 0)
    plat::LogF(plat::LogLevel::Error, "main", "the player bar's skin is incomplete");
  bar->ShowWindow(SW_SHOW);
  m_pPlayerWnd = std::move(bar);
}

void QMZ_MainFrame::InvalidatePlayerBar() {
  if (m_pPlayerWnd && m_pPlayerWnd->m_hWnd) m_pPlayerWnd->Invalidate(FALSE);
}

bool QMZ_MainFrame::IsPlayerAvailable() { return m_pPlayerWnd && m_pPlayerWnd->IsPlayerReady(); }

// Without a player bar the state reads as 0.
int QMZ_MainFrame::GetPlayState() { return m_pPlayerWnd ? m_pPlayerWnd->GetPlayState() : 0; }

QMZ_Media* QMZ_MainFrame::GetPlayingMedia() { return m_pPlayerWnd ? m_pPlayerWnd->GetCurrentMedia() : nullptr; }

// Without a play pane the answer is false, the same as when the library view is shown.
bool QMZ_MainFrame::IsStoreViewActive() { return m_pPlayPane ? !m_pPlayPane->IsLibraryViewShown() : false; }

// Buttons 12032 and 12033 are swapped so that one of them is visible. Only two states act: PLAYING
// shows 12033, CHANGING shows 12032. Any other state, paused included, changes nothing, so OnStop
// and the pause command pass CHANGING to bring the play button back.
void QMZ_MainFrame::UpdatePlayButtons(int state) {
  const bool playing = state == QMZP_PLAYSTATE_PLAYING;
  if (!playing && state != QMZP_PLAYSTATE_CHANGING) return;
  if (CWnd* play = GetDlgItem(12032)) play->ShowWindow(playing ? SW_HIDE : SW_SHOW);
  if (CWnd* pause = GetDlgItem(12033)) pause->ShowWindow(playing ? SW_SHOW : SW_HIDE);
}

// A paused song still counts as the one now playing. The lock is held until the return, so the
// engine cannot move to another item between fetching the current one and reading its path.
bool QMZ_MainFrame::IsNowPlaying(const std::string& path) {
  if (!m_pPlayerWnd) return false;
  QMZ_Player& player = m_pPlayerWnd->GetPlayer();
  QMZ_Player::Lock guard(player);
  const int state = player.GetPlayState();
  if (state != QMZP_PLAYSTATE_PLAYING && state != QMZP_PLAYSTATE_PAUSED) return false;
  QMZ_Media* current = player.GetCurrentMedia();
  return current && SamePlayPath(current->get_FilePath(), path);
}

// For audio, videos and pictures this method takes over the items: the list comes back empty, its
// items either handed to the engine or deleted after the switch. The caller must not use those
// pointers, or current, afterwards.
void QMZ_MainFrame::PlayMediaList(MediaItems& list, QMZ_Media* current) {
  const PlayKind kind = ClassifyMediaList(list, current);
  switch (kind) {
    case PlayKind::kNothing:
      return;
    case PlayKind::kAudio:
      // An engine without an audio output takes no items: they are released.
      if (!IsPlayerAvailable()) {
        plat::LogF(plat::LogLevel::Info, "main", "not played: the audio output could not be set up");
        break;
      }
      m_pPlayerWnd->SetPlaylist(list, current);
      list.clear();  // the engine owns the items now
      m_pPlayerWnd->Play();
      return;
    case PlayKind::kVideo:
      plat::LogF(plat::LogLevel::Info, "main", "not played: %s is a video, and this build has no video player",
                 current->get_FilePath().c_str());
      break;
    case PlayKind::kPicture: {
      // The paths are copied out because the items themselves are deleted below once the dialog
      // has closed.
      std::vector<std::string> paths;
      for (QMZ_Media* m : list) paths.push_back(m->get_FilePath());
      if (m_nEdition == 0) ShowPictures(paths);
      break;
    }
  }
  // Reached by each case that leaves the switch with break, when nobody else has taken the items.
  // The video case reads the path of current for its log line before this point.
  for (QMZ_Media* m : list) delete m;
  list.clear();
}

// Ownership works as in PlayMediaList, but the list is neither classified nor started: there is no
// call to Play here. Without a usable player the items are deleted.
void QMZ_MainFrame::SetNewMediaList(MediaItems& list, QMZ_Media* current) {
  if (IsPlayerAvailable()) {
    m_pPlayerWnd->SetNewPlaylist(list, current);
    list.clear();
    return;
  }
  for (QMZ_Media* m : list) delete m;
  list.clear();
}

// DoModal returns only when the dialog is closed, so callers are held up until then.
void QMZ_MainFrame::ShowPictures(const std::vector<std::string>& paths) {
  CImageViewDlg dlg(this);
  for (const std::string& p : paths) dlg.AddPath(p);
  dlg.DoModal();
}

// Sorts by file type: the two video types are only logged, pictures open in edition 0 alone, and
// whatever remains goes to the player, which is stopped first.
void QMZ_MainFrame::OpenDeviceFile(const char* path, int id) {
  const int kind = QMZ_Media::GetFileType(path);
  if (kind == QMZ::Media::QMZ_FILETYPE_QVX || kind == QMZ::Media::QMZ_FILETYPE_MPF) {
    plat::LogF(plat::LogLevel::Info, "main", "not played: %s is a video, and this build has no video player", path);
    return;
  }
  if (kind == QMZ::Media::QMZ_FILETYPE_SPF) {
    if (m_nEdition == 0) ShowPictures({path});
    return;
  }
  if (!m_pPlayerWnd) return;
  m_pPlayerWnd->Stop();
  m_pPlayerWnd->OpenAndPlay(path, id);
}

void QMZ_MainFrame::OnStop() {
  if (m_pPlayerWnd) m_pPlayerWnd->Stop();
  // Forgetting the last id lets the same song be started again. If id 57 was playing, OnPlayMedia
  // drops a second message for 57, but accepts it after a stop.
  m_nLastPlayMediaId = 0;
  UpdatePlayButtons(QMZP_PLAYSTATE_CHANGING);
}

void QMZ_MainFrame::PlaySelection() {
  if (!m_pPlayPane) return;
  if (m_pPlayPane->IsLibraryViewShown()) {
    m_pPlayPane->OnPlayList(-1, -1);
    return;
  }
  // The store view plays the store page's selection once the store is built.
  plat::LogF(plat::LogLevel::Info, "main", "the store's selected songs are not played: this build has no store");
}

// The result says whether the id is a player command, not whether anything happened: true comes
// back even when there is no bar. The first switch holds the commands that check for the player
// themselves or can do without it; those in the second use the bar directly and so come after the
// null test.
bool QMZ_MainFrame::OnPlayCommand(UINT id) {
  if (!IsPlayCommand(id)) return false;
  QMZ_PlayerWnd* bar = m_pPlayerWnd.get();
  switch (id) {
    case 12031: case 32306: OnStop(); return true;
    case 12032: case 32303:
      // This test also covers a missing bar, which the lines below dereference.
      if (!IsPlayerAvailable()) return true;
      m_bPlayFromTop = false;
      m_bDevicePlay = false;
      // A paused or resumable song is continued; only otherwise does the play command start the
      // selection.
      if (bar->GetPlayState() == QMZP_PLAYSTATE_PAUSED || bar->IsResumeFlag())
        bar->Play();
      else
        PlaySelection();
      return true;
    case 32309:
      m_bPlayFromTop = true;
      PlaySelection();
      return true;
    case 32504: PlaySelection(); return true;
    default: break;
  }
  if (!bar) return true;
  switch (id) {
    case 12029: case 32301: bar->Prev(); break;
    case 12030: case 32302: bar->Next(); break;
    case 12033: case 32304:
      bar->Pause();
      // CHANGING is passed because UpdatePlayButtons ignores the paused state.
      UpdatePlayButtons(QMZP_PLAYSTATE_CHANGING);
      break;
    case 32305: bar->OnMute(); break;
    case 32307: bar->VolumeDown(); break;
    case 32308: bar->VolumeUp(); break;
    case 32310: bar->OnRepeatOne(); break;
    case 32311: bar->OnRepeatAll(); break;
    case 32312: bar->OnShuffle(); break;
    default: break;
  }
  return true;
}

LRESULT QMZ_MainFrame::OnPlayError(WPARAM, LPARAM lp) {
  // A text the engine asks for (its audio library's errors) shows in either
  // edition, as the engine's own notice. Of other failures the Korean
  // edition tells only about store songs, which need the store.
  if (lp) {
    QMZ::Controls::QMZ_MessageBox::Show(this, QMZ_Player::PlayErrorText(lp).c_str(), "", 8001, 0);
  } else if (m_nEdition != 0) {
    QMZ::Controls::QMZ_MessageBox::Show(this, QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(6205).c_str(), "",
                                        8001, 0);
  }
  // The result is E_FAIL on every path, whether or not a box was shown.
  return E_FAIL;
}

// The message carries ownership of the item in wp: it is either deleted here or handed to the
// engine. The id in lp filters out repeats of the song started last.
LRESULT QMZ_MainFrame::OnPlayMedia(WPARAM wp, LPARAM lp) {
  auto* item = reinterpret_cast<QMZ_Media*>(wp);
  const unsigned id = static_cast<unsigned>(lp);
  if (id == m_nLastPlayMediaId || !IsPlayerAvailable()) {
    delete item;
    return 0;
  }
  m_nLastPlayMediaId = id;
  SetFocus();
  HCURSOR before = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
  m_pPlayerWnd->Stop();
  if (item) {
    // The vector holds just the pointer, so its end does not delete the item, which the engine
    // owns after SetPlaylist.
    MediaItems one{item};
    m_pPlayerWnd->SetPlaylist(one, item);
    m_pPlayerWnd->Play();
  }
  ::SetCursor(before);
  UpdatePlayButtons(QMZP_PLAYSTATE_PLAYING);
  return 0;
}

// Updates the playing mark in the pane. With wp 0 this happens only while the selected folder is
// the one remembered in m_sNowPlayingCaption; a non-zero wp forces the update and makes the
// selected folder the remembered one. A non-zero lp gives the state, and 0 means ask the engine.
LRESULT QMZ_MainFrame::OnNowPlayingChanged(WPARAM wp, LPARAM lp) {
  const std::string caption = m_pPlayPane ? m_pPlayPane->GetSelectedFolderCaption() : std::string();
  // Compares without regard to case, so "Jazz" equals "JAZZ". The cast to unsigned char is needed
  // because tolower is undefined for negative char values.
  auto same = [](const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
  };
  if (!same(caption, m_sNowPlayingCaption) && wp == 0) return 0;
  m_sNowPlayingCaption = caption;
  if (!m_pPlayerWnd) return E_FAIL;
  QMZ_Player& player = m_pPlayerWnd->GetPlayer();
  // The engine's item is used under its lock: its timer may move on.
  QMZ_Player::Lock guard(player);
  const int state = lp ? static_cast<int>(lp) : player.GetPlayState();
  QMZ_Media* current = player.GetCurrentMedia();
  if (!current) return E_FAIL;
  if (current->get_MediaType() == QMZ::Media::QMZ_MEDIATYPE_MUSICSTORE) return E_FAIL;  // no store manager
  return m_pPlayPane ? m_pPlayPane->UpdateNowPlayingMark(current, state) : 0;
}

// Shows the selected row's title and artist in the bar, but only while nothing is playing or
// paused, so a playing song's text is not overwritten. With no selected song the text is cleared.
LRESULT QMZ_MainFrame::OnShowSelectedSong(WPARAM, LPARAM) {
  const int state = GetPlayState();
  if (state == QMZP_PLAYSTATE_PLAYING || state == QMZP_PLAYSTATE_PAUSED || !m_pPlayerWnd) return 0;
  std::string title, artist;
  if (!m_pPlayPane || !m_pPlayPane->GetSelectedSongTexts(title, artist)) {
    m_pPlayerWnd->SetSongText({}, {});
    return E_FAIL;
  }
  m_pPlayerWnd->SetSongText(title, artist);
  // Posted, so it is handled after this method returns. Its zero wp means OnNowPlayingChanged
  // still applies its folder test.
  PostMessage(WM_QMZ_NOWPLAYING_CHANGED, 0, 0);
  return 0;
}

}  // namespace QMZ::Main
