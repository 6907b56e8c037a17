// Damaged and hostile files: every export returns one of its codes, reads
// nothing past an end and writes nothing it cannot finish. Run under the
// address sanitizer to catch what a plain run would not.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "PQZJPG/PQZJPG.h"
#include "picture_tools/jpeg_image.h"
#include "picture_tools/memory_stream.h"
#include "tests/fixtures.h"

using namespace testjpg;

namespace {

// Calls every export on the file (writes on a copy) and checks each result is
// one of the codes the export may give.
void RunAll(const TempDir& dir, const Bytes& content) {
  // h.jpg keeps the damaged bytes for the readers, w.jpg is the copy the writers change, and o.jpg
  // receives the output of ReplaceImage.
  const std::string path = dir.File("h.jpg"), copy = dir.File("w.jpg"), out = dir.File("o.jpg");
  WriteAll(path, content);
  TPQZExifInfo info{};
  ReadExifInfo(&info, path.c_str());
  (void)std::string(PQZExifText(info.Make));
  (void)std::string(ReadFileComment(path.c_str()));
  const int exist = IsExistThumb(path.c_str());
  EXPECT_TRUE(exist == 0 || exist == 4 || exist == 255) << exist;
  // The caller owns the returned picture, and delete accepts the null pointer that a file without
  // a usable thumbnail gives.
  delete ReadThumb(path.c_str());
  std::int32_t w, h, app13;
  delete ReadThumbAndSize(path.c_str(), &w, &h, &app13);
  ReadImageSize(path.c_str(), &w, &h);

  auto thumb = std::make_unique<pqz::JpegImage>();
  // A failed ASSERT leaves this helper but not the test that called it, which is why the callers
  // check HasFatalFailure after each run.
  ASSERT_TRUE(thumb->LoadFromBytes(ThumbPicture()));
  WriteAll(copy, content);
  const int wt = WriteThumb(copy.c_str(), thumb.get());
  EXPECT_TRUE(wt == 0 || wt == 1 || wt == 2 || wt == 5 || wt == 255) << wt;
  // The copy is restored before each write, so DeleteThumb meets the damaged bytes and not
  // whatever WriteThumb may have made of them.
  WriteAll(copy, content);
  const int dt = DeleteThumb(copy.c_str());
  EXPECT_TRUE(dt == 0 || dt == 4 || dt == 5 || dt == 255) << dt;
  WriteAll(copy, content);
  WriteFileComment(copy.c_str(), "hostile");
  pqz::MemoryStream data{Bytes(BasePicture())};
  // The source is the untouched h.jpg, so the damaged head is what gets joined to good picture
  // data and a good thumbnail.
  const int ri = ReplaceImage(path.c_str(), out.c_str(), &data, thumb.get());
  EXPECT_TRUE(ri == 0 || ri == 1 || ri == 2 || ri == 5 || ri == 255) << ri;
}

TEST(Hostile, EveryTruncation) {
  TempDir dir;
  const Bytes full = MakeJpeg(BasePicture(), {ExifSegment(FullExif(Order::Motorola, true).Build()),
                                              Segment(0xFE, "comment"), IptcSegment()});
  // Every cut inside the head (where the parsing happens), then a few inside
  // the picture data.
  std::size_t head = 0;
  // head ends up as the position of the last scan marker, and 0 would mean that none was found.
  for (const SegmentInfo& s : ListSegments(full))
    if (s.marker == 0xDA) head = s.pos;
  ASSERT_GT(head, 0u);
  // The step is 1 within the first 40 bytes and near the end of the head, and 7 in between. With
  // head = 1000 the cuts run 0 to 40 singly, then 47, 54 and so on to 964, then singly again up to
  // 1004.
  for (std::size_t cut = 0; cut <= head + 4; cut += (cut < 40 || cut + 40 > head) ? 1 : 7) {
    SCOPED_TRACE(cut);
    RunAll(dir, Bytes(full.begin(), full.begin() + cut));
    if (HasFatalFailure()) return;
  }
}

// Patches the TIFF block (offsets relative to its start).
struct Patch {
  const char* name;
  // Changes a freshly built block in place. The patches find their targets with little-endian
  // reads from IFD0 at offset 8, so the block has to be built in Intel order.
  std::function<void(Bytes& tiff, const TiffBuilder& t)> apply;
};

// Writes little-endian: 0x7FFFFFF0 is stored as F0 FF FF 7F. The checked at() throws when a patch
// aims outside the block, so a wrong offset fails the test instead of corrupting memory.
void Put32At(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16At(Bytes& b, std::size_t at, std::uint16_t v) {
  b.at(at) = static_cast<std::uint8_t>(v);
  b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}

// Follows IFD0's next link, which lies behind the 2-byte count and n entries of 12 bytes. FullExif
// gives IFD0 its 11 entries plus the Exif pointer, so the link is at 8 + 2 + 12 * 12 = 154.
std::size_t Ifd1At(const Bytes& tiff) {
  const std::uint16_t n = Get16(tiff, 8, Order::Intel);
  return Get32(tiff, 8 + 2 + 12 * n, Order::Intel);
}

TEST(Hostile, MalformedBlocks) {
  const Patch patches[] = {
      {"IFD0 offset past the block", [](Bytes& b, const TiffBuilder&) { Put32At(b, 4, 0x7FFFFFF0); }},
      {"IFD0 offset in the middle of nowhere", [](Bytes& b, const TiffBuilder&) { Put32At(b, 4, 0xFFFFFFFF); }},
      {"entry count 65535", [](Bytes& b, const TiffBuilder&) { Put16At(b, 8, 0xFFFF); }},
      {"IFD1 is IFD0 (a loop)", [](Bytes& b, const TiffBuilder&) {
         // The link is pointed back at offset 8, so a reader that followed next links without a
         // bound would go round forever.
         const std::uint16_t n = Get16(b, 8, Order::Intel);
         Put32At(b, 8 + 2 + 12 * n, 8);
       }},
      {"Exif IFD is IFD0", [](Bytes& b, const TiffBuilder&) { Put32At(b, EntryAt(b, 8, 34665) + 8, 8); }},
      {"Exif IFD is IFD1", [](Bytes& b, const TiffBuilder&) { Put32At(b, EntryAt(b, 8, 34665) + 8, static_cast<std::uint32_t>(Ifd1At(b))); }},
      {"text offset outside the block", [](Bytes& b, const TiffBuilder&) { Put32At(b, EntryAt(b, 8, 271) + 8, 0x10000000); }},
      {"text count 4 GiB", [](Bytes& b, const TiffBuilder&) { Put32At(b, EntryAt(b, 8, 271) + 4, 0xFFFFFFFF); }},
      {"text count just past the block", [](Bytes& b, const TiffBuilder&) {
         const std::size_t e = EntryAt(b, 8, 270);
         // The count is one more than the bytes left. In a 500-byte block with the text at 200 it
         // becomes 301, so the text would end at 501.
         Put32At(b, e + 4, static_cast<std::uint32_t>(b.size() - Get32(b, e + 8, Order::Intel) + 1));
       }},
      {"rational offset past the end", [](Bytes& b, const TiffBuilder&) { Put32At(b, EntryAt(b, 8, 282) + 8, 0xFFFFFFF8); }},
      {"thumbnail offset past the file", [](Bytes& b, const TiffBuilder&) { Put32At(b, EntryAt(b, Ifd1At(b), 513) + 8, 0x7FFFFFFF); }},
      {"thumbnail length 4 GiB", [](Bytes& b, const TiffBuilder&) { Put32At(b, EntryAt(b, Ifd1At(b), 514) + 8, 0xFFFFFFFF); }},
      {"thumbnail length 0", [](Bytes& b, const TiffBuilder&) { Put32At(b, EntryAt(b, Ifd1At(b), 514) + 8, 0); }},
      {"thumbnail before its IFD", [](Bytes& b, const TiffBuilder&) { Put32At(b, EntryAt(b, Ifd1At(b), 513) + 8, 10); }},
      {"IFD1 offset past the block", [](Bytes& b, const TiffBuilder&) {
         const std::uint16_t n = Get16(b, 8, Order::Intel);
         // This link goes 100 bytes beyond the TIFF block, yet picture data still follows there in
         // the file, so a check against the file size alone would not catch it.
         Put32At(b, 8 + 2 + 12 * n, static_cast<std::uint32_t>(b.size() + 100));
       }},
      {"byte order mark garbage", [](Bytes& b, const TiffBuilder&) { b[0] = 'X'; b[1] = 'Y'; }},
  };
  TempDir dir;
  const TiffBuilder t = FullExif(Order::Intel, true);
  for (const Patch& p : patches) {
    SCOPED_TRACE(p.name);
    // Building anew for each patch keeps the damage of one case out of the next.
    Bytes tiff = t.Build();
    p.apply(tiff, t);
    RunAll(dir, MakeJpeg(BasePicture(), {ExifSegment(tiff), Segment(0xFE, "c")}));
    if (HasFatalFailure()) return;
  }
}

TEST(Hostile, MalformedSegments) {
  const Bytes exif = ExifSegment(FullExif(Order::Intel, true).Build());
  const Bytes& base = BasePicture();
  // Puts just the start marker before the given bytes and adds no picture, so the file ends
  // exactly where the damaged segment does.
  auto with_head = [&](Bytes head) {
    Bytes f;
    f.reserve(head.size() + 2);
    f.push_back(0xFF);
    f.push_back(0xD8);
    f.insert(f.end(), head.begin(), head.end());
    return f;
  };
  // The cases cover lengths below 2, which cannot even count their own two bytes, lengths beyond
  // the file, and stray bytes where a marker is expected. The JFXX payload is given with its size
  // because it contains a 0 byte.
  const struct {
    const char* name;
    Bytes content;
  } cases[] = {
      {"segment length past the end", with_head({0xFF, 0xE1, 0xFF, 0xFF, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I'})},
      {"APP1 length 0", with_head({0xFF, 0xE1, 0x00, 0x00, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0})},
      {"APP1 length 1", with_head({0xFF, 0xE1, 0x00, 0x01, 0xFF, 0xDA, 0, 2})},
      {"EXIF segment too short for its header", with_head({0xFF, 0xE1, 0x00, 0x08, 'E', 'x', 'i', 'f', 0, 0})},
      {"comment length 0", MakeJpeg(base, {Bytes{0xFF, 0xFE, 0x00, 0x00}})},
      {"comment length 1", MakeJpeg(base, {Bytes{0xFF, 0xFE, 0x00, 0x01}})},
      {"comment past the end", with_head({0xFF, 0xFE, 0x10, 0x00, 'a', 'b'})},
      {"zero bytes between segments", MakeJpeg(base, {Bytes{0, 0, 0, 0}, exif})},
      {"frame header too short", with_head({0xFF, 0xC0, 0x00, 0x04, 0x08, 0x00})},
      {"no quantisation table", with_head(Bytes(exif.begin(), exif.end()))},
      {"only SOI", {0xFF, 0xD8}},
      {"JFXX extension", MakeJpeg(base, {Segment(0xE0, std::string_view("JFXX\0\x13", 6)), exif})},
      {"two EXIF segments", MakeJpeg(base, {exif, exif})},
      {"fill bytes to the end", with_head(Bytes(300, 0xFF))},
      {"fill bytes before every segment", MakeJpeg(base, {Bytes{0xFF, 0xFF}, exif, Bytes{0xFF}})},
      {"restart marker before the scan", MakeJpeg(base, {Bytes{0xFF, 0xD0}, exif})},
      {"odd APP2 length", MakeJpeg(base, {Segment(0xE2, "odd"), exif})},
      {"no end marker", [&] {
         Bytes f = MakeJpeg(base, {exif});
         // The two pops take off the closing FF D9.
         f.pop_back();
         f.pop_back();
         return f;
       }()},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunAll(dir, c.content);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
