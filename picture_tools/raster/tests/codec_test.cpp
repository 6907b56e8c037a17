// The format readers on files written by other programs at test time
// (ImageMagick, Pillow, libtiff's tools), compared with what those programs
// decode; the writers read back by them; every truncation and fixed-seed
// corruptions of small files.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "picture_fixtures.h"
#include "picture_tools/codecs.h"
#include "picture_tools/jpeg_codec.h"
#include "picture_tools/picture.h"

namespace {

using pqz::GraphicKind;
using pqz::PixelFormat;
using namespace pqztest;

const char* kConvert = "/usr/bin/convert";

// A source picture in two forms: pixels to compare with, and a PPM file that the external programs
// can read. Files made from it go into the same directory.
struct Written {
  std::string dir;
  std::string source_ppm;
  pqz::Bitmap source;
};

Written Source(const pqz::Bitmap& picture, const std::string& name) {
  Written w{TempDir(name), {}, picture};
  w.source_ppm = w.dir + "/source.ppm";
  WritePpm(picture, w.source_ppm);
  return w;
}

// What ImageMagick itself decodes from a file, as RGB.
pqz::Bitmap DecodedByImageMagick(const std::string& file, const std::string& dir) {
  // The [0] takes the first image of a file with several. The next call for the same directory
  // overwrites back.ppm, so the pixels are read before returning.
  const std::string ppm = dir + "/back.ppm";
  if (!Shell(std::string(kConvert) + " '" + file + "[0]' -auto-orient -alpha off -depth 8 PPM:'" + ppm + "'")) return pqz::Bitmap();
  return ReadPpm(ppm);
}

::testing::AssertionResult SameColors(const pqz::Bitmap& ours, const pqz::Bitmap& theirs, int tolerance) {
  if (ours.width() != theirs.width() || ours.height() != theirs.height())
    return ::testing::AssertionFailure() << "size " << ours.width() << "x" << ours.height() << " vs "
                                         << theirs.width() << "x" << theirs.height();
  const int d = MaxColorDiff(ours, theirs);
  if (d > tolerance) return ::testing::AssertionFailure() << "colours differ by up to " << d << " (PSNR " << Psnr(ours, theirs) << " dB)";
  return ::testing::AssertionSuccess();
}

// A JPEG is kept in its own object and gives its pixels through GetBitmap; the two stars open the
// result and then follow what it holds.
pqz::Bitmap Drawn(pqz::Picture& p) {
  if (p.kind() == GraphicKind::Jpeg) return **p.jpeg()->GetBitmap();
  return p.bitmap();
}

TEST(Codecs, FilesWrittenByImageMagick) {
  ASSERT_TRUE(Have(kConvert));
  // Odd sizes bring row padding into play. In a BMP, 41 pixels of 3 bytes make 123 bytes, padded
  // to 124, and 33 pixels of 4 bits make 17 bytes, padded to 20. A reader that forgot the padding
  // would skew the rows after the first.
  const Written sixteen = Source(SixteenColors(33, 19), "im16");
  const Written photo = Source(PhotoLike(41, 27), "imphoto");
  // The format is the one our reader must end up with, which need not be the file's own depth: the
  // 16-colour RLE bitmap is kept as Index8. The tolerance is above zero only for the two rows with
  // JPEG data, where two decoders may round differently.
  struct Case {
    const Written* src;
    const char* options;  // ImageMagick options before the output
    const char* out;      // output name with its format prefix
    PixelFormat format;   // what we keep
    int tolerance;
  } cases[] = {
      {&photo, "", "BMP3:a.bmp", PixelFormat::Rgb24, 0},
      {&photo, "", "BMP:v5.bmp", PixelFormat::Rgb24, 0},
      {&sixteen, "-type Palette", "BMP3:pal.bmp", PixelFormat::Index4, 0},
      {&sixteen, "-type Palette -compress RLE", "BMP3:rle.bmp", PixelFormat::Index8, 0},
      {&photo, "-colors 200 -type Palette -compress RLE", "BMP3:rle8.bmp", PixelFormat::Index8, 0},
      {&photo, "-monochrome", "BMP3:mono.bmp", PixelFormat::Index1, 0},
      {&photo, "", "PNG24:a.png", PixelFormat::Rgb24, 0},
      {&sixteen, "", "PNG8:p.png", PixelFormat::Index8, 0},
      {&photo, "-colorspace Gray", "PNG:g.png", PixelFormat::Gray8, 0},
      {&sixteen, "", "GIF:a.gif", PixelFormat::Index8, 0},
      {&sixteen, "-interlace GIF", "GIF:i.gif", PixelFormat::Index8, 0},
      {&photo, "-compress None", "TIFF:n.tif", PixelFormat::Rgb24, 0},
      {&photo, "-compress LZW", "TIFF:lzw.tif", PixelFormat::Rgb24, 0},
      {&photo, "-compress Zip", "TIFF:zip.tif", PixelFormat::Rgb24, 0},
      {&photo, "-compress RLE", "TIFF:pb.tif", PixelFormat::Rgb24, 0},
      {&photo, "-compress JPEG -quality 90", "TIFF:j.tif", PixelFormat::Rgb24, 3},
      {&photo, "-type Bilevel -compress Group4", "TIFF:g4.tif", PixelFormat::Index1, 0},
      {&sixteen, "-type Palette", "TIFF:pal.tif", PixelFormat::Index4, 0},
      {&photo, "-colorspace Gray -compress LZW", "TIFF:gray.tif", PixelFormat::Gray8, 0},
      {&photo, "-compress None", "TGA:n.tga", PixelFormat::Rgb24, 0},
      {&photo, "-compress RLE", "TGA:rle.tga", PixelFormat::Rgb24, 0},
      {&sixteen, "-type Palette -compress None", "TGA:pal.tga", PixelFormat::Index8, 0},
      {&photo, "", "PCX:a.pcx", PixelFormat::Rgb24, 0},
      {&sixteen, "-type Palette", "PCX:pal.pcx", PixelFormat::Index8, 0},
      {&photo, "-monochrome", "PCX:mono.pcx", PixelFormat::Rgb24, 0},
      {&photo, "-resize 32x32!", "ICO:a.ico", PixelFormat::Rgba32, 0},
      {&photo, "-colorspace CMYK -quality 95", "JPEG:cmyk.jpg", PixelFormat::Rgb24, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " " + c.out);
    // For BMP3:a.bmp the part after the colon becomes the file name, and the part up to it goes in
    // front of the quoted path. The prefix fixes the variant ImageMagick writes, while the
    // extension is what LoadFromFile goes by.
    const std::string out = c.src->dir + "/" + std::string(c.out).substr(std::string(c.out).find(':') + 1);
    ASSERT_TRUE(Shell(std::string(kConvert) + " '" + c.src->source_ppm + "' " + c.options + " " +
                    std::string(c.out).substr(0, std::string(c.out).find(':') + 1) + "'" + out + "'"));
    pqz::Picture p;
    auto st = p.LoadFromFile(out);
    ASSERT_TRUE(st) << st.error().message;
    // The format column is not looked at for a JPEG, whose pixels are not in the picture's decoded
    // bitmap.
    if (p.kind() != GraphicKind::Jpeg) {
      EXPECT_EQ(p.bitmap().format(), c.format);
    }
    // The reference is ImageMagick's reading of the same output file, not the source picture, so
    // colours lost by reducing to 200 colours, monochrome or CMYK are not held against the reader.
    EXPECT_TRUE(SameColors(Drawn(p), DecodedByImageMagick(out, c.src->dir), c.tolerance));
  }
}

TEST(Codecs, FilesWrittenByPillow) {
  const Written sixteen = Source(SixteenColors(35, 21), "pil16");
  const Written photo = Source(PhotoLike(43, 29), "pilphoto");
  // The arguments are source, output and mode. P reduces to 16 colours, 1 goes to black and white,
  // and RGBA gives pixel (1, 1) the colour 10, 20, 30 and alpha 0. Mode 1 also saves Pillow's own
  // reading as RGB, because the reduced picture no longer matches the source.
  const std::string script = R"(
import sys
from PIL import Image
src, out, mode = sys.argv[1], sys.argv[2], sys.argv[3]
im = Image.open(src)
if mode == 'P': im = im.convert('P', palette=Image.ADAPTIVE, colors=16)
if mode == '1': im = im.convert('1')
if mode == 'RGBA':
    im = im.convert('RGBA'); px = im.load(); px[1, 1] = (10, 20, 30, 0)
kw = {}
if out.endswith('.tif'): kw['compression'] = 'tiff_lzw'
if out.endswith('rle.tga'): kw['compression'] = 'tga_rle'
im.save(out, **kw)
if mode == '1': Image.open(out).convert('RGB').save(out + '.ppm')
)";
  struct Case {
    const Written* src;
    const char* name;
    const char* mode;
    PixelFormat format;
  } cases[] = {
      {&photo, "a.bmp", "RGB", PixelFormat::Rgb24},  {&sixteen, "p.bmp", "P", PixelFormat::Index8},
      {&photo, "a.pcx", "RGB", PixelFormat::Rgb24},  {&sixteen, "p.pcx", "P", PixelFormat::Index8},
      {&photo, "a.tga", "RGB", PixelFormat::Rgb24},  {&photo, "rle.tga", "RGB", PixelFormat::Rgb24},
      {&photo, "a.tif", "RGB", PixelFormat::Rgb24},  {&sixteen, "p.gif", "P", PixelFormat::Index8},
      {&photo, "a.png", "RGBA", PixelFormat::Rgba32}, {&photo, "m.pcx", "1", PixelFormat::Index1},
      {&photo, "m.bmp", "1", PixelFormat::Index1},   {&photo, "m.tif", "1", PixelFormat::Index1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = c.src->dir + "/" + c.name;
    ASSERT_TRUE(Python(script, {c.src->source_ppm, out, c.mode}));
    pqz::Picture p;
    auto st = p.LoadFromFile(out);
    ASSERT_TRUE(st) << st.error().message;
    EXPECT_EQ(p.bitmap().format(), c.format);
    if (std::string(c.mode) == "RGBA") {
      EXPECT_TRUE(p.transparent());
      // Row 1, pixel 1, at 4 bytes per pixel with alpha last, is byte 4 + 3. The first pixel of
      // row 0 must stay opaque.
      EXPECT_EQ(p.bitmap().Row(1)[4 + 3], 0) << "the see-through pixel";
      EXPECT_EQ(p.bitmap().Row(0)[3], 255);
    }
    // Pillow's palette reduction of 16 colours keeps them exactly.
    pqz::Bitmap expected = std::string(c.mode) == "1" ? ReadPpm(out + ".ppm") : c.src->source;
    // The same pixel sits at bytes 3 to 5 of the 3-byte source, and its colour must survive
    // although its alpha is 0. Since expected is a copy, the source shared with other cases is not
    // altered.
    if (std::string(c.mode) == "RGBA") expected.Row(1)[3] = 10, expected.Row(1)[4] = 20, expected.Row(1)[5] = 30;
    EXPECT_TRUE(SameColors(p.bitmap(), expected, 0));
  }
}

TEST(Codecs, TiffPagesFromTiffcp) {
  // The two pages differ in size, 20 x 10 and 12 x 9, so returning the wrong one cannot pass.
  // Pages count from 1: page 2 is tiffcp's second input, and page 3 of 2 must fail instead of
  // falling back to another page.
  const Written a = Source(PhotoLike(20, 10, 1), "pages");
  const pqz::Bitmap second = SixteenColors(12, 9);
  WritePpm(second, a.dir + "/b.ppm");
  ASSERT_TRUE(Shell(std::string(kConvert) + " '" + a.source_ppm + "' -compress LZW '" + a.dir + "/a.tif'"));
  ASSERT_TRUE(Shell(std::string(kConvert) + " '" + a.dir + "/b.ppm' -compress None '" + a.dir + "/b.tif'"));
  ASSERT_TRUE(Shell("/usr/bin/tiffcp '" + a.dir + "/a.tif' '" + a.dir + "/b.tif' '" + a.dir + "/ab.tif'"));
  const auto bytes = ReadBytes(a.dir + "/ab.tif");
  auto page = pqz::DecodeTiff(bytes.data(), bytes.size(), 2);
  ASSERT_TRUE(page) << page.error().message;
  EXPECT_EQ(page->page_count, 2);
  EXPECT_TRUE(SameColors(page->picture.bitmap, second, 0));
  EXPECT_FALSE(pqz::DecodeTiff(bytes.data(), bytes.size(), 3));
}

// What we write, read back by ImageMagick and by us.
TEST(Codecs, WritersReadBackByImageMagick) {
  const std::string dir = TempDir("writers");
  const pqz::Bitmap photo = PhotoLike(37, 23);
  auto indexed4 = pqz::Converted(SixteenColors(37, 23), PixelFormat::Index4);
  auto gray = pqz::Converted(photo, PixelFormat::Gray8);
  auto mono = pqz::Converted(photo, PixelFormat::Index1);
  // The table below dereferences all three results, so a failed conversion has to stop the test
  // here.
  ASSERT_TRUE(indexed4 && gray && mono);
  struct Case {
    const char* name;
    const pqz::Bitmap* bitmap;
    // The encoders in the table share this signature; EncodeTiff also takes options and has a test
    // of its own.
    plat::Result<pqz::Bytes> (*encode)(const pqz::Bitmap&);
    int tolerance;  // against the bitmap as written
  } cases[] = {
      {"rgb.bmp", &photo, pqz::EncodeBmp, 0},       {"i4.bmp", &*indexed4, pqz::EncodeBmp, 0},
      {"mono.bmp", &*mono, pqz::EncodeBmp, 0},      {"gray.bmp", &*gray, pqz::EncodeBmp, 0},
      {"rgb.tga", &photo, pqz::EncodeTga, 0},       {"i4.tga", &*indexed4, pqz::EncodeTga, 0},
      {"gray.tga", &*gray, pqz::EncodeTga, 0},      {"i4.gif", &*indexed4, pqz::EncodeGif, 0},
      {"rgb.gif", &photo, pqz::EncodeGif, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = c.encode(*c.bitmap);
    ASSERT_TRUE(bytes) << bytes.error().message;
    const std::string file = dir + "/" + c.name;
    WriteBytes(file, *bytes);
    pqz::Picture back;
    ASSERT_TRUE(back.LoadFromFile(file));
    // Our reading is compared with what was written, then ImageMagick's reading with ours at no
    // tolerance. The second holds for the photo GIF too, since the loss happens in writing and
    // both readers see the same file.
    EXPECT_TRUE(SameColors(back.bitmap(), *c.bitmap, c.tolerance));
    EXPECT_TRUE(SameColors(DecodedByImageMagick(file, dir), back.bitmap(), 0));
  }
  // The GIF writer's palette and error diffusion keep a photo close.
  auto gif = pqz::EncodeGif(photo);
  auto decoded = pqz::DecodeGif(gif->data(), gif->size());
  ASSERT_TRUE(decoded);
  EXPECT_LE(decoded->bitmap.palette().size(), 256u);
  // With a peak of 255, 30 dB is a root mean square error of about 8 levels. This bounds the
  // picture as a whole, while the 60 in the table bounds the worst single difference.
  EXPECT_GT(Psnr(decoded->bitmap, photo), 30.0);
}

TEST(Codecs, TiffWriterCompressionAndResolutionSeenByTiffinfo) {
  const std::string dir = TempDir("tiffw");
  const pqz::Bitmap photo = PhotoLike(64, 40);
  auto mono = pqz::Converted(photo, PixelFormat::Index1);
  auto pal = pqz::Converted(SixteenColors(64, 40), PixelFormat::Index8);
  // The scheme and dpi are looked for in tiffinfo's text, so another program confirms the tags;
  // format, dpi_x and colours are then checked through our own decoder.
  struct Case {
    const pqz::Bitmap* bitmap;
    pqz::TiffCompression compression;
    int dpi;
    const char* scheme;
    int tolerance;
  } cases[] = {
      {&photo, pqz::TiffCompression::Jpeg, 300, "Compression Scheme: JPEG", 40},
      {&*mono, pqz::TiffCompression::Group4, 200, "Compression Scheme: CCITT Group 4", 0},
      {&*pal, pqz::TiffCompression::PackBits, 96, "Compression Scheme: PackBits", 0},
      {&photo, pqz::TiffCompression::PackBits, 72, "Compression Scheme: PackBits", 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheme);
    pqz::TiffWriteOptions o;
    o.compression = c.compression;
    o.dpi = c.dpi;
    auto bytes = pqz::EncodeTiff(*c.bitmap, o);
    ASSERT_TRUE(bytes) << bytes.error().message;
    // Numbered names keep the two PackBits cases in separate files.
    const std::string file = dir + "/t" + std::to_string(++n) + ".tif";
    WriteBytes(file, *bytes);
    const std::string info = Output("/usr/bin/tiffinfo '" + file + "' 2>&1");
    EXPECT_NE(info.find(c.scheme), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: " + std::to_string(c.dpi) + ", " + std::to_string(c.dpi) + " pixels/inch"), std::string::npos) << info;
    auto page = pqz::DecodeTiff(bytes->data(), bytes->size(), 1);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->picture.bitmap.format(), c.bitmap->format());
    EXPECT_EQ(page->picture.dpi_x, c.dpi);
    EXPECT_TRUE(SameColors(page->picture.bitmap, *c.bitmap, c.tolerance));
  }
}

// Every decoder on every truncation of a small valid file and on corrupted
// copies: a clear error and the picture unchanged, or a picture within the
// limits; never a crash.
TEST(Codecs, TruncatedAndCorruptedFiles) {
  const Written w = Source(SixteenColors(21, 13), "hostile");
  const Written photo = Source(PhotoLike(19, 11), "hostilep");
  struct Case {
    const Written* src;
    const char* options;
    const char* out;
    GraphicKind kind;
  } cases[] = {
      {&photo, "", "BMP3:a.bmp", GraphicKind::Bitmap},
      {&w, "-type Palette -compress RLE", "BMP3:r.bmp", GraphicKind::Bitmap},
      {&photo, "", "PNG24:a.png", GraphicKind::Png},
      {&w, "-interlace GIF", "GIF:a.gif", GraphicKind::Gif},
      {&photo, "-compress LZW", "TIFF:a.tif", GraphicKind::Tiff},
      {&photo, "-type Bilevel -compress Group4", "TIFF:g.tif", GraphicKind::Tiff},
      {&photo, "-compress RLE", "TGA:a.tga", GraphicKind::Targa},
      {&w, "-type Palette", "PCX:a.pcx", GraphicKind::Pcx},
      {&photo, "-resize 16x16!", "ICO:a.ico", GraphicKind::Icon},
      {&photo, "-quality 80", "JPEG:a.jpg", GraphicKind::Jpeg},
      {&photo, "-colorspace CMYK", "JPEG:c.jpg", GraphicKind::Jpeg},
  };
  // One fixed-seed generator runs through all cases, so adding or reordering a case changes the
  // corruptions of those after it.
  std::mt19937 rng(20261217);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    const std::string name = std::string(c.out).substr(std::string(c.out).find(':') + 1);
    const std::string file = c.src->dir + "/" + name;
    ASSERT_TRUE(Shell(std::string(kConvert) + " '" + c.src->source_ppm + "' " + c.options + " " +
                    std::string(c.out).substr(0, std::string(c.out).find(':') + 1) + "'" + file + "'"));
    const std::vector<std::uint8_t> good = ReadBytes(file);
    // A small known picture is in place before each load. The byte 77 makes its contents, not just
    // its size, part of the comparison after a failure.
    pqz::Bitmap marker(3, 2, PixelFormat::Rgb24);
    marker.Row(1)[5] = 77;
    // A load may fail or succeed, since a changed pixel byte can leave a valid file. On failure
    // the marker must still be there, which holds because LoadGraphicFromBytes decodes before it
    // clears.
    auto check = [&](std::vector<std::uint8_t> bytes, const std::string& what) {
      pqz::Picture p;
      p.Assign(marker);
      auto st = p.LoadGraphicFromBytes(std::move(bytes), c.kind);
      if (!st) {
        EXPECT_FALSE(st.error().message.empty()) << what;
        EXPECT_EQ(p.kind(), GraphicKind::Bitmap) << what;
        EXPECT_EQ(p.bitmap(), marker) << what << ": the picture changed on a failed load";
        return;
      }
      EXPECT_GT(p.width(), 0) << what;
      EXPECT_LE(p.width(), pqz::kMaxSide) << what;
      if (p.kind() == GraphicKind::Jpeg) (void)p.jpeg()->GetBitmap();  // decoding must not crash either
    };
    // Lengths run from 0, the empty file, to one byte short of the whole.
    for (std::size_t n = 0; n < good.size(); ++n)
      check(std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)), "cut at " + std::to_string(n));
    for (int i = 0; i < 300; ++i) {
      std::vector<std::uint8_t> bad = good;
      // One to four bytes are overwritten. A position may be hit twice or get its old value back,
      // so a copy can even come out unchanged.
      const int flips = 1 + static_cast<int>(rng() % 4);
      for (int f = 0; f < flips; ++f) bad[rng() % bad.size()] = static_cast<std::uint8_t>(rng());
      check(std::move(bad), "corruption " + std::to_string(i));
    }
  }
}

