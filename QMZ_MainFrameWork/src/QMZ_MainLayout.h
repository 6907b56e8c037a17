// The main window's geometry as plain functions of its client size: where
// the panes go, the eight resize zones and their cursors, and the rectangle
// a drag of a zone gives.
//
// Threads: any.
#pragma once
#include <array>
#include "plat/framework.h"

namespace QMZ::Main {

constexpr int kMinWidth = 930;
constexpr int kMinHeight = 682;

struct QMZ_PaneLayout {
  CRect contents;
  bool splitter_enabled = false;
  CRect splitter;  // empty when disabled
  CRect device;    // empty when no player shows
  int distance = 0;  // the splitter's distance from the right edge (0 = default)
};

// W, H: the client size; device_shown: the device pane shows a connected
// player; distance: the splitter's distance from the right edge, 0 = none.
QMZ_PaneLayout LayoutPanes(int w, int h, bool device_shown, int distance, bool maximised);

// Zones 0 left, 1 top, 2 right, 3 bottom, 4 top-left, 5 top-right,
// 6 bottom-left, 7 bottom-right: 10-pixel bands and 10 x 10 corners.
using QMZ_ResizeZones = std::array<CRect, 8>;
QMZ_ResizeZones MakeResizeZones(int w, int h);
// The zone under p (client coordinates), tested from 7 down to 0; -1 none.
int HitZone(const QMZ_ResizeZones& zones, POINT p);
// The cursor name (IDC_SIZE...) of a zone.
LPCSTR ZoneCursor(int zone);
// The window rectangle while zone is dragged from `from` to `to` (screen
// points): the zone's edges follow the pointer and stop at the minimum size.
CRect DragRect(int zone, const CRect& start, POINT from, POINT to);

}  // namespace QMZ::Main
