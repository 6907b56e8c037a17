// The progress bar (class "msctls_progress32"): a range, a position and a
// step; drawn as blocks (or one smooth bar with PBS_SMOOTH), horizontal or,
// with PBS_VERTICAL, filling upward.
#include <algorithm>
#include "controls.h"
#include "drawing.h"

namespace plat::win {
namespace {

// Keeps a progress bar's range, position, step and two colours per window and draws them. Messages
// reach ProgressProc, which changes the ProgressData for that window and invalidates it; Paint
// later turns the stored numbers into pixels. Range, position and step changes pass the position
// through Clamp, so Paint can take it to lie between the two limits. The limits may arrive in
// reverse order: Clamp sorts them, but Paint then draws just the background.
constexpr COLORREF kDefault = CLR_DEFAULT;

struct ProgressData {
  int lo = 0, hi = 100, pos = 0, step = 10;
  COLORREF bar = kDefault, back = kDefault;
};

void Redraw(HWND h) { InvalidateRect(h, nullptr, FALSE); }

int Clamp(const ProgressData& d, int pos) { return std::clamp(pos, std::min(d.lo, d.hi), std::max(d.lo, d.hi)); }

void Paint(HWND h, const ProgressData& d, HDC dc) {
  RECT rc;
  GetClientRect(h, &rc);
  DWORD style = StyleOf(h);
  FillSolid(dc, rc, d.back == kDefault ? GetSysColor(COLOR_3DFACE) : d.back);
  RECT in = rc;
  InflateRect(&in, -1, -1);
  long long span = static_cast<long long>(d.hi) - d.lo;
  if (span <= 0 || in.right <= in.left || in.bottom <= in.top) return;
  bool vertical = (style & PBS_VERTICAL) != 0;
  int len = vertical ? in.bottom - in.top : in.right - in.left;
  // The product is formed in 64 bits because position times length can exceed an int. With range 0
  // to 100, position 50 and an inner length of 198, filled is 50 * 198 / 100 = 99.
  int filled = static_cast<int>((static_cast<long long>(d.pos) - d.lo) * len / span);
  COLORREF c = d.bar == kDefault ? GetSysColor(COLOR_HIGHLIGHT) : d.bar;
  if (style & PBS_SMOOTH) {
    // A vertical bar grows from the bottom edge, so filled is subtracted from the bottom.
    RECT f = vertical ? RECT{in.left, in.bottom - filled, in.right, in.bottom} : RECT{in.left, in.top, in.left + filled, in.bottom};
    FillSolid(dc, f, c);
    return;
  }
  // Blocks two-thirds as wide as the bar is tall, two pixels apart.
  int cross = vertical ? in.right - in.left : in.bottom - in.top;
  int block = std::max(2, cross * 2 / 3);
  // A block is drawn whole as soon as filled passes its start; only the end of the bar cuts it
  // short. With cross 18, blocks are 12 wide and start every 14 pixels, so filled = 99 still draws
  // the one from 98 to 110.
  for (int at = 0; at < filled; at += block + 2) {
    int end = std::min(at + block, len);
    RECT f = vertical ? RECT{in.left, in.bottom - end, in.right, in.bottom - at} : RECT{in.left + at, in.top, in.left + end, in.bottom};
    FillSolid(dc, f, c);
  }
}

}  // namespace

LRESULT ProgressProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  ProgressData* d = DataFor<ProgressData>(h, msg);
  if (!d || msg == WM_NCCREATE) return DefWindowProc(h, msg, wp, lp);
  LRESULT painted = 0;
  if (PaintMessage(h, msg, wp, [&](HDC dc) { Paint(h, *d, dc); }, &painted)) return painted;
  switch (msg) {
    case WM_NCPAINT: {
      LRESULT r = DefWindowProc(h, msg, wp, lp);
      PaintClientEdge(h);
      return r;
    }
    case WM_NCHITTEST:
      return HTCLIENT;
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      // The previous limits are packed as two 16-bit words, so limits set through PBM_SETRANGE32
      // lose their upper bits here; PBM_GETRANGE gives them in full.
      LRESULT old = MAKELONG(static_cast<WORD>(d->lo), static_cast<WORD>(d->hi));
      if (msg == PBM_SETRANGE) {
        d->lo = LOWORD(lp);
        d->hi = HIWORD(lp);
      } else {
        d->lo = static_cast<int>(wp);
        d->hi = static_cast<int>(lp);
      }
      d->pos = Clamp(*d, d->pos);
      Redraw(h);
      return old;
    }
    case PBM_GETRANGE: {
      if (auto* r = reinterpret_cast<PBRANGE*>(lp)) {
        r->iLow = d->lo;
        r->iHigh = d->hi;
      }
      return wp ? d->lo : d->hi;
    }
    case PBM_SETPOS:
    case PBM_DELTAPOS: {
      int old = d->pos;
      // The signed cast lets PBM_DELTAPOS move backwards.
      d->pos = Clamp(*d, msg == PBM_SETPOS ? static_cast<int>(wp) : d->pos + static_cast<int>(wp));
      if (d->pos != old) Redraw(h);
      return old;
    }
    case PBM_GETPOS:
      return d->pos;
    case PBM_SETSTEP: {
      int old = d->step;
      d->step = static_cast<int>(wp);
      return old;
    }
    case PBM_STEPIT: {
      // Past the end the position starts again from the other end.
      int old = d->pos;
      int next = d->pos + d->step;
      // The overshoot carries over: in 0 to 100, position 95 with step 10 gives 105, then 5.
      // Landing exactly on 100 stays there until the next step. The line below mirrors this for
      // negative steps, and Clamp catches a step larger than the range.
      if (next > std::max(d->lo, d->hi)) next = std::min(d->lo, d->hi) + (next - std::max(d->lo, d->hi));
      if (next < std::min(d->lo, d->hi)) next = std::max(d->lo, d->hi) - (std::min(d->lo, d->hi) - next);
      d->pos = Clamp(*d, next);
      Redraw(h);
      return old;
    }
    case PBM_SETBARCOLOR: {
      COLORREF old = d->bar;
      // Storing CLR_DEFAULT brings back the system colour, which Paint looks up at each drawing.
      d->bar = static_cast<COLORREF>(lp);
      Redraw(h);
      return static_cast<LRESULT>(old);
    }
    case PBM_SETBKCOLOR: {
      COLORREF old = d->back;
      d->back = static_cast<COLORREF>(lp);
      Redraw(h);
      return static_cast<LRESULT>(old);
    }
  }
  return DefWindowProc(h, msg, wp, lp);
}

}  // namespace plat::win
