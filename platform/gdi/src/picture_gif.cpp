// GIF pictures on giflib: the first image, drawn on the logical screen at its
// offset, read record by record (never the whole file at once). Pixels of
// the transparent index, and the screen outside the image, stay transparent.
#include <gif_lib.h>
#include <algorithm>
#include <cstring>
#include <vector>
#include "picture_codecs.h"

namespace plat::gdi::codec {
namespace {

// Decodes the first image of a GIF held in memory into a 32-bit canvas. giflib pulls its bytes
// through GifRead, which moves a cursor in Source, while DecodeGif steps over extension records,
// noting the transparent index, until an image descriptor appears. It then sizes the canvas from
// the logical screen and stores the image row by row. The Source must outlive the giflib handle
// that points to it, and Closer frees that handle on each way out.
struct Source {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

int GifRead(GifFileType* gif, GifByteType* out, int n) {
  auto* s = static_cast<Source*>(gif->UserData);
  if (n <= 0) return 0;
  // pos never passes size, so the subtraction cannot wrap. Near the end fewer than n bytes are
  // copied, and giflib takes the short count as a read error.
  std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), s->size - s->pos);
  std::memcpy(out, s->data + s->pos, take);
  s->pos += take;
  return static_cast<int>(take);
}

struct Closer {
  void operator()(GifFileType* g) const {
    int err = 0;
    DGifCloseFile(g, &err);
  }
};

Error Bad(std::size_t size, const std::string& why) {
  return MakeError(ERROR_INVALID_DATA, "GIF picture of " + std::to_string(size) + " bytes: " + why);
}
Error Bad(std::size_t size, int gif_error) {
  // GifErrorString returns null for a code it does not know; the number is shown then.
  const char* text = GifErrorString(gif_error);
  return Bad(size, text ? text : "error " + std::to_string(gif_error));
}

}  // namespace

Result<Decoded> DecodeGif(const std::uint8_t* data, std::size_t size) {
  Source src{data, size, 0};
  int err = 0;
  std::unique_ptr<GifFileType, Closer> gif(DGifOpen(&src, GifRead, &err));
  if (!gif) return Bad(size, err);
  // This value matches no pixel, since indices run from 0 to 255.
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return Bad(size, gif->Error);
    if (type == TERMINATE_RECORD_TYPE) return Bad(size, "no image before the trailer");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) return Bad(size, gif->Error);
      // ext[0] counts the data bytes that start at ext + 1, and a control block has four. A later
      // control block before the image replaces the index.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      // The sub-blocks must be read until ext becomes null, or the next record type would be read
      // from the middle of this extension.
      while (ext) {
        if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) return Bad(size, gif->Error);
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) return Bad(size, "unknown block");
    break;
  }
  if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return Bad(size, gif->Error);
  const GifImageDesc& im = gif->Image;
  // NewCanvas checks only the screen, which can differ from the image; this check bounds the row
  // list and the line buffer.
  if (im.Width <= 0 || im.Height <= 0 || im.Width > Picture::kMaxSide || im.Height > Picture::kMaxSide ||
      static_cast<std::uint64_t>(im.Width) * static_cast<std::uint64_t>(im.Height) > Picture::kMaxPixels)
    return Bad(size, "image of " + std::to_string(im.Width) + " x " + std::to_string(im.Height) +
                         " pixels is empty or too large");
  const ColorMapObject* map = im.ColorMap ? im.ColorMap : gif->SColorMap;
  if (!map || map->ColorCount <= 0) return Bad(size, "no colour table for the first image");
  // A screen of size 0 takes the image's extent, as viewers do.
  std::int64_t sw = gif->SWidth > 0 ? gif->SWidth : std::int64_t{im.Left} + im.Width;
  std::int64_t sh = gif->SHeight > 0 ? gif->SHeight : std::int64_t{im.Top} + im.Height;
  auto canvas = NewCanvas(sw, sh, "GIF");
  if (!canvas) return canvas.take_error();
  PixelView& v = canvas->view;

  // Interlaced images arrive in four passes of rows.
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(im.Height));
  if (im.Interlace) {
    // For 10 rows the order is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p)
      for (int y = kStart[p]; y < im.Height; y += kStep[p]) order.push_back(y);
  } else {
    for (int y = 0; y < im.Height; ++y) order.push_back(y);
  }
  std::vector<GifPixelType> line(static_cast<std::size_t>(im.Width));
  std::uint64_t opaque = 0;
  for (int y : order) {
    if (DGifGetLine(gif.get(), line.data(), im.Width) == GIF_ERROR) return Bad(size, gif->Error);
    int cy = im.Top + y;
    // Rows off the screen are skipped only after they are read, which keeps the decoder in step
    // with the data.
    if (cy < 0 || cy >= v.height) continue;
    std::uint8_t* row = v.row(cy);
    for (int x = 0; x < im.Width; ++x) {
      int cx = im.Left + x;
      if (cx < 0 || cx >= v.width) continue;
      int idx = line[static_cast<std::size_t>(x)];
      if (idx == transparent) continue;
      // An index past the table's end shows its first colour.
      const GifColorType& c = map->Colors[idx < map->ColorCount ? idx : 0];
      std::uint8_t* p = row + 4 * cx;
      p[0] = c.Blue;
      p[1] = c.Green;
      p[2] = c.Red;
      p[3] = 255;
      ++opaque;
    }
  }
  // Each canvas pixel is written at most once, so the count reaches the full area only when
  // nothing stayed transparent. An opaque 10 x 10 image on a 12 x 10 screen writes 100 of 120
  // pixels and so has alpha.
  bool alpha = opaque != static_cast<std::uint64_t>(v.width) * static_cast<std::uint64_t>(v.height);
  Decoded d{std::move(*canvas), alpha};
  return d;
}

}  // namespace plat::gdi::codec
