// TIFF files on libtiff, read from and written to memory through libtiff's
// client procedures. Errors and warnings come to per-file handlers that keep
// the first message; libtiff's global handlers are silenced once, so nothing
// prints.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <tiffio.h>

#include "byte_reader.h"
#include "picture_tools/codecs.h"

namespace pqz {
namespace {

// The handle libtiff passes back to each client procedure below. A non-null out means writing,
// otherwise in and in_size are used. It owns neither buffer, and it must outlive the TIFF opened
// on it, because closing can still call these procedures.
struct MemFile {
  const std::uint8_t* in = nullptr;  // reading
  std::size_t in_size = 0;
  Bytes* out = nullptr;               // writing
  // May lie beyond the end after a seek: a read there returns 0 bytes, a write first grows the
  // buffer.
  std::uint64_t pos = 0;
  char message[256] = {};
  std::size_t size() const { return out ? out->size() : in_size; }
};

extern "C" tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n) {
  auto* f = static_cast<MemFile*>(h);
  // A file being written can be read back as well, from the bytes stored so far.
  const std::uint8_t* base = f->out ? f->out->data() : f->in;
  if (n <= 0 || f->pos >= f->size()) return 0;
  // Near the end the count is shortened: with 10 bytes left, a request for 16 copies 10 and
  // returns 10, and libtiff sees the shortfall from the count.
  const std::size_t count = std::min<std::uint64_t>(static_cast<std::uint64_t>(n), f->size() - f->pos);
  std::memcpy(buf, base + f->pos, count);
  f->pos += count;
  return static_cast<tmsize_t>(count);
}

extern "C" tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t n) {
  auto* f = static_cast<MemFile*>(h);
  if (!f->out || n < 0) return -1;
  // libtiff is C code, so an exception must not travel through it; running out of memory becomes
  // the -1 of a failed write.
  try {
    // Grows only when the write passes the end. With 100 bytes stored, 4 bytes written at position
    // 4 replace bytes 4 to 7 and the size stays 100, which lets libtiff go back and patch offsets.
    if (f->pos + static_cast<std::uint64_t>(n) > f->out->size()) f->out->resize(f->pos + static_cast<std::uint64_t>(n));
  } catch (...) {
    return -1;
  }
  std::memcpy(f->out->data() + f->pos, buf, static_cast<std::size_t>(n));
  f->pos += static_cast<std::uint64_t>(n);
  return n;
}

extern "C" toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemFile*>(h);
  std::uint64_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->size() : 0;
  // The offset is unsigned, and a negative one arrives wrapped round. The sum wraps back, so
  // SEEK_END with -10 still gives size - 10.
  f->pos = base + off;
  return f->pos;
}

// There is nothing to close, as the buffers belong to the caller.
extern "C" int MemClose(thandle_t) { return 0; }
extern "C" toff_t MemSize(thandle_t h) { return static_cast<MemFile*>(h)->size(); }
// Returning 0 says that the file cannot be mapped, so libtiff gets its data through MemRead.
extern "C" int MemMap(thandle_t, void**, toff_t*) { return 0; }
extern "C" void MemUnmap(thandle_t, void*, toff_t) {}

extern "C" int KeepError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* f = static_cast<MemFile*>(user);
  // Later errors are often consequences of the first, so that one is kept. Both buffers have fixed
  // sizes, and a long text is cut short.
  if (!f->message[0]) {
    char text[200];
    std::vsnprintf(text, sizeof text, fmt, ap);
    std::snprintf(f->message, sizeof f->message, "%s%s%s", module ? module : "", module ? ": " : "", text);
  }
  // A non-zero result marks the error as handled, and libtiff does not go on to its global
  // handler.
  return 1;
}
extern "C" int DropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

