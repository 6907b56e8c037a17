#include <cstring>
#include <mutex>
#include <set>

#include "QMZ_Library/QMZ_Dialog_CommonProgress.h"
#include "plat/debug.h"
#include "res_text.h"

namespace QMZ::Dialog {

namespace {

using QMZ::Library::ResFormat;
using QMZ::Library::ResString;

// The dialogs whose jobs run now, for callers on other threads that hold a
// pointer (the CD exchange's owner): a pointer outside the set is one whose
// dialog has ended, and is not used.
struct Running {
  std::mutex lock;
  std::set<const void*> dialogs;
};
Running& TheRunning() {
  static auto* running = new Running();  // lives for the process
  return *running;
}

// Texts of the copier's records.
constexpr UINT IDS_COPY_DONE = 3326;
constexpr UINT IDS_DELETING = 9203;
constexpr UINT IDS_TRANSFER = 9211;
constexpr UINT IDS_FILE_OF = 9241;
constexpr UINT IDS_NO_FILE = 9282;
// The progress bar's pictures.
constexpr UINT kBarBackground = 23136;
constexpr UINT kBarElement = 23124;
// Posted by Hide: the dialog's thread hides the window.
constexpr UINT kHideMessage = WM_APP + 0x2A0;
// "The job could not be finished."
constexpr UINT IDS_JOB_FAILED = 5256;

// The record's text: one zero-terminated string at offset 8, never read
// past the record's 520 text bytes.
std::string RecordText(const QMZ_COPYDATA_PROGRESS& r) { return std::string(r.text, strnlen(r.text, sizeof r.text)); }

}  // namespace

IMPLEMENT_DYNAMIC(QMZ_Dialog_CommonProgress, QMZ_CommonProgressBase)

BEGIN_MESSAGE_MAP(QMZ_Dialog_CommonProgress, QMZ_CommonProgressBase)
  ON_WM_COPYDATA()
END_MESSAGE_MAP()

QMZ_Dialog_CommonProgress::QMZ_Dialog_CommonProgress(CWnd* parent)
    : QMZ_CommonProgressBase(IDD, parent), m_strButtonTitle(ResString(IDS_CANCEL)) {}

QMZ_Dialog_CommonProgress::~QMZ_Dialog_CommonProgress() = default;

unsigned QMZ_Dialog_CommonProgress::ShowThreadProgressDialog(CWnd* parent, ThreadFunction fn, void* data) {
  QMZ_Dialog_CommonProgress dialog(parent);
  {
    std::lock_guard lock(dialog.m_csLock);
    dialog.m_bTerminated = 0;
    dialog.m_pfnThread = fn;
    dialog.m_pData = data;
  }
  if (!dialog.m_thread.Create([&dialog] { return ThreadProgressDialogFunction(&dialog); }, true)) {
    plat::Log(plat::LogLevel::Error, "library", "the progress dialog's worker thread could not be started");
    return 0xFFFFFFFFu;
  }
  {
    std::lock_guard lock(TheRunning().lock);
    TheRunning().dialogs.insert(&dialog);
  }
  dialog.m_thread.Resume();
  dialog.DoModal();
  // The worker sees the end (and leaves its wait for a dialog that never
  // came up); it may use the dialog until it is joined.
  dialog.Terminate();
  dialog.m_thread.Join();
  {
    std::lock_guard lock(TheRunning().lock);
    TheRunning().dialogs.erase(&dialog);
  }
  std::lock_guard lock(dialog.m_csLock);
  return dialog.m_nResult;
}

bool QMZ_Dialog_CommonProgress::WithRunning(CDialog* dialog,
                                            const std::function<void(QMZ_Dialog_CommonProgress&)>& fn) {
  if (!dialog) return false;
  std::lock_guard lock(TheRunning().lock);
  if (!TheRunning().dialogs.count(dialog)) return false;
  fn(*static_cast<QMZ_Dialog_CommonProgress*>(dialog));
  return true;
}

unsigned QMZ_Dialog_CommonProgress::ThreadProgressDialogFunction(void* p) {
  if (!p) return 0;
  auto* dialog = static_cast<QMZ_Dialog_CommonProgress*>(p);
  dialog->m_evReady.Wait();
  unsigned result = 0;
  if (dialog->GetReady()) {
    ThreadFunction fn = nullptr;
    {
      std::lock_guard lock(dialog->m_csLock);
      fn = dialog->m_pfnThread;
    }
    try {
      result = fn ? fn(dialog) : 0;
    } catch (const std::exception& e) {
      plat::LogF(plat::LogLevel::Error, "library", "a progress job failed: %s", e.what());
      dialog->SetMessage(ResString(IDS_JOB_FAILED).c_str());
      result = 0;
    } catch (...) {
      plat::Log(plat::LogLevel::Error, "library", "a progress job failed");
      dialog->SetMessage(ResString(IDS_JOB_FAILED).c_str());
      result = 0;
    }
    bool close = false;
    {
      std::lock_guard lock(dialog->m_csLock);
      if (!dialog->m_bTerminated) dialog->m_strButtonTitle = ResString(IDS_CLOSE);
      // The button ends the dialog now, whatever the job left it: a disabled
      // one would keep the dialog open for ever (the dialog manager ignores
      // WM_CLOSE while its cancel button is disabled).
      dialog->m_bCancelEnabled = 1;
      close = dialog->m_bAutoClose == 1;
      // Ended before the button shows Close: a press of it ends the dialog
      // from the moment it can be seen. The dialog object outlives the
      // rest of this function (the dialog's end joins this thread).
      dialog->m_nResult = result;
      dialog->m_bWorkerEnded = true;
    }
    dialog->Update();
    if (HWND target = dialog->m_hPostTarget.load(); close && target) ::PostMessage(target, WM_CLOSE, 0, 0);
    return result;
  }
  std::lock_guard lock(dialog->m_csLock);
  dialog->m_nResult = result;
  dialog->m_bWorkerEnded = true;
  return result;
}

void QMZ_Dialog_CommonProgress::Terminate() {
  m_hPostTarget = nullptr;
  {
    std::lock_guard lock(m_csLock);
    m_bTerminated = 1;
  }
  m_evReady.Set();
}

bool QMZ_Dialog_CommonProgress::WorkerEnded() {
  std::lock_guard lock(m_csLock);
  return m_bWorkerEnded;
}

// ---- setters (any thread) ----

void QMZ_Dialog_CommonProgress::SetMessage(const char* text) {
  std::lock_guard lock(m_csLock);
  m_strMessage = text ? text : "";
}
void QMZ_Dialog_CommonProgress::SetStatus(const char* text) {
  std::lock_guard lock(m_csLock);
  m_strStatus = text ? text : "";
}
void QMZ_Dialog_CommonProgress::SetButtonTitle(const char* text) {
  std::lock_guard lock(m_csLock);
  m_strButtonTitle = text ? text : "";
}
void QMZ_Dialog_CommonProgress::SetProgressPos(int pos) {
  std::lock_guard lock(m_csLock);
  m_nProgressPos = pos;
}
void QMZ_Dialog_CommonProgress::SetProgressMax(int max) {
  std::lock_guard lock(m_csLock);
  m_nProgressMax = max;
}
void QMZ_Dialog_CommonProgress::EnableCancel(int enable) {
  std::lock_guard lock(m_csLock);
  m_bCancelEnabled = enable;
}
void QMZ_Dialog_CommonProgress::SetAutoClose(int autoClose) {
  std::lock_guard lock(m_csLock);
  m_bAutoClose = autoClose;
}
long QMZ_Dialog_CommonProgress::SetTitle(const char* title, bool repaint) {
  if (!title) return E_INVALIDARG;
  {
    std::lock_guard lock(m_csLock);
    m_strTitleSet = title;
    m_bTitleChanged = true;
  }
  if (repaint) Update();
  return S_OK;
}

void QMZ_Dialog_CommonProgress::Update() {
  // One refresh at a time: a refresh copies whatever is stored when it runs.
  if (m_bRefreshPending.exchange(true)) return;
  HWND target = m_hPostTarget.load();
  if (!target || !::PostMessage(target, WM_USER, 0, 0)) m_bRefreshPending = false;
}

void QMZ_Dialog_CommonProgress::Hide() {
  if (HWND target = m_hPostTarget.load()) ::PostMessage(target, kHideMessage, 0, 0);
}

int QMZ_Dialog_CommonProgress::IsTerminated() {
  std::lock_guard lock(m_csLock);
  return m_bTerminated;
}

int QMZ_Dialog_CommonProgress::GetReady() {
  std::lock_guard lock(m_csLock);
  return m_bReady;
}

QMZ_Dialog_CommonProgress::State QMZ_Dialog_CommonProgress::GetState() {
  std::lock_guard lock(m_csLock);
  State s;
  s.title = m_strTitleSet;
  s.message = m_strMessage;
  s.status = m_strStatus;
  s.button = m_strButtonTitle;
  s.pos = m_nProgressPos;
  s.max = m_nProgressMax;
  s.cancelEnabled = m_bCancelEnabled;
  s.autoClose = m_bAutoClose;
  s.terminated = m_bTerminated;
  s.ready = m_bReady;
  s.currentFile = m_nCurrentFile;
  return s;
}

// ---- the window (its own thread) ----

BOOL QMZ_Dialog_CommonProgress::OnInitDialog() {
  QMZ_CommonProgressBase::OnInitDialog();
  ReplaceWithSkinButton(IDCANCEL);
  if (CWnd* placeholder = GetDlgItem(IDC_PROGRESS)) {
    CRect r;
    placeholder->GetWindowRect(&r);
    ScreenToClient(&r);
    placeholder->DestroyWindow();
    // 51 elements of 8 x 9 pixels: a bar of 414 x 15.
    m_Progress.SetBitmap_DLL(kBarBackground, kBarElement);
    m_Progress.SetProgressCtrlInfo(8, 9, 51);
    m_Progress.Create("", WS_CHILD | WS_VISIBLE, CRect(r.TopLeft(), m_Progress.GetProgresSize()), this, IDC_PROGRESS);
  }
  if (QMZ::Controls::QMZ_Skin_Button* close = GetCloseButton(); close && close->m_hWnd) close->ShowWindow(SW_HIDE);
  SetText(IDCANCEL, ResString(IDS_CANCEL));
  {
    std::lock_guard lock(m_csLock);
    m_bReady = 1;
  }
  m_hPostTarget = m_hWnd;
  Update();
  m_evReady.Set();
  return TRUE;
}

void QMZ_Dialog_CommonProgress::SetText(int id, const std::string& text) {
  CWnd* item = GetDlgItem(id);
  if (!item) return;
  // The skinned button draws a title of its own; its window text follows.
  if (auto* skinned = dynamic_cast<QMZ::Controls::QMZ_Skin_Button*>(CWnd::FromHandlePermanent(item->m_hWnd))) {
    char title[256] = {};
    skinned->GetTitle(title, sizeof title);
    if (text != title) {
      skinned->SetTitle(text.c_str());
      skinned->Invalidate(TRUE);
    }
  }
  CString shown;
  item->GetWindowText(shown);
  if (std::string(shown) != text) item->SetWindowText(text.c_str());
}

void QMZ_Dialog_CommonProgress::Refresh() {
  m_bRefreshPending = false;
  State s;
  bool titleChanged = false;
  {
    std::lock_guard lock(m_csLock);
    if (!m_bReady) return;
    titleChanged = m_bTitleChanged;
    m_bTitleChanged = false;
  }
  s = GetState();
  if (titleChanged) QMZ_CommonProgressBase::SetTitle(s.title.c_str(), true);
  SetText(IDC_MESSAGE, s.message);
  SetText(IDC_STATUS, s.status);
  if (m_Progress.m_hWnd) {
    int lo = 0, hi = 0;
    m_Progress.GetRange(lo, hi);
    if (lo != 0 || hi != s.max) m_Progress.SetRange(0, s.max);
    if (m_Progress.GetPos() != s.pos) m_Progress.SetPos(s.pos);
  }
  if (CWnd* button = GetDlgItem(IDCANCEL)) {
    button->EnableWindow(s.cancelEnabled ? TRUE : FALSE);
    char shown[256] = {};
    button->GetWindowText(shown, sizeof shown);
    if (s.button != shown) {
      SetText(IDCANCEL, s.button);
      Invalidate(TRUE);
    }
  }
}

BOOL QMZ_Dialog_CommonProgress::PreTranslateMessage(MSG* msg) {
  if (msg->hwnd == m_hWnd && msg->message == WM_USER) {
    Refresh();
    return TRUE;
  }
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE &&
      (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd))) {
    OnCancel();
    return TRUE;
  }
  return QMZ_CommonProgressBase::PreTranslateMessage(msg);
}

