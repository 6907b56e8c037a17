// DrawState and the system's own bitmaps.
#include <algorithm>
#include <cstring>
#include "controls.h"
#include "drawing.h"

namespace plat::win {
namespace {

constexpr int kCheckSize = 13;

// A null or unreadable bitmap gives 0 by 0, which makes DrawState fail unless the caller passed a
// size.
SIZE BitmapSize(HBITMAP bm) {
  BITMAP b{};
  if (!bm || !GetObject(bm, sizeof b, &b)) return SIZE{0, 0};
  return SIZE{b.bmWidth, b.bmHeight};
}

// A 1-bit mask of an image: 0 bits where it has ink (anything but the
// colour of its top-left pixel for a colour image; the 0 bits of a 1-bit
// one), 1 bits elsewhere.
HBITMAP InkMask(HBITMAP image, int cx, int cy) {
  // The mask belongs to the caller, who deletes it.
  HBITMAP mask = CreateBitmap(cx, cy, 1, 1, nullptr);
  HDC src = CreateCompatibleDC(nullptr);
  HDC dst = CreateCompatibleDC(nullptr);
  HGDIOBJ os = SelectObject(src, image);
  HGDIOBJ od = SelectObject(dst, mask);
  BITMAP b{};
  GetObject(image, sizeof b, &b);
  if (b.bmBitsPixel != 1) SetBkColor(src, GetPixel(src, 0, 0));  // colour to 1-bit: the background colour becomes 1
  BitBlt(dst, 0, 0, cx, cy, src, 0, 0, SRCCOPY);
  // Both bitmaps must leave their device contexts: PaintMask selects the mask into another one,
  // and a bitmap can be in only one at a time.
  SelectObject(src, os);
  SelectObject(dst, od);
  DeleteDC(src);
  DeleteDC(dst);
  return mask;
}

// Paints the 0 bits of a mask in a colour at (x, y).
void PaintMask(HDC dc, HBITMAP mask, int x, int y, int cx, int cy, COLORREF c) {
  // Pixels whose mask bit is 1 are not touched, so the background shows through.
  HDC m = CreateCompatibleDC(nullptr);
  HGDIOBJ om = SelectObject(m, mask);
  for (int yy = 0; yy < cy; ++yy)
    for (int xx = 0; xx < cx; ++xx)
      if (GetPixel(m, xx, yy) == RGB(0, 0, 0)) SetPixel(dc, x + xx, y + yy, c);
  SelectObject(m, om);
  DeleteDC(m);
}

// Without a readable brush the window text colour stands in.
COLORREF BrushColour(HBRUSH brush) {
  LOGBRUSH lb{};
  if (brush && GetObject(brush, sizeof lb, &lb)) return lb.lbColor;
  return GetSysColor(COLOR_WINDOWTEXT);
}

}  // namespace
}  // namespace plat::win