void SilenceGlobalHandlers() {
  static std::once_flag once;
  // The global handlers are shared by the whole process, so they are set once even when several
  // threads open files.
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

// Returns null on failure, with the reason in f->message if libtiff gave one. The handlers go in
// through the options, before opening, so that errors in the header are caught too.
TIFF* Open(MemFile* f, const char* mode) {
  SilenceGlobalHandlers();
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  if (!opts) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(opts, KeepError, f);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, DropWarning, f);
  TIFF* t = TIFFClientOpenExt("picture", mode, f, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap, opts);
  // The options are needed only during the open call; the TIFF keeps its own copy of the handlers.
  TIFFOpenOptionsFree(opts);
  return t;
}

struct Closer {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, Closer>;

// Joins the caller's text with libtiff's own message when there is one, as in "row 7 unreadable:
// ...", so callers need not look at the message first.
plat::Error Failed(const MemFile& f, const std::string& what) {
  return codec::Bad("TIFF", f.message[0] ? what + ": " + f.message : what);
}

void ReadResolution(TIFF* t, Decoded* out) {
  float x = 0, y = 0;
  std::uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
  // Resolution per centimetre is turned into dots per inch: 118.11 * 2.54 is about 300. A missing
  // or zero value leaves the dpi already in the result.
  const double k = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
  if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &x) && x > 0) out->dpi_x = x * k;
  if (TIFFGetField(t, TIFFTAG_YRESOLUTION, &y) && y > 0) out->dpi_y = y * k;
}

// Reads 1, 4 and 8-bit single-sample strips scan line by scan line.
plat::Status ReadIndexed(TIFF* t, MemFile& f, int bps, std::uint16_t photometric, TiffPage* page) {
  Bitmap& bm = page->picture.bitmap;
  const int w = bm.width(), h = bm.height();
  const tmsize_t line = TIFFScanlineSize(t);
  // The copy below takes stride() bytes from the line buffer, which must therefore be at least
  // that long.
  if (line < static_cast<tmsize_t>(bm.stride())) return Failed(f, "scan lines shorter than the picture");
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(line));
  const bool invert = photometric == PHOTOMETRIC_MINISWHITE;
  // Rows are read in order from the top, because compressed strips can only be unpacked from their
  // start.
  for (int y = 0; y < h; ++y) {
    if (TIFFReadScanline(t, buf.data(), static_cast<std::uint32_t>(y), 0) < 0) return Failed(f, "row " + std::to_string(y) + " unreadable");
    std::uint8_t* o = bm.Row(y);
    std::memcpy(o, buf.data(), bm.stride());
    // With MINISWHITE, 0 is white. Flipping all bits turns the values round at each depth: an
    // 8-bit 0 becomes 255, and a byte with the 4-bit pair 0, 15 becomes 15, 0. The black-first
    // palettes and Gray8 then fit.
    if (invert)
      for (std::size_t i = 0; i < bm.stride(); ++i) o[i] = static_cast<std::uint8_t>(~o[i]);
  }
  (void)w;
  (void)bps;
  return {};
}

}  // namespace

