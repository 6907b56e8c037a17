// Thumbnail, comment and image-data writes: the layouts they produce, read
// back after writing, what they keep, and what they refuse.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "plat/file.h"

#include "PQZJPG/PQZJPG.h"
#include "picture_tools/jpeg_codec.h"
#include "picture_tools/jpeg_image.h"
#include "picture_tools/memory_stream.h"
#include "pqz_exif.h"
#include "tests/fixtures.h"

using namespace testjpg;
using pqzjpg::TPQZExif;

namespace {

// A valid JPEG of exactly n bytes: a small picture with a comment that pads it.
Bytes ThumbOfSize(std::size_t n) {
  const Bytes& base = ThumbPicture();
  // Without this check the unsigned subtraction below would wrap round to a huge padding.
  if (n < base.size() + 4) throw std::invalid_argument("thumbnail fixture smaller than its picture");
  // The result is the start marker, a 4-byte segment head, the padding, and the base without its
  // own start marker. With a base of 700 bytes and n = 5000 the padding is 4296, and 2 + 4 + 4296
  // + 698 = 5000.
  const std::size_t pad = n - base.size() - 4;
  Bytes out = {0xFF, 0xD8};
  Bytes com = Segment(0xFE, Bytes(pad, 'p'));
  out.insert(out.end(), com.begin(), com.end());
  out.insert(out.end(), base.begin() + 2, base.end());
  return out;
}

std::unique_ptr<pqz::JpegImage> Picture(const Bytes& bytes) {
  auto p = std::make_unique<pqz::JpegImage>();
  // EXPECT is used because ASSERT cannot return from a function with a result. After a failed load
  // the picture is still handed back and the test goes on.
  EXPECT_TRUE(p->LoadFromBytes(bytes));
  return p;
}

::testing::AssertionResult Decodes(const Bytes& file) {
  // Runs the whole file through the decoder, so a rewrite that leaves a broken segment chain or
  // damaged scan data shows up even when the compared bytes look right.
  auto r = pqz::DecodeJpeg(file.data(), file.size());
  if (!r) return ::testing::AssertionFailure() << "libjpeg: " << r.error().message;
  return ::testing::AssertionSuccess() << r->width() << " x " << r->height();
}

// Tells whether a file was replaced: a save that puts a new file in place changes the number even
// when the content is the same.
ino_t Inode(const std::string& path) {
  struct stat st{};
  ::stat(path.c_str(), &st);
  return st.st_ino;
}

// Segment lengths in a JPEG are big-endian whatever order the TIFF block inside uses, so they are
// read with this and not with Get16 and the block's order.
std::uint16_t BE(const Bytes& b, std::size_t p) { return static_cast<std::uint16_t>(b.at(p) << 8 | b.at(p + 1)); }

class WriteThumbOrder : public ::testing::TestWithParam<Order> {};

// A 5,000-byte thumbnail into an EXIF file without IFD1: a new IFD1 at the end
// of the segment, linked from IFD0, with the thumbnail 94 bytes after it.
TEST_P(WriteThumbOrder, NewIfd1AtTheEndOfTheSegment) {
  const Order order = GetParam();
  TempDir dir;
  const std::string path = dir.File("a.jpg");
  const Bytes before = MakeJpeg(BasePicture(), {ExifSegment(FullExif(order, false).Build()), Segment(0xFE, "keep")});
  WriteAll(path, before);
  TPQZExif parsed;
  ASSERT_EQ(parsed.LoadFile(path), 0);
  // The walk is copied before the write, so these positions describe the old layout. The checks
  // below use them as fixed points in the new file.
  const pqzjpg::MarkerWalk w = parsed.walk();
  const std::size_t tiff = w.tiff_base, app1_end = w.app1_end();
  const std::size_t ifd0_entries = FullExif(order, false).ifd0.size() + 1;  // + the Exif IFD pointer

  const Bytes thumb = ThumbOfSize(5000);
  ASSERT_EQ(WriteThumb(path.c_str(), Picture(thumb).get()), 0);
  const Bytes after = ReadAll(path);
  // The new IFD1 starts where the segment used to end. Links inside the block count from the TIFF
  // header, so the file position is reduced by the TIFF base.
  const std::uint32_t x = static_cast<std::uint32_t>(app1_end - tiff);
  EXPECT_EQ(Get32(after, tiff + 8 + 2 + 12 * ifd0_entries, order), x) << "IFD0's next link";
  // The 94 bytes are the count (2), six entries of 12 (72), the next link (4) and two 8-byte
  // resolutions (16).
  EXPECT_EQ(BE(after, w.app1_pos + 2), w.app1_length + 94 + 5000);
  EXPECT_EQ(Get16(after, app1_end, order), 6);
  // TIFF wants the entries of a directory in ascending tag order. The types below are 3 for SHORT,
  // 4 for LONG and 5 for RATIONAL.
  const std::uint16_t tags[] = {259, 282, 283, 296, 513, 514};
  const std::uint16_t types[] = {3, 5, 5, 3, 4, 4};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(tags[i]);
    EXPECT_EQ(Get16(after, app1_end + 2 + 12 * i, order), tags[i]);
    EXPECT_EQ(Get16(after, app1_end + 2 + 12 * i + 2, order), types[i]);
    EXPECT_EQ(Get32(after, app1_end + 2 + 12 * i + 4, order), 1u);
  }
  // A SHORT fills the first half of the 4-byte value field. A value written as 32 bits would look
  // the same in Intel order but end up in the wrong half in Motorola order.
  EXPECT_EQ(Get16(after, app1_end + 2 + 8, order), 6) << "JPEG compression, in the first two bytes";
  // Entry 4 is tag 513, the thumbnail's offset, and entry 5 is tag 514, its length.
  EXPECT_EQ(Get32(after, app1_end + 2 + 12 * 4 + 8, order), x + 94);
  EXPECT_EQ(Get32(after, app1_end + 2 + 12 * 5 + 8, order), 5000u);
  EXPECT_EQ(Bytes(after.begin() + tiff + x + 94, after.begin() + tiff + x + 94 + 5000), thumb);
  EXPECT_EQ(Bytes(after.begin() + app1_end + 94 + 5000, after.end()), Bytes(before.begin() + app1_end, before.end()))
      << "everything after the segment is kept";

