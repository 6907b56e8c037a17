// The skin bitmap: loads itself by id through its own skin loader, keeps the
// id for Reload, caches its size, draws itself plainly, stretched, tiled or
// with a key colour left out, and turns itself into a window region.
// Loads answer 1/0 (Reload and LoadBitmap_DLL without a loader: HRESULTs).
// The caller owns every region returned. Threads: one thread at a time.
#pragma once
#include "QMZ_Controls/QMZ_Control.h"
#include "plat/gdi_objects.h"

namespace QMZ::Controls {

class QMZ_Bitmap : public CBitmap, public QMZ_Control {
 public:
  static constexpr COLORREF m_clrBlack = 0x000000;
  static constexpr COLORREF m_clrPink = 0xFF00FF;
  static constexpr COLORREF m_clrWhite = 0xFFFFFF;

  QMZ_Bitmap() = default;
  ~QMZ_Bitmap() override = default;

  int LoadBitmapA(UINT id);
  // E_FAIL without a loader; otherwise LoadBitmapA(id) through this object's own loader.
  int LoadBitmap_DLL(QMZ::Skin::QMZ_SkinLoader* loader, UINT id);
  int LoadBitmapFromFile(const char* path);
  virtual long Reload();
  HBITMAP GetBitmapHandle() const { return static_cast<HBITMAP>(m_hObject); }

  int GetWidth();
  int GetHeight();
  int GetSize(int& width, int& height);
  int GetSize(SIZE& size);
  SIZE GetSize();

  int Draw(HDC dc, int x, int y);
  int Draw(HDC dc, int x, int y, int w, int h);
  int Draw(HDC dc, const RECT* r);
  int Draw(HDC dc, int x, int y, int w, int h, int xs, int ys, int ws, int hs, DWORD rop);
  int Draw(HDC dc, const RECT* dest, const RECT* src, DWORD rop);
  int DrawTransparent(HDC dc, int x, int y, COLORREF key);
  int DrawTransparent(HDC dc, const RECT* r, COLORREF key);
  int DrawTransparent(HDC dc, int x, int y, int w, int h, int xs, int ys, int ws, int hs, COLORREF key);
  int DrawTransparent(HDC dc, const RECT* dest, const RECT* src, COLORREF key);
  int DrawTransparent(HDC dc, int x, int y);
  int DrawTiles(HDC dc, int w, int h);

  HRGN GetBitmapRegion(COLORREF key, COLORREF tolerance);
  HRGN GetBitmapRegion(int w, int h, COLORREF key, COLORREF tolerance);

  // Every pixel whose red, green and blue each lie within key .. key +
  // tolerance (per component, capped at 255) is left out. Null for a null
  // handle or when the pixels cannot be read.
  static HRGN BitmapToRegion(HBITMAP bitmap, COLORREF key, COLORREF tolerance);
  static HRGN CreateStretchRgn(HRGN region, float sx, float sy, int dx, int dy);
  // Key-colour blit through a monochrome mask; 0 for a negative size.
  static int GdiTransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, UINT key);
  static int TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, UINT key);

 protected:
  int Update();

 private:
  bool EnsureSize();

  int m_nWidth = 0;
  int m_nHeight = 0;
  COLORREF m_clrTransDraw = 0xFF00FF;
  UINT m_nResID = 0;
};

}  // namespace QMZ::Controls
