/*
 * Builds EDI containers in memory, page by page, for the tests to load. For each page the blocks
 * and the picture are first brought into the form their version stores, because the header written
 * ahead of them needs their final sizes. The header, texts, block A, block B, picture and trailing
 * records then follow one another without padding. Storage forms and JPEG beginnings come from the
 * library itself, while offsets and flags are set here. Problems are reported as test failures and
 * writing goes on.
 */
#include "edi_writer.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "edi.h"
#include "lzw.h"

namespace pqztest {
namespace {

// Appends the low bytes of the value, lowest first: 300 in 2 bytes becomes 0x2C, 0x01. Higher bits
// are dropped.
void Put(Bytes& o, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) o.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Same byte order as Put, but overwrites bytes that must already exist; the array does not grow.
void Set(Bytes& o, std::size_t at, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) o[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Stored as the version stores a block of that kind.
Bytes Stored(pqzimg::EdiBlock block, int version, const Bytes& content) {
  const pqzimg::EdiBlockForm form = pqzimg::BlockForm(block, version);
  if (!form.compressed) return content;
  Bytes b = TaggedBzip(content);
  if (form.beginning_left_out) {
    // The 18 bytes are the 8-byte tag, "BZh9" and the 6-byte mark that opens a bzip2 data block.
    // They are the same for any content that is not empty, so they can be left out and put back.
    EXPECT_EQ(std::string(b.begin(), b.begin() + 18), "BZIP0001BZh91AY&SY");
    b.erase(b.begin(), b.begin() + 18);
  }
  // Inverting comes last, after the beginning is cut, so a reader has to invert first and then put
  // the beginning back.
  if (form.inverted)
    for (auto& x : b) x = static_cast<std::uint8_t>(~x);
  return b;
}

Bytes WithoutBeginning(int version, const Bytes& jpeg) {
  const Bytes beginning = pqzimg::JpegBeginning(version);
  EXPECT_TRUE(jpeg.size() > beginning.size() && std::equal(beginning.begin(), beginning.end(), jpeg.begin()))
      << "the JPEG starts with the " << beginning.size() << "-byte beginning of version " << version;
  return Bytes(jpeg.begin() + static_cast<std::ptrdiff_t>(beginning.size()), jpeg.end());
}

Bytes Lzw(const Bytes& in) {
  pqzimg::TLZWCompressor z;
  // The input is handed over in a single call, so the buffer must hold all of it; the minimum of 1
  // covers empty input.
  z.SetInBufferSize(static_cast<std::int32_t>(std::max<std::size_t>(in.size(), 1)));
  z.SetOutBufferSize(1 << 16);
  Bytes out;
  z.OnGetData = [&](pqzimg::TCustomCompressor&, std::uint8_t* buf, std::int32_t& count) {
    std::copy(in.begin(), in.end(), buf);
    count = static_cast<std::int32_t>(in.size());
  };
  z.OnSetData = [&](pqzimg::TCustomCompressor&, std::uint8_t* buf, std::int32_t& count) { out.insert(out.end(), buf, buf + count); };
  z.RunCompress();
  EXPECT_EQ(z.error(), "");
  return out;
}

}  // namespace

Bytes TaggedBzip(const Bytes& content) {
  // Room for data that does not shrink: bzip2 asks for 1% more than the input plus 600 bytes. For
  // 1000 bytes this reserves 2034. The call then replaces the size with the length actually
  // written.
  unsigned int size = static_cast<unsigned int>(content.size() + content.size() / 100 + 1024);
  Bytes out(size);
  Bytes in = content;
  const int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size, reinterpret_cast<char*>(in.data()),
                                          static_cast<unsigned int>(in.size()), 9, 0, 0);
  EXPECT_EQ(rc, BZ_OK);
  out.resize(size);
  const std::string tag = "BZIP0001";
  out.insert(out.begin(), tag.begin(), tag.end());
  return out;
}

Bytes StoredPicture(const EdiPageSpec& p) {
  switch (p.kind) {
    case EdiPageSpec::kJpeg: return WithoutBeginning(p.version, p.picture);
    case EdiPageSpec::kBandedJpeg: {
      Bytes out = {0xFF, 0x00, 0xFF, 0x00};
      Put(out, static_cast<std::uint64_t>(p.band_width), 2);
      Put(out, static_cast<std::uint64_t>(p.band_height), 2);
      out.push_back(static_cast<std::uint8_t>(p.bands.size()));
      std::vector<Bytes> stored;
      for (const Bytes& b : p.bands) stored.push_back(WithoutBeginning(p.version, b));
      // All sizes come before the first band's data. With three bands, the data starts at 4 + 2 +
      // 2 + 1 + 3 * 4 = 21.
      for (const Bytes& s : stored) Put(out, s.size(), 4);
      for (const Bytes& s : stored) out.insert(out.end(), s.begin(), s.end());
      return out;
    }
    case EdiPageSpec::kLzwBmp: return Lzw(p.picture);
    case EdiPageSpec::kBzipBmp: return Stored(pqzimg::EdiBlock::Bitmap, p.version, p.picture);
    case EdiPageSpec::kMetafile: return Stored(pqzimg::EdiBlock::Metafile, p.version, p.picture);
  }
  return {};
}

Bytes WriteEdi(const std::vector<EdiPageSpec>& pages) {
  Bytes out;
  for (const EdiPageSpec& p : pages) {
    const Bytes a = p.block_a.empty() ? Bytes() : Stored(pqzimg::EdiBlock::A, p.version, p.block_a);
    const Bytes b = p.block_b.empty() ? Bytes() : Stored(pqzimg::EdiBlock::B, p.version, p.block_b);
    const Bytes pic = StoredPicture(p);
    EXPECT_LT(a.size(), 65536u) << "block A's size is 16-bit";
    Bytes h(p.version <= 2 ? 72 : 80, 0);
    h[0] = 'E', h[1] = 'D', h[2] = 'I', h[3] = 0;
    Set(h, 4, static_cast<std::uint64_t>(p.version), 2);
    Set(h, 36, p.page_count, 2);
    // Plain and banded JPEG pages share the value 0; only the four bytes that open a banded
    // picture tell them apart.
    const std::uint32_t flags = p.kind == EdiPageSpec::kMetafile ? 4
                                : p.kind == EdiPageSpec::kBzipBmp ? 3
                                : p.kind == EdiPageSpec::kLzwBmp ? 1
                                                                 : 0;
    Set(h, 38, flags, 2);
    Set(h, 40, p.dpi, 2);
    Set(h, 42, a.size(), 2);
    Set(h, 48, static_cast<std::uint64_t>(p.trailing), 4);
    Set(h, 52, b.size(), 4);
    Set(h, 56, pic.size(), 4);
    if (p.version > 2) {
      Set(h, 62, p.dpi2, 2);
      Set(h, 64, p.metafile_w, 2);
      Set(h, 66, p.metafile_h, 2);
    }
    out.insert(out.end(), h.begin(), h.end());
    for (const std::string& t : p.texts) {
      // A one-byte length limits texts to 255 bytes up to version 3.
      Put(out, t.size(), p.version <= 3 ? 1 : 4);
      out.insert(out.end(), t.begin(), t.end());
    }
    out.insert(out.end(), a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    out.insert(out.end(), pic.begin(), pic.end());
    // A record is 24 bytes with the tail length at offset 4, then a text with a one-byte length,
    // then the tail. The first takes 24 + 1 + 2 + 3 = 30 bytes and the second 31, so a reader that
    // assumes a fixed size loses its place.
    for (int i = 0; i < p.trailing; ++i) {
      Bytes rec(24, static_cast<std::uint8_t>(0x40 + i));
      const std::uint32_t tail = 3 + static_cast<std::uint32_t>(i);
      Set(rec, 4, tail, 4);
      out.insert(out.end(), rec.begin(), rec.end());
      out.push_back(2);
      out.insert(out.end(), {'t', 'r'});
      out.insert(out.end(), tail, 0x5A);
    }
  }
  return out;
}

}  // namespace pqztest
