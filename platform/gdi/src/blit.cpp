// Raster operations and blits: BitBlt, StretchBlt, PatBlt, TransparentBlt,
// AlphaBlend. Rows are processed as spans of 32-bit pixels; the common
// 32-bit copies and key-colour blits have direct paths.
#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include "gdi_internal.h"

namespace plat::gdi {
namespace {

// Scratch spans, one set per thread.
struct Scratch {
  std::vector<Px> s, d, p;
  // The three spans grow together, so testing the size of s alone is enough. Spans are never
  // shrunk, and growing one may move it, so a pointer from data() holds only until a later Need
  // asks for more.
  std::vector<int> map;
  void Need(std::size_t n) {
    if (s.size() < n) {
      s.resize(n);
      d.resize(n);
      p.resize(n);
    }
  }
};
Scratch& scratch() {
  thread_local Scratch sc;
  return sc;
}

// Bit i of the index is the result for pattern = bit 2, source = bit 1 and destination = bit 0 of
// i. An input matters only if flipping its bit changes some result, so each test shifts one half
// of the table onto the other and compares. For 0xF0 both sides here give 0x30, so no source is
// needed; for 0xCC they give 0x33 and 0x00, so it is.
bool UsesSource(BYTE idx) { return ((idx >> 2) & 0x33) != (idx & 0x33); }
bool UsesPattern(BYTE idx) { return ((idx >> 4) & 0x0F) != (idx & 0x0F); }
bool UsesDest(BYTE idx) { return ((idx >> 1) & 0x55) != (idx & 0x55); }

// Brings source pixels into the destination's colour domain (the colour /
// monochrome rules of gdi.h).
void ConvertSource(const DcObj& src, const DcObj& dst, Px* span, int n) {
  // Only a change between monochrome and colour alters the span; 24-bit and 32-bit pixels pass
  // through unchanged. Expanding takes both colours from the destination DC, while reducing takes
  // its key from the source DC.
  bool smono = src.st.bitmap->bpp == 1;
  bool dmono = dst.st.bitmap->bpp == 1;
  if (smono && !dmono) {
    Px fg = PxFromColor(dst.st.text_color), bg = PxFromColor(dst.st.bk_color);
    for (int i = 0; i < n; ++i) span[i] = span[i] ? bg : fg;
  } else if (!smono && dmono) {
    Px key = PxFromColor(src.st.bk_color);
    // PxFromColor leaves the top byte zero, so the pixel's alpha has to be masked off before the
    // comparison.
    for (int i = 0; i < n; ++i) span[i] = (span[i] & kRgbMask) == key ? kRgbMask : 0;
  }
}

void PatternSpan(const DcObj& dc, const BrushObj& brush, int x, int y, int n, Px* out) {
  if (brush.style != BS_PATTERN || !brush.pattern) {
    // Without a pattern the pixel does not depend on the position, so one lookup serves the whole
    // span.
    Px c = BrushPixel(dc, brush, x, y);
    std::fill(out, out + n, c);
    return;
  }
  for (int i = 0; i < n; ++i) out[i] = BrushPixel(dc, brush, x + i, y);
}

// Applies the raster operation to one row of the destination. s may be null
// when the operation does not use the source.
void RopRow(DcObj& dc, int x, int y, int n, const Px* s, BYTE idx, const BrushObj* brush = nullptr) {
  BitmapObj& bm = *dc.st.bitmap;
  Scratch& sc = scratch();
  sc.Need(n);
  bool use_p = UsesPattern(idx), use_d = UsesDest(idx);
  Px* d = sc.d.data();
  Px* p = sc.p.data();
  // The destination is read only when the operation depends on it. Otherwise d still holds an
  // earlier row, and the chosen case must overwrite it completely.
  if (use_d) ReadSpan(bm, x, y, n, d);
  if (use_p) PatternSpan(dc, brush ? *brush : *dc.st.brush, x, y, n, p);
  // The listed cases are shortcuts for common operations and give the same colour bits as the
  // truth table. The ones that name s need a non-null source; only the default case copes with
  // null, by using 0.
  switch (idx) {
    case 0xCC: std::memcpy(d, s, n * sizeof(Px)); break;
    case 0x88: for (int i = 0; i < n; ++i) d[i] &= s[i]; break;
    case 0x66: for (int i = 0; i < n; ++i) d[i] ^= s[i]; break;
    case 0xEE: for (int i = 0; i < n; ++i) d[i] |= s[i]; break;
    case 0x22: for (int i = 0; i < n; ++i) d[i] &= ~s[i]; break;
    case 0x33: for (int i = 0; i < n; ++i) d[i] = ~s[i]; break;
    case 0xF0: std::memcpy(d, p, n * sizeof(Px)); break;
    case 0x5A: for (int i = 0; i < n; ++i) d[i] ^= p[i]; break;
    case 0x55: for (int i = 0; i < n; ++i) d[i] = ~d[i]; break;
    case 0x00: std::fill(d, d + n, 0); break;
    case 0xFF: std::fill(d, d + n, kRgbMask); break;
    default:
      for (int i = 0; i < n; ++i) d[i] = ApplyRop3(idx, use_p ? p[i] : 0, s ? s[i] : 0, use_d ? d[i] : 0);
      break;
  }
  if (bm.bpp == 32 && idx != 0xCC) {
    // Operations other than a plain copy leave the fourth byte clear, so
    // that no stray alpha reaches a later AlphaBlend.
    for (int i = 0; i < n; ++i) d[i] &= kRgbMask;
  }
  WriteSpan(bm, x, y, n, d);
}

bool SameSurface(const DcObj& a, const DcObj& b) { return a.st.bitmap == b.st.bitmap; }

// Copies the pixels of s that are not of the key colour; written as a
// select without branches so that the compiler can vectorise it.
void KeyCopyRow(Px* __restrict d, const Px* __restrict s, int n, Px key) {
  int i = 0;
#ifdef __SSE2__
  const __m128i keyv = _mm_set1_epi32(static_cast<int>(key));
  const __m128i rgb = _mm_set1_epi32(static_cast<int>(kRgbMask));
  // Four pixels are handled per step with unaligned loads, since a clipped row can start at any
  // pixel. The scalar loop below takes the rest: with n = 7 it finishes the last three.
  for (; i + 4 <= n; i += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    __m128i is_key = _mm_cmpeq_epi32(_mm_and_si128(v, rgb), keyv);
    __m128i out = _mm_or_si128(_mm_and_si128(is_key, dv), _mm_andnot_si128(is_key, v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), out);
  }
#endif
  for (; i < n; ++i) {
    Px v = s[i];
    Px keep = static_cast<Px>(-static_cast<std::int32_t>((v & kRgbMask) == key));  // all ones for key pixels
    d[i] = (d[i] & keep) | (v & ~keep);
  }
}

}  // namespace

// ORs together one AND term for each set bit of the index, on all 32 bits at once. For 0x88 bits 3
// and 7 are set, giving (~p & s & d) | (p & s & d), which is s & d.
Px ApplyRop3(BYTE idx, Px p, Px s, Px d) {
  Px r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!((idx >> i) & 1)) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r;
}

