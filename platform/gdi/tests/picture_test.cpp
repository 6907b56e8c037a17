// The picture object on files written by other programs at test time
// (Pillow through Debian's python3, ImageMagick's convert, gifsicle), the
// HIMETRIC drawing rules, the OLE stand-ins, and cut and damaged files.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>
#include "gdi_test_util.h"
#include "plat/picture.h"
#include "qmz_outside_tools.h"

namespace {

using plat::gdi::Picture;
using plat::gdi::PictureFormat;
using gdi_test::Surface;

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The fixtures, written once per test program by the other programs.
const std::string& FixtureDir() {
  static const std::string dir = [] {
    std::string d = std::filesystem::temp_directory_path() / ("qmzpic" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    const char* script = R"PY(
import sys
from PIL import Image
d = sys.argv[1]
# 8 x 6: red left half, green right half, a blue bottom row.
im = Image.new('RGB', (8, 6), (255, 0, 0))
for y in range(6):
    for x in range(4, 8):
        im.putpixel((x, y), (0, 255, 0))
for x in range(8):
    im.putpixel((x, 5), (0, 0, 255))
im.save(d + '/rgb.png')
im.save(d + '/rgb.ppm')
im.convert('L').save(d + '/gray.jpg', quality=95)
im.convert('CMYK').save(d + '/cmyk.jpg', quality=95)
a = Image.new('RGBA', (4, 2), (255, 255, 255, 255))
a.putpixel((1, 0), (200, 100, 50, 128))
a.putpixel((2, 0), (10, 20, 30, 0))
a.save(d + '/rgba.png')
p = Image.new('P', (4, 4), 0)
p.putpalette([0, 0, 0, 250, 10, 10, 10, 10, 250] + [0] * 759)
for x in range(4):
    p.putpixel((x, 1), 1)
    p.putpixel((x, 2), 2)
p.save(d + '/trans.gif', transparency=0)
p.save(d + '/pal.png', transparency=0)
f2 = p.copy()
for x in range(4):
    f2.putpixel((x, 0), 2)
p.save(d + '/two.gif', save_all=True, append_images=[f2], duration=[70, 100], transparency=0, loop=0)
)PY";
    std::string py = d + "/make.py";
    std::ofstream(py) << script;
    auto r = qmz_test::RunCommand(std::string(qmz_test::kDebianPython) + " " + qmz_test::ShellQuote(py) + " " +
                                  qmz_test::ShellQuote(d));
    EXPECT_EQ(r.status, 0) << r.err;
    auto sh = [&](const std::string& cmd) {
      auto o = qmz_test::RunCommand(cmd);
      EXPECT_EQ(o.status, 0) << cmd << ": " << o.err;
    };
    sh("/usr/bin/convert " + d + "/rgb.ppm -quality 95 " + d + "/rgb.jpg");
    sh("/usr/bin/convert " + d + "/rgb.ppm BMP3:" + d + "/rgb.bmp");
    // A 4 x 3 blue image at (3, 2) of a 10 x 8 screen.
    sh("/usr/bin/convert -size 4x3 xc:blue -repage 10x8+3+2 " + d + "/offset.gif");
    sh("/usr/bin/gifsicle --interlace " + d + "/trans.gif -o " + d + "/interlaced.gif");
    return d;
  }();
  return dir;
}

std::vector<std::uint8_t> Fixture(const std::string& name) {
  auto b = ReadAll(FixtureDir() + "/" + name);
  EXPECT_FALSE(b.empty()) << "fixture " << name << " was not written";
  return b;
}

std::shared_ptr<const Picture> Load(const std::string& name) {
  auto b = Fixture(name);
  auto p = Picture::Decode(b.data(), b.size());
  EXPECT_TRUE(p.ok()) << name << ": " << (p.ok() ? "" : p.error().message);
  return p.ok() ? *p : nullptr;
}

// Channel distance for lossy formats.
bool Near(COLORREF a, COLORREF b, int tol) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tol && std::abs(GetGValue(a) - GetGValue(b)) <= tol &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tol;
}