  // Read back.
  std::unique_ptr<pqz::JpegImage> back(ReadThumb(path.c_str()));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->data(), thumb);
  TPQZExif again;
  ASSERT_EQ(again.LoadFile(path), 0);
  EXPECT_EQ(again.Text(271), std::string("Maker\0", 6));
  // IFD0's own 300 must not show through here, since the new IFD1 brings its own 72.
  EXPECT_EQ(again.Double(282, pqzjpg::Ifd::Ifd1), 72.0);
  EXPECT_TRUE(Decodes(after));
}

INSTANTIATE_TEST_SUITE_P(Exif, WriteThumbOrder, ::testing::Values(Order::Intel, Order::Motorola),
                         [](const auto& info) { return info.param == Order::Intel ? "Intel" : "Motorola"; });

TEST(WriteThumb, FileWithoutExifGetsANewHead) {
  TempDir dir;
  const std::string path = dir.File("a.jpg");
  const Bytes before = MakeJpeg(BasePicture(), {Segment(0xFE, "note"), IccSegment(), IptcSegment(), XmpSegment()});
  WriteAll(path, before);
  const Bytes thumb = ThumbOfSize(5000);
  ASSERT_EQ(WriteThumb(path.c_str(), Picture(thumb).get()), 0);
  const Bytes after = ReadAll(path);
  ASSERT_GT(after.size(), 12u);
  EXPECT_EQ(Bytes(after.begin(), after.begin() + 4), (Bytes{0xFF, 0xD8, 0xFF, 0xE1}));
  // The length counts its own two bytes, "Exif" 0 0, 184 bytes of directories and the thumbnail: 2
  // + 6 + 184 + 5000 = 5192.
  EXPECT_EQ(BE(after, 4), 5192);
  EXPECT_EQ(Bytes(after.begin() + 6, after.begin() + 12), (Bytes{'E', 'x', 'i', 'f', 0, 0}));
  // The thumbnail begins at file position 196, which is 12 bytes of markers, length and identifier
  // plus the 184 bytes of directories.
  EXPECT_EQ(Bytes(after.begin() + 196, after.begin() + 196 + 5000), thumb);
  for (const SegmentInfo& s : ListSegments(after)) EXPECT_NE(s.marker, 0xE0) << "the old APP0 is gone";
  EXPECT_TRUE(Contains(after, Segment(0xFE, "note")));
  EXPECT_TRUE(Contains(after, IccSegment()));
  EXPECT_TRUE(Contains(after, IptcSegment()));
  EXPECT_TRUE(Contains(after, XmpSegment()));
  EXPECT_TRUE(Decodes(after));

  TPQZExif exif;
  ASSERT_EQ(exif.LoadFile(path), 0);
  // The reader reports the offset from the TIFF header at position 12, hence 184 and not 196.
  EXPECT_EQ(exif.thumbnail_offset(), 184u);
  EXPECT_EQ(exif.thumbnail_length(), 5000u);
  EXPECT_EQ(exif.OrientationText(), "Normal");
  std::unique_ptr<pqz::JpegImage> back(ReadThumb(path.c_str()));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->data(), thumb);
}

