/*
 * Holds the state of the transfer dialog apart from any window. The text and percentage setters
 * store under m_lock and then post a change message, on which the window redraws from a GetView
 * snapshot. OnInitDialog raises m_bReady, which the worker waits for, and OnCancel or OnClose
 * lowers it. Ending goes through EndDialog, which sets the m_ended event.
 */
#include "QMZ_Device/QMZ_TransDialog.h"

#include <algorithm>

#include "QMZ_Device/QMZ_DeviceHooks.h"
#include "plat/debug.h"
#include "plat/text.h"
#include "plat/window.h"
#include "device_strings.h"

namespace QMZ::Device {

QMZ_TransDialog::QMZ_TransDialog(HWND owner) : m_hOwner(owner) {}

// Posting does not wait for the window's thread, so a worker is not held up. With no window
// attached the values are just stored.
void QMZ_TransDialog::Changed() {
  // The window redraws from the stored values.
  if (const HWND hwnd = m_hWnd.load()) plat::PostMessage(hwnd, WM_QMZ_TRANSDIALOG_CHANGED, 0, 0);
}

void QMZ_TransDialog::SetTitle(const char* text) {
  {
    std::lock_guard lock(m_lock);
    m_strTitle = text ? text : "";
  }
  Changed();
}

void QMZ_TransDialog::SetMessage(const char* text) {
  {
    std::lock_guard lock(m_lock);
    m_strMessage = text ? text : "";
  }
  Changed();
}

void QMZ_TransDialog::SetStatus(const char* text) {
  {
    std::lock_guard lock(m_lock);
    m_strStatus = text ? text : "";
  }
  Changed();
}

void QMZ_TransDialog::SetPercent(int percent) {
  {
    std::lock_guard lock(m_lock);
    // A value outside the range is pulled in: 130 is stored as 100, -5 as 0.
    m_nPercent = std::clamp(percent, 0, 100);
  }
  Changed();
}

void QMZ_TransDialog::SetAutoClose(BOOL close) {
  std::lock_guard lock(m_lock);
  m_bAutoClose = close;
}

BOOL QMZ_TransDialog::GetAutoClose() {
  std::lock_guard lock(m_lock);
  return m_bAutoClose;
}

BOOL QMZ_TransDialog::GetReady() {
  std::lock_guard lock(m_lock);
  return m_bReady;
}

// With a window the close is left to that window's thread; without one the model ends here, on the
// caller's thread.
void QMZ_TransDialog::SendCloseMessage() {
  if (const HWND hwnd = m_hWnd.load())
    plat::PostMessage(hwnd, WM_CLOSE, 0, 0);
  else
    OnClose();
}

INT_PTR QMZ_TransDialog::DoModal() { return RunTransDialog(*this); }

BOOL QMZ_TransDialog::OnInitDialog() {
  {
    std::lock_guard lock(m_lock);
    m_strTitle = Str(9211);
    m_nPercent = 0;
    m_bReady = 1;
  }
  Changed();
  return TRUE;
}

// Ends the dialog only if auto close is set. Otherwise it stays up until staticDownloadProc is
// done and sends the close.
void QMZ_TransDialog::OnCancel() {
  bool end;
  {
    std::lock_guard lock(m_lock);
    m_bReady = 0;
    end = m_bAutoClose != 0;
  }
  if (end) EndDialog(QMZ_IDCANCEL);
}

void QMZ_TransDialog::OnClose() {
  {
    std::lock_guard lock(m_lock);
    m_bReady = 0;
  }
  EndDialog(QMZ_IDCANCEL);
}

LRESULT QMZ_TransDialog::OnTransProgress(const QMZ_TRANSDIALOG_PROGRESS* r) {
  if (!r) return 0;
  switch (r->type) {
    case 1:
      plat::OutputDebugString(plat::Format("Handle:%d, Progress: %d", static_cast<int>(reinterpret_cast<intptr_t>(m_hOwner)), 0));
      SetPercent(0);
      return 0;
    case 2:
      SetPercent(100);
      return 0;
    case 3:
      plat::OutputDebugString(plat::Format("Handle:%d, Progress: %u", static_cast<int>(reinterpret_cast<intptr_t>(m_hOwner)),
                                           r->current));
      // Widened before multiplying: 50,000,000 * 100 does not fit 32 bits. A zero total leaves the
      // percentage alone.
      if (r->total) SetPercent(static_cast<int>(static_cast<std::uint64_t>(r->current) * 100 / r->total));
      return 0;
    case 100:
      return GetReady();
    default:
      return 0;
  }
}

QMZ_TransDialog::View QMZ_TransDialog::GetView() {
  std::lock_guard lock(m_lock);
  View v;
  v.title = m_strTitle;
  v.message = m_strMessage;
  v.status = m_strStatus;
  v.percent = m_nPercent;
  v.ready = m_bReady;
  v.ended = m_ended.IsSet();
  return v;
}

bool QMZ_TransDialog::WaitEnded(DWORD ms) { return m_ended.Wait(ms) == plat::WAIT_OBJECT_0; }

// The code is stored before the event is set, so whoever wakes from WaitEnded reads the final
// value.
void QMZ_TransDialog::EndDialog(INT_PTR result) {
  {
    std::lock_guard lock(m_lock);
    m_nEndCode = result;
  }
  m_ended.Set();
}

INT_PTR QMZ_TransDialog::GetEndCode() {
  std::lock_guard lock(m_lock);
  return m_nEndCode;
}

}  // namespace QMZ::Device