// What a picture shows drawn at its own size over a grey background.
COLORREF Shown(const Picture& p, int x, int y) {
  Surface s(p.width(), p.height());
  s.Fill(RGB(128, 128, 128));
  EXPECT_TRUE(p.Draw(s.dc(), 0, 0, p.width(), p.height()));
  return s.At(x, y);
}

TEST(Picture, FilesOfOtherProgramsDecode) {
  const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0), blue = RGB(0, 0, 255);
  struct Case {
    std::string file;
    PictureFormat format;
    int tol;  // lossy formats differ a little
    bool gray;
  } cases[] = {
      {"rgb.png", PictureFormat::kPng, 0, false},   {"rgb.bmp", PictureFormat::kBmp, 0, false},
      {"rgb.jpg", PictureFormat::kJpeg, 40, false}, {"cmyk.jpg", PictureFormat::kJpeg, 40, false},
      {"gray.jpg", PictureFormat::kJpeg, 40, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto p = Load(c.file);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->format(), c.format);
    EXPECT_EQ(p->width(), 8);
    EXPECT_EQ(p->height(), 6);
    EXPECT_FALSE(p->has_alpha());
    auto want = [&](COLORREF col) {
      if (!c.gray) return col;
      int l = (GetRValue(col) * 299 + GetGValue(col) * 587 + GetBValue(col) * 114) / 1000;
      return RGB(l, l, l);
    };
    EXPECT_TRUE(Near(Shown(*p, 1, 1), want(red), c.tol)) << std::hex << Shown(*p, 1, 1);
    EXPECT_TRUE(Near(Shown(*p, 6, 2), want(green), c.tol)) << std::hex << Shown(*p, 6, 2);
    EXPECT_TRUE(Near(Shown(*p, 3, 5), want(blue), c.tol + 20)) << std::hex << Shown(*p, 3, 5);
  }
}

TEST(Picture, TransparencyAndAlphaAreKept) {
  const COLORREF grey = RGB(128, 128, 128);
  auto rgba = Load("rgba.png");
  ASSERT_TRUE(rgba);
  EXPECT_TRUE(rgba->has_alpha());
  EXPECT_EQ(Shown(*rgba, 0, 0), RGB(255, 255, 255));
  EXPECT_TRUE(Near(Shown(*rgba, 1, 0), RGB(164, 114, 89), 2)) << std::hex << Shown(*rgba, 1, 0);
  EXPECT_EQ(Shown(*rgba, 2, 0), grey);
  // Index 0 is transparent in the GIF and in the palette PNG.
  for (const char* f : {"trans.gif", "pal.png", "interlaced.gif", "two.gif"}) {
    SCOPED_TRACE(f);
    auto p = Load(f);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width(), 4);
    EXPECT_EQ(p->height(), 4);
    EXPECT_TRUE(p->has_alpha());
    EXPECT_EQ(Shown(*p, 0, 0), grey);  // the first frame only: row 0 of two.gif's second frame is blue
    EXPECT_EQ(Shown(*p, 2, 1), RGB(250, 10, 10));
    EXPECT_EQ(Shown(*p, 3, 2), RGB(10, 10, 250));
    EXPECT_EQ(Shown(*p, 1, 3), grey);
  }
}

TEST(Picture, GifImageSitsAtItsOffsetOnTheScreen) {
  auto p = Load("offset.gif");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->width(), 10);
  EXPECT_EQ(p->height(), 8);
  EXPECT_TRUE(p->has_alpha());
  EXPECT_EQ(Shown(*p, 0, 0), RGB(128, 128, 128));
  EXPECT_EQ(Shown(*p, 3, 2), RGB(0, 0, 255));
  EXPECT_EQ(Shown(*p, 6, 4), RGB(0, 0, 255));
  EXPECT_EQ(Shown(*p, 7, 4), RGB(128, 128, 128));
  EXPECT_EQ(Shown(*p, 6, 5), RGB(128, 128, 128));
}