plat::Result<TiffPage> DecodeTiff(const std::uint8_t* data, std::size_t size, int page_number) {
  if (!data || size < 8 || !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M')))
    return codec::Bad("TIFF", "no TIFF byte-order mark");
  // Declared before the TiffPtr so that it is destroyed after it; each early return closes the
  // TIFF while this is still alive.
  MemFile f;
  f.in = data;
  f.in_size = size;
  // The "m" turns off memory mapping.
  TiffPtr t(Open(&f, "rm"));
  if (!t) return Failed(f, "not a readable TIFF file");
  TiffPage page;
  page.page_count = TIFFNumberOfDirectories(t.get());
  if (page_number < 1 || page_number > page.page_count)
    return codec::Bad("TIFF", "page " + std::to_string(page_number) + " of " + std::to_string(page.page_count));
  // Pages count from 1 for the caller and from 0 in libtiff. The tags read below belong to the
  // directory chosen here.
  if (!TIFFSetDirectory(t.get(), static_cast<tdir_t>(page_number - 1))) return Failed(f, "page " + std::to_string(page_number) + " unreadable");
  std::uint32_t w = 0, h = 0;
  std::uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
  if (!TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &h))
    return Failed(f, "no picture size");
  // Comes before the casts to int and before any pixel memory is taken.
  PLAT_TRY(CheckPictureSize(w, h, "TIFF"));
  // The Defaulted calls supply the TIFF default when a tag is absent. Photometric has no such
  // default in libtiff, so it is given one by hand.
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_PLANARCONFIG, &planar);
  if (!TIFFGetField(t.get(), TIFFTAG_PHOTOMETRIC, &photometric)) photometric = PHOTOMETRIC_MINISWHITE;
  ReadResolution(t.get(), &page.picture);
  Bitmap& bm = page.picture.bitmap;
  const bool gray = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  // The scan line calls do not work on tiled files, so those go to the RGBA reader even when they
  // have a single sample.
  const bool single = spp == 1 && !TIFFIsTiled(t.get());
  if (single && bps == 1 && gray) {
    PLAT_TRY(bm.Create(static_cast<int>(w), static_cast<int>(h), PixelFormat::Index1));
    // Bit 0 is black once MINISWHITE rows are inverted.
    bm.set_palette(BlackWhitePalette());
    page.format = kTiffBlackWhite;
    PLAT_TRY(ReadIndexed(t.get(), f, 1, photometric, &page));
    return page;
  }
  if (single && (bps == 4 || bps == 8) && (gray || photometric == PHOTOMETRIC_PALETTE)) {
    const bool four = bps == 4;
    PLAT_TRY(bm.Create(static_cast<int>(w), static_cast<int>(h),
                       four ? PixelFormat::Index4 : (gray ? PixelFormat::Gray8 : PixelFormat::Index8)));
    if (gray) {
      // There is no 4-bit gray format here, so such a picture becomes Index4 with 16 grays; 8-bit
      // gray needs no palette.
      if (four) bm.set_palette(GrayPalette(16));
      page.format = four ? kTiffGray4 : kTiffGray8;
    } else {
      // These will point into memory that libtiff owns, so the colours are copied out and nothing
      // is freed.
      std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
      if (!TIFFGetField(t.get(), TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b) return Failed(f, "palette picture without a colour map");
      Palette p(std::size_t{1} << bps);
      // Colour map values have 16 bits and the high byte is kept: 65535 becomes 255, 32896 becomes
      // 128.
      for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = Rgb{static_cast<std::uint8_t>(r[i] >> 8), static_cast<std::uint8_t>(g[i] >> 8), static_cast<std::uint8_t>(b[i] >> 8)};
      bm.set_palette(std::move(p));
      page.format = four ? kTiffPalette4 : kTiffPalette8;
    }
    // For palette pictures MINISBLACK is passed to switch the inversion off; flipped indexes would
    // pick the wrong colours.
    PLAT_TRY(ReadIndexed(t.get(), f, bps, gray ? photometric : PHOTOMETRIC_MINISBLACK, &page));
    return page;
  }
  // Everything else through the RGBA reader, which handles tiles, planes,
  // YCbCr, CMYK, 16-bit samples and the rest.
  std::uint16_t extra_count = 0;
  std::uint16_t* extra = nullptr;
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
  // Only the first extra sample is looked at; one of an unspecified kind does not count as alpha
  // and gives an Rgb24 picture.
  const bool alpha = extra_count > 0 && extra && (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA);
  char why[1024] = {};
  // Asks whether the RGBA reader can take this layout before memory is spent on it, and gets the
  // reason if it cannot.
  if (!TIFFRGBAImageOK(t.get(), why)) return codec::Bad("TIFF", why);
  std::vector<std::uint32_t> raster;
  try {
    raster.resize(static_cast<std::size_t>(w) * h);
  } catch (const std::bad_alloc&) {
    return plat::MakeError(ERROR_NOT_ENOUGH_MEMORY, "TIFF: " + std::to_string(w) + " x " + std::to_string(h) + " does not fit in memory");
  }
  // The rows come out top first whatever orientation the file has. The final 0 lets libtiff go on
  // after a damaged part instead of stopping there.
  if (!TIFFReadRGBAImageOriented(t.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 0))
    return Failed(f, "pixels unreadable");
  PLAT_TRY(bm.Create(static_cast<int>(w), static_cast<int>(h), alpha ? PixelFormat::Rgba32 : PixelFormat::Rgb24));
  page.picture.has_alpha = alpha;
  page.format = kTiffTrueColor;
  const int op = alpha ? 4 : 3;
  for (std::uint32_t y = 0; y < h; ++y) {
    std::uint8_t* o = bm.Row(static_cast<int>(y));
    const std::uint32_t* s = raster.data() + static_cast<std::size_t>(y) * w;
    for (std::uint32_t x = 0; x < w; ++x, o += op) {
      // Each raster value packs four channels into 32 bits; libtiff's macros pick them out by
      // shifting, so byte order does not matter.
      o[0] = static_cast<std::uint8_t>(TIFFGetR(s[x]));
      o[1] = static_cast<std::uint8_t>(TIFFGetG(s[x]));
      o[2] = static_cast<std::uint8_t>(TIFFGetB(s[x]));
      if (alpha) o[3] = static_cast<std::uint8_t>(TIFFGetA(s[x]));
    }
  }
  return page;
}

