// The common progress dialog: one long job runs on a worker thread while a
// modal dialog (template 9002) shows a message line (9003), a status line
// (9004), a progress bar (in place of 9005) and one button (IDCANCEL: Cancel
// while the job runs, Close after it). It also takes the progress records
// that the photo and video copier sends as WM_COPYDATA.
//
// Threads. ShowThreadProgressDialog runs on a user-interface thread and
// returns when both the dialog and the worker have ended. The worker never
// touches a window: every setter, SetTitle included, stores its value under
// the dialog lock, and Update posts one refresh (WM_USER; at most one is
// pending at a time) that copies the values into the controls on the
// dialog's thread. The worker starts its job once the dialog is up; when the
// dialog ends without coming up (its template missing), the worker's wait
// ends too and the job does not run. The dialog lock is never held while
// waiting or while a window is called.
//
// A job knows that the user cancelled by IsTerminated. A worker that throws
// ends with result 0, as if it had returned. The object lives on the stack
// of ShowThreadProgressDialog; other threads that keep a pointer to it reach
// it only through WithRunning, which tells whether it still runs.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "QMZ_Controls/QMZ_Skin_Popup.h"
#include "QMZ_Controls/QMZ_Skin_ProgressCtrl.h"
#include "plat/framework.h"
#include "plat/thread.h"

namespace QMZ::Dialog {

// The progress record of the photo and video copier, sent with WM_COPYDATA
// (COPYDATASTRUCT dwData 0, cbData 528). Little-endian, no padding; the
// layout is what the copier sends and must not change.
#pragma pack(push, 1)
struct QMZ_COPYDATA_PROGRESS {
  std::uint32_t code;   // 5001 to 5007
  std::uint32_t value;  // file number (5002) or percentage (5005)
  // A zero-terminated text; with 5002 the first 260 bytes hold the file
  // name and the next 260 the destination path, each zero-terminated.
  char text[520];
};
#pragma pack(pop)
static_assert(sizeof(QMZ_COPYDATA_PROGRESS) == 528, "the copier sends 528 bytes");
static_assert(offsetof(QMZ_COPYDATA_PROGRESS, code) == 0, "code at byte 0");
static_assert(offsetof(QMZ_COPYDATA_PROGRESS, value) == 4, "value at byte 4");
static_assert(offsetof(QMZ_COPYDATA_PROGRESS, text) == 8, "text at byte 8");

// The record codes.
constexpr std::uint32_t QMZ_PROGRESS_SEARCHING = 5001;  // the copier scans the player
constexpr std::uint32_t QMZ_PROGRESS_FILE = 5002;       // a file's copy starts; value = its number from 1
constexpr std::uint32_t QMZ_PROGRESS_DELETING = 5003;   // the source is deleted after its copy (move)
constexpr std::uint32_t QMZ_PROGRESS_CANCELLED = 5004;  // the copy was cancelled
constexpr std::uint32_t QMZ_PROGRESS_PERCENT = 5005;    // value = percentage 0-100
constexpr std::uint32_t QMZ_PROGRESS_DONE = 5006;       // a file is done, and once more at the end
constexpr std::uint32_t QMZ_PROGRESS_NOFILE = 5007;     // nothing to copy

// The base the dialog is drawn by: the skinned popup.
using QMZ_CommonProgressBase = QMZ::Controls::QMZ_Skin_PopupDialog;

class QMZ_Dialog_CommonProgress : public QMZ_CommonProgressBase {
  DECLARE_DYNAMIC(QMZ_Dialog_CommonProgress)

 public:
  using ThreadFunction = unsigned (*)(QMZ_Dialog_CommonProgress* dialog);

  static constexpr UINT IDD = 9002;
  static constexpr int IDC_MESSAGE = 9003;
  static constexpr int IDC_STATUS = 9004;
  static constexpr int IDC_PROGRESS = 9005;  // the placeholder the bar replaces
  // Texts: the button while the job runs and after it.
  static constexpr UINT IDS_CANCEL = 5200;
  static constexpr UINT IDS_CLOSE = 1251;

