// Bitmaps: creation, DIB sections, pixel access and the span helpers the
// raster code works with.
#include <algorithm>
#include "gdi_internal.h"
#include "plat/gdi_surface.h"

namespace plat::gdi {

namespace {
// NewBitmap refuses a longer side, and the byte limit below still applies to sides within it:
// 32768 x 32768 at 32 bits would take 4 GiB against the 1 GiB allowed, while 16384 x 16384 comes
// to exactly 1 GiB and passes.
constexpr int kMaxSide = 32768;
constexpr std::size_t kMaxBytes = std::size_t{1} << 30;

// DIB rows are padded to a multiple of 4 bytes, other rows are packed. A 24-bit row of 5 pixels
// has 15 bytes, so it takes 16 in a DIB and 15 otherwise.
std::size_t RowBytes(int width, int bpp, bool dib) {
  if (bpp == 1) return static_cast<std::size_t>(width);  // one byte per pixel inside
  std::size_t raw = static_cast<std::size_t>(width) * (bpp / 8);
  return dib ? (raw + 3) & ~std::size_t{3} : raw;
}
}  // namespace

// Every creation function here goes through this one, so its checks are the shared limits on size
// and depth. The result is not yet a handle; callers pass it to AddBitmap for that. Null means a
// refused size or depth, or failed allocation of the pixels.
std::shared_ptr<BitmapObj> NewBitmap(int width, int height, int bpp, bool dib, bool bottom_up) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  if (bpp != 1 && bpp != 24 && bpp != 32) return nullptr;
  std::size_t row = RowBytes(width, bpp, dib);
  std::size_t total = row * static_cast<std::size_t>(height);
  if (total > kMaxBytes) return nullptr;
  auto bm = std::make_shared<BitmapObj>();
  bm->width = width;
  bm->height = height;
  bm->bpp = bpp;
  bm->dib = dib;
  bm->bottom_up = bottom_up;
  bm->storage.reset(new (std::nothrow) std::uint8_t[total]);
  if (!bm->storage) return nullptr;
  // New pixels start as zero in every byte, so a 32-bit bitmap begins black with alpha 0.
  std::memset(bm->storage.get(), 0, total);
  bm->storage_size = total;
  // base is the top row of the picture in both layouts, so code that steps by stride need not know
  // the storage order. With 3 bottom-up rows of 16 bytes, base is at offset 32 and stride is -16,
  // which puts row 2 at offset 0.
  if (bottom_up) {
    bm->base = bm->storage.get() + row * (height - 1);
    bm->stride = -static_cast<std::ptrdiff_t>(row);
  } else {
    bm->base = bm->storage.get();
    bm->stride = static_cast<std::ptrdiff_t>(row);
  }
  return bm;
}

// Converts n pixels of any depth to Px. Nothing is checked here: the caller must keep x, y and n
// inside the bitmap. Only 32-bit pixels bring an alpha byte; for 24 bits the top byte of the Px
// stays 0.
void ReadSpan(const BitmapObj& bm, int x, int y, int n, Px* out) {
  const std::uint8_t* p = bm.row(y);
  switch (bm.bpp) {
    case 32:
      std::memcpy(out, p + x * 4, static_cast<std::size_t>(n) * 4);
      break;
    case 24:
      p += x * 3;
      for (int i = 0; i < n; ++i, p += 3) out[i] = p[0] | (p[1] << 8) | (static_cast<Px>(p[2]) << 16);
      break;
    default:
      p += x;
      for (int i = 0; i < n; ++i) out[i] = p[i] ? kRgbMask : 0;
      break;
  }
}

void WriteSpan(BitmapObj& bm, int x, int y, int n, const Px* in) {
  std::uint8_t* p = bm.row(y);
  switch (bm.bpp) {
    case 32:
      std::memcpy(p + x * 4, in, static_cast<std::size_t>(n) * 4);
      break;
    case 24:
      p += x * 3;
      for (int i = 0; i < n; ++i, p += 3) {
        p[0] = static_cast<std::uint8_t>(in[i]);
        p[1] = static_cast<std::uint8_t>(in[i] >> 8);
        p[2] = static_cast<std::uint8_t>(in[i] >> 16);
      }
      break;
    default:
      p += x;
      // Only a pixel with every bit of kRgbMask set becomes 1; any other colour, however light,
      // becomes 0. Alpha has no say.
      for (int i = 0; i < n; ++i) p[i] = (in[i] & kRgbMask) == kRgbMask ? 1 : 0;
      break;
  }
}

// The view borrows the bitmap's memory and holds no reference to it. On failure *view is left as
// it was.
bool GetPixels(HBITMAP h, PixelView* view) {
  auto bm = FindBitmap(h);
  if (!bm || !view) return false;
  view->width = bm->width;
  view->height = bm->height;
  view->bits_per_pixel = bm->bpp;
  view->top = bm->base;
  view->stride = bm->stride;
  return true;
}

