// Painting onto the top-level window's surface: BeginPaint/EndPaint,
// GetDC/ReleaseDC, default backgrounds, window regions and saving a window
// as a picture.
#include <algorithm>
#include <map>
#include "plat/gdi.h"
#include "plat/gdi_surface.h"
#include "plat/winsys.h"
#include "state.h"

namespace plat::win {
namespace {

// Gives out DCs that draw directly on the one bitmap a top-level window shares with all its
// descendants, and reports the touched area when they come back. MakeDc finds the top-level
// window, brings its surface to size, works out the visible clip and records the DC in a table;
// releasing removes the entry and passes the clip's box to SurfaceDirty. BeginPaint adds the
// pending update rectangles and the frame and background messages. Window state and the table are
// guarded by S().mu, which is not held while those messages are sent.
struct DcInfo {
  HWND root = nullptr;
  RECT bounds{};  // surface coordinates the DC may touch
};

// Callers hold S().mu. The map is allocated once and not destroyed at exit, so late releases still
// find it.
std::map<HDC, DcInfo>& Dcs() {
  static auto* m = new std::map<HDC, DcInfo>;
  return *m;
}

// Rectangles that do not meet give an inverted result: 0..10 and 20..30 yield left 20, right 10.
// Callers test it with Empty.
RECT Intersect(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
RECT Offset(RECT r, LONG dx, LONG dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// The window's rectangle (whole or client) in its top-level's surface
// coordinates. Caller holds S().mu.
RECT SurfaceRect(const Window* w, const Window* root, bool client) {
  // Subtracting the top-level's origin makes the result independent of where it stands on screen:
  // with the root at (100, 50), a client origin of (130, 90) becomes (30, 40).
  POINT ro = WindowOrigin(root);
  POINT o = client ? ClientOrigin(w) : WindowOrigin(w);
  LONG cx = client ? w->client.right - w->client.left : w->rect.right - w->rect.left;
  LONG cy = client ? w->client.bottom - w->client.top : w->rect.bottom - w->rect.top;
  return RECT{o.x - ro.x, o.y - ro.y, o.x - ro.x + cx, o.y - ro.y + cy};
}

// Intersects rgn with a window region given in window coordinates.
void AndWindowRegion(HRGN rgn, const Window* w, const Window* root) {
  // No region means no limit, whereas a region without rectangles leaves shape empty and clips
  // everything away.
  if (!w->has_region) return;
  RECT wr = SurfaceRect(w, root, false);
  HRGN shape = CreateRectRgn(0, 0, 0, 0);
  for (const RECT& r : w->region) {
    HRGN part = CreateRectRgnIndirect(&r);
    OffsetRgn(part, wr.left, wr.top);
    CombineRgn(shape, shape, part, RGN_OR);
    DeleteObject(part);
  }
  CombineRgn(rgn, rgn, shape, RGN_AND);
  DeleteObject(shape);
}

void Subtract(HRGN rgn, const RECT& r) {
  HRGN part = CreateRectRgnIndirect(&r);
  CombineRgn(rgn, rgn, part, RGN_DIFF);
  DeleteObject(part);
}

// A DC on the top-level surface for the window, clipped to what of the
// window can be seen (and to rects, client coordinates, when given).
HDC MakeDc(HWND hwnd, bool client, const std::vector<RECT>* rects) {
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  Window* root = FindLocal(RootOf(w));
  if (!root) return nullptr;
  // The window may have changed size since its last paint, so the surface is checked before
  // anything is selected from it.
  EnsureSurface(root);
  if (!root->surface) return nullptr;
  RECT area = SurfaceRect(w, root, client);
  RECT visible = area;
  // A child shows only inside the client area of every ancestor, up to and including the top-level
  // window.
  for (Window* a = w->parent ? FindLocal(w->parent) : nullptr; a; a = a->parent ? FindLocal(a->parent) : nullptr)
    visible = Intersect(visible, SurfaceRect(a, root, true));
  // Turns an inverted rectangle into a plain empty one before a region is made from it.
  if (Empty(visible)) visible = RECT{0, 0, 0, 0};
  HRGN clip = CreateRectRgnIndirect(&visible);
  // A null pointer means no update limit; an empty list leaves upd empty, so nothing can be drawn.
  if (rects) {
    HRGN upd = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& r : *rects) {
      RECT s = Offset(r, area.left, area.top);
      HRGN part = CreateRectRgnIndirect(&s);
      CombineRgn(upd, upd, part, RGN_OR);
      DeleteObject(part);
    }
    CombineRgn(clip, clip, upd, RGN_AND);
    DeleteObject(upd);
  }
  // The shapes of the window and of all its ancestors apply, each in its own window coordinates.
  for (Window* a = w; a; a = a->parent ? FindLocal(a->parent) : nullptr) AndWindowRegion(clip, a, root);
  if (w->style & WS_CLIPCHILDREN) {
    for (HWND c : w->children)
      if (Window* cw = FindLocal(c); cw && (cw->style & WS_VISIBLE)) Subtract(clip, SurfaceRect(cw, root, false));
  }
  // Siblings above a WS_CLIPSIBLINGS window cover it.
  for (Window* a = w; a && a->parent; a = FindLocal(a->parent)) {
    // A window without the style is skipped but the walk goes on, since an ancestor may still be
    // covered by its own siblings.
    if (!(a->style & WS_CLIPSIBLINGS)) continue;
    Window* p = FindLocal(a->parent);
    if (!p) break;
    for (HWND s : p->children) {
      // The child list runs from the top down, so the siblings before this one lie above it: for B
      // in A, B, C only A is cut out.
      if (s == a->h) break;
      if (Window* sw = FindLocal(s); sw && (sw->style & WS_VISIBLE)) Subtract(clip, SurfaceRect(sw, root, false));
    }
  }
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, root->surface);
  // Puts the caller's (0, 0) at the corner of the window or client area. The clip region stays in
  // surface coordinates, because clip regions are in device units.
  SetViewportOrgEx(dc, area.left, area.top, nullptr);
  SelectClipRgn(dc, clip);
  RECT box;
  GetRgnBox(clip, &box);
  // SelectClipRgn took a copy, so the region can go.
  DeleteObject(clip);
  Dcs()[dc] = DcInfo{root->h, box};
  return dc;
}

void ReleaseDcInternal(HDC dc) {
  DcInfo info;
  {
    std::lock_guard lk(S().mu);
    auto it = Dcs().find(dc);
    // A DC that is not in the table is left alone, so a second release does nothing.
    if (it == Dcs().end()) return;
    info = it->second;
    Dcs().erase(it);
  }
  DeleteDC(dc);
  // What was really drawn is not tracked, so the whole clip box counts as changed. This runs after
  // the lock is dropped.
  if (!Empty(info.bounds)) SurfaceDirty(info.root, info.bounds);
}

}  // namespace

void EnsureSurface(Window* w) {
  // A window of zero size still gets a bitmap of one pixel.
  LONG cx = std::max<LONG>(1, w->rect.right - w->rect.left);
  LONG cy = std::max<LONG>(1, w->rect.bottom - w->rect.top);
  if (w->surface) {
    BITMAP bm{};
    GetObject(w->surface, sizeof bm, &bm);
    if (bm.bmWidth == cx && bm.bmHeight == cy) return;
  }
  HBITMAP nb = CreateBitmap(cx, cy, 1, 32, nullptr);
  // On failure the old surface, if there is one, stays in place at its old size.
  if (!nb) return;
  if (w->surface) {
    // Keep what was drawn where it still fits; the rest is painted afresh.
    HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
    SelectObject(a, nb);
    SelectObject(b, w->surface);
    BitBlt(a, 0, 0, cx, cy, b, 0, 0, SRCCOPY);
    // Both DCs go first, since a bitmap still selected into a DC cannot be deleted.
    DeleteDC(a);
    DeleteDC(b);
    DeleteObject(w->surface);
  }
  w->surface = nb;
}

// Returns 1 when the background was filled and 0 when the class has no brush; BeginPaint clears
// fErase on a nonzero answer.
LRESULT EraseBackground(HWND hwnd, HDC dc) {
  HBRUSH brush = reinterpret_cast<HBRUSH>(GetClassLongPtr(hwnd, GCLP_HBRBACKGROUND));
  if (!brush || !dc) return 0;
  RECT rc;
  GetClientRect(hwnd, &rc);
  auto value = reinterpret_cast<std::uintptr_t>(brush);
  // For example, COLOR_WINDOW is 5 and arrives as 6.
  if (value <= 64) {
    // A system colour index + 1, as classes may give it.
    FillRect(dc, &rc, GetSysColorBrush(static_cast<int>(value) - 1));
  } else {
    FillRect(dc, &rc, brush);
  }
  return 1;
}

LRESULT DefaultControlColor(UINT msg, HDC dc) {
  // Edits and list boxes sit on the window colour; the rest of a dialog on
  // the face colour.
  int bk = COLOR_3DFACE;
  if (msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX) bk = COLOR_WINDOW;
  if (msg == WM_CTLCOLORSCROLLBAR) bk = COLOR_SCROLLBAR;
  if (dc) {
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(bk == COLOR_SCROLLBAR ? COLOR_WINDOW : bk));
  }
  return reinterpret_cast<LRESULT>(GetSysColorBrush(bk));
}

