/*
 * Provides two skinned edit controls. QMZ_Edit keeps the system's text drawing and replaces only
 * the frame and colours, while QMZ_EditEx paints its whole client area from a bitmap and the
 * current text. Both keep their background brush as a member and hand it out in CtlColor, so the
 * brush must live as long as the window uses it. QMZ_EditEx needs an image before CreateEditEx,
 * because the image sets the window's size.
 */
#include "QMZ_Controls/QMZ_Edit.h"
#include "QMZ_Controls/QMZ_MessageBox.h"

namespace QMZ::Controls {

// ---- QMZ_Edit ---------------------------------------------------------------

BEGIN_MESSAGE_MAP(QMZ_Edit, CEdit)
  ON_WM_NCPAINT()
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

QMZ_Edit::QMZ_Edit() {
  m_penGray.CreatePen(PS_SOLID, 1, 0x808080);
  m_penWhite.CreatePen(PS_SOLID, 1, 0xFFFFFF);
}

QMZ_Edit::~QMZ_Edit() = default;

void QMZ_Edit::SetBackgroundColor(COLORREF color) {
  m_clrBackground = color;
  // The old brush must go first, as a GDI wrapper can hold just one handle.
  m_brBackground.DeleteObject();
  m_brBackground.CreateSolidBrush(color);
}

// The default frame is drawn first and then covered. LineTo leaves out its end point, and the
// white lines must follow the grey ones: in a 100 by 20 window the grey right line starts at (98,
// 19), a pixel the white bottom line then takes over.
void QMZ_Edit::OnNcPaint() {
  Default();
  CWindowDC dc(this);
  CRect r;
  GetWindowRect(&r);
  const int w = r.Width(), h = r.Height();
  auto line = [&dc](int x0, int y0, int x1, int y1) {
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y1);
  };
  HGDIOBJ old = dc.SelectObject(&m_penGray);
  line(0, 0, w - 1, 0);
  line(0, 0, 0, h - 1);
  line(0, h - 2, w - 1, h - 2);
  line(w - 2, h - 1, w - 2, 0);
  dc.SelectObject(&m_penWhite);
  line(0, h - 1, w - 1, h - 1);
  line(w - 1, h - 1, w - 1, 0);
  line(1, 1, w - 2, 1);
  line(1, 1, 1, h - 2);
  dc.SelectObject(old);
}

HBRUSH QMZ_Edit::CtlColor(CDC* dc, UINT) {
  dc->SetBkColor(m_clrBackground);
  dc->SetTextColor(m_clrText);
  // The font is made on the first colour request and kept, so WM_SETFONT is sent once.
  if (!m_Font.GetSafeHandle()) {
    m_Font.CreatePointFont(80, QMZ_MessageBox::QMZ_GetResString(1240).c_str());
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_Font)), FALSE);
  }
  return static_cast<HBRUSH>(m_brBackground.GetSafeHandle());
}

// ---- QMZ_EditEx -------------------------------------------------------------

BEGIN_MESSAGE_MAP(QMZ_EditEx, CEdit)
  ON_WM_PAINT()
  ON_WM_SIZE()
  ON_WM_KEYDOWN()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

QMZ_EditEx::QMZ_EditEx() = default;

QMZ_EditEx::~QMZ_EditEx() { delete m_pBackground; }

// Takes ownership of image and frees the previous one.
void QMZ_EditEx::SetImage(QMZ_MemBm* image) {
  delete m_pBackground;
  m_pBackground = image;
}

int QMZ_EditEx::SetBitmap_DLL(UINT id) {
  HBITMAP bm = nullptr;
  if (m_SkinLoader.GetBitmap(id, bm) != S_OK || !bm) return 0;
  auto* image = new QMZ_MemBm;
  if (!image->Create_DLL(bm)) {
    delete image;
    return 0;
  }
  // Swapped in only after loading worked, so a failure keeps the old background.
  SetImage(image);
  return 1;
}

int QMZ_EditEx::SetBitmap(UINT id) { return SetBitmap_DLL(id); }

int QMZ_EditEx::SetBitmap(const char* file) {
  if (!file) return 0;
  auto* image = new QMZ_MemBm;
  if (!image->Create(nullptr, file)) {
    delete image;
    return 0;
  }
  SetImage(image);
  return 1;
}

int QMZ_EditEx::CreateEditEx(UINT id, int x, int y, CWnd* parent) {
  if (!m_pBackground || !*m_pBackground) return 0;
  const CRect r(x, y, x + m_pBackground->GetWidth(), y + m_pBackground->GetHeight());
  if (!CEdit::Create(WS_CHILD | WS_VISIBLE, r, parent, id)) return 0;
  ShowWindow(SW_SHOW);
  return 1;
}

void QMZ_EditEx::SetBackgroundColor(COLORREF color) {
  m_clrBackground = color;
  m_brBackground.DeleteObject();
  m_brBackground.CreateSolidBrush(color);
}

void QMZ_EditEx::OnPaint() {
  CPaintDC dc(this);
  if (m_pBackground && *m_pBackground) m_pBackground->Draw(dc.m_hDC, 0, 0, SRCCOPY);
  CString text;
  GetWindowText(text);
  HGDIOBJ old = dc.SelectObject(GetFont());
  const int mode = dc.SetBkMode(TRANSPARENT);
  const COLORREF color = dc.SetTextColor(m_clrText);
  CRect r = m_rcText;
  // m_rcText is the client area as of the last OnSize.
  dc.DrawText(text, &r, DT_SINGLELINE | DT_VCENTER);
  dc.SetTextColor(color);
  dc.SetBkMode(mode);
  if (old) dc.SelectObject(old);
}

void QMZ_EditEx::OnSize(UINT type, int cx, int cy) {
  CEdit::OnSize(type, cx, cy);
  GetClientRect(&m_rcText);
}

// The edit control draws typed text straight to the screen, outside WM_PAINT; the repaint puts the
// skin and text back over it. The mouse handlers do the same.
void QMZ_EditEx::OnKeyDown(UINT, UINT, UINT) {
  Default();
  Invalidate(FALSE);
}

void QMZ_EditEx::OnLButtonDown(UINT, CPoint) {
  Default();
  Invalidate(FALSE);
}

void QMZ_EditEx::OnLButtonDblClk(UINT, CPoint) {
  Default();
  Invalidate(FALSE);
}

HBRUSH QMZ_EditEx::CtlColor(CDC* dc, UINT) {
  dc->SetBkMode(TRANSPARENT);
  dc->SetBkColor(m_clrBackground);
  return static_cast<HBRUSH>(m_brBackground.GetSafeHandle());
}

}  // namespace QMZ::Controls
