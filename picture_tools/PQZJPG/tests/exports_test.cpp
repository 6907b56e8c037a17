// The exports as a caller sees them: the record's layout, the reading
// exports' fixed cases, and the library loaded at run time by path.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>

#include "PQZJPG/PQZJPG.h"
#include "picture_tools/jpeg_image.h"
#include "picture_tools/memory_stream.h"
#include "plat/library.h"
#include "tests/fixtures.h"

using namespace testjpg;

namespace {

std::string Str(PQZTextRef r) { return PQZExifText(r); }

// Callers read the record by fixed offsets, so moving, resizing or inserting a field breaks them
// even though this code still compiles. The odd total of 183 bytes is possible only without
// alignment padding: with the usual eight-byte alignment of its doubles, the size would be rounded
// up to 184.
TEST(ExifRecord, LayoutAsCallersReadIt) {
  struct Field {
    std::size_t offset, expected;
  } fields[] = {
      {offsetof(TPQZExifInfo, ImageDescription), 0}, {offsetof(TPQZExifInfo, Orientation), 12},
      {offsetof(TPQZExifInfo, ExifVersion), 24},     {offsetof(TPQZExifInfo, Flash), 48},
      {offsetof(TPQZExifInfo, UserComment), 60},     {offsetof(TPQZExifInfo, Sharpness), 76},
      {offsetof(TPQZExifInfo, JpegComment), 80},     {offsetof(TPQZExifInfo, Reserved), 84},
      {offsetof(TPQZExifInfo, XResolution), 88},     {offsetof(TPQZExifInfo, ShutterSpeedRate), 104},
      {offsetof(TPQZExifInfo, ExposureTime), 128},   {offsetof(TPQZExifInfo, DigitalZoomRatio), 168},
      {offsetof(TPQZExifInfo, IsoSpeedRating), 176}, {offsetof(TPQZExifInfo, Width), 178},
      {offsetof(TPQZExifInfo, HasThumbnail), 182},
  };
  for (const Field& f : fields) EXPECT_EQ(f.offset, f.expected);
  EXPECT_EQ(sizeof(TPQZExifInfo), 183u);
}

TEST(ReadExifInfo, PngFileGivesDefaults) {
  TempDir dir;
  WriteAll(dir.File("a.png"), {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
  TPQZExifInfo info;
  // Fills the record with a pattern that is no valid default, so a field that ReadExifInfo leaves
  // untouched fails the checks below instead of passing by luck as zero.
  std::memset(&info, 0xEE, sizeof info);
  ReadExifInfo(&info, dir.File("a.png").c_str());
  // These fields carry free text from a file and default to empty. The coded fields checked next
  // default to the wording of a particular value, so a caller always has something to show for
  // them.
  for (PQZTextRef t : {info.ImageDescription, info.Make, info.Model, info.Software, info.ExifVersion, info.DateTime,
                       info.DateTimeOriginal, info.DateTimeDigitized, info.FlashPixVersion, info.Copyright,
                       info.UserComment, info.JpegComment})
    EXPECT_EQ(Str(t), "");
  EXPECT_EQ(Str(info.Orientation), "Normal");
  EXPECT_EQ(Str(info.ResolutionUnit), "Inches");
  EXPECT_EQ(Str(info.MeteringMode), "Unknown");
  EXPECT_EQ(Str(info.Flash), "Flash did not fire");
  EXPECT_EQ(Str(info.ExposureMode), "Auto exposure");
  EXPECT_EQ(Str(info.WhiteBalance), "Auto white balance");
  EXPECT_EQ(Str(info.Contrast), "Normal");
  EXPECT_EQ(Str(info.Saturation), "Normal");
  EXPECT_EQ(Str(info.Sharpness), "Normal");
  EXPECT_EQ(info.XResolution, 72.0);
  EXPECT_EQ(info.YResolution, 72.0);
  EXPECT_EQ(info.HasThumbnail, 0);
  EXPECT_EQ(info.Width, 0);
  // The texts live below 4 GiB (that is how the record keeps 4-byte fields).
  EXPECT_NE(info.Orientation, 0u);
}

// Each record's text is read before the next call, because that call may replace the storage the
// references point to. Checking first.Model after the second call would go beyond what the export
// promises.
TEST(ReadExifInfo, TextsStayValidUntilTheNextCall) {
  TempDir dir;
  WriteAll(dir.File("a.jpg"), MakeJpeg(BasePicture(), {ExifSegment(FullExif(Order::Intel, false).Build())}));
  TPQZExifInfo first{}, second{};
  ReadExifInfo(&first, dir.File("a.jpg").c_str());
  EXPECT_EQ(Str(first.Model), "Model X");
  ReadExifInfo(&second, dir.File("a.jpg").c_str());
  EXPECT_EQ(Str(second.Model), "Model X");
  // A null record has to be tolerated. With a null path the record is still reset: Model goes from
  // "Model X" to empty, so no values of the previous file remain.
  ReadExifInfo(nullptr, dir.File("a.jpg").c_str());
  ReadExifInfo(&second, nullptr);
  EXPECT_EQ(Str(second.Model), "");
}

// 0 means that a thumbnail was found. The other cases share the code 4, so a caller cannot tell a
// picture without a thumbnail from a text file, a missing file or a null path.
TEST(IsExistThumb, Codes) {
  TempDir dir;
  WriteAll(dir.File("with.jpg"), MakeJpeg(BasePicture(), {ExifSegment(FullExif(Order::Intel, true).Build())}));
  WriteAll(dir.File("without.jpg"), BasePicture());
  WriteAll(dir.File("text.txt"), {'h', 'i'});
  EXPECT_EQ(IsExistThumb(dir.File("with.jpg").c_str()), 0);
  EXPECT_EQ(IsExistThumb(dir.File("without.jpg").c_str()), 4);
  EXPECT_EQ(IsExistThumb(dir.File("text.txt").c_str()), 4);
  EXPECT_EQ(IsExistThumb(dir.File("missing.jpg").c_str()), 4);
  EXPECT_EQ(IsExistThumb(nullptr), 4);
}

TEST(ReadThumbAndSize, SizeAndApp13) {
  TempDir dir;
  WriteAll(dir.File("plain.jpg"), BasePicture());
  // Starting at -1 makes an output that was never written differ from a real 0, which matters for
  // app13, where 0 is the expected answer.
  std::int32_t w = -1, h = -1, app13 = -1;
  // The size is reported even when the result is null, so a null result alone does not mean that
  // the file could not be read.
  EXPECT_EQ(ReadThumbAndSize(dir.File("plain.jpg").c_str(), &w, &h, &app13), nullptr);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  EXPECT_EQ(app13, 0);

  WriteAll(dir.File("full.jpg"),
           MakeJpeg(BasePicture(), {ExifSegment(FullExif(Order::Intel, true).Build()), IptcSegment()}));
  // The returned picture belongs to the caller, and the unique_ptr deletes it. The width of 32 is
  // that of the thumbnail, not of the 64-pixel main picture.
  std::unique_ptr<pqz::JpegImage> thumb(ReadThumbAndSize(dir.File("full.jpg").c_str(), &w, &h, &app13));
  ASSERT_TRUE(thumb);
  EXPECT_EQ(thumb->width(), 32);
  EXPECT_EQ(app13, 1);
  std::unique_ptr<pqz::JpegImage> again(ReadThumbAndSize(dir.File("full.jpg").c_str(), nullptr, nullptr, nullptr));
  EXPECT_TRUE(again) << "the outputs may be left out";
}

TEST(ReadImageSize, FrameSizes) {
  TempDir dir;
  // The 33 by 17 picture does not fill whole 8 by 8 blocks, so a reader that reported the padded
  // size would give 40 by 24 and fail. The last two cases have no frame header to read and expect
  // 0 by 0.
  struct Case {
    const char* name;
    Bytes content;
    int w, h;
  } cases[] = {
      {"baseline", EncodeTestJpeg(640, 480), 640, 480},
      {"progressive", EncodeTestJpeg(33, 17, true), 33, 17},
      {"gray", EncodeTestJpeg(20, 10, false, true), 20, 10},
      {"not a jpeg", {'G', 'I', 'F', '8'}, 0, 0},
      {"no frame", {0xFF, 0xD8, 0xFF, 0xD9}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(dir.File("a.jpg"), c.content);
    // Reset for each case, so a size left over from the previous picture cannot satisfy the
    // checks.
    std::int32_t w = -1, h = -1;
    // The result is true even for content that is not a JPEG; a caller recognises failure by the
    // zero size.
    EXPECT_TRUE(ReadImageSize(dir.File("a.jpg").c_str(), &w, &h));
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
  }
  std::int32_t w = -1, h = -1;
  EXPECT_TRUE(ReadImageSize(dir.File("missing.jpg").c_str(), &w, &h));
  EXPECT_EQ(w, 0);
}

// The picture tool loads the library by path for the length of one call and
// binds the exports by name: load, use, unload, twice.
TEST(Library, LoadUseUnload) {
  TempDir dir;
  // The length of 5 puts the terminating 0 into the comment segment, since a view made from the
  // literal alone would stop before it. The text read back below is expected without it.
  WriteAll(dir.File("a.jpg"), MakeJpeg(BasePicture(), {ExifSegment(FullExif(Order::Intel, true).Build()),
                                                       Segment(0xFE, std::string_view("note\0", 5))}));
  const std::string path = std::string(QMZ_TEST_PROGRAM_DIR) + "/" + plat::LibraryFileName("PQZJPG");
  // The second round shows that the library can be loaded again after Free and works as it did the
  // first time.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    plat::Library lib;
    // An assertion, not an expectation, because the calls below would go through null pointers if
    // the load had failed.
    ASSERT_TRUE(lib.Load(path)) << path;
    for (const char* name : {"ReadFileComment", "WriteFileComment", "ReadExifInfo", "IsExistThumb", "ReadThumb",
                             "ReadThumbAndSize", "WriteThumb", "ReplaceImage", "DeleteThumb", "ReadImageSize"})
      EXPECT_NE(lib.Symbol(name), nullptr) << name;
    // Binding by name has no compiler check against the header, so these signatures must be kept
    // in step with the exports by hand.
    auto read_info = lib.Function<void (*)(TPQZExifInfo*, const char*)>("ReadExifInfo");
    auto read_comment = lib.Function<const char* (*)(const char*)>("ReadFileComment");
    auto is_exist = lib.Function<std::int32_t (*)(const char*)>("IsExistThumb");
    auto replace = lib.Function<std::int32_t (*)(const char*, const char*, pqz::MemoryStream*, pqz::JpegImage*)>(
        "ReplaceImage");
    auto delete_thumb = lib.Function<std::int32_t (*)(const char*)>("DeleteThumb");
    TPQZExifInfo info{};
    read_info(&info, dir.File("a.jpg").c_str());
    EXPECT_EQ(Str(info.Make), "Maker");
    EXPECT_STREQ(read_comment(dir.File("a.jpg").c_str()), "note");
    EXPECT_EQ(is_exist(dir.File("a.jpg").c_str()), 0);
    pqz::MemoryStream data{EncodeTestJpeg(16, 16)};
    // With no thumbnail passed, 5 is the expected result of a replacement that did write the
    // target. The next call relies on that, as it works on b.jpg.
    EXPECT_EQ(replace(dir.File("a.jpg").c_str(), dir.File("b.jpg").c_str(), &data, nullptr), 5);
    EXPECT_EQ(delete_thumb(dir.File("b.jpg").c_str()), 0);
    // Comes last in the round: the function pointers, and texts such as the one from read_comment,
    // must not be used once the library is unloaded.
    lib.Free();
  }
}

}  // namespace
