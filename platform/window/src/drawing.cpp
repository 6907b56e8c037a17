// The layer's drawing helpers and the standard 3D drawing calls.
#include "drawing.h"
#include <algorithm>
#include <cmath>

namespace plat::win {

// An empty or inverted rectangle draws nothing, which callers such as Draw3dRect rely on for very
// thin shapes. The brush lives only for this call.
void FillSolid(HDC dc, const RECT& r, COLORREF c) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// The frame is one pixel thick and lies inside r; the interior is left as it was.
void FrameSolid(HDC dc, const RECT& r, COLORREF c) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  HBRUSH b = CreateSolidBrush(c);
  FrameRect(dc, &r, b);
  DeleteObject(b);
}

// Fills one row per dy, so the disc is 2 * r + 1 pixels across. A radius of 0 gives a single pixel
// and a negative one gives nothing.
void FillDisc(HDC dc, int cx, int cy, int r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  for (int dy = -r; dy <= r; ++dy) {
    // The extra 0.25 * r rounds the outline a little outwards. For r = 3 the half widths from the
    // middle row out are 3, 2, 2 and 0.
    double half = std::sqrt(static_cast<double>(r) * r - static_cast<double>(dy) * dy + 0.25 * r);
    int w = static_cast<int>(std::floor(half));
    RECT row{cx - w, cy + dy, cx + w + 1, cy + dy + 1};
    FillRect(dc, &row, b);
  }
  DeleteObject(b);
}

void DrawCheckGlyph(HDC dc, const RECT& r, COLORREF c) {
  // A tick of three pixels' thickness: down-right then up-right.
  int w = r.right - r.left, h = r.bottom - r.top;
  // Leaves about two pixels of margin on each side, but the tick is never narrower than three
  // columns, even if r is.
  int s = std::max(3, std::min(w, h) - 4);
  int x0 = r.left + (w - s) / 2, y0 = r.top + (h - s) / 2;
  int mid = x0 + s / 3;
  // For a 13 by 13 rectangle at the origin s is 9, x0 and y0 are 2 and mid is 5: the stroke's
  // centre goes from (2, 6) down to (5, 9) and up to (10, 4).
  for (int x = x0; x < x0 + s; ++x) {
    int y;
    if (x <= mid)
      y = y0 + s / 2 + (x - x0);
    else
      y = y0 + s / 2 + (mid - x0) - (x - mid);
    RECT dot{x, y - 1, x + 1, y + 2};
    FillSolid(dc, dot, c);
  }
}

// Stacks size lines from the tip to the base, each two pixels longer than the one before: size 4
// gives 1, 3, 5 and 7 pixels.
void DrawArrowGlyph(HDC dc, const RECT& r, Arrow dir, int size, COLORREF c) {
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  HBRUSH b = CreateSolidBrush(c);
  for (int i = 0; i < size; ++i) {
    RECT line{};
    int half = i;  // the row nearest the tip is one pixel
    switch (dir) {
      case Arrow::Up: line = RECT{cx - half, cy - size / 2 + i, cx + half + 1, cy - size / 2 + i + 1}; break;
      case Arrow::Down: line = RECT{cx - half, cy + size / 2 - i, cx + half + 1, cy + size / 2 - i + 1}; break;
      case Arrow::Left: line = RECT{cx - size / 2 + i, cy - half, cx - size / 2 + i + 1, cy + half + 1}; break;
      case Arrow::Right: line = RECT{cx + size / 2 - i, cy - half, cx + size / 2 - i + 1, cy + half + 1}; break;
    }
    FillRect(dc, &line, b);
  }
  DeleteObject(b);
}

// Inverting is its own undo: a second call with the same rectangle restores the pixels. For that
// reason no pixel may be inverted twice within one call.
void InvertDotted(HDC dc, const RECT& r) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  for (int x = r.left; x < r.right; x += 2) {
    RECT a{x, r.top, x + 1, r.top + 1};
    InvertRect(dc, &a);
    if (r.bottom - 1 > r.top) {
      RECT b{x, r.bottom - 1, x + 1, r.bottom};
      if (((x - r.left) + (r.bottom - 1 - r.top)) % 2 == 0) InvertRect(dc, &b);
    }
  }
  // The corners belong to the horizontal edges, so the sides start one row below the top and stop
  // one row above the bottom.
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    if ((y - r.top) % 2 == 0) {
      RECT a{r.left, y, r.left + 1, y + 1};
      InvertRect(dc, &a);
    }
    // The dots follow the parity of the offsets from the top-left corner. In a rectangle 5 wide
    // the right column has offset 4, so its even rows are inverted. The first test keeps a
    // rectangle one pixel wide from having its column inverted twice.
    if (r.right - 1 > r.left && ((r.right - 1 - r.left) + (y - r.top)) % 2 == 0) {
      RECT b{r.right - 1, y, r.right, y + 1};
      InvertRect(dc, &b);
    }
  }
}

