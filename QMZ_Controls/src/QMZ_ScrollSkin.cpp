// The scroll-bar skin surface: stacking the pieces, the bar sizes they
// give, and the answers to the kit's custom-draw requests.
#include "QMZ_Controls/QMZ_ScrollSkin.h"
#include <algorithm>

namespace QMZ::Controls {

namespace {

// Slots 0 to 5 serve the horizontal bar, 6 to 11 the vertical one. Those twelve hold a strip of
// states side by side, while the tracks and the corner from 12 on hold a single image; PlacePiece
// relies on this order when it works out widths.
constexpr int kPieceRightArrow = 5, kPieceUpArrow = 6, kPieceDownArrow = 11;
constexpr int kPieceHTrack = 12, kPieceVTrack = 13, kPieceCorner = 14;

// Gives 0 by 0 for a null handle or one GetObject cannot read, which PlacePiece takes as a missing
// piece.
SIZE BitmapSize(HBITMAP bm) {
  BITMAP b{};
  if (!bm || !GetObject(bm, sizeof b, &b)) return SIZE{0, 0};
  return SIZE{b.bmWidth, b.bmHeight};
}

// A new surface holding a copy of another's pixels.
void Duplicate(const QMZ_ScrollSkin& from, QMZ_ScrollSkin& to) {
  // With no source surface the target keeps its null handles, so DrawPiece on the copy paints
  // nothing.
  if (!from.m_hSkinDC || !from.m_hSkinBitmap) return;
  SIZE sz = BitmapSize(from.m_hSkinBitmap);
  // The bitmap is made compatible with the screen, not with the new memory DC, because a fresh
  // memory DC holds a monochrome bitmap and would yield a monochrome surface.
  HDC screen = GetDC(nullptr);
  to.m_hSkinDC = CreateCompatibleDC(screen);
  to.m_hSkinBitmap = CreateCompatibleBitmap(screen, sz.cx, sz.cy);
  ReleaseDC(nullptr, screen);
  to.m_hOldBitmap = SelectObject(to.m_hSkinDC, to.m_hSkinBitmap);
  BitBlt(to.m_hSkinDC, 0, 0, sz.cx, sz.cy, from.m_hSkinDC, 0, 0, SRCCOPY);
}

}  // namespace

// The assignment begins with Release, so the handle members must already be null when this body
// runs.
QMZ_ScrollSkin::QMZ_ScrollSkin(const QMZ_ScrollSkin& other) { *this = other; }

QMZ_ScrollSkin& QMZ_ScrollSkin::operator=(const QMZ_ScrollSkin& other) {
  if (this == &other) return *this;
  // The old surface goes first, since Duplicate overwrites the handles without freeing them.
  Release();
  m_nStateCount = other.m_nStateCount;
  std::copy(std::begin(other.m_Pieces), std::end(other.m_Pieces), m_Pieces);
  std::copy(std::begin(other.m_nResIDs), std::end(other.m_nResIDs), m_nResIDs);
  m_bSkinSet = other.m_bSkinSet;
  // Pixels are copied rather than handles shared: each object deletes its own surface in its
  // destructor.
  Duplicate(other, *this);
  return *this;
}

QMZ_ScrollSkin::~QMZ_ScrollSkin() { Release(); }

QMZ_SCROLL_SKIN_RESOURCE QMZ_ScrollSkin::DefaultRecord() {
  return QMZ_SCROLL_SKIN_RESOURCE{
      5, {8528, 8537, 8536, 8538, 8536, 8529, 8530, 8534, 8533, 8532, 8533, 8527, 8535, 8531, 8531}};
}

void QMZ_ScrollSkin::Release() {
  // The original bitmap goes back into the DC first, because GDI does not delete a bitmap that is
  // still selected. Nulling the handles afterwards makes a second call harmless.
  if (m_hSkinDC && m_hOldBitmap) SelectObject(m_hSkinDC, m_hOldBitmap);
  if (m_hSkinBitmap) DeleteObject(m_hSkinBitmap);
  if (m_hSkinDC) DeleteDC(m_hSkinDC);
  m_hSkinDC = nullptr;
  m_hSkinBitmap = nullptr;
  m_hOldBitmap = nullptr;
}

void QMZ_ScrollSkin::ClearPieces() {
  for (auto& p : m_Pieces) p = QMZ_SCROLL_SKIN_PIECE{};
}

// Adds up the heights of the pieces stacked above the index. With heights 17, 20 and 17, index 2
// starts at row 37. An index past the end gives the full height, and zero or less gives 0.
int QMZ_ScrollSkin::OffsetOf(int index) const {
  int y = 0;
  for (int i = 0; i < index && i < kScrollSkinPieces; ++i) y += m_Pieces[i].nHeight;
  return y;
}

void QMZ_ScrollSkin::PlacePiece(int index, int y, HBITMAP bitmap) {
  if (index < 0 || index >= kScrollSkinPieces) return;
  SIZE sz = BitmapSize(bitmap);
  QMZ_SCROLL_SKIN_PIECE& p = m_Pieces[index];
  if (sz.cx > 0 && sz.cy > 0) {
    p.nOffsetY = y;
    int states = std::max(1, m_nStateCount);
    // The recorded width is that of one state. A strip 85 wide with 5 states gives 17, while a
    // track 17 wide stays 17. The lower limit of 1 on the count avoids a division by zero.
    p.nWidth = index < kPieceHTrack ? sz.cx / states : sz.cx;
    p.nHeight = sz.cy;
  } else {
    // A height of zero lets OffsetOf pass over the empty slot, so the next piece closes up.
    p.nWidth = 0;
    p.nHeight = 0;
  }
  if (!m_hSkinDC) {
    HDC screen = GetDC(nullptr);
    m_hSkinDC = CreateCompatibleDC(screen);
    // The surface is made once, from the first piece placed: a strip 85 by 17 gives 170 by 255.
    // Later pieces have to fit inside that.
    m_hSkinBitmap = CreateCompatibleBitmap(screen, sz.cx * 2, sz.cy * 15);
    ReleaseDC(nullptr, screen);
    m_hOldBitmap = SelectObject(m_hSkinDC, m_hSkinBitmap);
  }
  if (sz.cx <= 0 || sz.cy <= 0) return;
  HDC src = CreateCompatibleDC(m_hSkinDC);
  HGDIOBJ old = SelectObject(src, bitmap);
  BitBlt(m_hSkinDC, 0, y, sz.cx, sz.cy, src, 0, 0, SRCCOPY);
  // The caller's bitmap is released from the temporary DC before that DC goes; the caller still
  // owns it.
  SelectObject(src, old);
  DeleteDC(src);
}

// The kind takes the values of SB_HORZ (0), SB_VERT (1) and SB_BOTH (3); other values change
// nothing.
void QMZ_ScrollSkin::SetBarSizes(HWND hwnd, int kind) const {
  auto grip = [&](int i, bool height) { return Has(i) ? (height ? m_Pieces[i].nHeight : m_Pieces[i].nWidth) : 4; };
  auto part = [&](int i, bool height) { return Has(i) ? (height ? m_Pieces[i].nHeight : m_Pieces[i].nWidth) : 0; };
  if (kind == 1 || kind == 3) {
    bool has = Has(kPieceUpArrow);
    CoolSB_SetSize(hwnd, SB_VERT, has ? m_Pieces[kPieceUpArrow].nWidth : 8, has ? m_Pieces[kPieceUpArrow].nHeight : 8);
    // The smallest thumb holds both ends plus the grip. Ends of 5 and 5 with a grip of 8 give 18;
    // with all three missing the result is 4, from the grip's fallback.
    CoolSB_SetMinThumbSize(hwnd, SB_VERT, static_cast<UINT>(part(7, true) + part(9, true) + grip(10, true)));
  }
  if (kind == 0 || kind == 3) {
    bool has = Has(0);
    CoolSB_SetSize(hwnd, SB_HORZ, has ? m_Pieces[0].nWidth : 8, has ? m_Pieces[0].nHeight : 8);
    CoolSB_SetMinThumbSize(hwnd, SB_HORZ, static_cast<UINT>(part(1, false) + part(3, false) + grip(4, false)));
  }
}

void QMZ_ScrollSkin::DrawPiece(HDC dc, int index, int state, int x, int y, int w, int h) const {
  if (!Has(index) || !m_hSkinDC) return;
  const QMZ_SCROLL_SKIN_PIECE& p = m_Pieces[index];
  // States lie side by side, so state 2 of a piece 17 wide is read from x = 34. Tracks and corner
  // must be asked for with state 0.
  StretchBlt(dc, x, y, w, h, m_hSkinDC, state * p.nWidth, p.nOffsetY, p.nWidth, p.nHeight, SRCCOPY);
}

long QMZ_ScrollSkin::CustomDraw(const NMCSBCUSTOMDRAW* nm, bool disabled) const {
  if (!nm) return CDRF_DODEFAULT;
  // Tested ahead of the skin flag, so this bar value is skipped even when no skin is set.
  if (nm->nBar == static_cast<UINT>(-2)) return CDRF_SKIPDEFAULT;
  if (!m_bSkinSet) return CDRF_DODEFAULT;
  if (nm->dwDrawStage == CDDS_PREPAINT) return CDRF_SKIPDEFAULT;
  const RECT& r = nm->rect;
  int w = r.right - r.left, h = r.bottom - r.top;
  if (nm->nBar == static_cast<UINT>(SB_BOTH)) {
    DrawPiece(nm->hdc, kPieceCorner, 0, r.left, r.top, w, h);
    return CDRF_SKIPDEFAULT;
  }
  if (nm->nBar != static_cast<UINT>(SB_HORZ) && nm->nBar != static_cast<UINT>(SB_VERT)) return CDRF_DODEFAULT;
  // Disabled wins over whatever the kit reports. The item state is compared as a whole value, not
  // bit by bit, so a combination of flags falls to state 0.
  int state = disabled ? 4 : nm->uState == CDIS_HOT ? 1 : nm->uState == CDIS_SELECTED ? 2 : 0;
  bool vert = nm->nBar == static_cast<UINT>(SB_VERT);
  int piece;
  switch (nm->uItem) {
    case HTSCROLL_LINEDOWN: piece = vert ? kPieceDownArrow : kPieceRightArrow; break;
    case HTSCROLL_PAGEUP:
    case HTSCROLL_PAGEDOWN:
      DrawPiece(nm->hdc, vert ? kPieceVTrack : kPieceHTrack, 0, r.left, r.top, w, h);
      return CDRF_SKIPDEFAULT;
    // The marker -1 leads past the single-piece drawing to the assembled thumb below.
    case HTSCROLL_THUMB: piece = -1; break;
    case HTSCROLL_LINEUP: piece = vert ? kPieceUpArrow : 0; break;
    default: piece = 0; break;
  }
  if (piece >= 0) {
    DrawPiece(nm->hdc, piece, state, r.left, r.top, w, h);
    return CDRF_SKIPDEFAULT;
  }
  // The thumb: two ends at their own sizes, the middle stretched between
  // them, the grip centred over it.
  if (!vert) {
    int w1 = Has(1) ? m_Pieces[1].nWidth : 0, w3 = Has(3) ? m_Pieces[3].nWidth : 0;
    DrawPiece(nm->hdc, 1, state, r.left, r.top, w1, h);
    // For a thumb from 20 to 80 with ends of 5, the middle runs from 25 to 75. The minimum thumb
    // size set in SetBarSizes is what keeps this width from turning negative.
    DrawPiece(nm->hdc, 2, state, r.left + w1, r.top, r.right - w3 - (r.left + w1), h);
    DrawPiece(nm->hdc, 3, state, r.right - w3, r.top, w3, h);
    if (Has(4)) {
      int w4 = m_Pieces[4].nWidth;
      // Drawn last so that it lies over the middle. A grip 8 wide in a thumb from 20 to 80 starts
      // at 20 + (60 - 8) / 2 = 46.
      DrawPiece(nm->hdc, 4, state, r.left + (w - w4) / 2, r.top, w4, h);
    }
  } else {
    // The same assembly turned upright: the ends keep their heights and all parts take the full
    // bar width.
    int h7 = Has(7) ? m_Pieces[7].nHeight : 0, h9 = Has(9) ? m_Pieces[9].nHeight : 0;
    DrawPiece(nm->hdc, 7, state, r.left, r.top, w, h7);
    DrawPiece(nm->hdc, 8, state, r.left, r.top + h7, w, r.bottom - h9 - (r.top + h7));
    DrawPiece(nm->hdc, 9, state, r.left, r.bottom - h9, w, h9);
    if (Has(10)) {
      int h10 = m_Pieces[10].nHeight;
      DrawPiece(nm->hdc, 10, state, r.left, r.top + (h - h10) / 2, w, h10);
    }
  }
  return CDRF_SKIPDEFAULT;
}

}  // namespace QMZ::Controls
