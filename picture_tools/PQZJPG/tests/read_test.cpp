// The marker walk, the IFD readers, the value texts, the comment and the
// thumbnail readers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "PQZJPG/PQZJPG.h"
#include "picture_tools/jpeg_image.h"
#include "pqz_exif.h"
#include "tests/fixtures.h"

using namespace testjpg;
using pqzjpg::TPQZExif;

namespace {

// The copy ends at the first 0 byte, so tests that care about terminators or embedded zeros build
// their string from the pointer with an explicit length.
std::string Str(PQZTextRef r) { return PQZExifText(r); }

TEST(ParseCodes, ByKindOfFile) {
  TempDir dir;
  // The codes are 0 for a JPEG with an EXIF block, 3 for a JPEG without one, 2 for a file that
  // does not start as a JPEG, and 1, checked after the loop, for a path that cannot be read as a
  // file. The XMP case matters because XMP shares the APP1 marker with EXIF and still has to give
  // 3.
  struct Case {
    const char* name;
    Bytes content;
    int code;
  } cases[] = {
      {"empty", {}, 2},
      {"one byte", {0xFF}, 2},
      {"end marker first", {0xFF, 0xD9, 0, 0}, 2},
      {"png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 2},
      {"jfif only", BasePicture(), 3},
      {"exif", MakeJpeg(BasePicture(), {ExifSegment(FullExif(Order::Intel, false).Build())}), 0},
      {"xmp only", MakeJpeg(BasePicture(), {XmpSegment()}), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(std::string(c.name) + ".jpg");
    WriteAll(path, c.content);
    // A new parser for each file keeps values of an earlier case from hiding a missed one.
    TPQZExif exif;
    EXPECT_EQ(exif.LoadFile(path), c.code);
  }
  TPQZExif exif;
  EXPECT_EQ(exif.LoadFile(dir.File("missing.jpg")), 1);
  EXPECT_EQ(exif.LoadFile(dir.path()), 1) << "a folder is not a file";
}

TEST(ParseCodes, EndMarkerFileHasNoComment) {
  TempDir dir;
  // The comment behind FF D9 is well formed, its length 5 being two length bytes plus "abc", so
  // the empty result shows that a leading end marker stops the reader.
  WriteAll(dir.File("a.jpg"), {0xFF, 0xD9, 0xFF, 0xFE, 0, 5, 'a', 'b', 'c'});
  EXPECT_STREQ(ReadFileComment(dir.File("a.jpg").c_str()), "");
}

TEST(ReadExif, DefaultsWithoutExif) {
  TempDir dir;
  WriteAll(dir.File("a.jpg"), BasePicture());
  TPQZExifInfo info{};
  ReadExifInfo(&info, dir.File("a.jpg").c_str());
  EXPECT_EQ(Str(info.Orientation), "Normal");
  EXPECT_EQ(Str(info.ResolutionUnit), "Inches");
  EXPECT_EQ(Str(info.MeteringMode), "Unknown");
  // With no block to read, the resolution falls back to 72, while width and height still come from
  // the picture itself.
  EXPECT_EQ(info.XResolution, 72.0);
  EXPECT_EQ(info.YResolution, 72.0);
  EXPECT_EQ(info.Width, 64);
  EXPECT_EQ(info.Height, 48);
  EXPECT_EQ(info.HasThumbnail, 0);
}

class BothOrders : public ::testing::TestWithParam<Order> {};

TEST_P(BothOrders, EveryRecordFieldFromTheBlock) {
  TempDir dir;
  const std::string path = dir.File("full.jpg");
  // The explicit size 6 keeps the 0 byte in the payload, which the plain literal would lose on
  // conversion to a string_view.
  Bytes com = Segment(0xFE, std::string_view("Hello\0", 6));
  WriteAll(path, MakeJpeg(BasePicture(), {ExifSegment(FullExif(GetParam(), true).Build()), com}));
  TPQZExifInfo info{};
  // A recognisable value is set before the call, so the check further down can tell an untouched
  // field from one that was cleared.
  info.Reserved = 0xA5A5A5A5;
  ReadExifInfo(&info, path.c_str());
  EXPECT_EQ(Str(info.ImageDescription), "A test picture");
  EXPECT_EQ(Str(info.Make), "Maker");
  EXPECT_EQ(Str(info.Model), "Model X");
  // The fixture stores orientation 6, and its unit 3 gives the centimetres checked next.
  EXPECT_EQ(Str(info.Orientation), "Rotated 90 right");
  EXPECT_EQ(Str(info.ResolutionUnit), "Centimeters");
  EXPECT_EQ(Str(info.Software), "Quil");
  EXPECT_EQ(Str(info.ExifVersion), "0221");
  EXPECT_EQ(Str(info.DateTime), "2024:01:02 03:04:05");
  EXPECT_EQ(Str(info.DateTimeOriginal), "2024:01:02 03:04:05");
  EXPECT_EQ(Str(info.DateTimeDigitized), "2024:01:02 03:04:06");
  EXPECT_EQ(Str(info.ExposureMode), "Manual exposure");
  EXPECT_EQ(Str(info.MeteringMode), "Pattern");
  // Flash 25 is 1 + 24: bit 0 says the flash fired, and bits 3 and 4 together hold 3, the auto
  // mode.
  EXPECT_EQ(Str(info.Flash), "Flash fired, auto mode");
  EXPECT_EQ(Str(info.FlashPixVersion), "0100");
  EXPECT_EQ(Str(info.Copyright), "(c) Someone");
  // The user comment starts with an 8-byte character code padded with 0 bytes, so it is compared
  // by length. Str would stop after "ASCII".
  EXPECT_EQ(std::string(PQZExifText(info.UserComment), 8), std::string("ASCII\0\0\0", 8));
  EXPECT_EQ(Str(info.WhiteBalance), "Manual white balance");
  EXPECT_EQ(Str(info.Contrast), "Hard");
  EXPECT_EQ(Str(info.Saturation), "Low saturation");
  EXPECT_EQ(Str(info.Sharpness), "Hard");
  EXPECT_EQ(Str(info.JpegComment), "Hello");
  EXPECT_EQ(info.Reserved, 0xA5A5A5A5u) << "offset 84 is not written";
  EXPECT_EQ(info.XResolution, 300.0);
  EXPECT_EQ(info.YResolution, 240.0);
  // Stored as the exponent 7/1, so the rate is 2^7 = 128.
  EXPECT_DOUBLE_EQ(info.ShutterSpeedRate, 128.0);
  // The exponent is 4/1. With 1.4142 as the base the result is about 3.9998 and not exactly 4,
  // hence the wide tolerance.
  EXPECT_NEAR(info.ApertureFNumber, 4.0, 0.001);
  // The tight tolerance pins the rounded base 1.4142. Its cube is about 2.82835, while the exact
  // square root of 2 would give 2.82843 and fail.
  EXPECT_NEAR(info.MaxApertureFNumber, std::pow(1.4142, 3.0), 1e-9);
  EXPECT_DOUBLE_EQ(info.ExposureTime, 1.0 / 125);
  EXPECT_DOUBLE_EQ(info.ExposureBias, -2.0 / 3);
  EXPECT_DOUBLE_EQ(info.FNumber, 2.8);
  EXPECT_DOUBLE_EQ(info.FocalLength, 50.0);
  EXPECT_DOUBLE_EQ(info.SubjectDistance, 2.5);
  EXPECT_DOUBLE_EQ(info.DigitalZoomRatio, 1.5);
  EXPECT_EQ(info.IsoSpeedRating, 400);
  EXPECT_EQ(info.Width, 64);
  EXPECT_EQ(info.Height, 48);
  EXPECT_EQ(info.HasThumbnail, 1);

  // Texts carry one extra 0 byte after the value as read (here the value's
  // own terminator), and stay valid until the next call.
  const char* make = PQZExifText(info.Make);
  // Seven bytes are the five letters, the stored terminator and the extra 0 byte.
  EXPECT_EQ(std::string(make, 7), std::string("Maker\0\0", 7));

  TPQZExif exif;
  ASSERT_EQ(exif.LoadFile(path), 0);
  EXPECT_EQ(exif.Short(531), 2);
  EXPECT_EQ(exif.Short(259), 6) << "IFD1's compression replaces IFD0's";
  // IFD0 holds 300 for the same tag, so 72 proves that the directory argument selects the
  // thumbnail's own entry.
  EXPECT_EQ(exif.Double(282, pqzjpg::Ifd::Ifd1), 72.0);
  EXPECT_EQ(exif.Short(296, pqzjpg::Ifd::Ifd1), 2);
  EXPECT_EQ(exif.thumbnail_length(), ThumbPicture().size());
}

INSTANTIATE_TEST_SUITE_P(Exif, BothOrders, ::testing::Values(Order::Intel, Order::Motorola),
                         [](const auto& info) { return info.param == Order::Intel ? "Intel" : "Motorola"; });

// A block typed in byte by byte, so the builder and the parser cannot agree on
// a mistake: big-endian, IFD0 with orientation 8 and the make "Cam" stored in
// the value field, no next IFD.
TEST(ReadExif, HandTypedMotorolaBlock) {
  // The count is at offset 8, the entries at 10 and 22, and the next link at 34. "Cam" with its
  // terminator is exactly four bytes and so sits in the value field itself, while the SHORT 8
  // fills the first two bytes of its field.
  const Bytes tiff = {
      'M', 'M', 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08,  // header, IFD0 at 8
      0x00, 0x02,                                      // two entries
      0x01, 0x0F, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04, 'C', 'a', 'm', 0x00,  // 271 ASCII[4] "Cam"
      0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x00,  // 274 SHORT 8
      0x00, 0x00, 0x00, 0x00,                                                  // no IFD1
  };
  TempDir dir;
  WriteAll(dir.File("a.jpg"), MakeJpeg(BasePicture(), {ExifSegment(tiff)}));
  TPQZExifInfo info{};
  ReadExifInfo(&info, dir.File("a.jpg").c_str());
  EXPECT_EQ(Str(info.Make), "Cam");
  EXPECT_EQ(Str(info.Orientation), "Rotated 90 left");
  EXPECT_EQ(info.HasThumbnail, 0);
}

TEST(ReadExif, XmpSegmentBeforeExifIsNotTakenForExif) {
  TempDir dir;
  // Both segments are APP1, so the reader has to tell them apart by their identifier and go on to
  // the second one.
  WriteAll(dir.File("a.jpg"),
           MakeJpeg(BasePicture(), {XmpSegment(), ExifSegment(FullExif(Order::Intel, true).Build())}));
  TPQZExifInfo info{};
  ReadExifInfo(&info, dir.File("a.jpg").c_str());
  EXPECT_EQ(Str(info.Make), "Maker");
  EXPECT_EQ(info.HasThumbnail, 1);
}

TEST(ReadExif, FirstCommentIsReadLastIsRecorded) {
  TempDir dir;
  WriteAll(dir.File("a.jpg"), MakeJpeg(BasePicture(), {Segment(0xFE, "first"), Segment(0xFE, "second")}));
  // The two readers differ here: this one returns the first comment, while in the record the later
  // comment replaces the earlier.
  EXPECT_STREQ(ReadFileComment(dir.File("a.jpg").c_str()), "first");
  TPQZExifInfo info{};
  ReadExifInfo(&info, dir.File("a.jpg").c_str());
  EXPECT_EQ(Str(info.JpegComment), "second");
}

TEST(ValueTexts, EdgeValues) {
  // An empty expected text means the value has no name in the table. Flash 95 is 64 + 24 + 6 + 1:
  // red-eye mode, auto mode, return light detected, and fired.
  struct Case {
    std::uint16_t tag;
    std::uint16_t value;
    std::string text;
  } cases[] = {
      {274, 9, ""},  {274, 5, "Rotated 90 left, mirrored"}, {37385, 2, ""},
      {37385, 95, "Flash fired, auto mode, return light detected, red-eye reduction mode"},
      {37383, 6, "Partial"}, {37383, 255, ""}, {41986, 2, "Auto bracket"}, {41987, 2, ""},
      {296, 1, "None"}, {296, 4, ""},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tag) + " = " + std::to_string(c.value));
    TiffBuilder t(Order::Intel);
    // Orientation and resolution unit belong to IFD0, and the other tags tested here belong to the
    // Exif IFD. Each block holds just the one entry under test.
    if (c.tag == 274 || c.tag == 296) t.ifd0 = {t.Short(c.tag, c.value)};
    else t.exif = {t.Short(c.tag, c.value)};
    WriteAll(dir.File("a.jpg"), MakeJpeg(BasePicture(), {ExifSegment(t.Build())}));
    TPQZExif exif;
    ASSERT_EQ(exif.LoadFile(dir.File("a.jpg")), 0);
    // The last branch serves tag 41987. A new tag in the table needs its own branch here, or it
    // would be compared with the white balance text.
    std::string_view got = c.tag == 274     ? exif.OrientationText()
                           : c.tag == 296   ? exif.ResolutionUnitText()
                           : c.tag == 37385 ? exif.FlashText()
                           : c.tag == 37383 ? exif.MeteringModeText()
                           : c.tag == 41986 ? exif.ExposureModeText()
                                            : exif.WhiteBalanceText();
    EXPECT_EQ(got, c.text);
  }
}

TEST(ReadExif, ZeroDenominatorKeepsDefaultAndGoesOn) {
  TempDir dir;
  TiffBuilder t(Order::Intel);
  // 300/0 cannot be divided, so the default of 72 has to remain. The entry after it shows that the
  // reader skips the bad value without giving up on the directory.
  t.ifd0 = {t.Rational(282, 300, 0), t.Ascii(305, "after")};
  WriteAll(dir.File("a.jpg"), MakeJpeg(BasePicture(), {ExifSegment(t.Build())}));
  TPQZExifInfo info{};
  ReadExifInfo(&info, dir.File("a.jpg").c_str());
  EXPECT_EQ(info.XResolution, 72.0);
  EXPECT_EQ(Str(info.Software), "after");
}

TEST(ReadThumbnail, PictureFromEitherIfd) {
  TempDir dir;
  for (bool in_ifd0 : {false, true}) {
    SCOPED_TRACE(in_ifd0 ? "IFD0" : "IFD1");
    TiffBuilder t = FullExif(Order::Motorola, true);
    // The flag decides which directory gets the entries that locate the thumbnail. The picture
    // bytes are the same in both rounds.
    t.thumbnail_in_ifd0 = in_ifd0;
    WriteAll(dir.File("a.jpg"), MakeJpeg(BasePicture(), {ExifSegment(t.Build())}));
    // The caller takes ownership of the returned picture.
    std::unique_ptr<pqz::JpegImage> thumb(ReadThumb(dir.File("a.jpg").c_str()));
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->data(), ThumbPicture());
    EXPECT_EQ(thumb->width(), 32);
    auto bmp = thumb->GetBitmap();
    ASSERT_TRUE(bmp);
    EXPECT_EQ((*bmp)->height(), 24);
  }
}

