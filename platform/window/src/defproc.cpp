// The default window procedure.
#include <algorithm>
#include <cstring>
#include <vector>
#include "plat/gdi.h"
#include "plat/thread.h"
#include "plat/winsys.h"
#include "scrollbar.h"
#include "state.h"

namespace plat::win {
namespace {

// Frame widths of the standard styles (our own frame metrics).
constexpr int kCaptionHeight = 20;

// The frame styles exclude each other, the widest winning, while the edge styles add to them:
// WS_THICKFRAME with WS_EX_CLIENTEDGE gives 4 + 2 = 6. Sizing, painting and hit testing all take
// the width from here and so agree. A caption includes WS_DLGFRAME and has at least 3.
int BorderWidth(DWORD style, DWORD ex) {
  int b = 0;
  if (style & WS_THICKFRAME)
    b = 4;
  else if (style & WS_DLGFRAME)
    b = 3;
  else if (style & WS_BORDER)
    b = 1;
  if (ex & WS_EX_CLIENTEDGE) b += 2;
  if (ex & WS_EX_STATICEDGE) b += 1;
  return b;
}

// Drags a window with the mouse until the left button is released (the
// caption drag). Runs its own loop, as a modal move does.
// start: the screen point where the button went down. Each move is taken
// from the point the message was made at, so input that arrived at once
// is followed step by step.
void MoveLoop(HWND hwnd, POINT start) {
  RECT wr;
  if (!GetWindowRect(hwnd, &wr)) return;
  HWND parent = GetAncestor(hwnd, GA_PARENT);
  // SetWindowPos takes a child's position relative to its parent, so the starting rectangle is
  // converted once.
  if (parent) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&wr), 2);
  SetCapture(hwnd);
  SendMessage(hwnd, WM_ENTERSIZEMOVE, 0, 0);
  MSG m;
  for (;;) {
    // Losing the capture, for instance to another window, ends the drag where it stands.
    if (GetCapture() != hwnd) break;
    BOOL r = GetMessage(&m, nullptr, 0, 0);
    if (r == 0) {
      // The quit message was taken by this inner loop and is posted again, so that the outer loop
      // ends too.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (r < 0) break;
    // Input that was routed before the capture began may come as its
    // non-client twin.
    bool move = m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE;
    bool up = m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP;
    if (move || up) {
      POINT now = m.pt;
      // Each position is worked out from the start and not from the last step, so errors cannot
      // add up. Left 100, pressed at 250 and now at 270 gives 120. The release also moves the
      // window once before the loop ends.
      SetWindowPos(hwnd, nullptr, wr.left + now.x - start.x, wr.top + now.y - start.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      if (up) break;
      continue;
    }
    if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
      // Escape puts the window back where the drag began.
      SetWindowPos(hwnd, nullptr, wr.left, wr.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  // Released only if it is still this window's. The closing message follows on every way out of
  // the loop and pairs with WM_ENTERSIZEMOVE.
  if (GetCapture() == hwnd) ReleaseCapture();
  SendMessage(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

// The plain frame of the standard styles: a grey border, the caption in
// dark blue with the title in white, and the native scroll bars. Draws on
// dc (window coordinates) or, without one, on the window's own DC.
void PaintDefaultFrame(HWND hwnd, HDC given = nullptr) {
  RECT wr, client;
  DWORD style, ex;
  std::string title;
  {
    // What is needed is copied under the lock, and the drawing runs without it.
    std::lock_guard lk(S().mu);
    Window* w = FindLocal(hwnd);
    if (!w) return;
    wr = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    client = w->client;
    style = w->style;
    ex = w->ex_style;
    title = w->text;
  }
  // A client area as large as the window leaves no frame to draw.
  if (client.left == 0 && client.top == 0 && client.right == wr.right && client.bottom == wr.bottom) return;
  HDC dc = given ? given : GetWindowDC(hwnd);
  if (!dc) return;
  // Saves clip, background mode and text colour, which are changed below; a DC given by the caller
  // must come back as it was.
  int saved = SaveDC(dc);
  // The fill below covers the whole window rectangle. Without this it would paint over the client
  // area.
  ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
  HBRUSH face = CreateSolidBrush(RGB(212, 208, 200));
  FillRect(dc, &wr, face);
  DeleteObject(face);
  if (BorderWidth(style, ex) > 0) {
    HBRUSH edge = CreateSolidBrush(RGB(128, 128, 128));
    FrameRect(dc, &wr, edge);
    DeleteObject(edge);
  }
  // After the fill, or the bars would be covered by it.
  NcPaintScrollBars(hwnd, dc);
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. Both must be set, or a plain border
  // would get a caption.
  if ((style & WS_CAPTION) == WS_CAPTION) {
    RECT cap{client.left, client.top - kCaptionHeight, client.right, client.top};
    HBRUSH bar = CreateSolidBrush(RGB(10, 36, 106));
    FillRect(dc, &cap, bar);
    DeleteObject(bar);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    RECT text = cap;
    text.left += 4;
    DrawText(dc, title, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
  }
  RestoreDC(dc, saved);
  if (!given) ReleaseDC(hwnd, dc);
}

// WM_PRINT: the window (and, when asked, its children) drawn on dc.
void PrintWindow(HWND hwnd, HDC dc, LPARAM flags) {
  if ((flags & PRF_CHECKVISIBLE) && !IsWindowVisible(hwnd)) return;
  RECT client{};
  {
    std::lock_guard lk(S().mu);
    Window* w = FindLocal(hwnd);
    if (!w) return;
    client = w->client;
  }
  if (flags & PRF_NONCLIENT) PaintDefaultFrame(hwnd, dc);
  POINT old;
  // The client area's corner becomes the origin for the steps below, while the frame was drawn in
  // window coordinates. The order of frame, background, content and children lets each cover the
  // one before.
  OffsetViewportOrgEx(dc, client.left, client.top, &old);
  if (flags & PRF_ERASEBKGND) SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  if (flags & PRF_CLIENT) SendMessage(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), flags);
  if (flags & PRF_CHILDREN) {
    std::vector<HWND> kids;
    // GetWindow lists the children from the top down. They are drawn in reverse, so that upper
    // ones cover lower ones.
    for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) kids.push_back(c);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
      if (!IsWindowVisible(*it)) continue;
      RECT r;
      GetWindowRect(*it, &r);
      // Relative to the client area, to match the origin set above.
      MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
      POINT o2;
      OffsetViewportOrgEx(dc, r.left, r.top, &o2);
      // Each child draws its frame as well, even if none was asked for the parent. The other flags
      // pass on, so its own children follow.
      SendMessage(*it, WM_PRINT, reinterpret_cast<WPARAM>(dc), flags | PRF_NONCLIENT);
      SetViewportOrgEx(dc, o2.x, o2.y, nullptr);
    }
  }
  SetViewportOrgEx(dc, old.x, old.y, nullptr);
}

// Names the part of the window at a screen point, tested from the inside out: client area, scroll
// bars, sizing edges, caption. What remains is plain border.
LRESULT HitTest(HWND hwnd, POINT screen) {
  RECT wr;
  DWORD style, ex;
  RECT client;
  {
    std::lock_guard lk(S().mu);
    Window* w = FindLocal(hwnd);
    if (!w) return HTNOWHERE;
    POINT o = WindowOrigin(w);
    wr = {o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
    client = {o.x + w->client.left, o.y + w->client.top, o.x + w->client.right, o.y + w->client.bottom};
    style = w->style;
    ex = w->ex_style;
  }
  auto in = [](const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; };
  if (!in(wr, screen)) return HTNOWHERE;
  if (in(client, screen)) return HTCLIENT;
  if (LRESULT bar = NcHitScrollBars(hwnd, screen); bar != HTNOWHERE) return bar;
  int b = BorderWidth(style, ex);
  if (style & WS_THICKFRAME) {
    bool l = screen.x < wr.left + b, r = screen.x >= wr.right - b;
    bool t = screen.y < wr.top + b, bo = screen.y >= wr.bottom - b;
    // Corners come before sides, since a point in a corner meets both conditions.
    if (t && l) return HTTOPLEFT;
    if (t && r) return HTTOPRIGHT;
    if (bo && l) return HTBOTTOMLEFT;
    if (bo && r) return HTBOTTOMRIGHT;
    if (l) return HTLEFT;
    if (r) return HTRIGHT;
    if (t) return HTTOP;
    if (bo) return HTBOTTOM;
  }
  // The caption lies below the top border. With the window's top at 100 and a border of 4, it
  // takes the rows 104 to 123.
  if ((style & WS_CAPTION) == WS_CAPTION && screen.y < wr.top + b + kCaptionHeight && screen.y >= wr.top + b)
    return HTCAPTION;
  return HTBORDER;
}

}  // namespace
}  // namespace plat::win

namespace plat {
using namespace plat::win;

// Grows a client rectangle by what WM_NCCALCSIZE takes off, except for scroll bars; the menu
// argument has no effect. With caption and thick frame, {0, 0, 100, 50} becomes {-4, -24, 104,
// 54}.
BOOL AdjustWindowRectEx(RECT* rc, DWORD style, BOOL, DWORD ex) {
  if (!rc) return FALSE;
  int b = BorderWidth(style, ex);
  rc->left -= b;
  rc->right += b;
  rc->top -= b;
  rc->bottom += b;
  if ((style & WS_CAPTION) == WS_CAPTION) rc->top -= kCaptionHeight;
  return TRUE;
}

BOOL AdjustWindowRect(RECT* rc, DWORD style, BOOL menu) { return AdjustWindowRectEx(rc, style, menu, 0); }

// In this function the state lock is held only to read or write window fields. It is released
// before messages are sent, as their handlers may come back here and take it again.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCCREATE:
      return TRUE;
    case WM_NCCALCSIZE: {
      RECT* r = reinterpret_cast<RECT*>(lp);
      if (!r) return 0;
      DWORD style, ex;
      {
        std::lock_guard lk(S().mu);
        Window* w = FindLocal(hwnd);
        if (!w) return 0;
        style = w->style;
        ex = w->ex_style;
      }
      int b = BorderWidth(style, ex);
      r->left += b;
      r->right -= b;
      r->top += b;
      r->bottom -= b;
      if ((style & WS_CAPTION) == WS_CAPTION) r->top += kCaptionHeight;
      // The bars are cut from what the border and caption have left.
      NcCalcScrollBars(style, r);
      // A window smaller than its frame gets an empty client area and not a negative one.
      if (r->right < r->left) r->right = r->left;
      if (r->bottom < r->top) r->bottom = r->top;
      return 0;
    }
    case WM_NCHITTEST:
      return HitTest(hwnd, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lp);
      bool top = false;
      {
        std::lock_guard lk(S().mu);
        Window* w = FindLocal(hwnd);
        if (!w) return FALSE;
        // A null text clears the title.
        w->text = text ? text : "";
        top = !w->parent;
      }
      if (top) TopLevelChanged(hwnd);
      return TRUE;
    }
    case WM_GETTEXT: {
      char* buf = reinterpret_cast<char*>(lp);
      if (!buf || wp == 0) return 0;
      std::lock_guard lk(S().mu);
      Window* w = FindLocal(hwnd);
      if (!w) return 0;
      // The size in wp includes the end mark: with 5, "window" is returned as "wind" and the
      // result is 4.
      std::size_t n = std::min<std::size_t>(wp - 1, w->text.size());
      std::memcpy(buf, w->text.data(), n);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard lk(S().mu);
      Window* w = FindLocal(hwnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_PAINT: {
      // Nobody painted: the background is erased and the area counts as
      // painted, or the window would be asked again for ever.
      PAINTSTRUCT ps;
      if (BeginPaint(hwnd, &ps))
        EndPaint(hwnd, &ps);
      else
        ValidateRect(hwnd, nullptr);
      return 0;
    }
    case WM_ERASEBKGND:
      return EraseBackground(hwnd, reinterpret_cast<HDC>(wp));
    case WM_WINDOWPOSCHANGING: {
      // Sizable and captioned top-level windows keep to their sizing limits.
      auto* p = reinterpret_cast<WINDOWPOS*>(lp);
      if (!p || (p->flags & SWP_NOSIZE)) return 0;
      DWORD style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
      if ((style & WS_CHILD) || !(style & (WS_THICKFRAME | WS_CAPTION))) return 0;
      MINMAXINFO mmi = DefaultMinMax();
      // The defaults are offered to the window first, which may change the limits.
      SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
      // The upper limit is raised to the lower one if needed, because std::clamp requires them in
      // order.
      p->cx = std::clamp<int>(p->cx, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
      p->cy = std::clamp<int>(p->cy, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
      return 0;
    }
    case WM_NCPAINT:
      PaintDefaultFrame(hwnd);
      return 0;
    // WM_MOVE and WM_SIZE are made here. A window that handles this message without passing it on
    // does not get them from here.
    case WM_WINDOWPOSCHANGED: {
      const WINDOWPOS* p = reinterpret_cast<const WINDOWPOS*>(lp);
      if (!p) return 0;
      RECT c;
      POINT pos;
      {
        std::lock_guard lk(S().mu);
        Window* w = FindLocal(hwnd);
        if (!w) return 0;
        c = w->client;
        // WM_MOVE reports the corner of the client area, not that of the window.
        pos = {w->rect.left + w->client.left, w->rect.top + w->client.top};
      }
      if (!(p->flags & SWP_NOMOVE))
        SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(pos.x), static_cast<WORD>(pos.y)));
      if (!(p->flags & SWP_NOSIZE))
        SendMessage(hwnd, WM_SIZE, IsZoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED,
                    MAKELPARAM(static_cast<WORD>(c.right - c.left), static_cast<WORD>(c.bottom - c.top)));
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wp) != WA_INACTIVE && !IsIconic(hwnd)) {
        HWND f = GetFocus();
        // If the focus is already on the window or one of its children, it stays there.
        if (!f || (f != hwnd && !IsChild(hwnd, f))) SetFocus(hwnd);
      }
      return 0;
    case WM_MOUSEACTIVATE: {
      HWND parent = GetAncestor(hwnd, GA_PARENT);
      if (parent) {
        // The parent is asked first and any nonzero answer of it is final.
        LRESULT r = SendMessage(parent, WM_MOUSEACTIVATE, wp, lp);
        if (r) return r;
      }
      return MA_ACTIVATE;
    }
    case WM_SETCURSOR: {
      HWND parent = GetAncestor(hwnd, GA_PARENT);
      // A parent that returns nonzero has set the cursor itself, and nothing more is done here.
      if (parent && SendMessage(parent, WM_SETCURSOR, wp, lp)) return TRUE;
      switch (static_cast<short>(LOWORD(lp))) {
        case HTCLIENT: {
          HCURSOR c = reinterpret_cast<HCURSOR>(GetClassLongPtr(hwnd, GCLP_HCURSOR));
          // Without a class cursor the window is expected to set its own, so the current one is
          // left alone.
          if (!c) return FALSE;
          SetCursor(c);
          return TRUE;
        }
        case HTLEFT: case HTRIGHT: SetCursor(LoadCursor(nullptr, IDC_SIZEWE)); return TRUE;
        case HTTOP: case HTBOTTOM: SetCursor(LoadCursor(nullptr, IDC_SIZENS)); return TRUE;
        case HTTOPLEFT: case HTBOTTOMRIGHT: SetCursor(LoadCursor(nullptr, IDC_SIZENWSE)); return TRUE;
        case HTTOPRIGHT: case HTBOTTOMLEFT: SetCursor(LoadCursor(nullptr, IDC_SIZENESW)); return TRUE;
      }
      SetCursor(LoadCursor(nullptr, IDC_ARROW));
      return FALSE;
    }
    case WM_MOUSEWHEEL: {
      HWND parent = GetAncestor(hwnd, GA_PARENT);
      return parent ? SendMessage(parent, msg, wp, lp) : 0;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      // Sent as a system command, so that the window can catch the move before the drag starts. A
      // double click starts no drag.
      if (wp == static_cast<WPARAM>(HTCAPTION) && msg == WM_NCLBUTTONDOWN)
        SendMessage(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lp);
      if (wp == static_cast<WPARAM>(HTVSCROLL) || wp == static_cast<WPARAM>(HTHSCROLL))
        TrackBarPress(hwnd, wp == static_cast<WPARAM>(HTVSCROLL) ? SB_VERT : SB_HORZ,
                      POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      return 0;
    case WM_PRINT:
      PrintWindow(hwnd, reinterpret_cast<HDC>(wp), lp);
      return 0;
    case WM_RBUTTONUP: {
      // A right click asks for a context menu, at the pointer.
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      // WM_CONTEXTMENU carries screen coordinates, while the button message came in client ones.
      ClientToScreen(hwnd, &p);
      SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
      return 0;
    }
    case WM_CONTEXTMENU: {
      HWND parent = GetAncestor(hwnd, GA_PARENT);
      // Goes up from parent to parent until one handles it. wp still names the window that was
      // clicked.
      if (parent) SendMessage(parent, msg, wp, lp);
      return 0;
    }
    case WM_SYSCOMMAND:
      // The low four bits may carry a hit code and are masked off: SC_MOVE with HTCAPTION is
      // 0xF012 and becomes 0xF010.
      switch (wp & 0xFFF0) {
        case SC_MOVE: {
          POINT start{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
          // A move command without a point starts from where the pointer is now.
          if (lp == 0) GetCursorPos(&start);
          MoveLoop(hwnd, start);
          return 0;
        }
        case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); return 0;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
      }
      return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return DefaultControlColor(msg, reinterpret_cast<HDC>(wp));
  }
  return 0;
}

}  // namespace plat
