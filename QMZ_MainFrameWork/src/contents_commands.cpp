// The contents pane's commands: playlists, rows, the item clipboard, the
// search, and the messages that reach them.
#include <algorithm>
#include <cstdio>

#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_Device/QMZ_Dialog_CreateFolder.h"
#include "QMZ_MainFrame_ContentsWnd.h"
#include "QMZ_MainFrame_LibraryWnd.h"
#include "QMZ_Media/QMZ_Media.h"
#include "QMZ_TreeTabMenuWnd.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/shell.h"

namespace QMZ::Main {
namespace {

using QMZ::Library::QMZ_NONE;
using QMZ::Media::QMZ_Media;

std::string ResString(UINT id) { return QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(id); }

// CopySelectedItems and OnDropOnPlaylist leave out rows of these three types; CutSelectedItems
// makes no such test.
bool IsVideoOrPicture(int type) { return type == 18 || type == 19 || type == 20; }

// The commands of the main window's menus that the pane runs.
constexpr UINT kPaneCommands[] = {31000, 31001, 31002, 31003, 31005, 31007, 31008, 31012, 31015, 32001, 32002, 32003, 32004,
                                  32103, 32104, 32105, 32106, 32107, 32108, 32109, 32110, 32111, 32112, 32900, 32902};

}  // namespace

// The table holds the same ids as the switch in OnPaneCommand, so a new command has to go into
// both.
bool QMZ_MainFrame_ContentsWnd::IsPaneCommand(UINT id) {
  return std::find(std::begin(kPaneCommands), std::end(kPaneCommands), id) != std::end(kPaneCommands);
}

// True means the id belongs to the pane, not that something was done: 31001 with no playlist shown
// still returns true. The value of focus_pane matters for 32004 alone.
bool QMZ_MainFrame_ContentsWnd::OnPaneCommand(UINT id, int focus_pane) {
  // Delete works on the pane that has the focus: the playlists with the
  // playlist panel, the rows otherwise.
  if (id == 32004 && focus_pane == 1) {
    DeleteSelectedPlaylists();
    return true;
  }
  // With focus_pane 0 the same command deletes the selected folder. Any other value falls through
  // to the switch, where 32004 shares the row delete with 32900.
  if (id == 32004 && focus_pane == 0) {
    OnFolderDelete();
    return true;
  }
  switch (id) {
    case 31000: SelectAll(); return true;
    case 31001:
      // Renaming is offered only while a playlist (not the folder view) is shown.
      if (GetShownPlaylistIndex() > 0) RenameSelectedPlaylist();
      return true;
    case 31002: AddFolderToPlaylist(); return true;
    case 31003: AddFilesToPlaylist(); return true;
    case 31005: CreateNewPlaylist(); return true;
    case 31007: ShowID3EditDialog(); return true;
    case 31008: ShowPropertyDialog(); return true;
    case 31012: UpdateItemInfo(-1); return true;
    case 31015: ImportM3uPlaylist(); return true;
    case 32001: CutSelectedItems(); return true;
    case 32002: PasteItems(); return true;
    case 32003: CopySelectedItems(); return true;
    case 32004: case 32900: DeleteSelectedItems(); return true;
    case 32103: ShowLyricDeleteDialog(); return true;
    case 32104: ShowLyricDialog(); return true;
    case 32105: ShowLyricSearchDialog(); return true;
    case 32107: OnFolderRename(); return true;
    case 32108: CreateFolder(); return true;
    // The argument is the kind of operation that OnFolderPaste later hands to RunShellOperation.
    case 32109: OnFolderCutOrCopy(1); return true;
    case 32110: OnFolderCutOrCopy(2); return true;
    case 32111: OnFolderPaste(); return true;
    case 32112: OnFolderDelete(); return true;
    case 32106: ShowLyricAutoImportDialog(); return true;
    case 32902: DeleteSelectedPlaylists(); return true;
    default: return false;
  }
}

// ---- adding ----

void QMZ_MainFrame_ContentsWnd::AddFilesToPlaylist() {
  const UINT node = GetPlaylistIndexOfNode(nullptr);
  // The dialog needs a playlist to add to; -1 says that the node stands for none, and then it is
  // not opened.
  if (node != static_cast<UINT>(-1)) {
    const unsigned got = m_pManager->ShowAddFilesDialog(this, node);
    if (got != QMZ_NONE) {
      ShowPlaylist(got);
      SelectPlaylistNode(got, TRUE);
    }
  }
  // These three run on every path, also when no dialog was opened or it gave QMZ_NONE.
  UpdateTotals();
  RedrawFooter();
  SaveLibraryFile();
}

void QMZ_MainFrame_ContentsWnd::AddFolderToPlaylist() {
  // The index is passed on without a test for -1, unlike in AddFilesToPlaylist, because the dialog
  // may answer with a playlist it made for the folder.
  const unsigned got = m_pManager->ShowAddFolderDialog(this, GetPlaylistIndexOfNode(nullptr));
  if (got != QMZ_NONE) {
    // A playlist made for the folder needs its node first.
    if (!SelectPlaylistNode(got, FALSE)) RebuildPlaylistTree();
    ShowPlaylist(got);
    // Selected once more because a rebuild in between replaces the nodes the first call looked at.
    SelectPlaylistNode(got, TRUE);
    UpdateTotals();
    RedrawFooter();
  }
  SaveLibraryFile();
}

// QMZ_NONE goes in as the target, so no existing playlist is named. The tree is rebuilt before the
// selection, as the result may have no node yet.
void QMZ_MainFrame_ContentsWnd::ImportM3uPlaylist() {
  const unsigned got = m_pManager->ShowAddM3uFileDialog(this, QMZ_NONE);
  if (got != QMZ_NONE) {
    RebuildPlaylistTree();
    SelectPlaylistNode(got, TRUE);
    ShowPlaylist(got);
    UpdateTotals();
    RedrawFooter();
  }
  SaveLibraryFile();
}

// ---- playlists ----

void QMZ_MainFrame_ContentsWnd::CreateNewPlaylist() {
  // The proposal only fills the prompt. The name that comes back is checked again below, and each
  // refusal ends the command with a message instead of asking a second time.
  std::string name = ProposePlaylistName(m_pManager->m_PlaylistSet, ResString(1217));
  bool ok = false;
  // A set m_Prompt takes the place of the dialog. Both ways leave the user's text in name and the
  // answer in ok, so the checks below serve both.
  if (m_Prompt) {
    ok = m_Prompt(ResString(5248), ResString(1292), name);
  } else {
    QMZ::Dialog::QMZ_Dialog_CreateFolder dlg(m_hWnd);
    dlg.m_strTitle = ResString(5248);
    dlg.m_strLabel = ResString(1292);
    dlg.m_strValue = name;
    ok = dlg.DoModal() == IDOK;
    name = dlg.m_strValue;
  }
  if (!ok) {
    RedrawFooter();
    return;
  }
  if (name.empty()) {
    Ask(1236, 1238, 8001);
    return;
  }
  // Names have to stay unique: DeleteSelectedPlaylists finds the playlists of a multiple selection
  // by their names.
  if (m_pManager->m_PlaylistSet.Find(name.c_str()) != QMZ_NONE) {
    Ask(1293, 1238, 8001);
    return;
  }
  const unsigned index = m_pManager->InsertPlaylist(name.c_str());
  if (index == QMZ_NONE) {
    Ask(1294, 1238, 8001);
    return;
  }
  // The new playlist has no node until the tree is rebuilt, so selecting it has to come after.
  RebuildPlaylistTree();
  if (HTREEITEM node = SelectPlaylistNode(index, TRUE)) m_pLeftPane->GetPlaylistPanel().SetNodeImage(node, 1);
  RedrawFooter();
}

void QMZ_MainFrame_ContentsWnd::RenameSelectedPlaylist() {
  CTreeCtrl& tree = GetPlaylistTree();
  HTREEITEM sel = tree.GetSelectedItem();
  // Item data of -1 marks a node that stands for no playlist, so there is nothing to rename.
  if (!sel || tree.GetItemData(sel) == static_cast<DWORD_PTR>(-1)) return;
  // A tree control must have the focus before it can start editing a label.
  tree.SetFocus();
  tree.EditLabel(sel);
}

// With fewer than two selected nodes the caret's playlist is deleted after a question that names
// it; otherwise all selected ones go after a single question. The tree, the shown list and the
// totals are renewed only if the user agreed.
void QMZ_MainFrame_ContentsWnd::DeleteSelectedPlaylists() {
  QMZ_List_Dlg& panel = m_pLeftPane->GetPlaylistPanel();
  CTreeCtrl& tree = GetPlaylistTree();
  HTREEITEM caret = tree.GetSelectedItem();
  bool removed = false;
  if (panel.CountSelectedNodes() < 2) {
    const UINT index = caret ? static_cast<UINT>(tree.GetItemData(caret)) : static_cast<UINT>(-1);
    if (index != static_cast<UINT>(-1) && index < m_pManager->m_PlaylistSet.Count()) {
      if (Ask(1220, 1219, 1, m_pManager->m_PlaylistSet[index].m_sName) == IDOK) {
        m_pManager->RemovePlaylist(index, 0);
        removed = true;
      }
    }
  } else if (Ask(1218, 1219, 1) == IDOK) {
    // The names are collected before anything is removed, because each removal moves the indices
    // behind it: once playlist 2 is gone, the former 3 is 2. The loop below looks up the current
    // index for each name.
    std::vector<std::string> names;
    for (HTREEITEM n = panel.GetFirstSelectedNode(); n; n = panel.GetNextSelectedNode(n))
      names.push_back(std::string(tree.GetItemText(n)));
    for (const std::string& name : names) {
      const unsigned found = m_pManager->m_PlaylistSet.Find(name.c_str());
      // Playlist 0 belongs to the folder view and is never removed by a multiple selection.
      if (found != QMZ_NONE && found != 0) m_pManager->RemovePlaylist(found, 0);
    }
    removed = true;
  }
  if (removed) {
    // Playlist indices moved: keys on the clipboard no longer name their rows.
    m_pLibraryWnd->GetClipboard().OnPlaylistChanged(-1);
    m_nClipboardState = -1;
    m_nPlayingPlaylist = -1;
    // The position is taken before the rebuild, since the caret's node handle does not outlive it.
    const int position = GetPlaylistNodePosition(caret);
    RebuildPlaylistTree();
    // With fewer than two playlists left there is none besides playlist 0, so the list is emptied
    // and no node is selected.
    if (m_pManager->m_PlaylistSet.Count() < 2) {
      ShowPlaylist(static_cast<UINT>(-1));
    } else {
      // The shown list may name a playlist that moved: show the selection.
      ShowPlaylist(static_cast<UINT>(-1));
      // The selection returns to the place where the caret was; a negative position becomes the
      // first node.
      SelectPlaylistNodeAt(position < 0 ? 0 : position, TRUE);
      ShowSelectedPlaylist();
    }
    UpdateTotals();
    RedrawFooter();
  }
  SaveLibraryFile();
}

// ---- rows ----

void QMZ_MainFrame_ContentsWnd::DeleteSelectedItems() {
  // In a playlist only the entries are removed, while in the folder view (playlist 0) the files
  // themselves go to the trash. Both branches work from the keys gathered here, not from the
  // list's later state.
  const int s = GetShownPlaylistIndex();
  QMZ::Controls::QMZ_ListCtrl& list = GetListCtrl();
  if (s == -1 || list.GetSelectedCount() == 0) return;
  // This member takes the keys of the rows that stay, in list order. It is cleared again if the
  // deletion is refused, and by UpdateNowPlayingMark once a row is marked.
  m_RemainingKeys.clear();
  std::vector<UINT> selected;
  for (int r = 0; r < list.GetRowCount(); ++r) {
    if (list.GetItemSelected(static_cast<UINT>(r)))
      selected.push_back(list.GetFieldKey(r));
    else
      m_RemainingKeys.push_back(list.GetFieldKey(r));
  }
  // The highest key goes first, so that a removal cannot shift an entry still to be removed. With
  // keys 2 and 5 selected, 5 is removed and 2 still names its entry; the other way round, 5 would
  // name the entry after it.
  std::sort(selected.rbegin(), selected.rend());
  const int state = m_pHost ? m_pHost->GetPlayState() : 0;
  QMZ_Media* cur = m_pHost ? m_pHost->GetPlayingMedia() : nullptr;
  const int marked = list.GetCurPlayIndex();
  // The marked row's key is appended a second time with 1000 added, so key 7 ends the list as
  // 1007, next to a plain 7 if that row stays.
  if ((state == 3 || state == 2) && marked >= 0) m_RemainingKeys.push_back(list.GetFieldKey(marked) + 1000);
  // If the selection holds the row that is playing, the whole deletion is called off, not just
  // that row.
  if (cur && (state == 3 || state == 2)) {
    for (UINT k : selected) {
      auto* e = EntryOfKey(s, k);
      // The same file can stand in several rows, so the path alone is not enough: the key must
      // also be that of the marked row. Another row with the same file can be deleted.
      if (e && e->m_sPath == cur->get_FilePath() && marked >= 0 && list.GetFieldKey(marked) == k) {
        char text[4096];
        std::snprintf(text, sizeof text, "%s%s\n\n%s", FileStemOf(e->m_sPath).c_str(), FileExtOf(e->m_sPath).c_str(),
                      ResString(1289).c_str());
        AskText(text, ResString(9203), 0);
        m_RemainingKeys.clear();
        return;
      }
    }
  }
  if (s != 0) {
    if (Ask(1291, 1219, 1) == IDOK) {
      for (UINT k : selected) m_pManager->RemovePlaylistItem(static_cast<unsigned>(s), k);
      // The clipboard may hold keys of this playlist that no longer fit. If it gave them up, the
      // state goes back to -1 with it.
      m_pLibraryWnd->GetClipboard().OnPlaylistChanged(s);
      if (m_pLibraryWnd->GetClipboard().IsEmpty()) m_nClipboardState = -1;
      ShowPlaylist(static_cast<UINT>(s));
    }
  } else if (Ask(1290, 1219, 1) == IDOK) {
    bool any = false;
    for (UINT k : selected) {
      auto* e = EntryOfKey(0, k);
      if (!e) continue;
      // The entry leaves playlist 0 only after its file is gone. A file that stays is reported,
      // and the loop goes on with the next one.
      if (RecycleFile(e->m_sPath)) {
        m_pManager->RemovePlaylistItem(0, k);
        any = true;
      } else {
        char text[4096];
        std::snprintf(text, sizeof text, "%s\n%s %s", RowTitle(*e).c_str(), ResString(9203).c_str(),
                      ResString(9207).c_str());
        AskText(text, ResString(1219), 0);
      }
    }
    // Keys on the clipboard stay usable if no file was removed, so it is told only after a real
    // change.
    if (any) m_pLibraryWnd->GetClipboard().OnPlaylistChanged(0);
    ShowPlaylist(0);
  }
  // The player's queue is built from the rows now in the list, so this has to follow ShowPlaylist.
  RequeueFromPlayingRow();
  UpdateTotals();
  RedrawFooter();
}

// True means the file is gone, by trash or for good, and the caller may drop its entry. False
// covers both a failure and a user who said no.
bool QMZ_MainFrame_ContentsWnd::RecycleFile(const std::string& path) {
  auto trashed = m_Trash ? m_Trash(path) : plat::TrashFile(path);
  if (trashed) return true;
  // Only a missing trash leads on to the question about deleting for good. Any other error is
  // logged and the file is left where it is.
  if (trashed.error().code != ERROR_NOT_SUPPORTED) {
    plat::LogF(plat::LogLevel::Warn, "contents", "%s could not go to the trash: %s", path.c_str(),
               trashed.error().message.c_str());
    return false;
  }
  // No trash on the file's file system: deleting for good only when the
  // user says so.
  if (Ask(1296, 1219, 1, path) != IDOK) return false;
  if (auto gone = plat::DeleteFile(path); !gone.ok()) {
    plat::LogF(plat::LogLevel::Warn, "contents", "%s could not be deleted: %s", path.c_str(),
               gone.error().message.c_str());
    return false;
  }
  return true;
}

// ---- the item clipboard ----

void QMZ_MainFrame_ContentsWnd::CutSelectedItems() {
  // Cutting changes nothing in the playlist; the rows leave it in PasteItems. Each key is stored
  // with the library index it names now, which lets the paste notice later changes.
  const int s = GetShownPlaylistIndex();
  const std::vector<UINT> keys = GetSelectedKeys();
  if (s == -1 || keys.empty()) return;
  std::vector<UINT> indices;
  for (UINT k : keys) indices.push_back(m_pManager->GetLibraryIndex(static_cast<unsigned>(s), k));
  m_pLibraryWnd->GetClipboard().Set(s, QMZ_ItemClipboard::kMove, keys, indices);
  // The state is 0 after a cut, 1 after a copy and -1 when the clipboard is empty.
  m_nClipboardState = 0;
}

void QMZ_MainFrame_ContentsWnd::CopySelectedItems() {
  const int s = GetShownPlaylistIndex();
  const std::vector<UINT> selected = GetSelectedKeys();
  if (s == -1 || selected.empty()) return;
  std::vector<UINT> keys, indices;
  for (UINT k : selected) {
    auto* e = EntryOfKey(s, k);
    if (e && IsVideoOrPicture(QMZ_Media::GetFileType(e->m_sPath.c_str()))) continue;
    keys.push_back(k);
    indices.push_back(m_pManager->GetLibraryIndex(static_cast<unsigned>(s), k));
  }
  // A new copy replaces what was there, even when every row was left out.
  if (keys.empty()) {
    m_pLibraryWnd->GetClipboard().Clear();
    m_nClipboardState = -1;
    return;
  }
  m_pLibraryWnd->GetClipboard().Set(s, QMZ_ItemClipboard::kCopy, keys, indices);
  m_nClipboardState = 1;
}

void QMZ_MainFrame_ContentsWnd::PasteItems() {
  QMZ_ItemClipboard& clip = m_pLibraryWnd->GetClipboard();
  const int b = GetShownPlaylistIndex();
  // Rows cannot be pasted into the folder view, whose content comes from the disk, nor when no
  // list is shown.
  if (clip.IsEmpty() || b == 0 || b == -1) return;
  const int src = clip.GetSource();
  // Every key must still name the entry it named when it was cut or copied;
  // otherwise the clipboard is stale and nothing is touched.
  if (!clip.StillValid([&](UINT key) { return m_pManager->GetLibraryIndex(static_cast<unsigned>(src), key); })) {
    plat::LogF(plat::LogLevel::Warn, "contents", "the rows on the clipboard changed since they were taken: not pasted");
    clip.Clear();
    m_nClipboardState = -1;
    return;
  }
  const std::vector<UINT> keys = clip.GetKeys();
  // All rows are inserted before any is removed, because the source keys are still needed to find
  // the library indices.
  for (UINT k : keys)
    m_pManager->InsertPlaylistItem(static_cast<unsigned>(b), m_pManager->GetLibraryIndex(static_cast<unsigned>(src), k));
  // A move ends by taking the rows out of the source, highest key first as in DeleteSelectedItems,
  // and empties the clipboard. A copy stays there and can be pasted again.
  if (clip.GetMode() == QMZ_ItemClipboard::kMove) {
    std::vector<UINT> down = keys;
    std::sort(down.rbegin(), down.rend());
    for (UINT k : down) {
      m_RemainingKeys.clear();
      m_pManager->RemovePlaylistItem(static_cast<unsigned>(src), k);
    }
    clip.Clear();
    m_nClipboardState = -1;
  }
  m_RemainingKeys.clear();
  // The list is filled anew before the queue is rebuilt, so that the pasted rows are queued too.
  ShowPlaylist(static_cast<UINT>(b));
  RequeueFromPlayingRow();
  UpdateTotals();
  RedrawFooter();
}

// A drop always copies: the shown playlist keeps its rows and the clipboard is not used.
void QMZ_MainFrame_ContentsWnd::OnDropOnPlaylist(HTREEITEM node, const std::vector<UINT>& keys) {
  if (!node) return;
  const UINT b = GetPlaylistIndexOfNode(node);
  const int s = GetShownPlaylistIndex();
  // A node without a playlist gives -1, which as a UINT is larger than any count and so fails the
  // last test.
  if (static_cast<int>(b) == s || s < 0 || b >= m_pManager->m_PlaylistSet.Count()) return;
  for (UINT k : keys) {
    auto* e = EntryOfKey(s, k);
    if (!e) continue;
    const int type = QMZ_Media::GetFileType(e->m_sPath.c_str());
    if (type == 13 || IsVideoOrPicture(type)) continue;
    m_pManager->InsertPlaylistItem(b, m_pManager->GetLibraryIndex(static_cast<unsigned>(s), k));
  }
  SaveLibraryFile();
}

// Only the rows of the shown list are searched. The result is 0 with at least one hit, E_FAIL with
// none and E_INVALIDARG for a null text. An empty text is found in every value, so it selects each
// row that has an entry.
HRESULT QMZ_MainFrame_ContentsWnd::SearchLibrary(const char* text, int field) {
  if (!text) return E_INVALIDARG;
  QMZ::Controls::QMZ_ListCtrl& list = GetListCtrl();
  const int s = GetShownPlaylistIndex();
  const std::string needle = LowerAscii(text);
  int hits = 0;
  for (int r = 0; r < list.GetRowCount(); ++r) {
    // The old selection is taken off row by row, so it is lost even when nothing is found.
    list.SetItemState(r, 0, LVIS_SELECTED);
    auto* e = EntryOfKey(s, list.GetFieldKey(r));
    if (!e) continue;
    const std::string& value = field == 1 ? e->m_sArtist : field == 2 ? e->m_sTitle : e->m_sAlbum;
    if (LowerAscii(value).find(needle) != std::string::npos) {
      list.SetItemState(r, LVIS_SELECTED, LVIS_SELECTED);
      ++hits;
    }
  }
  if (hits > 0) {
    // The column follows the searched field: artist (1) is column 3, title (2) is column 2, and
    // any other value means the album in column 4.
    const int column = field == 1 ? 3 : field == 2 ? 2 : 4;
    list.SortSelectList(list.GetFieldList(), static_cast<UINT>(column), CString(text));
    list.UpdateList(-1);
    RedrawFooter();
    return 0;
  }
  // An empty list fails without a message.
  if (list.GetRowCount() > 0) Ask(5218, 0, 8001);
  return E_FAIL;
}

void QMZ_MainFrame_ContentsWnd::SelectAll() { GetListCtrl().SetSelectAll(); }

std::vector<std::pair<unsigned, int>> QMZ_MainFrame_ContentsWnd::SelectedLibraryPairs() const {
  std::vector<std::pair<unsigned, int>> pairs;
  const int s = GetShownPlaylistIndex();
  for (UINT k : GetSelectedKeys()) {
    const unsigned index = m_pManager->GetLibraryIndex(static_cast<unsigned>(s), k);
    // Only neighbours with the same library index are merged: 4, 4, 9, 4 becomes 4, 9, 4. Rows
    // without a library index are left out.
    if (index == QMZ_NONE || (!pairs.empty() && pairs.back().first == index)) continue;
    pairs.emplace_back(index, 0);
  }
  return pairs;
}

void QMZ_MainFrame_ContentsWnd::ShowLyricAutoImportDialog() {
  auto pairs = SelectedLibraryPairs();
  if (pairs.empty()) return;
  // The refresh gets -1 rather than one key, because the dialog may have changed several songs.
  if (m_pManager->ShowLyricAutoImportDialog(this, pairs) > 0) RefreshRow(-1);
}

void QMZ_MainFrame_ContentsWnd::ShowLyricDeleteDialog() {
  auto pairs = SelectedLibraryPairs();
  if (pairs.empty()) return;
  if (m_pManager->ShowLyricDeleteDialog(this, pairs) > 0) RefreshRow(-1);
}

// A negative key means that there is no row to edit. The key, not the row number, is kept across
// the dialog, and the row is looked up again afterwards.
void QMZ_MainFrame_ContentsWnd::ShowID3EditDialog() {
  const int key = GetSelectedRowKey();
  if (key < 0) return;
  const int changed =
      m_pManager->ShowID3EditDialog(this, static_cast<unsigned>(GetShownPlaylistIndex()), static_cast<unsigned>(key));
  // The editor it served through message 4025 has ended.
  m_pServedDialog = nullptr;
  if (changed == 0) return;
  HCURSOR before = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
  QMZ::Controls::QMZ_ListCtrl& list = GetListCtrl();
  // Drawing is held back while the row's cells are replaced. Turning it on again does not repaint
  // by itself, hence the RedrawItems call.
  list.SendMessage(WM_SETREDRAW, FALSE);
  RefreshRow(key);
  list.SendMessage(WM_SETREDRAW, TRUE);
  const int row = list.FindRowFromFieldKey(static_cast<UINT>(key));
  if (row >= 0) list.RedrawItems(row, row);
  ::SetCursor(before);
}

void QMZ_MainFrame_ContentsWnd::ShowPropertyDialog() {
  const int key = GetSelectedRowKey();
  if (key < 0) return;
  // The dialog reads the file again: its row shows what was read.
  if (m_pManager->ShowPropertyDialog(this, static_cast<unsigned>(GetShownPlaylistIndex()), static_cast<unsigned>(key)) !=
      0)
    RefreshRow(key);
}

void QMZ_MainFrame_ContentsWnd::ShowLyricDialog() {
  const int key = GetSelectedRowKey();
  if (key < 0) return;
  m_pManager->ShowLyricDialog(this, static_cast<unsigned>(GetShownPlaylistIndex()), static_cast<unsigned>(key));
}

void QMZ_MainFrame_ContentsWnd::ShowLyricSearchDialog() {
  const int key = GetSelectedRowKey();
  if (key < 0) return;
  if (m_pManager->ShowLyricSearchDialog(this, static_cast<unsigned>(GetShownPlaylistIndex()),
                                        static_cast<unsigned>(key)) != 0)
    RefreshRow(-1);
}

// The argument is ignored: the update covers the whole shown playlist, not just the selected rows.
void QMZ_MainFrame_ContentsWnd::UpdateItemInfo(int) {
  const int s = GetShownPlaylistIndex();
  if (s == -1) return;
  m_pManager->ShowPlaylist_Update(this, static_cast<unsigned>(s));
  RefreshRow(-1);
}

// ---- messages ----

LRESULT QMZ_MainFrame_ContentsWnd::OnListPlay(WPARAM wp, LPARAM lp) {
  // Both values are passed on, but OnPlayList does not use them and finds the starting row itself.
  OnPlayList(static_cast<int>(wp), static_cast<int>(lp));
  return 0;
}

LRESULT QMZ_MainFrame_ContentsWnd::OnListDelete(WPARAM, LPARAM) {
  DeleteSelectedItems();
  return 0;
}

LRESULT QMZ_MainFrame_ContentsWnd::OnFooterMessage(WPARAM, LPARAM) {
  // Sending to a player, ripping and the CD look-up wait for the device
  // pane and the CD view.
  return 0;
}


}  // namespace QMZ::Main