TEST(Codecs, SizesPastTheLimitsAreRefusedBeforeAnyBuffer) {
  // A BMP header claiming 40000 x 10 and one claiming 20000 x 20000.
  const std::int32_t sizes[][2] = {{40000, 10}, {20000, 20000}};
  for (const auto& size : sizes) {
    // Just the two headers, 14 + 40 = 54 bytes, with no pixel data. Width and height go in at 18
    // and 22 in the machine's byte order, which has to be little-endian to match the format.
    std::vector<std::uint8_t> bmp(54, 0);
    bmp[0] = 'B', bmp[1] = 'M', bmp[10] = 54, bmp[14] = 40, bmp[26] = 1, bmp[28] = 24;
    const std::int32_t w = size[0], h = size[1];
    std::memcpy(&bmp[18], &w, 4);
    std::memcpy(&bmp[22], &h, 4);
    auto r = pqz::DecodeBmp(bmp.data(), bmp.size());
    ASSERT_FALSE(r);
    // With no pixels in the file, a complaint about missing data would mean the size check came
    // too late, so the text must name the size.
    EXPECT_NE(r.error().message.find(std::to_string(w) + " x " + std::to_string(h)), std::string::npos) << r.error().message;
  }
  pqz::Bitmap b;
  // A width of 32768 is one too many, as 32767 passes below. 30000 x 30000 has both sides under
  // that but 900 million pixels, so the total is limited as well.
  EXPECT_FALSE(b.Create(32768, 1, PixelFormat::Gray8));
  EXPECT_FALSE(b.Create(30000, 30000, PixelFormat::Gray8));
  EXPECT_TRUE(b.Create(32767, 2, PixelFormat::Index1));
}