// A thumbnail whose length runs past the old 70,001-byte buffer, and one whose
// length runs past the end of the file: the bytes read are bounded by both.
TEST(ReadThumbnail, LengthBoundedByFileNotByFixedBuffer) {
  TempDir dir;
  const Bytes big = EncodeTestJpeg(400, 300, false, false, 100);
  // Guards the fixture: a smaller picture would fit the fixed size named above, and the test would
  // then prove nothing.
  ASSERT_GT(big.size(), 70001u);
  for (std::uint32_t extra : {0u, 5000u}) {
    SCOPED_TRACE(extra);
    // The thumbnail's bytes follow the EXIF segment in the file; its offset
    // points just past the segment.
    TiffBuilder t(Order::Intel);
    // The two zero values are placeholders, since the real offset depends on the size of the
    // finished block.
    t.ifd1 = {t.Long(513, 0), t.Long(514, 0)};
    Bytes tiff = t.Build();
    // Two marker bytes, two length bytes and the six bytes "Exif" 0 0 come before the TIFF block.
    const std::size_t app1_total = 2 + 2 + 6 + tiff.size();
    // Patch 513/514 (IFD1 is at offset 8 + 2 + 4 = 14; entries sorted).
    const std::uint32_t offset = static_cast<std::uint32_t>(tiff.size() + 2);  // skip an SOI-less gap of 2
    auto put = [&](std::size_t at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) tiff[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    // The value field is 8 bytes into an entry, so this writes at 24 for tag 513, and the next
    // line at 36 for tag 514.
    put(14 + 2 + 8, offset);
    // In the second round the length claims 5,000 bytes more than the file has. The read has to
    // stop at the end of the file and still return the whole picture.
    put(14 + 2 + 12 + 8, static_cast<std::uint32_t>(big.size() + extra));
    Bytes file = {0xFF, 0xD8};
    Bytes seg = ExifSegment(tiff);
    file.insert(file.end(), seg.begin(), seg.end());
    file.push_back(0);
    file.push_back(0);
    file.insert(file.end(), big.begin(), big.end());
    // Confirms the layout that the offset was computed from.
    ASSERT_EQ(file.size(), 2 + app1_total + 2 + big.size());
    WriteAll(dir.File("a.jpg"), file);
    std::unique_ptr<pqz::JpegImage> thumb(ReadThumb(dir.File("a.jpg").c_str()));
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->data(), big);
  }
}