  explicit QMZ_Dialog_CommonProgress(CWnd* parent = nullptr);
  ~QMZ_Dialog_CommonProgress() override;

  // Runs fn(dialog) on a new thread under the modal dialog; the worker's
  // result, or 0xFFFFFFFF when the thread cannot be made (no dialog shows).
  // data is the job's, read by the worker from m_pData.
  static unsigned ShowThreadProgressDialog(CWnd* parent, ThreadFunction fn, void* data);

  // Any thread. Each stores under the dialog lock; nothing shows until the
  // next refresh (Update).
  void SetMessage(const char* text);
  void SetStatus(const char* text);
  void SetButtonTitle(const char* text);
  void SetProgressPos(int pos);
  void SetProgressMax(int max);
  void EnableCancel(int enable);
  void SetAutoClose(int autoClose);
  // The dialog's title (a resource text); shown at the next refresh, which
  // repaint asks for.
  long SetTitle(const char* title, bool repaint = true) override;
  // Asks for a refresh: posts WM_USER unless one is pending already.
  void Update();
  // Hides the dialog, for a job that runs without a window to show it over:
  // the job, the copier's records and the dialog's end go on as when shown.
  // Posts a message that the dialog's thread serves.
  void Hide();
  // 1 once the user cancelled or the dialog ended.
  int IsTerminated();
  // 1 once the dialog is up.
  int GetReady();

  // What the dialog holds now, copied under the lock.
  struct State {
    std::string title, message, status, button;
    int pos = 0, max = 100;
    int cancelEnabled = 0, autoClose = 0, terminated = 0, ready = 0;
    int currentFile = 0;
  };
  State GetState();

  // Calls fn with the dialog when dialog is a progress dialog whose job
  // still runs, and answers true; false (fn not called) for null or for a
  // dialog that has ended. The dialog cannot end while fn runs. Any thread.
  static bool WithRunning(CDialog* dialog, const std::function<void(QMZ_Dialog_CommonProgress&)>& fn);

  void* m_pData = nullptr;  // the job's data

 protected:
  static unsigned ThreadProgressDialogFunction(void* dialog);

  BOOL OnInitDialog() override;
  void OnCancel() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT message, WPARAM wp, LPARAM lp) override;
  // A copier's progress record (see QMZ_COPYDATA_PROGRESS); a record of
  // another size or kind is ignored.
  virtual BOOL OnCopyData(CWnd* sender, COPYDATASTRUCT* data);
  afx_msg LRESULT HandleCopyData(WPARAM wp, LPARAM lp);
  DECLARE_MESSAGE_MAP()

 private:
  // Copies the stored values into the controls (the dialog's thread).
  void Refresh();
  void SetText(int id, const std::string& text);
  // The end of the dialog: the worker's wait ends, the job sees it.
  void Terminate();
  bool WorkerEnded();

  plat::CriticalSection m_csLock;  // guards everything below
  ThreadFunction m_pfnThread = nullptr;
  unsigned m_nResult = 0;
  int m_nCurrentFile = 0;
  int m_bTerminated = 0;
  int m_bReady = 0;
  bool m_bWorkerEnded = false;
  bool m_bHidden = false;  // the dialog's thread only: kept hidden once shown
  std::string m_strTitleSet;
  bool m_bTitleChanged = false;
  std::string m_strMessage;
  std::string m_strStatus;
  int m_nProgressPos = 0;
  int m_nProgressMax = 100;
  int m_bCancelEnabled = 0;
  int m_bAutoClose = 0;
  std::string m_strButtonTitle;

  std::atomic<bool> m_bRefreshPending{false};
  // The window the worker posts to: set when the dialog is up, cleared when
  // it ends.
  std::atomic<HWND> m_hPostTarget{nullptr};
  plat::Event m_evReady;  // set when the dialog is up, or has ended
  plat::Thread m_thread;
  QMZ::Controls::QMZ_Skin_ProgressCtrl m_Progress;
};

}  // namespace QMZ::Dialog