// The EXIF block the tool builds, byte for byte: a file without EXIF gets a
// fresh head, and a big-endian file without IFD1 gets one appended.
TEST(WriteThumb, BuiltBlocksByteForByte) {
  TempDir dir;
  const Bytes thumb = ThumbOfSize(5000);

  const std::string plain = dir.File("plain.jpg");
  WriteAll(plain, BasePicture());
  ASSERT_EQ(WriteThumb(plain.c_str(), Picture(thumb).get()), 0);
  // The offsets in brackets count from the TIFF header, which is at file position 12, so [74] is
  // byte 86 of the file. IFD0 takes 2 + 60 + 4 bytes from 8 to 74, two resolutions lead to 90, and
  // IFD1 takes 2 + 72 + 4 bytes up to 168.
  const Bytes head = {
      0xFF, 0xD8, 0xFF, 0xE1, 0x14, 0x48, 'E', 'x', 'i', 'f', 0, 0,  // APP1 of 5,192 bytes
      'I', 'I', 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,                 // [0] TIFF header
      0x05, 0x00,                                                   // [8] IFD0: 5 entries, no Exif IFD
      0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // orientation 1
      0x1A, 0x01, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x4A, 0x00, 0x00, 0x00,  // X resolution at 74
      0x1B, 0x01, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x52, 0x00, 0x00, 0x00,  // Y resolution at 82
      0x28, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // resolution unit 1
      0x13, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // YCbCr positioning 1
      0x5A, 0x00, 0x00, 0x00,                                                  // next IFD at 90
      0x48, 0, 0, 0, 0x01, 0, 0, 0, 0x48, 0, 0, 0, 0x01, 0, 0, 0,              // [74] 72/1, [82] 72/1
      0x06, 0x00,                                                              // [90] IFD1: 6 entries
      0x03, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,  // compression: JPEG
      0x1A, 0x01, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0xA8, 0x00, 0x00, 0x00,  // X resolution at 168
      0x1B, 0x01, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0xB0, 0x00, 0x00, 0x00,  // Y resolution at 176
      0x28, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // resolution unit 1
      0x01, 0x02, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0xB8, 0x00, 0x00, 0x00,  // thumbnail at 184
      0x02, 0x02, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x88, 0x13, 0x00, 0x00,  // of 5,000 bytes
      0x00, 0x00, 0x00, 0x00,                                                  // no next IFD
      0x48, 0, 0, 0, 0x01, 0, 0, 0, 0x48, 0, 0, 0, 0x01, 0, 0, 0,              // [168] 72/1, [176] 72/1
  };
  const Bytes after = ReadAll(plain);
  // Checks the table typed above first, so a slip in it is not mistaken for a wrong write.
  ASSERT_EQ(head.size(), 196u);
  ASSERT_GE(after.size(), head.size() + thumb.size());
  EXPECT_EQ(Bytes(after.begin(), after.begin() + 196), head);
  EXPECT_EQ(Bytes(after.begin() + 196, after.begin() + 196 + 5000), thumb);

  const std::string mm = dir.File("mm.jpg");
  WriteAll(mm, MakeJpeg(BasePicture(), {ExifSegment(FullExif(Order::Motorola, false).Build())}));
  TPQZExif parsed;
  ASSERT_EQ(parsed.LoadFile(mm), 0);
  const std::size_t end = parsed.walk().app1_end();
  // The expected IFD1 is built from this offset, because its place depends on the size of the EXIF
  // block it is appended to.
  const std::uint32_t x = static_cast<std::uint32_t>(end - parsed.walk().tiff_base);
  ASSERT_EQ(WriteThumb(mm.c_str(), Picture(thumb).get()), 0);
  auto be32 = [](std::uint32_t v) {
    return Bytes{static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                 static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  };
  Bytes ifd1 = {0x00, 0x06};
  // Appends one 12-byte entry with a count of 1. The value has to be exactly four bytes, or the
  // entries after it would shift; the size check below catches that.
  auto entry = [&](std::uint16_t tag, std::uint16_t type, Bytes value) {
    const Bytes lead = {static_cast<std::uint8_t>(tag >> 8), static_cast<std::uint8_t>(tag), 0x00,
                        static_cast<std::uint8_t>(type), 0x00, 0x00, 0x00, 0x01};
    ifd1.insert(ifd1.end(), lead.begin(), lead.end());
    ifd1.insert(ifd1.end(), value.begin(), value.end());
  };
  entry(259, 3, {0x00, 0x06, 0x00, 0x00});
  // The count, the entries and the link take 78 bytes, so the resolutions lie at x + 78 and x + 86
  // and the thumbnail at x + 94.
  entry(282, 5, be32(x + 78));
  entry(283, 5, be32(x + 86));
  entry(296, 3, {0x00, 0x01, 0x00, 0x00});
  entry(513, 4, be32(x + 94));
  entry(514, 4, be32(5000));
  // The leading 0 is the link that ends the chain of directories. The other four are the two
  // resolutions, 72/1 each.
  for (std::uint32_t v : {0u, 72u, 1u, 72u, 1u}) {
    const Bytes b = be32(v);
    ifd1.insert(ifd1.end(), b.begin(), b.end());
  }
  ASSERT_EQ(ifd1.size(), 94u);
  const Bytes got = ReadAll(mm);
  ASSERT_GE(got.size(), end + 94);
  EXPECT_EQ(Bytes(got.begin() + end, got.begin() + end + 94), ifd1);
}

TEST(WriteThumb, ReplacesAnExistingThumbnail) {
  TempDir dir;
  for (Order order : {Order::Intel, Order::Motorola}) {
    SCOPED_TRACE(order == Order::Intel ? "Intel" : "Motorola");
    const std::string path = dir.File("a.jpg");
    WriteAll(path, MakeJpeg(BasePicture(), {ExifSegment(FullExif(order, true).Build())}));
    TPQZExif parsed;
    ASSERT_EQ(parsed.LoadFile(path), 0);
    // File position of the stored thumbnail. It is taken once before the loop, because a
    // replacement starts in the same place.
    const std::size_t start = parsed.walk().tiff_base + parsed.thumbnail_offset();
    // The second size runs on the result of the first write, so a thumbnail made by the tool is
    // replaced as well. It is given relative to the small picture because ThumbOfSize needs at
    // least 4 bytes more than that.
    for (std::size_t n : {std::size_t{3000}, ThumbPicture().size() + 10}) {
      const Bytes thumb = ThumbOfSize(n);
      ASSERT_EQ(WriteThumb(path.c_str(), Picture(thumb).get()), 0);
      const Bytes after = ReadAll(path);
      // The length runs from its own field to the end of the new thumbnail, so nothing of the old
      // one may remain behind it inside the segment.
      EXPECT_EQ(BE(after, parsed.walk().app1_pos + 2), start + n - (parsed.walk().app1_pos + 2));
      std::unique_ptr<pqz::JpegImage> back(ReadThumb(path.c_str()));
      ASSERT_TRUE(back);
      EXPECT_EQ(back->data(), thumb);
      EXPECT_TRUE(Decodes(after));
    }
  }
}

TEST(WriteThumb, RefusalsLeaveTheFile) {
  TempDir dir;
  const std::string exif_path = dir.File("exif.jpg"), plain_path = dir.File("plain.jpg");
  const Bytes exif_file = MakeJpeg(BasePicture(), {ExifSegment(FullExif(Order::Intel, true).Build())});
  WriteAll(exif_path, exif_file);
  WriteAll(plain_path, BasePicture());
  // Thumbnails that would push the segment past its 16-bit length.
  const Bytes huge = ThumbOfSize(65400);
  EXPECT_EQ(WriteThumb(exif_path.c_str(), Picture(huge).get()), 5);
  // A fresh head needs 192 bytes in the length besides the thumbnail. With 65344 bytes the sum is
  // 65536, one too many for 16 bits; with 65343 it is exactly 65535.
  EXPECT_EQ(WriteThumb(plain_path.c_str(), Picture(ThumbOfSize(65535 - 191)).get()), 5);
  EXPECT_EQ(ReadAll(exif_path), exif_file);
  EXPECT_EQ(ReadAll(plain_path), BasePicture());
  // The largest that fits.
  EXPECT_EQ(WriteThumb(plain_path.c_str(), Picture(ThumbOfSize(65535 - 192)).get()), 0);

  // A null picture gives the same code as one that does not fit, while a missing file gives 1 and
  // a file that is not a JPEG gives 2.
  EXPECT_EQ(WriteThumb(exif_path.c_str(), nullptr), 5);
  const Bytes thumb = ThumbOfSize(1000);
  EXPECT_EQ(WriteThumb(dir.File("missing.jpg").c_str(), Picture(thumb).get()), 1);
  WriteAll(dir.File("a.png"), {0x89, 'P', 'N', 'G'});
  EXPECT_EQ(WriteThumb(dir.File("a.png").c_str(), Picture(thumb).get()), 2);
}

// Saving fails when the new file cannot be written (here: past the file-size
// limit); the result says so and the old file stays.
TEST(Writes, FailedSaveIsAFailure) {
  TempDir dir;
  const std::string path = dir.File("a.jpg");
  // The file is written before the limit is lowered, since the limit holds for the whole process
  // and would stop this setup too.
  const Bytes file = MakeJpeg(BasePicture(), {ExifSegment(FullExif(Order::Intel, true).Build()), Segment(0xFE, "c")});
  WriteAll(path, file);
  const Bytes thumb = ThumbOfSize(4000);
  auto picture = Picture(thumb);
  pqz::MemoryStream data{Bytes(BasePicture())};

  struct rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default the signal ends the process. When it is ignored, a write past the limit simply
  // fails and the code under test can report it.
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered, so the process may raise it again afterwards.
  small.rlim_cur = 512;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The results are stored and checked after the limit is restored, so that the test's own output
  // is not written under it.
  const int write_thumb = WriteThumb(path.c_str(), picture.get());
  const int delete_thumb = DeleteThumb(path.c_str());
  // A comment write gives no code here, so its failure can be seen only in the unchanged file.
  WriteFileComment(path.c_str(), "new comment");
  const int replace = ReplaceImage(path.c_str(), dir.File("b.jpg").c_str(), &data, nullptr);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);

  EXPECT_EQ(write_thumb, 5);
  // A failed save is 5 for WriteThumb but 255 for DeleteThumb and ReplaceImage.
  EXPECT_EQ(delete_thumb, 255);
  EXPECT_EQ(replace, 255);
  EXPECT_EQ(ReadAll(path), file);
  EXPECT_FALSE(plat::FileExists(dir.File("b.jpg")));
  auto left = plat::ListFolder(dir.path(), "*");
  ASSERT_TRUE(left);
  EXPECT_EQ(left->size(), 1u) << "no temporary file is left behind";
}

