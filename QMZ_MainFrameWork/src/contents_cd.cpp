// The contents pane's CD view: an audio CD's tracks through playlist 0, the
// CD-database look-up of selected files, and the 4025 exchange with the
// library manager's progress dialog. Each job runs on the pane's one worker
// while the progress dialog runs modally on the user-interface thread; the
// worker reports only to the dialog, and the user-interface thread shows
// the result once the dialog has ended (so nothing waits on the other).
#include "QMZ_CdViewJobs.h"
#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_Library/QMZ_Ini.h"
#include "QMZ_MainFrame_ContentsWnd.h"
#include "QMZ_MainFrame_LibraryWnd.h"
#include "plat/debug.h"
#include "plat/thread.h"
#include "QMZ_TREEDLG.h"

namespace QMZ::Main {

QMZ_CdFacts& QMZ_MainFrame_ContentsWnd::CdFacts() {
  if (!m_pCdFacts) m_pCdFacts = std::make_unique<QMZ_CdDriveFacts>();
  return *m_pCdFacts;
}

// Runs job on the worker; the progress dialog that asked for it ends when
// the job reports its end.
void QMZ_MainFrame_ContentsWnd::StartWorker(std::function<void()> job) {
  JoinWorker();
  m_Worker = std::thread(std::move(job));
}

void QMZ_MainFrame_ContentsWnd::JoinWorker() {
  if (m_Worker.joinable()) m_Worker.join();
}

bool QMZ_MainFrame_ContentsWnd::ShowCd(const std::string& path) {
  // A drive without tracks (or without a disc) lists like a folder.
  QMZ_CdFacts& facts = CdFacts();
  const int drive = facts.FindCDDrive(path.c_str());
  const int tracks = drive < 0 ? 0 : facts.GetTrackCount(drive, FALSE);
  m_pLibraryWnd->GetFooter().EnableRipButton(TRUE);
  m_pLibraryWnd->GetFooter().EnableCdButton(FALSE);
  m_pLibraryWnd->GetFooter().EnableRemoveButton(FALSE);
  if (tracks < 1) return false;
  m_pManager->RemovePlaylist(0, 1);
  m_pLibraryWnd->GetClipboard().OnPlaylistChanged(0);
  if (m_nPlayingPlaylist == 0) m_nPlayingPlaylist = -1;
  m_sCdPath = path;
  // Nothing reads playlist 0's entries while the worker writes them.
  ShowPlaylist(0);
  m_pCdEvent = std::make_unique<plat::Event>(true, false);
  // The dialog sends 4025 code 100 when it is up: the worker starts then.
  m_pManager->ShowPlaylist_CDFiles(this, m_pCdEvent.get(), WM_QMZ_LIBRARY_NOTIFY, 100, tracks, 1);
  JoinWorker();
  m_pProgress = nullptr;
  ShowPlaylist(0);
  UpdateTotals();
  Invalidate();
  RedrawFooter();
  m_bDeviceChange = false;
  return true;
}

void QMZ_MainFrame_ContentsWnd::LookUpSelectedTrackInfo() {
  const int s = GetShownPlaylistIndex();
  std::vector<QMZ_LookupRow> rows;
  for (UINT k : GetSelectedKeys()) {
    const unsigned index = m_pManager->GetLibraryIndex(static_cast<unsigned>(s), k);
    if (index != QMZ::Library::QMZ_NONE) rows.push_back({static_cast<int>(k), index});
  }
  if (rows.empty()) return;
  m_LookupRows = rows;
  m_pCdEvent = std::make_unique<plat::Event>(true, false);
  m_pManager->ShowPlaylist_CDFiles(this, m_pCdEvent.get(), WM_QMZ_LIBRARY_NOTIFY, 101, static_cast<int>(rows.size()), 2);
  JoinWorker();
  m_pProgress = nullptr;
  m_LookupRows.clear();
  RefreshRow(-1);
}

LRESULT QMZ_MainFrame_ContentsWnd::OnLibraryNotify(WPARAM code, LPARAM lp) {
  switch (code) {
    case 100:
      m_pProgress = reinterpret_cast<CDialog*>(lp);
      if (CdFacts().StartDiscLookup(m_sCdPath.c_str())) return 0;  // its end comes as 4025 too
      StartCdLoad();
      return 0;
    case 101: {
      m_pProgress = reinterpret_cast<CDialog*>(lp);
      const std::vector<QMZ_LookupRow> rows = m_LookupRows;
      QMZ_CdFacts* facts = &CdFacts();
      QMZ::Library::QMZ_Manager* manager = m_pManager.get();
      CDialog* progress = m_pProgress;
      void* event = m_pCdEvent.get();
      StartWorker([facts, manager, rows, progress, event] {
        QMZ_ProgressDialogReport report(progress, event);
        // Rows are rewritten by the user-interface thread after the dialog.
        LookUpTrackInfo(*facts, *manager, rows, report, [](int) {});
      });
      return 0;
    }
    case 1: case 2: case 3: case 99:
      StartCdLoad();
      return 0;
    default:
      return 0;
  }
}

void QMZ_MainFrame_ContentsWnd::StartCdLoad() {
  QMZ_CdFacts* facts = &CdFacts();
  QMZ::Library::QMZ_Manager* manager = m_pManager.get();
  const std::string path = m_sCdPath;
  CDialog* progress = m_pProgress;
  void* event = m_pCdEvent.get();
  StartWorker([facts, manager, path, progress, event] {
    QMZ_ProgressDialogReport report(progress, event);
    LoadCdTracks(*facts, *manager, path, report);
  });
}

}  // namespace QMZ::Main
