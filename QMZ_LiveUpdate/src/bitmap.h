// The live-update program's own copy of the skin-bitmap operations: a
// bitmap loaded from the program's resources with its size cached, drawn
// plainly, stretched or with a key colour left out, and turned into a
// window region. Threads: one thread at a time.
#pragma once
#include "plat/gdi.h"

namespace QMZ::LiveUpdate {

class QMZ_Bitmap {
 public:
  static constexpr COLORREF kKey = 0xFF00FF;

  QMZ_Bitmap() = default;
  ~QMZ_Bitmap();
  QMZ_Bitmap(const QMZ_Bitmap&) = delete;
  QMZ_Bitmap& operator=(const QMZ_Bitmap&) = delete;

  // Loads bitmap `id` of the resource library; false when it has none.
  bool Load(HINSTANCE resources, UINT id);
  // Takes the bitmap over (deleting the one held before).
  void Attach(HBITMAP bitmap);
  HBITMAP GetBitmapHandle() const { return m_hBitmap; }
  int GetWidth();
  int GetHeight();

  // The whole bitmap at (x, y).
  bool Draw(HDC dc, int x, int y);
  // Stretched into r.
  bool Draw(HDC dc, const RECT& r);
  // The part src stretched into dest.
  bool Draw(HDC dc, const RECT& dest, const RECT& src, DWORD rop);
  // The same, leaving out the pixels of colour key.
  bool DrawTransparent(HDC dc, const RECT& dest, const RECT& src, COLORREF key);

  // The region of the pixels whose red, green and blue are not all within
  // key .. key + tolerance (each channel capped at 255). The caller owns it;
  // null without a bitmap.
  HRGN GetBitmapRegion(COLORREF key, COLORREF tolerance);
  static HRGN BitmapToRegion(HBITMAP bitmap, COLORREF key, COLORREF tolerance);

 private:
  bool EnsureSize();

  HBITMAP m_hBitmap = nullptr;
  int m_nWidth = 0;
  int m_nHeight = 0;
};

}  // namespace QMZ::LiveUpdate