// A JFIF segment after the EXIF segment stays a segment of its own when the
// EXIF segment grows or shrinks.
TEST(Writes, App0AfterTheExifSegmentIsKept) {
  TempDir dir;
  const Bytes& base = BasePicture();
  Bytes app0;
  for (const SegmentInfo& s : ListSegments(base))
    if (s.marker == 0xE0) app0 = s.Whole(base);
  ASSERT_FALSE(app0.empty());
  const std::string path = dir.File("a.jpg");
  WriteAll(path, MakeJpeg(base, {ExifSegment(FullExif(Order::Intel, false).Build()), app0}, false));
  // First the EXIF segment grows by a new IFD1 and then the deletion shrinks it again, so the
  // segment behind it is moved both ways.
  ASSERT_EQ(WriteThumb(path.c_str(), Picture(ThumbOfSize(2000)).get()), 0);
  ASSERT_EQ(IsExistThumb(path.c_str()), 0);
  ASSERT_EQ(DeleteThumb(path.c_str()), 0);
  const Bytes after = ReadAll(path);
  const auto segments = ListSegments(after);
  ASSERT_GE(segments.size(), 2u);
  EXPECT_EQ(segments[0].marker, 0xE1);
  // Compares the whole segment, marker and length included, so absorbing it into the EXIF segment
  // or cutting its start would show.
  EXPECT_EQ(segments[1].Whole(after), app0);
  EXPECT_TRUE(Decodes(after));
}

// Layouts the writes cannot rewrite safely are refused and the file stays.
// Removing a whole IFD1 does not depend on where its thumbnail lies.
TEST(Writes, UnusualThumbnailLayoutsAreRefused) {
  struct Case {
    const char* name;
    bool in_ifd0;
    // 10 falls into IFD0's entry table, which starts at offset 8 with a 2-byte count. 60000 lies
    // far behind the small block but is still a plausible 16-bit distance.
    std::uint32_t offset;  // thumbnail TIFF offset written into its 513 entry
    int delete_code;
  } cases[] = {
      {"IFD1, thumbnail inside IFD0", false, 10, 0},
      {"IFD1, thumbnail after the segment", false, 60000, 0},
      {"IFD0, thumbnail inside IFD0", true, 10, 5},
      {"IFD0, thumbnail after the segment", true, 60000, 5},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TiffBuilder t = FullExif(Order::Intel, true);
    // With ifd1 cleared, the entries for the thumbnail go into IFD0, which cannot be dropped as a
    // whole the way IFD1 can.
    if (c.in_ifd0) {
      t.ifd1.clear();
      t.thumbnail_in_ifd0 = true;
    }
    Bytes tiff = t.Build();
    // IFD0 is at offset 8, and IFD1 is found through the link after IFD0's entries. The 1 added to
    // their number is the Exif pointer.
    const std::size_t ifd = c.in_ifd0 ? 8 : Get32(tiff, 8 + 2 + 12 * (t.ifd0.size() + 1), Order::Intel);
    const std::size_t entries = Get16(tiff, ifd, Order::Intel);
    // Finds entry 513 and overwrites its value field, 8 bytes into the entry, in little-endian
    // order: 60000 is stored as 60 EA 00 00.
    for (std::size_t i = 0; i < entries; ++i)
      if (Get16(tiff, ifd + 2 + 12 * i, Order::Intel) == 513)
        for (int k = 0; k < 4; ++k) tiff[ifd + 2 + 12 * i + 8 + k] = static_cast<std::uint8_t>(c.offset >> (8 * k));
    const std::string path = dir.File("a.jpg");
    const Bytes before = MakeJpeg(BasePicture(), {ExifSegment(tiff)});
    WriteAll(path, before);
    // Writing is refused in all four cases, while deleting works for the two with an IFD1. Hence
    // the separate code in the table.
    EXPECT_EQ(WriteThumb(path.c_str(), Picture(ThumbOfSize(2000)).get()), 5);
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(DeleteThumb(path.c_str()), c.delete_code);
    if (c.delete_code != 0) {
      EXPECT_EQ(ReadAll(path), before);
    }
    EXPECT_TRUE(Decodes(ReadAll(path)));
  }
}

