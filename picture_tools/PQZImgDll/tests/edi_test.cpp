// EDI containers written here from the container's layout (no other
// program writes them): every kind of page in versions 2, 4, 6, 7 and 8,
// blocks and trailing records, the page index cache, pages by title, the
// header readers; and truncated and corrupted containers, which must leave
// every object the caller handed in as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "PQZImgDll/PQZImgDll.h"
#include "edi.h"
#include "edi_writer.h"
#include "module_state.h"
#include "picture_fixtures.h"
#include "picture_tools/codecs.h"
#include "picture_tools/jpeg_codec.h"
#include "plat/file.h"

namespace {

using pqztest::Bytes;
using pqztest::EdiPageSpec;

// The quality matters beyond fidelity: the writer cuts a fixed beginning off each JPEG and expects
// it to match byte for byte, so the encoder's output here must start with exactly those bytes. A
// failed encode is recorded as a test failure and gives an empty array, so the caller carries on.
Bytes Jpeg100(const pqz::Bitmap& b) {
  pqz::JpegEncodeOptions o;
  o.quality = 100;
  auto j = pqz::EncodeJpeg(b, o);
  EXPECT_TRUE(j);
  return j ? *j : Bytes();
}

Bytes Bmp(const pqz::Bitmap& b) {
  auto f = pqz::EncodeBmp(b);
  EXPECT_TRUE(f);
  return f ? *f : Bytes();
}

// Paints cells 3 pixels wide and 5 high, where every fourth cell along a row or column takes index
// 0. At y = 0, x = 0 to 2 gives 0, x = 3 to 11 gives 1, and x = 12 gives 0 again. The result is a
// true 1-bit picture, so a load that widened the format would show.
pqz::Bitmap Document(int w, int h) {
  pqz::Bitmap d(w, h, pqz::PixelFormat::Index1);
  d.set_palette(pqz::BlackWhitePalette());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) d.SetIndex(x, y, ((x / 3 + y / 5) % 4) != 0);
  return d;
}

Bytes Emf() {
  auto m = pqz::Metafile::FromBitmap(pqztest::PhotoLike(12, 9, 4), true);
  EXPECT_TRUE(m);
  return *m->WriteEmf();
}

// What a load hands back, starting from sentinels that show "unchanged".
struct Loaded {
  pqz::Bitmap bitmap = pqz::Bitmap(1, 1, pqz::PixelFormat::Gray8);
  pqz::Metafile metafile;
  pqzimg::TEDIHead head;
  pqz::MemoryStream a, b;
  // Both streams start with content, so a load that clears or rewrites them without delivering a
  // block is noticed as well.
  Loaded() {
    head.s.texts[0] = "untouched";
    a.Write("A?");
    b.Write("B?");
    metafile.SetSize(3, 3);
  }
  // Compares with a newly built object, so the sentinels are set in one place. The header test
  // relies on byte 0 starting at zero, while a page that loads brings the 'E' of its signature
  // there.
  bool Unchanged() const {
    Loaded fresh;
    return bitmap == fresh.bitmap && metafile == fresh.metafile && head.s.texts[0] == "untouched" &&
           head.header[0] == 0 && a.bytes() == fresh.a.bytes() && b.bytes() == fresh.b.bytes();
  }
};

// Takes the container by reference because the page index cache depends on which stream object is
// passed, so a copy would defeat the cache tests. Every call starts from new sentinels; page -1
// selects by title.
Loaded Load(pqz::MemoryStream& container, std::int32_t page, const char* title = nullptr) {
  Loaded l;
  LoadFromEDIFile(&container, &l.bitmap, &l.metafile, &l.head, page, title, nullptr, &l.a, &l.b);
  return l;
}

// Reads a 16-bit little-endian header field: bytes 0x60, 0x00 at offset 40 give 96.
std::uint16_t Field(const pqzimg::TEDIHead& h, int at) { return static_cast<std::uint16_t>(h.header[at] | h.header[at + 1] << 8); }

