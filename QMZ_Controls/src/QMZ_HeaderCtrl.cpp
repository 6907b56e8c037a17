// The report list's header: skin pieces, titles, check box, sort arrows and
// the minimum column widths.
#include "QMZ_Controls/QMZ_HeaderCtrl.h"
#include <cstring>
#include "QMZ_Controls/QMZ_ListCtrl.h"
#include "QMZ_Controls/QMZ_MessageBox.h"
#include "plat/locale.h"
#include "list_common.h"

namespace QMZ::Controls {

using namespace list_detail;

namespace {
// Pixels of this colour are left undrawn in the check box and arrow strips.
constexpr COLORREF kKey = 0xFF00FF;
}

IMPLEMENT_DYNAMIC(QMZ_HeaderCtrl, CHeaderCtrl)

BEGIN_MESSAGE_MAP(QMZ_HeaderCtrl, CHeaderCtrl)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

QMZ_HeaderCtrl::QMZ_HeaderCtrl() { InitFont(); }

QMZ_HeaderCtrl::~QMZ_HeaderCtrl() = default;

long QMZ_HeaderCtrl::InitFont() {
  LOGFONT lf{};
  // Korean and Traditional Chinese titles are set a point smaller.
  LANGID lang = plat::UserDefaultLangID();
  lf.lfHeight = lang == 1042 || lang == 1028 ? 12 : 13;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::string face = QMZ_MessageBox::QMZ_GetResString(1240);
  // lf starts zeroed and the last byte is never written, so a long face name is cut but still
  // terminated.
  std::strncpy(lf.lfFaceName, face.c_str(), sizeof lf.lfFaceName - 1);
  m_fontTitle.DeleteObject();
  m_fontTitle.CreateFontIndirect(&lf);
  return 0;
}

// The font size depends on m_Info, so SetHeaderInfo has to come before the window is subclassed. A
// size of 22 gives 14 points, anything else 13.
void QMZ_HeaderCtrl::PreSubclassWindow() {
  m_fontWindow.DeleteObject();
  m_fontWindow.CreatePointFont(m_Info.size == 22 ? 140 : 130, QMZ_MessageBox::QMZ_GetResString(1240).c_str());
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_fontWindow)), TRUE);
  CHeaderCtrl::PreSubclassWindow();
}

// Loading stops at the first piece that fails, and the result is 0 either way; the drawing code
// tests each piece's handle instead.
long QMZ_HeaderCtrl::LoadNormalImages(UINT left, UINT back, UINT right) {
  if (m_bmNormal[0].LoadBitmap_DLL(&m_SkinLoader, left) == 1 && m_bmNormal[1].LoadBitmap_DLL(&m_SkinLoader, back) == 1)
    m_bmNormal[2].LoadBitmap_DLL(&m_SkinLoader, right);
  return 0;
}

long QMZ_HeaderCtrl::LoadUpDownImages(UINT id) {
  m_bmSort.LoadBitmap_DLL(&m_SkinLoader, id);
  return 0;
}

long QMZ_HeaderCtrl::LoadCheckBoxImages(UINT id) {
  m_bmCheck.LoadBitmap_DLL(&m_SkinLoader, id);
  return 0;
}

long QMZ_HeaderCtrl::SetTitleColor(COLORREF c) {
  m_clrTitle = c;
  if (m_hWnd) Invalidate(FALSE);
  return 0;
}

long QMZ_HeaderCtrl::SetHeaderInfo(const _HEADERINFO& info) {
  LoadNormalImages(info.left_id, info.back_id, info.right_id);
  LoadUpDownImages(info.sort_id);
  LoadCheckBoxImages(info.checkbox_id);
  m_clrTitle = info.title_color;
  if (m_hWnd) Invalidate(FALSE);
  m_Info = info;
  return 0;
}

// Gives up at the first bitmap that fails, leaving those after it as they were.
long QMZ_HeaderCtrl::Reload() {
  for (QMZ_Bitmap* b : {&m_bmNormal[0], &m_bmNormal[1], &m_bmNormal[2], &m_bmSort, &m_bmCheck})
    if (b->Reload() != 0) return E_FAIL;
  return 0;
}

