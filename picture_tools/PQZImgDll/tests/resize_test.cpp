// The exports on files made by other programs: JPEG photos with EXIF from
// ImageMagick and exiftool, read back by them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "PQZImgDll/PQZImgDll.h"
#include "module_state.h"
#include "picture_fixtures.h"
#include "picture_tools/codecs.h"
#include "picture_tools/picture.h"
#include "plat/file.h"
#include "plat/library.h"
#include "plat/locations.h"

namespace {

using pqztest::Output;
using pqztest::Shell;

// Collects the notice texts sent while it is in scope. The hook captures this object's address, so
// the destructor must remove it, and the object must stay where it was built.
struct Notices {
  std::vector<std::string> seen;
  Notices() {
    pqzimg::SetNoticeHook([this](std::string_view text, std::string_view) { seen.emplace_back(text); });
  }
  ~Notices() { pqzimg::SetNoticeHook(nullptr); }
};

// Single quotes keep blanks and shell signs in a path literal. The text itself must not contain a
// single quote, which would end the quoting early.
std::string Q(const std::string& s) { return "'" + s + "'"; }

// A JPEG photo from ImageMagick with EXIF (make, model, orientation) and an
// EXIF thumbnail written by exiftool.
std::string ExifPhoto(const std::string& dir, const std::string& name, int w, int h, const char* im_options = "") {
  // The picture passes through a PPM so that ImageMagick, not the code under test, encodes the
  // JPEG. The options go between input and output, where ImageMagick applies them to the loaded
  // picture. The PPM stays in the folder beside the result.
  const std::string ppm = dir + "/" + name + ".ppm", jpg = dir + "/" + name + ".jpg";
  pqztest::WritePpm(pqztest::PhotoLike(w, h, 5), ppm);
  EXPECT_TRUE(Shell("/usr/bin/convert " + Q(ppm) + " " + im_options + " -quality 92 " + Q(jpg)));
  EXPECT_TRUE(Shell("/usr/bin/convert " + Q(ppm) + " -resize 120x120 " + Q(dir + "/thumb.jpg")));
  // The # after Orientation makes exiftool take 6 as the raw number instead of a description. The
  // thumbnail argument is quoted because its < would otherwise be a shell redirection.
  EXPECT_TRUE(Shell("/usr/bin/exiftool -q -overwrite_original -Make=TestCam -Model=QZ-1 -Orientation#=6 " +
                    Q("-ThumbnailImage<=" + dir + "/thumb.jpg") + " " + Q(jpg)));
  return jpg;
}

// With -s3 exiftool prints the bare value, and prints nothing for an absent tag, so an empty
// string means the tag is not there. Error output is dropped so that it can't be taken for a
// value.
std::string Tag(const std::string& file, const char* tag) {
  std::string v = Output("/usr/bin/exiftool -s3 -" + std::string(tag) + " " + Q(file) + " 2>/dev/null");
  while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
  return v;
}
// The format has no line end, so the answer compares directly with text such as "160 80". Error
// output is merged in, so a failed comparison shows why the file could not be read.
std::string Size(const std::string& file) { return Output("/usr/bin/identify -format '%w %h' " + Q(file) + " 2>&1"); }
std::string Format(const std::string& file) { return Output("/usr/bin/identify -format %m " + Q(file) + " 2>&1"); }

// Tells whether a library is loaded in this process by looking for its name in the memory map,
// which Linux lists with one line per mapping and the file's path at the end.
bool Mapped(const char* library) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(library) != std::string::npos) return true;
  return false;
}

class Resize : public ::testing::Test {
 protected:
  void SetUp() override { dir = pqztest::TempDir("resize"); }
  std::string dir;
};