Px ApplyRop2(int mode, Px pen, Px d) {
  // ROP2 modes count from 1, so mode - 1 is the four-entry truth table, with the pen as bit 1 and
  // the destination as bit 0 of the entry number. R2_NOT is 6, so the table is 5: entries 0 and 2
  // are set and the result is ~d. A mode outside 1..16 leaves the destination as it is.
  int truth = mode - 1;
  if (truth < 0 || truth > 15) return d;
  Px r = 0;
  for (int i = 0; i < 4; ++i) {
    if (!((truth >> i) & 1)) continue;
    r |= ((i & 2) ? pen : ~pen) & ((i & 1) ? d : ~d);
  }
  return r & kRgbMask;
}

Px BrushPixel(const DcObj& dc, const BrushObj& brush, int x, int y) {
  bool dmono = dc.st.bitmap->bpp == 1;
  if (brush.style == BS_PATTERN && brush.pattern) {
    const BitmapObj& pat = *brush.pattern;
    // The pattern is anchored at the brush origin, not at the rectangle being painted, so
    // neighbouring fills join without a seam.
    int px = (x - dc.st.brush_org.x) % pat.width;
    int py = (y - dc.st.brush_org.y) % pat.height;
    // In C++ the remainder takes the sign of the dividend. With an 8-pixel pattern, an offset of
    // -3 gives -3, which becomes column 5.
    if (px < 0) px += pat.width;
    if (py < 0) py += pat.height;
    Px v;
    ReadSpan(pat, px, py, 1, &v);
    // A monochrome pattern gets its colours from the DC at painting time: set pixels take the
    // background colour and clear ones the text colour. The next line is the reverse, where
    // pattern pixels of the background colour become white.
    if (pat.bpp == 1 && !dmono) return v ? PxFromColor(dc.st.bk_color) : PxFromColor(dc.st.text_color);
    if (pat.bpp != 1 && dmono) return (v & kRgbMask) == PxFromColor(dc.st.bk_color) ? kRgbMask : 0;
    return v & kRgbMask;
  }
  Px c = PxFromColor(brush.color);
  if (dmono) {
    int lum = GetRValue(brush.color) + GetGValue(brush.color) + GetBValue(brush.color);
    // A solid colour on a monochrome surface is not dithered but cut at a channel sum of 384, i.e.
    // three times 128. Grey (128, 128, 128) becomes white, while pure red with a sum of 255
    // becomes black.
    return lum >= 384 ? kRgbMask : 0;
  }
  return c;
}