TEST(Bitmaps, FormatsConversionsAndKeepingTheTopLeft) {
  pqz::Bitmap b(10, 3, PixelFormat::Index4);
  b.set_palette(Colors16());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 10; ++x) b.SetIndex(x, y, (x + y) % 16);
  // 10 pixels of 4 bits fill 5 bytes; rows in memory are not padded to 4 bytes as in a BMP file.
  // Pixel (9, 2) holds (9 + 2) % 16 = 11.
  EXPECT_EQ(b.stride(), 5u);
  EXPECT_EQ(b.IndexAt(9, 2), 11);
  auto rgb = pqz::Converted(b, PixelFormat::Rgb24);
  ASSERT_TRUE(rgb);
  EXPECT_EQ(rgb->ColorAt(9, 2), Colors16()[11]);
  // The way back from RGB has to build a palette; the 12 indices used, 0 to 11, fit easily in 256
  // entries. Widening Index4 to Index8 directly, further down, must keep each index instead.
  auto back = pqz::Converted(*rgb, PixelFormat::Index8);
  ASSERT_TRUE(back);
  EXPECT_EQ(MaxColorDiff(*back, b), 0) << "few colours come back exactly";
  auto i8 = pqz::Converted(b, PixelFormat::Index8);
  EXPECT_EQ(i8->IndexAt(9, 2), 11) << "indices and palette kept";

  pqz::Bitmap m(13, 4, PixelFormat::Index1);
  m.set_palette(pqz::BlackWhitePalette());
  m.SetIndex(12, 3, 1);
  m.SetIndex(0, 0, 1);
  // Shrinking cuts off pixel (12, 3) and keeps (0, 0). Growing again to 20 x 5 must not bring the
  // old bit back.
  ASSERT_TRUE(m.ResizeKeep(9, 2));
  EXPECT_EQ(m.width(), 9);
  EXPECT_EQ(m.IndexAt(0, 0), 1);
  ASSERT_TRUE(m.ResizeKeep(20, 5));
  EXPECT_EQ(m.IndexAt(0, 0), 1);
  EXPECT_EQ(m.IndexAt(12, 3), 0) << "a cut pixel does not come back";
  EXPECT_EQ(m.palette(), pqz::BlackWhitePalette());
}

}  // namespace