// Caller holds S().mu. The null left behind makes a second call harmless and lets EnsureSurface
// create a new bitmap.
void DropSurfaceLocked(Window* w) {
  if (w->surface) {
    DeleteObject(w->surface);
    w->surface = nullptr;
  }
}

}  // namespace plat::win

namespace plat {
using namespace plat::win;

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  if (!ps) return nullptr;
  *ps = PAINTSTRUCT{};
  std::vector<RECT> rects;
  bool erase = false, frame = false;
  // This takes the pending update away from the window, so the rectangles collected here are the
  // only record of what to paint.
  if (!TakeUpdate(hwnd, &rects, &erase, &frame)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // The frame is painted before the client DC exists, so that DC's clip is worked out after any
  // change the handler makes.
  if (frame) SendMessage(hwnd, WM_NCPAINT, 1, 0);
  CaretBeforePaint(hwnd);
  HDC dc = MakeDc(hwnd, true, &rects);
  if (!dc) return nullptr;
  ps->hdc = dc;
  RECT box{0, 0, 0, 0};
  // The first rectangle is taken as it is; merging it with the zero box would stretch the result
  // to the origin. {0,0,10,10} and {20,5,30,15} give {0,0,30,15}, while the clip still leaves out
  // the gap between them.
  for (const RECT& r : rects)
    box = Empty(box) ? r
                     : RECT{std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
                            std::max(box.bottom, r.bottom)};
  ps->rcPaint = box;
  ps->fErase = TRUE;
  if (erase && !Empty(box)) ps->fErase = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  // After a failed BeginPaint the struct has been cleared, so hdc is null and there is nothing to
  // release.
  if (!ps || !ps->hdc) return FALSE;
  ReleaseDcInternal(ps->hdc);
  CaretAfterPaint(hwnd);
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  if (!hwnd || hwnd == GetDesktopWindow()) return MakeDesktopDc();
  return MakeDc(hwnd, true, nullptr);
}

HDC GetWindowDC(HWND hwnd) {
  if (!hwnd || hwnd == GetDesktopWindow()) return MakeDesktopDc();
  return MakeDc(hwnd, false, nullptr);
}

// The window argument is not needed, as the table knows which surface the DC belongs to. Desktop
// DCs are tried first, then those missing from the table.
int ReleaseDC(HWND, HDC dc) {
  if (!dc) return 0;
  if (ReleaseDesktopDc(dc)) return 1;
  {
    std::lock_guard lk(S().mu);
    if (!Dcs().count(dc)) {
      DeleteDC(dc);  // a screen DC
      return 1;
    }
  }
  // Called with the lock released, because it takes the lock itself.
  ReleaseDcInternal(dc);
  return 1;
}

int SetWindowRgn(HWND hwnd, HRGN rgn, BOOL redraw) {
  std::vector<RECT> rects;
  if (rgn) {
    // The first call only asks for the size; the second fills the buffer with a header followed by
    // nCount rectangles.
    DWORD size = GetRegionData(rgn, 0, nullptr);
    std::vector<char> buf(size);
    if (size && GetRegionData(rgn, size, reinterpret_cast<RGNDATA*>(buf.data())) == size) {
      auto* data = reinterpret_cast<RGNDATA*>(buf.data());
      const RECT* r = reinterpret_cast<const RECT*>(data->Buffer);
      rects.assign(r, r + data->rdh.nCount);
    }
    DeleteObject(rgn);  // the window owns the region from now on
  }
  bool top;
  {
    std::lock_guard lk(S().mu);
    Window* w = FindLocal(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    w->region = rects;
    // Kept apart from the list, so that removing the region (null) differs from setting an empty
    // one, which hides the whole window.
    w->has_region = rgn != nullptr;
    top = !w->parent;
    if (redraw && (w->style & WS_VISIBLE)) {
      InvalidateInternal(w, nullptr, true);
      // The parent is repainted under the window too, as a new shape can uncover parts of it.
      if (w->parent)
        if (Window* p = FindLocal(w->parent)) InvalidateInternal(p, &w->rect, true);
    }
  }
  if (top) TopLevelChanged(hwnd);
  return 1;
}

int GetWindowRgn(HWND hwnd, HRGN rgn) {
  std::vector<RECT> rects;
  {
    std::lock_guard lk(S().mu);
    Window* w = FindLocal(hwnd);
    if (!w || !w->has_region || !rgn) return RGN_ERROR;
    rects = w->region;
  }
  // Cleared first, or the caller's previous shape would be merged into the result.
  SetRectRgn(rgn, 0, 0, 0, 0);
  for (const RECT& r : rects) {
    HRGN part = CreateRectRgnIndirect(&r);
    CombineRgn(rgn, rgn, part, RGN_OR);
    DeleteObject(part);
  }
  RECT box;
  return GetRgnBox(rgn, &box);
}

Status SaveWindowPng(HWND hwnd, std::string_view path) {
  HBITMAP copy = nullptr;
  {
    std::lock_guard lk(S().mu);
    Window* w = FindLocal(hwnd);
    if (!w) return MakeError(ERROR_INVALID_WINDOW_HANDLE, "SaveWindowPng: not a window of this process");
    Window* root = FindLocal(RootOf(w));
    if (!root) return MakeError(ERROR_INVALID_WINDOW_HANDLE, "SaveWindowPng: the window has no top-level window");
    EnsureSurface(root);
    if (!root->surface) return MakeError(ERROR_NOT_ENOUGH_MEMORY, "SaveWindowPng: no surface");
    // The whole window with its frame, cut from the shared surface, so whatever else was drawn in
    // that area is in the picture as well.
    RECT r = SurfaceRect(w, root, false);
    copy = CreateBitmap(std::max<LONG>(1, r.right - r.left), std::max<LONG>(1, r.bottom - r.top), 1, 32, nullptr);
    HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
    SelectObject(a, copy);
    SelectObject(b, root->surface);
    BitBlt(a, 0, 0, r.right - r.left, r.bottom - r.top, b, r.left, r.top, SRCCOPY);
    DeleteDC(a);
    DeleteDC(b);
  }
  // The pixels are already copied, so the file is written without holding the lock.
  Status s = gdi::SaveBitmapPng(copy, path);
  DeleteObject(copy);
  return s;
}

HBITMAP GetWindowSurface(HWND hwnd) {
  std::lock_guard lk(S().mu);
  Window* w = FindLocal(hwnd);
  // Child windows have no surface of their own. The bitmap returned still belongs to the window,
  // and a later change of size replaces it.
  if (!w || w->parent) return nullptr;
  EnsureSurface(w);
  return w->surface;
}

}  // namespace plat