// Rows go to RopRow with a null source, so idx must be an operation that does not use the source.
// PatBlt checks this before calling.
void PaintRect(DcObj& dc, const RECT& r, const BrushObj& brush, BYTE idx) {
  int n = r.right - r.left;
  if (n <= 0 || r.bottom <= r.top) return;
  // A null brush suppresses only operations that read the pattern; 0x55, for one, still inverts
  // the destination.
  if (brush.style == BS_NULL && UsesPattern(idx)) return;
  BitmapObj& bm = *dc.st.bitmap;
  // A solid PATCOPY on 32 bits can be filled in place. BrushPixel returns a clear top byte here,
  // the same as RopRow would leave.
  if (idx == 0xF0 && bm.bpp == 32 && brush.style == BS_SOLID) {
    Px c = BrushPixel(dc, brush, r.left, r.top);
    for (int y = r.top; y < r.bottom; ++y) {
      Px* row = reinterpret_cast<Px*>(bm.row(y)) + r.left;
      std::fill(row, row + n, c);
    }
    return;
  }
  for (int y = r.top; y < r.bottom; ++y) RopRow(dc, r.left, y, n, nullptr, idx, &brush);
}

}  // namespace plat::gdi

namespace plat {
using namespace plat::gdi;

BOOL PatBlt(HDC h, int x, int y, int w, int hgt, DWORD rop) {
  DcObj* dc = FindDc(h);
  if (!dc) return FALSE;
  // The truth table sits in bits 16 to 23 of the code; SRCCOPY, 0x00CC0020, gives 0xCC.
  BYTE idx = static_cast<BYTE>(rop >> 16);
  if (UsesSource(idx)) return FALSE;
  // A negative extent runs back from the given edge: x = 10 with w = -4 paints columns 6 to 9.
  if (w < 0) {
    x += w;
    w = -w;
  }
  if (hgt < 0) {
    y += hgt;
    hgt = -hgt;
  }
  RECT r{x + dc->ox(), y + dc->oy(), x + dc->ox() + w, y + dc->oy() + hgt};
  RectList rects;
  ClipRects(*dc, r, &rects);
  for (const RECT& c : rects) PaintRect(*dc, c, *dc->st.brush, idx);
  return TRUE;
}

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, DWORD rop) {
  DcObj* d = FindDc(dst);
  if (!d) return FALSE;
  BYTE idx = static_cast<BYTE>(rop >> 16);
  // An operation without a source goes to PatBlt before src is looked up, so src may be null then.
  // Negative extents are honoured on that route, whereas the source route below draws nothing for
  // them and still reports success.
  if (!UsesSource(idx)) return PatBlt(dst, x, y, w, h, rop);
  DcObj* s = FindDc(src);
  if (!s) return FALSE;
  if (w <= 0 || h <= 0) return TRUE;
  RECT dr{x + d->ox(), y + d->oy(), x + d->ox() + w, y + d->oy() + h};
  // Source device position = destination device position + (sdx, sdy).
  int sdx = xs + s->ox() - dr.left;
  int sdy = ys + s->oy() - dr.top;
  const BitmapObj& sbm = *s->st.bitmap;
  // These are the source bitmap's bounds expressed in destination coordinates. Cutting dr to them
  // once keeps the source reads below inside the bitmap, and destination pixels without a source
  // stay untouched.
  RECT sb{-sdx, -sdy, sbm.width - sdx, sbm.height - sdy};
  if (!IntersectRect(&dr, &dr, &sb)) return TRUE;
  RectList rects;
  ClipRects(*d, dr, &rects);
  BitmapObj& dbm = *d->st.bitmap;
  bool same = SameSurface(*s, *d);
  bool upward = same && sdy < 0;  // source above destination: go bottom up
  // When content moves down on one surface, a top-down pass would overwrite source rows before
  // they are read. With several clip rectangles the list has to be walked backwards as well as the
  // rows.
  if (upward) std::reverse(rects.begin(), rects.end());
  // With equal 32-bit formats no colour conversion applies, so rows are copied as bytes, alpha
  // included.
  bool fast_copy = idx == 0xCC && sbm.bpp == 32 && dbm.bpp == 32;
  Scratch& sc = scratch();
  for (const RECT& r : rects) {
    int n = r.right - r.left;
    sc.Need(n);
    for (int k = 0; k < r.bottom - r.top; ++k) {
      int yy = upward ? r.bottom - 1 - k : r.top + k;
      if (fast_copy) {
        // Source and destination may overlap within one row when both are the same surface, which
        // memmove allows and memcpy does not.
        std::memmove(dbm.row(yy) + r.left * 4, sbm.row(yy + sdy) + (r.left + sdx) * 4, static_cast<std::size_t>(n) * 4);
        continue;
      }
      ReadSpan(sbm, r.left + sdx, yy + sdy, n, sc.s.data());
      ConvertSource(*s, *d, sc.s.data(), n);
      RopRow(*d, r.left, yy, n, sc.s.data(), idx);
    }
  }
  return TRUE;
}

