// The desktop DC: a picture of the screen as this process's windows show it
// (their surfaces, bottom of the z-order first, each inside its region, on
// black). What is drawn on it is put back into the windows under the
// changed pixels when it is released, so that drag lines drawn "on the
// screen" appear over the windows and can be taken away by drawing again.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>
#include "plat/gdi_surface.h"
#include "plat/winsys.h"
#include "state.h"

namespace plat::win {
namespace {

// Kept for each desktop DC from MakeDesktopDc to ReleaseDesktopDc, which compares the bitmap with
// the saved pixels to find what was drawn in between.
struct DesktopDc {
  HBITMAP bitmap = nullptr;
  RECT box{};                         // screen area the windows cover
  // Rows of the box, top first and without padding: pixel (x, y) of the box is at y * width + x.
  std::vector<std::uint32_t> before;  // its pixels when the DC was made
};

// Used with S().mu held. The map is never deleted, so it stays usable during static destruction at
// exit.
std::map<HDC, DesktopDc>& Open() {
  static auto* m = new std::map<HDC, DesktopDc>;
  return *m;
}

// The point is in screen coordinates, the region's rectangles are relative to the window: with the
// window at left 100, a rectangle from 10 to 20 covers screen x 110 to 119. A null region means
// the whole window; a region without rectangles contains no point.
bool InRegion(const ShownWindow& w, int x, int y) {
  if (x < w.screen.left || y < w.screen.top || x >= w.screen.right || y >= w.screen.bottom) return false;
  if (!w.region) return true;
  int wx = x - w.screen.left, wy = y - w.screen.top;
  for (const RECT& r : *w.region)
    if (wx >= r.left && wx < r.right && wy >= r.top && wy < r.bottom) return true;
  return false;
}

}  // namespace

// The caller holds S().mu for as long as it uses the result, because the entries point at regions
// stored inside the windows.
std::vector<ShownWindow> ShownWindowsLocked() {
  std::vector<ShownWindow> out;
  State& s = S();
  for (auto it = s.toplevel.rbegin(); it != s.toplevel.rend(); ++it) {
    Window* w = FindLocal(*it);
    if (!w || !(w->style & WS_VISIBLE) || (w->style & WS_MINIMIZE) || !w->surface) continue;
    out.push_back(ShownWindow{w->h, w->rect, w->surface, w->has_region ? &w->region : nullptr});
  }
  return out;
}

HDC MakeDesktopDc() {
  SIZE screen = DisplayScreenSize();
  HBITMAP bm = CreateBitmap(screen.cx, screen.cy, 1, 32, nullptr);
  if (!bm) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, bm);
  DesktopDc rec;
  rec.bitmap = bm;
  {
    std::lock_guard lk(S().mu);
    std::vector<ShownWindow> shown = ShownWindowsLocked();
    HDC src = CreateCompatibleDC(nullptr);
    bool any = false;
    for (const ShownWindow& w : shown) {
      SelectObject(src, w.surface);
      HRGN clip = nullptr;
      if (w.region) {
        // Starts empty, so a region without rectangles lets nothing of its window through.
        clip = CreateRectRgn(0, 0, 0, 0);
        for (const RECT& r : *w.region) {
          HRGN part = CreateRectRgn(r.left + w.screen.left, r.top + w.screen.top, r.right + w.screen.left,
                                    r.bottom + w.screen.top);
          CombineRgn(clip, clip, part, RGN_OR);
          DeleteObject(part);
        }
        SelectClipRgn(dc, clip);
      }
      BitBlt(dc, w.screen.left, w.screen.top, w.screen.right - w.screen.left, w.screen.bottom - w.screen.top, src, 0,
             0, SRCCOPY);
      if (clip) {
        // Without this the next window, and later the user of the DC, would still be confined to
        // this region.
        SelectClipRgn(dc, nullptr);
        DeleteObject(clip);
      }
      // The first window sets the box as it is; a union with the initial zeros would stretch it to
      // the screen's corner. Windows at x 100 to 300 and 200 to 500 give 100 to 500.
      rec.box = any ? RECT{std::min(rec.box.left, w.screen.left), std::min(rec.box.top, w.screen.top),
                           std::max(rec.box.right, w.screen.right), std::max(rec.box.bottom, w.screen.bottom)}
                    : w.screen;
      any = true;
    }
    DeleteDC(src);
    rec.box = RECT{std::max<LONG>(rec.box.left, 0), std::max<LONG>(rec.box.top, 0),
                   std::min<LONG>(rec.box.right, screen.cx), std::min<LONG>(rec.box.bottom, screen.cy)};
    // Clipping can turn the box inside out: a window at x 2000 to 2200 on a 1920 wide screen
    // leaves left 2000 and right 1920. The width must be 0 then, not -80.
    if (rec.box.right < rec.box.left) rec.box.right = rec.box.left;
    if (rec.box.bottom < rec.box.top) rec.box.bottom = rec.box.top;
    gdi::PixelView v;
    if (gdi::GetPixels(bm, &v)) {
      int w = rec.box.right - rec.box.left, h = rec.box.bottom - rec.box.top;
      rec.before.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
      for (int y = 0; y < h; ++y)
        std::memcpy(rec.before.data() + static_cast<std::size_t>(y) * w, v.row(rec.box.top + y) + rec.box.left * 4,
                    static_cast<std::size_t>(w) * 4);
    }
    Open()[dc] = std::move(rec);
  }
  return dc;
}

