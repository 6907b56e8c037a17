/*
 * Runs a button window whose looks are equal cells of one strip image, in the order resting,
 * hover, pressed, selected, disabled. The strip must be loaded before CreateButtonEx, which
 * divides it by the style's cell count to get the window size. Mouse messages and SetSelected
 * store flags and ask for a repaint, and DrawItem turns the flags and the item state into a cell
 * index.
 */
#include "QMZ_Controls/QMZ_ButtonEx.h"
#include "button_common.h"

namespace QMZ::Controls {

// Cells in the strip for styles 0 to 4; code that reads this table uses the last entry for a style
// outside that range.
const int QMZ_ButtonEx::s_ImgCnt[5] = {2, 3, 3, 4, 5};

BEGIN_MESSAGE_MAP(QMZ_ButtonEx, CButton)
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSEHOVER()
  ON_WM_MOUSELEAVE()
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

QMZ_ButtonEx::QMZ_ButtonEx() { m_bUseTrans = 0; }

QMZ_ButtonEx::~QMZ_ButtonEx() { delete m_pBitmap; }

// Takes ownership of the strip and deletes the former one, so it must not be given the strip it
// already holds. Null empties the button.
void QMZ_ButtonEx::SetStrip(QMZ_MemBm* strip) {
  delete m_pBitmap;
  m_pBitmap = strip;
}

int QMZ_ButtonEx::SetBitmap_DLL(UINT id) {
  HBITMAP bm = nullptr;
  if (m_SkinLoader.GetBitmap(id, bm) != S_OK || !bm) {
    SetStrip(nullptr);
    return 0;
  }
  auto* strip = new QMZ_MemBm;
  if (!strip->Create_DLL(bm)) {
    delete strip;
    SetStrip(nullptr);
    return 0;
  }
  SetStrip(strip);
  return 1;
}

int QMZ_ButtonEx::SetBitmap(UINT id) { return SetBitmap_DLL(id); }

int QMZ_ButtonEx::SetBitmap(const char* file) {
  auto* strip = new QMZ_MemBm;
  if (!file || !strip->Create(nullptr, file)) {
    delete strip;
    SetStrip(nullptr);
    return 0;
  }
  SetStrip(strip);
  return 1;
}

int QMZ_ButtonEx::CreateButtonEx(UINT id, int x, int y, CWnd* parent, QMZ_BUTTONEX_STYLE style,
                                 QMZ_IMG_OPTION option) {
  if (!m_pBitmap || !*m_pBitmap) return 0;
  int n = s_ImgCnt[style >= 0 && style <= 4 ? style : 4];
  // The strip is cut along one direction only: 120 by 20, laid out horizontally with 4 cells,
  // gives a button of 30 by 20. A remainder of the division stays unused at the strip's end.
  int w = m_pBitmap->GetWidth(), h = m_pBitmap->GetHeight();
  if (option == QMZ_IMG_HORZ)
    w /= n;
  else
    h /= n;
  m_Style = style;
  m_ImgOption = option;
  m_rcButton = CRect(x, y, x + w, y + h);
  if (!CButton::Create("QMZ_ButonEx", WS_CHILD | WS_VISIBLE, m_rcButton, parent, id)) return 0;
  ShowWindow(SW_SHOW);
  return 1;
}

int QMZ_ButtonEx::SetSelected(int selected) {
  m_bSelected = selected;
  // May be called before the window exists; the flag then shows at the first paint.
  if (m_hWnd) Invalidate(FALSE);
  return 1;
}

void QMZ_ButtonEx::SetTrans(COLORREF key) {
  m_bUseTrans = 1;
  m_clrTrans = key;
}

long QMZ_ButtonEx::SetTooltipText(const char* text, int activate) {
  return detail::SetTooltipText(this, m_ToolTip, text, activate);
}

long QMZ_ButtonEx::ActivateTooltip(int activate) { return detail::ActivateTooltip(m_ToolTip, activate); }

void QMZ_ButtonEx::PreSubclassWindow() {
  detail::MakeOwnerDrawn(this);
  CButton::PreSubclassWindow();
}

BOOL QMZ_ButtonEx::PreTranslateMessage(MSG* msg) {
  detail::PreTranslateForTooltip(this, m_ToolTip, msg);
  return CButton::PreTranslateMessage(msg);
}

BOOL QMZ_ButtonEx::OnEraseBkgnd(CDC*) { return TRUE; }

void QMZ_ButtonEx::OnSize(UINT type, int cx, int cy) {
  CButton::OnSize(type, cx, cy);
  detail::KeepSize(this, m_rcButton);
}

void QMZ_ButtonEx::OnMouseMove(UINT flags, CPoint p) {
  if (m_bOverEvent == 1 && (m_Style == QMZ_BUTTONEX_3IMG_HOVER || m_Style == QMZ_BUTTONEX_4IMG_HOVER ||
                            m_Style == QMZ_BUTTONEX_5IMG_HOVER))
    m_bTracking = detail::TrackHoverAndLeave(this);
  CButton::OnMouseMove(flags, p);
}

void QMZ_ButtonEx::OnMouseHover(UINT, CPoint) {
  m_bHover = 1;
  Invalidate(FALSE);
}

void QMZ_ButtonEx::OnMouseLeave() {
  m_bHover = 0;
  Invalidate(FALSE);
}

void QMZ_ButtonEx::OnLButtonDown(UINT flags, CPoint p) {
  Invalidate(FALSE);
  CButton::OnLButtonDown(flags, p);
}

void QMZ_ButtonEx::DrawItem(LPDRAWITEMSTRUCT dis) {
  const bool pushed = (dis->itemState & ODS_SELECTED) != 0;
  // A button pressed, held and left by the pointer answers exactly 0x68:
  // it then shows its resting cell even while the hover flag is still set.
  const bool hover_look = m_bHover && GetState() != 0x68;
  int index = 0;
  switch (m_Style) {
    case QMZ_BUTTONEX_2IMG:
    case QMZ_BUTTONEX_3IMG:
      index = pushed ? 2 : 0;
      break;
    case QMZ_BUTTONEX_3IMG_HOVER:
    case QMZ_BUTTONEX_4IMG_HOVER:
      // While pressed, the hover flag chooses between the pressed cell and the resting one.
      index = pushed ? (m_bHover ? 2 : 0) : (hover_look ? 1 : 0);
      break;
    default:
      // Selection shows only where neither hover nor a press under the pointer claims the look:
      // cell 3 then stands in for cell 0.
      index = pushed ? (m_bHover ? 2 : (m_bSelected ? 3 : 0)) : (hover_look ? 1 : (m_bSelected ? 3 : 0));
      break;
  }
  if (dis->itemState & ODS_DISABLED) index = 4;
  // Records the index before it is limited to the strip, so it can be 4 for a strip of two cells.
  m_nImgIndex = index;
  if (!m_pBitmap || !*m_pBitmap) return;
  const int w = dis->rcItem.right - dis->rcItem.left, h = dis->rcItem.bottom - dis->rcItem.top;
  // A cell beyond the strip (pressed in style 0, disabled in styles 0 to 3)
  // is drawn as the strip's last cell.
  const int cells = s_ImgCnt[m_Style >= 0 && m_Style <= 4 ? m_Style : 4];
  // Pressed in style 0 asks for cell 2 of 2 and gets cell 1; disabled in style 3 asks for cell 4
  // of 4 and gets cell 3.
  if (index >= cells) index = cells - 1;
  // The offset is counted in window widths or heights, so it meets the cell borders only while the
  // window keeps the size of one cell. With w = 30, cell 2 of a horizontal strip starts at 60.
  const int xs = m_ImgOption == QMZ_IMG_HORZ ? index * w : 0;
  const int ys = m_ImgOption == QMZ_IMG_HORZ ? 0 : index * h;
  if (m_bUseTrans == 1)
    m_pBitmap->DrawTrans_Cal(dis->hDC, 0, 0, w, h, xs, ys, w, h, m_clrTrans);
  else
    m_pBitmap->StretchDraw(dis->hDC, 0, 0, w, h, xs, ys, w, h, SRCCOPY);
}

}  // namespace QMZ::Controls
