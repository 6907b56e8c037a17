// The window classes of the main program's own windows: registered under
// their names with the default procedure and double clicks, with the arrow
// cursor unless asked otherwise. Call once per class (a function-local
// static at the call site); the user-interface thread.
#pragma once
#include "plat/window.h"

namespace QMZ::Main {

inline bool RegisterWindowClass(const char* name, bool arrow_cursor = true) {
  WNDCLASSEX wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = ::DefWindowProc;
  if (arrow_cursor) wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  return RegisterClassEx(&wc) != 0;
}

}  // namespace QMZ::Main
