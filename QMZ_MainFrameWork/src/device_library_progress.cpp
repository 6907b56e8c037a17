// The song-database popup's model and the headless popup (see
// QMZ_DeviceLibraryProgress.h).
#include <mutex>

#include "QMZ_DeviceLibraryProgress.h"
#include "plat/thread.h"
#include "plat/window.h"

namespace QMZ::Main {

QMZ_DeviceLibraryProgress::QMZ_DeviceLibraryProgress(std::string title) { m_State.title = std::move(title); }

// The flag is cleared before the window is stored, so a refresh left over from earlier does not
// hold up the first change. Storing the window releases WaitForWindow, and Changed then posts the
// first refresh.
void QMZ_DeviceLibraryProgress::Attach(HWND popup) {
  m_bRefreshPending = false;
  m_hWnd = popup;
  Changed();
}

// The end flag is set before the window is cleared: a worker that finds no window in WaitForWindow
// then also finds the flag and gives up instead of polling on.
void QMZ_DeviceLibraryProgress::Ended() {
  m_bEnded = true;
  m_hWnd = nullptr;
}

// Only a flag: the worker stops where it next asks IsCancelled.
void QMZ_DeviceLibraryProgress::Cancel() { m_bCancelled = true; }

// The flag is cleared before the state is copied. A change made after the copy then posts a new
// refresh; in the reverse order it could find the flag still set and go unshown.
QMZ_DeviceLibraryProgress::State QMZ_DeviceLibraryProgress::Snapshot() {
  m_bRefreshPending = false;
  std::lock_guard lock(m_Lock);
  return m_State;
}

// Called on the worker thread before it reports anything. False means that the popup ended without
// a window, so there is nobody to work for.
bool QMZ_DeviceLibraryProgress::WaitForWindow() {
  while (!m_hWnd.load()) {
    if (m_bEnded) return false;
    plat::Sleep(100);
  }
  return true;
}

void QMZ_DeviceLibraryProgress::Changed() {
  // Without a window the change is just kept in the state, where the first Snapshot finds it.
  const HWND hwnd = m_hWnd.load();
  if (!hwnd) return;
  // The worker keeps pace with the popup, so that the popup shows each
  // song and a cancel takes effect at the song shown: a change waits (at
  // most kPaceMs) until the popup has taken the one before.
  const std::uint64_t start = plat::GetTickCount64();
  while (m_bRefreshPending.load() && m_hWnd.load() && plat::GetTickCount64() - start < kPaceMs) plat::Sleep(1);
  // The exchange keeps at most one refresh in the queue. If the wait above ran out, the message
  // already queued will pick up this change as well, since it reads the latest state.
  if (!m_bRefreshPending.exchange(true)) plat::PostMessage(hwnd, WM_QMZ_B7LIBRARY_REFRESH, 0, 0);
}

// The lock is released before Changed, here and in the other setters: Changed may wait for a
// Snapshot, which needs the same lock.
void QMZ_DeviceLibraryProgress::SetTitle(const std::string& title) {
  {
    std::lock_guard lock(m_Lock);
    m_State.title = title;
  }
  Changed();
}

void QMZ_DeviceLibraryProgress::SetSize(int width, int height) {
  {
    std::lock_guard lock(m_Lock);
    m_State.width = width;
    m_State.height = height;
  }
  Changed();
}

void QMZ_DeviceLibraryProgress::SetItem(const std::string& text) {
  {
    std::lock_guard lock(m_Lock);
    m_State.item = text;
  }
  Changed();
}

void QMZ_DeviceLibraryProgress::SetCount(const std::string& text) {
  {
    std::lock_guard lock(m_Lock);
    m_State.count = text;
  }
  Changed();
}

void QMZ_DeviceLibraryProgress::SetPercentText(const std::string& text) {
  {
    std::lock_guard lock(m_Lock);
    m_State.percent = text;
  }
  Changed();
}

void QMZ_DeviceLibraryProgress::SetPosition(int position) {
  {
    std::lock_guard lock(m_Lock);
    // Clamped to the bar's range: -5 becomes 0 and 130 becomes 100.
    m_State.position = position < 0 ? 0 : (position > 100 ? 100 : position);
  }
  Changed();
}

// Posted and not sent, so the worker does not wait for the popup to close.
void QMZ_DeviceLibraryProgress::Close() {
  if (const HWND hwnd = m_hWnd.load()) plat::PostMessage(hwnd, WM_CLOSE, 0, 0);
}

namespace {

std::mutex g_RunnerLock;
LibraryPopupRunner& Runner() {
  static auto* runner = new LibraryPopupRunner();  // read until the process ends
  return *runner;
}

constexpr INT_PTR kEndOk = 1;      // IDOK
constexpr INT_PTR kEndCancel = 2;  // IDCANCEL
constexpr const char* kHeadlessClass = "QMZ_DeviceLibraryHeadlessPopup";
constexpr const char* kClosedProp = "QMZ_DeviceLibraryClosed";

LRESULT HeadlessProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Only a mark is set on the window. The default handling would destroy it while RunHeadless
  // still reads its properties.
  if (msg == WM_CLOSE) {
    plat::SetProp(hwnd, kClosedProp, reinterpret_cast<HANDLE>(1));
    return 0;
  }
  return plat::DefWindowProc(hwnd, msg, wp, lp);
}

// The popup without a face: the protocol of the real one (a window that
// exists while the worker runs and that WM_CLOSE ends) and nothing shown.
INT_PTR RunHeadless(QMZ_DeviceLibraryProgress& model) {
  // A window class can be registered only once under a name, while this function may run many
  // times.
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASS wc {};
    wc.lpfnWndProc = &HeadlessProc;
    wc.lpszClassName = kHeadlessClass;
    plat::RegisterClass(&wc);
  });
  HWND hwnd = plat::CreateWindowEx(0, kHeadlessClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!hwnd) {
    // Releases a worker that is waiting in WaitForWindow for a window that will not come.
    model.Ended();
    return kEndCancel;
  }
  model.Attach(hwnd);
  while (!plat::GetProp(hwnd, kClosedProp)) {
    MSG msg;
    while (plat::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // The state itself is not needed; taking it clears the pending flag, so the worker is not
      // slowed to one change per kPaceMs.
      if (msg.hwnd == hwnd && msg.message == WM_QMZ_B7LIBRARY_REFRESH) (void)model.Snapshot();
      plat::TranslateMessage(&msg);
      plat::DispatchMessage(&msg);
    }
    // Checked again because the messages just handled may have included WM_CLOSE; the wait is then
    // skipped.
    if (!plat::GetProp(hwnd, kClosedProp)) plat::WaitForMessage(50);
  }
  // The model forgets the window before it is destroyed, so later changes are not posted to a dead
  // handle.
  model.Ended();
  plat::RemoveProp(hwnd, kClosedProp);
  plat::DestroyWindow(hwnd);
  return kEndOk;
}

}  // namespace

// An empty runner brings back the headless popup.
void SetLibraryPopupRunner(LibraryPopupRunner runner) {
  std::lock_guard lock(g_RunnerLock);
  Runner() = std::move(runner);
}

INT_PTR RunLibraryPopup(HWND owner, QMZ_DeviceLibraryProgress& model) {
  LibraryPopupRunner runner;
  {
    // The runner is copied under the lock and called outside it, since the call lasts as long as
    // the popup is open.
    std::lock_guard lock(g_RunnerLock);
    runner = Runner();
  }
  if (runner) {
    const INT_PTR rc = runner(owner, model);
    // Repeated for any runner, so that one which returns without attaching a window still releases
    // the worker.
    model.Ended();
    return rc;
  }
  return RunHeadless(model);
}

}  // namespace QMZ::Main
