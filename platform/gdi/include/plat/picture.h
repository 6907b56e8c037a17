// Pictures: JPEG, PNG, GIF and BMP files decoded from their bytes into
// 32-bit bitmaps of the drawing layer, drawn stretched into any DC, with
// their size in pixels and in HIMETRIC units (hundredths of a millimetre,
// pixels × 2540 / 96). Beside the C++ object, the small stand-ins for OLE
// pictures that the controls' signatures carry: a stream over global
// memory (IStream), OleLoadPicture and IPicture.
//
// What a decoded picture holds:
//   - JPEG (libjpeg: grey, colour, CMYK), PNG (libpng: every colour type,
//     alpha kept), BMP (1 to 32 bits, as LoadBmpFromMemory reads them) and
//     GIF (giflib: the first image drawn on its logical screen, its
//     transparent index kept as transparent pixels; a screen of size 0 takes
//     the image's extent).
//   - Pixels are premultiplied blue, green, red, alpha; has_alpha() is false
//     when every pixel is opaque, and then drawing is a plain stretch.
//   - Sizes are checked before any buffer is sized: a side over kMaxSide or
//     more than kMaxPixels pixels is refused. A cut or malformed file is an
//     error naming what was wrong; nothing prints, nothing aborts.
//
// Threads: decoding is thread-safe. A Picture is immutable once made, so
// several threads may draw the same picture at once, each into its own DC.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include "plat/gdi.h"
#include "plat/global_memory.h"
#include "plat/result.h"

namespace plat::gdi {

enum class PictureFormat { kUnknown, kBmp, kJpeg, kPng, kGif };

// The format the first bytes announce ("BM", FF D8 FF, the PNG signature,
// "GIF"); kUnknown otherwise.
PictureFormat SniffPicture(const void* data, std::size_t size);

// HIMETRIC units of a length in pixels at 96 pixels per inch, and back.
inline LONG PixelsToHimetric(int px) { return MulDiv(px, 2540, 96); }
inline int HimetricToPixels(LONG hm, int pixels_per_inch = 96) { return MulDiv(hm, pixels_per_inch, 2540); }

class Picture {
 public:
  static constexpr int kMaxSide = 16384;
  static constexpr std::uint64_t kMaxPixels = 40u << 20;

  // ERROR_INVALID_DATA with the reason for bytes that are no picture this
  // layer reads, ERROR_NOT_ENOUGH_MEMORY for one too large to hold.
  static Result<std::shared_ptr<const Picture>> Decode(const void* data, std::size_t size);

  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  LONG himetric_width() const { return PixelsToHimetric(width_); }
  LONG himetric_height() const { return PixelsToHimetric(height_); }
  bool has_alpha() const { return has_alpha_; }
  PictureFormat format() const { return format_; }
  // The pixels, owned by the picture (read them; never select them into a
  // DC that draws on them).
  HBITMAP bitmap() const { return bitmap_; }

  // Draws the whole picture stretched into (x, y, cx, cy); FALSE when the
  // DC cannot be drawn on. Transparent pixels leave the DC as it was.
  BOOL Draw(HDC dc, int x, int y, int cx, int cy) const;
  // Draws a part given in HIMETRIC units with its origin at the picture's
  // bottom-left corner, as OLE pictures take it: (xsrc, ysrc) is the
  // point that lands on (x, y); cxsrc and cysrc run right and up, so a
  // negative cysrc (the usual (0, height, width, -height)) draws the
  // picture upright and a positive one mirrors it. A part that reaches
  // outside the picture draws only what lies inside.
  BOOL Render(HDC dc, int x, int y, int cx, int cy, LONG xsrc, LONG ysrc, LONG cxsrc, LONG cysrc) const;
  // The same with the part in pixels from the top-left corner; negative
  // extents mirror.
  BOOL DrawPart(HDC dc, int x, int y, int cx, int cy, int sx, int sy, int sw, int sh) const;

  // Made by the decoders: takes a 32-bit bitmap of premultiplied pixels.
  Picture(HBITMAP bitmap, int width, int height, bool has_alpha, PictureFormat format);

 private:
  HBITMAP bitmap_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  bool has_alpha_ = false;
  PictureFormat format_ = PictureFormat::kUnknown;
};

}  // namespace plat::gdi

// ---- the OLE stand-ins ---------------------------------------------------------

// Not a picture this layer reads (OleLoadPicture's answer for such bytes).
constexpr HRESULT CTL_E_INVALIDPICTURE = static_cast<HRESULT>(0x800A01E1u);
constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
constexpr HRESULT STG_E_READFAULT = static_cast<HRESULT>(0x8003001Eu);

constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;

// A stream of bytes with a read position. Reference counted: the last
// Release destroys it. One thread at a time.
struct IStream {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // Reads up to n bytes from the position; *read (when given) gets the
  // count, fewer only at the end. S_OK also at the end.
  virtual HRESULT Read(void* buf, ULONG n, ULONG* read) = 0;
  // STG_E_INVALIDFUNCTION for a bad origin or a position before the start.
  virtual HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* new_pos) = 0;
  virtual HRESULT GetSize(ULONGLONG* size) = 0;

 protected:
  ~IStream() = default;
};

// A read-only stream over a global memory block: its bytes are the block's
// (its size GlobalSize(mem)). With delete_on_release the stream frees the
// block with its last Release. E_INVALIDARG for a handle that is no live
// block, E_POINTER for null out.
HRESULT CreateStreamOnHGlobal(HGLOBAL mem, BOOL delete_on_release, IStream** out);

// A picture as OLE hands it out: its sizes in HIMETRIC, Render as
// plat::gdi::Picture::Render (bounds is for metafiles and not used).
struct IPicture {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT get_Width(LONG* himetric) = 0;
  virtual HRESULT get_Height(LONG* himetric) = 0;
  // E_INVALIDARG for a null DC or an empty destination; E_FAIL when the DC
  // cannot be drawn on.
  virtual HRESULT Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, LONG xsrc, LONG ysrc, LONG cxsrc, LONG cysrc,
                         const RECT* bounds) = 0;
  // The picture behind it.
  virtual std::shared_ptr<const plat::gdi::Picture> picture() const = 0;

 protected:
  ~IPicture() = default;
};

// Reads size bytes (0: the rest of the stream) from the stream's position
// and decodes them. E_POINTER for a null stream or out,
// CTL_E_INVALIDPICTURE for bytes that are no picture (the reason goes to
// the log), E_OUTOFMEMORY for one too large, STG_E_READFAULT when the
// stream holds fewer bytes than size. keep_original_format has no effect:
// the file's bytes are never kept.
HRESULT OleLoadPicture(IStream* stream, LONG size, BOOL keep_original_format, IPicture** out);
// An IPicture over a decoded picture (one reference).
IPicture* NewOlePicture(std::shared_ptr<const plat::gdi::Picture> picture);