COLORREF BitmapPixel(HBITMAP h, int x, int y) {
  auto bm = FindBitmap(h);
  // The bounds must be tested here because ReadSpan does not test them.
  if (!bm || x < 0 || y < 0 || x >= bm->width || y >= bm->height) return CLR_INVALID;
  Px p;
  ReadSpan(*bm, x, y, 1, &p);
  return ColorFromPx(p);
}

}  // namespace plat::gdi

namespace plat {
using namespace plat::gdi;

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits) {
  if (planes != 1) return nullptr;
  // An empty size gives a 1 x 1 monochrome bitmap instead of a failure, whatever depth was asked.
  if (width == 0 || height == 0) {
    width = height = 1;
    bpp = 1;
  }
  auto bm = NewBitmap(width, height, static_cast<int>(bpp), false, false);
  if (!bm) return nullptr;
  if (bits) {
    const auto* src = static_cast<const std::uint8_t*>(bits);
    if (bpp == 1) {
      // The caller's rows are padded to 16 bits, unlike the 32-bit padding of DIB rows: 17
      // monochrome pixels take 4 bytes.
      std::size_t row = ((width + 15) / 16) * 2;
      for (int y = 0; y < height; ++y) {
        const std::uint8_t* s = src + row * y;
        std::uint8_t* d = bm->row(y);
        // Unpacks one bit into one byte, leftmost pixel in the highest bit: x = 10 reads bit 5 of
        // byte 1.
        for (int x = 0; x < width; ++x) d[x] = (s[x >> 3] >> (7 - (x & 7))) & 1;
      }
    } else {
      std::size_t raw = static_cast<std::size_t>(width) * (bpp / 8);
      std::size_t row = (raw + 1) & ~std::size_t{1};
      for (int y = 0; y < height; ++y) std::memcpy(bm->row(y), src + row * y, raw);
    }
  }
  return AddBitmap(std::move(bm));
}

HBITMAP CreateCompatibleBitmap(HDC h, int width, int height) {
  DcObj* dc = FindDc(h);
  if (!dc || width < 0 || height < 0) return nullptr;
  // The screen flag is tested first, so the selected bitmap's depth is used only for other DCs. A
  // DC holding a monochrome bitmap therefore yields a monochrome one.
  int bpp = dc->screen ? 32 : dc->st.bitmap->bpp;
  if (width == 0 || height == 0) {
    width = height = 1;
    bpp = 1;
  }
  if (bpp == 24) bpp = 32;
  return AddBitmap(NewBitmap(width, height, bpp, false, false));
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD) {
  // Cleared before any check, so a refused call leaves the caller a null pointer.
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biCompression != BI_RGB || h.biPlanes != 1) return nullptr;
  if (h.biBitCount != 24 && h.biBitCount != 32) return nullptr;
  bool bottom_up = h.biHeight > 0;
  int height = h.biHeight > 0 ? h.biHeight : -h.biHeight;
  auto bm = NewBitmap(h.biWidth, height, h.biBitCount, true, bottom_up);
  if (!bm) return nullptr;
  // This is the start of the memory, not base: for a bottom-up section the caller's first row is
  // the bottom of the picture. The memory belongs to the bitmap and must not be freed by the
  // caller.
  if (bits) *bits = bm->storage.get();
  return AddBitmap(std::move(bm));
}

namespace {
// Row r of the caller's DIB buffer (counted in the buffer's own order).
std::size_t DibRowBytes(int width, int bpp) { return ((static_cast<std::size_t>(width) * bpp + 31) / 32) * 4; }
}  // namespace

int GetDIBits(HDC, HBITMAP h, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT) {
  auto bm = FindBitmap(h);
  if (!bm || !info) return 0;
  BITMAPINFOHEADER& hd = info->bmiHeader;
  // Without a buffer this is a query: it fills in the header for a 32-bit bottom-up copy and
  // returns 1, not a line count.
  if (!bits) {
    hd.biWidth = bm->width;
    hd.biHeight = bm->height;
    hd.biPlanes = 1;
    hd.biBitCount = 32;
    hd.biCompression = BI_RGB;
    hd.biSizeImage = static_cast<DWORD>(DibRowBytes(bm->width, 32) * bm->height);
    return 1;
  }
  if (hd.biBitCount != 24 && hd.biBitCount != 32) return 0;
  if (hd.biWidth != bm->width) return 0;
  bool bottom_up = hd.biHeight > 0;
  std::size_t row = DibRowBytes(bm->width, hd.biBitCount);
  std::vector<Px> span(bm->width);
  int done = 0;
  for (UINT i = 0; i < lines; ++i) {
    int scan = static_cast<int>(start + i);  // scan line counted from the buffer's first row
    if (scan >= bm->height) break;
    // With a height of 10, bottom-up order and start 2, the first line copied is y = 7. It goes to
    // the beginning of the buffer, since the buffer offset counts from i and not from scan.
    int y = bottom_up ? bm->height - 1 - scan : scan;
    ReadSpan(*bm, 0, y, bm->width, span.data());
    auto* d = static_cast<std::uint8_t*>(bits) + row * i;
    if (hd.biBitCount == 32) {
      std::memcpy(d, span.data(), span.size() * 4);
    } else {
      for (int x = 0; x < bm->width; ++x, d += 3) {
        d[0] = static_cast<std::uint8_t>(span[x]);
        d[1] = static_cast<std::uint8_t>(span[x] >> 8);
        d[2] = static_cast<std::uint8_t>(span[x] >> 16);
      }
    }
    ++done;
  }
  return done;
}

