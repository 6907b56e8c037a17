// Update regions: invalidation, validation and finding the next window to
// paint. The region is kept as a list of rectangles in client coordinates.
#include <algorithm>
#include "state.h"

namespace plat::win {
namespace {

// Inverted rectangles count as empty too. Intersect relies on this: for areas that do not meet it
// returns one whose right is left of its left, or whose bottom is above its top.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT Intersect(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

// a minus b as up to four rectangles.
void Subtract(const RECT& a, const RECT& b, std::vector<RECT>* out) {
  RECT i = Intersect(a, b);
  if (Empty(i)) {
    out->push_back(a);
    return;
  }
  // The top and bottom strips take the full width, the side strips just the height of the overlap,
  // so the pieces never overlap. Taking {2,3,5,6} from {0,0,10,10} leaves {0,0,10,3}, {0,6,10,10},
  // {0,3,2,6} and {5,3,10,6}.
  if (a.top < i.top) out->push_back(RECT{a.left, a.top, a.right, i.top});
  if (i.bottom < a.bottom) out->push_back(RECT{a.left, i.bottom, a.right, a.bottom});
  if (a.left < i.left) out->push_back(RECT{a.left, i.top, i.left, i.bottom});
  if (i.right < a.right) out->push_back(RECT{i.right, i.top, a.right, i.bottom});
}

void AddRect(std::vector<RECT>& list, const RECT& r) {
  // Keep the list free of overlaps: add only what is not covered yet.
  std::vector<RECT> parts{r};
  // Cuts the new rectangle by each one already listed. What survives is disjoint from the list; if
  // nothing survives, the area was fully covered.
  for (const RECT& have : list) {
    std::vector<RECT> next;
    for (const RECT& p : parts) Subtract(p, have, &next);
    parts.swap(next);
    if (parts.empty()) return;
  }
  list.insert(list.end(), parts.begin(), parts.end());
}

RECT ClientBox(const Window* w) { return RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top}; }

// A window shows when it and its ancestors have WS_VISIBLE. The walk reads the window table, so
// the caller holds S().mu.
bool VisibleChain(const Window* w) {
  for (; w; w = w->parent ? FindLocal(w->parent) : nullptr)
    if (!(w->style & WS_VISIBLE)) return false;
  return true;
}

// A hidden window rules out its whole subtree. A filter that does not match this window still lets
// the search go down, since the wanted window may be a descendant.
bool FindIn(Window* w, HWND filter, HWND* out) {
  if (!(w->style & WS_VISIBLE)) return false;
  if ((!filter || filter == w->h) && (!w->update.empty() || w->internal_paint || w->nc_dirty)) {
    *out = w->h;
    return true;
  }
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
    if (Window* c = FindLocal(*it); c && FindIn(c, filter, out)) return true;
  return false;
}

}  // namespace

// Called with S().mu held. The rectangle is in the window's client coordinates, null meaning the
// whole client area. The pending region grows by what is new, and visible children touched by the
// area follow recursively.
void InvalidateInternal(Window* w, const RECT* rc, bool erase) {
  RECT box = ClientBox(w);
  RECT r = rc ? Intersect(*rc, box) : box;
  if (!Empty(r)) {
    bool was_empty = w->update.empty();
    AddRect(w->update, r);
    if (erase) w->erase = true;
    // The queue is woken on the change from empty to non-empty; further rectangles join a paint
    // that is already due.
    if (was_empty && w->queue) WakeQueue(w->queue);
  }
  // Children inside the area are redrawn too, over what the parent paints.
  RECT area = rc ? *rc : box;
  for (HWND c : w->children) {
    Window* cw = FindLocal(c);
    if (!cw || !(cw->style & WS_VISIBLE)) continue;
    // The child's client area in the parent's client coordinates. With the child at 10 and its
    // client offset 2, cr.left is 12, so a hit starting at 20 becomes 8 in the child's own
    // coordinates.
    RECT cr{cw->rect.left + cw->client.left, cw->rect.top + cw->client.top, cw->rect.left + cw->client.right,
            cw->rect.top + cw->client.bottom};
    RECT hit = Intersect(area, cr);
    if (Empty(hit)) continue;
    RECT local{hit.left - cr.left, hit.top - cr.top, hit.right - cr.left, hit.bottom - cr.top};
    InvalidateInternal(cw, &local, erase);
  }
}

