// Image lists. Each picture is kept as premultiplied 32-bit pixels whose
// alpha is 0 where the mask leaves the pixel out and 255 elsewhere; drawing
// copies one picture into a scratch bitmap, applies the background, blend
// and mask rules there, and blends it onto the target.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>
#include "plat/gdi_surface.h"
#include "plat/imagelist.h"
#include "plat/resource.h"
#include "plat/winsys.h"

// Stores equal-sized pictures cut out of bitmaps and draws them with masks, tints, overlays and
// background colours. Bitmaps come in through Cut, which turns each column strip into one pixel
// array; the adding and replacing calls move those arrays into the list. ImageList_DrawEx composes
// a picture in the scratch bitmap, which EnsureScratch makes on first use, and blends it onto the
// caller's DC. Code that changes the pictures must set row_stale for ImageList_GetImageInfo, and
// code that changes the size must drop the scratch too.
struct _IMAGELIST {
  int cx = 0, cy = 0;
  UINT flags = 0;
  COLORREF bk = CLR_NONE;
  std::vector<std::vector<std::uint32_t>> pictures;  // cx*cy pixels each, BGRA premultiplied
  // Picture index per overlay number; -1 means none. Slot 0 stays unused, because overlay number 0
  // in a draw style means no overlay.
  int overlays[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  // Drawing scratch: a cx*cy 32-bit bitmap selected into its own DC.
  HDC scratch_dc = nullptr;
  HBITMAP scratch = nullptr;
  HGDIOBJ scratch_old = nullptr;
  // The picture row handed out by ImageList_GetImageInfo, rebuilt when stale.
  HBITMAP row = nullptr;
  bool row_stale = true;

  ~_IMAGELIST() {
    if (scratch_dc) {
      // The DC's first bitmap goes back in before the DC is deleted, since a bitmap that is still
      // selected into a DC cannot be deleted.
      SelectObject(scratch_dc, scratch_old);
      DeleteDC(scratch_dc);
    }
    if (scratch) DeleteObject(scratch);
    if (row) DeleteObject(row);
  }
};

namespace plat {
namespace {

using Px = std::uint32_t;

Px Pack(BYTE b, BYTE g, BYTE r, BYTE a) {
  return static_cast<Px>(b) | (static_cast<Px>(g) << 8) | (static_cast<Px>(r) << 16) | (static_cast<Px>(a) << 24);
}

// A COLORREF has red in its low byte and a pixel has blue there, so the channels swap: RGB(255, 0,
// 0) is 0x000000FF and becomes 0xFFFF0000.
Px FromColor(COLORREF c) { return Pack(GetBValue(c), GetGValue(c), GetRValue(c), 255); }

// The colour of pixel (x, y) of a bitmap view as a COLORREF.
COLORREF ColorAt(const gdi::PixelView& v, int x, int y) {
  const std::uint8_t* row = v.row(y);
  if (v.bits_per_pixel == 32) return RGB(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
  if (v.bits_per_pixel == 24) return RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
  return row[x] ? RGB(255, 255, 255) : RGB(0, 0, 0);
}

bool MaskBit(const gdi::PixelView& v, int x, int y) {
  // Pixels beyond the edge of a smaller mask count as unmasked, so they stay in the picture.
  if (x >= v.width || y >= v.height) return false;
  if (v.bits_per_pixel == 1) return v.row(y)[x] != 0;
  return ColorAt(v, x, y) != RGB(0, 0, 0);
}

// Cuts a bitmap into pictures. key: CLR_NONE, or the left-out colour.
bool Cut(HIMAGELIST l, HBITMAP image, HBITMAP mask, COLORREF key, std::vector<std::vector<Px>>* out) {
  gdi::PixelView v, mv;
  if (!image || !gdi::GetPixels(image, &v) || v.width <= 0 || v.height <= 0) return false;
  // The mask is ignored on a list without ILC_MASK. A set mask pixel means left out.
  bool has_mask = (l->flags & ILC_MASK) && mask && gdi::GetPixels(mask, &mv);
  bool keyed = (l->flags & ILC_MASK) && key != CLR_NONE;
  // Columns that don't fill a whole picture are dropped: width 50 with cx 16 gives 3 pictures and
  // loses 2 columns. A bitmap narrower than cx still gives one picture.
  int n = std::max(1, v.width / l->cx);
  for (int k = 0; k < n; ++k) {
    // Starting from zero leaves every pixel that the bitmap doesn't cover, or that is masked out,
    // with alpha 0 and no colour, which is valid premultiplied data.
    std::vector<Px> pic(static_cast<std::size_t>(l->cx) * static_cast<std::size_t>(l->cy), 0);
    for (int y = 0; y < l->cy && y < v.height; ++y)
      for (int x = 0; x < l->cx; ++x) {
        int sx = k * l->cx + x;
        if (sx >= v.width) break;
        COLORREF c = ColorAt(v, sx, y);
        bool out_px = (keyed && c == key) || (has_mask && MaskBit(mv, sx, y));
        if (!out_px) pic[static_cast<std::size_t>(y) * l->cx + x] = FromColor(c);
      }
    out->push_back(std::move(pic));
  }
  return true;
}

bool Valid(HIMAGELIST l) { return l != nullptr && l->cx > 0 && l->cy > 0; }

bool EnsureScratch(HIMAGELIST l) {
  if (l->scratch_dc) return true;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = l->cx;
  // A negative height makes the bitmap top-down, with its first row at the top.
  bi.bmiHeader.biHeight = -l->cy;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  l->scratch = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!l->scratch) return false;
  l->scratch_dc = CreateCompatibleDC(nullptr);
  l->scratch_old = SelectObject(l->scratch_dc, l->scratch);
  return true;
}

// Moves each channel towards c by the given percentage: 100 mixed with 200 at 50 gives (5000 +
// 10000) / 100 = 150. Left-out pixels come back unchanged, so a tint doesn't fill the masked area.
Px Mix(Px p, COLORREF c, int percent) {
  BYTE a = static_cast<BYTE>(p >> 24);
  if (!a) return p;
  auto ch = [&](int shift, BYTE cv) {
    int v = static_cast<int>((p >> shift) & 0xFF);
    return static_cast<BYTE>((v * (100 - percent) + cv * percent) / 100);
  };
  return Pack(ch(0, GetBValue(c)), ch(8, GetGValue(c)), ch(16, GetRValue(c)), a);
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int) {
  if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* l = new _IMAGELIST;
  l->cx = cx;
  l->cy = cy;
  l->flags = flags;
  // Only reserves room; the list still starts with no pictures. The growth argument is ignored.
  if (initial > 0) l->pictures.reserve(static_cast<std::size_t>(std::min(initial, 4096)));
  return l;
}

BOOL ImageList_Destroy(HIMAGELIST l) {
  if (!l) return FALSE;
  delete l;
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST l) { return Valid(l) ? static_cast<int>(l->pictures.size()) : 0; }

BOOL ImageList_SetImageCount(HIMAGELIST l, UINT count) {
  if (!Valid(l)) return FALSE;
  // Growing adds blank pictures with alpha 0 everywhere; shrinking drops pictures from the end.
  l->pictures.resize(count, std::vector<Px>(static_cast<std::size_t>(l->cx) * l->cy, 0));
  l->row_stale = true;
  return TRUE;
}

BOOL ImageList_GetIconSize(HIMAGELIST l, int* cx, int* cy) {
  if (!Valid(l) || !cx || !cy) return FALSE;
  *cx = l->cx;
  *cy = l->cy;
  return TRUE;
}

BOOL ImageList_SetIconSize(HIMAGELIST l, int cx, int cy) {
  if (!Valid(l) || cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return FALSE;
  // The pixel arrays are sized for the old cx*cy, so they cannot outlive a change of size.
  l->pictures.clear();
  l->cx = cx;
  l->cy = cy;
  // EnsureScratch takes a non-null scratch_dc as proof of a scratch with the right size, so the
  // old one must go and the pointer must be cleared.
  if (l->scratch_dc) {
    SelectObject(l->scratch_dc, l->scratch_old);
    DeleteDC(l->scratch_dc);
    DeleteObject(l->scratch);
    l->scratch_dc = nullptr;
    l->scratch = nullptr;
  }
  l->row_stale = true;
  return TRUE;
}

int ImageList_Add(HIMAGELIST l, HBITMAP image, HBITMAP mask) {
  if (!Valid(l)) return -1;
  std::vector<std::vector<Px>> pics;
  // Cutting into a local vector first leaves the list as it was when the bitmap cannot be read.
  if (!Cut(l, image, mask, CLR_NONE, &pics)) return -1;
  int first = static_cast<int>(l->pictures.size());
  for (auto& p : pics) l->pictures.push_back(std::move(p));
  l->row_stale = true;
  return first;
}

int ImageList_AddMasked(HIMAGELIST l, HBITMAP image, COLORREF key) {
  if (!Valid(l)) return -1;
  std::vector<std::vector<Px>> pics;
  // AddMasked always takes a mask from the key colour, as it does on a
  // list made without ILC_MASK's own mask storage.
  UINT saved = l->flags;
  // Cut looks at the key only when this flag is set. The caller's flags are put back before the
  // result is tested, so a failure doesn't change them.
  l->flags |= ILC_MASK;
  bool ok = Cut(l, image, nullptr, key, &pics);
  l->flags = saved;
  if (!ok) return -1;
  int first = static_cast<int>(l->pictures.size());
  for (auto& p : pics) l->pictures.push_back(std::move(p));
  l->row_stale = true;
  return first;
}

BOOL ImageList_Replace(HIMAGELIST l, int i, HBITMAP image, HBITMAP mask) {
  if (!Valid(l) || i < 0 || i >= static_cast<int>(l->pictures.size())) return FALSE;
  std::vector<std::vector<Px>> pics;
  if (!Cut(l, image, mask, CLR_NONE, &pics) || pics.empty()) return FALSE;
  // Only the first picture of a wider bitmap is used.
  l->pictures[static_cast<std::size_t>(i)] = std::move(pics.front());
  l->row_stale = true;
  return TRUE;
}

BOOL ImageList_Remove(HIMAGELIST l, int i) {
  if (!Valid(l)) return FALSE;
  if (i == -1) {
    l->pictures.clear();
  } else {
    if (i < 0 || i >= static_cast<int>(l->pictures.size())) return FALSE;
    l->pictures.erase(l->pictures.begin() + i);
  }
  l->row_stale = true;
  return TRUE;
}

// Copies pixels and settings but not the scratch or row handles: each list deletes its own in the
// destructor, so sharing them would delete them twice.
HIMAGELIST ImageList_Duplicate(HIMAGELIST l) {
  if (!Valid(l)) return nullptr;
  auto* d = new _IMAGELIST;
  d->cx = l->cx;
  d->cy = l->cy;
  d->flags = l->flags;
  d->bk = l->bk;
  d->pictures = l->pictures;
  std::copy(std::begin(l->overlays), std::end(l->overlays), std::begin(d->overlays));
  return d;
}

BOOL ImageList_SetOverlayImage(HIMAGELIST l, int image, int overlay) {
  if (!Valid(l) || overlay < 1 || overlay > 15) return FALSE;
  // The picture index isn't checked here; ImageList_DrawEx leaves out an overlay whose index is
  // out of range at drawing time.
  l->overlays[overlay] = image;
  return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST l, COLORREF c) {
  if (!Valid(l)) return CLR_NONE;
  COLORREF old = l->bk;
  l->bk = c;
  return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST l) { return Valid(l) ? l->bk : CLR_NONE; }

// Lays all pictures side by side in one bitmap that the list owns. The handle is good until the
// list is destroyed, or until a call after a change rebuilds the row and deletes the old one.
BOOL ImageList_GetImageInfo(HIMAGELIST l, int i, IMAGEINFO* info) {
  if (!Valid(l) || !info || i < 0 || i >= static_cast<int>(l->pictures.size())) return FALSE;
  if (l->row_stale || !l->row) {
    if (l->row) DeleteObject(l->row);
    int n = static_cast<int>(l->pictures.size());
    l->row = CreateBitmap(l->cx * n, l->cy, 1, 32, nullptr);
    gdi::PixelView v;
    if (!l->row || !gdi::GetPixels(l->row, &v)) return FALSE;
    for (int k = 0; k < n; ++k)
      for (int y = 0; y < l->cy; ++y)
        std::memcpy(v.row(y) + 4 * k * l->cx, l->pictures[static_cast<std::size_t>(k)].data() + y * l->cx,
                    4 * static_cast<std::size_t>(l->cx));
    l->row_stale = false;
  }
  info->hbmImage = l->row;
  info->hbmMask = nullptr;
  info->Unused1 = info->Unused2 = 0;
  // With cx 16, picture 2 covers columns 32 up to, but not including, 48.
  info->rcImage = RECT{i * l->cx, 0, (i + 1) * l->cx, l->cy};
  return TRUE;
}

BOOL ImageList_DrawEx(HIMAGELIST l, int i, HDC dc, int x, int y, int dx, int dy, COLORREF bk, COLORREF fg,
                      UINT style) {
  if (!Valid(l) || !dc || i < 0 || i >= static_cast<int>(l->pictures.size())) return FALSE;
  if (!EnsureScratch(l)) return FALSE;
  gdi::PixelView v;
  if (!gdi::GetPixels(l->scratch, &v)) return FALSE;
  // CLR_DEFAULT means the list's own background, and the system window colour if that is
  // CLR_DEFAULT as well.
  if (bk == CLR_DEFAULT) bk = l->bk == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : l->bk;
  bool transparent = (style & ILD_TRANSPARENT) || bk == CLR_NONE || !(l->flags & ILC_MASK);
  COLORREF blend = fg == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : fg;
  int percent = (style & ILD_BLEND50) ? 50 : (style & ILD_BLEND25) ? 25 : 0;
  if (fg == CLR_NONE) percent = 0;
  const std::vector<Px>& pic = l->pictures[static_cast<std::size_t>(i)];
  // The overlay number sits in bits 8 to 11 of the style, so 0x100 picks overlay 1.
  UINT overlay = (style & ILD_OVERLAYMASK) >> 8;
  int over = overlay ? l->overlays[overlay] : -1;
  const std::vector<Px>* over_pic =
      over >= 0 && over < static_cast<int>(l->pictures.size()) ? &l->pictures[static_cast<std::size_t>(over)] : nullptr;
  bool opaque = !(l->flags & ILC_MASK);
  for (int yy = 0; yy < l->cy; ++yy) {
    auto* row = reinterpret_cast<Px*>(v.row(yy));
    for (int xx = 0; xx < l->cx; ++xx) {
      std::size_t k = static_cast<std::size_t>(yy) * l->cx + xx;
      Px p = pic[k];
      // Without a mask nothing is left out, so even blank pixels get full alpha and come out
      // black.
      if (opaque) p |= 0xFF000000u;
      if (style & ILD_MASK) {
        // Draws the mask itself, black where the picture has pixels and white where it doesn't;
        // tint, overlay and background play no part.
        p = (p >> 24) ? Pack(0, 0, 0, 255) : Pack(255, 255, 255, 255);
      } else {
        if (percent) p = Mix(p, blend, percent);
        // The order matters: the overlay comes after the tint, so it keeps its own colours, and
        // the background comes last, so it fills only what neither picture covers.
        if (over_pic && ((*over_pic)[k] >> 24)) p = (*over_pic)[k];
        if (!(p >> 24) && !transparent) p = FromColor(bk);
      }
      row[xx] = p;
    }
  }
  // A given size can only crop the picture, not stretch it; zero or less means the full size.
  int w = dx > 0 ? std::min(dx, l->cx) : l->cx;
  int h = dy > 0 ? std::min(dy, l->cy) : l->cy;
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  return AlphaBlend(dc, x, y, w, h, l->scratch_dc, 0, 0, w, h, bf);
}

BOOL ImageList_Draw(HIMAGELIST l, int i, HDC dc, int x, int y, UINT style) {
  return ImageList_DrawEx(l, i, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

HIMAGELIST ImageList_LoadBitmap(HINSTANCE inst, LPCSTR bitmap, int cx, int grow, COLORREF key) {
  if (!inst) inst = FindResourceHandle(bitmap, RT_BITMAP);
  HBITMAP bm = LoadBitmap(inst, bitmap);
  if (!bm) return nullptr;
  BITMAP info{};
  GetObject(bm, sizeof info, &info);
  HIMAGELIST l = ImageList_Create(cx, info.bmHeight, ILC_COLOR32 | (key != CLR_NONE ? ILC_MASK : 0), 4, grow);
  // The bitmap's height becomes the picture height. A list that gets no pictures is destroyed, so
  // the caller sees either a filled list or null.
  if (l && (key != CLR_NONE ? ImageList_AddMasked(l, bm, key) : ImageList_Add(l, bm, nullptr)) < 0) {
    ImageList_Destroy(l);
    l = nullptr;
  }
  // The list holds copies of the pixels, so the bitmap is deleted on success and on failure alike.
  DeleteObject(bm);
  return l;
}

}  // namespace plat
