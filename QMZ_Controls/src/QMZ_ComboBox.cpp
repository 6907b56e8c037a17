/*
 * Draws a combo box from a background bitmap and a child button, and shows its list as a popup
 * menu. A click on the box or the button builds that menu from the stored items, and the chosen
 * command id comes back through the message map to SetCurSel. SetCurSel is where a choice takes
 * effect: it updates the shown text, repaints and tells the parent window. Create_ComboBox has to
 * run before anything is visible, while items may be added earlier because they live in memory,
 * not in a window.
 */
#include "QMZ_Controls/QMZ_ComboBox.h"
#include "QMZ_Controls/QMZ_MessageBox.h"

namespace QMZ::Controls {

QMZ_ComboBoxMenu::QMZ_ComboBoxMenu() { m_Items.reserve(100); }

QMZ_ComboBoxMenu::~QMZ_ComboBoxMenu() = default;

BEGIN_MESSAGE_MAP(QMZ_ComboBox, CWnd)
  // Every id an item can have (an item's command is handled however many
  // items come before it).
  ON_COMMAND_RANGE(QMZ_ComboBoxMenu::c_nFirstID, QMZ_ComboBoxMenu::c_nLastID, &QMZ_ComboBox::OnMenuItemClicked)
  ON_BN_CLICKED(QMZ_ComboBox::c_nButtonID, &QMZ_ComboBox::OnComboBtnClick)
  ON_WM_LBUTTONDOWN()
  ON_WM_CREATE()
  ON_WM_PAINT()
END_MESSAGE_MAP()

QMZ_ComboBox::QMZ_ComboBox() = default;

QMZ_ComboBox::~QMZ_ComboBox() {
  delete m_pBackground;
  m_pBackground = nullptr;
  if (m_Button.m_hWnd) m_Button.DestroyWindow();
  if (m_hWnd) DestroyWindow();
}

// The window takes its size from the background bitmap, so a bitmap that fails to load gives an
// empty rectangle. The button sits flush right and is as wide as one strip cell: with a 150 pixel
// background and a 100 pixel strip, a cell is 20 and the button starts at x = 130.
BOOL QMZ_ComboBox::Create_ComboBox(int x, int y, CWnd* parent, UINT background_id, UINT button_id, UINT control_id) {
  delete m_pBackground;
  m_pBackground = new QMZ_Bitmap;
  int w = 0, h = 0;
  if (m_pBackground->LoadBitmapA(background_id)) m_pBackground->GetSize(w, h);
  m_rcWindow = CRect(x, y, x + w, y + h);
  if (!CWnd::Create(nullptr, "QMZ_ComboBox", WS_CHILD | WS_VISIBLE, m_rcWindow, parent, control_id)) return FALSE;

  m_Button.SetTrans(0xFF00FF);
  m_Button.SetBitmap_DLL(button_id);
  // The strip once more, to measure it: five cells side by side.
  QMZ_Bitmap strip;
  if (strip.LoadBitmapA(button_id)) {
    const int cell = strip.GetWidth() / 5;
    m_rcButton = CRect(w - cell, 0, w, strip.GetHeight());
  }
  return m_Button.CreateButtonEx(c_nButtonID, m_rcButton.left, m_rcButton.top, this,
                                 QMZ_ButtonEx::QMZ_BUTTONEX_5IMG_HOVER, QMZ_Control::QMZ_IMG_HORZ)
             ? TRUE
             : FALSE;
}

// Ids run on from c_nFirstID by item count. They stay unique because items are only removed all
// together. Null text, or an id past c_nLastID, is dropped silently, since the message map would
// not route such an id.
void QMZ_ComboBox::AddString(const char* text) {
  if (!text) return;
  const std::size_t id = QMZ_ComboBoxMenu::c_nFirstID + m_Menu.m_Items.size();
  if (id > QMZ_ComboBoxMenu::c_nLastID) return;
  m_Menu.m_Items.emplace_back(text, static_cast<UINT>(id));
}

void QMZ_ComboBox::ResetContent() {
  m_Menu.m_Items.clear();
  m_Menu.m_Items.reserve(100);
  m_Menu.m_nSel = -1;
  m_nSel = -1;
}

// A bad index leaves out as the caller had it.
void QMZ_ComboBox::GetText(int index, CString& out) const {
  if (index < 0 || index >= GetCount()) return;
  out = m_Menu.m_Items[static_cast<std::size_t>(index)].m_strText;
}

int QMZ_ComboBox::SetCurSel(int index) {
  if (index < 0 || index >= GetCount()) return -1;
  m_Menu.m_nSel = index;
  m_nSel = index;
  m_strText = m_Menu.m_Items[static_cast<std::size_t>(index)].m_strText;
  if (m_hWnd) {
    Invalidate(FALSE);
    // Sent, not posted: the parent runs its handler before SetCurSel returns and already sees the
    // new selection. Choosing the current item again notifies too.
    if (HWND parent = ::GetParent(m_hWnd))
      ::SendMessage(parent, WM_QMZ_COMBO_SELCHANGE, reinterpret_cast<WPARAM>(m_hWnd), index);
  }
  return index;
}

void QMZ_ComboBox::OnMenuItemClicked(UINT id) {
  for (std::size_t i = 0; i < m_Menu.m_Items.size(); ++i) {
    if (m_Menu.m_Items[i].m_nID != id) continue;
    SetCurSel(static_cast<int>(i));
    Invalidate(FALSE);
    return;
  }
}

void QMZ_ComboBox::OnComboBtnClick() { ShowComboBoxList(); }

void QMZ_ComboBox::OnLButtonDown(UINT, CPoint) {
  ShowComboBoxList();
  Default();
}

int QMZ_ComboBox::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  CClientDC dc(this);
  m_Font.CreatePointFont(90, QMZ_MessageBox::QMZ_GetResString(1204).c_str(), dc.m_hDC);
  // The menu object needs the window handle, which first exists here.
  m_Menu.m_hOwner = m_hWnd;
  return 0;
}

void QMZ_ComboBox::OnPaint() {
  CPaintDC dc(this);
  CRect whole;
  GetWindowRect(&whole);
  const CRect area(0, 0, whole.Width(), whole.Height());
  if (m_pBackground) m_pBackground->DrawTransparent(dc.m_hDC, &area, 0xFF00FF);
  CRect text;
  GetClientRect(&text);
  text.left += 5;
  text.top += 2;
  HGDIOBJ old = dc.SelectObject(&m_Font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetBkColor(0xFDF5EE);
  dc.DrawText(m_strText, &text, DT_SINGLELINE | DT_VCENTER);
  if (old) dc.SelectObject(old);
}

void QMZ_ComboBox::ShowComboBoxList() {
  if (m_Menu.m_Items.empty()) return;
  CMenu popup;
  if (!popup.CreatePopupMenu()) return;
  for (std::size_t i = 0; i < m_Menu.m_Items.size(); ++i) {
    UINT flags = MF_STRING;
    if (static_cast<int>(i) == m_Menu.m_nSel) flags |= MF_CHECKED;
    popup.AppendMenu(flags, m_Menu.m_Items[i].m_nID, m_Menu.m_Items[i].m_strText);
  }
  CRect client;
  GetClientRect(&client);
  CPoint corner(client.left, client.bottom);
  // TrackPopupMenu takes screen coordinates, so the lower left corner is converted to open the
  // list right under the box.
  ClientToScreen(&corner);
  popup.TrackPopupMenu(TPM_LEFTALIGN, corner.x, corner.y, this);
  popup.DestroyMenu();
}

}  // namespace QMZ::Controls
