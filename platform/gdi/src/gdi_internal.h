// Private structures of the drawing layer: the objects behind the handles,
// the handle table and the pixel helpers shared by the drawing files.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "plat/gdi.h"

namespace plat::gdi {

// A pixel inside the layer: 0xAARRGGBB, i.e. the bytes blue, green, red,
// alpha in memory, as 32-bit bitmaps store them.
using Px = std::uint32_t;
constexpr Px kRgbMask = 0x00FFFFFFu;

inline Px PxFromColor(COLORREF c) {
  return (static_cast<Px>(GetRValue(c)) << 16) | (static_cast<Px>(GetGValue(c)) << 8) | GetBValue(c);
}
inline COLORREF ColorFromPx(Px p) {
  return RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p));
}

struct ObjBase {
  explicit ObjBase(DWORD t) : type(t) {}
  virtual ~ObjBase() = default;
  DWORD type;
  bool stock = false;
};

// A bitmap: 1 bit (kept as one byte 0/1 per pixel), 24 or 32 bits per pixel.
// row(y) is the top row for y = 0; a bottom-up DIB section has a negative
// stride over the caller-visible memory.
struct BitmapObj final : HBITMAP__, ObjBase {
  BitmapObj() : ObjBase(OBJ_BITMAP) {}
  int width = 0;
  int height = 0;
  int bpp = 32;          // 1, 24 or 32
  bool dib = false;      // a DIB section (bits visible to the caller)
  bool bottom_up = false;
  std::unique_ptr<std::uint8_t[]> storage;
  std::size_t storage_size = 0;
  std::uint8_t* base = nullptr;  // row 0
  std::ptrdiff_t stride = 0;
  std::uint8_t* row(int y) const { return base + y * stride; }
  int bytes_per_pixel() const { return bpp == 32 ? 4 : bpp == 24 ? 3 : 1; }
};

// Allocates a bitmap of the given format with zeroed pixels; null when the
// size is out of range.
std::shared_ptr<BitmapObj> NewBitmap(int width, int height, int bpp, bool dib, bool bottom_up);

struct BrushObj final : HBRUSH__, ObjBase {
  BrushObj() : ObjBase(OBJ_BRUSH) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  // Pattern brushes keep their own copy of the pattern's pixels.
  std::shared_ptr<BitmapObj> pattern;
};

struct PenObj final : HPEN__, ObjBase {
  PenObj() : ObjBase(OBJ_PEN) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

struct FontImpl;  // text.cpp
struct FontObj final : HFONT__, ObjBase {
  FontObj() : ObjBase(OBJ_FONT) {}
  LOGFONT lf;
  std::shared_ptr<FontImpl> impl;
};

// Region: rectangles sorted in bands (see region.cpp).
using RectList = std::vector<RECT>;
struct RegionObj final : HRGN__, ObjBase {
  RegionObj() : ObjBase(OBJ_REGION) {}
  RectList rects;
};

// Builds the banded form of any list of rectangles (empty ones dropped).
RectList NormalizeRects(const RectList& in);
RectList CombineRects(const RectList& a, const RectList& b, int mode);
RECT BoundsOf(const RectList& r);

struct DcState {
  std::shared_ptr<BitmapObj> bitmap;
  std::shared_ptr<BrushObj> brush;
  std::shared_ptr<PenObj> pen;
  std::shared_ptr<FontObj> font;
  COLORREF bk_color = RGB(255, 255, 255);
  COLORREF text_color = 0;
  int bk_mode = OPAQUE;
  int rop2 = R2_COPYPEN;
  int stretch_mode = BLACKONWHITE;
  POINT brush_org;
  POINT viewport_org;
  POINT window_org;
  POINT pen_pos;  // logical
  bool has_clip = false;
  RectList clip;  // device coordinates
};

struct DcObj final : HDC__ {
  bool screen = false;
  DcState st;
  std::vector<DcState> saved;
  // Device offset of logical coordinates.
  int ox() const { return st.viewport_org.x - st.window_org.x; }
  int oy() const { return st.viewport_org.y - st.window_org.y; }
};

// Handle table. Lookups answer null for unknown handles or a wrong kind.
HGDIOBJ Register(std::shared_ptr<ObjBase> obj, HGDIOBJ handle);
std::shared_ptr<ObjBase> Find(HGDIOBJ h);
template <typename T>
std::shared_ptr<T> FindAs(HGDIOBJ h, DWORD type) {
  auto o = Find(h);
  if (!o || o->type != type) return nullptr;
  return std::static_pointer_cast<T>(o);
}
inline std::shared_ptr<BitmapObj> FindBitmap(HGDIOBJ h) { return FindAs<BitmapObj>(h, OBJ_BITMAP); }
inline std::shared_ptr<BrushObj> FindBrush(HGDIOBJ h) { return FindAs<BrushObj>(h, OBJ_BRUSH); }
inline std::shared_ptr<PenObj> FindPen(HGDIOBJ h) { return FindAs<PenObj>(h, OBJ_PEN); }
inline std::shared_ptr<FontObj> FindFont(HGDIOBJ h) { return FindAs<FontObj>(h, OBJ_FONT); }
inline std::shared_ptr<RegionObj> FindRegion(HGDIOBJ h) { return FindAs<RegionObj>(h, OBJ_REGION); }
DcObj* FindDc(HDC h);

HBITMAP AddBitmap(std::shared_ptr<BitmapObj> bm);
HRGN AddRegion(RectList rects);
std::shared_ptr<FontObj> DefaultFont();
// The stand-in for the system font: bold, 16 pixels from top to bottom.
std::shared_ptr<FontObj> SystemFont();

// Reads n pixels of row y from x as Px (monochrome as 0 / 0xFFFFFF; 24-bit
// with alpha 0). Writes likewise (monochrome: white sets the bit).
void ReadSpan(const BitmapObj& bm, int x, int y, int n, Px* out);
void WriteSpan(BitmapObj& bm, int x, int y, int n, const Px* in);

// The device-space rectangles that drawing on dc may touch within r (r in
// device coordinates): r cut to the bitmap and to the clip region.
void ClipRects(const DcObj& dc, const RECT& r, RectList* out);

// Truth-table evaluation of a ternary raster operation on 32-bit values.
Px ApplyRop3(BYTE index, Px p, Px s, Px d);
Px ApplyRop2(int mode, Px pen, Px d);

// Fills device rectangle r (already clipped) with the brush under rop.
void PaintRect(DcObj& dc, const RECT& r, const BrushObj& brush, BYTE rop_index);
// The brush's pixel at device (x, y) for the given destination format.
Px BrushPixel(const DcObj& dc, const BrushObj& brush, int x, int y);

}  // namespace plat::gdi
