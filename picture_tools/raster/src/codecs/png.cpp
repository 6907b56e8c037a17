// PNG files on libpng. libpng reports errors through a callback that must
// not return: we leave with longjmp back into ReadInto, whose frame holds
// only plain data (the bitmap belongs to the caller).
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>

#include "byte_reader.h"
#include "picture_tools/codecs.h"

namespace pqz {
namespace {

// Decodes a PNG held in memory through libpng. DecodePng checks the signature, owns the bitmap,
// the row pointers and this state, and turns the Outcome of ReadInto into a result or an error.
// PngRead takes bytes from the state, and PngError leaves its message there, since it must survive
// the jump back into ReadInto.
struct Source {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
  char message[256];
};

extern "C" void PngError(png_structp png, png_const_charp msg) {
  auto* src = static_cast<Source*>(png_get_error_ptr(png));
  std::snprintf(src->message, sizeof src->message, "%s", msg ? msg : "error");
  png_longjmp(png, 1);
}
// An empty handler keeps libpng from printing its warnings to stderr.
extern "C" void PngWarning(png_structp, png_const_charp) {}

extern "C" void PngRead(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<Source*>(png_get_io_ptr(png));
  // png_error does not return, so the copy below runs only when n bytes remain.
  if (n > src->size - src->pos) png_error(png, "data cut short");
  std::memcpy(out, src->data + src->pos, n);
  src->pos += n;
}

enum class Outcome { Ok, Failed, TooLarge, NoMemory };

Outcome ReadInto(Source* src, Decoded* out, std::vector<png_bytep>* rows, png_uint_32* w_out, png_uint_32* h_out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, src, PngError, PngWarning);
  if (!png) return Outcome::NoMemory;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return Outcome::NoMemory;
  }
  // Errors in the libpng calls below land here. png and info are set before this point and not
  // changed until they are destroyed, so their values are still valid after the jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Outcome::Failed;
  }
  png_set_read_fn(png, src, PngRead);
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, color = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &color, &interlace, nullptr, nullptr);
  *w_out = w, *h_out = h;
  // Done before the bitmap is created. The size has already been passed out, so DecodePng can
  // repeat the check to obtain its error.
  if (!CheckPictureSize(w, h, "PNG")) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Outcome::TooLarge;
  }
  const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  const bool alpha = trns || (color & PNG_COLOR_MASK_ALPHA);
  PixelFormat format;
  if (depth == 16) png_set_strip_16(png);
  // Any transparency, even a single tRNS entry in a palette picture, leads to Rgba32, so the
  // palette is not kept in that case.
  if (alpha) {
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    if (!(color & PNG_COLOR_MASK_ALPHA)) png_set_tRNS_to_alpha(png);
    format = PixelFormat::Rgba32;
  } else if (color == PNG_COLOR_TYPE_PALETTE) {
    // Spreads 1-, 2- and 4-bit indices to one per byte, as Index8 needs.
    png_set_packing(png);
    format = PixelFormat::Index8;
  } else if (color == PNG_COLOR_TYPE_GRAY) {
    png_set_expand_gray_1_2_4_to_8(png);
    format = PixelFormat::Gray8;
  } else {
    format = PixelFormat::Rgb24;
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // libpng writes directly into the bitmap rows, so its row size after the transformations must
  // equal the stride.
  if (png_get_rowbytes(png, info) != Bitmap::StrideOf(static_cast<int>(w), format)) png_error(png, "unexpected row size");
  if (!out->bitmap.Create(static_cast<int>(w), static_cast<int>(h), format)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Outcome::NoMemory;
  }
  if (format == PixelFormat::Index8) {
    png_colorp pal = nullptr;
    int n = 0;
    if (png_get_PLTE(png, info, &pal, &n) && n > 0) {
      // No libpng call that could jump happens while this palette is alive, so its destructor is
      // not skipped.
      Palette p(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) p[static_cast<std::size_t>(i)] = Rgb{pal[i].red, pal[i].green, pal[i].blue};
      out->bitmap.set_palette(std::move(p));
    }
  }
  out->has_alpha = alpha;
  png_uint_32 rx = 0, ry = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &rx, &ry, &unit) && unit == PNG_RESOLUTION_METER) {
    // Pixels per metre to dpi: 3780 becomes about 96. Without a metre unit the numbers give only
    // an aspect ratio and are ignored.
    out->dpi_x = rx * 0.0254;
    out->dpi_y = ry * 0.0254;
  }
  rows->resize(h);
  for (png_uint_32 y = 0; y < h; ++y) (*rows)[y] = out->bitmap.Row(static_cast<int>(y));
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return Outcome::Ok;
}

}  // namespace

plat::Result<Decoded> DecodePng(const std::uint8_t* data, std::size_t size) {
  if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return codec::Bad("PNG", "no PNG signature");
  Source src{data, size, 0, {}};
  Decoded out;
  std::vector<png_bytep> rows;
  png_uint_32 w = 0, h = 0;
  switch (ReadInto(&src, &out, &rows, &w, &h)) {
    case Outcome::Ok: return out;
    case Outcome::TooLarge: return CheckPictureSize(w, h, "PNG").take_error();
    case Outcome::NoMemory: return plat::MakeError(ERROR_NOT_ENOUGH_MEMORY, "PNG: out of memory");
    case Outcome::Failed: break;
  }
  return codec::Bad("PNG", src.message);
}

}  // namespace pqz