// Despite the name, true means ticked: DrawCheckBox then uses the right half of the strip.
void QMZ_HeaderCtrl::SetNoChecked(bool checked) {
  m_bChecked = checked;
  if (m_hWnd) Invalidate(TRUE);
}

long QMZ_HeaderCtrl::ResetState() {
  SetNoChecked(false);
  return 0;
}

// Column type 1 is preferred to type 32; a negative result means there is no check column.
int QMZ_HeaderCtrl::CheckColumn() {
  if (!m_pList) return -1;
  int c = m_pList->GetColIndexFromColType(1);
  return c >= 0 ? c : m_pList->GetColIndexFromColType(32);
}

// The strip holds two cells side by side, and one cell is centred in the column. With a column
// from 0 to 30 and a 26 pixel strip, the cell is 13 wide and spans x = 8 to 21. An empty rectangle
// comes back when there is nothing to hit, so hit tests on it fail.
CRect QMZ_HeaderCtrl::GetCheckBoxRect() {
  int c = CheckColumn();
  CRect item;
  if (!m_hWnd || GetItemCount() <= 0 || c < 0 || !GetItemRect(c, &item)) return CRect(0, 0, 0, 0);
  int w = m_bmCheck.GetSafeHandle() ? m_bmCheck.GetWidth() / 2 : 0;
  int h = m_bmCheck.GetSafeHandle() ? m_bmCheck.GetHeight() : 0;
  int x = item.left + (item.Width() - w) / 2, y = item.top + (item.Height() - h) / 2;
  return CRect(x, y, x + w, y + h);
}

void QMZ_HeaderCtrl::DrawCheckBox(CDC* dc) {
  if (!dc || GetItemCount() <= 0 || !m_pList || !m_bmCheck.GetSafeHandle() || m_pList->GetColumnItemCount() <= 0)
    return;
  int t = m_pList->GetColTypeFromColIndex(0);
  if (t != 1 && t != 32) return;
  CRect r = GetCheckBoxRect();
  int w = m_bmCheck.GetWidth() / 2;
  m_bmCheck.DrawTransparent(dc->GetSafeHdc(), r.left, r.top, w, r.Height(), m_bChecked ? w : 0, 0, w, r.Height(), kKey);
}

void QMZ_HeaderCtrl::DrawArrow(CDC* dc, int item) {
  CRect r;
  if (!dc || !m_pList || !m_bmSort.GetSafeHandle() || !GetItemRect(item, &r)) return;
  r.DeflateRect(2, 2);
  int a3 = m_bmSort.GetWidth() / 3, h = m_bmSort.GetHeight();
  if (r.Width() < a3) return;
  HDITEM hd{};
  hd.mask = HDI_FORMAT;
  GetItem(item, &hd);
  // The strip has three cells, and k picks the one to copy: for a 27 pixel strip, sorted down
  // starts at x = 18. If both flags are set, up wins. An unsorted column draws nothing.
  int k = (hd.fmt & HDF_SORTUP) ? 1 : (hd.fmt & HDF_SORTDOWN) ? 2 : 0;
  if (!k) return;
  m_bmSort.DrawTransparent(dc->GetSafeHdc(), r.right - a3, r.top + (r.Height() - h) / 2, a3, h, k * a3, 0, a3, h, kKey);
}

