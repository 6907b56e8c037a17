// The way in for input. The display back ends deliver what the user does
// through these calls; tests script input with them. Points are in screen
// coordinates. Any thread may call them: the messages they make are posted
// to the queue of the window that gets them (the capture window, else the
// window under the mouse for mouse input; the focus window, else the active
// window for keys and text).
#pragma once
#include <string_view>
#include "plat/winuser.h"

namespace plat::input {

void MouseMove(POINT screen);
// button: 0 left, 1 right, 2 middle.
void MouseButton(int button, bool down, POINT screen);
// A move to the point, then a press and a release there.
void Click(POINT screen, int button = 0);
// delta in WHEEL_DELTA units (120 a notch; positive: away from the user).
void Wheel(POINT screen, int delta);
// A virtual key going down or up (VK_*; letters and digits are their ASCII
// capitals and digits).
void Key(UINT vk, bool down);
// Text the user typed or composed, as UTF-8: one WM_CHAR per code point
// (WM_SYSCHAR while the left Alt key alone is held: a mnemonic).
// A composition in progress ends with it.
void Text(std::string_view utf8);
// The text an input method is composing (a Hangul syllable being typed),
// UTF-8; empty when the composition was cancelled. The focus window gets
// WM_IME_STARTCOMPOSITION when a composition begins, WM_IME_COMPOSITION
// (wParam: the last code point or 0; lParam: GCS_COMPSTR) on each change,
// and WM_IME_ENDCOMPOSITION when it ends. plat::GetImeComposition() tells
// the text.
void Composition(std::string_view utf8);

}  // namespace plat::input