// The Exif IFD laid out after IFD1 and the thumbnail (copied to the end of
// the block and pointed at there). Every write that cuts the thumbnail or
// IFD1 away would cut the Exif IFD with it and leave IFD0 pointing past the
// segment: such writes are refused and the file stays.
TEST(Writes, ExifIfdAfterTheThumbnailIsNeverCutAway) {
  TempDir dir;
  for (bool in_ifd0 : {false, true}) {
    SCOPED_TRACE(in_ifd0 ? "thumbnail in IFD0" : "thumbnail in IFD1");
    TiffBuilder t = FullExif(Order::Intel, true);
    if (in_ifd0) {
      t.ifd1.clear();
      t.thumbnail_in_ifd0 = true;
    }
    Bytes tiff = t.Build();
    // Position of the pointer's value field, which is 8 bytes into the entry for tag 34665.
    const std::size_t pointer = EntryAt(tiff, 8, 34665) + 8;
    const std::size_t exif_at = Get32(tiff, pointer, Order::Intel);
    // The count, the entries and the next link; with 22 entries that is 2 + 264 + 4 = 270 bytes.
    // Just this table is moved: the values it refers to stay where they are, and their offsets
    // count from the TIFF header, so they still hold.
    const std::size_t exif_size = 2 + 12 * Get16(tiff, exif_at, Order::Intel) + 4;
    const std::size_t moved_to = tiff.size();
    tiff.insert(tiff.end(), tiff.begin() + exif_at, tiff.begin() + exif_at + exif_size);
    for (int k = 0; k < 4; ++k) tiff[pointer + k] = static_cast<std::uint8_t>(moved_to >> (8 * k));

    const std::string path = dir.File("a.jpg");
    const Bytes before = MakeJpeg(BasePicture(), {ExifSegment(tiff)});
    WriteAll(path, before);
    TPQZExif parsed;
    ASSERT_EQ(parsed.LoadFile(path), 0);
    ASSERT_TRUE(parsed.HasThumbnail());
    // Without this check a mistake in moving the directory could make the refusals below pass for
    // the wrong reason.
    ASSERT_EQ(parsed.Short(34855), 400) << "the fixture's Exif IFD is read where it was moved to";

    EXPECT_EQ(WriteThumb(path.c_str(), Picture(ThumbOfSize(2000)).get()), 5);
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(DeleteThumb(path.c_str()), 5);
    EXPECT_EQ(ReadAll(path), before);
    TPQZExif again;
    ASSERT_EQ(again.LoadFile(path), 0);
    // The ISO value lives in the moved directory, so reading it again shows that the directory is
    // still reachable.
    EXPECT_EQ(again.Short(34855), 400);
  }
}

TEST(DeleteThumb, FromIfd1) {
  TempDir dir;
  for (Order order : {Order::Intel, Order::Motorola}) {
    SCOPED_TRACE(order == Order::Intel ? "Intel" : "Motorola");
    const std::string path = dir.File("a.jpg");
    const Bytes before = MakeJpeg(BasePicture(), {ExifSegment(FullExif(order, true).Build())});
    WriteAll(path, before);
    TPQZExif parsed;
    ASSERT_EQ(parsed.LoadFile(path), 0);
    const pqzjpg::MarkerWalk w = parsed.walk();
    TiffBuilder t = FullExif(order, true);
    ASSERT_EQ(DeleteThumb(path.c_str()), 0);
    const Bytes after = ReadAll(path);
    EXPECT_EQ(IsExistThumb(path.c_str()), 4);
    // File position of IFD0's next link, counting the Exif pointer that the builder adds to the
    // listed entries.
    const std::size_t link = w.tiff_base + 8 + 2 + 12 * (t.ifd0.size() + 1);
    EXPECT_EQ(Get32(after, link, order), 0u);
    TPQZExif again;
    ASSERT_EQ(again.LoadFile(path), 0);
    // The position comes from the old bytes, because the deletion has already set the link in the
    // new file to 0.
    const std::size_t ifd1 = w.tiff_base + Get32(before, link, order);
    // The segment now ends where IFD1 used to begin, so the directory, its values and the
    // thumbnail are gone together.
    EXPECT_EQ(BE(after, w.app1_pos + 2), ifd1 - (w.app1_pos + 2));
    EXPECT_EQ(again.Text(271), std::string("Maker\0", 6));
    EXPECT_EQ(again.Short(34855), 400);
    // What followed the old segment has moved up to that place without a change.
    EXPECT_EQ(Bytes(after.begin() + ifd1, after.end()), Bytes(before.begin() + w.app1_end(), before.end()));
    EXPECT_TRUE(Decodes(after));
  }
}

