// The name dialog's window (see device_windows.h).
#include "device_windows.h"

namespace QMZ::Dialog {

CreateFolderWindow::CreateFolderWindow(QMZ_Dialog_CreateFolder& model, CWnd* parent)
    : QMZ_Skin_PopupDialog(kTemplate, parent), m_Model(model) {}

CreateFolderWindow::~CreateFolderWindow() {
  // The model is held by reference and outlives this window, so its copy of the handle must not.
  m_Model.m_hWnd = nullptr;
}

BOOL CreateFolderWindow::OnInitDialog() {
  QMZ_Skin_PopupDialog::OnInitDialog();
  // Set before the model's own set-up; the model later uses this handle as the parent of its
  // refusal notice.
  m_Model.m_hWnd = m_hWnd;
  m_Model.OnInitDialog();  // the default title and prompt
  SetTitle(m_Model.m_strTitle.c_str(), false);
  SetDlgItemText(kLabelID, m_Model.m_strLabel.c_str());
  ReplaceWithSkinButton(IDOK);
  ReplaceWithSkinButton(IDCANCEL);
  m_strValue = m_Model.m_strValue.c_str();
  // Pushes m_strValue into the edit box through DDX_Text, so the value must be assigned first.
  UpdateData(FALSE);
  if (CWnd* edit = GetDlgItem(kEditID)) {
    edit->SetFocus();
    // Selects the whole text, so that typing replaces the old name.
    edit->SendMessage(EM_SETSEL, 0, -1);
  }
  return FALSE;  // the focus is set
}

void CreateFolderWindow::DoDataExchange(CDataExchange* dx) {
  QMZ_Skin_PopupDialog::DoDataExchange(dx);
  DDX_Text(dx, kEditID, m_strValue);
}

// Filters characters before they are dispatched to the edit box. Returning TRUE drops the message;
// the box's current text is read each time because a dot is refused only when the box is empty.
BOOL CreateFolderWindow::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_CHAR && m_hWnd) {
    CWnd* edit = GetDlgItem(kEditID);
    if (edit && msg->hwnd == edit->m_hWnd) {
      CString text;
      edit->GetWindowText(text);
      if (QMZ_Dialog_CreateFolder::SwallowsChar(std::string(text), static_cast<unsigned>(msg->wParam))) return TRUE;
    }
  }
  return QMZ_Skin_PopupDialog::PreTranslateMessage(msg);
}

void CreateFolderWindow::OnOK() {
  CString text;
  GetDlgItemText(kEditID, text);
  // The model judges m_strEdit, so it needs the live text before its OnOK runs.
  m_Model.m_strEdit = std::string(text);
  if (!m_Model.OnOK()) return;  // empty, or refused with a notice: the dialog stays
  if (!UpdateData(TRUE)) return;
  m_Model.m_strValue = std::string(m_strValue);
  EndDialog(IDOK);
}

void CreateFolderWindow::OnCancel() {
  m_Model.OnCancel();
  EndDialog(IDCANCEL);
}

}  // namespace QMZ::Dialog
