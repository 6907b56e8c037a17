/*
 * Calculates the main window's geometry without touching a window: the pane rectangles, and the
 * edge and corner zones for resizing. A zone number is an index into the array from
 * MakeResizeZones; HitZone returns it, and ZoneCursor and DragRect must agree with that order.
 */
#include "QMZ_MainLayout.h"

namespace QMZ::Main {

QMZ_PaneLayout LayoutPanes(int w, int h, bool device_shown, int distance, bool maximised) {
  QMZ_PaneLayout l;
  l.distance = distance;
  l.contents = CRect(5, 108, w - 8, h - 29);
  if (!device_shown) return l;
  // Distance is measured from the right edge; 0 means the default of 226. At w = 1000, a distance
  // of 300 puts the splitter at 700. A distance of 600 would give 400, so unless maximised x
  // becomes 442 and the distance 558.
  int x = w - 226;
  if (distance > 0) {
    x = w - distance;
    if (x <= 442 && !maximised) {
      x = 442;
      l.distance = w - 442;
    }
  }
  l.splitter_enabled = true;
  l.contents.right = x;
  l.splitter = CRect(x, 112, x + 4, 112 + (h - 145));
  l.device = CRect(x + 4, 108, w - 8, 108 + (h - 137));
  return l;
}

QMZ_ResizeZones MakeResizeZones(int w, int h) {
  constexpr int b = 10;
  return {CRect(0, b, b, h - b),     CRect(b, 0, w - b, b),     CRect(w - b, b, w, h - b),
          CRect(b, h - b, w - b, h), CRect(0, 0, b, b),         CRect(w - b, 0, w, b),
          CRect(0, h - b, b, h),     CRect(w - b, h - b, w, h)};
}

int HitZone(const QMZ_ResizeZones& zones, POINT p) {
  for (int i = 7; i >= 0; --i)
    if (zones[static_cast<std::size_t>(i)].PtInRect(p)) return i;
  return -1;
}

LPCSTR ZoneCursor(int zone) {
  switch (zone) {
    case 0: case 2: return IDC_SIZEWE;
    case 1: case 3: return IDC_SIZENS;
    case 4: case 7: return IDC_SIZENWSE;
    case 5: case 6: return IDC_SIZENESW;
    default: return IDC_ARROW;
  }
}

CRect DragRect(int zone, const CRect& start, POINT from, POINT to) {
  CRect r = start;
  const int dx = to.x - from.x, dy = to.y - from.y;
  const bool left = zone == 0 || zone == 4 || zone == 6;
  const bool right = zone == 2 || zone == 5 || zone == 7;
  const bool top = zone == 1 || zone == 4 || zone == 5;
  const bool bottom = zone == 3 || zone == 6 || zone == 7;
  // The moving edge stops at the minimum size, and the opposite edge stays put.
  if (left) r.left = std::min(start.left + dx, start.right - kMinWidth);
  if (right) r.right = std::max(start.right + dx, start.left + kMinWidth);
  if (top) r.top = std::min(start.top + dy, start.bottom - kMinHeight);
  if (bottom) r.bottom = std::max(start.bottom + dy, start.top + kMinHeight);
  return r;
}

}  // namespace QMZ::Main
