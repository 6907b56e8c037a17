/*
 * Turns the start mode, the user's answers and the workers' messages into state changes, texts and
 * bar positions for the view, while the manager does the reading, fetching and installing.
 * ReadLists has to succeed before Start, because Start chooses its path by asking the manager
 * which list still needs updating. The usual path runs from question to download to setup: OnYes
 * or Start begins the download, its completion message starts the setup, and the setup's
 * completion leads to FinishAndEnd. All endings pass through End, which lets one result through.
 */
#include "dlg_model.h"

#include "context.h"
#include "messages.h"
#include "paths.h"
#include "plat/debug.h"
#include "plat/text.h"
#include "ui.h"

namespace QMZ::LiveUpdate {

namespace {
// Results handed to EndDialog: 1 for the restart message, 2 for every other ending.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
}  // namespace

QMZ_LiveUpdateDlgModel::QMZ_LiveUpdateDlgModel(QMZ_LiveUpdateView* view)
    : m_pView(view), m_pManager(std::make_unique<QMZ_LiveUpdateManager>()) {}

QMZ_LiveUpdateDlgModel::~QMZ_LiveUpdateDlgModel() { Shutdown(); }

// The destructor calls this too, so one manager can get StopWorkers twice when the window has
// already shut the model down.
void QMZ_LiveUpdateDlgModel::Shutdown() {
  if (m_pManager) m_pManager->StopWorkers();
}

const std::string& QMZ_LiveUpdateDlgModel::GetTitle() const { return m_pManager->GetSetting()->m_sTitle; }

std::string QMZ_LiveUpdateDlgModel::GetHeaderLine(int line) const {
  // The pointer stays valid for the whole call because GetTitle returns a reference to the
  // setting's own string, not a temporary.
  const char* title = GetTitle().c_str();
  switch (m_nState) {
    case kQuestion:
      if (line == 0) return "필수 설치 프로그램";
      if (line == 1) return plat::Format("%s를 정상적으로 작동시키기 위해서는", title);
      if (line == 2) return "아래의 프로그램을 설치해야 합니다. 설치하시겠습니까?";
      return {};
    case kDownload:
      if (line == 0) return plat::Format("%s 라이브 업데이트", title);
      if (line == 1) return plat::Format("%s 파일을 전송중입니다.", title);
      return {};
    default:
      if (line == 0) return plat::Format("%s 라이브 업데이트", title);
      if (line == 1) return plat::Format("%s 파일을 업데이트 중입니다.", title);
      return {};
  }
}

// The first result wins. The flag is set before the view is called, so a call that comes back in
// from EndDialog finds it set and does nothing.
void QMZ_LiveUpdateDlgModel::End(int result) {
  if (m_bEnded) return;
  m_bEnded = true;
  m_pView->EndDialog(result);
}

// Any result of Finish other than S_OK leaves the dialog open and m_bEnded unset, so a later
// message can still end it.
void QMZ_LiveUpdateDlgModel::FinishAndEnd() {
  if (m_pManager->Finish(m_pView->GetWindow()) == S_OK) End(kIdCancel);
}

bool QMZ_LiveUpdateDlgModel::ReadLists() {
  QMZ_LiveUpdateManager& m = *m_pManager;
  std::string folder;
  if (m.CheckFoldersWritable(&folder) != S_OK) {
    QMZ_LiveUpdateUi::Current().Message(m_pView->GetWindow(),
                                        "The folder " + folder + " cannot be written, so " + GetTitle() +
                                            " cannot be updated. Nothing was fetched.",
                                        kCaptionList, kBoxError);
    FinishAndEnd();
    return false;
  }
  // List 0 may fail to read without stopping the run, while a failure of list 1 ends the attempt.
  // Each list is read before its installed versions, since those are looked up item by item.
  m.ReadConfig(0);
  m.ReadCurrentVersion(0);
  if (m.ReadConfig(1) != S_OK) {
    FinishAndEnd();
    return false;
  }
  m.ReadCurrentVersion(1);
  return true;
}

void QMZ_LiveUpdateDlgModel::Start(int mode) {
  QMZ_LiveUpdateManager& m = *m_pManager;
  HWND window = m_pView->GetWindow();
  // Only this mode removes the update folder: in Continue mode the running program may itself live
  // there.
  if (mode == qmz_liveupdate_appmode_First) {
    m.RemoveUpdateFolder();
    m.GetSetting()->RegisterFolder(1);
  }
  // Continue mode goes straight to the download and skips the question, even when list 0 still has
  // work.
  if (mode == qmz_liveupdate_appmode_Continue) {
    if (!m.IsNeedToUpdate(0) && !m.IsNeedToUpdate(1)) {
      FinishAndEnd();
      return;
    }
    ShowState(kDownload);
    m.DownStart(window);
    return;
  }
  // List 0 comes first and waits for the user's Yes before anything is fetched; work in list 1
  // alone starts without asking.
  if (m.IsNeedToUpdate(0)) {
    ShowState(kQuestion);
  } else if (m.IsNeedToUpdate(1)) {
    ShowState(kDownload);
    if (m.DownStart(window) != S_OK) FinishAndEnd();
  } else {
    FinishAndEnd();
  }
}

// m_nState is set before the view is told, because GetHeaderLine picks its texts by it when the
// window repaints.
void QMZ_LiveUpdateDlgModel::ShowState(int state) {
  m_nState = state;
  RefreshCheckBoxes();
  m_pView->ShowState(state);
}

// Module indexes 1 to 3 map to boxes 0 to 2, so index 2 sets box 1. A box without a supported item
// keeps its present setting, and if two items share an index the later one decides.
void QMZ_LiveUpdateDlgModel::RefreshCheckBoxes() {
  QMZ_LiveUpdateList supported;
  if (m_pManager->SupportedItems(0, &supported) != S_OK) return;
  const QMZ_LiveUpdateSetting& s = *m_pManager->GetSetting();
  for (const QMZ_LiveUpdateItem& item : supported.Items()) {
    if (item.m_nModuleIndex < 1 || item.m_nModuleIndex > 3) continue;
    m_pView->EnableCheckBox(item.m_nModuleIndex - 1, item.IsNeedToUpdate(0, s.m_nMethod, s.m_sDomain));
  }
}

void QMZ_LiveUpdateDlgModel::OnCheckBoxClicked() {
  bool all = true;
  // One unticked box is enough to disable Yes, and a box counts here whether or not it is enabled.
  for (int i = 0; i < 3; ++i) all = all && m_pView->IsCheckBoxTicked(i);
  m_pView->EnableYes(all);
}

void QMZ_LiveUpdateDlgModel::OnYes() {
  ShowState(kDownload);
  m_pManager->DownStart(m_pView->GetWindow());
}

void QMZ_LiveUpdateDlgModel::OnNo() { End(kIdCancel); }

// index must be 0 to 3, as the array access is unchecked. Equal text returns early, so frequent
// progress messages repaint only what changed.
void QMZ_LiveUpdateDlgModel::SetText(int index, std::string text) {
  std::string& shown = m_Texts[static_cast<std::size_t>(index)];
  if (shown == text) return;
  shown = std::move(text);
  m_pView->InvalidateText(index);
}

void QMZ_LiveUpdateDlgModel::ShowDownloadProgress(const std::string& path, int file_percent, unsigned number,
                                                  unsigned count, int total_percent) {
  SetText(0, FileNamePart(path));
  SetText(1, plat::Format("%d%%", file_percent));
  SetText(2, plat::Format("전체 : %u of %u", number, count));
  SetText(3, plat::Format("%d%%", total_percent));
  m_pView->SetProgress(0, file_percent);
  m_pView->SetProgress(1, total_percent);
}

void QMZ_LiveUpdateDlgModel::ShowSetupProgress(const std::string& target, int number, int count) {
  // The item that is starting counts as done: 1 of 3 shows 33, 3 of 3 shows 100. A count of zero
  // gives 0 instead of a division by zero.
  const int percent = count > 0 ? number * 100 / count : 0;
  SetText(0, target);
  // Setup reports no progress within a file, so the percentage and the file bar left over from the
  // download are cleared.
  SetText(1, "");
  SetText(2, plat::Format("전체 : %d of %d", number, count));
  SetText(3, plat::Format("%d%%", percent));
  m_pView->SetProgress(0, 0);
  m_pView->SetProgress(1, percent);
}

LRESULT QMZ_LiveUpdateDlgModel::OnMessage(UINT msg, WPARAM wp, LPARAM) {
  using namespace QMZ::HttpDown;
  // wp holds the sender's address, and its type depends on the message. Both casts are made up
  // front, but each pointer may be used only in the cases of its own sender.
  auto* downloader = reinterpret_cast<QMZ_HttpDown_File*>(wp);
  auto* runner = reinterpret_cast<QMZ_LiveUpdateSetupRunner*>(wp);
  switch (msg) {
    case WM_QMZ_HTTPDOWN_START:
    case WM_QMZ_HTTPDOWN_STOP:
    case WM_QMZ_HTTPDOWN_ERROR:
      return 0;
    case WM_QMZ_HTTPDOWN_COMPLETE:
      // Every file is checked before anything is written or installed.
      if (m_pManager->CheckDownloads() != S_OK) return 0;
      // Reached only when the check passed; a failed check also answers 0, but neither the run
      // value nor the setup follows.
      m_pManager->WriteRunValue();
      m_pManager->SetupStart(m_pView->GetWindow());
      return 0;
    case WM_QMZ_HTTPDOWN_READDATA:
    case WM_QMZ_HTTPDOWN_ONEFILESTART:
    case WM_QMZ_HTTPDOWN_ONEFILEEND:
      if (!wp) return E_FAIL;
      ShowDownloadProgress(downloader->GetCurrentTargetPath(), downloader->GetFilePercent(),
                           downloader->GetCurrentNo(), downloader->GetFileCount(), downloader->GetTotalPercent());
      return 0;
    case CM_QMZ_LIVEUPDATE_SETUP_START:
      if (!wp) return E_FAIL;
      ShowState(kSetup);
      return 0;
    case CM_QMZ_LIVEUPDATE_SETUP_COMPLETE:
      if (!wp) return E_FAIL;
      FinishAndEnd();
      return 0;
    case CM_QMZ_LIVEUPDATE_SETUP_STOP:
    case CM_QMZ_LIVEUPDATE_SETUP_ERROR:
    case CM_QMZ_LIVEUPDATE_SETUP_ONEFILE_END:
      return wp ? 0 : E_FAIL;
    case CM_QMZ_LIVEUPDATE_SETUP_ONEFILE_START:
      if (!wp) return E_FAIL;
      ShowSetupProgress(runner->GetCurrentItem().GetTargetPath(), runner->GetItemNo(), runner->GetItemCount());
      return 0;
    case CM_QMZ_LIVEUPDATE_CLOSE_PROGRAMS:
      // The manager's result goes back as the reply to the message.
      return m_pManager->CloseRunningPrograms(m_pView->GetWindow());
    case CM_QMZ_LIVEUPDATE_RESTART:
      End(kIdOk);
      return 0;
    default:
      return E_NOTIMPL;
  }
}

}  // namespace QMZ::LiveUpdate
