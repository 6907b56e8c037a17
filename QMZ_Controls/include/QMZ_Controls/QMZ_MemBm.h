// A bitmap held selected in its own memory DC, with copying and plain,
// stretched, tiled, key-colour and alpha drawing. The skinned controls keep
// their state images in it.
//
// Create operations answer true/false; every Create returns at once with
// the created flag when the object is already created. Drawing on an object
// that is not created does nothing (StretchDraw and DrawAlpha pass the empty
// handles on, which draws nothing). The object owns its DC and bitmap.
// Threads: one thread at a time.
#pragma once
#include "plat/gdi.h"
#include "plat/types.h"

namespace QMZ::Controls {

class QMZ_MemBm {
 public:
  QMZ_MemBm();
  QMZ_MemBm(HDC dc, HBITMAP source, int x, int y, int cx, int cy, DWORD rop);
  QMZ_MemBm(const QMZ_MemBm& other, DWORD rop);
  QMZ_MemBm(const QMZ_MemBm& other);
  QMZ_MemBm(HDC dc, int width, int height, UINT planes, UINT bits_per_pixel, const void* bits);
  QMZ_MemBm(HINSTANCE module, const char* file_name);
  QMZ_MemBm(HINSTANCE module, UINT id);
  virtual ~QMZ_MemBm();

  // A cx-by-cy copy of the area at (x, y) of dc (null: the screen), with
  // source selected in dc for the copy when it is given and not already
  // selected there.
  bool Create(HDC dc, HBITMAP source, int x, int y, int cx, int cy, DWORD rop);
  // A memory DC compatible with dc holding CreateBitmap(width, height, planes, bpp, bits).
  bool Create(HDC dc, int width, int height, UINT planes, UINT bits_per_pixel, const void* bits);
  // A BMP file, loaded at its own size.
  bool Create(HINSTANCE module, const char* file_name);
  // Bitmap resource id from the given resource library.
  bool Create(HINSTANCE module, UINT id);
  // A copy of the other object's whole bitmap with rop; an empty other
  // leaves this object empty and answers true.
  bool Create(const QMZ_MemBm& other, DWORD rop);
  // Takes ownership of a bitmap a skin loader produced.
  bool Create_DLL(HBITMAP bitmap);
  // Takes ownership of any bitmap, in a DC compatible with dc (null: the screen).
  bool CreateAttachBitmap(HDC dc, HBITMAP bitmap);
  void Cleanup();

  QMZ_MemBm& operator=(const QMZ_MemBm& other);
  bool operator!() const { return !m_bCreated; }
  operator HDC() const { return m_hDC; }
  int GetWidth() const { return m_nWidth; }
  int GetHeight() const { return m_nHeight; }
  int GetPlanes() const { return m_nPlanes; }
  int GetBpp() const { return m_nBpp; }

  void Draw(HDC dc, int x, int y, DWORD rop);
  void Draw(HDC dc, int x, int y, int w, int h, DWORD rop, int stretch_mode);
  void StretchDraw(HDC dc, int x, int y, int w, int h, int xs, int ys, int ws, int hs, DWORD rop);
  void DrawTrans(HDC dc, int x, int y, int w, int h, COLORREF key);
  void DrawTrans(HDC dc, int x, int y, int w, int h, int xs, int ys, int ws, int hs, COLORREF key);
  // Stretched key-colour drawing through a mask, without TransparentBlt.
  void DrawTrans_Cal(HDC dc, int x, int y, int w, int h, int xs, int ys, int ws, int hs, COLORREF key);
  void DrawAlpha(HDC dc, int x, int y, int w, int h, const BLENDFUNCTION& blend);
  // Tiles the rectangle with the bitmap; align starts the pattern at (x, y).
  void Fill(HDC dc, int x, int y, int w, int h, bool align, DWORD rop);
  // The system version code (see QMZ_Version); this platform answers as the
  // NT family, 0x80000000. E_INVALIDARG for size 0 or a null out.
  long GetOSVersion(DWORD* out, UINT size);

 protected:
  void Initialize();
  bool RequireStretch(int w, int h) const { return w != m_nWidth || h != m_nHeight; }

  HGDIOBJ m_hOldObject = nullptr;
  HBITMAP m_hBitmap = nullptr;
  HDC m_hDC = nullptr;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nPlanes = 0;
  int m_nBpp = 0;
  bool m_bCreated = false;
};

}  // namespace QMZ::Controls
