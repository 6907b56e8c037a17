/*
 * Works out which part of a strip to show, where it goes, and draws the button face and progress
 * bar onto a caller's DC. A strip must be loaded, then divided, before its image size or
 * rectangles mean anything, and the button layout must run before the face is drawn, since drawing
 * reads the piece rectangles stored in the strips. The progress functions keep no state and
 * compute everything from their arguments.
 */
#include "skin_parts.h"

#include <algorithm>

namespace QMZ::LiveUpdate {

bool QMZ_LiveUpdateImageStrip::Load(HINSTANCE resources, UINT id, int count) {
  // At least 1, because Divide divides by the count and ImageRect clamps to count - 1.
  m_nCount = std::max(1, count);
  return m_Bitmap.Load(resources, id);
}

void QMZ_LiveUpdateImageStrip::Divide(int orientation) {
  m_nOrientation = orientation;
  const int w = m_Bitmap.GetWidth(), h = m_Bitmap.GetHeight();
  // Whole-number division: a strip 253 wide with 5 images gives 50 each, and the last 3 pixels are
  // never shown.
  m_Image = orientation == kHorizontal ? SIZE{w / m_nCount, h} : SIZE{w, h / m_nCount};
}

RECT QMZ_LiveUpdateImageStrip::ImageRect(int i) const {
  // With 5 images 50 wide, index 7 becomes 4 and gives x from 200 to 250.
  i = std::clamp(i, 0, m_nCount - 1);
  if (m_nOrientation == kHorizontal) return RECT{i * m_Image.cx, 0, (i + 1) * m_Image.cx, m_Image.cy};
  return RECT{0, i * m_Image.cy, m_Image.cx, (i + 1) * m_Image.cy};
}

// Disabled wins over all else. A held button shows pressed only while hovered, so dragging off it
// shows what a release there would do: nothing. A bm_state of exactly 104 suppresses the hover
// picture.
int ButtonDrawState(bool selected, bool disabled, bool hovered, bool latched, unsigned bm_state) {
  if (disabled) return kBtnDisabled;
  if (selected) return hovered ? kBtnPressed : (latched ? kBtnLatched : kBtnNormal);
  if (hovered && bm_state != 104) return kBtnHover;
  return latched ? kBtnLatched : kBtnNormal;
}

// The ends keep their own width and the middle takes the rest: w 100 with ends 10 and 12 gives
// 0-10, 10-88 and 88-100. If the ends do not fit, as with w 15, max keeps the middle from turning
// inside out; it is empty and the right end starts at 10.
void LayoutButtonPieces(int w, int h, QMZ_LiveUpdateImageStrip& left, QMZ_LiveUpdateImageStrip& middle,
                        QMZ_LiveUpdateImageStrip& right) {
  const int lw = left.HasBitmap() ? left.ImageSize().cx : 0;
  const int rw = right.HasBitmap() ? right.ImageSize().cx : 0;
  auto high = [&](QMZ_LiveUpdateImageStrip& s) { return s.HasBitmap() ? s.ImageSize().cy : h; };
  left.m_rcPiece = RECT{0, 0, lw, high(left)};
  middle.m_rcPiece = RECT{lw, 0, std::max(lw, w - rw), high(middle)};
  right.m_rcPiece = RECT{std::max(lw, w - rw), 0, std::max(lw, w - rw) + rw, high(right)};
}

void DrawButtonFace(HDC dc, const RECT& item, int state, QMZ_LiveUpdateImageStrip& left,
                    QMZ_LiveUpdateImageStrip& middle, QMZ_LiveUpdateImageStrip& right, const std::string& caption,
                    HFONT font, COLORREF color) {
  for (QMZ_LiveUpdateImageStrip* s : {&left, &right, &middle}) {
    // Skips absent ends and a middle squeezed to no width.
    if (!s->HasBitmap() || IsRectEmpty(&s->m_rcPiece)) continue;
    s->Bitmap().DrawTransparent(dc, s->m_rcPiece, s->ImageRect(state), QMZ_Bitmap::kKey);
  }
  if (caption.empty()) return;
  RECT r = item;
  if (state == kBtnPressed) OffsetRect(&r, 1, 1);
  HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
  const COLORREF old_color = SetTextColor(dc, color);
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  DrawText(dc, caption, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  // The DC belongs to the caller, so mode, colour and font are put back; the font must not stay
  // selected when its owner deletes it.
  SetBkMode(dc, old_mode);
  SetTextColor(dc, old_color);
  if (old_font) SelectObject(dc, old_font);
}

SIZE QMZ_LiveUpdateProgressLayout::ControlSize() const {
  if (count <= 0) return SIZE{0, 0};
  // The 6 is a 3-pixel border on both sides: the default 30 elements of 8 x 9 give 246 x 15.
  return vertical ? SIZE{element_w + 6, element_h * count + 6} : SIZE{element_w * count + 6, element_h + 6};
}

RECT QMZ_LiveUpdateProgressLayout::ElementRect(int i) const {
  // A standing bar fills from the bottom: with 30 elements 9 high, element 1 spans y 264 to 273
  // and element 30 starts at 3.
  if (vertical) return RECT{3, 3 + (count - i) * element_h, 3 + element_w, 3 + (count - i + 1) * element_h};
  return RECT{3 + (i - 1) * element_w, 3, 3 + i * element_w, 3 + element_h};
}

int ProgressFilledCount(int min, int max, int pos, int count) {
  if (!(min < max) || pos < min || pos > max || count <= 0) return 0;
  const long long num = static_cast<long long>(pos - min) * count;
  const long long den = max - min;
  // Adding half the divisor rounds without floating point. For 0 to 100 and 30 elements, position
  // 5 is 1.5 elements: (300 + 100) / 200 = 2; position 1 gives 160 / 200 = 0.
  return static_cast<int>((2 * num + den) / (2 * den));  // half up
}

void DrawProgress(HDC dc, SIZE client, QMZ_Bitmap& background, QMZ_Bitmap& element,
                  const QMZ_LiveUpdateProgressLayout& layout, int min, int max, int pos) {
  // Drawn off screen first, so the bar never flickers.
  HDC mem = CreateCompatibleDC(dc);
  // Made from dc, not mem: a new memory DC holds a monochrome bitmap, and one compatible with it
  // would lose the colours. The sizes are kept at 1 or more for an empty client area.
  HBITMAP canvas = CreateCompatibleBitmap(dc, std::max(1, static_cast<int>(client.cx)),
                                          std::max(1, static_cast<int>(client.cy)));
  HGDIOBJ old = SelectObject(mem, canvas);
  if (background.GetBitmapHandle()) background.Draw(mem, RECT{0, 0, client.cx, client.cy});
  const int filled = ProgressFilledCount(min, max, pos, layout.count);
  const RECT part{0, 0, layout.element_w, layout.element_h};
  for (int i = 1; i <= filled && element.GetBitmapHandle(); ++i) element.Draw(mem, layout.ElementRect(i), part, SRCCOPY);
  BitBlt(dc, 0, 0, client.cx, client.cy, mem, 0, 0, SRCCOPY);
  // The canvas must be out of the DC before it can be deleted.
  SelectObject(mem, old);
  DeleteObject(canvas);
  DeleteDC(mem);
}

}  // namespace QMZ::LiveUpdate
