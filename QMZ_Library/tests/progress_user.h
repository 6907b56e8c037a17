// Plays the user of a progress dialog from a second thread while a job runs
// on the test's thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "QMZ_Library/QMZ_Dialog_CommonProgress.h"
#include "dialog_test_util.h"
#include "plat/window.h"
#include "plat/window_input.h"

namespace dlgtest {

inline void Press(UINT vk) {
  plat::input::Key(vk, true);
  plat::input::Key(vk, false);
}

// A control's text, asked with a bound: the dialog's thread may have ended
// the job and stopped answering (it is joining the user's thread), and a
// plain send would then wait for ever. Empty when not answered in time.
inline std::string BoundedText(HWND window) {
  DWORD_PTR length = 0;
  if (!window || !plat::SendMessageTimeout(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 500, &length)) return {};
  // A late answer may still write into the buffer: on a time-out it is
  // left to the owner rather than freed under it.
  auto buffer = std::make_unique<char[]>(length + 1);
  DWORD_PTR got = 0;
  if (!plat::SendMessageTimeout(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(buffer.get()), SMTO_NORMAL,
                                500, &got)) {
    (void)buffer.release();
    return {};
  }
  return std::string(buffer.get(), got < length ? got : length);
}

inline std::string Text(HWND dlg, int id) { return BoundedText(::GetDlgItem(dlg, id)); }

// The progress dialog of the job, once it shows.
inline HWND ProgressWindow() {
  HWND found = nullptr;
  WaitFor([&] {
    HWND w = ::GetForegroundWindow();
    if (w && ::IsWindowVisible(w) && ::GetDlgItem(w, QMZ::Dialog::QMZ_Dialog_CommonProgress::IDC_STATUS)) found = w;
    return found != nullptr;
  });
  return found;
}

// Whether the dialog has taken the user's cancel, asked of the dialog
// object while its job runs (false once it has ended: the pointer is only
// compared then, never followed).
inline bool TookCancel(HWND dlg) {
  using QMZ::Dialog::QMZ_Dialog_CommonProgress;
  int terminated = 0;
  auto* dialog = static_cast<QMZ_Dialog_CommonProgress*>(CWnd::FromHandlePermanent(dlg));
  QMZ_Dialog_CommonProgress::WithRunning(dialog, [&](QMZ_Dialog_CommonProgress& d) { terminated = d.IsTerminated(); });
  return terminated != 0;
}

// Cancels the job as the user does, Esc on the button, and waits until the
// dialog has taken it (the key is only posted to the dialog's queue).
inline bool Cancel(HWND dlg) {
  ::SetFocus(::GetDlgItem(dlg, IDCANCEL));
  Press(VK_ESCAPE);
  return WaitFor([&] { return TookCancel(dlg); }, 20000);
}

// Closes a cancelled dialog with Esc once its job has ended.
inline bool CloseAfterCancel(HWND dlg) {
  return PressUntilGone(dlg, [] { Press(VK_ESCAPE); });
}

// Waits for the dialog, then does what the step says.
class User {
 public:
  explicit User(std::function<void(HWND)> step)
      : thread_([this, step] {
          HWND dlg = nullptr;
          WaitFor([&] { return stop_ || (dlg = ProgressWindow()) != nullptr; }, 20000);
          if (dlg && !stop_) step(dlg);
        }) {}
  ~User() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace dlgtest