// Five pages of every kind, in one version.
std::vector<EdiPageSpec> EveryKind(int version) {
  std::vector<EdiPageSpec> pages(5);
  for (auto& p : pages) p.version = version;
  // The total is set on the first page alone, since that is where it is read from; the others keep
  // their default of 1.
  pages[0].page_count = 5;
  pages[0].kind = EdiPageSpec::kJpeg;
  pages[0].picture = Jpeg100(pqztest::PhotoLike(40, 30, 1));
  pages[0].texts[0] = "First";
  pages[0].texts[4] = "line<BR>next";
  pages[0].block_a = Bytes(300, 'a');
  pages[0].block_b = {'l', 'a', 'y', 'o', 'u', 't', 1, 2, 3};
  pages[0].trailing = 2;
  pages[1].kind = EdiPageSpec::kBzipBmp;
  pages[1].picture = Bmp(pqztest::PhotoLike(33, 17, 2));
  pages[1].texts[0] = "  Second ";
  pages[1].block_b = Bytes(1000, 'b');
  pages[2].kind = EdiPageSpec::kLzwBmp;
  pages[2].picture = Bmp(Document(61, 23));
  pages[2].texts[0] = "Third";
  pages[2].trailing = 1;
  pages[3].kind = EdiPageSpec::kMetafile;
  pages[3].picture = Emf();
  pages[3].texts[0] = "Fourth";
  pages[3].block_a = {'x'};
  pages[4].kind = EdiPageSpec::kBandedJpeg;
  pages[4].texts[0] = "Fifth";
  pages[4].band_width = 64;
  pages[4].band_height = 1400;
  // Three bands of 500 rows make 1500, but the page states 1400, so the last band supplies only
  // its first 400 rows. Each band gets its own seed, so swapped bands would be seen.
  for (int k = 0; k < 3; ++k) pages[4].bands.push_back(Jpeg100(pqztest::PhotoLike(64, 500, 10 + static_cast<unsigned>(k))));
  return pages;
}

TEST(Edi, StoredBlocksAndPicturesComeBackByteForByte) {
  for (int version : {2, 4, 6, 7, 8}) {
    SCOPED_TRACE("version " + std::to_string(version));
    const auto pages = EveryKind(version);
    // JPEG streams: the beginning put back gives the original stream.
    const Bytes stored = pqztest::StoredPicture(pages[0]);
    Bytes whole = pqzimg::JpegBeginning(version);
    whole.insert(whole.end(), stored.begin(), stored.end());
    EXPECT_EQ(whole, pages[0].picture);
    EXPECT_EQ(pqzimg::JpegBeginning(version).size(), version >= 6 ? 25u : 163u);
    // bzip2 bitmaps and metafiles: restored and decompressed, the originals.
    for (int k : {1, 3}) {
      const auto block = k == 1 ? pqzimg::EdiBlock::Bitmap : pqzimg::EdiBlock::Metafile;
      // Undoes the writer's steps in reverse: the stored form is restored to a complete tagged
      // stream first, since bzip2 cannot read it while it is inverted or lacks its start.
      auto back = pqzimg::Bunzip(pqzimg::RestoreBlock(pqzimg::BlockForm(block, version), pqztest::StoredPicture(pages[static_cast<std::size_t>(k)])), nullptr);
      ASSERT_TRUE(back) << back.error().message;
      EXPECT_EQ(*back, pages[static_cast<std::size_t>(k)].picture);
    }
    // LZW bitmaps through the adapter, as the page loader runs it.
    pqzimg::TEDI adapter(pqztest::StoredPicture(pages[2]));
    pqzimg::TLZWCompressor lzw;
    adapter.Attach(lzw);
    // The compressor reads a single input block, so its buffer must hold the whole stored picture;
    // a smaller one would end the output early.
    lzw.SetInBufferSize(static_cast<std::int32_t>(pqztest::StoredPicture(pages[2]).size()));
    lzw.SetOutBufferSize(0x200000);
    lzw.Run();
    EXPECT_EQ(adapter.output().bytes(), pages[2].picture);
    // Blocks, through a load.
    pqz::MemoryStream c(pqztest::WriteEdi(pages));
    const Loaded first = Load(c, 1);
    EXPECT_EQ(first.a.bytes(), pages[0].block_a);
    EXPECT_EQ(first.b.bytes(), pages[0].block_b);
    EXPECT_EQ(Load(c, 2).b.bytes(), pages[1].block_b);
  }
}

