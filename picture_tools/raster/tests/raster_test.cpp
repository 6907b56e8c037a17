/*
 * Round trips through the JPEG codec, the JPEG holder and the memory stream, using small pictures
 * computed in memory, so no picture files are needed. A patterned picture serves where sizes or
 * exact bytes matter, and a flat one where decoded pixels are compared. ASSERT_TRUE stops a test
 * where later lines depend on the result; EXPECT checks let the rest of the test run.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "picture_tools/bitmap.h"
#include "picture_tools/jpeg_codec.h"
#include "picture_tools/jpeg_image.h"
#include "picture_tools/memory_stream.h"
#include "plat/file.h"

namespace {

// Here x counts bytes, not pixels, so the channels of one pixel differ. In Rgb24 the red byte of
// pixel 1 in row 2 is byte 3: 3 * 3 + 2 * 5 = 19. Sums above 255 wrap, so 270 becomes 14.
pqz::Bitmap Gradient(int w, int h, pqz::PixelFormat f) {
  pqz::Bitmap b(w, h, f);
  const int bpp = pqz::BytesPerPixel(f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * bpp; ++x) b.Row(y)[x] = static_cast<std::uint8_t>((x * 3 + y * 5) & 0xFF);
  return b;
}

// Largest difference between two bitmaps of the same size and format.
int MaxDiff(const pqz::Bitmap& a, const pqz::Bitmap& b) {
  int worst = 0;
  // The bounds come from a alone, so a smaller b would be read past its end.
  for (int y = 0; y < a.height(); ++y)
    for (std::size_t x = 0; x < a.stride(); ++x) worst = std::max(worst, std::abs(a.Row(y)[x] - b.Row(y)[x]));
  return worst;
}

TEST(JpegCodec, RoundTripColourAndGray) {
  struct Case {
    pqz::PixelFormat format;
    bool progressive;
  } cases[] = {{pqz::PixelFormat::Rgb24, false}, {pqz::PixelFormat::Rgb24, true}, {pqz::PixelFormat::Gray8, false}};
  for (const Case& c : cases) {
    // Names the failing case: the format number in the tens, the progressive flag in the units.
    SCOPED_TRACE(static_cast<int>(c.format) * 10 + c.progressive);
    // A flat picture survives JPEG almost exactly.
    pqz::Bitmap flat(37, 21, c.format);
    // Equal bytes make the Rgb24 case a neutral grey, so one tolerance suits both formats.
    std::fill(flat.data(), flat.data() + flat.stride() * 21, std::uint8_t{120});
    auto bytes = pqz::EncodeJpeg(flat, {95, false, c.progressive});
    ASSERT_TRUE(bytes);
    auto info = pqz::ReadJpegInfo(bytes->data(), bytes->size());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 37);
    EXPECT_EQ(info->height, 21);
    EXPECT_EQ(info->progressive, c.progressive);
    auto back = pqz::DecodeJpeg(bytes->data(), bytes->size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->format(), c.format);
    EXPECT_LE(MaxDiff(flat, *back), 2);
  }
}

TEST(JpegCodec, ScaledDecodeAndGrayscaleEncoding) {
  auto bytes = pqz::EncodeJpeg(Gradient(160, 120, pqz::PixelFormat::Rgb24), {90, false, false});
  ASSERT_TRUE(bytes);
  // Both sides divide evenly by 8, so no rounding rule enters: the last step gives 20 x 15.
  for (int denom : {1, 2, 4, 8}) {
    auto b = pqz::DecodeJpeg(bytes->data(), bytes->size(), denom);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->width(), 160 / denom);
    EXPECT_EQ(b->height(), 120 / denom);
  }
  EXPECT_FALSE(pqz::DecodeJpeg(bytes->data(), bytes->size(), 3));
  auto gray = pqz::EncodeJpeg(Gradient(16, 16, pqz::PixelFormat::Rgb24), {90, true, false});
  ASSERT_TRUE(gray);
  EXPECT_EQ(pqz::ReadJpegInfo(gray->data(), gray->size())->components, 1);
}

TEST(JpegCodec, BadDataIsAnError) {
  auto good = pqz::EncodeJpeg(Gradient(32, 32, pqz::PixelFormat::Rgb24), {80, false, false});
  ASSERT_TRUE(good);
  // In turn: no bytes at all, a start marker alone, another format's signature, and 20 bytes of a
  // real file. Those 20 cannot hold the start marker (2 bytes) plus a three-component frame header
  // (19 bytes), so no size can be read.
  const std::vector<std::uint8_t> cases[] = {
      {},
      {0xFF, 0xD8},
      {0x89, 'P', 'N', 'G', 0, 0, 0, 0},
      std::vector<std::uint8_t>(good->begin(), good->begin() + 20),
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(pqz::ReadJpegInfo(c.data(), c.size()));
    EXPECT_FALSE(pqz::DecodeJpeg(c.data(), c.size()));
  }
  // Data cut inside the scan still decodes (libjpeg fills the rest).
  std::vector<std::uint8_t> cut(good->begin(), good->end() - 100);
  EXPECT_TRUE(pqz::DecodeJpeg(cut.data(), cut.size()));
  EXPECT_FALSE(pqz::EncodeJpeg(pqz::Bitmap(), {}));
}

TEST(JpegImage, LoadedBytesAreSavedUnchangedAndAssignedBitmapsEncoded) {
  auto bytes = pqz::EncodeJpeg(Gradient(20, 10, pqz::PixelFormat::Rgb24), {70, false, false});
  ASSERT_TRUE(bytes);
  pqz::MemoryStream in{std::vector<std::uint8_t>(*bytes)};
  pqz::JpegImage img;
  ASSERT_TRUE(img.LoadFromStream(in));
  EXPECT_EQ(in.position(), in.size());
  EXPECT_EQ(img.width(), 20);
  pqz::MemoryStream out;
  // Saving must begin at the stream's current position: the two bytes stay, and the comparison
  // below skips them.
  out.Write("xx");
  ASSERT_TRUE(img.SaveToStream(out));
  EXPECT_EQ(std::vector<std::uint8_t>(out.data() + 2, out.data() + out.size()), *bytes);

  // Assigning must drop the loaded bytes; the single component read back proves that the new gray
  // picture was encoded.
  img.Assign(Gradient(8, 4, pqz::PixelFormat::Gray8));
  EXPECT_EQ(img.width(), 8);
  pqz::MemoryStream out2;
  ASSERT_TRUE(img.SaveToStream(out2));
  auto info = pqz::ReadJpegInfo(out2.data(), out2.size());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->components, 1);

  pqz::JpegImage bad;
  pqz::MemoryStream junk{std::vector<std::uint8_t>{1, 2, 3, 4, 5}};
  EXPECT_FALSE(bad.LoadFromStream(junk));
  EXPECT_TRUE(bad.empty());
  pqz::MemoryStream nothing;
  EXPECT_FALSE(bad.SaveToStream(nothing));
}

TEST(MemoryStream, ReadWriteSeekAndFiles) {
  pqz::MemoryStream s;
  s.Write("hello");
  // Seeking past the end is allowed; the next write fills bytes 5 to 7 with zeros and makes the
  // size 9.
  s.Seek(8);
  s.Write("!");
  EXPECT_EQ(s.size(), 9u);
  EXPECT_EQ(s.data()[6], 0);
  s.Seek(1);
  char buf[16] = {};
  // Nine bytes less position 1 leaves 8, although 16 are asked for. The first gap zero ends the C
  // string after "ello".
  EXPECT_EQ(s.Read(buf, sizeof buf), 8u);
  EXPECT_STREQ(buf, "ello");
  // Shrinking pulls the position back from 9 to the new end, so the next read gets nothing.
  s.SetSize(3);
  EXPECT_EQ(s.position(), 3u);
  EXPECT_EQ(s.Read(buf, 1), 0u);

  auto dir = plat::UniqueTempFolder("raster-test");
  ASSERT_TRUE(dir);
  const std::string path = *dir + "/s.bin";
  ASSERT_TRUE(s.SaveToFile(path));
  pqz::MemoryStream t;
  ASSERT_TRUE(t.LoadFromFile(path));
  EXPECT_EQ(t.bytes(), s.bytes());
  EXPECT_FALSE(t.LoadFromFile(*dir + "/missing"));
  EXPECT_FALSE(s.SaveToFile(*dir + "/no/folder/s.bin"));
  (void)plat::DeleteFolderTree(*dir);
}

}  // namespace