TEST(ReadThumbnail, NotAJpegGivesNone) {
  TempDir dir;
  TiffBuilder t(Order::Intel);
  t.thumbnail = Bytes(300, 0x55);
  WriteAll(dir.File("a.jpg"), MakeJpeg(BasePicture(), {ExifSegment(t.Build())}));
  EXPECT_EQ(ReadThumb(dir.File("a.jpg").c_str()), nullptr);
  // IsExistThumb goes by the directory entries and does not judge the bytes, so it says 0 for data
  // that ReadThumb rejects.
  EXPECT_EQ(IsExistThumb(dir.File("a.jpg").c_str()), 0) << "the entries say there is one";
}

}  // namespace

namespace {

// A JFIF extension segment is walked by its stored length like any other, so
// an EXIF segment after it is found.
TEST(ReadExif, ExifAfterJfifExtensionSegment) {
  TempDir dir;
  Bytes jfxx_payload = {'J', 'F', 'X', 'X', 0, 0x13};
  jfxx_payload.insert(jfxx_payload.end(), 3 * 4, 0x40);  // a 2 x 2 RGB thumbnail
  jfxx_payload[6] = 2;
  jfxx_payload[7] = 2;
  WriteAll(dir.File("a.jpg"), MakeJpeg(BasePicture(), {Segment(0xE0, jfxx_payload),
                                                      ExifSegment(FullExif(Order::Intel, false).Build())}));
  TPQZExifInfo info{};
  ReadExifInfo(&info, dir.File("a.jpg").c_str());
  EXPECT_EQ(std::string(PQZExifText(info.Make)), "Maker");
  EXPECT_EQ(info.Width, 64);
}

}  // namespace