TEST(Picture, HimetricSizesAndRendering) {
  auto p = Load("rgb.png");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->himetric_width(), 212);   // 8 * 2540 / 96 = 211.67
  EXPECT_EQ(p->himetric_height(), 159);  // 6 * 2540 / 96 = 158.75
  EXPECT_EQ(plat::gdi::HimetricToPixels(p->himetric_width()), 8);
  EXPECT_EQ(plat::gdi::HimetricToPixels(p->himetric_height(), 192), 12);
  LONG hw = p->himetric_width(), hh = p->himetric_height();
  struct Case {
    const char* what;
    LONG ys, hs;
    COLORREF top_left, bottom_left;
  } cases[] = {
      // The controls' form: origin one unit below the top, height negative.
      {"upright from height - 1", hh - 1, -hh, RGB(255, 0, 0), RGB(0, 0, 255)},
      {"upright from height", hh, -hh, RGB(255, 0, 0), RGB(0, 0, 255)},
      {"mirrored with a positive height", 0, hh, RGB(0, 0, 255), RGB(255, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Surface s(16, 12);
    s.Fill(RGB(1, 2, 3));
    // Stretched to twice the size.
    ASSERT_TRUE(p->Render(s.dc(), 0, 0, 16, 12, 0, c.ys, hw, c.hs));
    EXPECT_EQ(s.At(1, 1), c.top_left);
    EXPECT_EQ(s.At(1, 11), c.bottom_left);
    EXPECT_EQ(s.At(14, 5), RGB(0, 255, 0));
  }
  // A part: the right half, drawn at its own size.
  Surface s(8, 6);
  s.Fill(RGB(1, 2, 3));
  ASSERT_TRUE(p->Render(s.dc(), 0, 0, 4, 6, hw / 2, hh, hw / 2, -hh));
  EXPECT_EQ(s.At(0, 0), RGB(0, 255, 0));
  EXPECT_EQ(s.At(5, 0), RGB(1, 2, 3));
  // A picture with alpha, mirrored, blends through its copy.
  auto t = Load("trans.gif");
  ASSERT_TRUE(t);
  Surface m(4, 4);
  m.Fill(RGB(9, 9, 9));
  ASSERT_TRUE(t->Render(m.dc(), 0, 0, 4, 4, 0, 0, t->himetric_width(), t->himetric_height()));
  EXPECT_EQ(m.At(0, 0), RGB(9, 9, 9));       // bottom row (transparent) at the top
  EXPECT_EQ(m.At(0, 1), RGB(10, 10, 250));   // row 2 (blue)
  EXPECT_EQ(m.At(0, 2), RGB(250, 10, 10));   // row 1 (red)
}

TEST(Picture, OleStandInsOverGlobalMemory) {
  auto bytes = Fixture("rgb.png");
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes.size() + 3);
  ASSERT_TRUE(mem);
  std::memcpy(GlobalLock(mem), bytes.data(), bytes.size());
  GlobalUnlock(mem);
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(mem, TRUE, &stream), S_OK);
  ULONGLONG size = 0;
  EXPECT_EQ(stream->GetSize(&size), S_OK);
  EXPECT_EQ(size, bytes.size() + 3);
  IPicture* pic = nullptr;
  // More bytes than the stream holds.
  EXPECT_EQ(OleLoadPicture(stream, static_cast<LONG>(bytes.size() + 4), FALSE, &pic), STG_E_READFAULT);
  EXPECT_EQ(pic, nullptr);
  ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(OleLoadPicture(stream, static_cast<LONG>(bytes.size()), TRUE, &pic), S_OK);
  LONG w = 0, h = 0;
  EXPECT_EQ(pic->get_Width(&w), S_OK);
  EXPECT_EQ(pic->get_Height(&h), S_OK);
  EXPECT_EQ(w, 212);
  EXPECT_EQ(h, 159);
  Surface s(8, 6);
  EXPECT_EQ(pic->Render(s.dc(), 0, 0, 8, 6, 0, h - 1, w, -h, nullptr), S_OK);
  EXPECT_EQ(s.At(7, 0), RGB(0, 255, 0));
  EXPECT_EQ(pic->Render(nullptr, 0, 0, 8, 6, 0, h, w, -h, nullptr), E_INVALIDARG);
  pic->Release();
  stream->Release();  // frees the block

  // Bytes that are no picture; a stream that does not own its block.
  HGLOBAL junk = GlobalAlloc(GMEM_MOVEABLE, 16);
  std::memset(GlobalLock(junk), 'x', 16);
  GlobalUnlock(junk);
  ASSERT_EQ(CreateStreamOnHGlobal(junk, FALSE, &stream), S_OK);
  EXPECT_EQ(OleLoadPicture(stream, 0, FALSE, &pic), CTL_E_INVALIDPICTURE);
  stream->Release();
  EXPECT_NE(GlobalLock(junk), nullptr);  // still ours
  GlobalUnlock(junk);
  GlobalFree(junk);
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, FALSE, &stream), E_INVALIDARG);
  EXPECT_EQ(OleLoadPicture(nullptr, 0, FALSE, &pic), E_POINTER);
}