TEST(DeleteThumb, FromIfd0BlanksTheEntries) {
  TempDir dir;
  const std::string path = dir.File("a.jpg");
  TiffBuilder t = FullExif(Order::Intel, true);
  // With no IFD1 the thumbnail is described by IFD0, which also holds the make and model, so the
  // directory itself has to stay.
  t.ifd1.clear();
  t.thumbnail_in_ifd0 = true;
  const Bytes before = MakeJpeg(BasePicture(), {ExifSegment(t.Build())});
  WriteAll(path, before);
  TPQZExif parsed;
  ASSERT_EQ(parsed.LoadFile(path), 0);
  ASSERT_TRUE(parsed.HasThumbnail());
  ASSERT_EQ(DeleteThumb(path.c_str()), 0);
  const Bytes after = ReadAll(path);
  // The file shrinks by the picture alone. The entries keep their space, so no other offset in
  // IFD0 has to move.
  EXPECT_EQ(after.size(), before.size() - ThumbPicture().size());
  EXPECT_EQ(BE(after, parsed.walk().app1_pos + 2), parsed.walk().app1_length - ThumbPicture().size());
  EXPECT_FALSE(Contains(after, ThumbPicture()));
  EXPECT_EQ(IsExistThumb(path.c_str()), 4);
  TPQZExif again;
  ASSERT_EQ(again.LoadFile(path), 0);
  // A value stored outside its entry is still found, so the cut did not disturb IFD0's other data.
  EXPECT_EQ(again.Text(272), std::string("Model X\0", 8));
  EXPECT_TRUE(Decodes(after));
}

TEST(DeleteThumb, NothingToDelete) {
  TempDir dir;
  const std::string path = dir.File("a.jpg");
  const Bytes before = MakeJpeg(BasePicture(), {ExifSegment(FullExif(Order::Intel, false).Build())});
  WriteAll(path, before);
  EXPECT_EQ(DeleteThumb(path.c_str()), 4);
  EXPECT_EQ(ReadAll(path), before);
  // A missing file gives 4 here, the same as a file without a thumbnail, whereas WriteThumb gives
  // 1 for it.
  EXPECT_EQ(DeleteThumb(dir.File("missing.jpg").c_str()), 4);
}

TEST(WriteComment, InsertedBeforeTheFirstQuantisationTable) {
  TempDir dir;
  const std::string path = dir.File("a.jpg");
  WriteAll(path, BasePicture());
  // Position of the first quantisation table. The test on 0 keeps later tables from replacing it.
  std::size_t dqt = 0;
  for (const SegmentInfo& s : ListSegments(BasePicture()))
    if (s.marker == 0xDB && dqt == 0) dqt = s.pos;
  WriteFileComment(path.c_str(), "abc");
  const Bytes after = ReadAll(path);
  // The length 6 covers its own two bytes, the three letters and the 0 byte that the tool adds.
  // With the marker the file grows by 8.
  const Bytes com = {0xFF, 0xFE, 0x00, 0x06, 0x61, 0x62, 0x63, 0x00};
  ASSERT_EQ(after.size(), BasePicture().size() + 8);
  EXPECT_EQ(Bytes(after.begin() + dqt, after.begin() + dqt + 8), com);
  // The table's FF is at dqt + 8 and its code at dqt + 9, so the old table follows the comment
  // directly.
  EXPECT_EQ(after[dqt + 9], 0xDB);
  EXPECT_STREQ(ReadFileComment(path.c_str()), "abc");
  EXPECT_TRUE(Decodes(after));
}

TEST(WriteComment, SameTextAndReplacement) {
  TempDir dir;
  const std::string path = dir.File("a.jpg");
  // A comment written by other software, without a 0 byte.
  const Bytes before = MakeJpeg(BasePicture(), {Segment(0xFE, "hello world")});
  WriteAll(path, before);
  const ino_t first = Inode(path);
  WriteFileComment(path.c_str(), "hello world");
  EXPECT_EQ(ReadAll(path), before);
  EXPECT_EQ(Inode(path), first) << "an equal text changes nothing";

  WriteFileComment(path.c_str(), "hello");
  Bytes after = ReadAll(path);
  // Eleven characters without a terminator are replaced by five and a 0 byte, so the file loses 11
  // - 6 = 5 bytes.
  EXPECT_EQ(after.size(), before.size() - 5);
  EXPECT_STREQ(ReadFileComment(path.c_str()), "hello");

  // Our own comment carries its 0 byte, so the same text is written again.
  const ino_t second = Inode(path);
  WriteFileComment(path.c_str(), "hello");
  EXPECT_EQ(ReadAll(path), after);
  // The content is the same but the inode is new, which shows that the file was saved again.
  EXPECT_NE(Inode(path), second);
}

// With no comment in the file, an empty text is the text it already has:
// nothing is written.
TEST(WriteComment, EmptyTextIntoFileWithoutComment) {
  TempDir dir;
  const std::string path = dir.File("a.jpg");
  WriteAll(path, BasePicture());
  const ino_t first = Inode(path);
  WriteFileComment(path.c_str(), "");
  EXPECT_EQ(ReadAll(path), BasePicture());
  EXPECT_EQ(Inode(path), first);

  // A stored comment is still replaced by an empty one (its 0 byte stays).
  WriteFileComment(path.c_str(), "abc");
  WriteFileComment(path.c_str(), "");
  const Bytes after = ReadAll(path);
  // The empty comment takes five bytes: the marker, a length of 3, and the 0 byte.
  EXPECT_EQ(after.size(), BasePicture().size() + 5);
  // The pattern ends with FF DB, so it also checks that the quantisation table comes straight
  // after the comment.
  EXPECT_TRUE(Contains(after, Bytes{0xFF, 0xFE, 0x00, 0x03, 0x00, 0xFF, 0xDB}));
}

