// The hook that subclasses popup-menu windows, and their frame and drop
// shadow.
#include <algorithm>
#include <cstring>

#include "QMZ_ShellHelpers.h"
#include "XPMenu.h"
#include "plat/thread.h"
#include "xpmenu_state.h"

namespace QMZ::Main {
namespace xpmenu {

// The record owns the captured bitmap, so erasing it from the window map frees the bitmap too.
MenuWindow::~MenuWindow() {
  if (under) DeleteObject(under);
}

// Allocated once and never deleted, so the state stays usable until the process ends.
State& S() {
  static State* s = new State;
  return *s;
}

bool DrawnShadow() { return GetOsVersionCode() < 8; }

namespace {

WNDPROC OldProc(HWND h) { return reinterpret_cast<WNDPROC>(GetProp(h, XPMenu::kPropOldProc)); }

// Gives the window its former procedure back and destroys its record. References to the MenuWindow
// are dead afterwards, and OldProc no longer finds anything, so a caller that still needs the
// procedure must have fetched it before.
void Release(HWND h) {
  if (WNDPROC old = OldProc(h)) {
    SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    RemoveProp(h, XPMenu::kPropOldProc);
  }
  S().windows.erase(h);
}

// The screen under the popup, in a bitmap of its own.
void CaptureUnder(MenuWindow& w, int cx, int cy) {
  if (w.under) DeleteObject(w.under);
  w.under = nullptr;
  if (cx <= 0 || cy <= 0) return;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  w.under = CreateCompatibleBitmap(screen, cx, cy);
  HGDIOBJ old = SelectObject(mem, w.under);
  // Copies from the position PopupProc recorded in WM_WINDOWPOSCHANGING, so the window must have
  // been placed before the capture.
  BitBlt(mem, 0, 0, cx, cy, screen, w.x, w.y, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
}

COLORREF Darken(COLORREF c, int d) {
  // A channel value of 200 becomes 186 at d = 0 (93%) and 156 at d = 3 (78%).
  const int f = 93 - 5 * d;
  return RGB(GetRValue(c) * f / 100, GetGValue(c) * f / 100, GetBValue(c) * f / 100);
}

// The shadow bands in the 4-pixel margin at the right and the bottom of a
// window of W x H pixels. Each pixel is the one already there (or, with a
// capture, the screen's) darkened by 93% at the outer edge down to 78% at
// the inner one; the ends are cut to round the corners.
void PaintShadow(HDC dc, int W, int H, HDC under) {
  auto pixel = [&](int x, int y) { return under ? GetPixel(under, x, y) : GetPixel(dc, x, y); };
  if (under) {
    // The corners the bands leave out show the screen.
    BitBlt(dc, 0, H - kShadow, 8, kShadow, under, 0, H - kShadow, SRCCOPY);
    BitBlt(dc, W - kShadow, H - kShadow, kShadow, kShadow, under, W - kShadow, H - kShadow, SRCCOPY);
    BitBlt(dc, W - kShadow, 0, kShadow, 8, under, W - kShadow, 0, SRCCOPY);
  }
  // The bottom band, column by column, with j counting rows up from the outer edge. At the left
  // end, column 4 gets rows 2 and 3 and column 5 rows 1 to 3. For W = 100 the right end has rows 0
  // to 2 at x = 97, row 1 at x = 98 and none at x = 99.
  for (int i = 0; i <= W - 5; ++i) {
    int first = 0, stop = kShadow;
    if (i <= 1) first = 2 - i;
    if (i > W - 7) first = i - W + 7;
    if (i > W - 8) stop = W - i - 4;
    for (int j = first; j < std::min(stop, kShadow); ++j) {
      const int x = 4 + i, y = H - 1 - j;
      SetPixel(dc, x, y, Darken(pixel(x, y), j));
    }
  }
  static constexpr int kRightFirst[kShadow] = {2, 1, 0, 0};
  for (int i = 0; i < kShadow; ++i) {
    // Each column stops just above the bottom band, so no pixel is darkened twice. For H = 100 the
    // innermost column, i = 3, ends at y = 95, and the bottom band starts there at y = 96.
    const int stop = H - 5 - i - (i == 0 ? 1 : 0);
    for (int j = kRightFirst[i]; j < stop; ++j) {
      const int x = W - 1 - i, y = 4 + j;
      SetPixel(dc, x, y, Darken(pixel(x, y), i));
    }
  }
}

void FrameRectPen(HDC dc, const RECT& r, COLORREF c) {
  HPEN pen = CreatePen(PS_SOLID, 1, c);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(pen);
}

void PaintFrame(MenuWindow& w, HDC dc, bool print) {
  RECT wr;
  GetWindowRect(w.wnd, &wr);
  RECT r{0, 0, wr.right - wr.left, wr.bottom - wr.top};
  const int W = r.right, H = r.bottom;
  // Without a capture PaintShadow darkens the pixels already there, so painting again at the same
  // size would make the shadow darker each time. r starts at 0, 0, so only a change of size
  // counts, not a move. Printing is never skipped.
  if (!print && w.painted && EqualRect(&r, &w.last_rect)) return;
  w.last_rect = r;
  w.painted = true;
  const bool shadow = DrawnShadow();
  if (shadow) {
    r.right -= kShadow;
    r.bottom -= kShadow;
  }
  FrameRectPen(dc, r, GetSysColor(COLOR_3DDKSHADOW));
  const COLORREF inner = HLSTransform(GetSysColor(COLOR_BTNFACE), 75, 0);
  for (int k = 1; k <= 2; ++k) {
    RECT in = r;
    InflateRect(&in, -k, -k);
    FrameRectPen(dc, in, inner);
  }
  if (!shadow) return;
  HDC under = nullptr;
  HGDIOBJ old = nullptr;
  // A printing target need not hold the screen's pixels, so the capture supplies them when there
  // is one.
  if (print && w.under) {
    under = CreateCompatibleDC(dc);
    old = SelectObject(under, w.under);
  }
  PaintShadow(dc, W, H, under);
  if (under) {
    SelectObject(under, old);
    DeleteDC(under);
  }
}

LRESULT PopupProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  WNDPROC old = OldProc(h);
  auto it = S().windows.find(h);
  // Without a former procedure or a record there is nothing to draw with, and the message is just
  // passed on.
  if (!old || it == S().windows.end()) return old ? CallWindowProc(old, h, msg, wp, lp) : DefWindowProc(h, msg, wp, lp);
  MenuWindow& w = *it->second;
  switch (msg) {
    case WM_ERASEBKGND:
      // Captured only while the window is still hidden; later the copy would show the menu itself.
      // The size goes 10 pixels beyond the client area to take in the frame and the shadow margin.
      if (!IsWindowVisible(h)) {
        RECT rc;
        GetClientRect(h, &rc);
        CaptureUnder(w, rc.right + 10, rc.bottom + 10);
      }
      break;
    case WM_SHOWWINDOW:
      if (wp == 0) {
        // This destroys w, so the message goes straight to the procedure saved at the top.
        // WM_NCDESTROY does the same.
        Release(h);
        return CallWindowProc(old, h, msg, wp, lp);
      }
      break;
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
      if (pos && !(pos->flags & SWP_NOMOVE)) {
        // The margin for the shadow: taller, and wider so that the items
        // keep their width.
        if (DrawnShadow() && !(pos->flags & SWP_NOSIZE)) {
          pos->cy += kShadow;
          pos->cx += kShadow;
        }
        pos->y -= 1;
        w.x = pos->x;
        w.y = pos->y;
      }
      break;
    }
    case WM_NCCALCSIZE: {
      // The former procedure works out the client area first; then the margin added in
      // WM_WINDOWPOSCHANGING is taken off again. A menu 200 wide becomes 204, and the 4 extra
      // pixels stay outside the client area.
      const LRESULT r = CallWindowProc(old, h, msg, wp, lp);
      if (DrawnShadow() && lp) {
        // The proposed rectangle comes first in both forms of the message.
        RECT* rc = reinterpret_cast<RECT*>(lp);
        rc->right -= kShadow;
        rc->bottom -= kShadow;
      }
      return r;
    }
    case WM_NCPAINT: {
      HDC dc = GetWindowDC(h);
      // The former procedure is not called, so its own frame never covers this one.
      PaintFrame(w, dc, false);
      ReleaseDC(h, dc);
      return 0;
    }
    case WM_PRINT: {
      const LRESULT r = CallWindowProc(old, h, msg, wp, lp);
      // Runs after the former procedure has printed, so this frame ends up on top.
      if (lp & PRF_NONCLIENT) PaintFrame(w, reinterpret_cast<HDC>(wp), true);
      return r;
    }
    case WM_NCDESTROY:
      Release(h);
      return CallWindowProc(old, h, msg, wp, lp);
    default: break;
  }
  return CallWindowProc(old, h, msg, wp, lp);
}

LRESULT HookProc(int code, WPARAM wp, LPARAM lp) {
  if (code == HC_ACTION) {
    const auto* cwp = reinterpret_cast<const CWPSTRUCT*>(lp);
    // The hook sees a message before its window does. Either message can be the first one seen for
    // a menu window; the checks for a record and a property below keep a window from being
    // subclassed twice.
    if (cwp && (cwp->message == WM_CREATE || cwp->message == MN_SIZEWINDOW)) {
      char cls[10] = {};
      GetClassName(cwp->hwnd, cls, sizeof cls);
      HWND fg = GetForegroundWindow();
      if (std::strcmp(cls, WC_MENU) == 0 && fg && XPMenu::IsEnabledForWindow(fg)) {
        auto& windows = S().windows;
        if (!windows.count(cwp->hwnd)) {
          auto w = std::make_unique<MenuWindow>();
          w->wnd = cwp->hwnd;
          windows.emplace(cwp->hwnd, std::move(w));
        }
        if (!GetProp(cwp->hwnd, XPMenu::kPropOldProc)) {
          const LONG_PTR old = GetWindowLongPtr(cwp->hwnd, GWLP_WNDPROC);
          // The property is set before the procedure is swapped, because PopupProc needs it from
          // its first message on. If the swap fails, property and record are both taken back.
          SetProp(cwp->hwnd, XPMenu::kPropOldProc, reinterpret_cast<HANDLE>(old));
          if (!SetWindowLongPtr(cwp->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PopupProc))) {
            RemoveProp(cwp->hwnd, XPMenu::kPropOldProc);
            windows.erase(cwp->hwnd);
          }
        }
      }
    }
  }
  return CallNextHookEx(S().hook, code, wp, lp);
}

}  // namespace
}  // namespace xpmenu