TEST(Edi, EveryKindOfPageLoadsInEveryVersion) {
  for (int version : {2, 4, 6, 7, 8}) {
    SCOPED_TRACE("version " + std::to_string(version));
    const auto pages = EveryKind(version);
    pqz::MemoryStream c(pqztest::WriteEdi(pages));
    // Drops page starts noted for the previous version, whose header and block sizes differ.
    pqzimg::ResetEdiPageIndex(5);
    const Loaded jpeg = Load(c, 1);
    // JPEG loses detail, so the page is compared with a direct decode of the same stream and not
    // with the source picture.
    auto expected = pqz::DecodeJpeg(pages[0].picture.data(), pages[0].picture.size());
    ASSERT_TRUE(expected);
    EXPECT_EQ(jpeg.bitmap, *expected);
    EXPECT_EQ(jpeg.head.s.texts[0], "First");
    EXPECT_EQ(jpeg.head.s.texts[4], "line<BR>next");
    EXPECT_EQ(Field(jpeg.head, 36), 5) << "page count";
    EXPECT_EQ(Field(jpeg.head, 40), 96) << "resolution";
    EXPECT_EQ(std::string(jpeg.head.header, jpeg.head.header + 3), "EDI");
    const Loaded bz = Load(c, 2);
    EXPECT_EQ(bz.bitmap, pqztest::PhotoLike(33, 17, 2));
    EXPECT_EQ(bz.head.s.texts[0], "  Second ");
    const Loaded lzw = Load(c, 3);
    EXPECT_EQ(lzw.bitmap.format(), pqz::PixelFormat::Index1) << "a 1-bit document stays 1-bit";
    EXPECT_EQ(lzw.bitmap, Document(61, 23));
    const Loaded mf = Load(c, 4);
    EXPECT_EQ(mf.metafile.width(), 12);
    EXPECT_EQ(mf.metafile.records.size(), 1u);
    EXPECT_EQ(mf.bitmap, Loaded().bitmap) << "a metafile page leaves the bitmap";
    EXPECT_EQ(mf.a.bytes(), Bytes{'x'});
    EXPECT_EQ(mf.b.bytes(), Loaded().b.bytes()) << "no block B: the stream is left";
    const Loaded banded = Load(c, 5);
    ASSERT_EQ(banded.bitmap.width(), 64);
    ASSERT_EQ(banded.bitmap.height(), 1400);
    EXPECT_EQ(banded.bitmap.format(), pqz::PixelFormat::Rgb24);
    for (int k = 0; k < 3; ++k) {
      const Bytes& band = pages[4].bands[static_cast<std::size_t>(k)];
      auto d = pqz::DecodeJpeg(band.data(), band.size());
      ASSERT_TRUE(d);
      // Row 399 is the last one that all three bands deliver: in the third band it lands on 500 *
      // 2 + 399 = 1399, the bottom row of the page.
      for (int y : {0, 250, 399}) EXPECT_EQ(banded.bitmap.ColorAt(5, 500 * k + y), d->ColorAt(5, y)) << "band " << k + 1;
    }
  }
}

TEST(Edi, Version8StoredInvertedLoadsLikeVersion7) {
  auto v7 = EveryKind(7), v8 = EveryKind(8);
  const Bytes f7 = pqztest::WriteEdi(v7), f8 = pqztest::WriteEdi(v8);
  EXPECT_NE(f7, f8);
  pqz::MemoryStream c7(f7), c8(f8);
  for (int page = 1; page <= 5; ++page) {
    SCOPED_TRACE(page);
    const Loaded a = Load(c7, page), b = Load(c8, page);
    EXPECT_EQ(a.bitmap, b.bitmap);
    EXPECT_EQ(a.metafile, b.metafile);
    EXPECT_EQ(a.a.bytes(), b.a.bytes());
    EXPECT_EQ(a.b.bytes(), b.b.bytes());
    // Two refused loads would also compare equal, so this makes sure that something was actually
    // loaded.
    EXPECT_FALSE(a.Unchanged());
  }
}

