// An outside reader agrees with what we write: exiv2 (installed from Debian by
// the test scripts) reads the EXIF blocks, thumbnails and comments of files
// written by the tool. Skipped when exiv2 is not installed.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>

#include "PQZJPG/PQZJPG.h"
#include "picture_tools/jpeg_image.h"
#include "plat/path.h"
#include "qmz_outside_tools.h"
#include "tests/fixtures.h"

using namespace testjpg;

namespace {

using qmz_test::RunCommand;

bool HaveExiv2() { return qmz_test::HaveProgram("exiv2"); }

std::string Quote(const std::string& s) { return qmz_test::ShellQuote(s); }

// Exif key -> plain value, as exiv2 prints them.
std::map<std::string, std::string> ExifValues(const std::string& path) {
  // Each line is a key, padding spaces and a value that may itself contain spaces, so only the
  // first run of spaces separates the two. A key followed by nothing but spaces maps to an empty
  // text; a line without a space is skipped.
  std::map<std::string, std::string> values;
  std::istringstream lines(RunCommand("exiv2 -q -PEkv " + Quote(path)).out);
  std::string line;
  while (std::getline(lines, line)) {
    const auto space = line.find(' ');
    if (space == std::string::npos) continue;
    const auto value = line.find_first_not_of(' ', space);
    values[line.substr(0, space)] = value == std::string::npos ? "" : line.substr(value);
  }
  return values;
}

// Lets exiv2 extract the thumbnail into a folder of its own and reads the file, named after the
// picture: built.jpg gives built-thumb.jpg. The command results are not checked here; if no file
// appears, ReadAll returns no bytes and the caller's comparison fails.
Bytes ExtractedThumbnail(const TempDir& dir, const std::string& path) {
  const std::string folder = dir.File("thumbs");
  RunCommand("mkdir -p " + Quote(folder));
  RunCommand("exiv2 -q -f -et -l " + Quote(folder) + " " + Quote(path));
  return ReadAll(folder + "/" + plat::SplitPath(path).fname + "-thumb.jpg");
}

std::unique_ptr<pqz::JpegImage> Thumb() {
  auto p = std::make_unique<pqz::JpegImage>();
  EXPECT_TRUE(p->LoadFromBytes(ThumbPicture()));
  return p;
}

class Exiv2 : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running.
    if (!HaveExiv2()) GTEST_SKIP() << "exiv2 is not installed";
  }
  TempDir dir;
};

TEST_F(Exiv2, ReadsTheBlockWeBuild) {
  const std::string path = dir.File("built.jpg");
  WriteAll(path, BasePicture());
  ASSERT_EQ(WriteThumb(path.c_str(), Thumb().get()), 0);
  // Not const, because operator[] inserts an empty text for a missing key. An absent tag then
  // shows up as a failed comparison, not as an exception.
  auto v = ExifValues(path);
  EXPECT_EQ(v["Exif.Image.Orientation"], "1");
  EXPECT_EQ(v["Exif.Image.XResolution"], "72/1");
  EXPECT_EQ(v["Exif.Image.YResolution"], "72/1");
  EXPECT_EQ(v["Exif.Image.ResolutionUnit"], "1");
  EXPECT_EQ(v["Exif.Image.YCbCrPositioning"], "1");
  EXPECT_EQ(v["Exif.Thumbnail.Compression"], "6");
  EXPECT_EQ(v["Exif.Thumbnail.XResolution"], "72/1");
  EXPECT_EQ(v["Exif.Thumbnail.JPEGInterchangeFormatLength"], std::to_string(ThumbPicture().size()));
  // Compares bytes, not pixels: the thumbnail has to be stored exactly as it was loaded, without
  // being encoded again.
  EXPECT_EQ(ExtractedThumbnail(dir, path), ThumbPicture());
}

TEST_F(Exiv2, ReadsTheIfd1WeAddInEitherOrder) {
  // The added entries and offsets must follow the byte order of the block already in the file, so
  // both orders are tried. Make, Model and ISOSpeedRatings come from that block and show that its
  // old values survive.
  for (Order order : {Order::Intel, Order::Motorola}) {
    SCOPED_TRACE(order == Order::Intel ? "Intel" : "Motorola");
    const std::string path = dir.File(order == Order::Intel ? "ii.jpg" : "mm.jpg");
    WriteAll(path, MakeJpeg(BasePicture(), {ExifSegment(FullExif(order, false).Build())}));
    ASSERT_EQ(WriteThumb(path.c_str(), Thumb().get()), 0);
    auto v = ExifValues(path);
    EXPECT_EQ(v["Exif.Image.Make"], "Maker");
    EXPECT_EQ(v["Exif.Image.Model"], "Model X");
    EXPECT_EQ(v["Exif.Photo.ISOSpeedRatings"], "400");
    EXPECT_EQ(v["Exif.Thumbnail.Compression"], "6");
    EXPECT_EQ(v["Exif.Thumbnail.ResolutionUnit"], "1");
    EXPECT_EQ(v["Exif.Thumbnail.JPEGInterchangeFormatLength"], std::to_string(ThumbPicture().size()));
    EXPECT_EQ(ExtractedThumbnail(dir, path), ThumbPicture());
  }
}

TEST_F(Exiv2, CommentAndDeletedThumbnail) {
  const std::string path = dir.File("c.jpg");
  WriteAll(path, MakeJpeg(BasePicture(), {ExifSegment(FullExif(Order::Motorola, true).Build())}));
  WriteFileComment(path.c_str(), "A comment, written here");
  EXPECT_EQ(RunCommand("exiv2 -q -pc " + Quote(path)).out, "A comment, written here\n");
  // Checked between the two edits to show that writing the comment left the thumbnail in place.
  EXPECT_EQ(ExifValues(path)["Exif.Thumbnail.JPEGInterchangeFormatLength"], std::to_string(ThumbPicture().size()));
  ASSERT_EQ(DeleteThumb(path.c_str()), 0);
  auto v = ExifValues(path);
  // count looks without inserting, so it can tell an absent key from an empty value. The two
  // checks after it show that the deletion spared entries in the main and Exif IFDs.
  EXPECT_EQ(v.count("Exif.Thumbnail.JPEGInterchangeFormat"), 0u);
  EXPECT_EQ(v["Exif.Image.Make"], "Maker");
  EXPECT_EQ(v["Exif.Photo.FocalLength"], "50/1");
}

}  // namespace
