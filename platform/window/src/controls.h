// What the layer's standard controls share: their per-window data (kept at
// offset 0 of the window's extra bytes), their font, the colours their
// parent chooses (WM_CTLCOLOR*), notifications, and UTF-8 stepping. Each
// control's window procedure lives in its own file; controls.cpp registers
// them all.
#pragma once
#include <string>
#include <string_view>
#include "plat/gdi.h"
#include "plat/thread.h"
#include "plat/windlg.h"
#include "plat/winsys.h"

namespace plat::win {

LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT RichEditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboLBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ProgressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TrackbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TooltipProc(HWND, UINT, WPARAM, LPARAM);
LRESULT MenuWindowProc(HWND, UINT, WPARAM, LPARAM);
LRESULT DialogClassProc(HWND, UINT, WPARAM, LPARAM);

// What a combo box's drop-down list tells its combo box (wParam: one of
// ComboNote, lParam: the item).
constexpr UINT kListToCombo = WM_USER + 0x3F0;
enum ComboNote : WPARAM { kComboChosen = 1, kComboCancel = 2 };
// What a combo box asks of its list: enter (wParam TRUE) or leave the
// dropped state; lParam TRUE when the press that dropped it is still held.
constexpr UINT kComboToList = WM_USER + 0x3F1;

// Extra bytes every control class reserves (its data pointer first).
constexpr int kControlExtra = 2 * static_cast<int>(sizeof(void*));

template <class T>
T* DataOf(HWND h) {
  return reinterpret_cast<T*>(GetWindowLongPtr(h, 0));
}
template <class T>
T* MakeData(HWND h) {
  auto* d = new T;
  SetWindowLongPtr(h, 0, reinterpret_cast<LONG_PTR>(d));
  return d;
}
template <class T>
void FreeData(HWND h) {
  delete DataOf<T>(h);
  SetWindowLongPtr(h, 0, 0);
}

// A control's data through its life: made at WM_NCCREATE, freed at
// WM_NCDESTROY (nullptr is answered then); both messages go on to
// DefWindowProc.
template <class T>
T* DataFor(HWND h, UINT msg) {
  if (msg == WM_NCCREATE) return MakeData<T>(h);
  if (msg == WM_NCDESTROY) {
    FreeData<T>(h);
    return nullptr;
  }
  return DataOf<T>(h);
}

// WM_PAINT and WM_PRINTCLIENT through paint(dc), for a control whose
// painting covers its background (WM_ERASEBKGND does nothing). True when
// the message was one of these (*r is the answer).
template <class F>
bool PaintMessage(HWND h, UINT msg, WPARAM wp, F&& paint, LRESULT* r) {
  switch (msg) {
    case WM_ERASEBKGND:
      *r = 1;
      return true;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc) paint(dc);
      EndPaint(h, &ps);
      *r = 0;
      return true;
    }
    case WM_PRINTCLIENT:
      paint(reinterpret_cast<HDC>(wp));
      *r = 0;
      return true;
  }
  return false;
}

// The font set with WM_SETFONT, or the default interface font.
inline HFONT FontOr(HFONT f) { return f ? f : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// Asks the parent for the control's colours (msg is a WM_CTLCOLOR*); the
// parent's DefWindowProc, or the layer's default without a parent, answers
// when the parent leaves it. dc gets the text and background colours.
HBRUSH ControlColor(HWND ctl, HDC dc, UINT msg);
// The layer's own answer to a WM_CTLCOLOR* message (a brush, as LRESULT).
LRESULT DefaultControlColor(UINT msg, HDC dc);
// WM_COMMAND (id, code) from the control to its parent.
void NotifyParent(HWND ctl, WORD code);
int ControlId(HWND ctl);
DWORD StyleOf(HWND h);

// The sunken edge of a control with WS_EX_CLIENTEDGE, over the frame the
// default non-client painting drew (call after it).
void PaintClientEdge(HWND ctl);

// UTF-8 stepping: the start of the next / previous character.
std::size_t NextChar(std::string_view s, std::size_t i);
std::size_t PrevChar(std::string_view s, std::size_t i);
// i moved back to the start of the character it lies in.
std::size_t CharStart(std::string_view s, std::size_t i);
int CountChars(std::string_view s);
// One character as UTF-8.
std::string EncodeUtf8(char32_t c);

// The width of text in the font (no prefixes, tabs as spaces).
int TextWidth(HFONT font, std::string_view text);
// The height of one line of the font (ascent + descent).
int LineHeight(HFONT font);
// The average character width of the font (as dialog units use it).
int AverageCharWidth(HFONT font);

}  // namespace plat::win
