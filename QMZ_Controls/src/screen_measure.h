// Text measured "on a screen DC with its default font", as the caption
// button's layout and the message box's text width are. On the platform
// the layouts were made for, a fresh DC's default font is the system font,
// which is wider than the interface fonts the text is drawn in; the
// layouts count on that (the message box takes 50 pixels off each width).
// Here a DC starts with the interface font, so the system font is selected
// for the measuring.
#pragma once
#include <string_view>
#include "plat/framework.h"

namespace QMZ::Controls::detail {

// The width DrawText's DT_CALCRECT gives with format (DT_SINGLELINE added
// by the callers) on a screen DC in the system font; 0 when no DC.
inline int MeasureOnScreen(std::string_view text, UINT format) {
  HDC screen = ::GetDC(nullptr);
  if (!screen) return 0;
  HGDIOBJ old = ::SelectObject(screen, ::GetStockObject(SYSTEM_FONT));
  RECT r{0, 0, 0, 0};
  ::DrawText(screen, text, &r, format | DT_CALCRECT);
  ::SelectObject(screen, old);
  ::ReleaseDC(nullptr, screen);
  return r.right - r.left;
}

}  // namespace QMZ::Controls::detail