bool ReleaseDesktopDc(HDC dc) {
  DesktopDc rec;
  std::map<HWND, RECT> dirty;
  {
    std::lock_guard lk(S().mu);
    auto it = Open().find(dc);
    // A DC that has no record here, or was already released, is left untouched.
    if (it == Open().end()) return false;
    rec = std::move(it->second);
    Open().erase(it);
    // Listed afresh, so a changed pixel goes to the window that is at that place now.
    std::vector<ShownWindow> shown = ShownWindowsLocked();
    gdi::PixelView v;
    int w = rec.box.right - rec.box.left, h = rec.box.bottom - rec.box.top;
    if (gdi::GetPixels(rec.bitmap, &v) && w > 0 && h > 0) {
      for (int y = 0; y < h; ++y) {
        const auto* now = reinterpret_cast<const std::uint32_t*>(v.row(rec.box.top + y)) + rec.box.left;
        const std::uint32_t* was = rec.before.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
          // Only the 24 colour bits count. A line inverted twice on the same DC is back at its old
          // colours and changes nothing.
          if (((now[x] ^ was[x]) & 0x00FFFFFF) == 0) continue;
          int sx = rec.box.left + x, sy = rec.box.top + y;
          // Topmost window first, the reverse of the painting order; the first one containing the
          // point is the only one considered.
          for (auto t = shown.rbegin(); t != shown.rend(); ++t) {
            if (!InRegion(*t, sx, sy)) continue;
            gdi::PixelView sv;
            if (!gdi::GetPixels(t->surface, &sv)) break;
            int px = sx - t->screen.left, py = sy - t->screen.top;
            // The surface can be smaller than the window's rectangle.
            if (px >= sv.width || py >= sv.height) break;
            auto* dst = reinterpret_cast<std::uint32_t*>(sv.row(py)) + px;
            *dst = (*dst & 0xFF000000u) | (now[x] & 0x00FFFFFFu);
            auto d = dirty.find(t->h);
            // Grows per window, in window coordinates: pixels (3, 4) and (10, 6) give 3, 4, 11, 7.
            RECT one{px, py, px + 1, py + 1};
            if (d == dirty.end())
              dirty[t->h] = one;
            else
              d->second = RECT{std::min(d->second.left, one.left), std::min(d->second.top, one.top),
                               std::max(d->second.right, one.right), std::max(d->second.bottom, one.bottom)};
            break;
          }
        }
      }
    }
  }
  // The DC goes first, since the bitmap is still selected into it.
  DeleteDC(dc);
  DeleteObject(rec.bitmap);
  for (auto& [h, r] : dirty) SurfaceDirty(h, r);
  return true;
}

}  // namespace plat::win

namespace plat {

// The region is ignored, and so is every flag but DCX_WINDOW.
HDC GetDCEx(HWND hwnd, HRGN, DWORD flags) {
  constexpr DWORD kWindow = 0x0001;  // DCX_WINDOW
  return (flags & kWindow) ? GetWindowDC(hwnd) : GetDC(hwnd);
}

}  // namespace plat
