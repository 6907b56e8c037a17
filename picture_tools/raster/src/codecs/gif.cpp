// GIF files on giflib: the first picture is read record by record (never
// the whole animation), written as one picture with its palette.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "byte_reader.h"
#include "picture_tools/codecs.h"
#include "picture_tools/palette.h"

namespace pqz {
namespace {

// Reads the first picture of a GIF held in memory and writes a bitmap as a single-picture GIF. For
// reading, giflib pulls bytes from a Source through GifRead while DecodeGif walks the records,
// remembers the transparent index from an extension, and returns as soon as one image is decoded.
// For writing, EncodeGif first brings the bitmap to at most 256 colours, and GifWrite appends what
// giflib produces to the output vector. Both callbacks find their state through UserData, so the
// Source or vector must outlive the giflib handle.
struct Source {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

// Hands over what is left when fewer than n bytes remain; giflib sees the short count as a read
// error. pos never passes size, so the subtraction cannot wrap.
extern "C" int GifRead(GifFileType* gif, GifByteType* out, int n) {
  auto* src = static_cast<Source*>(gif->UserData);
  if (n <= 0) return 0;
  const std::size_t count = std::min(static_cast<std::size_t>(n), src->size - src->pos);
  std::memcpy(out, src->data + src->pos, count);
  src->pos += count;
  return static_cast<int>(count);
}

// An exception must not travel through giflib's C frames, so a failed allocation is turned into a
// count of 0, which giflib reports as a write error.
extern "C" int GifWrite(GifFileType* gif, const GifByteType* in, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  try {
    out->insert(out->end(), in, in + n);
  } catch (...) {
    return 0;
  }
  return n;
}

// GifErrorString gives null for codes it does not know, and building a string from null is
// undefined.
std::string GifText(int code) {
  const char* s = GifErrorString(code);
  return s ? s : ("giflib error " + std::to_string(code));
}

// Lets unique_ptr close the handle on each early return in DecodeGif; the close error is dropped,
// as the result is already settled.
struct Closer {
  void operator()(GifFileType* g) const {
    int err = 0;
    DGifCloseFile(g, &err);
  }
};

}  // namespace

plat::Result<Decoded> DecodeGif(const std::uint8_t* data, std::size_t size) {
  if (!data || size < 6 || (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0))
    return codec::Bad("GIF", "no GIF signature");
  Source src{data, size, 0};
  int err = 0;
  std::unique_ptr<GifFileType, Closer> gif(DGifOpen(&src, GifRead, &err));
  if (!gif) return codec::Bad("GIF", GifText(err));
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return codec::Bad("GIF", GifText(gif->Error));
    if (type == TERMINATE_RECORD_TYPE) return codec::Bad("GIF", "the file holds no picture");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) return codec::Bad("GIF", GifText(gif->Error));
      // ext[0] is the block length, bit 0 of ext[1] says whether a transparent colour exists, and
      // ext[4] is its index. The bytes 4, 1, 10, 0, 7 make index 7 transparent. A later control
      // block replaces an earlier one.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) transparent = (ext[1] & 1) ? ext[4] : -1;
      // The remaining sub-blocks must be read up to the null pointer, or the next record type
      // would be looked for inside the extension.
      while (ext) {
        if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) return codec::Bad("GIF", GifText(gif->Error));
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return codec::Bad("GIF", GifText(gif->Error));
    const GifImageDesc& d = gif->Image;
    // A palette of the picture's own takes precedence over the one shared by the file.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map || map->ColorCount <= 0) return codec::Bad("GIF", "the picture has no palette");
    // The canvas grows when the frame reaches past the screen: a 100-pixel screen with a frame at
    // 90 of width 20 becomes 110 wide. Together with the negative-offset check this keeps the row
    // copies inside the bitmap.
    const std::int64_t sw = std::max<std::int64_t>(gif->SWidth, std::int64_t{d.Left} + d.Width);
    const std::int64_t sh = std::max<std::int64_t>(gif->SHeight, std::int64_t{d.Top} + d.Height);
    PLAT_TRY(CheckPictureSize(sw, sh, "GIF"));
    if (d.Width <= 0 || d.Height <= 0 || d.Left < 0 || d.Top < 0) return codec::Bad("GIF", "empty picture frame");
    Decoded out;
    PLAT_TRY(out.bitmap.Create(static_cast<int>(sw), static_cast<int>(sh), PixelFormat::Index8));
    Palette pal(static_cast<std::size_t>(std::min(map->ColorCount, 256)));
    for (std::size_t i = 0; i < pal.size(); ++i) pal[i] = Rgb{map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue};
    out.bitmap.set_palette(std::move(pal));
    // Outside the frame: see-through when the picture has a transparent
    // colour, else the screen's background colour.
    const int fill = transparent >= 0 ? transparent : gif->SBackGroundColor;
    std::fill(out.bitmap.data(), out.bitmap.data() + out.bitmap.stride() * static_cast<std::size_t>(sh),
              static_cast<std::uint8_t>(fill));
    std::vector<GifPixelType> line(static_cast<std::size_t>(d.Width));
    auto read_line = [&](int y) -> plat::Status {
      if (DGifGetLine(gif.get(), line.data(), d.Width) == GIF_ERROR) return codec::Bad("GIF", GifText(gif->Error));
      std::memcpy(out.bitmap.Row(d.Top + y) + d.Left, line.data(), line.size());
      return {};
    };
    if (d.Interlace) {
      // Interlaced rows arrive in four passes. For a height of 10 they are 0, 8, then 4, then 2,
      // 6, then 1, 3, 5, 7, 9, and each goes straight to its final row.
      static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < d.Height; y += kStep[pass]) PLAT_TRY(read_line(y));
    } else {
      for (int y = 0; y < d.Height; ++y) PLAT_TRY(read_line(y));
    }
    out.transparent_index = transparent;
    return out;
  }
}

