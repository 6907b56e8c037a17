// The song-database popup (see QMZ_Device_B7Library_Dlg.h).
#include "QMZ_Device_B7Library_Dlg.h"

namespace QMZ::Main {

// The model is held by reference, so the caller keeps it alive until DoModal returns.
QMZ_Device_B7Library_Dlg::QMZ_Device_B7Library_Dlg(QMZ_DeviceLibraryProgress& model, CWnd* parent)
    : QMZ_Skin_PopupDialog(kTemplate, parent), m_Model(model), m_Progress(0) {}

QMZ_Device_B7Library_Dlg::~QMZ_Device_B7Library_Dlg() = default;

// The progress control gets its range, bitmaps and element sizes before Create, because its own
// size is read for the rectangle passed there.
BOOL QMZ_Device_B7Library_Dlg::OnInitDialog() {
  QMZ_Skin_PopupDialog::OnInitDialog();
  if (m_pCloseButton && m_pCloseButton->m_hWnd) m_pCloseButton->ShowWindow(SW_HIDE);
  CenterWindow();
  ReplaceWithSkinButton(kCancelID);
  m_Progress.SetRange(0, 100);
  m_Progress.SetPos(0);
  SetPopupRect(CRect(0, 0, kWidth, kHeight), true);
  // The applied size is remembered so that Refresh resizes the popup only when the model reports
  // another one.
  m_nShownWidth = kWidth;
  m_nShownHeight = kHeight;
  m_Progress.SetBitmap_DLL(kEmptyBitmap, kFilledBitmap);
  m_Progress.SetProgressCtrlInfo(kElementWidth, kElementHeight, kElementCount);
  m_Progress.Create(nullptr, WS_CHILD | WS_VISIBLE, CRect(CPoint(kProgressX, kProgressY), m_Progress.GetProgresSize()),
                    this, kProgressID);
  // The worker starts once the window exists.
  m_Model.Attach(m_hWnd);
  // Attach has already posted a refresh; this direct call fills the texts before the dialog is
  // first shown, and the posted one then finds little or nothing to change.
  Refresh();
  return TRUE;
}

// Snapshot also tells the model that the last change was taken, which lets a worker waiting in
// Changed go on. Each control is written only when its value differs, so frequent refreshes do not
// redraw unchanged parts.
void QMZ_Device_B7Library_Dlg::Refresh() {
  if (!m_hWnd) return;
  const QMZ_DeviceLibraryProgress::State s = m_Model.Snapshot();
  if (s.title != m_strShownTitle) {
    m_strShownTitle = s.title;
    SetTitle(s.title.c_str(), true);
  }
  // A zero or negative size leaves the popup as it is.
  if (s.width > 0 && s.height > 0 && (s.width != m_nShownWidth || s.height != m_nShownHeight)) {
    m_nShownWidth = s.width;
    m_nShownHeight = s.height;
    SetPopupRect(CRect(0, 0, s.width, s.height), true);
  }
  const struct {
    int id;
    const std::string& text;
  } texts[] = {{kItemID, s.item}, {kCountID, s.count}, {kPercentID, s.percent}};
  for (const auto& t : texts) {
    CString shown;
    GetDlgItemText(t.id, shown);
    if (std::string(shown) != t.text) SetDlgItemText(t.id, t.text.c_str());
  }
  if (m_Progress.m_hWnd && m_Progress.GetPos() != s.position) m_Progress.SetPos(s.position);
}

// Left empty so that Enter does not end the dialog while the worker still runs.
void QMZ_Device_B7Library_Dlg::OnOK() {}

// The base class is not called: the dialog stays open until the worker has stopped and posted
// WM_CLOSE.
void QMZ_Device_B7Library_Dlg::OnCancel() {
  // The worker stops at the next file and closes the popup.
  m_bCancel = 1;
  m_Model.Cancel();
}

BOOL QMZ_Device_B7Library_Dlg::OnCommand(WPARAM wp, LPARAM lp) {
  if (LOWORD(wp) == kCancelID && HIWORD(wp) == BN_CLICKED) {
    OnCancel();
    return TRUE;
  }
  return QMZ_Skin_PopupDialog::OnCommand(wp, lp);
}

LRESULT QMZ_Device_B7Library_Dlg::WindowProc(UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_QMZ_B7LIBRARY_REFRESH:
      Refresh();
      return 0;
    // The last state is shown before the dialog ends. IDOK is returned after a cancel too, so
    // callers learn of a cancel from the worker's flags and not from this code.
    case WM_CLOSE:
      Refresh();
      EndDialog(IDOK);
      return 0;
  }
  return QMZ_Skin_PopupDialog::WindowProc(message, wp, lp);
}

void UseSkinnedLibraryPopup() {
  SetLibraryPopupRunner([](HWND owner, QMZ_DeviceLibraryProgress& model) -> INT_PTR {
    QMZ_Device_B7Library_Dlg popup(model, owner ? CWnd::FromHandle(owner) : nullptr);
    return popup.DoModal();
  });
}

}  // namespace QMZ::Main
