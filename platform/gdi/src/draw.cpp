// Brushes, pens, lines and filled shapes.
#include <algorithm>
#include <cstdlib>
#include "gdi_internal.h"

namespace plat {
using namespace plat::gdi;

// The handle is the object's own address, so it has to be taken before the shared pointer is moved
// into the handle table.
HBRUSH CreateSolidBrush(COLORREF c) {
  auto b = std::make_shared<BrushObj>();
  b->style = BS_SOLID;
  b->color = c & 0x00FFFFFFu;
  HBRUSH h = b.get();
  Register(std::move(b), h);
  return h;
}

HBRUSH CreatePatternBrush(HBITMAP bm) {
  auto src = FindBitmap(bm);
  if (!src) return nullptr;
  // The brush copies the pixels, so later drawing into the bitmap does not change it. A 1-bit
  // pattern stays 1-bit, because BrushPixel colours it from the DC at painting time; other depths
  // become 32-bit.
  auto copy = NewBitmap(src->width, src->height, src->bpp == 1 ? 1 : 32, false, false);
  if (!copy) return nullptr;
  std::vector<Px> span(src->width);
  for (int y = 0; y < src->height; ++y) {
    ReadSpan(*src, 0, y, src->width, span.data());
    WriteSpan(*copy, 0, y, src->width, span.data());
  }
  auto b = std::make_shared<BrushObj>();
  b->style = BS_PATTERN;
  b->pattern = std::move(copy);
  HBRUSH h = b.get();
  Register(std::move(b), h);
  return h;
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  if (lb->lbStyle == BS_SOLID) return CreateSolidBrush(lb->lbColor);
  // The null style answers with the shared stock brush instead of registering a new object. A
  // pattern brush carries its bitmap handle in lbHatch, and styles not handled here give null.
  if (lb->lbStyle == BS_NULL) return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  if (lb->lbStyle == BS_PATTERN) return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
  return nullptr;
}

HPEN CreatePen(int style, int width, COLORREF c) {
  if (style != PS_SOLID && style != PS_DOT && style != PS_DASH && style != PS_NULL) return nullptr;
  auto p = std::make_shared<PenObj>();
  p->style = style;
  // A width of zero or less becomes 1. DrawLine uses the width only for solid pens; dotted and
  // dashed ones are drawn one pixel wide.
  p->width = std::max(1, width);
  p->color = c & 0x00FFFFFFu;
  HPEN h = p.get();
  Register(std::move(p), h);
  return h;
}

namespace {

// Fills a logical rectangle with a brush under a raster operation, clipped.
void FillLogical(DcObj& dc, const RECT& r, const BrushObj& brush, BYTE idx) {
  // Only the DC's origin offset is applied, so logical and device units have the same size.
  // Inverted or empty rectangles are harmless, since PaintRect ignores them.
  RECT d{r.left + dc.ox(), r.top + dc.oy(), r.right + dc.ox(), r.bottom + dc.oy()};
  RectList rects;
  ClipRects(dc, d, &rects);
  for (const RECT& c : rects) PaintRect(dc, c, brush, idx);
}

// Plots one device pixel with the pen under the DC's ROP2 mode.
void PlotPen(DcObj& dc, int x, int y, Px pen) {
  RECT r{x, y, x + 1, y + 1};
  RectList rects;
  ClipRects(dc, r, &rects);
  // Clipping is done for each pixel, so callers may pass points outside the bitmap. The rectangle
  // is one pixel in size, so a non-empty result means that (x, y) itself may be drawn.
  if (rects.empty()) return;
  BitmapObj& bm = *dc.st.bitmap;
  Px d;
  ReadSpan(bm, x, y, 1, &d);
  // The mode works on colour bits only: alpha is masked off before, and ApplyRop2 returns a clear
  // top byte.
  Px v = ApplyRop2(dc.st.rop2, pen, d & kRgbMask);
  WriteSpan(bm, x, y, 1, &v);
}

Px PenPixel(const DcObj& dc, COLORREF c) {
  if (dc.st.bitmap->bpp == 1) {
    // Uses the same threshold as BrushPixel, so a pen and a solid brush of one colour agree on a
    // monochrome surface.
    int lum = GetRValue(c) + GetGValue(c) + GetBValue(c);
    return lum >= 384 ? kRgbMask : 0;
  }
  return PxFromColor(c);
}

// Draws the line from (x0, y0) to (x1, y1), device coordinates, last point
// excluded. Dotted pens alternate one pixel on, one off; the gaps get the
// background colour in OPAQUE mode.
void DrawLine(DcObj& dc, int x0, int y0, int x1, int y1) {
  const PenObj& pen = *dc.st.pen;
  if (pen.style == PS_NULL) return;
  Px on = PenPixel(dc, pen.color);
  Px off = PenPixel(dc, dc.st.bk_color);
  // Bresenham's algorithm for all directions, with dy kept negative so that one error term serves
  // both axes. From (0, 0) to (3, 1) err starts at 2 and the points plotted are (0, 0), (1, 0) and
  // (2, 1). A line of zero length draws nothing.
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  int step = 0;
  int w = pen.style == PS_SOLID ? pen.width : 1;
  while (!(x0 == x1 && y0 == y1)) {
    bool draw = true;
    Px c = on;
    if (pen.style == PS_DOT || pen.style == PS_DASH) {
      int period = pen.style == PS_DOT ? 2 : 12;
      int on_len = pen.style == PS_DOT ? 1 : 6;
      // The step counter starts afresh with each line, so the pattern does too. A dashed pen draws
      // steps 0 to 5 of each 12 and treats 6 to 11 as the gap.
      if (step % period >= on_len) {
        draw = dc.st.bk_mode == OPAQUE;
        c = off;
      }
    }
    if (draw) {
      if (w == 1) {
        PlotPen(dc, x0, y0, c);
      } else {
        // A wide pen stamps a w by w square at each point. Width 3 covers x0 - 1 to x0 + 1; an
        // even width reaches one pixel further left and up, so width 2 covers x0 - 1 and x0.
        for (int yy = y0 - w / 2; yy < y0 - w / 2 + w; ++yy)
          for (int xx = x0 - w / 2; xx < x0 - w / 2 + w; ++xx) PlotPen(dc, xx, yy, c);
      }
    }
    ++step;
    // Both tests must use the error from before this step, so it is saved first. When both hold,
    // the line moves diagonally.
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

}  // namespace

int FillRect(HDC h, const RECT* r, HBRUSH brush) {
  DcObj* dc = FindDc(h);
  auto b = FindBrush(brush);
  if (!dc || !r || !b) return 0;
  FillLogical(*dc, *r, *b, 0xF0);
  return 1;
}

int FrameRect(HDC h, const RECT* r, HBRUSH brush) {
  DcObj* dc = FindDc(h);
  auto b = FindBrush(brush);
  if (!dc || !r || !b) return 0;
  if (r->right <= r->left || r->bottom <= r->top) return 1;
  // Four bars one pixel thick lie inside the rectangle, as right and bottom are exclusive. The
  // corners are painted twice, which does not show with a plain pattern copy.
  FillLogical(*dc, RECT{r->left, r->top, r->right, r->top + 1}, *b, 0xF0);
  FillLogical(*dc, RECT{r->left, r->bottom - 1, r->right, r->bottom}, *b, 0xF0);
  FillLogical(*dc, RECT{r->left, r->top, r->left + 1, r->bottom}, *b, 0xF0);
  FillLogical(*dc, RECT{r->right - 1, r->top, r->right, r->bottom}, *b, 0xF0);
  return 1;
}

BOOL InvertRect(HDC h, const RECT* r) {
  DcObj* dc = FindDc(h);
  if (!dc || !r) return FALSE;
  // Operation 0x55 does not read the pattern, so the DC's brush is passed only to fill the
  // parameter, and even a null brush does not prevent the inversion.
  FillLogical(*dc, *r, *dc->st.brush, 0x55);
  return TRUE;
}

BOOL MoveToEx(HDC h, int x, int y, POINT* old) {
  DcObj* dc = FindDc(h);
  if (!dc) return FALSE;
  if (old) *old = dc->st.pen_pos;
  dc->st.pen_pos = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC h, int x, int y) {
  DcObj* dc = FindDc(h);
  if (!dc) return FALSE;
  DrawLine(*dc, dc->st.pen_pos.x + dc->ox(), dc->st.pen_pos.y + dc->oy(), x + dc->ox(), y + dc->oy());
  // The position is stored in logical units and set to the end point, which was not drawn. A
  // following LineTo starts there and plots it, so joined lines do not draw the joint twice.
  dc->st.pen_pos = POINT{x, y};
  return TRUE;
}

// Neither reads nor moves the DC's pen position. Each segment leaves out its end and the next one
// supplies it, so only the last point of the whole line stays undrawn.
BOOL Polyline(HDC h, const POINT* pts, int count) {
  DcObj* dc = FindDc(h);
  if (!dc || !pts || count < 2) return FALSE;
  for (int i = 0; i + 1 < count; ++i)
    DrawLine(*dc, pts[i].x + dc->ox(), pts[i].y + dc->oy(), pts[i + 1].x + dc->ox(), pts[i + 1].y + dc->oy());
  return TRUE;
}

BOOL Rectangle(HDC h, int left, int top, int right, int bottom) {
  DcObj* dc = FindDc(h);
  if (!dc) return FALSE;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  bool pen = dc->st.pen->style != PS_NULL;
  if (!pen) {
    // Without a pen the filled area is one pixel smaller on the right and bottom.
    FillLogical(*dc, RECT{left, top, right - 1, bottom - 1}, *dc->st.brush, 0xF0);
    return TRUE;
  }
  // The inside is filled without the one-pixel border that the outline covers. For a rectangle
  // less than three pixels wide or high this area is empty and nothing is filled.
  FillLogical(*dc, RECT{left + 1, top + 1, right - 1, bottom - 1}, *dc->st.brush, 0xF0);
  int ox = dc->ox(), oy = dc->oy();
  int l = left + ox, t = top + oy, r = right - 1 + ox, b = bottom - 1 + oy;
  if (r < l || b < t) return TRUE;
  // The sides run round in one direction, each leaving out its end point, so each corner is drawn
  // by the side that starts there.
  DrawLine(*dc, l, t, r, t);
  DrawLine(*dc, r, t, r, b);
  DrawLine(*dc, r, b, l, b);
  DrawLine(*dc, l, b, l, t);
  // For a single pixel all four sides have zero length and draw nothing, so the point is plotted
  // here.
  if (r == l || b == t) PlotPen(*dc, r, b, PenPixel(*dc, dc->st.pen->color));
  return TRUE;
}

BOOL FillRgn(HDC h, HRGN rgn, HBRUSH brush) {
  DcObj* dc = FindDc(h);
  auto r = FindRegion(rgn);
  auto b = FindBrush(brush);
  if (!dc || !r || !b) return FALSE;
  // The region's rectangles are taken as logical coordinates and shifted by FillLogical, unlike
  // the DC's clip list, which is in device coordinates.
  for (const RECT& x : r->rects) FillLogical(*dc, x, *b, 0xF0);
  return TRUE;
}

BOOL FrameRgn(HDC h, HRGN rgn, HBRUSH brush, int w, int hh) {
  DcObj* dc = FindDc(h);
  auto r = FindRegion(rgn);
  auto b = FindBrush(brush);
  if (!dc || !r || !b || w < 1 || hh < 1) return FALSE;
  // The frame is the region minus the region shrunk by w and hh.
  RectList inner = r->rects;
  const int shifts[4][2] = {{w, 0}, {-w, 0}, {0, hh}, {0, -hh}};
  for (auto& s : shifts) {
    RectList moved = r->rects;
    for (RECT& x : moved) OffsetRect(&x, s[0], s[1]);
    // A point stays in inner only if the points w to its left and right and hh above and below
    // also belong to the region. A region spanning columns 0 to 9 with w = 2 keeps columns 2 to 7,
    // which leaves a frame two columns wide on each side.
    inner = CombineRects(inner, moved, RGN_AND);
  }
  RectList frame = CombineRects(r->rects, inner, RGN_DIFF);
  for (const RECT& x : frame) FillLogical(*dc, x, *b, 0xF0);
  return TRUE;
}

}  // namespace plat