namespace {

// Maps destination offsets 0..dn-1 to source offsets 0..sn-1 by the pixel
// centres (nearest neighbour); mirror flips the source.
void BuildMap(int dn, int sn, bool mirror, std::vector<int>& map) {
  map.resize(dn);
  for (int i = 0; i < dn; ++i) {
    // The centre of destination pixel i is (2i + 1) / (2dn) of the way along the source. Enlarging
    // 2 to 4 gives 0, 0, 1, 1; shrinking 4 to 2 gives 1, 3, or 2, 0 when mirrored. The 64-bit
    // products avoid overflow, and dn must not be zero.
    long long v = ((2LL * i + 1) * sn) / (2LL * dn);
    int s = static_cast<int>(std::min<long long>(v, sn - 1));
    map[i] = mirror ? sn - 1 - s : s;
  }
}

struct StretchSetup {
  DcObj* d = nullptr;
  DcObj* s = nullptr;
  RECT dr{};         // destination, device coordinates, before clipping
  int sx0 = 0, sy0 = 0, sw = 0, sh = 0;  // source part, device coordinates
  bool mx = false, my = false;
  std::vector<int> xmap, ymap;  // destination offset -> source offset within the part
};

// Normalises signs and checks the source part; false when nothing can be drawn.
bool SetupStretch(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, StretchSetup* st,
                  bool need_inside) {
  // Expects a freshly constructed StretchSetup, because the mirror flags are toggled rather than
  // assigned. The maps are filled only when the result is true.
  st->d = FindDc(dst);
  st->s = FindDc(src);
  if (!st->d || !st->s) return false;
  // A negative extent runs from the other edge and mirrors its axis.
  auto normalise = [](int& pos, int& len, bool& mirror) {
    if (len < 0) {
      pos += len;
      len = -len;
      // Toggling makes two negative extents on the same axis cancel out: with both w and ws
      // negative the image is not mirrored.
      mirror = !mirror;
    }
  };
  normalise(x, w, st->mx);
  normalise(y, h, st->my);
  normalise(xs, ws, st->mx);
  normalise(ys, hs, st->my);
  if (w == 0 || h == 0 || ws == 0 || hs == 0) return false;
  st->dr = RECT{x + st->d->ox(), y + st->d->oy(), x + st->d->ox() + w, y + st->d->oy() + h};
  st->sx0 = xs + st->s->ox();
  st->sy0 = ys + st->s->oy();
  st->sw = ws;
  st->sh = hs;
  const BitmapObj& sbm = *st->s->st.bitmap;
  bool inside = st->sx0 >= 0 && st->sy0 >= 0 && st->sx0 + ws <= sbm.width && st->sy0 + hs <= sbm.height;
  // TransparentBlt and AlphaBlend ask for a source part wholly inside the bitmap and fail
  // otherwise. StretchBlt accepts parts that reach outside and sorts out the pixels later.
  if (need_inside && !inside) return false;
  // The maps cover the whole unclipped destination, so a clipped rectangle must index them by its
  // distance from dr.left and dr.top.
  BuildMap(w, ws, st->mx, st->xmap);
  BuildMap(h, hs, st->my, st->ymap);
  return true;
}

// Gathers one destination row's source pixels (row offset k of the
// destination), n pixels from destination offset i0; false for pixels of
// a source row outside the source bitmap (skipped).
void GatherRow(const StretchSetup& st, int k, int i0, int n, Px* out, bool* valid) {
  const BitmapObj& sbm = *st.s->st.bitmap;
  int sy = st.sy0 + st.ymap[k];
  bool row_ok = sy >= 0 && sy < sbm.height;
  for (int i = 0; i < n; ++i) {
    int sx = st.sx0 + st.xmap[i0 + i];
    bool ok = row_ok && sx >= 0 && sx < sbm.width;
    valid[i] = ok;
    if (ok) {
      if (sbm.bpp == 32) {
        out[i] = reinterpret_cast<const Px*>(sbm.row(sy))[sx];
      } else {
        ReadSpan(sbm, sx, sy, 1, &out[i]);
      }
    } else {
      out[i] = 0;
    }
  }
}

// Averages the source box of each destination pixel (halftone shrinking).
void GatherRowAveraged(const StretchSetup& st, int k, int i0, int n, Px* out) {
  const BitmapObj& sbm = *st.s->st.bitmap;
  int dh = st.dr.bottom - st.dr.top, dw = st.dr.right - st.dr.left;
  // The box is computed here rather than taken from the maps, so a mirrored axis has to be turned
  // round explicitly.
  int ky = st.my ? dh - 1 - k : k;
  int y0 = static_cast<int>((static_cast<long long>(ky) * st.sh) / dh);
  // Neighbouring boxes share their boundary, so no source row is counted twice when shrinking: 5
  // rows onto 2 give rows 0-1 and 2-4. An axis that is enlarged would give empty boxes, so each
  // gets at least one row; columns work the same way.
  int y1 = std::max(y0 + 1, static_cast<int>((static_cast<long long>(ky + 1) * st.sh) / dh));
  std::vector<Px> row(st.sw);
  std::vector<std::uint32_t> acc(static_cast<std::size_t>(n) * 4, 0);
  std::vector<std::uint32_t> cnt(n, 0);
  for (int yy = y0; yy < y1; ++yy) {
    int sy = std::clamp(st.sy0 + yy, 0, sbm.height - 1);
    int sx_first = std::clamp(st.sx0, 0, sbm.width - 1);
    int avail = std::min(st.sw, sbm.width - sx_first);
    ReadSpan(sbm, sx_first, sy, avail, row.data());
    for (int i = 0; i < n; ++i) {
      int kx = st.mx ? dw - 1 - (i0 + i) : i0 + i;
      int x0 = static_cast<int>((static_cast<long long>(kx) * st.sw) / dw);
      int x1 = std::max(x0 + 1, static_cast<int>((static_cast<long long>(kx + 1) * st.sw) / dw));
      for (int xx = x0; xx < x1 && xx < avail; ++xx) {
        Px v = row[xx];
        acc[i * 4 + 0] += v & 0xFF;
        acc[i * 4 + 1] += (v >> 8) & 0xFF;
        acc[i * 4 + 2] += (v >> 16) & 0xFF;
        // The alpha byte is averaged like a colour, so the result can also be used as a 32-bit
        // copy.
        acc[i * 4 + 3] += v >> 24;
        ++cnt[i];
      }
    }
  }
  for (int i = 0; i < n; ++i) {
    // A box with no available column has a count of 0; dividing by 1 instead gives pixel 0. Adding
    // c / 2 rounds to nearest: a sum of 10 over 4 pixels gives 3.
    std::uint32_t c = std::max<std::uint32_t>(cnt[i], 1);
    out[i] = ((acc[i * 4] + c / 2) / c) | (((acc[i * 4 + 1] + c / 2) / c) << 8) |
             (((acc[i * 4 + 2] + c / 2) / c) << 16) | (((acc[i * 4 + 3] + c / 2) / c) << 24);
  }
}

}  // namespace

BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, DWORD rop) {
  BYTE idx = static_cast<BYTE>(rop >> 16);
  if (!UsesSource(idx)) return PatBlt(dst, x, y, w, h, rop);
  // An unscaled, unmirrored call goes to BitBlt, which also chooses the row order for overlapping
  // parts of one surface.
  if (w == ws && h == hs && w > 0 && h > 0) return BitBlt(dst, x, y, w, h, src, xs, ys, rop);
  StretchSetup st;
  // Setup fails both for an unknown DC and for an empty extent. Only the first is an error, so the
  // result depends on whether both DCs exist.
  if (!SetupStretch(dst, x, y, w, h, src, xs, ys, ws, hs, &st, false)) return FindDc(dst) && FindDc(src);
  RectList rects;
  ClipRects(*st.d, st.dr, &rects);
  bool halftone = st.d->st.stretch_mode == HALFTONE && (st.sw > w || st.sh > h);
  BitmapObj& dbm = *st.d->st.bitmap;
  // Direct writing is kept to different surfaces: on a shared one, a pixel just written could be
  // read again later in the same row. The scratch route gathers the whole row first.
  bool fast = idx == 0xCC && st.s->st.bitmap->bpp == 32 && dbm.bpp == 32 && !halftone && !SameSurface(*st.s, *st.d);
  const BitmapObj& sbm = *st.s->st.bitmap;
  bool inside = st.sx0 >= 0 && st.sy0 >= 0 && st.sx0 + st.sw <= sbm.width && st.sy0 + st.sh <= sbm.height;
  Scratch& sc = scratch();
  std::vector<char> valid;
  for (const RECT& r : rects) {
    int n = r.right - r.left;
    int i0 = r.left - st.dr.left;
    sc.Need(n);
    valid.resize(n);
    for (int yy = r.top; yy < r.bottom; ++yy) {
      int k = yy - st.dr.top;
      if (fast && inside) {
        // Direct path: nearest-neighbour copy between 32-bit surfaces.
        const Px* srow = reinterpret_cast<const Px*>(sbm.row(st.sy0 + st.ymap[k])) + st.sx0;
        Px* drow = reinterpret_cast<Px*>(dbm.row(yy)) + r.left;
        const int* xm = st.xmap.data() + i0;
        for (int i = 0; i < n; ++i) drow[i] = srow[xm[i]];
        continue;
      }
      if (halftone) {
        GatherRowAveraged(st, k, i0, n, sc.s.data());
        // The averaging sets no flags and yields a value for each pixel, so the whole row counts
        // as valid.
        std::fill(valid.begin(), valid.end(), 1);
      } else {
        GatherRow(st, k, i0, n, sc.s.data(), reinterpret_cast<bool*>(valid.data()));
      }
      if (fast) {
        Px* drow = reinterpret_cast<Px*>(dbm.row(yy)) + r.left;
        for (int i = 0; i < n; ++i)
          if (valid[i]) drow[i] = sc.s[i];
        continue;
      }
      ConvertSource(*st.s, *st.d, sc.s.data(), n);
      // Pixels without a source keep the destination: write runs of valid ones.
      int i = 0;
      // Flags 0 1 1 0 1 give two calls, for offsets 1-2 and offset 4. RopRow receives the device x
      // of each run, so a pattern brush stays aligned across the gaps.
      while (i < n) {
        if (!valid[i]) {
          ++i;
          continue;
        }
        int j = i;
        while (j < n && valid[j]) ++j;
        RopRow(*st.d, r.left + i, yy, j - i, sc.s.data() + i, idx);
        i = j;
      }
    }
  }
  return TRUE;
}

