// Metafiles through the picture tool's file paths: saving by extension,
// resizing into .emf and .wmf files, opening them and drawing them into
// bitmaps, with drawings of the office suite as sources.
#include <gtest/gtest.h>

#include <string>

#include "PQZImgDll/PQZImgDll.h"
#include "module_state.h"
#include "picture_fixtures.h"
#include "picture_ops.h"
#include "picture_tools/codecs.h"
#include "picture_tools/picture.h"
#include "sniff.h"

namespace {

using namespace pqzimg;

// The extension argument picks the format, not the file name: the third case saves to c.emf with
// ".EM", and both the sniffed kind and the picture read back must say Windows metafile.
TEST(MetafileFiles, SavedByExtensionTheySniffAndReadBackAsThePicture) {
  const std::string dir = pqztest::TempDir("mf-save");
  const pqz::Bitmap photo = pqztest::PhotoLike(33, 19);
  struct Case {
    const char* name;
    const char* ext;
    std::uint8_t kind;
    bool enhanced;
  } cases[] = {{"a.emf", ".EMF", kKindEmf, true}, {"b.wmf", ".WMF", kKindWmf, false}, {"c.emf", ".EM", kKindWmf, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir + "/" + c.name;
    ASSERT_TRUE(SaveBitmapByExt(file, c.ext, photo, 72, 90));
    EXPECT_EQ(SniffFileKind(file, nullptr, true), c.kind);
    pqz::Picture p;
    ASSERT_TRUE(p.LoadGraphic(file, pqz::GraphicKind::Metafile));
    ASSERT_NE(p.metafile(), nullptr);
    EXPECT_EQ(p.metafile()->enhanced, c.enhanced);
    pqz::Bitmap back;
    ASSERT_TRUE(PictureToBitmap(p, back, ""));
    // Exact equality can be asked for because the metafile is drawn at the saved picture's own 33
    // x 19 size, so no scaling mixes or drops pixels.
    EXPECT_EQ(back, photo) << "drawn one pixel for one";
  }
}

TEST(MetafileFiles, ResizeImageWritesEnhancedAndWindowsMetafiles) {
  const std::string dir = pqztest::TempDir("mf-resize");
  const pqz::Bitmap photo = pqztest::PhotoLike(400, 300);
  auto bmp = pqz::EncodeBmp(photo);
  ASSERT_TRUE(bmp);
  pqztest::WriteBytes(dir + "/s.bmp", *bmp);
  // The aspect is kept inside 160 x 160: the scale is 160 / 400 = 0.4, so the height becomes 300 *
  // 0.4 = 120. This BMP is what both metafiles are compared with.
  ASSERT_EQ(ResizeImage((dir + "/s.bmp").c_str(), (dir + "/r.bmp").c_str(), 160, 160, 0, 0, 1, 0), 1);
  pqz::Picture reference;
  ASSERT_TRUE(reference.LoadFromFile(dir + "/r.bmp"));
  for (const auto& [name, kind] : {std::pair{"r.emf", kKindEmf}, std::pair{"r.wmf", kKindWmf}}) {
    SCOPED_TRACE(name);
    const std::string file = dir + "/" + name;
    ASSERT_EQ(ResizeImage((dir + "/s.bmp").c_str(), file.c_str(), 160, 160, 0, 0, 1, 0), 1);
    EXPECT_EQ(SniffFileKind(file, nullptr, true), kind);
    // Opened as a picture, as the tool opens any file.
    State().CurrentKind = kKindUnknown;
    // Kind and extension are module state that outlives one pass of the loop, so both are set
    // again before each opening; otherwise the second file would start with values left by the
    // first.
    State().CurrentExt = UpperExtension(file);
    pqz::Picture p;
    ASSERT_EQ(OpenFile(&p, 99, file.c_str(), 1, 0), 1);
    EXPECT_EQ(State().SourceWidth, 160);
    EXPECT_EQ(State().SourceHeight, 120);
    pqz::Bitmap back;
    ASSERT_TRUE(PictureToBitmap(p, back, ""));
    EXPECT_EQ(back, reference.bitmap()) << "the same pixels as the BMP written by the same resize";
  }
}

TEST(MetafileFiles, DrawingsOfTheOfficeSuiteOpenAndResize) {
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='150' viewBox='0 0 300 150'>"
      "<rect x='0' y='0' width='150' height='150' fill='#000000'/></svg>";
  for (const char* format : {"emf", "wmf"}) {
    SCOPED_TRACE(format);
    const std::string path = pqztest::OfficeDrawing(svg, format);
    ASSERT_FALSE(path.empty());
    State().CurrentKind = kKindUnknown;
    State().CurrentExt = UpperExtension(path);
    pqz::Picture p;
    ASSERT_EQ(OpenFile(&p, 0, path.c_str(), 1, 300), 1);
    // The program sizes the page to the drawing, about twice as wide as high.
    EXPECT_NEAR(State().SourceWidth, 283, 15);
    // Doubling the height avoids a fraction: at 283 wide, a height of 141 gives 282, and the
    // tolerance is 283 / 6 = 47.
    EXPECT_NEAR(State().SourceHeight * 2, State().SourceWidth, State().SourceWidth / 6);
    // Drawn on white; a 1-bit target stays 1-bit.
    pqz::Bitmap mono(1, 1, pqz::PixelFormat::Index1);
    // The target starts as one pixel on purpose: the call has to give it the drawing's size but
    // keep its format. Were it still 1 x 1, both probes below would hit pixel (0, 0) and could not
    // differ.
    ASSERT_TRUE(PictureToBitmap(p, mono, ""));
    EXPECT_EQ(mono.format(), pqz::PixelFormat::Index1);
    EXPECT_EQ(mono.ColorAt(mono.width() / 4, mono.height() / 2), (pqz::Rgb{0, 0, 0}));
    EXPECT_EQ(mono.ColorAt(mono.width() * 3 / 4, mono.height() / 2), (pqz::Rgb{255, 255, 255}));
    // And resized into a JPEG file like any picture.
    const std::string dest = pqztest::TempDir("mf-office") + "/out.jpg";
    ASSERT_EQ(ResizeImage(path.c_str(), dest.c_str(), 100, 100, 0, 0, 1, 0), 1);
    pqz::Picture j;
    ASSERT_TRUE(j.LoadFromFile(dest));
    EXPECT_EQ(j.width(), 100);
    // Integer division rounds down: 141 high at 283 wide gives 14100 / 283 = 49, so a resize that
    // rounds to 50 still passes with one pixel of slack.
    EXPECT_NEAR(j.height(), 100 * State().SourceHeight / State().SourceWidth, 1);
  }
}

}  // namespace
