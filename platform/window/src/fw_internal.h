// What the framework's source files share and the headers do not show.
#pragma once
#include "plat/fw/wnd.h"

namespace fw {

// Attaches obj to the next window the calling thread makes (before that
// window's first message); UnhookCreate ends the wait and detaches obj when
// made (the window) is null.
void HookCreate(CWnd* obj);
void UnhookCreate(CWnd* obj, HWND made);
// The exit code of the WM_QUIT the calling thread's pump took last.
int LastQuitCode();
void SetLastQuitCode(int code);

}  // namespace fw
