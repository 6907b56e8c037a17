// The scroll-bar skin: a record of fifteen bitmap ids (the bar pieces), and
// the one surface onto which the pieces are loaded stacked top to bottom,
// from which the skinned bars draw each part with one stretched copy. Used
// by QMZ_ScrollBarT and QMZ_ScrollBarHelper.
//
// Pieces, by index: 0 left arrow, 1-4 horizontal thumb (left end, middle,
// right end, grip), 5 right arrow, 6 up arrow, 7-10 vertical thumb (top
// end, middle, bottom end, grip), 11 down arrow, 12 horizontal track, 13
// vertical track, 14 the corner between the bars. Pieces 0-11 hold their
// state images side by side (normal, hot, pressed, unused, disabled);
// 12-14 one image.
//
// Threads: the thread of the window the skin serves.
#pragma once
#include "QMZ_Controls/CoolScrollbar.h"
#include "plat/gdi.h"

namespace QMZ::Controls {

constexpr int kScrollSkinPieces = 15;

struct tagQMZ_SCROLL_SKIN_RESOURCE {
  UINT nStateCount;                  // state images in each of the pieces 0 to 11
  UINT nResID[kScrollSkinPieces];    // bitmap id of each piece; 0 = none
};
using QMZ_SCROLL_SKIN_RESOURCE = tagQMZ_SCROLL_SKIN_RESOURCE;

// Where one piece lies on the surface. Width is one state image's; a piece
// with width or height 0 is missing.
struct QMZ_SCROLL_SKIN_PIECE {
  int nOffsetY = 0;
  int nWidth = 0;
  int nHeight = 0;
};

class QMZ_ScrollSkin {
 public:
  QMZ_ScrollSkin() = default;
  // A copy owns a surface of its own with the same pixels.
  QMZ_ScrollSkin(const QMZ_ScrollSkin& other);
  QMZ_ScrollSkin& operator=(const QMZ_ScrollSkin& other);
  ~QMZ_ScrollSkin();

  // State count 5 and the ids 8528, 8537, 8536, 8538, 8536, 8529, 8530,
  // 8534, 8533, 8532, 8533, 8527, 8535, 8531, 8531.
  static QMZ_SCROLL_SKIN_RESOURCE DefaultRecord();

  // Puts the previous bitmap back into the surface DC and deletes the
  // surface; the records and ids stay.
  void Release();
  void ClearPieces();
  // Takes a loaded piece (or null when it did not load) at offset y: its
  // record, the surface when there is none yet (twice the bitmap's width,
  // fifteen times its height, in the screen's format), and a copy of the
  // bitmap onto the surface at (0, y). The caller keeps the bitmap.
  void PlacePiece(int index, int y, HBITMAP bitmap);
  // The sum of the heights of the pieces before index.
  int OffsetOf(int index) const;
  // Sets the kit's arrow length, thickness and minimum thumb of the bars
  // of kind (0 horizontal, 1 vertical, 3 both) from the pieces.
  void SetBarSizes(HWND hwnd, int kind) const;
  // Answers one custom-draw request of the kit: 4 when the part was drawn
  // from the surface (or nothing is to be drawn), 0 to leave it to the kit.
  // disabled: whether the served window is disabled.
  long CustomDraw(const NMCSBCUSTOMDRAW* nm, bool disabled) const;

  HDC m_hSkinDC = nullptr;
  HBITMAP m_hSkinBitmap = nullptr;
  HGDIOBJ m_hOldBitmap = nullptr;
  int m_nStateCount = 1;
  QMZ_SCROLL_SKIN_PIECE m_Pieces[kScrollSkinPieces]{};
  UINT m_nResIDs[kScrollSkinPieces]{};
  BOOL m_bSkinSet = FALSE;

 private:
  bool Has(int index) const { return m_Pieces[index].nWidth > 0 && m_Pieces[index].nHeight > 0; }
  // One state image of a piece stretched over a rectangle.
  void DrawPiece(HDC dc, int index, int state, int x, int y, int w, int h) const;
};

}  // namespace QMZ::Controls