// The highlight copy goes first, one pixel down and right, so that the grey text lies over it.
// Text colour and background mode are put back afterwards.
void DrawDisabledText(HDC dc, std::string_view text, RECT r, UINT format) {
  int mode = SetBkMode(dc, TRANSPARENT);
  COLORREF old = SetTextColor(dc, GetSysColor(COLOR_3DHIGHLIGHT));
  RECT s = r;
  OffsetRect(&s, 1, 1);
  DrawText(dc, text, &s, format);
  SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  DrawText(dc, text, &r, format);
  SetTextColor(dc, old);
  SetBkMode(dc, mode);
}

}  // namespace plat::win

namespace plat {
using namespace plat::win;

// The top and left lines stop one pixel short, so the top-right and bottom-left corners take the
// br colour.
void Draw3dRect(HDC dc, const RECT& rc, COLORREF tl, COLORREF br) {
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (w <= 0 || h <= 0) return;
  FillSolid(dc, RECT{rc.left, rc.top, rc.right - 1, rc.top + 1}, tl);
  FillSolid(dc, RECT{rc.left, rc.top, rc.left + 1, rc.bottom - 1}, tl);
  FillSolid(dc, RECT{rc.right - 1, rc.top, rc.right, rc.bottom}, br);
  FillSolid(dc, RECT{rc.left, rc.bottom - 1, rc.right, rc.bottom}, br);
}

// Draws up to two rings, the outer one first, and only on the sides that flags names. *rc changes
// only with BF_ADJUST, which hands back the space left inside.
BOOL DrawEdge(HDC dc, RECT* rc, UINT edge, UINT flags) {
  if (!dc || !rc) return FALSE;
  RECT r = *rc;
  // Draws one ring and then shrinks r on the drawn sides, so the next ring or the middle fill
  // starts inside it. Two rings on all sides of (0, 0, 20, 10) leave (2, 2, 18, 8). Bottom and
  // right are painted last and so own the corners they share.
  auto side = [&](COLORREF tl, COLORREF br) {
    if (flags & BF_TOP) FillSolid(dc, RECT{r.left, r.top, r.right, r.top + 1}, tl);
    if (flags & BF_LEFT) FillSolid(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, tl);
    if (flags & BF_BOTTOM) FillSolid(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, br);
    if (flags & BF_RIGHT) FillSolid(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, br);
    if (flags & BF_TOP) r.top++;
    if (flags & BF_LEFT) r.left++;
    if (flags & BF_BOTTOM) r.bottom--;
    if (flags & BF_RIGHT) r.right--;
  };
  // BF_MONO wins over BF_FLAT when both are set. Raised and sunken look the same here, since a
  // ring has one colour.
  if (flags & (BF_FLAT | BF_MONO)) {
    COLORREF c = GetSysColor((flags & BF_MONO) ? COLOR_WINDOWFRAME : COLOR_3DSHADOW);
    if (edge & BDR_OUTER) side(c, c);
    if (edge & BDR_INNER) {
      COLORREF in = GetSysColor((flags & BF_MONO) ? COLOR_WINDOW : COLOR_3DFACE);
      side(in, in);
    }
  } else {
    // If both bits of a ring are set, raised wins.
    if (edge & BDR_RAISEDOUTER) side(GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    else if (edge & BDR_SUNKENOUTER) side(GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHIGHLIGHT));
    if (edge & BDR_RAISEDINNER) side(GetSysColor(COLOR_3DHIGHLIGHT), GetSysColor(COLOR_3DSHADOW));
    else if (edge & BDR_SUNKENINNER) side(GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
  }
  if (flags & BF_MIDDLE) FillSolid(dc, r, GetSysColor((flags & BF_MONO) ? COLOR_WINDOW : COLOR_3DFACE));
  if (flags & BF_ADJUST) *rc = r;
  return TRUE;
}

BOOL DrawFocusRect(HDC dc, const RECT* rc) {
  if (!dc || !rc) return FALSE;
  InvertDotted(dc, *rc);
  return TRUE;
}

// Only reads *rc. The glyph colour is settled once from DFCS_INACTIVE, and an unknown type draws
// nothing and returns FALSE.
BOOL DrawFrameControl(HDC dc, RECT* rc, UINT type, UINT state) {
  if (!dc || !rc) return FALSE;
  RECT r = *rc;
  bool inactive = state & DFCS_INACTIVE;
  COLORREF glyph = GetSysColor(inactive ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
  switch (type) {
    case DFC_BUTTON: {
      if (state & DFCS_BUTTONPUSH) {
        FillSolid(dc, r, GetSysColor((state & DFCS_PUSHED) ? COLOR_3DLIGHT : COLOR_3DFACE));
        FrameSolid(dc, r, GetSysColor(COLOR_3DDKSHADOW));
        return TRUE;
      }
      int size = std::min(r.right - r.left, r.bottom - r.top);
      // The square sits at the left edge, centred vertically: a rectangle 20 wide and 17 high with
      // a size of 17 fills its height, while one 13 wide and 21 high starts 4 pixels down.
      RECT box{r.left, r.top + (r.bottom - r.top - size) / 2, r.left + size, r.top + (r.bottom - r.top - size) / 2 + size};
      COLORREF inside = GetSysColor(inactive || (state & DFCS_PUSHED) ? COLOR_3DFACE : COLOR_WINDOW);
      if (state & DFCS_BUTTONRADIO) {
        int rad = size / 2;
        int cx = box.left + rad, cy = box.top + rad;
        // The ring is what the smaller inner disc leaves uncovered. For size 13 the radii are 6
        // and 5, and the dot's is 6 / 2 - 1 = 2.
        FillDisc(dc, cx, cy, rad, GetSysColor(COLOR_3DSHADOW));
        FillDisc(dc, cx, cy, rad - 1, inside);
        if (state & DFCS_CHECKED) FillDisc(dc, cx, cy, std::max(1, rad / 2 - 1), glyph);
      } else {
        FillSolid(dc, box, inside);
        FrameSolid(dc, box, GetSysColor(COLOR_3DSHADOW));
        if (state & DFCS_CHECKED) {
          RECT in = box;
          InflateRect(&in, -2, -2);
          DrawCheckGlyph(dc, in, glyph);
        }
      }
      return TRUE;
    }
    case DFC_MENU: {
      // The low byte picks the glyph, while flags such as DFCS_INACTIVE lie above it. The
      // background is not filled, so the caller paints it beforehand.
      switch (state & 0xFF) {
        case DFCS_MENUCHECK: DrawCheckGlyph(dc, r, glyph); break;
        case DFCS_MENUBULLET:
          FillDisc(dc, (r.left + r.right) / 2, (r.top + r.bottom) / 2, std::max(2, (r.right - r.left) / 5), glyph);
          break;
        default: DrawArrowGlyph(dc, r, Arrow::Right, 4, glyph); break;
      }
      return TRUE;
    }
    case DFC_SCROLL: {
      bool pushed = state & DFCS_PUSHED;
      FillSolid(dc, r, GetSysColor(pushed ? COLOR_3DSHADOW : COLOR_3DFACE));
      if (!(state & DFCS_FLAT)) FrameSolid(dc, r, GetSysColor(COLOR_3DSHADOW));
      Arrow a = Arrow::Down;
      switch (state & 0xFF) {
        case DFCS_SCROLLUP: a = Arrow::Up; break;
        case DFCS_SCROLLLEFT: a = Arrow::Left; break;
        case DFCS_SCROLLRIGHT: a = Arrow::Right; break;
        default: a = Arrow::Down; break;
      }
      // A quarter of the shorter side: a 17 by 17 button gets an arrow of 4 pixels.
      int size = std::max(2, std::min(r.right - r.left, r.bottom - r.top) / 4);
      DrawArrowGlyph(dc, r, a, size, pushed ? GetSysColor(COLOR_3DHIGHLIGHT) : glyph);
      return TRUE;
    }
    case DFC_CAPTION:
      FillSolid(dc, r, GetSysColor(COLOR_3DFACE));
      FrameSolid(dc, r, GetSysColor(COLOR_3DSHADOW));
      return TRUE;
  }
  return FALSE;
}

}  // namespace plat
