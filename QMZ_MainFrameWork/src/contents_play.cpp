// The contents pane's play road: the shown list handed to the player, the
// now-playing mark, the queue after deletions and pastes.
#include "QMZ_MainFrame_ContentsWnd.h"
#include "QMZ_MainFrame_LibraryWnd.h"
#include "QMZ_Media/QMZ_Media.h"
#include "QMZ_TreeTabMenuWnd.h"
#include "plat/debug.h"
#include "plat/file.h"

namespace QMZ::Main {
namespace {

using QMZ::Library::QMZ_NONE;
using QMZ::Media::QMZ_Media;

// For lists that were not handed to the player; after a handover the objects belong to the host
// and must not be deleted here.
void DeleteItems(MediaItems& items) {
  for (QMZ_Media* m : items) delete m;
  items.clear();
}

}  // namespace

// A missing file, a folder and an empty file all give 0, which the callers take as a sign to skip
// the row.
std::uint64_t QMZ_MainFrame_ContentsWnd::FileSize(const std::string& path) {
  auto info = plat::Stat(path);
  if (!info || info->is_directory()) return 0;
  return info->size;
}

// The player is stopped before the list is looked at, so it stays stopped if nothing can be
// played. Rows that cannot be played are left out of the queue.
void QMZ_MainFrame_ContentsWnd::OnPlayList(int, int) {
  if (!m_pHost || !m_pHost->IsPlayerAvailable()) return;
  m_pHost->SetDevicePlay(false);
  m_pHost->OnStop();
  m_pLibraryWnd->SetTouched(false);
  const int s = GetShownPlaylistIndex();
  if (s == -1) return;
  QMZ::Controls::QMZ_ListCtrl& list = GetListCtrl();

  // The selected row is the weakest choice: the row of the player's current media goes before it,
  // and a request to play from the top goes before both. With row 5 selected and the current media
  // in row 2, play starts at 2, or at 0 on such a request.
  int start = list.GetNextItem(-1, LVNI_SELECTED);
  if (QMZ_Media* cur = m_pHost->GetPlayingMedia()) {
    const int row = list.FindRowFromFieldKey(QMZ_MediaIdKey(cur->get_ID()));
    if (row >= 0 && row != start) start = row;
  }
  if (m_pHost->IsPlayFromTop()) start = 0;

  // A CD shown in the folder view plays its tracks by number; a playlist
  // shown since plays its own files (the CD path stays until the next
  // folder is chosen).
  const std::string cd_path = s == 0 ? m_sCdPath : std::string();
  MediaItems items;
  QMZ_Media* first = nullptr;
  const int rows = list.GetRowCount();
  for (int r = 0; r < rows; ++r) {
    const UINT k = list.GetFieldKey(r);
    if (m_pManager->GetLibraryIndex(static_cast<unsigned>(s), k) == QMZ_NONE) continue;
    std::string path;
    if (cd_path.empty()) {
      path = m_pManager->GetLibraryItem(static_cast<unsigned>(s), k).m_sPath;
      if (FileSize(path) == 0) continue;
    } else {
      char buf[4096];
      // Keys count from 0 and tracks from 1, so key 0 becomes Track01.cda. Nothing is put between
      // path and name, so cd_path has to end with its separator.
      std::snprintf(buf, sizeof buf, "%sTrack%02u.cda", cd_path.c_str(), k + 1);
      path = buf;
    }
    QMZ_Media* m = QMZ_Media::Instance_FilePath(path.c_str(), nullptr);
    if (!m) continue;
    // The ID carries the row's key and its playlist; UpdateNowPlayingMark takes both out again to
    // find the row.
    m->set_ID(QMZ_MakeMediaId(k, static_cast<unsigned>(s)));
    items.push_back(m);
    if (r == start) first = m;
  }
  // Without a usable starting row, because none was selected or its file was skipped, nothing is
  // played and the objects are freed here.
  if (!first) {
    DeleteItems(items);
  } else {
    m_pHost->PlayMediaList(items, first);
    // The host owns the objects now, so only the pointers are dropped.
    items.clear();
  }
  // The request to play from the top holds for one start only.
  m_pHost->SetPlayFromTop(false);
  MarkPlayingNode(s != 0);
}

void QMZ_MainFrame_ContentsWnd::MarkPlayingNode(bool from_playlist) {
  QMZ_List_Dlg& panel = m_pLeftPane->GetPlaylistPanel();
  CTreeCtrl& tree = panel.GetTreeCtrl();
  m_sPlayingCaption = from_playlist && tree.GetSelectedItem()
                          ? std::string(tree.GetItemText(tree.GetSelectedItem()))
                          : std::string();
  // The old node loses its image before the new one gets it. If both are the same node, the
  // reverse order would leave it unmarked.
  if (HTREEITEM old = panel.GetPlayingNode()) panel.SetNodeImage(old, 0);
  panel.SetPlayingNode(nullptr);
  if (from_playlist) {
    if (HTREEITEM sel = tree.GetSelectedItem()) {
      panel.SetNodeImage(sel, 1);
      panel.SetPlayingNode(sel);
    }
  }
}

HRESULT QMZ_MainFrame_ContentsWnd::UpdateNowPlayingMark(QMZ_Media* media, int state) {
  if (!media) return E_INVALIDARG;
  const UINT key = QMZ_MediaIdKey(media->get_ID());
  const int s = GetShownPlaylistIndex();
  QMZ::Controls::QMZ_ListCtrl& list = GetListCtrl();
  const int m = list.GetCurPlayIndex();
  const int n = list.FindRowFromFieldKey(key);
  const bool device_play = m_pHost && m_pHost->IsDevicePlay();
  if (!device_play) {
    // The ID is compared with the low 16 bits of the shown index. Media from another playlist
    // leaves the marks as they are.
    if (static_cast<int>(QMZ_MediaIdPlaylist(media->get_ID())) != (s & 0xFFFF)) return 0;
    auto* e = EntryOfKey(s, key);
    // After a deletion the same key can name another song, so the path has to agree as well.
    if (!e || e->m_sPath != media->get_FilePath()) return 0;
  }
  if (m >= 0) {
    if (auto* e = EntryOfKey(s, list.GetFieldKey(m))) {
      // The row marked so far gets the picture of its file type back before another row is marked.
      int kind = KindImageOfType(QMZ_Media::GetFileType(e->m_sPath.c_str()), e->m_bMissing != 0);
      list.SetCell(m, 1, QMZ::Controls::CELLTYPE_DOUBLE_IMAGE, &kind, 0);
      list.UpdateList(m);
    }
  }
  if (device_play) {
    QMZ_List_Dlg& panel = m_pLeftPane->GetPlaylistPanel();
    if (panel.GetPlayingNode()) panel.SetNodeImage(panel.GetPlayingNode(), 0);
    return 0;
  }
  // A row is marked in states 2 and 3, or in any state while the pane is untouched. A negative n
  // means the song has no row in the shown list.
  if ((state == 3 || state == 2 || !m_pLibraryWnd->IsTouched()) && n >= 0) {
    list.SetCellImageStatus(n, 1, QMZ::Controls::STATUS_IMAGE_CURPLAY);
    list.UpdateList(n);
    m_nPlayingPlaylist = s;
    m_nPlayingRow = n;
    m_RemainingKeys.clear();
  }
  return 0;
}

void QMZ_MainFrame_ContentsWnd::RequeueFromPlayingRow() {
  const int s = GetShownPlaylistIndex();
  if (s == -1 || !m_pHost) return;
  QMZ::Controls::QMZ_ListCtrl& list = GetListCtrl();
  const int marked = list.GetCurPlayIndex();
  MediaItems items;
  QMZ_Media* current = nullptr;
  // The queue starts at the marked row: with 10 rows and row 3 marked it takes 3 to 9. Without a
  // mark it takes all rows, and current stays null.
  for (int r = marked < 0 ? 0 : marked; r < list.GetRowCount(); ++r) {
    const UINT k = list.GetFieldKey(r);
    auto* e = EntryOfKey(s, k);
    if (!e || FileSize(e->m_sPath) == 0) continue;
    QMZ_Media* m = QMZ_Media::Instance_FilePath(e->m_sPath.c_str(), nullptr);
    if (!m) continue;
    m->set_ID(QMZ_MakeMediaId(k, static_cast<unsigned>(s)));
    items.push_back(m);
    if (r == marked) current = m;
  }
  m_pHost->SetNewMediaList(items, current);
  // As in OnPlayList, the objects have passed to the host and are not deleted.
  items.clear();
}

// The objects are only read, neither queued nor deleted, so they stay with the caller.
void QMZ_MainFrame_ContentsWnd::PlayVideoMedia(const MediaItems& list) {
  // The video popup belongs to the store's controller, which is not part of
  // the program yet: the files are named in the log.
  for (QMZ_Media* m : list)
    if (m) plat::LogF(plat::LogLevel::Info, "contents", "video to play: %s", m->get_FilePath().c_str());
}

}  // namespace QMZ::Main
