// The skinned report list's header: three skin pieces and centred titles.
#include "QMZ_Controls/QMZ_Skin_HeaderCtrl.h"
#include <cstring>
#include "QMZ_Controls/QMZ_MemDC.h"
#include "QMZ_Controls/QMZ_MessageBox.h"
#include "list_common.h"

namespace QMZ::Controls {

using namespace list_detail;

IMPLEMENT_DYNAMIC(QMZ_Skin_HeaderCtrl, CHeaderCtrl)

BEGIN_MESSAGE_MAP(QMZ_Skin_HeaderCtrl, CHeaderCtrl)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

QMZ_Skin_HeaderCtrl::QMZ_Skin_HeaderCtrl() = default;

QMZ_Skin_HeaderCtrl::~QMZ_Skin_HeaderCtrl() = default;

long QMZ_Skin_HeaderCtrl::LoadNormalImages(UINT left, UINT middle, UINT right) {
  // Each load is tried only if the one before it reported 1. The result is 0 either way, so
  // callers cannot tell a failed load from it; DrawNormal tests the handle of each piece instead.
  if (m_bmNormal[0].LoadBitmapA(left) == 1 && m_bmNormal[1].LoadBitmapA(middle) == 1) m_bmNormal[2].LoadBitmapA(right);
  return 0;
}

long QMZ_Skin_HeaderCtrl::LoadUpDownImages(UINT up, UINT down) {
  if (m_bmUp.LoadBitmapA(up) == 1) m_bmDown.LoadBitmapA(down);
  return 0;
}

namespace {
bool Given(const char* p) { return p && *p; }
}  // namespace

long QMZ_Skin_HeaderCtrl::LoadNormalImages(const char* left, const char* middle, const char* right) {
  // All three names are checked before the first load, so a refused call leaves the present pieces
  // untouched.
  if (!Given(left) || !Given(middle) || !Given(right)) return E_INVALIDARG;
  m_bmNormal[0].LoadBitmapFromFile(left);
  m_bmNormal[1].LoadBitmapFromFile(middle);
  m_bmNormal[2].LoadBitmapFromFile(right);
  return 0;
}

long QMZ_Skin_HeaderCtrl::LoadUpDownImages(const char* up, const char* down) {
  if (!Given(up) || !Given(down)) return E_INVALIDARG;
  m_bmUp.LoadBitmapFromFile(up);
  m_bmDown.LoadBitmapFromFile(down);
  return 0;
}

long QMZ_Skin_HeaderCtrl::InitFont() {
  m_lf = LOGFONT{};
  m_lf.lfHeight = 12;
  m_lf.lfCharSet = DEFAULT_CHARSET;
  std::string face = QMZ_MessageBox::QMZ_GetResString(1240);
  // The structure was zeroed above, so copying one character less than its size leaves a
  // terminator. DrawNormal builds its own font record and does not read this one.
  std::strncpy(m_lf.lfFaceName, face.c_str(), sizeof m_lf.lfFaceName - 1);
  return 0;
}

void QMZ_Skin_HeaderCtrl::PreSubclassWindow() {
  // A CFont cannot take a new font while it still holds one, so any earlier font is dropped first.
  m_fontWindow.DeleteObject();
  // The size is in tenths of a point, so 130 means 13 points. The header takes its height from
  // this font, while the titles are drawn at 9 points in DrawNormal. The control does not own the
  // font, so the member must live as long as the window.
  m_fontWindow.CreatePointFont(130, QMZ_MessageBox::QMZ_GetResString(1240).c_str());
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_fontWindow)), TRUE);
  CHeaderCtrl::PreSubclassWindow();
}