namespace plat {
using namespace plat::win;

HBITMAP LoadOEMBitmap(UINT id) {
  if (id != OBM_CHECK) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // The bitmap is handed to the caller, who has to delete it.
  HBITMAP bm = CreateBitmap(kCheckSize, kCheckSize, 1, 1, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  // A bitmap created without bits has undefined contents, so it is set to 1 bits first. The tick
  // is then drawn in 0 bits, which InkMask takes as ink in a 1-bit image.
  PatBlt(dc, 0, 0, kCheckSize, kCheckSize, WHITENESS);
  DrawCheckGlyph(dc, RECT{0, 0, kCheckSize, kCheckSize}, RGB(0, 0, 0));
  SelectObject(dc, old);
  DeleteDC(dc);
  return bm;
}

// Works out the size first, then draws by type. DSS_DISABLED wins over DSS_MONO, and brush matters
// only for the mono look.
BOOL DrawState(HDC dc, HBRUSH brush, DRAWSTATEPROC proc, LPARAM data, WPARAM wdata, int x, int y, int cx, int cy,
               UINT flags) {
  if (!dc) return FALSE;
  UINT type = flags & 0x000F;
  std::string_view text;
  if (type == DST_TEXT || type == DST_PREFIXTEXT) {
    const char* t = reinterpret_cast<const char*>(data);
    if (!t) return FALSE;
    // A wdata of 0 means the text ends at its null character; otherwise it is the length in bytes.
    text = std::string_view(t, wdata ? wdata : std::strlen(t));
  }
  // Only a dimension given as 0 is measured: a 16 by 16 bitmap with cx 0 and cy 20 is drawn as 16
  // by 20. DST_COMPLEX has nothing to measure, so its caller must give both.
  if (cx == 0 || cy == 0) {
    SIZE sz{0, 0};
    if (type == DST_BITMAP) {
      sz = BitmapSize(reinterpret_cast<HBITMAP>(data));
    } else if (type == DST_TEXT || type == DST_PREFIXTEXT) {
      RECT r{0, 0, 0, 0};
      // The prefix handling has to match the drawing below, or a text with an ampersand would get
      // the wrong width.
      UINT f = DT_SINGLELINE | DT_CALCRECT | (type == DST_TEXT ? DT_NOPREFIX : 0);
      DrawText(dc, text, &r, f);
      sz = SIZE{r.right, r.bottom};
    }
    if (cx == 0) cx = sz.cx;
    if (cy == 0) cy = sz.cy;
  }
  if (cx <= 0 || cy <= 0) return FALSE;
  bool disabled = (flags & DSS_DISABLED) != 0, mono = (flags & DSS_MONO) != 0;
  switch (type) {
    case DST_TEXT:
    case DST_PREFIXTEXT: {
      RECT r{x, y, x + cx, y + cy};
      UINT f = DT_SINGLELINE | (type == DST_TEXT ? DT_NOPREFIX : 0) | ((flags & DSS_HIDEPREFIX) ? DT_HIDEPREFIX : 0) |
               ((flags & DSS_RIGHT) ? DT_RIGHT : DT_LEFT);
      if (disabled) {
        DrawDisabledText(dc, text, r, f);
        return TRUE;
      }
      int mode = SetBkMode(dc, TRANSPARENT);
      // Without mono the current colour is only read, so setting it back below changes nothing.
      COLORREF old = mono ? SetTextColor(dc, BrushColour(brush)) : GetTextColor(dc);
      DrawText(dc, text, &r, f);
      SetTextColor(dc, old);
      SetBkMode(dc, mode);
      return TRUE;
    }
    case DST_BITMAP: {
      auto bm = reinterpret_cast<HBITMAP>(data);
      if (!bm) return FALSE;
      if (disabled || mono) {
        HBITMAP mask = InkMask(bm, cx, cy);
        if (disabled) {
          // The highlight is painted first and offset by one pixel, so the shadow-coloured image
          // covers it and leaves just a light edge.
          PaintMask(dc, mask, x + 1, y + 1, cx, cy, GetSysColor(COLOR_3DHIGHLIGHT));
          PaintMask(dc, mask, x, y, cx, cy, GetSysColor(COLOR_3DSHADOW));
        } else {
          PaintMask(dc, mask, x, y, cx, cy, BrushColour(brush));
        }
        DeleteObject(mask);
        return TRUE;
      }
      HDC src = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(src, bm);
      BitBlt(dc, x, y, cx, cy, src, 0, 0, SRCCOPY);
      SelectObject(src, old);
      DeleteDC(src);
      return TRUE;
    }
    case DST_COMPLEX: {
      if (!proc) return FALSE;
      // The callback draws with (0, 0) as its corner and is clipped to cx by cy. The origin moves
      // before the clip is set, because the clip uses logical coordinates. RestoreDC undoes both,
      // along with whatever state the callback changed in dc.
      int saved = SaveDC(dc);
      OffsetViewportOrgEx(dc, x, y, nullptr);
      IntersectClipRect(dc, 0, 0, cx, cy);
      BOOL r = proc(dc, data, wdata, cx, cy);
      RestoreDC(dc, saved);
      return r;
    }
  }
  return FALSE;
}

}  // namespace plat
