/*
 * Exercises the picture operations on bitmaps in memory and on files in temporary folders:
 * turning, mirroring, saving, shrinking to JPEG, drawing pictures into bitmaps and reducing to one
 * bit. Sources are small generated pictures whose pixels can be traced from input to output, or
 * compared exactly after an operation is undone. Written files are judged by outside command-line
 * tools, which have to be installed under /usr/bin. Messages to the user are caught through a
 * module-wide hook, and the clipboard is shared too, so tests that use either set it up for
 * themselves.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "gdi_bridge.h"
#include "module_state.h"
#include "picture_fixtures.h"
#include "picture_ops.h"
#include "picture_tools/codecs.h"
#include "plat/clipboard.h"
#include "plat/file.h"
#include "plat/gdi.h"

namespace {

using namespace pqzimg;
using pqztest::Shell;

// Collects the notices raised during its lifetime, text first and caption second. The hook holds a
// pointer to this object, so it must not be copied or moved while in use, and the destructor has
// to clear the hook. Clearing does not bring back an earlier hook, so two of these must not
// overlap.
struct Notices {
  std::vector<std::pair<std::string, std::string>> seen;
  Notices() {
    SetNoticeHook([this](std::string_view text, std::string_view caption) { seen.emplace_back(text, caption); });
  }
  ~Notices() { SetNoticeHook(nullptr); }
};

pqz::Bitmap Pixels3x2() {
  pqz::Bitmap b(3, 2, pqz::PixelFormat::Rgb24);
  // The bytes run 0, 10 .. 170, all different and within a byte, so a misplaced pixel or swapped
  // channel shows.
  for (int i = 0; i < 18; ++i) b.data()[i] = static_cast<std::uint8_t>(10 * i);
  return b;
}

TEST(Rotate, QuarterTurnsOfColourPictures) {
  pqz::Bitmap left = Pixels3x2(), right = Pixels3x2();
  ASSERT_TRUE(Rotate90Color(left, true, nullptr));
  ASSERT_TRUE(Rotate90Color(right, false, nullptr));
  EXPECT_EQ(left.width(), 2);
  EXPECT_EQ(left.height(), 3);
  EXPECT_EQ(left.ColorAt(0, 0), Pixels3x2().ColorAt(2, 0)) << "left: the source's top-right";
  EXPECT_EQ(right.ColorAt(0, 0), Pixels3x2().ColorAt(0, 1)) << "right: the source's bottom-left";
  // Left then right, and four lefts, give the picture back.
  pqz::Bitmap p = pqztest::PhotoLike(17, 9);
  const pqz::Bitmap original = p;
  ASSERT_TRUE(Rotate90Color(p, true, nullptr));
  ASSERT_TRUE(Rotate90Color(p, false, nullptr));
  EXPECT_EQ(p, original);
  // Four quarter turns pass through both shapes, 17 x 9 and 9 x 17, so rows of either width have
  // to come out whole.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Rotate90Color(p, true, nullptr));
  EXPECT_EQ(p, original);
}

TEST(Rotate, DocumentsKeepOneBitAndTheirLastColumn) {
  // 21 columns: two runs of 8 and a last partial one; the last column black.
  pqz::Bitmap doc(21, 5, pqz::PixelFormat::Index1);
  doc.set_palette(pqz::BlackWhitePalette());
  // The black last column shows whether the 5 columns left after two runs of 8 are turned as well.
  // The single black pixel at (3, 1) breaks the symmetry from top to bottom, so a turn that is
  // also mirrored is noticed.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 21; ++x) doc.SetIndex(x, y, (x == 20 || (x == 3 && y == 1)) ? 0 : 1);
  for (bool left : {true, false}) {
    SCOPED_TRACE(left);
    pqz::Bitmap g = doc, c = doc;
    ASSERT_TRUE(Rotate90Gray(g, left, nullptr));
    ASSERT_TRUE(Rotate90Color(c, left, nullptr));
    EXPECT_EQ(g.format(), pqz::PixelFormat::Index1);
    EXPECT_EQ(g.palette(), pqz::BlackWhitePalette());
    EXPECT_EQ(pqztest::MaxColorDiff(g, c), 0) << "the gray turn agrees with the colour turn";
  }
  // A 4-bit picture keeps its format and palette.
  auto four = pqz::Converted(pqztest::SixteenColors(13, 7), pqz::PixelFormat::Index4);
  pqz::Bitmap g = *four, c = *four;
  ASSERT_TRUE(Rotate90Gray(g, false, nullptr));
  ASSERT_TRUE(Rotate90Color(c, false, nullptr));
  EXPECT_EQ(g.format(), pqz::PixelFormat::Index4);
  EXPECT_EQ(pqztest::MaxColorDiff(g, c), 0);
}

TEST(FlipRect, MirrorsTheRectangleOnly) {
  pqz::Bitmap b = pqztest::PhotoLike(8, 6);
  const pqz::Bitmap original = b;
  // The rectangle's right and bottom are exclusive: columns 2 .. 5 and rows 1 .. 3. The second
  // flag mirrors left to right, so column x goes to 7 - x and 2 trades places with 5.
  FlipRect(false, true, b, RECT{2, 1, 6, 4});
  EXPECT_EQ(b.ColorAt(2, 1), original.ColorAt(5, 1));
  EXPECT_EQ(b.ColorAt(5, 3), original.ColorAt(2, 3));
  EXPECT_EQ(b.ColorAt(1, 1), original.ColorAt(1, 1));
  EXPECT_EQ(b.ColorAt(2, 4), original.ColorAt(2, 4));
  FlipRect(true, false, b, RECT{2, 1, 6, 4});
  // Both flips have now been applied: the top row got row 3 of the mirrored picture, and its
  // column 2 came from column 5, hence (5, 3).
  EXPECT_EQ(b.ColorAt(2, 1), original.ColorAt(5, 3));
  pqz::Bitmap mono(10, 3, pqz::PixelFormat::Index1);
  mono.SetIndex(0, 0, 1);
  // With both flags set, (0, 0) goes to (9, 2). Ten columns reach into a second byte, so the bit
  // has to cross a byte boundary.
  FlipRect(true, true, mono, RECT{0, 0, 10, 3});
  EXPECT_EQ(mono.IndexAt(9, 2), 1);
  EXPECT_EQ(mono.IndexAt(0, 0), 0);
}

TEST(SaveBitmapByExt, FormatsByExtensionThroughATemporaryFile) {
  const std::string dir = pqztest::TempDir("savebyext");
  const pqz::Bitmap photo = pqztest::PhotoLike(40, 30);
  struct Case {
    const char* name;
    const char* ext;
    const char* identify;  // ImageMagick's name of the format written
  } cases[] = {{"a.jpg", ".JPG", "JPEG"}, {"b.jpeg", ".JPEG", "JPEG"}, {"c.jpe", ".JPE", "JPEG"},
               {"d.bmp", ".BMP", "BMP3"},  {"e.gif", ".GIF", "GIF"},   {"f.tga", ".TGA", "TGA"},
               {"g.tif", ".TIF", "TIFF"}, {"h.tiff", ".TIFF", "TIFF"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir + "/" + c.name;
    ASSERT_TRUE(SaveBitmapByExt(file, c.ext, photo, 150, 85));
    EXPECT_EQ(pqztest::Output("/usr/bin/identify -format %m '" + file + "'"), c.identify);
  }
  EXPECT_NE(pqztest::Output("/usr/bin/tiffinfo '" + dir + "/g.tif'").find("Compression Scheme: JPEG"), std::string::npos);
  // Nothing but the files themselves: the temporary files were renamed.
  EXPECT_EQ(plat::ListFolder(dir)->size(), std::size(cases));
}

TEST(SaveBitmapByExt, RefusalsAreNoticedAndWriteNothing) {
  const std::string dir = pqztest::TempDir("saverefuse");
  const pqz::Bitmap photo = pqztest::PhotoLike(20, 10);
  Notices notices;
  EXPECT_FALSE(SaveBitmapByExt(dir + "/a.png", ".PNG", photo, 72, 90));
  ASSERT_EQ(notices.seen.size(), 1u);
  EXPECT_EQ(notices.seen[0].first, "아직은 다른 형식으로는 저장할 수 없습니다.");
  EXPECT_EQ(notices.seen[0].second, "저장확인");
  EXPECT_FALSE(plat::FileExists(dir + "/a.png"));
  EXPECT_FALSE(SaveBitmapByExt(dir + "/a.ico", ".ICO", photo, 72, 90)) << "icons are not written";
  EXPECT_FALSE(plat::FileExists(dir + "/a.ico"));
  // A read-only destination is left as it is, and the refusal reported.
  const std::string ro = dir + "/ro.jpg";
  pqztest::WriteBytes(ro, {1, 2, 3});
  ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
  // Earlier refusals may have added notices; the list is emptied so that the count below belongs
  // to the read-only file alone.
  notices.seen.clear();
  EXPECT_FALSE(SaveBitmapByExt(ro, ".JPG", photo, 72, 90));
  EXPECT_EQ(pqztest::ReadBytes(ro), (std::vector<std::uint8_t>{1, 2, 3}));
  ASSERT_EQ(notices.seen.size(), 1u);
  EXPECT_NE(notices.seen[0].first.find("ro.jpg is read-only"), std::string::npos);
}

TEST(FitToJpeg, KeepsTheAspectWhenAsked) {
  const pqz::Bitmap big = pqztest::PhotoLike(1600, 1200);
  pqz::JpegImage jpeg;
  // With the aspect kept the scale is 160 / 1600 = 0.1, so 1200 becomes 120; without it the height
  // is stretched to the full 160.
  ASSERT_TRUE(FitToJpeg(big, jpeg, 160, 160, true));
  EXPECT_EQ(jpeg.width(), 160);
  EXPECT_EQ(jpeg.height(), 120);
  ASSERT_TRUE(FitToJpeg(big, jpeg, 160, 160, false));
  EXPECT_EQ(jpeg.height(), 160);
  EXPECT_EQ(DrawBusy, 0);
}

TEST(PictureToBitmap, FormatsTransparencyClipboardAndFiles) {
  const std::string dir = pqztest::TempDir("p2b");
  // A true-colour TIFF page is drawn at 24 bits.
  pqz::TiffWriteOptions o;
  // PackBits loses nothing, so the page drawn can be compared with the source pixel for pixel.
  o.compression = pqz::TiffCompression::PackBits;
  pqztest::WriteBytes(dir + "/t.tif", *pqz::EncodeTiff(pqztest::PhotoLike(30, 20), o));
  pqz::Picture tiff;
  ASSERT_TRUE(tiff.LoadFromFile(dir + "/t.tif"));
  pqz::Bitmap target;
  ASSERT_TRUE(PictureToBitmap(tiff, target, {}));
  EXPECT_EQ(target.format(), pqz::PixelFormat::Rgb24);
  EXPECT_EQ(target, pqztest::PhotoLike(30, 20));
  // A transparent GIF on white.
  ASSERT_TRUE(Shell("/usr/bin/convert -size 6x4 xc:red -fill blue -draw 'point 1,1' -transparent blue '" + dir + "/t.gif'"));
  pqz::Picture gif;
  ASSERT_TRUE(gif.LoadFromFile(dir + "/t.gif"));
  ASSERT_TRUE(gif.transparent());
  ASSERT_TRUE(PictureToBitmap(gif, target, {}));
  EXPECT_EQ(target.ColorAt(1, 1), (pqz::Rgb{255, 255, 255}));
  EXPECT_EQ(target.ColorAt(0, 0), (pqz::Rgb{255, 0, 0}));
  // To the clipboard: a bitmap there, no file anywhere.
  plat::display::EmptyClipboardPicture();
  ASSERT_TRUE(PictureToBitmap(gif, target, "CLIPBOARD"));
  HBITMAP clip = plat::display::GetClipboardPicture();
  ASSERT_TRUE(clip);
  auto back = FromGdiBitmap(clip);
  // The pixels are read out before the handle is deleted, and the handle is released even if that
  // reading failed, as the assertion comes after.
  DeleteObject(clip);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, *pqz::Converted(target, pqz::PixelFormat::Rgb24));
  // The word is a destination of its own and not a file name, so no such file may appear in the
  // working folder.
  EXPECT_FALSE(plat::FileExists("CLIPBOARD"));
  // To a file: a BMP.
  ASSERT_TRUE(PictureToBitmap(gif, target, dir + "/out.bmp"));
  EXPECT_EQ(pqztest::Output("/usr/bin/identify -format %m '" + dir + "/out.bmp'"), "BMP3");
}

TEST(MakeMonochrome, KeepsTheLookOfAnyOneBitPalette) {
  pqz::Bitmap inverted(9, 2, pqz::PixelFormat::Index1);
  // Index 0 is white here. Replacing the palette alone would turn the picture into its negative,
  // so the indexes have to be swapped along with it: the pixel at (4, 1) must still look black.
  inverted.set_palette({pqz::Rgb{255, 255, 255}, pqz::Rgb{0, 0, 0}});
  inverted.SetIndex(4, 1, 1);  // one black pixel
  MakeMonochrome(inverted);
  EXPECT_EQ(inverted.palette(), pqz::BlackWhitePalette());
  EXPECT_EQ(inverted.ColorAt(4, 1), (pqz::Rgb{0, 0, 0}));
  EXPECT_EQ(inverted.ColorAt(3, 1), (pqz::Rgb{255, 255, 255}));
  pqz::Bitmap photo = pqztest::PhotoLike(10, 10);
  MakeMonochrome(photo);
  EXPECT_EQ(photo.format(), pqz::PixelFormat::Index1);
}

}  // namespace