TEST(WriteComment, LengthLimit) {
  TempDir dir;
  const std::string path = dir.File("a.jpg");
  WriteAll(path, BasePicture());
  // The length field counts itself and the added 0 byte: 65533 + 1 + 2 = 65536 does not fit in 16
  // bits, while 65532 gives exactly 65535.
  const std::string too_long(65533, 'x');
  WriteFileComment(path.c_str(), too_long.c_str());
  EXPECT_EQ(ReadAll(path), BasePicture());
  const std::string longest(65532, 'y');
  WriteFileComment(path.c_str(), longest.c_str());
  EXPECT_EQ(ReadFileComment(path.c_str()), longest);
  EXPECT_TRUE(Decodes(ReadAll(path)));
  WriteFileComment(dir.File("missing.jpg").c_str(), "x");
  // A comment write changes an existing file but does not create one.
  EXPECT_FALSE(plat::FileExists(dir.File("missing.jpg")));
}

TEST(ReplaceImage, KeepsTheHeadOfTheSource) {
  TempDir dir;
  const std::string src = dir.File("src.jpg"), dst = dir.File("dst.jpg");
  const Bytes source = MakeJpeg(BasePicture(), {ExifSegment(FullExif(Order::Intel, true).Build()), Segment(0xFE, "c")});
  WriteAll(src, source);
  const Bytes fresh = EncodeTestJpeg(40, 30, true);
  pqz::MemoryStream data{Bytes(fresh)};
  // With no thumbnail passed the code is 5 even though the destination is written in full, so
  // callers cannot take 5 to mean that there is no output.
  ASSERT_EQ(ReplaceImage(src.c_str(), dst.c_str(), &data, nullptr), 5);
  const Bytes out = ReadAll(dst);
  std::size_t src_dqt = 0, new_dqt = 0;
  for (const SegmentInfo& s : ListSegments(source))
    if (s.marker == 0xDB && !src_dqt) src_dqt = s.pos;
  for (const SegmentInfo& s : ListSegments(fresh))
    if (s.marker == 0xDB && !new_dqt) new_dqt = s.pos;
  // The output is joined at the first quantisation table: the source's bytes before its own table,
  // then the new data from its table to the end. The head of the new data is dropped.
  Bytes expected(source.begin(), source.begin() + src_dqt);
  expected.insert(expected.end(), fresh.begin() + new_dqt, fresh.end());
  EXPECT_EQ(out, expected);
  int w = 0, h = 0;
  EXPECT_TRUE(ReadImageSize(dst.c_str(), &w, &h));
  // The size is that of the new data, not the 64 x 48 of the source.
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  EXPECT_TRUE(Decodes(out));
  EXPECT_EQ(IsExistThumb(dst.c_str()), 0) << "the source's thumbnail came along";
}

TEST(ReplaceImage, WithANewThumbnail) {
  TempDir dir;
  for (bool source_has_exif : {true, false}) {
    SCOPED_TRACE(source_has_exif ? "EXIF source" : "plain source");
    const std::string src = dir.File("src.jpg"), dst = dir.File("dst.jpg");
    WriteAll(src, source_has_exif ? MakeJpeg(BasePicture(), {ExifSegment(FullExif(Order::Motorola, true).Build())})
                                  : BasePicture());
    // A new stream is made for each round, so the second does not depend on where the first left
    // off.
    pqz::MemoryStream data{EncodeTestJpeg(40, 30)};
    const Bytes thumb = ThumbOfSize(2500);
    ASSERT_EQ(ReplaceImage(src.c_str(), dst.c_str(), &data, Picture(thumb).get()), 0);
    std::unique_ptr<pqz::JpegImage> back(ReadThumb(dst.c_str()));
    ASSERT_TRUE(back);
    // For the EXIF source this also shows that the old thumbnail was replaced and not merely
    // followed by the new one.
    EXPECT_EQ(back->data(), thumb);
    TPQZExifInfo info{};
    ReadExifInfo(&info, dst.c_str());
    EXPECT_EQ(std::string(PQZExifText(info.Make)), source_has_exif ? "Maker" : "");
    EXPECT_EQ(info.Width, 40);
    EXPECT_TRUE(Decodes(ReadAll(dst)));
  }
}

TEST(ReplaceImage, FrameHeaderInTheOldHeadIsDropped) {
  TempDir dir;
  // A source whose frame header comes before its quantisation tables.
  const Bytes base = BasePicture();
  // Takes the base's own frame header. Putting it into the head gives the source two of them, one
  // before the tables and the original after them.
  Bytes sof;
  for (const SegmentInfo& s : ListSegments(base))
    if (s.marker == 0xC0) sof = s.Whole(base);
  ASSERT_FALSE(sof.empty());
  WriteAll(dir.File("src.jpg"), MakeJpeg(base, {sof}));
  pqz::MemoryStream data{EncodeTestJpeg(40, 30)};
  ASSERT_EQ(ReplaceImage(dir.File("src.jpg").c_str(), dir.File("dst.jpg").c_str(), &data, nullptr), 5);
  const Bytes out = ReadAll(dir.File("dst.jpg"));
  int frames = 0;
  for (const SegmentInfo& s : ListSegments(out)) frames += s.marker == 0xC0;
  // If the old header were copied with the head, the output would hold two frame headers, the
  // first with the wrong size.
  EXPECT_EQ(frames, 1);
  auto bmp = pqz::DecodeJpeg(out.data(), out.size());
  ASSERT_TRUE(bmp);
  // 40 is the width of the new data, so the header that was kept is the new one.
  EXPECT_EQ(bmp->width(), 40);
}

