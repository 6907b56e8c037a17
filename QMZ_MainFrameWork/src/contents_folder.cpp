// The contents pane's folder view: a folder's songs through playlist 0.
#include "QMZ_MainFrame_ContentsWnd.h"
#include "QMZ_MainFrame_LibraryWnd.h"
#include "QMZ_TREEDLG.h"
#include "plat/debug.h"

namespace QMZ::Main {

void QMZ_MainFrame_ContentsWnd::ShowFolder(const std::string& path, BOOL keep) {
  m_sCdPath.clear();
  const std::string folder = path.empty() && keep ? m_sShownFolder : path;
  m_pLibraryWnd->GetFooter().EnableRipButton(FALSE);
  m_pLibraryWnd->GetFooter().EnableCdButton(TRUE);
  m_pLibraryWnd->GetFooter().EnableRemoveButton(TRUE);
  if (!keep && !m_bDeviceChange) {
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
  m_pLibraryWnd->GetFooter().DisableListButtons();
  RedrawFooter();
  m_bDeviceChange = false;
}

}  // namespace QMZ::Main