// The reverse of GetDIBits, with the same line order and row padding. WriteSpan converts to the
// bitmap's depth, so 24-bit input leaves alpha 0 in a 32-bit bitmap.
int SetDIBits(HDC, HBITMAP h, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT) {
  auto bm = FindBitmap(h);
  if (!bm || !info || !bits) return 0;
  const BITMAPINFOHEADER& hd = info->bmiHeader;
  if (hd.biBitCount != 24 && hd.biBitCount != 32) return 0;
  if (hd.biWidth != bm->width) return 0;
  bool bottom_up = hd.biHeight > 0;
  std::size_t row = DibRowBytes(bm->width, hd.biBitCount);
  std::vector<Px> span(bm->width);
  int done = 0;
  for (UINT i = 0; i < lines; ++i) {
    int scan = static_cast<int>(start + i);
    if (scan >= bm->height) break;
    int y = bottom_up ? bm->height - 1 - scan : scan;
    const auto* s = static_cast<const std::uint8_t*>(bits) + row * i;
    if (hd.biBitCount == 32) {
      std::memcpy(span.data(), s, span.size() * 4);
    } else {
      for (int x = 0; x < bm->width; ++x, s += 3) span[x] = s[0] | (s[1] << 8) | (static_cast<Px>(s[2]) << 16);
    }
    WriteSpan(*bm, 0, y, bm->width, span.data());
    ++done;
  }
  return done;
}

// Copies whole rows from the top down, whatever the storage order, and returns the bytes written.
// With rows of 4 bytes and size 10, two rows fit and the answer is 8.
LONG GetBitmapBits(HBITMAP h, LONG size, void* bits) {
  auto bm = FindBitmap(h);
  if (!bm || size <= 0 || !bits) return 0;
  LONG row = bm->bpp == 1 ? ((bm->width + 15) / 16) * 2 : ((bm->width * bm->bpp + 15) / 16) * 2;
  LONG done = 0;
  auto* d = static_cast<std::uint8_t*>(bits);
  for (int y = 0; y < bm->height && done + row <= size; ++y, done += row) {
    std::uint8_t* out = d + done;
    // Clears the padding, and the monochrome branch needs it because it only sets bits.
    std::memset(out, 0, row);
    const std::uint8_t* s = bm->row(y);
    if (bm->bpp == 1) {
      for (int x = 0; x < bm->width; ++x)
        if (s[x]) out[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    } else {
      std::memcpy(out, s, static_cast<std::size_t>(bm->width) * bm->bytes_per_pixel());
    }
  }
  return done;
}

COLORREF GetPixel(HDC h, int x, int y) {
  DcObj* dc = FindDc(h);
  if (!dc) return CLR_INVALID;
  // The DC's offsets turn the caller's coordinates into bitmap coordinates. The clip is not
  // consulted, unlike in SetPixel.
  x += dc->ox();
  y += dc->oy();
  const BitmapObj& bm = *dc->st.bitmap;
  if (x < 0 || y < 0 || x >= bm.width || y >= bm.height) return CLR_INVALID;
  Px p;
  ReadSpan(bm, x, y, 1, &p);
  return ColorFromPx(p);
}

COLORREF SetPixel(HDC h, int x, int y, COLORREF c) {
  DcObj* dc = FindDc(h);
  if (!dc) return CLR_INVALID;
  RECT r{x + dc->ox(), y + dc->oy(), x + dc->ox() + 1, y + dc->oy() + 1};
  RectList clip;
  ClipRects(*dc, r, &clip);
  if (clip.empty()) return CLR_INVALID;
  Px p = PxFromColor(c);
  WriteSpan(*dc->st.bitmap, r.left, r.top, 1, &p);
  // Reads the pixel back so that the answer is the colour actually stored: grey set on a
  // monochrome bitmap returns black.
  ReadSpan(*dc->st.bitmap, r.left, r.top, 1, &p);
  return ColorFromPx(p);
}

// Loads BMP files only. The requested size and the other flags have no effect, so the bitmap keeps
// the file's own dimensions.
void* LoadImage(HINSTANCE, const char* name, UINT type, int, int, UINT flags) {
  if (!name || type != IMAGE_BITMAP || !(flags & LR_LOADFROMFILE)) return nullptr;
  return LoadBmpFile(name);
}

}  // namespace plat
