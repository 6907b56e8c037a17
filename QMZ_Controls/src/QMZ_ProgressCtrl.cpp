/*
 * Paints a progress bar in its own colours, horizontally or vertically. The range and position
 * setters store their values and ask for a repaint; OnPaint then has Draw lay down background,
 * border and bar in a QMZ_MemDC. GetProgressRect alone turns the position into pixels for both
 * directions.
 */
#include "QMZ_Controls/QMZ_ProgressCtrl.h"
#include "QMZ_Controls/QMZ_MemDC.h"

namespace QMZ::Controls {

BEGIN_MESSAGE_MAP(QMZ_ProgressCtrl, CProgressCtrl)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
END_MESSAGE_MAP()

QMZ_ProgressCtrl::QMZ_ProgressCtrl(int vertical) : m_bVertical(vertical) { CreatePens(); }

QMZ_ProgressCtrl::~QMZ_ProgressCtrl() { DeletePens(); }

long QMZ_ProgressCtrl::CreatePens() {
  // A pen object can hold only one handle, so the old pens go first; this also lets SetColors call
  // here again.
  DeletePens();
  m_penBorder.CreatePen(PS_SOLID, 1, m_clrBorder);
  m_penBackground.CreatePen(PS_SOLID, 1, m_clrBackground);
  m_penProgress.CreatePen(PS_SOLID, 1, m_clrProgress);
  return S_OK;
}

long QMZ_ProgressCtrl::DeletePens() {
  m_penBorder.DeleteObject();
  m_penBackground.DeleteObject();
  m_penProgress.DeleteObject();
  return S_OK;
}

long QMZ_ProgressCtrl::SetColors(COLORREF progress, COLORREF background, COLORREF border) {
  m_clrProgress = progress;
  m_clrBackground = background;
  m_clrBorder = border;
  return CreatePens();
}

void QMZ_ProgressCtrl::Repaint() {
  // Values may be set before the window exists; they are simply stored for the first paint.
  if (m_hWnd) Invalidate(FALSE);
}

long QMZ_ProgressCtrl::SetRange(int min, int max) {
  // An empty or reversed range is refused and the old one kept, as GetProgressRect divides by max
  // - min.
  if (min >= max) return E_INVALIDARG;
  m_nMin = min;
  m_nMax = max;
  Repaint();
  return S_OK;
}

long QMZ_ProgressCtrl::GetRange(int& min, int& max) const {
  min = m_nMin;
  max = m_nMax;
  return S_OK;
}

long QMZ_ProgressCtrl::SetPos(int pos) {
  m_nPos = pos;
  Repaint();
  return S_OK;
}

CRect QMZ_ProgressCtrl::GetProgressRect(const CRect& c) const {
  if (m_nMin == m_nMax) return CRect(0, 0, 0, 0);
  const double done = static_cast<double>(m_nPos - m_nMin);
  const double range = static_cast<double>(m_nMax - m_nMin);
  if (m_bVertical) {
    // The bar grows upwards from inside the border: with top 0, bottom 102 and 50 of 100 done, it
    // starts at 101 - 50 * 100 / 100 = 51.
    const int top = static_cast<int>(c.bottom - 1 - done * ((c.bottom - 1) - (c.top + 1)) / range);
    return CRect(c.left + 1, top, c.right - 1, c.bottom - 1);
  }
  const int right = static_cast<int>(done * (c.right - 1 - (c.left + 1)) / range);
  return CRect(c.left + 1, c.top + 1, right, c.bottom - 1);
}

// Reports the background as erased, since Draw fills the whole client area and a separate erase
// would flicker.
BOOL QMZ_ProgressCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

void QMZ_ProgressCtrl::OnPaint() {
  CPaintDC dc(this);
  Draw(&dc);
}

long QMZ_ProgressCtrl::Draw(CDC* dc) {
  if (!dc) return E_INVALIDARG;
  CRect client;
  GetClientRect(&client);
  if (m_bVertical ? client.Height() == 0 : client.Width() == 0) return S_OK;
  QMZ_MemDC mem(dc, &client);
  mem.FillSolidRect(&client, m_clrBackground);
  DrawBorder(&mem, client);
  if (m_bVertical)
    DrawVerticalBar(&mem, client);
  else
    DrawHorizontalBar(&mem, client);
  return S_OK;
}

long QMZ_ProgressCtrl::DrawBorder(CDC* dc, const CRect& c) {
  if (!dc) return E_INVALIDARG;
  HGDIOBJ old = dc->SelectObject(&m_penBorder);
  // LineTo leaves out its end point, so each side begins on the corner the last one stopped short
  // of.
  dc->MoveTo(c.left, c.top);
  dc->LineTo(c.right - 1, c.top);
  dc->LineTo(c.right - 1, c.bottom - 1);
  dc->LineTo(c.left, c.bottom - 1);
  dc->LineTo(c.left, c.top);
  dc->SelectObject(old);
  return S_OK;
}

long QMZ_ProgressCtrl::DrawHorizontalBar(CDC* dc, const CRect& client) {
  if (!dc) return E_INVALIDARG;
  const CRect r = GetProgressRect(client);
  // At the minimum a horizontal bar's right edge falls left of its start, so nothing is filled.
  if (r.right > r.left && r.bottom > r.top) dc->FillSolidRect(&r, m_clrProgress);
  return S_OK;
}

// The direction is already settled in GetProgressRect, so the same fill serves both.
long QMZ_ProgressCtrl::DrawVerticalBar(CDC* dc, const CRect& client) { return DrawHorizontalBar(dc, client); }

}  // namespace QMZ::Controls
