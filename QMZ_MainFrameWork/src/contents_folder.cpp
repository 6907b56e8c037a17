// The contents pane's folder view: a folder's songs through playlist 0.
#include "QMZ_MainFrame_ContentsWnd.h"
#include "QMZ_MainFrame_LibraryWnd.h"
#include "QMZ_TREEDLG.h"
#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_Device/QMZ_Dialog_CreateFolder.h"
#include "QMZ_TreeTabMenuWnd.h"
#include "plat/debug.h"
#include "plat/path.h"

namespace QMZ::Main {

void QMZ_MainFrame_ContentsWnd::ShowFolder(const std::string& path, BOOL keep) {
  // Playlist 0 belongs to the CD job while its progress dialog runs (a
  // notice that arrives meanwhile is served by the dialog's loop).
  if (m_bCdJob) return;
  m_sCdPath.clear();
  const std::string folder = path.empty() && keep ? m_sShownFolder : path;
  QMZ_MainFrame_FooterWnd& footer = m_pLibraryWnd->GetFooter();
  if (m_pCdFacts && CdDriveLetterOf(folder) != 0) {
    // A CD drive shows its audio tracks, but only while the last device
    // event was a CD's; a drive without them lists like a folder (its
    // files), with the rip button left on.
    if (!m_pFlags->cdArrival) return;
    if (ShowCd(folder)) {
      m_sShownFolder = folder;
      return;
    }
  } else {
    footer.EnableRipButton(FALSE);
    footer.EnableCdButton(TRUE);
    footer.EnableRemoveButton(TRUE);
  }
  if (!keep && !m_pFlags->deviceChange) {
    // Playlist 0 is refilled: rows cut or copied from it are gone.
    m_pManager->RemovePlaylist(0, 1);
    m_pLibraryWnd->GetClipboard().OnPlaylistChanged(0);
    if (m_pLibraryWnd->GetClipboard().IsEmpty()) m_nClipboardState = -1;
    if (m_nPlayingPlaylist == 0) m_nPlayingPlaylist = -1;
    std::vector<std::string> files;
    // A CD drive's root lists the folder its disc is mounted on.
    const std::string listing = QMZ_TREEDLG::GetFolderListingPath(folder);
    if (!listing.empty()) m_pManager->GetFolderFiles(listing.c_str(), files, 0);
    plat::LogF(plat::LogLevel::Info, "contents", "folder %s: %zu songs", folder.c_str(), files.size());
    if (!files.empty()) m_pManager->ShowPlaylist_AddFiles(this, 0, files);
  }
  m_sShownFolder = folder;
  ShowPlaylist(0);
  UpdateTotals();
  Invalidate();
  footer.DisableListButtons();
  RedrawFooter();
  m_pFlags->cdArrival = true;
  m_pFlags->deviceChange = false;
}

// ---- folder operations on the folder panel's selected folder ----

QMZ_TREEDLG* QMZ_MainFrame_ContentsWnd::FolderPanel() const {
  return m_pLeftPane ? m_pLeftPane->GetFolderPanel() : nullptr;
}

std::string QMZ_MainFrame_ContentsWnd::GetSelectedFolderCaption() {
  QMZ_TREEDLG* folders = FolderPanel();
  if (!folders || !folders->GetTree().m_hWnd) return {};
  HTREEITEM node = folders->GetSelectedNode();
  return node ? std::string(folders->GetTree().GetItemText(node)) : std::string();
}

void QMZ_MainFrame_ContentsWnd::CreateFolder() {
  QMZ_TREEDLG* folders = FolderPanel();
  if (!folders || folders->GetSelectedFolderPath().empty()) return;
  std::string name;
  if (!PromptName(1213, name) || name.empty()) return;
  folders->CreateSubFolder(name.c_str());
}

void QMZ_MainFrame_ContentsWnd::OnFolderCutOrCopy(int kind) {
  QMZ_TREEDLG* folders = FolderPanel();
  if (!folders) return;
  const std::string& path = folders->GetSelectedFolderPath();
  // A virtual folder (the desktop without a folder, the computer) has no path.
  if (path.empty()) {
    Ask(kind == QMZ_FO_MOVE ? 1214 : 1215, 1213, 8001);
    return;
  }
  m_sFolderFrom = path;
  m_nFolderKind = kind;
  folders->SetPendingOperation(kind);
}

void QMZ_MainFrame_ContentsWnd::OnFolderPaste() {
  QMZ_TREEDLG* folders = FolderPanel();
  if (!folders || m_nFolderKind == QMZ_FO_NONE) return;
  const std::string to = folders->GetSelectedFolderPath();
  if (to.empty()) {
    Ask(1216, 1213, 8001);
    return;
  }
  folders->RunShellOperation(this, m_nFolderKind, 0, m_sFolderFrom, to, "");
  m_nFolderKind = QMZ_FO_NONE;
  folders->SetPendingOperation(QMZ_FO_NONE);
  m_sFolderFrom.clear();
}

void QMZ_MainFrame_ContentsWnd::OnFolderDelete() {
  QMZ_TREEDLG* folders = FolderPanel();
  if (!folders || folders->GetSelectedFolderPath().empty()) return;
  folders->RunShellOperation(this, QMZ_FO_DELETE, QMZ_FOF_ALLOWUNDO | QMZ_FOF_RENAMEONCOLLISION,
                             folders->GetSelectedFolderPath(), "", "");
  m_nFolderKind = QMZ_FO_NONE;
  m_sFolderFrom.clear();
}

void QMZ_MainFrame_ContentsWnd::OnFolderRename() {
  QMZ_TREEDLG* folders = FolderPanel();
  if (!folders || folders->GetSelectedFolderPath().empty()) return;
  const std::string from = folders->GetSelectedFolderPath();
  std::string name = plat::FileName(from);
  if (!PromptName(1213, name) || name.empty() || name == plat::FileName(from)) return;
  const std::string to = plat::Join(plat::Parent(from), name);
  const BOOL aborted = folders->RunShellOperation(this, QMZ_FO_RENAME, 0, from, to, "");
  m_nFolderKind = QMZ_FO_NONE;
  m_sFolderFrom.clear();
  if (aborted) return;
  // The renamed folder's node, among the children of the node selected
  // after the refresh (its parent).
  QMZ_ShellTreeCtrl& tree = folders->GetTree();
  if (HTREEITEM node = folders->FindFolderChild(tree.GetSelectedItem(), name)) {
    tree.SelectItem(node);
    ShowFolder(to, FALSE);
  }
}

bool QMZ_MainFrame_ContentsWnd::PromptName(UINT title_id, std::string& name) {
  const std::string title = QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(title_id);
  if (m_Prompt) return m_Prompt(title, std::string(), name);
  QMZ::Dialog::QMZ_Dialog_CreateFolder dlg(m_hWnd);
  dlg.m_strValue = name;
  if (dlg.DoModal() != IDOK) return false;
  name = dlg.m_strValue;
  return true;
}

}  // namespace QMZ::Main