using namespace xpmenu;

// Counted: only the first call sets the hook, and only for the calling thread's windows. Each call
// needs its own RemoveHook.
void XPMenu::InstallHook() {
  if (S().uses++ == 0) S().hook = SetWindowsHookEx(WH_CALLWNDPROC, &HookProc, nullptr, plat::GetCurrentThreadId());
}

void XPMenu::RemoveHook() {
  // Calls beyond the number of installs do nothing, and only the last matching one goes on.
  if (S().uses == 0 || --S().uses > 0) return;
  std::vector<HWND> open;
  for (auto& [h, w] : S().windows) open.push_back(h);
  // Menus still open get their former procedure back before their records are cleared.
  for (HWND h : open) {
    if (WNDPROC old = reinterpret_cast<WNDPROC>(GetProp(h, kPropOldProc))) {
      SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
      RemoveProp(h, kPropOldProc);
    }
  }
  S().windows.clear();
  if (S().hook) UnhookWindowsHookEx(S().hook);
  S().hook = nullptr;
}

bool XPMenu::IsHookInstalled() { return S().hook != nullptr; }

// The property's value is just a non-null flag. HookProc checks it on the foreground window, not
// on the menu window.
void XPMenu::EnableForWindow(HWND wnd, bool on) {
  if (on)
    SetProp(wnd, kPropMenuXP, reinterpret_cast<HANDLE>(1));
  else
    RemoveProp(wnd, kPropMenuXP);
}

bool XPMenu::IsEnabledForWindow(HWND wnd) { return wnd && GetProp(wnd, kPropMenuXP) != nullptr; }

void XPMenu::PrepareMenuBar(HWND) {}

unsigned XPMenu::PaintCount() { return S().paint_count; }

}  // namespace QMZ::Main
