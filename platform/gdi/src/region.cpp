// Regions as banded rectangle lists: rectangles sorted by top, then left;
// rectangles of one band share top and bottom and do not touch; two bands
// that meet with the same spans are merged into one.
#include <algorithm>
#include <cmath>
#include "gdi_internal.h"

namespace plat::gdi {
namespace {

using Spans = std::vector<std::pair<LONG, LONG>>;  // sorted, disjoint [l, r)

// Merges overlapping or touching intervals.
void MergeSpans(Spans& s) {
  // Without this exit the resize at the end would turn an empty list into one span.
  if (s.empty()) return;
  std::sort(s.begin(), s.end());
  std::size_t out = 0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    // After the sort only the last kept span can meet the next one. The <= also joins spans that
    // merely touch, so [0, 5) and [5, 9) become [0, 9); max keeps the longer end when one span
    // lies inside the other.
    if (s[i].first <= s[out].second) {
      s[out].second = std::max(s[out].second, s[i].second);
    } else {
      s[++out] = s[i];
    }
  }
  s.resize(out + 1);
}

// Both lists must be sorted and disjoint. Between neighbouring break points membership in a or b
// cannot change, so a test at x0 decides the whole stretch. With a = [0, 10), b = [5, 15) and
// RGN_XOR, the points 0, 5, 10, 15 leave [0, 5) and [10, 15).
Spans CombineSpans(const Spans& a, const Spans& b, int mode) {
  // Walk the sorted break points and keep the stretches where the mode holds.
  std::vector<LONG> xs;
  xs.reserve((a.size() + b.size()) * 2);
  for (auto& s : a) xs.insert(xs.end(), {s.first, s.second});
  for (auto& s : b) xs.insert(xs.end(), {s.first, s.second});
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  Spans out;
  std::size_t ia = 0, ib = 0;
  // Written as i + 1 because size() - 1 would wrap around for an empty list.
  for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
    LONG x0 = xs[i], x1 = xs[i + 1];
    while (ia < a.size() && a[ia].second <= x0) ++ia;
    while (ib < b.size() && b[ib].second <= x0) ++ib;
    // The loops above passed every span that ends at or before x0, so a start at or before x0 is
    // enough to prove that x0 lies inside.
    bool in_a = ia < a.size() && a[ia].first <= x0;
    bool in_b = ib < b.size() && b[ib].first <= x0;
    bool keep = false;
    switch (mode) {
      case RGN_AND: keep = in_a && in_b; break;
      case RGN_OR: keep = in_a || in_b; break;
      case RGN_XOR: keep = in_a != in_b; break;
      case RGN_DIFF: keep = in_a && !in_b; break;
      default: keep = in_a; break;
    }
    if (!keep) continue;
    // Joins kept stretches that meet, so that spans of one band never touch.
    if (!out.empty() && out.back().second == x0) {
      out.back().second = x1;
    } else {
      out.emplace_back(x0, x1);
    }
  }
  return out;
}

// Appends a band, merging it into the previous band when they meet with the same spans.
void EmitBand(RectList& out, std::size_t& last_band_start, LONG top, LONG bottom, const Spans& spans) {
  // A strip without spans adds nothing, so the last bottom no longer equals the next top and the
  // bands on either side of a gap stay apart.
  if (spans.empty() || bottom <= top) return;
  // last_band_start is the index of the first rectangle in the last band. The caller must pass the
  // same variable for the whole list.
  if (!out.empty() && out.back().bottom == top) {
    std::size_t prev_n = out.size() - last_band_start;
    if (prev_n == spans.size()) {
      bool same = true;
      for (std::size_t i = 0; i < prev_n && same; ++i) {
        const RECT& r = out[last_band_start + i];
        same = r.left == spans[i].first && r.right == spans[i].second;
      }
      if (same) {
        for (std::size_t i = last_band_start; i < out.size(); ++i) out[i].bottom = bottom;
        return;
      }
    }
  }
  last_band_start = out.size();
  for (auto& s : spans) out.push_back(RECT{s.first, top, s.second, bottom});
}

// The spans of a banded list in the band that contains y (from index *pos on).
Spans SpansAt(const RectList& r, std::size_t* pos, LONG y) {
  while (*pos < r.size() && r[*pos].bottom <= y) ++*pos;
  Spans s;
  // The list is sorted by top, so the first rectangle that starts below y ends the scan.
  for (std::size_t i = *pos; i < r.size() && r[i].top <= y; ++i)
    if (r[i].bottom > y) s.emplace_back(r[i].left, r[i].right);
  return s;
}

}  // namespace

