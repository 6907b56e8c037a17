// The transfer dialog's window (see device_windows.h).
#include "device_windows.h"

namespace QMZ::Device {

TransDialogWindow::TransDialogWindow(QMZ_TransDialog& model, CWnd* parent)
    : QMZ_Skin_PopupDialog(kTemplate, parent), m_Model(model) {}

TransDialogWindow::~TransDialogWindow() { Detach(); }

BOOL TransDialogWindow::OnInitDialog() {
  QMZ_Skin_PopupDialog::OnInitDialog();
  if (m_pCloseButton && m_pCloseButton->m_hWnd) m_pCloseButton->ShowWindow(SW_HIDE);
  ReplaceWithSkinButton(IDCANCEL);

  // The bar takes the placeholder's top-left corner and the size its
  // elements give.
  CPoint corner(15, 47 + m_nInframeTopMargin);
  if (CWnd* placeholder = GetDlgItem(kProgressID)) {
    CRect r;
    placeholder->GetWindowRect(&r);
    ScreenToClient(&r);
    corner = r.TopLeft();
    placeholder->DestroyWindow();
  }
  m_Progress.SetBitmap_DLL(kEmptyBitmap, kFilledBitmap);
  m_Progress.SetProgressCtrlInfo(kElementWidth, kElementHeight, kElementCount);
  // Asked for only after the bitmaps and the element layout are set, because the size depends on
  // them.
  const CSize size = m_Progress.GetProgresSize();
  m_Progress.Create(nullptr, WS_CHILD | WS_VISIBLE, CRect(corner, size), this, kProgressID);
  m_Progress.SetRange(0, 100);

  // From here on the model's changes reach this window; the copy may start.
  m_Model.m_hWnd = m_hWnd;
  m_bAttached = true;
  // Must follow the storing of the handle: this call makes the model ready, which releases the
  // worker, and its change message needs a window to go to.
  m_Model.OnInitDialog();
  Refresh();
  return TRUE;
}

// Reached from WM_DESTROY and again from the destructor; the flag turns the second call into a
// no-op. Ending a model that is still open also frees a worker waiting for the dialog to come up.
void TransDialogWindow::Detach() {
  if (!m_bAttached) return;
  m_bAttached = false;
  // A window going away stops the copy.
  m_Model.m_hWnd = nullptr;
  if (!m_Model.GetView().ended) m_Model.OnClose();
}

// Compares what is shown with one snapshot of the model and writes only the differences, so
// frequent progress messages do not redraw unchanged controls. The modal loop is ended from here
// too, on the window's own thread.
void TransDialogWindow::Refresh() {
  if (!m_hWnd) return;
  const QMZ_TransDialog::View v = m_Model.GetView();
  if (v.title != m_strShownTitle) {
    m_strShownTitle = v.title;
    SetTitle(v.title.c_str(), true);
  }
  CString text;
  GetDlgItemText(kMessageID, text);
  if (std::string(text) != v.message) SetDlgItemText(kMessageID, v.message.c_str());
  GetDlgItemText(kStatusID, text);
  if (std::string(text) != v.status) SetDlgItemText(kStatusID, v.status.c_str());
  if (m_Progress.m_hWnd && m_Progress.GetPos() != v.percent) m_Progress.SetPos(v.percent);
  if (v.ended) EndDialog(static_cast<int>(m_Model.GetEndCode()));
}

// Left empty so that Enter, which a dialog turns into OK, does not end it during a copy.
void TransDialogWindow::OnOK() {}

void TransDialogWindow::OnCancel() {
  m_Model.OnCancel();
  Refresh();
}

// Catches Escape before normal dialog handling, also when a child control has the focus.
BOOL TransDialogWindow::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE && m_hWnd &&
      (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd))) {
    OnCancel();
    return TRUE;
  }
  return QMZ_Skin_PopupDialog::PreTranslateMessage(msg);
}

LRESULT TransDialogWindow::WindowProc(UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_QMZ_TRANSDIALOG_CHANGED:
      Refresh();
      return 0;
    case WM_QMZ_TRANSDIALOG_PROGRESS:
      // lp is a pointer into the sender's memory, so the record has to stay alive until this
      // returns.
      return m_Model.OnTransProgress(reinterpret_cast<const QMZ_TRANSDIALOG_PROGRESS*>(lp));
    case WM_CLOSE:
      // The worker's close, or the window being closed: the copy stops and
      // the dialog ends.
      m_Model.OnClose();
      Refresh();
      return 0;
    case WM_DESTROY:
      Detach();
      break;
  }
  return QMZ_Skin_PopupDialog::WindowProc(message, wp, lp);
}

}  // namespace QMZ::Device