// GIF bytes of a logical screen and one image with the given sizes.
std::vector<std::uint8_t> GifHeader(int sw, int sh, int iw, int ih) {
  std::vector<std::uint8_t> g = {'G', 'I', 'F', '8', '9', 'a'};
  auto put16 = [&](int v) {
    g.push_back(static_cast<std::uint8_t>(v & 0xFF));
    g.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  put16(sw);
  put16(sh);
  g.insert(g.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});  // two colours
  g.push_back(0x2C);
  put16(0);
  put16(0);
  put16(iw);
  put16(ih);
  g.insert(g.end(), {0x00, 0x02, 0x02, 0x4C, 0x01, 0x00, 0x3B});
  return g;
}

TEST(Picture, CutDamagedAndHostileFilesAreRefused) {
  // Sizes past the limits are refused before anything is sized by them.
  struct Hostile {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } hostile[] = {
      {"a 65535 x 65535 screen", GifHeader(65535, 65535, 1, 1)},
      {"an image of 65535 x 65535 on a small screen", GifHeader(4, 4, 65535, 65535)},
      {"a signature only", {'G', 'I', 'F'}},
      {"a PNG signature only", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}},
      {"a JPEG start only", {0xFF, 0xD8, 0xFF}},
      {"a BMP header only", {'B', 'M', 0, 0}},
      {"nothing", {}},
  };
  for (const Hostile& h : hostile) {
    SCOPED_TRACE(h.what);
    auto p = Picture::Decode(h.bytes.data(), h.bytes.size());
    EXPECT_FALSE(p.ok());
    if (!p.ok()) {
      EXPECT_FALSE(p.error().message.empty());
    }
  }
  // Every fixture cut inside its pixels: GIF, PNG and BMP are refused; a
  // JPEG may show what arrived (libjpeg fills the rest). Cut just before
  // the end (a PNG without its last chunk) it may still decode; none
  // reads past the end.
  for (const char* f : {"rgb.png", "rgba.png", "rgb.bmp", "trans.gif", "interlaced.gif", "offset.gif", "rgb.jpg",
                        "cmyk.jpg"}) {
    SCOPED_TRACE(f);
    auto whole = Fixture(f);
    for (std::size_t cut : {std::size_t{1}, whole.size() / 3, whole.size() / 2, whole.size() - 2}) {
      std::vector<std::uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
      auto p = Picture::Decode(part.data(), part.size());
      if (std::string(f).find(".jpg") == std::string::npos && cut < whole.size() - 2) {
        EXPECT_FALSE(p.ok()) << "cut at " << cut;
      }
    }
  }
  // Damaged bytes (a fixed seed): each decode answers, never crashes.
  std::mt19937 rng(17);
  for (const char* f : {"rgb.png", "trans.gif", "interlaced.gif", "rgb.jpg", "rgb.bmp"}) {
    auto whole = Fixture(f);
    for (int round = 0; round < 200; ++round) {
      auto bad = whole;
      for (int k = 0; k < 4; ++k) bad[rng() % bad.size()] = static_cast<std::uint8_t>(rng());
      auto p = Picture::Decode(bad.data(), bad.size());
      if (p.ok()) {
        EXPECT_LE((*p)->width(), Picture::kMaxSide);
      }
    }
  }
}

}  // namespace