void QMZ_Skin_HeaderCtrl::DrawNormal(CDC* target) {
  if (!target || !m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty()) return;
  QMZ_MemDC mem(target, &client);
  HDC h = mem.GetSafeHdc();
  QMZ_Bitmap &left = m_bmNormal[0], &middle = m_bmNormal[1], &right = m_bmNormal[2];
  const bool have_left = left.GetSafeHandle() != nullptr, have_middle = middle.GetSafeHandle() != nullptr;
  // Without a left piece the width is 0 and the middle starts at the left edge.
  const int lw = have_left ? left.GetWidth() : 0;
  if (have_middle)
    middle.Draw(h, client.left + lw, 0, client.right - client.left - lw, client.Height(), 0, 0, middle.GetWidth(),
                middle.GetHeight(), SRCCOPY);
  else
    mem.FillSolidRect(&client, ::GetSysColor(COLOR_3DFACE));
  // The titles: 9 points in the face the language names.
  LOGFONT lf{};
  // At 96 dots per inch this is 9 * 96 / 72 = 12, at 144 it is 18. The minus sign asks for
  // character height rather than cell height.
  lf.lfHeight = -::MulDiv(9, mem.GetDeviceCaps(LOGPIXELSY), 72);
  std::strncpy(lf.lfFaceName, QMZ_MessageBox::QMZ_GetResString(1240).c_str(), sizeof lf.lfFaceName - 1);
  CFont font;
  font.CreateFontIndirect(&lf);
  for (int i = 0, n = GetItemCount(); i < n; ++i) {
    char text[256] = {};
    HDITEM hd = ReadHeaderItem(*this, i, text);
    CRect r;
    if (!GetItemRect(i, &r)) continue;
    // iOrder is the place on screen, not the index, so the left piece stays with the leftmost
    // column after columns are reordered.
    if (hd.iOrder == 0) {
      if (have_left) left.Draw(h, r.left, r.top, lw, r.Height(), 0, 0, lw, left.GetHeight(), SRCCOPY);
    } else if (have_middle) {
      middle.Draw(h, r.left, r.top, middle.GetWidth(), r.Height(), 0, 0, middle.GetWidth(), middle.GetHeight(), SRCCOPY);
    }
    if (have_middle)
      middle.Draw(h, r.left + lw, r.top, r.Width() - 4, r.Height(), 0, 0, middle.GetWidth(), middle.GetHeight(), SRCCOPY);
    if (right.GetSafeHandle()) {
      int rw = right.GetWidth();
      // Painted after the middle so that it covers the column's right end, at its own width and
      // stretched to the row height.
      right.Draw(h, r.right - rw, r.top, rw, r.Height(), 0, 0, rw, right.GetHeight(), SRCCOPY);
    }
    OwnerDrawHeaderItem(*this, i, target->GetSafeHdc(), r);
    DrawHeaderTitle(mem, &font, text, r);
  }
}

void QMZ_Skin_HeaderCtrl::DrawArrow(CDC* dc, int item) {
  CRect r;
  // The rectangle is fetched as the last test, so the code below can rely on it being filled.
  if (!dc || !m_pList || !m_hWnd || !m_bmUp.GetSafeHandle() || !GetItemRect(item, &r)) return;
  r.DeflateRect(2, 2);
  // A column too narrow for the arrow shows none.
  if (r.Width() < m_bmUp.GetWidth()) return;
  HDITEM hd{};
  hd.mask = HDI_FORMAT;
  GetItem(item, &hd);
  // The sort-up flag wins if both are set; a column with neither gets no arrow.
  QMZ_Bitmap* bm = (hd.fmt & HDF_SORTUP) ? &m_bmUp : (hd.fmt & HDF_SORTDOWN) ? &m_bmDown : nullptr;
  if (!bm || !bm->GetSafeHandle()) return;
  // White counts as see-through. For a shrunken rectangle from 2 to 98 across and 2 to 22 down,
  // the arrow lands at x = 89 and y = 2 + 15 / 2 = 9.
  bm->DrawTransparent(dc->GetSafeHdc(), r.right - 9, r.top + (r.Height() - 5) / 2, 9, 5, 0, 0, 9, 5, 0xFFFFFF);
}

void QMZ_Skin_HeaderCtrl::OnPaint() {
  CPaintDC dc(this);
  DrawNormal(&dc);
}

// Nothing is erased, because DrawNormal fills the client area itself.
BOOL QMZ_Skin_HeaderCtrl::OnEraseBkgnd(CDC*) { return FALSE; }

// Hands the original message to the control's own procedure, which keeps clicking and dragging of
// columns working.
void QMZ_Skin_HeaderCtrl::OnLButtonDown(UINT, CPoint) { Default(); }

// A double click on a divider would size its column to fit: swallowed.
void QMZ_Skin_HeaderCtrl::OnLButtonDblClk(UINT, CPoint) {}

}  // namespace QMZ::Controls