// Everything is composed in a memory bitmap and copied once, which avoids flicker. Each item is
// layered in order: skin pieces, owner drawing, title, check box, arrow.
void QMZ_HeaderCtrl::DrawNormal(CDC* target) {
  if (!target) return;
  CRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty()) return;
  CDC mem;
  mem.CreateCompatibleDC(target);
  CBitmap surface;
  // Made from the target DC, because a new memory DC holds a monochrome bitmap and would give a
  // monochrome surface.
  surface.Attach(::CreateCompatibleBitmap(target->GetSafeHdc(), client.Width(), client.Height()));
  HGDIOBJ old_bm = mem.SelectObject(&surface);
  CDC* dc = &mem;
  HDC h = dc->GetSafeHdc();
  if (m_bmNormal[1].GetSafeHandle())
    m_bmNormal[1].Draw(h, 0, 0, client.Width(), client.Height(), 0, 0, m_bmNormal[1].GetWidth(),
                       m_bmNormal[1].GetHeight(), SRCCOPY);
  else
    dc->FillSolidRect(&client, ::GetSysColor(COLOR_3DFACE));
  for (int i = 0, n = GetItemCount(); i < n; ++i) {
    char text[256] = {};
    HDITEM hd = ReadHeaderItem(*this, i, text);
    CRect r;
    if (!GetItemRect(i, &r)) continue;
    // The item shown first has no divider on its left, so the background piece is stretched over
    // that space instead. iOrder is the display position, which can differ from the index.
    QMZ_Bitmap& left = hd.iOrder == 0 ? m_bmNormal[1] : m_bmNormal[0];
    if (left.GetSafeHandle())
      left.Draw(h, r.left, r.top, m_bmNormal[0].GetSafeHandle() ? m_bmNormal[0].GetWidth() : left.GetWidth(), r.Height(),
                0, 0, left.GetWidth(), left.GetHeight(), SRCCOPY);
    if (m_bmNormal[2].GetSafeHandle()) {
      int w3 = m_bmNormal[2].GetWidth();
      m_bmNormal[2].Draw(h, r.right - w3, 0, w3, r.Height(), 0, 0, w3, m_bmNormal[2].GetHeight(), SRCCOPY);
    }
    OwnerDrawHeaderItem(*this, i, h, r);
    COLORREF old_color = dc->SetTextColor(m_clrTitle);
    DrawHeaderTitle(*dc, &m_fontTitle, text, r);
    dc->SetTextColor(old_color);
    DrawCheckBox(dc);
    DrawArrow(dc, i);
  }
  target->BitBlt(0, 0, client.Width(), client.Height(), dc, 0, 0, SRCCOPY);
  // GDI does not delete a bitmap that is still selected, and surface is destroyed before mem.
  mem.SelectObject(old_bm);
}

void QMZ_HeaderCtrl::OnPaint() {
  CPaintDC dc(this);
  DrawNormal(&dc);
}

// OnPaint covers the whole client area, so erasing would only add flicker.
BOOL QMZ_HeaderCtrl::OnEraseBkgnd(CDC*) { return FALSE; }

void QMZ_HeaderCtrl::OnLButtonDown(UINT flags, CPoint p) {
  HDHITTESTINFO hit{};
  hit.pt = p;
  m_nPressed = (flags & MK_LBUTTON) ? HitTest(&hit) : -1;
  if (m_nPressed >= 0 && m_pList && m_nPressed < m_pList->GetColumnItemCount()) {
    m_nMinWidth = m_pList->GetColumnItem(m_nPressed).min_width;
    m_ptPress = p;
    CRect item;
    GetItemRect(m_nPressed, &item);
    // The pointer cannot go further left than the column's minimum allows.
    RECT clip{};
    ::GetClipCursor(&clip);
    POINT cursor{};
    ::GetCursorPos(&cursor);
    // For a column 100 wide with a minimum of 60 and the cursor at x = 500, the pointer is stopped
    // at 460. This must be in place before Default starts the drag.
    clip.left = cursor.x - (item.Width() - m_nMinWidth);
    ::ClipCursor(&clip);
  } else {
    // Tells OnLButtonUp that no column is held and the cursor was not clipped.
    m_nPressed = -1;
  }
  CHeaderCtrl::Default();
}

void QMZ_HeaderCtrl::OnLButtonUp(UINT, CPoint p) {
  if (m_nPressed < 0) {
    Default();
    return;
  }
  ::ClipCursor(nullptr);
  CRect item;
  GetItemRect(m_nPressed, &item);
  // Judged before Default, which ends the drag and may change the width; the minimum is written
  // back afterwards.
  bool narrow = item.Width() <= m_nMinWidth && p.x < m_ptPress.x;
  Default();
  if (narrow) {
    HDITEM hd{};
    hd.mask = HDI_WIDTH;
    hd.cxy = m_nMinWidth;
    SetItem(m_nPressed, &hd);
  }
  m_nPressed = -1;
}

// Swallowed, so a double click on a divider cannot auto-size a column past its minimum.
void QMZ_HeaderCtrl::OnLButtonDblClk(UINT, CPoint) {}

}  // namespace QMZ::Controls