namespace {

// Any marker may be preceded by fill bytes (FF): the walk steps over them and
// finds the segment behind them.
TEST(ReadExif, FillBytesBeforeMarkers) {
  TempDir dir;
  Bytes exif = ExifSegment(FullExif(Order::Intel, true).Build());
  // Three fill bytes go before the segment's own FF E1, so the marker code follows a run of four
  // FF.
  exif.insert(exif.begin(), {0xFF, 0xFF, 0xFF});
  Bytes com = Segment(0xFE, std::string_view("note\0", 5));
  com.insert(com.begin(), 0xFF);
  WriteAll(dir.File("a.jpg"), MakeJpeg(BasePicture(), {exif, com}));

  TPQZExif parsed;
  ASSERT_EQ(parsed.LoadFile(dir.File("a.jpg")), 0);
  // Text gives the stored value with its terminator, unlike Str, which cuts it off.
  EXPECT_EQ(parsed.Text(271), std::string("Maker\0", 6));
  TPQZExifInfo info{};
  ReadExifInfo(&info, dir.File("a.jpg").c_str());
  EXPECT_EQ(Str(info.Make), "Maker");
  EXPECT_EQ(Str(info.JpegComment), "note");
  EXPECT_EQ(info.Width, 64);
  EXPECT_EQ(info.Height, 48);
  EXPECT_EQ(info.HasThumbnail, 1);
  EXPECT_STREQ(ReadFileComment(dir.File("a.jpg").c_str()), "note");
  // Finding the thumbnail shows that the TIFF base was taken from the real marker position.
  // Counted from the first fill byte, offsets would be three bytes off.
  std::unique_ptr<pqz::JpegImage> thumb(ReadThumb(dir.File("a.jpg").c_str()));
  EXPECT_TRUE(thumb);
}

}  // namespace