TEST(ReplaceImage, SourceMissingOrBadAndBadData) {
  TempDir dir;
  const Bytes fresh = EncodeTestJpeg(40, 30);
  // One stream serves several calls in turn. The full copies in d1.jpg and d2.jpg show that a call
  // does not depend on the position an earlier one left.
  pqz::MemoryStream data{Bytes(fresh)};
  // No source: the new data becomes the destination as it is.
  EXPECT_EQ(ReplaceImage(dir.File("none.jpg").c_str(), dir.File("d1.jpg").c_str(), &data, nullptr), 5);
  EXPECT_EQ(ReadAll(dir.File("d1.jpg")), fresh);
  EXPECT_EQ(ReplaceImage("", dir.File("d2.jpg").c_str(), &data, nullptr), 5);
  EXPECT_EQ(ReadAll(dir.File("d2.jpg")), fresh);

  WriteAll(dir.File("src.png"), {0x89, 'P', 'N', 'G', 0, 0});
  // A source that exists but is not a JPEG is an error, unlike a missing one, and no destination
  // is created.
  EXPECT_EQ(ReplaceImage(dir.File("src.png").c_str(), dir.File("d3.jpg").c_str(), &data, nullptr), 2);
  EXPECT_FALSE(plat::FileExists(dir.File("d3.jpg")));

  // New data with no quantisation table before its scan.
  WriteAll(dir.File("src.jpg"), BasePicture());
  // A start marker, a scan header of length 2 and two data bytes. Without a table there is no
  // place to join the data to the old head.
  pqz::MemoryStream bad{Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x11, 0x22}};
  EXPECT_EQ(ReplaceImage(dir.File("src.jpg").c_str(), dir.File("d4.jpg").c_str(), &bad, nullptr), 255);
  EXPECT_FALSE(plat::FileExists(dir.File("d4.jpg")));

  EXPECT_EQ(ReplaceImage(dir.File("src.jpg").c_str(), dir.File("no/such/folder/d.jpg").c_str(), &data, nullptr), 255);
  // Missing data gives the same 255 as a destination that cannot be written.
  EXPECT_EQ(ReplaceImage(dir.File("src.jpg").c_str(), dir.File("d5.jpg").c_str(), nullptr, nullptr), 255);
}

TEST(ReplaceImage, InPlace) {
  TempDir dir;
  const std::string path = dir.File("a.jpg");
  WriteAll(path, MakeJpeg(BasePicture(), {ExifSegment(FullExif(Order::Intel, true).Build())}));
  pqz::MemoryStream data{EncodeTestJpeg(20, 10)};
  // Source and destination are one file, so the old head has to be read before the file is
  // replaced. The model checked below comes from that head.
  ASSERT_EQ(ReplaceImage(path.c_str(), path.c_str(), &data, nullptr), 5);
  TPQZExifInfo info{};
  ReadExifInfo(&info, path.c_str());
  EXPECT_EQ(std::string(PQZExifText(info.Model)), "Model X");
  EXPECT_EQ(info.Width, 20);
  EXPECT_TRUE(Decodes(ReadAll(path)));
}

// Every write keeps the XMP, ICC and IPTC segments (and a comment it does not
// replace) byte for byte, and leaves a picture libjpeg reads.
TEST(Writes, ForeignSegmentsSurviveEveryWrite) {
  // One kind of write, with the code it should give. The flag says whether the file starts with an
  // EXIF segment, since thumbnails are written differently with and without one.
  struct Op {
    const char* name;
    bool source_has_exif;
    std::function<int(const std::string&, const std::string&)> run;  // (file, folder) -> code
    int code;
  };
  const Bytes thumb = ThumbOfSize(1500);
  const Op ops[] = {
      {"write thumbnail into EXIF", true,
       [&](const std::string& f, const std::string&) { return WriteThumb(f.c_str(), Picture(thumb).get()); }, 0},
      {"write thumbnail, no EXIF", false,
       [&](const std::string& f, const std::string&) { return WriteThumb(f.c_str(), Picture(thumb).get()); }, 0},
      {"delete thumbnail", true, [](const std::string& f, const std::string&) { return DeleteThumb(f.c_str()); }, 0},
      {"write comment", true,
       [](const std::string& f, const std::string&) {
         WriteFileComment(f.c_str(), "another");
         // The comment write has no result, so a fixed 0 stands in and the checks on the file do
         // the work.
         return 0;
       },
       0},
      {"replace image", true,
       [&](const std::string& f, const std::string&) {
         pqz::MemoryStream data{EncodeTestJpeg(40, 30)};
         // Source and destination are the same file here, so the common checks below can read the
         // result from one path.
         return ReplaceImage(f.c_str(), f.c_str(), &data, Picture(thumb).get());
       },
       0},
  };
  TempDir dir;
  // Each write once on plain segments and once with a fill byte (FF) before
  // every marker the writes walk over.
  for (const bool fill : {false, true})
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    SCOPED_TRACE(fill ? "fill bytes" : "no fill bytes");
    const std::string path = dir.File("a.jpg");
    std::vector<Bytes> segments;
    if (op.source_has_exif) segments.push_back(ExifSegment(FullExif(Order::Intel, true).Build()));
    segments.push_back(XmpSegment());
    segments.push_back(IccSegment());
    segments.push_back(IptcSegment());
    // This comment should outlive all the writes except the one that replaces it.
    segments.push_back(Segment(0xFE, "old"));
    if (fill)
      for (Bytes& s : segments) s.insert(s.begin(), 0xFF);
    WriteAll(path, MakeJpeg(BasePicture(), segments));
    EXPECT_EQ(op.run(path, dir.path()), op.code);
    const Bytes after = ReadAll(path);
    // The search uses the segment without a fill byte, so it holds whether or not a write keeps
    // the fill byte in front.
    EXPECT_TRUE(Contains(after, XmpSegment()));
    EXPECT_TRUE(Contains(after, IccSegment()));
    EXPECT_TRUE(Contains(after, IptcSegment()));
    if (std::string(op.name) != "write comment") {
      EXPECT_TRUE(Contains(after, Segment(0xFE, "old")));
    }
    EXPECT_TRUE(Decodes(after));
    TPQZExif exif;
    // The case that starts without EXIF must load with 0 as well, because writing its thumbnail
    // builds a new block.
    EXPECT_EQ(exif.LoadFile(path), 0);
  }
}

}  // namespace