bool FindPaintWindow(DWORD tid, HWND filter, HWND* out) {
  std::lock_guard lk(S().mu);
  State& s = S();
  // Parents before children, bottom of the z-order first.
  for (auto it = s.toplevel.rbegin(); it != s.toplevel.rend(); ++it) {
    Window* w = FindLocal(*it);
    // The thread is compared for top-level windows; the search below them goes by visibility and
    // pending work.
    if (!w || w->tid != tid) continue;
    if (FindIn(w, filter, out)) return true;
  }
  return false;
}

// Takes the window's update region: its rectangles and erase flag.
void FrameDirty(Window* w) {
  // A frame already marked has woken its queue before, so a repeat does nothing.
  if (w->nc_dirty) return;
  w->nc_dirty = true;
  if (w->queue) WakeQueue(w->queue);
}

// Hands over the region and clears the marks in one locked step, so an invalidation arriving later
// is kept for the next paint. For an unknown window the outputs are left untouched.
bool TakeUpdate(HWND hwnd, std::vector<RECT>* rects, bool* erase, bool* frame) {
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(hwnd);
  if (!w) return false;
  rects->swap(w->update);
  w->update.clear();
  *erase = w->erase;
  *frame = w->nc_dirty;
  w->erase = false;
  w->internal_paint = false;
  w->nc_dirty = false;
  return true;
}

bool IsVisibleLocked(const Window* w) { return VisibleChain(w); }

}  // namespace plat::win

namespace plat {
using namespace plat::win;

BOOL InvalidateRect(HWND hwnd, const RECT* rc, BOOL erase) {
  std::lock_guard lk(S().mu);
  if (!hwnd) {
    // Without a window, the rectangle is ignored and the top-level windows of this process are
    // invalidated whole, children included.
    for (HWND t : S().toplevel)
      if (Window* w = FindLocal(t)) InvalidateInternal(w, nullptr, erase);
    return TRUE;
  }
  Window* w = FindLocal(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  InvalidateInternal(w, rc, erase);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rc) {
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A null rectangle cancels everything pending, the frame and internal paint marks included. A
  // given rectangle is cut out of the region and leaves those two marks alone.
  if (!rc) {
    w->update.clear();
    w->erase = false;
    w->internal_paint = false;
    w->nc_dirty = false;
    return TRUE;
  }
  std::vector<RECT> next;
  for (const RECT& r : w->update) Subtract(r, *rc, &next);
  w->update.swap(next);
  // Once no area is left to paint, there is nothing left to erase.
  if (w->update.empty()) w->erase = false;
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rc, BOOL) {
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(hwnd);
  if (!w) return FALSE;
  RECT box{0, 0, 0, 0};
  for (const RECT& r : w->update) {
    // The first rectangle replaces the empty start value; merging with it would wrongly pull the
    // bounding box to the origin.
    if (Empty(box)) {
      box = r;
    } else {
      box = RECT{std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
                 std::max(box.bottom, r.bottom)};
    }
  }
  if (rc) *rc = box;
  return Empty(box) ? FALSE : TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  bool need;
  {
    std::lock_guard lk(S().mu);
    Window* w = FindLocal(hwnd);
    if (!w) return FALSE;
    need = (!w->update.empty() || w->internal_paint || w->nc_dirty) && VisibleChain(w);
  }
  // Sent after the lock is released, because painting runs window code that comes back to these
  // functions. The result is TRUE even when there was nothing to paint.
  if (need) SendMessage(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rc, HRGN, UINT flags) {
  if (!hwnd) return FALSE;
  std::vector<HWND> kids;
  {
    std::lock_guard lk(S().mu);
    Window* w = FindLocal(hwnd);
    if (!w) return FALSE;
    if (flags & RDW_INVALIDATE) InvalidateInternal(w, rc, (flags & RDW_ERASE) != 0);
    if ((flags & RDW_FRAME) && (flags & RDW_INVALIDATE)) FrameDirty(w);
    if (flags & RDW_INTERNALPAINT) {
      w->internal_paint = true;
      WakeQueue(w->queue);
    }
    // Copied because painting below may create or destroy children while the loop runs.
    kids = w->children;
  }
  // ValidateRect takes the lock itself, so this comes after the block above has released it.
  if (flags & RDW_VALIDATE) ValidateRect(hwnd, rc);
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
    UpdateWindow(hwnd);
    if (!(flags & RDW_NOCHILDREN))
      for (HWND c : kids) RedrawWindow(c, nullptr, nullptr, RDW_UPDATENOW);
  }
  return TRUE;
}

}  // namespace plat