namespace {

// Nothing needs the end marker: a file cut just before it, with a segment of
// odd length before the EXIF, reads and rewrites like a whole one.
TEST(ReadExif, NoEndMarkerAndOddSegment) {
  TempDir dir;
  const std::string path = dir.File("a.jpg");
  // The "odd" segment takes 2 + 2 + 3 = 7 bytes, so everything behind it moves by an odd distance.
  Bytes file = MakeJpeg(BasePicture(), {Segment(0xE2, "odd"), ExifSegment(FullExif(Order::Motorola, true).Build())});
  // Makes sure that the two bytes removed below really are the end marker.
  ASSERT_EQ(file[file.size() - 2], 0xFF);
  ASSERT_EQ(file[file.size() - 1], 0xD9);
  file.pop_back();
  file.pop_back();
  WriteAll(path, file);
  TPQZExifInfo info{};
  ReadExifInfo(&info, path.c_str());
  EXPECT_EQ(Str(info.Make), "Maker");
  EXPECT_EQ(info.HasThumbnail, 1);
  WriteFileComment(path.c_str(), "abc");
  EXPECT_STREQ(ReadFileComment(path.c_str()), "abc");
  EXPECT_EQ(DeleteThumb(path.c_str()), 0);
  const Bytes after = ReadAll(path);
  // The last 20 bytes match the cut file after two writes, so the picture data is unchanged and no
  // end marker was added.
  EXPECT_EQ(Bytes(after.end() - 20, after.end()), Bytes(file.end() - 20, file.end()));
}

}  // namespace
