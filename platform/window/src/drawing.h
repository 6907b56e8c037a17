// Small drawing helpers of the layer's own controls, menus and frames (the
// one plain look): solid fills and frames in a colour, glyphs (check mark,
// dot, arrows) and the text colour of disabled items.
#pragma once
#include "plat/gdi.h"
#include "plat/winsys.h"

namespace plat::win {

void FillSolid(HDC dc, const RECT& r, COLORREF c);
void FrameSolid(HDC dc, const RECT& r, COLORREF c);
// A filled disc of radius r around (cx, cy) (pixel centres).
void FillDisc(HDC dc, int cx, int cy, int r, COLORREF c);
// A check mark fitted into r.
void DrawCheckGlyph(HDC dc, const RECT& r, COLORREF c);
enum class Arrow { Up, Down, Left, Right };
// A solid triangle centred in r, size pixels from base to tip.
void DrawArrowGlyph(HDC dc, const RECT& r, Arrow dir, int size, COLORREF c);
// A dotted rectangle of every other pixel, inverted (DrawFocusRect).
void InvertDotted(HDC dc, const RECT& r);
// Text as a disabled control shows it: grey with a white shadow.
void DrawDisabledText(HDC dc, std::string_view text, RECT r, UINT format);

}  // namespace plat::win