TEST(Edi, PagesByNumberTitleAndTheIndexCache) {
  const auto pages = EveryKind(7);
  Bytes file = pqztest::WriteEdi(pages);
  pqz::MemoryStream c(file);
  EXPECT_TRUE(Load(c, 0).Unchanged()) << "page 0 loads nothing";
  EXPECT_TRUE(Load(c, 6).Unchanged()) << "past the last page";
  EXPECT_EQ(Load(c, -1, "Second").head.s.texts[0], "  Second ") << "a title is matched with spaces trimmed";
  EXPECT_EQ(Load(c, -1, "Fourth").metafile.width(), 12);
  EXPECT_TRUE(Load(c, -1, "Sixth").Unchanged());
  EXPECT_EQ(Load(c, -1).head.s.texts[0], "First") << "no title: the first page";
  // Pages 1 and 2 note where pages 2 and 3 start; page 3 then starts there.
  pqzimg::ResetEdiPageIndex(5);
  // The order counts: loading page 1 notes the start of page 2, and loading page 2 notes that of
  // page 3.
  Load(c, 1);
  Load(c, 2);
  const auto& index = pqzimg::EdiPageIndex();
  ASSERT_GE(index.size(), 3u);
  EXPECT_EQ(index[0], 5);
  EXPECT_GT(index[2], index[1]);
  // Spoil pages 1 and 2: only a start at the cached position finds page 3.
  for (int i = 0; i < index[2]; ++i) file[static_cast<std::size_t>(i)] = 0;
  // Assigning keeps the object's address and changes only its content, so the noted positions
  // still apply to it.
  c = pqz::MemoryStream(file);  // the same stream object, spoiled
  EXPECT_EQ(Load(c, 3).head.s.texts[0], "Third");
  // Another container does not use those positions.
  pqz::MemoryStream other(file);
  // The bytes are the same as in the load that just succeeded; only the stream object differs, so
  // this load has to walk from the start and finds zeros.
  EXPECT_TRUE(Load(other, 3).Unchanged());
}

TEST(Edi, FilesAreReadOnlyAndHeadersReadAlone) {
  const std::string dir = pqztest::TempDir("edi-file");
  const std::string path = dir + "/doc.edi";
  auto pages = EveryKind(4);
  pages[0].texts[0] = "\xC7\xD1\xB1\xDB";  // "한글" in CP949
  pqztest::WriteBytes(path, pqztest::WriteEdi(pages));
  // With write permission removed, a loader that opened the file for update would fail for an
  // ordinary user.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  const Bytes before = pqztest::ReadBytes(path);
  Loaded l;
  // With a null container the path is used instead.
  LoadFromEDIFile(nullptr, &l.bitmap, &l.metafile, &l.head, 2, nullptr, path.c_str(), &l.a, &l.b);
  EXPECT_EQ(l.bitmap, pqztest::PhotoLike(33, 17, 2)) << "a read-only container is read";
  EXPECT_EQ(pqztest::ReadBytes(path), before);
  pqzimg::TEDIHead h;
  ASSERT_TRUE(pqzimg::ReadEdiHeader(path, h));
  // The stored text is CP949 and the literal is UTF-8, so this also checks the conversion.
  EXPECT_EQ(h.s.texts[0], "한글");
  EXPECT_EQ(h.s.texts[4], "line<BR>next");
  pqzimg::TEDIHead untouched;
  untouched.s.texts[0] = "x";
  EXPECT_FALSE(pqzimg::ReadEdiHeader(dir + "/missing.edi", untouched));
  EXPECT_EQ(untouched.s.texts[0], "x");
  pqz::MemoryStream s(pqztest::ReadBytes(path));
  pqzimg::TEDIHead fromStream;
  ASSERT_TRUE(pqzimg::ReadEdiHeaderFromStream(s, fromStream));
  EXPECT_EQ(fromStream.s.texts[0], "한글");
}

