/*
 * Shows a position within a range as a row or column of equal bitmap elements over a background.
 * The element size and count, the range and the position are stored by setters; painting turns the
 * position into a number of lit elements and draws them from the first one up. The bitmaps and
 * SetProgressCtrlInfo must be set before elements can appear.
 */
#include "QMZ_Controls/QMZ_Skin_ProgressCtrl.h"
#include "QMZ_Controls/QMZ_MemDC.h"

namespace QMZ::Controls {

BEGIN_MESSAGE_MAP(QMZ_Skin_ProgressCtrl, CStatic)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
END_MESSAGE_MAP()

QMZ_Skin_ProgressCtrl::QMZ_Skin_ProgressCtrl(int vertical) : m_bVertical(vertical) { Init(); }

QMZ_Skin_ProgressCtrl::~QMZ_Skin_ProgressCtrl() {
  delete m_pBackground;
  delete m_pElement;
}

long QMZ_Skin_ProgressCtrl::Init() {
  // The null tests let Init run again without leaking the bitmaps that the destructor deletes.
  if (!m_pBackground) m_pBackground = new QMZ_Bitmap;
  if (!m_pElement) m_pElement = new QMZ_Bitmap;
  return S_OK;
}

// S_OK says only that both ids were non-zero; the drawing methods test the bitmap handles
// themselves.
long QMZ_Skin_ProgressCtrl::SetBitmap_DLL(UINT background, UINT element) {
  if (!background || !element) return E_INVALIDARG;
  m_pBackground->LoadBitmap_DLL(&m_SkinLoader, background);
  m_pElement->LoadBitmap_DLL(&m_SkinLoader, element);
  return S_OK;
}

long QMZ_Skin_ProgressCtrl::SetBitmap(UINT background, UINT element) {
  if (!background || !element) return E_INVALIDARG;
  m_pBackground->LoadBitmapA(background);
  m_pElement->LoadBitmapA(element);
  return S_OK;
}

long QMZ_Skin_ProgressCtrl::SetBitmap(const char* background, const char* element) {
  if (!background || !*background || !element || !*element) return E_INVALIDARG;
  m_pBackground->LoadBitmapFromFile(background);
  m_pElement->LoadBitmapFromFile(element);
  return S_OK;
}

// Outer size for count elements plus the margins. Twenty elements of 10 by 12 in a row need 200 by
// 12 plus margins; a count of zero or less gives 0 by 0, without margins.
CSize QMZ_Skin_ProgressCtrl::GetProgressCtrlSize(bool vertical, int w, int h, int count) {
  if (count <= 0) return CSize(0, 0);
  const int margins_x = c_nLeftMargin + c_nRightMargin, margins_y = c_nTopMargin + c_nBottomMargin;
  if (vertical) return CSize(w + margins_x, h * count + margins_y);
  return CSize(w * count + margins_x, h + margins_y);
}

long QMZ_Skin_ProgressCtrl::SetProgressCtrlInfo(int element_width, int element_height, int count) {
  m_nElementWidth = element_width;
  m_nElementHeight = element_height;
  m_nElementCount = count;
  // Only records the size; the window is neither resized nor repainted here.
  m_szProgress = GetProgressCtrlSize(m_bVertical != 0, element_width, element_height, count);
  return S_OK;
}

void QMZ_Skin_ProgressCtrl::Repaint() {
  if (m_hWnd) Invalidate(FALSE);
}

long QMZ_Skin_ProgressCtrl::SetRange(int min, int max) {
  // An empty or reversed range is refused and the old one kept, so the division in
  // GetElementIndexFromPos never meets zero.
  if (min >= max) return E_INVALIDARG;
  m_nMin = min;
  m_nMax = max;
  Repaint();
  return S_OK;
}

long QMZ_Skin_ProgressCtrl::GetRange(int& min, int& max) const {
  min = m_nMin;
  max = m_nMax;
  return S_OK;
}

long QMZ_Skin_ProgressCtrl::SetPos(int pos) {
  // Stored without clamping: a position outside the range lights no element.
  m_nPos = pos;
  Repaint();
  return S_OK;
}

CRect QMZ_Skin_ProgressCtrl::GetElementRect(bool vertical, int index) const {
  if (index < 1 || index > m_nElementCount) return CRect(0, 0, 0, 0);
  const int w = m_nElementWidth, h = m_nElementHeight;
  if (vertical) {
    // Columns count from the bottom. With 10 elements of height 8, index 1 starts 72 below the top
    // margin and index 10 right at it.
    const int top = (m_nElementCount - index) * h + c_nTopMargin;
    return CRect(c_nLeftMargin, top, w + c_nLeftMargin, top + h);
  }
  return CRect((index - 1) * w + c_nLeftMargin, c_nTopMargin, index * w + c_nLeftMargin, h + c_nTopMargin);
}

int QMZ_Skin_ProgressCtrl::GetElementIndexFromPos(int pos) const {
  if (m_nMin >= m_nMax || pos < m_nMin || pos > m_nMax) return -1;
  // Adding 0.5 rounds to the nearest element. For 0 to 100 and 20 elements, 52 gives 10.9 and
  // lights 10, while 53 gives 11.1 and lights 11. The cast comes before the multiplication, so the
  // product cannot overflow an int.
  const double lit = static_cast<double>(pos - m_nMin) * m_nElementCount / (m_nMax - m_nMin) + 0.5;
  return static_cast<int>(lit);
}

// Claims the erase as done, which avoids flicker; Draw paints the background instead.
BOOL QMZ_Skin_ProgressCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

void QMZ_Skin_ProgressCtrl::OnPaint() {
  CPaintDC dc(this);
  Draw(&dc);
}

long QMZ_Skin_ProgressCtrl::Draw(CDC* dc) {
  if (!dc) return E_INVALIDARG;
  CRect client;
  GetClientRect(&client);
  QMZ_MemDC mem(dc, &client);
  // The background goes first, since the elements are copied over it.
  DrawBackground(&mem, client);
  if (m_bVertical)
    DrawVerticalBar(&mem, client);
  else
    DrawHorizontalBar(&mem, client);
  DrawBorder(&mem);
  return S_OK;
}

long QMZ_Skin_ProgressCtrl::DrawBackground(CDC* dc, const CRect& client) {
  if (!dc) return E_INVALIDARG;
  if (m_pBackground && m_pBackground->GetBitmapHandle()) m_pBackground->Draw(dc->m_hDC, &client);
  return S_OK;
}

long QMZ_Skin_ProgressCtrl::DrawElement(CDC* dc, int index) {
  if (!dc) return E_INVALIDARG;
  if (index > m_nElementCount || !m_pElement || !m_pElement->GetBitmapHandle()) return E_FAIL;
  const CRect r = GetElementRect(m_bVertical != 0, index);
  // Source and target have the same size, so an element is copied unscaled from the top left of
  // its bitmap.
  const CRect src(0, 0, m_nElementWidth, m_nElementHeight);
  m_pElement->Draw(dc->m_hDC, &r, &src, SRCCOPY);
  return S_OK;
}

long QMZ_Skin_ProgressCtrl::DrawHorizontalBar(CDC* dc, const CRect& client) {
  if (!dc) return E_INVALIDARG;
  if (client.Width() == 0) return S_OK;
  const int lit = GetElementIndexFromPos(m_nPos);
  // With -1 for an invalid position, or 0, the loop does not run and just the background shows.
  for (int i = 1; i <= lit; ++i) DrawElement(dc, i);
  return S_OK;
}

long QMZ_Skin_ProgressCtrl::DrawVerticalBar(CDC* dc, const CRect& client) {
  if (!dc) return E_INVALIDARG;
  if (client.Height() == 0) return S_OK;
  const int lit = GetElementIndexFromPos(m_nPos);
  // The same count as in a row, but GetElementRect stacks the elements upwards, so the bar grows
  // from the bottom.
  for (int i = 1; i <= lit; ++i) DrawElement(dc, i);
  return S_OK;
}

long QMZ_Skin_ProgressCtrl::DrawBorder(CDC* dc) { return dc ? S_OK : E_INVALIDARG; }

}  // namespace QMZ::Controls
