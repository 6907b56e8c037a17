// What the layer's standard controls share: their per-window data (kept at
// offset 0 of the window's extra bytes), their font, the colours their
// parent chooses (WM_CTLCOLOR*), notifications, and UTF-8 stepping. Each
// control's window procedure lives in its own file; controls.cpp registers
// them all.
#pragma once
#include <string>
#include <string_view>
#include "plat/gdi.h"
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

// The font set with WM_SETFONT, or the default interface font.
inline HFONT FontOr(HFONT f) { return f ? f : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// Asks the parent for the control's colours (msg is a WM_CTLCOLOR*); the
// parent's DefWindowProc, or the layer's default without a parent, answers
// when the parent leaves it. dc gets the text and background colours.
HBRUSH ControlColor(HWND ctl, HDC dc, UINT msg);
// WM_COMMAND (id, code) from the control to its parent.
void NotifyParent(HWND ctl, WORD code);
int ControlId(HWND ctl);
DWORD StyleOf(HWND h);

// UTF-8 stepping: the start of the next / previous character.
std::size_t NextChar(std::string_view s, std::size_t i);
std::size_t PrevChar(std::string_view s, std::size_t i);
// i moved back to the start of the character it lies in.
std::size_t CharStart(std::string_view s, std::size_t i);
int CountChars(std::string_view s);

// The width of text in the font (no prefixes, tabs as spaces).
int TextWidth(HFONT font, std::string_view text);
// The height of one line of the font (ascent + descent).
int LineHeight(HFONT font);
// The average character width of the font (as dialog units use it).
int AverageCharWidth(HFONT font);

}  // namespace plat::win
