// The transfer dialog: what a modal copy shows while its worker runs. This
// class is the dialog's state and behaviour; the window that shows it (a
// skinned popup with a message line, a status line, a progress bar and a
// Cancel button) is shown through the transfer-dialog runner
// (QMZ_DeviceHooks.h; UseSkinnedWindows sets the library's own) and reads
// the values from here.
//
// States: created -> ready (OnInitDialog) -> stopping (ready 0 after Cancel)
// -> ended (the worker's close, or Cancel once auto-close is set).
//
// Threads: the user-interface thread runs the dialog; the transfer worker
// calls the setters, GetReady, GetAutoClose, SetAutoClose, SendCloseMessage
// and OnTransProgress. Every member is guarded by the dialog's lock.
#pragma once
#include <atomic>
#include <mutex>
#include <string>

#include "plat/thread.h"
#include "plat/winuser.h"

namespace QMZ::Device {

// Sent to the dialog by a back end's progress sink; lParam points to the
// record.
constexpr UINT WM_QMZ_TRANSDIALOG_PROGRESS = 5474;
struct QMZ_TRANSDIALOG_PROGRESS {
  int type;        // 1 begin, 2 end, 3 progress, 100 "may I go on?"
  DWORD current;
  DWORD total;
};

// Posted to the dialog's window when what it shows changed (wParam 0,
// lParam 0): the window reads GetView and redraws.
constexpr UINT WM_QMZ_TRANSDIALOG_CHANGED = WM_APP + 5474;

class QMZ_TransDialog {
 public:
  explicit QMZ_TransDialog(HWND owner);
  virtual ~QMZ_TransDialog() = default;
  QMZ_TransDialog(const QMZ_TransDialog&) = delete;
  QMZ_TransDialog& operator=(const QMZ_TransDialog&) = delete;

  void SetTitle(const char* text);
  void SetMessage(const char* text);
  void SetStatus(const char* text);
  void SetPercent(int percent);  // clamped to 0-100
  void SetAutoClose(BOOL close);
  BOOL GetAutoClose();
  // 1 while the copy may go on.
  BOOL GetReady();
  // Asks the dialog to close: posts WM_CLOSE to its window, or ends a
  // window-less dialog.
  void SendCloseMessage();

  // Shows the dialog modally through the host's runner; the end code.
  INT_PTR DoModal();
  // The dialog is set up: the copy may start.
  virtual BOOL OnInitDialog();
  // Cancel button or Escape: the copy is asked to stop; the dialog ends
  // only once auto-close is set (the worker sets it when it has stopped).
  virtual void OnCancel();
  // WM_CLOSE or WM_DESTROY: stop and end.
  virtual void OnClose();
  // Message 5474; answers as the message's result.
  LRESULT OnTransProgress(const QMZ_TRANSDIALOG_PROGRESS* record);

  // For the window and for tests.
  struct View {
    std::string title, message, status;
    int percent = 0;
    BOOL ready = 0;
    BOOL ended = 0;
  };
  View GetView();
  // Waits until the dialog has ended; false after ms.
  bool WaitEnded(DWORD ms);
  void EndDialog(INT_PTR result);
  INT_PTR GetEndCode();

  // Set by the window that shows the dialog before OnInitDialog, cleared
  // when it is destroyed; read by the worker.
  std::atomic<HWND> m_hWnd{nullptr};
  HWND m_hOwner = nullptr;

 private:
  void Changed();

  std::mutex m_lock;
  BOOL m_bReady = 0;
  BOOL m_bAutoClose = 0;
  std::string m_strTitle, m_strMessage, m_strStatus;
  int m_nPercent = 0;
  INT_PTR m_nEndCode = 0;
  plat::Event m_ended{true, false};
};

}  // namespace QMZ::Device
