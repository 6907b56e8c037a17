// What the song-database worker shows in its progress popup, and the
// popup's answer (cancel): the model between the worker thread and the
// popup window (QMZ_Device_B7Library_Dlg), which only draws it.
//
// The protocol of a run: the user-interface thread makes the model with the
// popup's title, starts the worker and runs the popup modally
// (RunLibraryPopup). The popup calls Attach once its window exists; the
// worker waits for that (WaitForWindow, in 100 ms steps), writes its texts
// and bar position here, and ends the popup with Close, which posts
// WM_CLOSE to the window. Each change posts WM_QMZ_B7LIBRARY_REFRESH to the
// window; the popup answers it with Snapshot and redraws. At most one is
// pending: a change waits (at most kPaceMs) until the popup has taken the
// one before, so the worker keeps pace with what the user sees. The popup's
// cancel button calls Cancel; the worker polls IsCancelled between files.
//
// Threads: Attach, Ended, Cancel and Snapshot on the user-interface thread;
// the setters, WaitForWindow, IsCancelled and Close on the worker. All of it
// is locked; the worker never waits on the window for longer than kPaceMs.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "plat/winuser.h"

namespace QMZ::Main {

// Posted to the popup when the model changed (wParam 0, lParam 0).
constexpr UINT WM_QMZ_B7LIBRARY_REFRESH = WM_USER + 1157;

class QMZ_DeviceLibraryProgress {
 public:
  static constexpr std::uint64_t kPaceMs = 250;

  struct State {
    std::string title;
    std::string item;     // static text 1009: the current item
    std::string count;    // static text 1010: the count
    std::string percent;  // static text 1011: the percentage
    int position = 0;     // the bar, 0 to 100
    int width = 0;        // the popup's size when the worker set one, else 0
    int height = 0;
  };

  explicit QMZ_DeviceLibraryProgress(std::string title);
  QMZ_DeviceLibraryProgress(const QMZ_DeviceLibraryProgress&) = delete;
  QMZ_DeviceLibraryProgress& operator=(const QMZ_DeviceLibraryProgress&) = delete;

  // ---- the popup ----
  void Attach(HWND popup);
  // The modal loop has returned: there is no window any more.
  void Ended();
  void Cancel();
  // The state now; clears the pending refresh.
  State Snapshot();

  // ---- the worker ----
  // Waits in 100 ms steps until the window exists; false when the popup
  // ended without one.
  bool WaitForWindow();
  void SetTitle(const std::string& title);
  void SetSize(int width, int height);
  void SetItem(const std::string& text);
  void SetCount(const std::string& text);
  void SetPercentText(const std::string& text);
  void SetPosition(int position);
  bool IsCancelled() const { return m_bCancelled.load(); }
  // Posts WM_CLOSE to the window.
  void Close();

  HWND GetWindow() const { return m_hWnd.load(); }

 private:
  void Changed();

  std::mutex m_Lock;  // guards m_State
  State m_State;
  std::atomic<HWND> m_hWnd{nullptr};
  std::atomic<bool> m_bEnded{false};
  std::atomic<bool> m_bCancelled{false};
  std::atomic<bool> m_bRefreshPending{false};
};

// Runs the popup modally for the model until the worker closes it, and
// answers its end code. Without a host's runner: a window without a face (a
// message-only window of the calling thread) that takes WM_CLOSE; nothing
// is shown and nothing cancels. The host (the device pane) has
// QMZ_Device_B7Library_Dlg shown with UseSkinnedLibraryPopup
// (QMZ_Device_B7Library_Dlg.h). Set on the user-interface thread;
// an empty function restores the default.
using LibraryPopupRunner = std::function<INT_PTR(HWND owner, QMZ_DeviceLibraryProgress& model)>;
void SetLibraryPopupRunner(LibraryPopupRunner runner);
INT_PTR RunLibraryPopup(HWND owner, QMZ_DeviceLibraryProgress& model);

}  // namespace QMZ::Main