BOOL TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, UINT key) {
  // Unlike StretchBlt, negative extents are refused here, so the maps are never mirrored and equal
  // sizes mean a plain offset between the surfaces.
  if (w <= 0 || h <= 0 || ws <= 0 || hs <= 0) return FALSE;
  StretchSetup st;
  if (!SetupStretch(dst, x, y, w, h, src, xs, ys, ws, hs, &st, true)) return FALSE;
  RectList rects;
  ClipRects(*st.d, st.dr, &rects);
  const BitmapObj& sbm = *st.s->st.bitmap;
  BitmapObj& dbm = *st.d->st.bitmap;
  // The key has a clear top byte, so it matches on colour alone, whatever alpha the source pixel
  // has.
  Px k = PxFromColor(key);
  bool same_size = w == ws && h == hs;
  Scratch& sc = scratch();
  std::vector<char> valid;
  for (const RECT& r : rects) {
    int n = r.right - r.left;
    int i0 = r.left - st.dr.left;
    sc.Need(n);
    valid.resize(n);
    for (int yy = r.top; yy < r.bottom; ++yy) {
      int kk = yy - st.dr.top;
      if (same_size && sbm.bpp == 32 && dbm.bpp == 32) {
        // Direct path: the common key-colour copy between 32-bit surfaces.
        const Px* s = reinterpret_cast<const Px*>(sbm.row(st.sy0 + kk)) + st.sx0 + i0;
        Px* d = reinterpret_cast<Px*>(dbm.row(yy)) + r.left;
        KeyCopyRow(d, s, n, k);
        continue;
      }
      if (sbm.bpp == 32 && dbm.bpp == 32) {
        // Direct path: nearest-neighbour key-colour copy (the source part lies inside).
        const Px* srow = reinterpret_cast<const Px*>(sbm.row(st.sy0 + st.ymap[kk])) + st.sx0;
        const int* xm = st.xmap.data() + i0;
        Px* g = sc.s.data();
        for (int i = 0; i < n; ++i) g[i] = srow[xm[i]];
        KeyCopyRow(reinterpret_cast<Px*>(dbm.row(yy)) + r.left, g, n, k);
        continue;
      }
      GatherRow(st, kk, i0, n, sc.s.data(), reinterpret_cast<bool*>(valid.data()));
      // The destination row is read first because the whole span is written back; skipped pixels
      // then return with their old colour.
      ReadSpan(dbm, r.left, yy, n, sc.d.data());
      Px* s = sc.s.data();
      bool smono = sbm.bpp == 1;
      for (int i = 0; i < n; ++i) {
        // The key is tested before monochrome pixels get their colours, so for a 1-bit source it
        // is compared with black or white, not with the DC's text or background colour.
        if (!valid[i] || (s[i] & kRgbMask) == k) continue;
        Px v = s[i];
        if (smono && dbm.bpp != 1) v = v ? PxFromColor(st.d->st.bk_color) : PxFromColor(st.d->st.text_color);
        sc.d[i] = v;
      }
      WriteSpan(dbm, r.left, yy, n, sc.d.data());
    }
  }
  return TRUE;
}

