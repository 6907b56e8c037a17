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
#include "plat/shell_folder.h"

namespace QMZ::Main {
namespace {

constexpr char kSettingsKey[] = "Software\\Korvel\\Quil Studio";

// An open tag editor, reached through the library manager's forwarding
// calls (which do nothing once the editor has ended).
class ForwardedTagEditor : public QMZ_TagEditorTarget {
 public:
  explicit ForwardedTagEditor(CDialog* editor) : m_pEditor(editor) {}
  std::string GetFilePath() override { return QMZ::Library::QMZ_Manager::GetFilePath(m_pEditor); }
  void AddCandidate(const std::string& text, bool select) override {
    QMZ::Library::QMZ_Manager::ID3EditDialog_ADDItem(m_pEditor, text.c_str(), select ? 1 : 0);
  }
  void SetItem(int item, const std::string& text) override {
    QMZ::Library::QMZ_Manager::SetID3EditDialogItem(m_pEditor, item, text.c_str());
  }

 private:
  CDialog* m_pEditor;
};

}  // namespace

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
  QMZ_CdFacts& facts = *m_pCdFacts;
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
  m_bCdJob = true;
  m_pManager->ShowPlaylist_CDFiles(this, m_pCdEvent.get(), WM_QMZ_LIBRARY_NOTIFY, 100, tracks, 1);
  JoinWorker();
  m_bCdJob = false;
  m_pProgress = nullptr;
  ShowPlaylist(0);
  UpdateTotals();
  Invalidate();
  RedrawFooter();
  m_pFlags->cdArrival = true;
  m_pFlags->deviceChange = false;
  return true;
}

void QMZ_MainFrame_ContentsWnd::LookUpSelectedTrackInfo() {
  if (!m_pCdFacts || m_bCdJob) return;
  const int s = GetShownPlaylistIndex();
  std::vector<QMZ_LookupRow> rows;
  for (UINT k : GetSelectedKeys()) {
    const unsigned index = m_pManager->GetLibraryIndex(static_cast<unsigned>(s), k);
    if (index != QMZ::Library::QMZ_NONE) rows.push_back({static_cast<int>(k), index});
  }
  if (rows.empty()) return;
  m_LookupRows = rows;
  m_pCdEvent = std::make_unique<plat::Event>(true, false);
  m_bCdJob = true;
  m_pManager->ShowPlaylist_CDFiles(this, m_pCdEvent.get(), WM_QMZ_LIBRARY_NOTIFY, 101, static_cast<int>(rows.size()), 2);
  JoinWorker();
  m_bCdJob = false;
  m_pProgress = nullptr;
  m_LookupRows.clear();
  RefreshRow(-1);
}

LRESULT QMZ_MainFrame_ContentsWnd::OnLibraryNotify(WPARAM code, LPARAM lp) {
  // Without CD functions every report is answered and left.
  if (!m_pCdFacts) return 0;
  switch (code) {
    case 100:
      m_pProgress = reinterpret_cast<CDialog*>(lp);
      if (m_pCdFacts->StartDiscLookup(m_sCdPath.c_str())) return 0;  // its end comes as 4025 too
      StartCdLoad();
      return 0;
    case 101: {
      m_pProgress = reinterpret_cast<CDialog*>(lp);
      const std::vector<QMZ_LookupRow> rows = m_LookupRows;
      QMZ_CdFacts* facts = m_pCdFacts.get();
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
    case 102: case 103:
      return OnTagEditorNotify(code, lp);
    case 11: case 12:
      return OnRipReport(code, lp);
    case 1: case 2: case 3: case 99:
      StartCdLoad();
      return 0;
    default:
      return 0;
  }
}

LRESULT QMZ_MainFrame_ContentsWnd::OnTagEditorNotify(WPARAM code, LPARAM lp) {
  if (code == 102) {
    bool enabled = false;
    {
      QMZ::Util::QMZ_Ini ini(kSettingsKey);
      enabled = ini.bGraceNoteEnabled == 1;
    }
    if (!enabled) {
      Ask(5249, 5231, 8001);
      return E_FAIL;
    }
    auto* editorDialog = reinterpret_cast<CDialog*>(lp);
    SetServedDialog(editorDialog, -1);
    ForwardedTagEditor editor(editorDialog);
    return OnTagEditorSearch(*m_pCdFacts, editor, true);
  }
  auto* editorDialog = dynamic_cast<CDialog*>(m_pServedDialog);
  if (!editorDialog) return 0;
  ForwardedTagEditor editor(editorDialog);
  return OnTagEditorChoose(*m_pCdFacts, &editor, static_cast<int>(lp));
}

LRESULT QMZ_MainFrame_ContentsWnd::OnRipReport(WPARAM code, LPARAM lp) {
  HWND served = m_pServedDialog ? m_pServedDialog->GetSafeHwnd() : nullptr;
  if (!served) return 0;
  if (code == 12 && lp) {
    // A file in place (a failed one comes with no path and gets no tags).
    const std::string path = reinterpret_cast<const char*>(lp);
    if (!TagRipOutput(*m_pCdFacts, m_nServedMode, path))
      plat::LogF(plat::LogLevel::Warn, "contents", "no tags written into %s", path.c_str());
  }
  ::SendMessage(served, WM_QMZ_RIP_PROGRESS, code, lp);
  return 0;
}

LRESULT QMZ_MainFrame_ContentsWnd::OnOpenCdMessage(WPARAM, LPARAM) { return OpenAudioCd(); }

LRESULT QMZ_MainFrame_ContentsWnd::OpenAudioCd() {
  QMZ_TREEDLG* folders = FolderPanel();
  // A disc put in while a CD job runs waits for the user's next choice.
  if (!folders || m_bCdJob) return 0;
  QMZ_ShellTreeCtrl& tree = folders->GetTree();
  tree.ShowWindow(SW_HIDE);
  // The computer node, by the display name of the computer folder.
  std::string computerName;
  LPITEMIDLIST drives = nullptr;
  if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives))) {
    SHFILEINFO info{};
    if (SHGetFileInfo(reinterpret_cast<const char*>(drives), 0, &info, sizeof info, SHGFI_PIDL | SHGFI_DISPLAYNAME))
      computerName = info.szDisplayName;
    ILFree(drives);
  }
  HTREEITEM computer = computerName.empty() ? nullptr : folders->FindFolderChild(tree.GetRootItem(), computerName);
  bool audioCd = false;
  if (m_pCdFacts) {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      const std::string drive = std::string(1, letter) + ":";
      if (!CdDriveLetterOf(drive)) continue;
      const int index = m_pCdFacts->FindCDDrive(drive.c_str());
      if (index < 0 || m_pCdFacts->GetTrackCount(index, TRUE) < 1) continue;
      audioCd = true;
      // Its selection shows the CD (the folder panel's notice); the node
      // selected already (a playlist shown since) is shown again at once.
      if (HTREEITEM node = computer ? folders->FindFolderChildContaining(computer, drive) : nullptr) {
        if (tree.GetSelectedItem() == node)
          ShowFolder(folders->GetSelectedFolderPath(), FALSE);
        else
          tree.SelectItem(node);
        break;
      }
    }
  }
  if (!audioCd) {
    Ask(5218, 5219, 8001);
    m_pLibraryWnd->GetFooter().EnableRipButton(FALSE);
  }
  tree.ShowWindow(SW_SHOW);
  return 0;
}

void QMZ_MainFrame_ContentsWnd::StartCdLoad() {
  QMZ_CdFacts* facts = m_pCdFacts.get();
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
