// The pictures and rules behind the update dialog's skinned button and
// progress bar: image strips, the button's three pieces and draw states,
// the progress bar's geometry and fill, and the drawing of both onto a DC.
// The controls' windows (skin_controls.h) hold these parts and call them.
// Threads: the user-interface thread.
#pragma once
#include <string>

#include "bitmap.h"

namespace QMZ::LiveUpdate {

// A strip of state images in one bitmap of the program's resources.
class QMZ_LiveUpdateImageStrip {
 public:
  enum Orientation { kHorizontal = 0, kVertical = 1 };

  bool Load(HINSTANCE resources, UINT id, int count);
  // Fixes the image size from the bitmap, the count and the orientation.
  void Divide(int orientation);
  bool HasBitmap() { return m_Bitmap.GetBitmapHandle() != nullptr; }
  // Image i of the strip (an index at or above the count is the last one).
  RECT ImageRect(int i) const;
  SIZE ImageSize() const { return m_Image; }
  QMZ_Bitmap& Bitmap() { return m_Bitmap; }

  RECT m_rcPiece{};  // where the image is drawn in the button

 private:
  QMZ_Bitmap m_Bitmap;
  int m_nCount = 1;
  int m_nOrientation = kHorizontal;
  SIZE m_Image{};
};

// The draw states of the button.
enum QMZ_LiveUpdateButtonState { kBtnNormal = 0, kBtnHover = 1, kBtnPressed = 2, kBtnLatched = 3, kBtnDisabled = 4 };

// The state to draw from an owner-draw request: selected and disabled come
// from the request, bm_state is the button's BM_GETSTATE word.
int ButtonDrawState(bool selected, bool disabled, bool hovered, bool latched, unsigned bm_state);
// Lays the left end, middle and right end out over a w x h button.
void LayoutButtonPieces(int w, int h, QMZ_LiveUpdateImageStrip& left, QMZ_LiveUpdateImageStrip& middle,
                        QMZ_LiveUpdateImageStrip& right);
// Draws the state's images of the three pieces (magenta left out) and the
// caption centred on one line (one pixel lower right when pressed).
void DrawButtonFace(HDC dc, const RECT& item, int state, QMZ_LiveUpdateImageStrip& left,
                    QMZ_LiveUpdateImageStrip& middle, QMZ_LiveUpdateImageStrip& right, const std::string& caption,
                    HFONT font, COLORREF color);

// The progress bar's elements.
struct QMZ_LiveUpdateProgressLayout {
  int element_w = 8;
  int element_h = 9;
  int count = 30;
  bool vertical = false;
  // The control's size: (w * count + 6) x (h + 6) lying, (w + 6) x (h *
  // count + 6) standing; 0 x 0 for a count of 0 or less.
  SIZE ControlSize() const;
  // Element i (1-based) within the control.
  RECT ElementRect(int i) const;
};
// How many elements a position fills: (pos - min) * count / (max - min)
// rounded half up, when min < max and min <= pos <= max; else none.
int ProgressFilledCount(int min, int max, int pos, int count);
// Draws the bar into dc (the control's client area of size client): the
// background stretched over it, then the filled elements.
void DrawProgress(HDC dc, SIZE client, QMZ_Bitmap& background, QMZ_Bitmap& element,
                  const QMZ_LiveUpdateProgressLayout& layout, int min, int max, int pos);

}  // namespace QMZ::LiveUpdate