RECT BoundsOf(const RectList& r) {
  // An empty list has an all-zero box.
  if (r.empty()) return RECT{};
  RECT b = r.front();
  for (const RECT& x : r) {
    b.left = std::min(b.left, x.left);
    b.top = std::min(b.top, x.top);
    b.right = std::max(b.right, x.right);
    b.bottom = std::max(b.bottom, x.bottom);
  }
  return b;
}

// Accepts rectangles in any order, overlapping or not. The distinct tops and bottoms cut the plane
// into strips in which the set of covering rectangles is constant. (0, 0, 10, 10) and (5, 5, 15,
// 15) give three bands: rows 0 to 5 with [0, 10), 5 to 10 with [0, 15), and 10 to 15 with [5, 15).
RectList NormalizeRects(const RectList& in) {
  std::vector<RECT> rs;
  rs.reserve(in.size());
  for (const RECT& r : in)
    if (r.right > r.left && r.bottom > r.top) rs.push_back(r);
  RectList out;
  if (rs.empty()) return out;
  std::sort(rs.begin(), rs.end(), [](const RECT& a, const RECT& b) { return a.top < b.top; });
  std::vector<LONG> ys;
  ys.reserve(rs.size() * 2);
  for (const RECT& r : rs) ys.insert(ys.end(), {r.top, r.bottom});
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  // Holds pointers into rs, so rs must not change from here on.
  std::vector<const RECT*> active;
  std::size_t next = 0, band_start = 0;
  for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
    LONG y0 = ys[i], y1 = ys[i + 1];
    while (next < rs.size() && rs[next].top <= y0) active.push_back(&rs[next++]);
    // Bottom edges are exclusive: a rectangle that ends at y0 has no part in the strip that starts
    // there.
    active.erase(std::remove_if(active.begin(), active.end(), [&](const RECT* r) { return r->bottom <= y0; }),
                 active.end());
    Spans s;
    s.reserve(active.size());
    for (const RECT* r : active) s.emplace_back(r->left, r->right);
    MergeSpans(s);
    EmitBand(out, band_start, y0, y1, s);
  }
  return out;
}

// Both lists must already be in banded form; only then do the forward-only scans below find the
// spans of a strip.
RectList CombineRects(const RectList& a, const RectList& b, int mode) {
  if (mode == RGN_COPY) return a;
  std::vector<LONG> ys;
  ys.reserve((a.size() + b.size()) * 2);
  for (const RECT& r : a) ys.insert(ys.end(), {r.top, r.bottom});
  for (const RECT& r : b) ys.insert(ys.end(), {r.top, r.bottom});
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  RectList out;
  // pa and pb never move back, which works because y0 rises with each step.
  std::size_t pa = 0, pb = 0, band_start = 0;
  for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
    LONG y0 = ys[i], y1 = ys[i + 1];
    Spans sa = SpansAt(a, &pa, y0);
    Spans sb = SpansAt(b, &pb, y0);
    EmitBand(out, band_start, y0, y1, CombineSpans(sa, sb, mode));
  }
  return out;
}

namespace {
int Kind(const RectList& r) { return r.empty() ? NULLREGION : r.size() == 1 ? SIMPLEREGION : COMPLEXREGION; }
}  // namespace

}  // namespace plat::gdi

