// The caret: one per thread, drawn by inverting a block of the window it
// belongs to and blinking on a thread timer. Painting takes it off while
// the window paints and puts it back afterwards, so it never leaves a trace.
// The input method's window goes where the caret of the focus window is.
#include <algorithm>
#include "plat/gdi.h"
#include "plat/winsys.h"
#include "state.h"

namespace plat::win {
namespace {

struct Caret {
  HWND hwnd = nullptr;
  int w = 0, h = 0;
  bool grey = false;
  POINT pos{};
  int hidden = 1;       // ShowCaret/HideCaret count; shown at 0
  bool drawn = false;   // the block is inverted on the window now
  bool paint_off = false;  // taken off for a paint
  UINT_PTR timer = 0;
};

thread_local Caret tl;
UINT g_blink = 530;

void Invert() {
  if (!tl.hwnd) return;
  HDC dc = GetDC(tl.hwnd);
  if (!dc) return;
  RECT r{tl.pos.x, tl.pos.y, tl.pos.x + tl.w, tl.pos.y + tl.h};
  if (tl.grey) {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left + ((y - r.top) & 1); x < r.right; x += 2) {
        RECT p{x, y, x + 1, y + 1};
        InvertRect(dc, &p);
      }
  } else {
    InvertRect(dc, &r);
  }
  ReleaseDC(tl.hwnd, dc);
}

void Erase() {
  if (tl.drawn) {
    Invert();
    tl.drawn = false;
  }
}

void Blink(HWND, UINT, UINT_PTR, DWORD) {
  if (!tl.hwnd || tl.hidden > 0 || tl.paint_off) return;
  Invert();
  tl.drawn = !tl.drawn;
}

void StartBlink() {
  if (!tl.timer) tl.timer = SetTimer(nullptr, 0, g_blink, Blink);
}

void StopBlink() {
  if (tl.timer) KillTimer(nullptr, tl.timer);
  tl.timer = 0;
}

// Tells the display where the input method should show its window.
void PlaceIme() {
  if (!tl.hwnd) return;
  POINT p = tl.pos;
  ClientToScreen(tl.hwnd, &p);
  TextInputAt(tl.hwnd, RECT{p.x, p.y, p.x + std::max(tl.w, 1), p.y + tl.h});
}

}  // namespace

void CaretBeforePaint(HWND hwnd) {
  if (tl.hwnd != hwnd || tl.paint_off) return;
  Erase();
  tl.paint_off = true;
}

void CaretAfterPaint(HWND hwnd) {
  if (tl.hwnd != hwnd || !tl.paint_off) return;
  tl.paint_off = false;
  if (tl.hidden == 0) {
    Invert();
    tl.drawn = true;
  }
}

void CaretWindowGone(HWND hwnd) {
  if (tl.hwnd != hwnd) return;
  StopBlink();
  tl = Caret{};
  TextInputAt(nullptr, RECT{});
}

}  // namespace plat::win

namespace plat {
using namespace plat::win;

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int w, int h) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  DestroyCaret();
  tl.hwnd = hwnd;
  tl.w = w > 0 ? w : GetSystemMetrics(SM_CXBORDER);
  tl.h = h > 0 ? h : GetSystemMetrics(SM_CYBORDER);
  tl.grey = bitmap == reinterpret_cast<HBITMAP>(1);
  tl.hidden = 1;
  return TRUE;
}

BOOL DestroyCaret() {
  if (!tl.hwnd) return FALSE;
  Erase();
  StopBlink();
  HWND was = tl.hwnd;
  tl = Caret{};
  (void)was;
  TextInputAt(nullptr, RECT{});
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  if (!tl.hwnd || (hwnd && hwnd != tl.hwnd)) return FALSE;
  if (tl.hidden > 0) tl.hidden--;
  if (tl.hidden == 0) {
    if (!tl.drawn && !tl.paint_off) {
      Invert();
      tl.drawn = true;
    }
    StartBlink();
    PlaceIme();
  }
  return TRUE;
}

BOOL HideCaret(HWND hwnd) {
  if (!tl.hwnd || (hwnd && hwnd != tl.hwnd)) return FALSE;
  Erase();
  tl.hidden++;
  StopBlink();
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  if (!tl.hwnd) return FALSE;
  bool was = tl.drawn;
  Erase();
  tl.pos = POINT{x, y};
  if (was || (tl.hidden == 0 && !tl.paint_off)) {
    Invert();
    tl.drawn = true;
  }
  PlaceIme();
  return TRUE;
}

BOOL GetCaretPos(POINT* pt) {
  if (!pt || !tl.hwnd) return FALSE;
  *pt = tl.pos;
  return TRUE;
}

UINT GetCaretBlinkTime() { return g_blink; }

BOOL SetCaretBlinkTime(UINT ms) {
  g_blink = std::clamp<UINT>(ms, 50, 5000);
  return TRUE;
}

}  // namespace plat