plat::Result<Bytes> EncodeGif(const Bitmap& source) {
  if (source.empty()) return plat::MakeError(ERROR_INVALID_PARAMETER, "GIF: the bitmap is empty");
  // GIF stores width and height in 16 bits.
  if (source.width() > 65535 || source.height() > 65535) return plat::MakeError(ERROR_INVALID_PARAMETER, "GIF: the picture is too large");
  Bitmap indexed;
  if (IsIndexed(source.format()) || source.format() == PixelFormat::Gray8) {
    auto c = Converted(source, PixelFormat::Index8);
    if (!c) return c.take_error();
    indexed = std::move(c.value());
  } else {
    auto c = ReduceColors(source, 256, Dither::Burkes);
    if (!c) return c.take_error();
    indexed = std::move(c.value());
  }
  Palette pal = indexed.palette();
  if (pal.empty()) pal.push_back(Rgb{});
  // giflib wants a colour count that is a power of two. Five colours give bits = 3 and a map of 8,
  // the unused entries staying black; one colour still gets a map of 2.
  int bits = 1;
  while ((1 << bits) < static_cast<int>(pal.size())) ++bits;
  const int count = 1 << bits;
  std::vector<GifColorType> colors(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < pal.size(); ++i) colors[i] = GifColorType{pal[i].r, pal[i].g, pal[i].b};

  Bytes out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &err);
  if (!gif) return codec::Bad("GIF", GifText(err));
  ColorMapObject* map = GifMakeMapObject(count, colors.data());
  // After the first failure ok stays false and the remaining steps are skipped, so control still
  // reaches the clean-up below.
  bool ok = map != nullptr;
  ok = ok && EGifPutScreenDesc(gif, indexed.width(), indexed.height(), bits, 0, map) != GIF_ERROR;
  ok = ok && EGifPutImageDesc(gif, 0, 0, indexed.width(), indexed.height(), false, nullptr) != GIF_ERROR;
  for (int y = 0; ok && y < indexed.height(); ++y)
    ok = EGifPutLine(gif, indexed.Row(y), indexed.width()) != GIF_ERROR;
  // Saved now because closing frees gif. The map can be freed here since giflib keeps its own
  // copy.
  const int code = gif->Error;
  GifFreeMapObject(map);
  int close_err = 0;
  if (EGifCloseFile(gif, &close_err) == GIF_ERROR && ok) return codec::Bad("GIF", GifText(close_err));
  if (!ok) return codec::Bad("GIF", GifText(code));
  return out;
}

}  // namespace pqz