LRESULT QMZ_Dialog_CommonProgress::WindowProc(UINT message, WPARAM wp, LPARAM lp) {
  // A refresh that reaches the window by another loop than the dialog's
  // own (a message box over it) is done here; WM_USER is also the dialog
  // manager's default-button query, which goes on to its answer.
  if (message == WM_USER && wp == 0 && lp == 0) Refresh();
  if (message == kHideMessage) {
    m_bHidden = true;
    ShowWindow(SW_HIDE);
    return 0;
  }
  // The modal loop shows the dialog once it is first idle, which may come
  // after a hide: the window is hidden again as soon as it shows.
  if (message == WM_SHOWWINDOW && wp && m_bHidden) PostMessage(kHideMessage);
  return QMZ_CommonProgressBase::WindowProc(message, wp, lp);
}

void QMZ_Dialog_CommonProgress::OnCancel() {
  SetFocus();
  ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
  bool keepOpen = false;
  {
    std::lock_guard lock(m_csLock);
    m_bTerminated = 1;
    keepOpen = m_bAutoClose != 1 && !m_bWorkerEnded;
  }
  // The job sees the cancel and ends; the user closes the dialog then.
  if (keepOpen) return;
  EndDialog(IDCANCEL);
}

BOOL QMZ_Dialog_CommonProgress::OnCopyData(CWnd*, COPYDATASTRUCT* data) {
  if (!data || data->dwData != 0 || data->cbData != sizeof(QMZ_COPYDATA_PROGRESS) || !data->lpData) {
    plat::LogF(plat::LogLevel::Warn, "library", "a progress record of %lu bytes (kind %lu) was ignored; 528 bytes of kind 0 expected",
               data ? static_cast<unsigned long>(data->cbData) : 0ul, data ? static_cast<unsigned long>(data->dwData) : 0ul);
    return FALSE;
  }
  QMZ_COPYDATA_PROGRESS record;
  std::memcpy(&record, data->lpData, sizeof record);
  const std::string text = RecordText(record);
  std::string message, status;
  bool setTexts = true;
  switch (record.code) {
    case QMZ_PROGRESS_SEARCHING: {
      message = "Now searching...";
      std::lock_guard lock(m_csLock);
      m_nCurrentFile = 0;
      break;
    }
    case QMZ_PROGRESS_FILE: {
      const int total = static_cast<int>(::GetWindowLongPtr(m_hWnd, GWLP_USERDATA));
      {
        std::lock_guard lock(m_csLock);
        m_nCurrentFile = static_cast<int>(record.value);
      }
      message = ResFormat("%s : %s", {ResString(IDS_TRANSFER), text});
      status = ResFormat(IDS_FILE_OF, {static_cast<long long>(record.value), static_cast<long long>(total)});
      break;
    }
    case QMZ_PROGRESS_DELETING:
      message = ResFormat("%s : %s", {ResString(IDS_DELETING), text});
      break;
    case QMZ_PROGRESS_CANCELLED:
      setTexts = false;
      break;
    case QMZ_PROGRESS_PERCENT: {
      setTexts = false;
      {
        std::lock_guard lock(m_csLock);
        m_nProgressPos = static_cast<int>(record.value);
      }
      if (m_Progress.m_hWnd) {
        m_Progress.SetPos(static_cast<int>(record.value));
        m_Progress.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
      }
      break;
    }
    case QMZ_PROGRESS_DONE: {
      message = ResString(IDS_COPY_DONE);
      const int total = static_cast<int>(::GetWindowLongPtr(m_hWnd, GWLP_USERDATA));
      if (total == GetState().currentFile) PostMessage(WM_CLOSE);
      break;
    }
    case QMZ_PROGRESS_NOFILE:
      message = "No File!";
      ::MessageBox(m_hWnd, ResString(IDS_NO_FILE).c_str(), ResString(IDS_TRANSFER).c_str(), MB_OK);
      break;
    default:
      break;
  }
  if (setTexts) {
    SetMessage(message.c_str());
    SetStatus(status.c_str());
    SetText(IDC_MESSAGE, message);
    SetText(IDC_STATUS, status);
  }
  UpdateWindow();
  return static_cast<BOOL>(Default());
}

}  // namespace QMZ::Dialog