plat::Result<Bytes> EncodeTiff(const Bitmap& source, const TiffWriteOptions& options) {
  if (source.empty()) return plat::MakeError(ERROR_INVALID_PARAMETER, "TIFF: the bitmap is empty");
  Bitmap bm;
  PixelFormat want = source.format();
  switch (options.compression) {
    // Group 4 codes black and white only, so other sources are reduced to 1 bit. For JPEG,
    // palettes are resolved and alpha is dropped, leaving gray or RGB.
    case TiffCompression::Group4: want = PixelFormat::Index1; break;
    case TiffCompression::Jpeg:
      want = source.format() == PixelFormat::Gray8 ? PixelFormat::Gray8 : PixelFormat::Rgb24;
      break;
    default:
      if (source.format() == PixelFormat::Index1 && source.palette().size() < 2) want = PixelFormat::Index8;
      break;
  }
  auto c = Converted(source, want);
  if (!c) return c.take_error();
  bm = std::move(c.value());
  const int w = bm.width(), h = bm.height();

  Bytes out;
  // The order out, f, t matters: t is destroyed first, and closing it may still write through f
  // into out.
  MemFile f;
  f.out = &out;
  TiffPtr t(Open(&f, "w"));
  if (!t) return Failed(f, "cannot start writing");
  TIFF* tf = t.get();
  TIFFSetField(tf, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(w));
  TIFFSetField(tf, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(h));
  TIFFSetField(tf, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tf, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tf, TIFFTAG_XRESOLUTION, static_cast<float>(options.dpi));
  TIFFSetField(tf, TIFFTAG_YRESOLUTION, static_cast<float>(options.dpi));
  TIFFSetField(tf, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  const int bps = bm.format() == PixelFormat::Index1 ? 1 : bm.format() == PixelFormat::Index4 ? 4 : 8;
  const int spp = bm.format() == PixelFormat::Rgb24 ? 3 : bm.format() == PixelFormat::Rgba32 ? 4 : 1;
  TIFFSetField(tf, TIFFTAG_BITSPERSAMPLE, bps);
  TIFFSetField(tf, TIFFTAG_SAMPLESPERPIXEL, spp);
  std::uint16_t compression = COMPRESSION_NONE;
  switch (options.compression) {
    case TiffCompression::None: break;
    case TiffCompression::PackBits: compression = COMPRESSION_PACKBITS; break;
    case TiffCompression::Group4: compression = COMPRESSION_CCITTFAX4; break;
    case TiffCompression::Jpeg: compression = COMPRESSION_JPEG; break;
  }
  // Comes before the JPEG colour mode and quality below, which are tags of the JPEG coder and
  // exist only once it has been chosen.
  TIFFSetField(tf, TIFFTAG_COMPRESSION, compression);
  // A 1-bit row is written with bit 1 for black (MINISWHITE), as fax coders expect.
  bool invert_bits = false;
  std::vector<std::uint16_t> cmap;
  if (bm.format() == PixelFormat::Index1) {
    const Palette& p = bm.palette();
    // Decides by brightness whether index 0 is the dark one; a missing second colour counts as
    // white. With black, white the result is true, and a row byte 0xF0 is written as 0x0F.
    const bool zero_is_black = p.empty() || Luma(p[0].r, p[0].g, p[0].b) < Luma(p.size() > 1 ? p[1].r : 255, p.size() > 1 ? p[1].g : 255, p.size() > 1 ? p[1].b : 255);
    TIFFSetField(tf, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    invert_bits = zero_is_black;
  } else if (bm.format() == PixelFormat::Gray8) {
    TIFFSetField(tf, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  } else if (IsIndexed(bm.format())) {
    TIFFSetField(tf, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    const std::size_t n = std::size_t{1} << bps;
    // TIFF wants a full map for the depth, all reds, then greens, then blues. A 4-bit picture
    // needs 3 * 16 values; entries the palette lacks stay 0.
    cmap.assign(3 * n, 0);
    for (std::size_t i = 0; i < n && i < bm.palette().size(); ++i) {
      // Multiplying by 257 spreads 0..255 over 0..65535: 255 gives 65535, 128 gives 32896, whose
      // high byte is 128 again when DecodeTiff reads it.
      cmap[i] = static_cast<std::uint16_t>(bm.palette()[i].r * 257);
      cmap[n + i] = static_cast<std::uint16_t>(bm.palette()[i].g * 257);
      cmap[2 * n + i] = static_cast<std::uint16_t>(bm.palette()[i].b * 257);
    }
    TIFFSetField(tf, TIFFTAG_COLORMAP, cmap.data(), cmap.data() + n, cmap.data() + 2 * n);
  } else if (compression == COMPRESSION_JPEG) {
    TIFFSetField(tf, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    // Rows are handed over as RGB and the JPEG coder makes the YCbCr itself; without this, the
    // rows would have to be YCbCr already.
    TIFFSetField(tf, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  } else {
    TIFFSetField(tf, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    if (spp == 4) {
      // Says that the colours are not multiplied by alpha.
      const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
      TIFFSetField(tf, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
  }
  if (compression == COMPRESSION_JPEG) TIFFSetField(tf, TIFFTAG_JPEGQUALITY, std::clamp(options.jpeg_quality, 1, 100));
  // JPEG strips must hold whole 16-row blocks.
  const std::uint32_t rows = compression == COMPRESSION_JPEG ? 16 * std::max<std::uint32_t>(1, TIFFDefaultStripSize(tf, 0) / 16)
                                                             : TIFFDefaultStripSize(tf, 0);
  // For JPEG the default is rounded down to a multiple of 16, so 50 rows become 48, and a default
  // under 16 becomes 16. The default depends on the row size, so the size and sample tags are set
  // earlier.
  TIFFSetField(tf, TIFFTAG_ROWSPERSTRIP, rows);
  std::vector<std::uint8_t> line(bm.stride());
  for (int y = 0; y < h; ++y) {
    std::memcpy(line.data(), bm.Row(y), line.size());
    if (invert_bits)
      for (auto& b : line) b = static_cast<std::uint8_t>(~b);
    if (TIFFWriteScanline(tf, line.data(), static_cast<std::uint32_t>(y), 0) < 0) return Failed(f, "row " + std::to_string(y) + " not written");
  }
  // Writes out what is left of the last strip, then the tags.
  if (!TIFFWriteDirectory(tf)) return Failed(f, "directory not written");
  // Closing can still write, so it has to happen before out is returned. TIFFClose reports no
  // result, which leaves the stored message as the sign of a failure there.
  t.reset();
  if (f.message[0]) return Failed(f, "writing failed");
  return out;
}

}  // namespace pqz