namespace plat {
using namespace plat::gdi;

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  // Swapped corners are put in order, so left 10 and right 2 cover 2 to 10. A zero width or height
  // gives a valid region without rectangles.
  RECT r{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  RectList rl;
  if (r.right > r.left && r.bottom > r.top) rl.push_back(r);
  return AddRegion(std::move(rl));
}

HRGN CreateRectRgnIndirect(const RECT* r) {
  if (!r) return nullptr;
  return CreateRectRgn(r->left, r->top, r->right, r->bottom);
}

BOOL SetRectRgn(HRGN h, int left, int top, int right, int bottom) {
  auto rg = FindRegion(h);
  if (!rg) return FALSE;
  rg->rects.clear();
  RECT r{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  if (r.right > r.left && r.bottom > r.top) rg->rects.push_back(r);
  return TRUE;
}

HRGN ExtCreateRegion(const XFORM* xf, DWORD count, const RGNDATA* data) {
  if (!data || count < sizeof(RGNDATAHEADER)) return nullptr;
  const RGNDATAHEADER& h = data->rdh;
  if (h.dwSize != sizeof(RGNDATAHEADER) || h.iType != RDH_RECTANGLES) return nullptr;
  // Counted in 64 bits: with 16-byte rectangles, an nCount of 0x10000000 would wrap to 0 in 32
  // bits and pass the check below.
  std::uint64_t need = sizeof(RGNDATAHEADER) + std::uint64_t{h.nCount} * sizeof(RECT);
  if (need > count) return nullptr;
  RectList in(h.nCount);
  if (h.nCount) std::memcpy(in.data(), data->Buffer, std::size_t{h.nCount} * sizeof(RECT));
  if (xf) {
    if (xf->eM12 != 0 || xf->eM21 != 0) return nullptr;  // only scaling and shifting
    for (RECT& r : in) {
      auto tx = [&](LONG v) { return static_cast<LONG>(std::lround(v * xf->eM11 + xf->eDx)); };
      auto ty = [&](LONG v) { return static_cast<LONG>(std::lround(v * xf->eM22 + xf->eDy)); };
      LONG l = tx(r.left), rr = tx(r.right), t = ty(r.top), b = ty(r.bottom);
      // A negative scale swaps the edges: with eM11 = -1, left 2 and right 5 become -2 and -5,
      // stored as -5 to -2.
      r = RECT{std::min(l, rr), std::min(t, b), std::max(l, rr), std::max(t, b)};
    }
  }
  // The caller's rectangles may overlap or be unsorted, and scaling can shrink some to nothing, so
  // the banded form is built here.
  return AddRegion(NormalizeRects(in));
}

// dst must be an existing region. b is looked up only for modes other than RGN_COPY, so a copy may
// pass null for it.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  auto d = FindRegion(dst);
  auto ra = FindRegion(a);
  if (!d || !ra || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  if (mode == RGN_COPY) {
    RectList copy = ra->rects;
    d->rects = std::move(copy);
    return Kind(d->rects);
  }
  auto rb = FindRegion(b);
  if (!rb) return ERROR;
  // The result is complete before d changes, so dst may be the same region as a or b.
  RectList result = CombineRects(ra->rects, rb->rects, mode);
  d->rects = std::move(result);
  return Kind(d->rects);
}

int OffsetRgn(HRGN h, int dx, int dy) {
  auto r = FindRegion(h);
  if (!r) return ERROR;
  // An equal shift of every rectangle keeps the order and the bands intact.
  for (RECT& x : r->rects) OffsetRect(&x, dx, dy);
  return Kind(r->rects);
}

BOOL PtInRegion(HRGN h, int x, int y) {
  auto r = FindRegion(h);
  if (!r) return FALSE;
  for (const RECT& b : r->rects) {
    // The tops are sorted, so no later rectangle can hold the point.
    if (b.top > y) break;
    if (y < b.bottom && x >= b.left && x < b.right) return TRUE;
  }
  return FALSE;
}

BOOL RectInRegion(HRGN h, const RECT* rc) {
  auto r = FindRegion(h);
  if (!r || !rc) return FALSE;
  for (const RECT& b : r->rects) {
    RECT x;
    if (IntersectRect(&x, &b, rc)) return TRUE;
  }
  return FALSE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
  auto ra = FindRegion(a), rb = FindRegion(b);
  if (!ra || !rb) return FALSE;
  if (ra->rects.size() != rb->rects.size()) return FALSE;
  // Comparing the lists pairwise is enough, because the merged banded form gives equal areas the
  // same rectangles in the same order.
  for (std::size_t i = 0; i < ra->rects.size(); ++i)
    if (!EqualRect(&ra->rects[i], &rb->rects[i])) return FALSE;
  return TRUE;
}

int GetRgnBox(HRGN h, RECT* out) {
  auto r = FindRegion(h);
  if (!r || !out) return ERROR;
  *out = BoundsOf(r->rects);
  return Kind(r->rects);
}

DWORD GetRegionData(HRGN h, DWORD size, RGNDATA* data) {
  auto r = FindRegion(h);
  if (!r) return 0;
  DWORD need = static_cast<DWORD>(sizeof(RGNDATAHEADER) + r->rects.size() * sizeof(RECT));
  // Null data or a short buffer writes nothing and returns the size needed, so a caller can ask
  // first and allocate afterwards.
  if (!data || size < need) return need;
  RGNDATAHEADER hd;
  hd.nCount = static_cast<DWORD>(r->rects.size());
  hd.nRgnSize = static_cast<DWORD>(r->rects.size() * sizeof(RECT));
  hd.rcBound = BoundsOf(r->rects);
  std::memcpy(&data->rdh, &hd, sizeof hd);
  if (!r->rects.empty()) std::memcpy(data->Buffer, r->rects.data(), r->rects.size() * sizeof(RECT));
  return need;
}

}  // namespace plat