TEST_F(Resize, JpegToJpegKeepsExifAndDropsASmallThumbnail) {
  const std::string src = ExifPhoto(dir, "photo", 1000, 500);
  ASSERT_EQ(Tag(src, "Make"), "TestCam");
  // Without a thumbnail in the source, finding none in the results would prove nothing.
  ASSERT_FALSE(Tag(src, "ThumbnailLength").empty());
  // Fitting 1000 x 500 into 160 x 128 with the ratio kept is bound by the width: 160 / 1000 gives
  // 160 x 80. In the last case 150 x 100 first gives 150 x 75, and each side then goes down to a
  // multiple of 16, so 144 x 64.
  struct Case {
    const char* dest;       // as passed
    const char* written;    // the file that appears
    int w, h, keep, round_to, quality;
    const char* size;
    const char* format;
    bool exif;
  } cases[] = {
      {"a.jpg", "a.jpg", 160, 128, 16, 0, 0, "160 80", "JPEG", true},   // keep ratio by the low byte (16)
      {"b.jpg", "b.jpg", 160, 128, 256, 0, 0, "160 128", "JPEG", true}, // 256: low byte 0, distorted
      {"c.png", "c.jpg", 160, 128, 1, 0, 99, "160 80", "JPEG", true},   // written under .jpg
      {"d.jpeg", "d.jpg", 300, 300, 1, 0, 99, "300 150", "JPEG", true},
      {"e.bmp", "e.bmp", 160, 128, 1, 0, 99, "160 80", "BMP3", false},
      {"f.tif", "f.tif", 160, 128, 1, 0, 80, "160 80", "TIFF", false},
      {"g.gif", "g.gif", 160, 128, 1, 0, 80, "160 80", "GIF", false},
      {"h.jpg", "h.jpg", 150, 100, 1, 16, 90, "144 64", "JPEG", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dest);
    const std::string dest = dir + "/" + c.dest, written = dir + "/" + c.written;
    EXPECT_EQ(ResizeImage(src.c_str(), dest.c_str(), c.w, c.h, c.quality, 0, c.keep, c.round_to), 1);
    EXPECT_EQ(Size(written), c.size);
    EXPECT_EQ(Format(written), c.format);
    // When the extension is replaced, the file must appear only under the new name and not under
    // the one passed in as well.
    if (std::string(c.dest) != c.written) {
      EXPECT_FALSE(plat::FileExists(dest));
    }
    // EXIF is expected only where the output is a JPEG; for the other formats the tag must come
    // back empty.
    EXPECT_EQ(Tag(written, "Make"), c.exif ? "TestCam" : "");
    if (c.exif) {
      EXPECT_EQ(Tag(written, "Model"), "QZ-1");
      EXPECT_EQ(Tag(written, "Orientation#"), "6") << "orientation kept";
      // The computed size is at most 160 x 160: the old thumbnail goes.
      if (c.w <= 160) {
        EXPECT_EQ(Tag(written, "ThumbnailLength"), "");
      }
    }
  }
  EXPECT_EQ(Output("/usr/bin/identify -format %Q " + Q(dir + "/a.jpg")), "95") << "quality 0 means 95";
  EXPECT_EQ(Tag(dir + "/d.jpg", "ThumbnailLength").empty(), false) << "a 300 x 150 result keeps the thumbnail";
  // The source is untouched.
  EXPECT_EQ(Size(src), "1000 500");
}

TEST_F(Resize, RoundToAndAThumbnailOfOurOwn) {
  const std::string src = ExifPhoto(dir, "photo", 1500, 1000);
  // The fit gives 150 x 100, and rounding down to multiples of 16 leaves 144 x 96.
  EXPECT_EQ(ResizeImage(src.c_str(), (dir + "/r.jpg").c_str(), 150, 100, 90, 0, 1, 16), 1);
  EXPECT_EQ(Size(dir + "/r.jpg"), "144 96");
  // The 64 asks for a new thumbnail. From a 600 x 400 result it comes out 64 wide and 64 * 400 /
  // 600 = 42.7, rounded to 43, high.
  EXPECT_EQ(ResizeImage(src.c_str(), (dir + "/t.jpg").c_str(), 600, 400, 90, 64, 1, 0), 1);
  const std::string thumb = dir + "/thumb-out.jpg";
  // With -b exiftool writes the raw thumbnail bytes, so the redirected output is itself a JPEG
  // that identify can measure.
  ASSERT_TRUE(Shell("/usr/bin/exiftool -q -b -ThumbnailImage " + Q(dir + "/t.jpg") + " > " + Q(thumb)));
  EXPECT_EQ(Size(thumb), "64 43");
  EXPECT_EQ(Tag(dir + "/t.jpg", "Make"), "TestCam");
}

