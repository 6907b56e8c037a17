// The contents pane's side of the playlist panel: the nodes, their
// selection and the renames.
#include "QMZ_Controls/QMZ_ListCtrl.h"
#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_MainFrame_ContentsWnd.h"
#include "QMZ_MainFrame_LibraryWnd.h"
#include "QMZ_TREEDLG.h"
#include "QMZ_TreeTabMenuWnd.h"
#include "QMZ_UserLastInfo.h"

namespace QMZ::Main {
namespace {

// Fills the playlist tree from the library's playlist set, translates between nodes and playlist
// indexes, applies renames, and stores and restores the last view. The item data of a node holds
// its playlist's index in the set, so sorting the nodes by name leaves the set's own order alone.
// Showing a playlist runs from the selected node through GetPlaylistIndexOfNode to ShowPlaylist.
// RebuildPlaylistTree deletes the nodes, so a handle taken before it is dead afterwards, and
// OnPlaylistRenamed selects again by index.
struct SortContext {
  const QMZ::Library::QMZ_PlaylistSet* set;
};

// The tree hands over the item data of two nodes, which are playlist indexes; one beyond the set
// compares as an empty name.
int ComparePlaylistNames(LPARAM a, LPARAM b, LPARAM ctx) {
  const auto* c = reinterpret_cast<const SortContext*>(ctx);
  const unsigned n = c->set->Count();
  const std::string& x = static_cast<unsigned>(a) < n ? (*c->set)[static_cast<unsigned>(a)].m_sName : std::string();
  const std::string& y = static_cast<unsigned>(b) < n ? (*c->set)[static_cast<unsigned>(b)].m_sName : std::string();
  return QMZ::Controls::QMZ_ListCtrl::CompareTextNoCase(x.c_str(), y.c_str());
}

}  // namespace

CTreeCtrl& QMZ_MainFrame_ContentsWnd::GetPlaylistTree() const {
  return m_pLeftPane->GetPlaylistPanel().GetTreeCtrl();
}

void QMZ_MainFrame_ContentsWnd::RebuildPlaylistTree() {
  if (!m_pLeftPane) return;
  CTreeCtrl& tree = GetPlaylistTree();
  if (!tree.m_hWnd) return;
  tree.SendMessage(WM_SETREDRAW, FALSE);
  // The playing node goes with the nodes; a rebuild does not restore it.
  m_pLeftPane->GetPlaylistPanel().SetPlayingNode(nullptr);
  tree.DeleteAllItems();
  const unsigned n = m_pManager->m_PlaylistSet.Count();
  // Playlist 0 gets no node: LoadLibraryFile puts the system playlist there in an empty set, and
  // SelectPlaylistNode reads 0 as no selection. A set of three gives nodes with data 1 and 2.
  for (unsigned i = 1; i < n; ++i) {
    HTREEITEM node = tree.InsertItem(m_pManager->m_PlaylistSet[i].m_sName.c_str(), 0, 0, TVI_ROOT, TVI_LAST);
    // The sort callback below receives this value, so it must be set before SortChildrenCB runs.
    tree.SetItemData(node, i);
  }
  SortContext ctx{&m_pManager->m_PlaylistSet};
  TVSORTCB sort{};
  sort.hParent = TVI_ROOT;
  sort.lpfnCompare = &ComparePlaylistNames;
  sort.lParam = reinterpret_cast<LPARAM>(&ctx);
  tree.SortChildrenCB(&sort);
  tree.SendMessage(WM_SETREDRAW, TRUE);
  tree.Invalidate();
}

// Returns the node that carries the index, or null when none does. With select set, a miss still
// moves the selection to the last node, so null does not mean that nothing changed; index 0 clears
// the selection even when select is FALSE.
HTREEITEM QMZ_MainFrame_ContentsWnd::SelectPlaylistNode(UINT index, BOOL select) {
  CTreeCtrl& tree = GetPlaylistTree();
  if (index == 0) {
    tree.SelectItem(nullptr);
    return nullptr;
  }
  HTREEITEM last = nullptr;
  for (HTREEITEM n = tree.GetRootItem(); n; n = tree.GetNextSiblingItem(n)) {
    if (tree.GetItemData(n) == index) {
      if (select) tree.SelectItem(n);
      return n;
    }
    last = n;
  }
  if (select && last) tree.SelectItem(last);
  return nullptr;
}

UINT QMZ_MainFrame_ContentsWnd::GetPlaylistIndexOfNode(HTREEITEM node) const {
  CTreeCtrl& tree = GetPlaylistTree();
  if (!node) node = tree.GetSelectedItem();
  if (!node) return static_cast<UINT>(-1);
  return static_cast<UINT>(tree.GetItemData(node));
}

int QMZ_MainFrame_ContentsWnd::GetPlaylistNodePosition(HTREEITEM node) const {
  CTreeCtrl& tree = GetPlaylistTree();
  int i = 0;
  for (HTREEITEM n = tree.GetRootItem(); n; n = tree.GetNextSiblingItem(n), ++i)
    if (n == node) return i;
  return -1;
}

// Counts in displayed order, unlike SelectPlaylistNode. A position past the end gives the last
// node: 5 among three nodes yields the third. Null comes back for a negative position or an empty
// tree.
HTREEITEM QMZ_MainFrame_ContentsWnd::SelectPlaylistNodeAt(int position, BOOL select) {
  if (position < 0) return nullptr;
  CTreeCtrl& tree = GetPlaylistTree();
  HTREEITEM at = nullptr;
  int i = 0;
  for (HTREEITEM n = tree.GetRootItem(); n; n = tree.GetNextSiblingItem(n), ++i) {
    at = n;
    if (i == position) break;
  }
  if (at && select) tree.SelectItem(at);
  return at;
}

int QMZ_MainFrame_ContentsWnd::GetSelectedPlaylistCount() const {
  return m_pLeftPane->GetPlaylistPanel().CountSelectedNodes();
}

void QMZ_MainFrame_ContentsWnd::ShowSelectedPlaylist() {
  const UINT index = GetPlaylistIndexOfNode(nullptr);
  if (index == static_cast<UINT>(-1) || static_cast<int>(index) == GetShownPlaylistIndex()) return;
  ShowPlaylist(index);
  // Totals are summed over the list's rows, so this must follow ShowPlaylist.
  UpdateTotals();
  Invalidate();
  m_pLibraryWnd->GetFooter().DisableListButtons();
  RedrawFooter();
  // No player is connected while the device pane is not part of the program.
  m_pLeftPane->GetPlaylistPanel().EnableSendToPlayerButton(FALSE);
}

void QMZ_MainFrame_ContentsWnd::OnPlaylistRenamed(HTREEITEM node, const std::string& start, const char* text) {
  const UINT index = GetPlaylistIndexOfNode(node);
  if (index == static_cast<UINT>(-1) || index >= m_pManager->m_PlaylistSet.Count()) return;
  switch (CheckPlaylistRename(m_pManager->m_PlaylistSet, index, start, text)) {
    case QMZ_RenameVerdict::Keep:
    case QMZ_RenameVerdict::SameItself:
      return;
    case QMZ_RenameVerdict::BadChars:
      Ask(1212, 1206, 8001);
      return;
    case QMZ_RenameVerdict::Taken:
      Ask(1211, 1213, 8001);
      return;
    case QMZ_RenameVerdict::Rename:
      break;
  }
  std::string& name = m_pManager->m_PlaylistSet[index].m_sName;
  // Compared while name still holds the old text; after the assignment the caption of the playing
  // playlist could no longer be recognised.
  if (name == m_sPlayingCaption) m_sPlayingCaption = text;
  name = text;
  RebuildPlaylistTree();
  SelectPlaylistNode(index, TRUE);
  if (m_pLibraryWnd) m_pLibraryWnd->Invalidate(FALSE);
}

std::string QMZ_MainFrame_ContentsWnd::GetFolderTreePath() const {
  QMZ_TREEDLG* folders = FolderPanel();
  return folders ? folders->GetFolderTreePath() : std::string();
}

HTREEITEM QMZ_MainFrame_ContentsWnd::SelectFolderTreePath(const std::vector<std::string>& parts) {
  QMZ_TREEDLG* folders = FolderPanel();
  if (!folders) return nullptr;
  bool fellBack = false;
  HTREEITEM node = folders->SelectFolderTreePath(parts, &fellBack);
  if (fellBack) m_pFlags->deviceChange = false;
  return node;
}

void QMZ_MainFrame_ContentsWnd::SaveLastView() {
  QMZ_UserLastInfo info;
  const int s = GetShownPlaylistIndex();
  if (s > 0) {
    info.sCMD = "1";
    info.nPLAYINDEX = s;
  } else {
    info.sCMD = s == 0 ? "0" : "-1";
    info.nPLAYINDEX = -1;
  }
  info.sTREENODE = GetFolderTreePath();
  info.Save();
}

void QMZ_MainFrame_ContentsWnd::RestoreLastView() {
  std::string kind, treeNode;
  int index = -1;
  {
    QMZ_UserLastInfo info;
    kind = info.sCMD;
    treeNode = info.sTREENODE;
    if (kind == "1") index = info.nPLAYINDEX;
  }
  QMZ_TREEDLG* folders = FolderPanel();
  if (kind == "0" && folders) {
    // The folder tree: the stored path, or the root for a path of one node.
    QMZ_ShellTreeCtrl& tree = folders->GetTree();
    tree.ShowWindow(SW_HIDE);
    std::vector<std::string> parts;
    // For A/B the first cut ends at 1 and from becomes 2; the search then finds no slash, so B is
    // taken to the end and the loop stops.
    if (treeNode.find('/') != std::string::npos) {
      for (std::size_t from = 0;;) {
        const std::size_t slash = treeNode.find('/', from);
        parts.push_back(treeNode.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
        if (slash == std::string::npos) break;
        from = slash + 1;
      }
    }
    if (parts.empty() || !SelectFolderTreePath(parts)) tree.SelectItem(tree.GetRootItem());
    tree.ShowWindow(SW_SHOW);
    return;
  }
  // The range test comes first, and a null node falls back to the first playlist, replacing the
  // last node that a failed SelectPlaylistNode has just selected.
  if (index < 1 || static_cast<unsigned>(index) >= m_pManager->m_PlaylistSet.Count() ||
      !SelectPlaylistNode(static_cast<UINT>(index), TRUE))
    SelectPlaylistNodeAt(0, TRUE);
  ShowSelectedPlaylist();
}

}  // namespace QMZ::Main