namespace {
// Divides by 255 with rounding, without a division. It is used for values up to 255 * 255: 16384
// gives 64, and 65025 gives exactly 255.
inline std::uint32_t Div255(std::uint32_t v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }
}  // namespace

BOOL AlphaBlend(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, BLENDFUNCTION bf) {
  if (w < 0 || h < 0 || ws < 0 || hs < 0) return FALSE;
  if (bf.BlendOp != AC_SRC_OVER) return FALSE;
  StretchSetup st;
  if (!SetupStretch(dst, x, y, w, h, src, xs, ys, ws, hs, &st, true)) return FALSE;
  const BitmapObj& sbm = *st.s->st.bitmap;
  BitmapObj& dbm = *st.d->st.bitmap;
  // Per-pixel alpha needs a 32-bit source; one surface may not blend onto itself where the parts overlap.
  if ((bf.AlphaFormat & AC_SRC_ALPHA) && sbm.bpp != 32) return FALSE;
  if (SameSurface(*st.s, *st.d)) {
    RECT sr{st.sx0, st.sy0, st.sx0 + st.sw, st.sy0 + st.sh}, both;
    // The overlap test uses the unclipped rectangles, so a call can fail even if clipping would
    // have kept the two parts apart.
    if (IntersectRect(&both, &sr, &st.dr)) return FALSE;
  }
  bool per_pixel = (bf.AlphaFormat & AC_SRC_ALPHA) != 0;
  std::uint32_t sca = bf.SourceConstantAlpha;
  RectList rects;
  ClipRects(*st.d, st.dr, &rects);
  Scratch& sc = scratch();
  std::vector<char> valid;
  for (const RECT& r : rects) {
    int n = r.right - r.left;
    int i0 = r.left - st.dr.left;
    sc.Need(n);
    valid.resize(n);
    for (int yy = r.top; yy < r.bottom; ++yy) {
      GatherRow(st, yy - st.dr.top, i0, n, sc.s.data(), reinterpret_cast<bool*>(valid.data()));
      ConvertSource(*st.s, *st.d, sc.s.data(), n);
      ReadSpan(dbm, r.left, yy, n, sc.d.data());
      for (int i = 0; i < n; ++i) {
        if (!valid[i]) continue;
        Px s = sc.s[i], d = sc.d[i];
        // The constant alpha scales the pixel's own alpha, or stands alone when the source alpha
        // is not used.
        std::uint32_t sa = per_pixel ? Div255((s >> 24) * sca) : sca;
        std::uint32_t inv = 255 - sa;
        Px out = 0;
        for (int c = 0; c < 3; ++c) {
          std::uint32_t sv = (s >> (8 * c)) & 0xFF, dv = (d >> (8 * c)) & 0xFF;
          // With per-pixel alpha the source colours are taken as already multiplied by their
          // alpha, so they are scaled by the constant only. With sca 255, source alpha 128, colour
          // 128 and destination 200, the result is 128 + 100 = 228. With a constant alpha of 128,
          // colour 200 over 100 gives 38300 / 255, i.e. 150.
          std::uint32_t v = per_pixel ? Div255(sv * sca) + Div255(dv * inv) : Div255(sv * sca + dv * inv);
          // A colour byte larger than its alpha can push the sum past 255. Without the limit it
          // would carry into the next channel.
          out |= std::min<std::uint32_t>(v, 255) << (8 * c);
        }
        // Alpha: with per-pixel alpha the scaled source alpha covers the
        // destination's; with a constant alpha only, the source's own alpha
        // byte is blended like a colour.
        std::uint32_t da = d >> 24;
        std::uint32_t a = per_pixel ? sa + Div255(da * inv) : Div255((s >> 24) * sca + da * inv);
        out |= std::min<std::uint32_t>(a, 255) << 24;
        sc.d[i] = out;
      }
      WriteSpan(dbm, r.left, yy, n, sc.d.data());
    }
  }
  return TRUE;
}

}  // namespace plat