TEST_F(Resize, OtherSourcesAndFailures) {
  pqztest::WritePpm(pqztest::PhotoLike(400, 300), dir + "/s.ppm");
  ASSERT_TRUE(Shell("/usr/bin/convert " + Q(dir + "/s.ppm") + " BMP3:" + Q(dir + "/s.bmp")));
  ASSERT_TRUE(Shell("/usr/bin/convert " + Q(dir + "/s.ppm") + " -compress LZW " + Q(dir + "/s.tif")));
  ASSERT_TRUE(Shell("/usr/bin/convert " + Q(dir + "/s.ppm") + " " + Q(dir + "/s.png")));
  // A BMP source to a .jpg destination goes through the save by extension,
  // quality 0 as given.
  EXPECT_EQ(ResizeImage((dir + "/s.bmp").c_str(), (dir + "/b.jpg").c_str(), 200, 200, 0, 0, 1, 0), 1);
  EXPECT_EQ(Size(dir + "/b.jpg"), "200 150");
  // ImageMagick estimates the quality from the file's tables, so the check is an upper bound, not
  // an exact 0. It still tells this path apart from JPEG to JPEG, where quality 0 ends up as 95.
  EXPECT_LE(std::atoi(Output("/usr/bin/identify -format %Q " + Q(dir + "/b.jpg")).c_str()), 5);
  EXPECT_EQ(ResizeImage((dir + "/s.tif").c_str(), (dir + "/t.bmp").c_str(), 100, 100, 0, 0, 1, 0), 1);
  EXPECT_EQ(Size(dir + "/t.bmp"), "100 75");
  EXPECT_EQ(ResizeImage((dir + "/s.png").c_str(), (dir + "/p.gif").c_str(), 100, 100, 0, 0, 1, 0), 1);
  EXPECT_EQ(Size(dir + "/p.gif"), "100 75");
  // Failures.
  EXPECT_EQ(ResizeImage((dir + "/missing.jpg").c_str(), (dir + "/x.jpg").c_str(), 100, 100, 0, 0, 1, 0), -1);
  // These bytes open like a JPEG with an APP0 segment, but no picture data follows, so the start
  // alone must not count as success.
  pqztest::WriteBytes(dir + "/junk.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3});
  EXPECT_EQ(ResizeImage((dir + "/junk.jpg").c_str(), (dir + "/x.jpg").c_str(), 100, 100, 0, 0, 1, 0), -1);
  pqztest::WriteBytes(dir + "/doc.psd", {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(ResizeImage((dir + "/doc.psd").c_str(), (dir + "/x.jpg").c_str(), 100, 100, 0, 0, 1, 0), -1);
  // The source is readable here; it is the .ico destination that can't be produced, hence 0 and
  // not -1.
  EXPECT_EQ(ResizeImage((dir + "/s.bmp").c_str(), (dir + "/x.ico").c_str(), 100, 100, 0, 0, 1, 0), 0);
  EXPECT_EQ(ResizeImage((dir + "/s.bmp").c_str(), (dir + "/x.jpg").c_str(), 0, 100, 0, 0, 0, 0), 0);
  // The fit leaves at most 10 pixels a side, and the largest multiple of 16 not above 10 is 0.
  EXPECT_EQ(ResizeImage((dir + "/s.bmp").c_str(), (dir + "/x.jpg").c_str(), 10, 10, 0, 0, 1, 16), 0) << "nothing left after rounding";
  EXPECT_EQ(ResizeImage(nullptr, nullptr, 10, 10, 0, 0, 1, 0), -1);
  // The failing calls with a name all aim at x.jpg or x.ico, so these two checks show that none of
  // them left a partial file.
  EXPECT_FALSE(plat::FileExists(dir + "/x.jpg"));
  EXPECT_FALSE(plat::FileExists(dir + "/x.ico"));
}

TEST_F(Resize, AReadOnlyDestinationIsLeftAloneAndReported) {
  const std::string src = ExifPhoto(dir, "photo", 320, 240);
  // The two names cover both ways of writing: a JPEG result goes through the JPEG tool, a BMP does
  // not.
  for (const char* name : {"ro.jpg", "ro.bmp"}) {
    SCOPED_TRACE(name);
    const std::string dest = dir + "/" + name;
    // The content goes in before the mode changes, since the file could not be written normally
    // afterwards. Three known bytes make any later change visible.
    pqztest::WriteBytes(dest, {1, 2, 3});
    ASSERT_EQ(::chmod(dest.c_str(), 0444), 0);
    // Created inside the loop, so each destination starts with an empty list and must account for
    // exactly one notice.
    Notices notices;
    EXPECT_EQ(ResizeImage(src.c_str(), dest.c_str(), 100, 100, 90, 0, 1, 0), 0);
    EXPECT_EQ(pqztest::ReadBytes(dest), (std::vector<std::uint8_t>{1, 2, 3}));
    ASSERT_EQ(notices.seen.size(), 1u);
    EXPECT_NE(notices.seen[0].find("read-only"), std::string::npos);
  }
}

// A CMYK photo keeps its colours: the new picture is YCbCr, and the Adobe
// segment of the old head must not make readers take it for RGB.
TEST_F(Resize, CmykSourceKeepsItsColours) {
  const std::string ppm = dir + "/blocks.ppm", src = dir + "/cmyk.jpg";
  pqz::Bitmap blocks(400, 300, pqz::PixelFormat::Rgb24);
  const pqz::Rgb colours[4] = {{220, 40, 30}, {30, 160, 60}, {40, 70, 200}, {240, 200, 40}};
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      // The lower half adds 2 and the right half adds 1, so the blocks are numbered 0 and 1 on
      // top, 2 and 3 below. The point x = 250, y = 200 gets colour 3.
      const pqz::Rgb c = colours[(y >= 150) * 2 + (x >= 200)];
      blocks.Row(y)[3 * x] = c.r, blocks.Row(y)[3 * x + 1] = c.g, blocks.Row(y)[3 * x + 2] = c.b;
    }
  pqztest::WritePpm(blocks, ppm);
  // Pillow writes CMYK with an Adobe segment whose transform is 0 (no
  // conversion), which would make a reader take three-component data for RGB.
  ASSERT_TRUE(pqztest::Python("import sys\nfrom PIL import Image\nImage.open(sys.argv[1]).convert('CMYK').save(sys.argv[2], quality=95)\n",
                              {ppm, src}));
  // Confirms that the source really has the misleading transform value; if Pillow wrote something
  // else, the rest would pass without meeting the case.
  ASSERT_EQ(Tag(src, "ColorTransform"), "Unknown (RGB or CMYK)");
  // Adds EXIF, so the old head holds a tag whose survival can be checked along with the colours.
  ASSERT_TRUE(Shell("/usr/bin/exiftool -q -overwrite_original -Make=TestCam " + Q(src)));
  ASSERT_EQ(Output("/usr/bin/identify -format %[colorspace] " + Q(src)), "CMYK");
  const std::string out = dir + "/small.jpg";
  // 400 x 300 fits the 100 x 100 box as 100 x 75, which fixes the sample points used below.
  ASSERT_EQ(ResizeImage(src.c_str(), out.c_str(), 100, 100, 95, 0, 1, 0), 1);
  EXPECT_EQ(Tag(out, "Make"), "TestCam");
  // ImageMagick's rendering of both, sampled in the middle of each block.
  ASSERT_TRUE(Shell("/usr/bin/convert " + Q(src) + " -colorspace sRGB -depth 8 PPM:" + Q(dir + "/src.ppm")));
  // Source and result are converted by the same program with the same options, so the comparison
  // shows what the resize did and not a difference between two CMYK conversions.
  ASSERT_TRUE(Shell("/usr/bin/convert " + Q(out) + " -colorspace sRGB -depth 8 PPM:" + Q(dir + "/out.ppm")));
  const pqz::Bitmap a = pqztest::ReadPpm(dir + "/src.ppm"), b = pqztest::ReadPpm(dir + "/out.ppm");
  ASSERT_EQ(b.width(), 100);
  for (int q = 0; q < 4; ++q) {
    // The source blocks are 200 x 150 with centres at 100 and 300 across, 75 and 225 down. In the
    // 100 x 75 result they shrink to 50 x 37.5, so the centres are near 25 and 75, 19 and 56.
    // Staying far from the block borders keeps blended edge pixels out.
    const pqz::Rgb ca = a.ColorAt(100 + 200 * (q % 2), 75 + 150 * (q / 2)), cb = b.ColorAt(25 + 50 * (q % 2), 19 + 37 * (q / 2));
    // A difference of 8 leaves room for JPEG loss and rounding, while a wrong colour model would
    // shift these strong colours much further.
    EXPECT_NEAR(ca.r, cb.r, 8) << q;
    EXPECT_NEAR(ca.g, cb.g, 8) << q;
    EXPECT_NEAR(ca.b, cb.b, 8) << q;
  }
}

TEST_F(Resize, FramesFitTheLongerSideAndCut) {
  // A 300 x 400 source is led by its height: 128 gives 300 * 128 / 400 = 96 wide, and with swap
  // set the height becomes 160 and the width 120. A square follows the height too, so it ends up
  // 150 wide in a frame 100 wide. 600 x 300 follows the width to 100 x 50 and is then cut to 40
  // rows.
  struct Case {
    int sw, sh, fw, fh, swap;
    const char* size;
  } cases[] = {{300, 400, 160, 128, 0, "96 128"}, {300, 400, 160, 128, 1, "120 160"}, {400, 100, 100, 100, 0, "100 25"},
               {200, 200, 100, 150, 0, "150 150"}, {600, 300, 100, 40, 0, "100 40"}};
  // Numbers the files so that each case has its own; f1.bmp, the 300 x 400 one, is used again
  // after the loop.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string src = dir + "/f" + std::to_string(++n) + ".bmp";
    pqztest::WriteBytes(src, *pqz::EncodeBmp(pqztest::PhotoLike(c.sw, c.sh)));
    const std::string dest = dir + "/out" + std::to_string(n) + ".bmp";
    // Success is 0 here, unlike ResizeImage, which answers 1. A source that can't be opened gives
    // -1 in both.
    EXPECT_EQ(ResizeImageFrame(src.c_str(), dest.c_str(), c.fw, c.fh, 90, 0, 0, 1, 0, c.swap), 0);
    EXPECT_EQ(Size(dest), c.size);
  }
  // The file name is trimmed of blanks.
  const std::string src = dir + "/f1.bmp";
  // The blank stands at the start of the file name, in the middle of the path, so trimming the
  // whole path would not remove it.
  EXPECT_EQ(ResizeImageFrame(src.c_str(), (dir + "/ blank.bmp").c_str(), 160, 128, 90, 0, 0, 1, 0, 0), 0);
  EXPECT_TRUE(plat::FileExists(dir + "/blank.bmp"));
  EXPECT_FALSE(plat::FileExists(dir + "/ blank.bmp"));
  EXPECT_EQ(ResizeImageFrame((dir + "/none.bmp").c_str(), (dir + "/x.bmp").c_str(), 160, 128, 90, 0, 0, 1, 0, 0), -1);
}

TEST_F(Resize, RotateImageTurnsAndWritesBack) {
  const std::string jpg = dir + "/r.jpg", bmp = dir + "/doc.bmp", tif = dir + "/pages.tif";
  pqztest::WritePpm(pqztest::PhotoLike(40, 30), dir + "/r.ppm");
  ASSERT_TRUE(Shell("/usr/bin/convert " + Q(dir + "/r.ppm") + " " + Q(jpg)));
  // This compares pointers, not text: on success the caller gets its own argument back and has
  // nothing to release. On failure the answer is an empty string, not null.
  EXPECT_EQ(RotateImage(jpg.c_str(), 3, 90), jpg.c_str()) << "the argument itself";
  EXPECT_EQ(Size(jpg), "30 40");
  // A 1-bit document stays 1-bit.
  ASSERT_TRUE(Shell("/usr/bin/convert " + Q(dir + "/r.ppm") + " -monochrome BMP3:" + Q(bmp)));
  EXPECT_EQ(RotateImage(bmp.c_str(), 1, 90), bmp.c_str());
  pqz::Picture p;
  // The file is loaded to inspect its pixel format, since a size check alone would not show that
  // the document had grown to a deeper one.
  ASSERT_TRUE(p.LoadFromFile(bmp));
  EXPECT_EQ(p.bitmap().format(), pqz::PixelFormat::Index1);
  EXPECT_EQ(p.width(), 30);
  // A multi-page TIFF is refused and left as it was.
  ASSERT_TRUE(Shell("/usr/bin/convert " + Q(dir + "/r.ppm") + " " + Q(dir + "/r.ppm") + " " + Q(tif)));
  // Whole contents are compared, so even a rewrite that kept the pages and their sizes would be
  // noticed.
  const auto before = pqztest::ReadBytes(tif);
  EXPECT_STREQ(RotateImage(tif.c_str(), 1, 90), "");
  EXPECT_EQ(pqztest::ReadBytes(tif), before);
  EXPECT_STREQ(RotateImage((dir + "/missing.jpg").c_str(), 1, 90), "");
  EXPECT_STREQ(RotateImage(nullptr, 1, 90), "");
}

TEST_F(Resize, OpenFileChoosesTheJpegScaleFromTheTarget) {
  // With scale 0 the strongest reduction whose width still reaches the target is chosen: 700 gives
  // 350 because 175 would fall below 180, 1600 goes down to 200, and 300 stays whole. A given
  // scale is a power of two, so 2 means a quarter, 1000 to 250. The out-of-range 99 decodes at
  // full size, even with a target of 10.
  struct Case {
    int width;
    std::uint8_t scale;
    std::uint16_t target;
    int decoded;
  } cases[] = {{700, 0, 180, 350}, {1600, 0, 180, 200}, {300, 0, 180, 300}, {1000, 2, 0, 250}, {1000, 99, 10, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const std::string file = dir + "/w" + std::to_string(c.width) + ".jpg";
    pqztest::WritePpm(pqztest::PhotoLike(c.width, 40), dir + "/w.ppm");
    ASSERT_TRUE(Shell("/usr/bin/convert " + Q(dir + "/w.ppm") + " " + Q(file)));
    // The kind lives in state shared between calls, so it is put back to unknown before each new
    // file and no earlier answer carries over.
    pqzimg::State().CurrentKind = pqzimg::kKindUnknown;
    pqz::Picture p;
    ASSERT_EQ(OpenFile(&p, c.scale, file.c_str(), 1, c.target), 1);
    // The state keeps the width stored in the file, while the decoded bitmap below has the reduced
    // one.
    EXPECT_EQ(pqzimg::State().SourceWidth, c.width);
    ASSERT_TRUE(p.jpeg());
    EXPECT_EQ((*p.jpeg()->GetBitmap())->width(), c.decoded);
  }
  // A TIFF answers its page count; a kind that is only sniffed answers 0.
  pqztest::WritePpm(pqztest::PhotoLike(20, 10), dir + "/t.ppm");
  ASSERT_TRUE(Shell("/usr/bin/convert " + Q(dir + "/t.ppm") + " " + Q(dir + "/t.ppm") + " " + Q(dir + "/t.ppm") + " " + Q(dir + "/t.tif")));
  pqzimg::State().CurrentKind = pqzimg::kKindUnknown;
  pqz::Picture t;
  // The page argument selects what is loaded, but the answer is the number of pages: page 2 of 3
  // returns 3.
  EXPECT_EQ(OpenFile(&t, 0, (dir + "/t.tif").c_str(), 2, 0), 3);
  EXPECT_EQ(t.tiff_page(), 2);
  pqztest::WriteBytes(dir + "/d.psd", {'8', 'B', 'P', 'S', 0, 1, 0, 0});
  pqzimg::State().CurrentKind = pqzimg::kKindUnknown;
  pqz::Picture d;
  EXPECT_EQ(OpenFile(&d, 0, (dir + "/d.psd").c_str(), 1, 0), 0);
  EXPECT_EQ(OpenFile(nullptr, 0, (dir + "/d.psd").c_str(), 1, 0), 0);
  SetProcedure(nullptr);
}

// The JPEG tool is bound for the length of each call and only from the
// program folder; without it each binding call sends one notice.
TEST_F(Resize, TheJpegToolIsBoundPerCallFromTheProgramFolder) {
  const std::string src = ExifPhoto(dir, "photo", 320, 240);
  // A baseline: if the tool were already mapped before the first call, the checks after the calls
  // could not show that the call unloads it.
  EXPECT_FALSE(Mapped("libPQZJPG.so"));
  EXPECT_EQ(ResizeImage(src.c_str(), (dir + "/a.jpg").c_str(), 100, 100, 90, 0, 1, 0), 1);
  EXPECT_FALSE(Mapped("libPQZJPG.so")) << "unloaded at the end of the call";
  EXPECT_EQ(ResizeImage(src.c_str(), (dir + "/b.jpg").c_str(), 100, 100, 90, 0, 1, 0), 1);
  EXPECT_FALSE(Mapped("libPQZJPG.so"));

  // Taken before the variable changes, because the folder depends on it and the old value has to
  // be put back at the end.
  const std::string program = plat::ProgramFolder();
  const std::string empty = pqztest::TempDir("noprogram");
  // The folder exists but holds no tool, so binding fails while the rest of the call can still
  // run.
  setenv("QMZ_PROGRAM_DIR", empty.c_str(), 1);
  {
    Notices notices;
    EXPECT_EQ(ResizeImage(src.c_str(), (dir + "/c.jpg").c_str(), 100, 100, 90, 0, 1, 0), 0) << "the JPEG path writes through the tool";
    EXPECT_FALSE(plat::FileExists(dir + "/c.jpg"));
    // A BMP result needs no JPEG tool and succeeds, yet the call still tries to bind it. That is
    // why a second notice is expected although only one call failed.
    EXPECT_EQ(ResizeImage(src.c_str(), (dir + "/c.bmp").c_str(), 100, 100, 90, 0, 1, 0), 1);
    ASSERT_EQ(notices.seen.size(), 2u) << "one notice per call";
    EXPECT_EQ(notices.seen[0], empty + "/libPQZJPG.so 을 찾을 수 없습니다!");
  }
  setenv("QMZ_PROGRAM_DIR", program.c_str(), 1);
}

TEST_F(Resize, LoadUseUnloadAndCallsFromTwoThreads) {
  const std::string src = ExifPhoto(dir, "photo", 320, 240);
  // The second round loads the library again after it was freed, which shows that unloading leaves
  // nothing behind that stops a fresh start.
  for (int round = 0; round < 2; ++round) {
    plat::Library lib;
    ASSERT_TRUE(lib.Load(plat::ProgramLibraryPath("PQZImgDll")));
    // Taking the pointer type from the declared export keeps this call in step with the header.
    // The pointer is good only until the library is freed, so it is fetched again in each round.
    auto resize = lib.Function<decltype(&ResizeImage)>("ResizeImage");
    ASSERT_TRUE(resize);
    const std::string out = dir + "/lib" + std::to_string(round) + ".jpg";
    EXPECT_EQ(resize(src.c_str(), out.c_str(), 64, 64, 90, 0, 1, 0), 1);
    EXPECT_EQ(Tag(out, "Make"), "TestCam");
    lib.Free();
  }
  // Two threads at once: the second waits for the first, both succeed.
  int results[2] = {0, 0};
  std::thread a([&] { results[0] = ResizeImage(src.c_str(), (dir + "/t0.jpg").c_str(), 80, 80, 90, 0, 1, 0); });
  std::thread b([&] { results[1] = ResizeImage(src.c_str(), (dir + "/t1.jpg").c_str(), 90, 90, 90, 0, 1, 0); });
  a.join();
  b.join();
  EXPECT_EQ(results[0], 1);
  EXPECT_EQ(results[1], 1);
  // Reading a tag back shows that the call competing with the other one still produced a complete
  // file with its EXIF.
  EXPECT_EQ(Tag(dir + "/t1.jpg", "Model"), "QZ-1");
}

}  // namespace