TEST(Edi, BandsAndSizesAreBounded) {
  // More than 50 bands: refused.
  EdiPageSpec p;
  p.kind = EdiPageSpec::kBandedJpeg;
  p.band_width = 8;
  // 50 bands of 8 rows fill the 400 rows exactly, so the case with 50 bands loads in full and the
  // one with 51 differs only by a band too many.
  p.band_height = 400;
  const Bytes small = Jpeg100(pqztest::PhotoLike(8, 8));
  for (int k = 0; k < 51; ++k) p.bands.push_back(small);
  pqz::MemoryStream many(pqztest::WriteEdi({p}));
  EXPECT_TRUE(Load(many, 1).Unchanged());
  p.bands.resize(50);
  pqz::MemoryStream fifty(pqztest::WriteEdi({p}));
  EXPECT_EQ(Load(fifty, 1).bitmap.height(), 400);
  // A bitmap whose stream goes on past the size its header states.
  EdiPageSpec big;
  big.kind = EdiPageSpec::kBzipBmp;
  big.picture = Bmp(pqztest::PhotoLike(10, 10));
  // Adds 1 MiB of zeros after a complete BMP. They pack into very little, so the container stays
  // small and the excess appears only while decompressing.
  big.picture.resize(big.picture.size() + (1 << 20), 0);
  pqz::MemoryStream over(pqztest::WriteEdi({big}));
  EXPECT_TRUE(Load(over, 1).Unchanged());
  // The same oversized picture goes through the LZW path, which has to enforce the limit on its
  // own output.
  big.kind = EdiPageSpec::kLzwBmp;
  pqz::MemoryStream over_lzw(pqztest::WriteEdi({big}));
  EXPECT_TRUE(Load(over_lzw, 1).Unchanged());
}

// Every truncation of a small container of each page kind, and fixed-seed
// corruptions: a clear refusal with the caller's objects as they were, or
// a load of what is there.
TEST(Edi, TruncatedAndCorruptedContainersLeaveTheCallersObjects) {
  auto pages = EveryKind(8);
  // The pictures are made small because the file is loaded again for nearly every possible cut.
  // Blocks, texts and trailing records stay as they were, so cuts fall in those parts too.
  pages[0].picture = Jpeg100(pqztest::PhotoLike(8, 8, 1));
  pages[1].picture = Bmp(pqztest::PhotoLike(6, 5, 2));
  pages[2].picture = Bmp(Document(20, 7));
  pages[4].band_width = 8;
  // Three bands of 500 rows again exceed the page, and the last now supplies only 100 rows.
  pages[4].band_height = 1100;
  for (auto& b : pages[4].bands) b = Jpeg100(pqztest::PhotoLike(8, 500, 3));
  for (int page = 1; page <= 5; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    std::vector<EdiPageSpec> one = {pages[static_cast<std::size_t>(page - 1)]};
    // Each page becomes the first and only page of its own file, so its count must say 1; the
    // first spec still carries 5.
    one[0].page_count = 1;
    const Bytes file = pqztest::WriteEdi(one);
    {
      pqz::MemoryStream whole(file);
      // Shows that the complete file loads. Without this, a container that never loads would pass
      // all the cuts below.
      ASSERT_FALSE(Load(whole, 1).Unchanged());
    }
    // Larger files are cut at every seventh length to limit the number of loads; smaller ones are
    // cut at every length.
    const std::size_t step = file.size() > 4000 ? 7 : 1;
    for (std::size_t n = 0; n < file.size(); n += step) {
      pqz::MemoryStream cut(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n)));
      // Each cut is a new stream, so positions noted for an earlier one must not carry over.
      pqzimg::ResetEdiPageIndex(-1);
      const Loaded l = Load(cut, 1);
      // Every part of a page is checked, the trailing records too.
      EXPECT_TRUE(l.Unchanged()) << "cut at " << n << " of " << file.size();
    }
    std::mt19937 rng(1234 + static_cast<unsigned>(page));
    for (int i = 0; i < 150; ++i) {
      Bytes bad = file;
      // The XOR value lies between 1 and 255, never 0, so each step really changes the byte it
      // picks.
      for (int k = 0; k < 3; ++k) bad[rng() % bad.size()] ^= static_cast<std::uint8_t>(1 + rng() % 255);
      pqz::MemoryStream c(bad);
      pqzimg::ResetEdiPageIndex(-1);
      const Loaded l = Load(c, 1);
      // Both outcomes are accepted, because a changed byte may fall in a text or in pixel data and
      // leave the page loadable. What is ruled out is handing over some objects without the
      // header.
      if (!l.Unchanged()) {
        EXPECT_TRUE(l.head.header[0] == 'E') << "a load that hands over writes the header too";
      }
    }
  }
}

}  // namespace
