// JPEG files of other programs: ffmpeg encodes the pictures, exiftool writes
// their EXIF blocks (in both byte orders, with and without a thumbnail).
// Neither exiftool's validation nor exiv2 finds more to say of a file the
// tool wrote than of the file it started from (exiftool's own blocks lack a
// few recommended tags); values exiftool writes read as exiftool means them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "PQZJPG/PQZJPG.h"
#include "picture_tools/jpeg_image.h"
#include "picture_tools/memory_stream.h"
#include "qmz_outside_tools.h"
#include "tests/fixtures.h"

using namespace testjpg;
using qmz_test::RunCommand;
using qmz_test::ShellQuote;

namespace {

class Exiftool : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"ffmpeg", "exiftool", "exiv2"})
      ASSERT_TRUE(qmz_test::HaveProgram(program)) << program << " is not installed (scripts/install-deps installs it)";
  }

  // A test picture of this size encoded by ffmpeg.
  std::string Encode(const std::string& name, const char* size) {
    const std::string path = dir.File(name);
    const auto r = RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::string(size) +
                              ":d=1 -frames:v 1 " + ShellQuote(path));
    EXPECT_EQ(r.status, 0) << r.err;
    return path;
  }

  // exiftool writes these tags into a copy of the file.
  std::string Exif(const std::string& from, const std::string& name, const std::string& arguments) {
    const std::string path = dir.File(name);
    WriteAll(path, ReadAll(from));
    const auto r = RunCommand("exiftool -q -overwrite_original " + arguments + " " + ShellQuote(path));
    EXPECT_EQ(r.status, 0) << r.err;
    return path;
  }

  TempDir dir;
};

// What exiftool and exiv2 say of the file: empty when they have nothing to say.
std::string Complaints(const std::string& path) {
  std::string said;
  const auto validate = RunCommand("exiftool -validate -warning -error -a -s3 " + ShellQuote(path));
  if (validate.out != "OK\n") said += "exiftool: " + validate.out + validate.err;
  const auto exiv2 = RunCommand("exiv2 -q -pa " + ShellQuote(path));
  if (!exiv2.err.empty()) said += "exiv2: " + exiv2.err;
  return said;
}

std::unique_ptr<pqz::JpegImage> Picture(const std::string& path) {
  auto p = std::make_unique<pqz::JpegImage>();
  EXPECT_TRUE(p->LoadFromBytes(ReadAll(path)));
  return p;
}

}  // namespace

TEST_F(Exiftool, EveryFileTheToolWritesValidates) {
  const std::string plain = Encode("plain.jpg", "64x48");
  const std::string thumbFile = Encode("thumb.jpg", "32x24");
  const std::string fresh = Encode("fresh.jpg", "80x60");
  const std::string tags = "-Make=Maker -Model=Model -XResolution=300 -YResolution=300 -ExposureTime=1/60 -FNumber=2.8";
  struct Source {
    const char* name;
    std::string path;
  } const sources[] = {
      {"no EXIF", plain},
      {"EXIF, big-endian", Exif(plain, "mm.jpg", tags)},
      {"EXIF, little-endian", Exif(plain, "ii.jpg", tags + " -ExifByteOrder=Little-endian")},
      {"EXIF with a thumbnail", Exif(plain, "th.jpg", tags + " " + ShellQuote("-ThumbnailImage<=" + thumbFile))},
  };
  const auto thumb = Picture(thumbFile);
  struct Write {
    const char* name;
    std::function<int(const std::string& source, const std::string& target)> run;
  } const writes[] = {
      {"thumbnail", [&](const std::string&, const std::string& t) { return WriteThumb(t.c_str(), thumb.get()); }},
      {"comment",
       [&](const std::string&, const std::string& t) {
         WriteFileComment(t.c_str(), "A comment");
         return 0;
       }},
      {"thumbnail, then none",
       [&](const std::string&, const std::string& t) {
         return WriteThumb(t.c_str(), thumb.get()) == 0 ? DeleteThumb(t.c_str()) : -1;
       }},
      {"new picture data",
       [&](const std::string& s, const std::string& t) {
         pqz::MemoryStream data{ReadAll(fresh)};
         return ReplaceImage(s.c_str(), t.c_str(), &data, nullptr) == 5 ? 0 : -1;
       }},
      {"new picture data and thumbnail",
       [&](const std::string& s, const std::string& t) {
         pqz::MemoryStream data{ReadAll(fresh)};
         return ReplaceImage(s.c_str(), t.c_str(), &data, thumb.get());
       }},
  };
  for (const Source& source : sources) {
    SCOPED_TRACE(source.name);
    const std::string before = Complaints(source.path);
    if (source.path == plain) {
      ASSERT_EQ(before, "");
    }
    for (const Write& write : writes) {
      SCOPED_TRACE(write.name);
      const std::string target = dir.File("out.jpg");
      WriteAll(target, ReadAll(source.path));
      ASSERT_EQ(write.run(source.path, target), 0);
      EXPECT_EQ(Complaints(target), before);
    }
  }
}

// exiftool finds the values the tool put into the block it builds for a
// file without EXIF.
TEST_F(Exiftool, ReadsTheBlockBuiltForAFileWithoutExif) {
  const std::string path = Encode("plain.jpg", "64x48");
  ASSERT_EQ(WriteThumb(path.c_str(), Picture(Encode("thumb.jpg", "32x24")).get()), 0);
  const auto r = RunCommand("exiftool -s -s -s -Orientation# -ResolutionUnit -XResolution -ThumbnailLength " +
                            ShellQuote(path));
  EXPECT_EQ(r.out, "1\nNone\n72\n" + std::to_string(ReadAll(dir.File("thumb.jpg")).size()) + "\n");
}

TEST_F(Exiftool, ResolutionUnitsReadAsExiftoolWritesThem) {
  const std::string plain = Encode("plain.jpg", "64x48");
  for (const char* unit : {"None", "inches", "cm"}) {
    SCOPED_TRACE(unit);
    const std::string path = Exif(plain, "unit.jpg", std::string("-ResolutionUnit=") + unit);
    TPQZExifInfo info{};
    ReadExifInfo(&info, path.c_str());
    const std::string want = unit == std::string("None") ? "None" : unit == std::string("cm") ? "Centimeters" : "Inches";
    EXPECT_EQ(PQZExifText(info.ResolutionUnit), want);
  }
}
