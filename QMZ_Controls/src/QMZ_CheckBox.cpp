/*
 * Implements two check boxes and two radio-style options, each in one form with separate images
 * and one with a strip of cells. All are loaded first and then created through MakeWindow, which
 * gives each class its own range of control ids. A click comes back to the control as a reflected
 * BN_CLICKED; OnClicked changes m_bChecked, the state that DrawItem reads, and repaints at once.
 * The options also clear their neighbours in the dialog group. Loading, label drawing, cell
 * drawing and the group walk are helpers shared by the classes.
 */
#include "QMZ_Controls/QMZ_CheckBox.h"
#include "button_common.h"

namespace QMZ::Controls {

namespace {

// Loads one image slot from a file; the old image is deleted first.
int LoadFile(QMZ_MemBm*& slot, const char* file) {
  // The slot is a reference to the owner's pointer, so it is cleared at once: after any failure
  // below the owner holds null and not a deleted image.
  delete slot;
  slot = nullptr;
  if (!file || !*file) return 0;
  auto* image = new QMZ_MemBm;
  if (!image->Create(nullptr, file)) {
    delete image;
    return 0;
  }
  slot = image;
  return 1;
}

// Loads one image slot by bitmap id through a skin loader.
int LoadId(QMZ_MemBm*& slot, QMZ::Skin::QMZ_SkinLoader& loader, UINT id) {
  // As with files, the old image is gone even if the new one fails. An id of 0 just empties the
  // slot.
  delete slot;
  slot = nullptr;
  HBITMAP bm = nullptr;
  if (!id || loader.GetBitmap(id, bm) != S_OK || !bm) return 0;
  auto* image = new QMZ_MemBm;
  if (!image->Create_DLL(bm)) {
    delete image;
    return 0;
  }
  slot = image;
  return 1;
}

// The window text beside the image, in the default interface font.
void DrawLabel(CWnd* self, HDC dc, int x) {
  CString text;
  self->GetWindowText(text);
  if (text.IsEmpty()) return;
  // The DC belongs to the caller, so font and background mode are put back afterwards. A stock
  // font must not be deleted.
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  int mode = SetBkMode(dc, TRANSPARENT);
  TextOut(dc, x, 0, text, text.GetLength());
  SetBkMode(dc, mode);
  SelectObject(dc, old);
}

// One of the separate images at (0, 0), at its own size.
void DrawImage(QMZ_MemBm* image, HDC dc, const QMZ_Control& mixin) {
  if (!image || !*image) return;
  if (mixin.m_bUseTrans)
    image->DrawTrans(dc, 0, 0, image->GetWidth(), image->GetHeight(), mixin.m_clrTrans);
  else
    image->Draw(dc, 0, 0, SRCCOPY);
}

// A cell of a strip at (0, 0), at the cell's size; answers the cell width.
int DrawCell(QMZ_MemBm* strip, HDC dc, int cells, QMZ_Control::QMZ_IMG_OPTION option, int index) {
  if (!strip || !*strip || cells <= 0) return 0;
  const bool horz = option == QMZ_Control::QMZ_IMG_HORZ;
  // Integer division gives the cell size: a strip 48 wide with 3 cells has cells of 16, and cell 2
  // starts at 32.
  const int w = horz ? strip->GetWidth() / cells : strip->GetWidth();
  const int h = horz ? strip->GetHeight() : strip->GetHeight() / cells;
  // A look the strip lacks falls back to its last cell.
  if (index >= cells) index = cells - 1;
  strip->StretchDraw(dc, 0, 0, w, h, horz ? index * w : 0, horz ? 0 : index * h, w, h, SRCCOPY);
  // The width lets the caller place the label beside the cell; without a strip it is 0 and the
  // label moves to the left edge.
  return w;
}

// RDW_UPDATENOW paints before the call returns, so a click shows its effect without waiting for
// the message loop.
void RedrawNow(CWnd* w) { w->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }

// Walks the dialog group from self (forwards) and clears the options whose
// control id divided by 10 is tens.
template <class Option>
void UncheckGroup(Option* self, int tens) {
  // GetNextDlgGroupItem wraps round within the group, so the loop ends on coming back to the
  // start, and self keeps its own state.
  CWnd* parent = self->GetParent();
  if (!parent) return;
  HWND start = self->m_hWnd;
  for (HWND h = ::GetNextDlgGroupItem(parent->m_hWnd, start, FALSE); h && h != start;
       h = ::GetNextDlgGroupItem(parent->m_hWnd, h, FALSE)) {
    // Dropping the last digit compares a whole ten of ids: 5703 / 10 is 570.
    if (::GetDlgCtrlID(h) / 10 != tens) continue;
    if (!(static_cast<DWORD>(::GetWindowLong(h, GWL_STYLE)) & 0x9)) continue;
    // FromHandlePermanent answers null for a window that has no lasting MFC object and makes no
    // temporary one. The cast then passes over controls of another class, so a QMZ_Option does not
    // clear a QMZ_OptionEx.
    auto* other = dynamic_cast<Option*>(CWnd::FromHandlePermanent(h));
    if (!other) continue;
    other->SetCheckBox(0);
    RedrawNow(other);
  }
}

bool MakeWindow(CButton* self, const char* caption, DWORD type, int x, int y, int w, int h, CWnd* parent, UINT id,
                CRect* rect) {
  *rect = CRect(x, y, x + w, y + h);
  if (!self->Create(caption, WS_CHILD | WS_VISIBLE | type, *rect, parent, id)) return false;
  self->ShowWindow(SW_SHOW);
  return true;
}

}  // namespace

// ---- QMZ_CheckBox -------------------------------------------------------------

BEGIN_MESSAGE_MAP(QMZ_CheckBox, CButton)
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_CONTROL_REFLECT_EX(BN_CLICKED, &QMZ_CheckBox::OnClicked)
END_MESSAGE_MAP()

QMZ_CheckBox::QMZ_CheckBox() { m_bUseTrans = 0; }

QMZ_CheckBox::~QMZ_CheckBox() {
  for (QMZ_MemBm*& image : m_pImage) delete image;
}

int QMZ_CheckBox::SetBitmap(const char* unchecked, const char* checked, const char* disabled) {
  // Both loads run even if the first fails, as & does not stop early.
  int ok = LoadFile(m_pImage[0], unchecked) & LoadFile(m_pImage[1], checked);
  if (disabled) ok &= LoadFile(m_pImage[2], disabled);
  return ok;
}

int QMZ_CheckBox::SetBitmap(UINT unchecked, UINT checked, UINT disabled) {
  // A missing id is refused before any slot is touched, so the present images survive, unlike
  // after a load that fails.
  if (!unchecked || !checked) return 0;
  int ok = LoadId(m_pImage[0], m_SkinLoader, unchecked) & LoadId(m_pImage[1], m_SkinLoader, checked);
  if (disabled) ok &= LoadId(m_pImage[2], m_SkinLoader, disabled);
  return ok;
}

int QMZ_CheckBox::Create_MCrossCheckBox(UINT message, int x, int y, int w, int h, CWnd* parent) {
  if (!m_pImage[0] || !m_pImage[1]) return 0;
  // The one number serves twice: it is the message OnClicked sends to the parent, and added to
  // 5500 it gives the control id.
  m_nMessage = message;
  return MakeWindow(this, "QMZ_CheckBox", BS_CHECKBOX, x, y, w, h, parent, 5500 + message, &m_rcButton) ? 1 : 0;
}

void QMZ_CheckBox::SetTrans(COLORREF key) {
  m_bUseTrans = 1;
  m_clrTrans = key;
}

void QMZ_CheckBox::PreSubclassWindow() {
  detail::MakeOwnerDrawn(this);
  CButton::PreSubclassWindow();
}

BOOL QMZ_CheckBox::OnEraseBkgnd(CDC*) { return TRUE; }

void QMZ_CheckBox::OnSize(UINT type, int cx, int cy) {
  CButton::OnSize(type, cx, cy);
  detail::KeepSize(this, m_rcButton);
}

BOOL QMZ_CheckBox::OnClicked() {
  // The flag flips first, so the parent receives the new state in wParam.
  m_bChecked = m_bChecked ? 0 : 1;
  if (CWnd* parent = GetParent()) parent->SendMessage(m_nMessage, static_cast<WPARAM>(m_bChecked), 0);
  // SendMessage returns only after the parent's handler has run, and that handler may have
  // destroyed this window; hence the test.
  if (m_hWnd) RedrawNow(this);
  return FALSE;  // the parent gets its BN_CLICKED too
}

void QMZ_CheckBox::DrawItem(LPDRAWITEMSTRUCT dis) {
  QMZ_MemBm* image = m_pImage[m_bChecked ? 1 : 0];
  if ((dis->itemState & ODS_DISABLED) && m_pImage[2]) image = m_pImage[2];
  DrawImage(image, dis->hDC, *this);
  // The label starts 3 pixels right of the image: at 19 for an image 16 wide, at 3 without one.
  DrawLabel(this, dis->hDC, (image ? image->GetWidth() : 0) + 3);
}

// ---- QMZ_CheckBoxEx -------------------------------------------------------------

BEGIN_MESSAGE_MAP(QMZ_CheckBoxEx, CButton)
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_CONTROL_REFLECT_EX(BN_CLICKED, &QMZ_CheckBoxEx::OnClicked)
END_MESSAGE_MAP()

QMZ_CheckBoxEx::QMZ_CheckBoxEx() { m_bUseTrans = 0; }
QMZ_CheckBoxEx::~QMZ_CheckBoxEx() { delete m_pStrip; }

int QMZ_CheckBoxEx::SetBitmap(const char* file) { return LoadFile(m_pStrip, file); }
int QMZ_CheckBoxEx::SetBitmap(UINT id) { return LoadId(m_pStrip, m_SkinLoader, id); }

int QMZ_CheckBoxEx::Create_MCrossCheckBoxEx(UINT id, int x, int y, int w, int h, CWnd* parent,
                                            QMZ_CHECKBOXEX_STYLE style, QMZ_IMG_OPTION option) {
  // Ids below 100 keep this class within 5600 to 5699, clear of the options that start at 5700.
  if (!m_pStrip || id >= 100) return 0;
  m_Style = style;
  m_ImgOption = option;
  return MakeWindow(this, "QMZ_CheckBoxEx", BS_CHECKBOX, x, y, w, h, parent, 5600 + id, &m_rcButton) ? 1 : 0;
}

void QMZ_CheckBoxEx::SetTrans(COLORREF key) {
  m_bUseTrans = 1;
  m_clrTrans = key;
}

void QMZ_CheckBoxEx::PreSubclassWindow() {
  detail::MakeOwnerDrawn(this);
  CButton::PreSubclassWindow();
}

BOOL QMZ_CheckBoxEx::OnEraseBkgnd(CDC*) { return TRUE; }

void QMZ_CheckBoxEx::OnSize(UINT type, int cx, int cy) {
  CButton::OnSize(type, cx, cy);
  detail::KeepSize(this, m_rcButton);
}

BOOL QMZ_CheckBoxEx::OnClicked() {
  m_bChecked = m_bChecked ? 0 : 1;
  if (m_hWnd) RedrawNow(this);
  return FALSE;
}

void QMZ_CheckBoxEx::DrawItem(LPDRAWITEMSTRUCT dis) {
  int index = m_bChecked ? 1 : 0;
  // The disabled cell is used only in the style that has one; in another style a disabled box
  // still shows its checked state.
  if ((dis->itemState & ODS_DISABLED) && m_Style == QMZ_CHECKBOXEX_3IMG) index = 2;
  // The style's number plus one is the cell count, so the enum values are tied to the layout of
  // the strip.
  int w = DrawCell(m_pStrip, dis->hDC, m_Style + 1, m_ImgOption, index);
  DrawLabel(this, dis->hDC, w + 3);
}

// ---- QMZ_Option -------------------------------------------------------------------

BEGIN_MESSAGE_MAP(QMZ_Option, CButton)
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_CONTROL_REFLECT_EX(BN_CLICKED, &QMZ_Option::OnClicked)
END_MESSAGE_MAP()

QMZ_Option::QMZ_Option() { m_bUseTrans = 0; }

QMZ_Option::~QMZ_Option() {
  for (QMZ_MemBm*& image : m_pImage) delete image;
}

int QMZ_Option::SetBitmap(const char* unchecked, const char* checked, const char* disabled) {
  int ok = LoadFile(m_pImage[0], unchecked) & LoadFile(m_pImage[1], checked);
  if (disabled) ok &= LoadFile(m_pImage[2], disabled);
  return ok;
}

int QMZ_Option::SetBitmap(UINT unchecked, UINT checked, UINT disabled) {
  // Both main ids are needed; the disabled one may be 0, which leaves its slot alone.
  if (!unchecked || !checked) return 0;
  int ok = LoadId(m_pImage[0], m_SkinLoader, unchecked) & LoadId(m_pImage[1], m_SkinLoader, checked);
  if (disabled) ok &= LoadId(m_pImage[2], m_SkinLoader, disabled);
  return ok;
}

int QMZ_Option::Create_MCrossOption(UINT id, int x, int y, int w, int h, CWnd* parent) {
  // Both main images must be loaded by now. The limit on id keeps the control ids within 5700 to
  // 5799.
  if (!m_pImage[0] || !m_pImage[1] || id >= 100) return 0;
  return MakeWindow(this, "QMZ_Option", BS_RADIOBUTTON, x, y, w, h, parent, 5700 + id, &m_rcButton) ? 1 : 0;
}

void QMZ_Option::SetTrans(COLORREF key) {
  m_bUseTrans = 1;
  m_clrTrans = key;
}

void QMZ_Option::PreSubclassWindow() {
  detail::MakeOwnerDrawn(this);
  CButton::PreSubclassWindow();
}

BOOL QMZ_Option::OnEraseBkgnd(CDC*) { return TRUE; }

void QMZ_Option::OnSize(UINT type, int cx, int cy) {
  CButton::OnSize(type, cx, cy);
  detail::KeepSize(this, m_rcButton);
}

BOOL QMZ_Option::OnClicked() {
  // A click sets the flag and does not toggle it, so clicking a checked option leaves it checked.
  // The others are cleared before this one is repainted.
  m_bChecked = 1;
  UncheckGroup(this, 570);
  if (m_hWnd) RedrawNow(this);
  return FALSE;
}

void QMZ_Option::DrawItem(LPDRAWITEMSTRUCT dis) {
  QMZ_MemBm* image = m_pImage[m_bChecked ? 1 : 0];
  if ((dis->itemState & ODS_DISABLED) && m_pImage[2]) image = m_pImage[2];
  DrawImage(image, dis->hDC, *this);
  DrawLabel(this, dis->hDC, (image ? image->GetWidth() : 0) + 3);
}

// ---- QMZ_OptionEx -------------------------------------------------------------------

BEGIN_MESSAGE_MAP(QMZ_OptionEx, CButton)
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_CONTROL_REFLECT_EX(BN_CLICKED, &QMZ_OptionEx::OnClicked)
END_MESSAGE_MAP()

QMZ_OptionEx::QMZ_OptionEx() { m_bUseTrans = 0; }
QMZ_OptionEx::~QMZ_OptionEx() { delete m_pStrip; }

int QMZ_OptionEx::SetBitmap(const char* file) { return LoadFile(m_pStrip, file); }
int QMZ_OptionEx::SetBitmap(UINT id) { return LoadId(m_pStrip, m_SkinLoader, id); }

int QMZ_OptionEx::Create_MCrossOptionEx(UINT id, int x, int y, int w, int h, CWnd* parent, QMZ_OPTIONEX_STYLE style,
                                        QMZ_IMG_OPTION option) {
  // The strip has to be loaded first, and the resulting ids run from 5800 to 5899.
  if (!m_pStrip || id >= 100) return 0;
  m_Style = style;
  m_ImgOption = option;
  return MakeWindow(this, "QMZ_OptionEx", BS_AUTORADIOBUTTON, x, y, w, h, parent, 5800 + id, &m_rcButton) ? 1 : 0;
}

void QMZ_OptionEx::SetTrans(COLORREF key) {
  m_bUseTrans = 1;
  m_clrTrans = key;
}

void QMZ_OptionEx::PreSubclassWindow() {
  detail::MakeOwnerDrawn(this);
  CButton::PreSubclassWindow();
}

BOOL QMZ_OptionEx::OnEraseBkgnd(CDC*) { return TRUE; }

void QMZ_OptionEx::OnSize(UINT type, int cx, int cy) {
  CButton::OnSize(type, cx, cy);
  detail::KeepSize(this, m_rcButton);
}

BOOL QMZ_OptionEx::OnClicked() {
  m_bChecked = 1;
  // 580 stands for the ten ids from 5800, so 5804 is cleared when 5801 is clicked, provided both
  // are in the same dialog group.
  UncheckGroup(this, 580);
  if (m_hWnd) RedrawNow(this);
  return FALSE;
}

void QMZ_OptionEx::DrawItem(LPDRAWITEMSTRUCT dis) {
  int index = m_bChecked ? 1 : 0;
  // Cell 2 replaces both the checked and the unchecked look while the option is disabled.
  if ((dis->itemState & ODS_DISABLED) && m_Style == QMZ_OPTIONEX_3IMG) index = 2;
  int w = DrawCell(m_pStrip, dis->hDC, m_Style + 1, m_ImgOption, index);
  DrawLabel(this, dis->hDC, w + 3);
}

}  // namespace QMZ::Controls
