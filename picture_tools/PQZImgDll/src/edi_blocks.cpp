// EDI blocks: bzip2 blocks restored and decompressed within bounds, the
// LZW adapter, and JPEG pages put back together, single or in bands.
#include <bzlib.h>

#include <algorithm>
#include <cstring>

#include "edi.h"
#include "helpers.h"
#include "picture_tools/jpeg_codec.h"

namespace pqzimg {
namespace {

// The first 8 bytes are the method tag that Bunzip checks and skips. The other 10 open the bzip2
// stream itself, the stream header and the mark of its first block, so both parts must be back in
// place before decompression.
constexpr std::uint8_t kBeginning[18] = {'B', 'Z', 'I', 'P', '0', '0', '0', '1', 'B',
                                         'Z', 'h', '9', '1', 'A', 'Y', '&', 'S', 'Y'};

plat::Error Bad(const std::string& what) { return plat::MakeError(ERROR_INVALID_DATA, what); }

// Goes from the highest byte down, so {0x34, 0x12} with bytes = 2 gives 0x1234. Nothing is checked
// here: callers make sure the bytes exist, and more than 4 would not fit the result.
std::uint32_t Le(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

}  // namespace

// ---- the LZW adapter ------------------------------------------------------------------

TEDI::TEDI(const EdiSource* input, std::uint64_t position) : input_(input), position_(position) {}

// The stream is built over own_bytes_ after the move, and input_ borrows the pointer that own_
// holds, so own_ must stay in place while a coder reads.
TEDI::TEDI(std::vector<std::uint8_t> bytes) : own_bytes_(std::move(bytes)), position_(0) {
  own_ = EdiStream(own_bytes_);
  input_ = own_.get();
}

// Both callbacks capture this, so the TEDI must stay alive at the same address for as long as the
// coder may call them.
void TEDI::Attach(TCustomCompressor& coder) {
  coder.OnGetData = [this](TCustomCompressor&, std::uint8_t* buffer, std::int32_t& count) {
    // A position past the end counts as nothing left; the plain unsigned subtraction would wrap to
    // a huge number.
    const std::uint64_t left = position_ < input_->size() ? input_->size() - position_ : 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, static_cast<std::uint64_t>(std::max(count, 0))));
    // A failed read reports zero bytes, which the coder sees just as it sees the end of the input.
    if (!input_->ReadAt(position_, buffer, n)) {
      count = 0;
      return;
    }
    position_ += n;
    count = static_cast<std::int32_t>(n);
  };
  coder.OnSetData = [this](TCustomCompressor& sender, std::uint8_t* buffer, std::int32_t& count) {
    if (count <= 0) return;
    // Counting keeps the first chunk and a running total. Nothing goes to output_, so the size
    // limits below do not apply in this mode.
    if (count_only) {
      if (first_block.empty()) first_block.assign(buffer, buffer + count);
      total += static_cast<std::uint64_t>(count);
      return;
    }
    output_.Write(buffer, static_cast<std::size_t>(count));
    total += static_cast<std::uint64_t>(count);
    // Zero means the bound is not known yet, and kMaxEdiBlockBytes then stands in. The limit is
    // asked again after each write because a header may be complete only in a later chunk.
    std::uint64_t bound = 0;
    if (limit) {
      auto b = limit(output_);
      if (!b) {
        error_ = b.error().message;
        sender.Stop();
        return;
      }
      bound = *b;
    }
    if (output_.size() > (bound ? bound : kMaxEdiBlockBytes)) {
      error_ = "LZW picture gives more than the " + std::to_string(bound ? bound : kMaxEdiBlockBytes) + " bytes it may";
      sender.Stop();
    }
  };
}

// ---- bzip2 blocks ------------------------------------------------------------------------

EdiBlockForm BlockForm(EdiBlock block, int version) {
  // Version 7 marks block B as compressed but neither inverted nor shortened; version 8 sets all
  // three. A bitmap lacks its beginning in all versions and is inverted from 8 on.
  EdiBlockForm f;
  const bool v8 = version >= 8;
  switch (block) {
    case EdiBlock::A:
    case EdiBlock::Metafile:
      f.beginning_left_out = f.inverted = v8;
      break;
    case EdiBlock::B:
      f.compressed = version >= 7;
      f.beginning_left_out = f.inverted = v8;
      break;
    case EdiBlock::Bitmap:
      f.beginning_left_out = true;
      f.inverted = v8;
      break;
  }
  return f;
}

// Inversion has to come first: kBeginning is kept in plain form, and flipping it along with the
// data would spoil the tag that Bunzip looks for.
std::vector<std::uint8_t> RestoreBlock(EdiBlockForm form, std::vector<std::uint8_t> stored) {
  if (form.inverted)
    for (std::uint8_t& b : stored) b = static_cast<std::uint8_t>(~b);
  if (form.beginning_left_out) stored.insert(stored.begin(), std::begin(kBeginning), std::end(kBeginning));
  return stored;
}

// Decompresses in 64 KiB steps and asks the limit after each one, so a small block that unpacks to
// a huge size is stopped early, at most one step past its bound.
plat::Result<std::vector<std::uint8_t>> Bunzip(const std::vector<std::uint8_t>& tagged, const OutputLimit& limit) {
  if (tagged.size() < 8 || std::memcmp(tagged.data(), kBeginning, 8) != 0)
    return Bad("block does not begin with the method tag \"BZIP0001\"");
  bz_stream s{};
  if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK) return Bad("bzip2 could not be set up");
  std::vector<char> in(tagged.begin() + 8, tagged.end());
  s.next_in = in.data();
  s.avail_in = static_cast<unsigned>(std::min<std::size_t>(in.size(), 0xFFFFFFFFu));
  pqz::MemoryStream out;
  std::vector<char> chunk(1 << 16);
  plat::Status result;
  for (;;) {
    s.next_out = chunk.data();
    s.avail_out = static_cast<unsigned>(chunk.size());
    const int rc = BZ2_bzDecompress(&s);
    // Whatever was produced is kept and measured before rc is looked at, so going over the bound
    // is reported ahead of damage found in the same step.
    const std::size_t produced = chunk.size() - s.avail_out;
    out.Write(chunk.data(), produced);
    std::uint64_t bound = 0;
    if (limit) {
      auto b = limit(out);
      if (!b) {
        result = b.error();
        break;
      }
      bound = *b;
    }
    if (out.size() > (bound ? bound : kMaxEdiBlockBytes)) {
      result = Bad("bzip2 block gives more than the " + std::to_string(bound ? bound : kMaxEdiBlockBytes) + " bytes it may");
      break;
    }
    // Bytes that follow the end of the stream are ignored.
    if (rc == BZ_STREAM_END) break;
    if (rc != BZ_OK) {
      result = Bad("bzip2 block is damaged (code " + std::to_string(rc) + ")");
      break;
    }
    // bzip2 returns BZ_OK when it merely runs out of input. Without this test a stream cut short
    // would loop forever.
    if (s.avail_in == 0 && produced == 0) {
      result = Bad("bzip2 block ends before its stream does");
      break;
    }
  }
  // The loop is left by break, not by return, so that the decoder's memory is released on failure
  // too.
  BZ2_bzDecompressEnd(&s);
  if (!result) return result.error();
  return out.TakeBytes();
}

// Works out from the header how large the file may become. It returns 0 while too few bytes have
// arrived: 18 to reach the header size, then 26 or 30 to reach the bits a pixel.
plat::Result<std::uint64_t> BmpFileBound(const pqz::MemoryStream& so_far) {
  const std::uint8_t* d = so_far.data();
  if (so_far.size() < 18) return std::uint64_t{0};
  if (d[0] != 'B' || d[1] != 'M') return Bad("bitmap does not begin with \"BM\"");
  const std::uint64_t offset = Le(d + 10, 4), header = Le(d + 14, 4);
  std::int64_t w = 0, h = 0;
  std::uint32_t bpp = 0;
  if (header == 12) {
    if (so_far.size() < 26) return std::uint64_t{0};
    w = Le(d + 18, 2), h = static_cast<std::int16_t>(Le(d + 20, 2)), bpp = Le(d + 24, 2);
  } else {
    if (so_far.size() < 30) return std::uint64_t{0};
    w = static_cast<std::int32_t>(Le(d + 18, 4)), h = static_cast<std::int32_t>(Le(d + 22, 4)), bpp = Le(d + 28, 2);
  }
  // A negative height means rows stored from the top; its size is what counts here. The 64-bit
  // type lets even -2^31 be negated.
  if (h < 0) h = -h;
  PLAT_TRY(pqz::CheckPictureSize(w, h, "bitmap page"));
  if (bpp == 0 || bpp > 32 || offset > (1u << 20)) return Bad("bitmap header states " + std::to_string(bpp) + " bits a pixel");
  // Rows are padded to 4 bytes: 10 pixels of 24 bits give (240 + 31) / 32 * 4 = 32 bytes, so 5
  // rows take 160. With offset 54 the bound is 54 + 320 + 4096 = 4470.
  const std::uint64_t raw = (static_cast<std::uint64_t>(w) * bpp + 31) / 32 * 4 * static_cast<std::uint64_t>(h);
  return offset + 2 * raw + 4096;
}

// ---- JPEG pages -----------------------------------------------------------------------------

std::vector<std::uint8_t> JpegBeginning(int version) {
  std::vector<std::uint8_t> b = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01,
                                 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00};
  // From version 6 the beginning stops inside the first quantization table, right after its
  // number, so the stored data must go on with that table's 64 values.
  if (version >= 6) return b;
  b.insert(b.end(), 64, 0x01);
  b.insert(b.end(), {0xFF, 0xDB, 0x00, 0x43, 0x01});
  b.insert(b.end(), 64, 0x01);
  // Older pages get two tables of ones and a frame header up to its sample precision; their data
  // continues with the picture height. Length 0x11 is 8 + 3 * 3, a frame of three components.
  b.insert(b.end(), {0xFF, 0xC0, 0x00, 0x11, 0x08});
  return b;
}

plat::Result<pqz::Bitmap> DecodeJpegPage(int version, const std::vector<std::uint8_t>& data) {
  const std::vector<std::uint8_t> beginning = JpegBeginning(version);
  auto decode = [&](const std::uint8_t* p, std::size_t n) {
    std::vector<std::uint8_t> whole = beginning;
    whole.insert(whole.end(), p, p + n);
    return pqz::DecodeJpeg(whole.data(), whole.size());
  };
  // The bytes FF 00 FF mark a banded page. Anything else, even data too short to tell, is decoded
  // as a single picture.
  if (data.size() < 3 || data[0] != 0xFF || data[1] != 0x00 || data[2] != 0xFF) {
    auto single = decode(data.data(), data.size());
    if (!single) return Bad("JPEG picture: " + single.error().message);
    return single;
  }
  if (data.size() < 9) return Bad("banded JPEG picture of " + std::to_string(data.size()) + " bytes has no band table");
  const int w = static_cast<int>(Le(&data[4], 2)), h = static_cast<int>(Le(&data[6], 2)), n = data[8];
  if (n < 1 || n > kMaxEdiBands)
    return Bad("banded JPEG picture of " + std::to_string(n) + " bands (1 to " + std::to_string(kMaxEdiBands) + " are read)");
  // With 500 rows a band, a page of 1200 rows needs at least 3 bands. Surplus bands are allowed;
  // their rows fall below the page and are not copied.
  if (h > n * kEdiBandRows)
    return Bad("banded JPEG picture " + std::to_string(h) + " rows high in " + std::to_string(n) + " bands of 500");
  PLAT_TRY(pqz::CheckPictureSize(w, h, "banded JPEG picture"));
  const std::size_t table = 9 + static_cast<std::size_t>(n) * 4;
  if (data.size() < table) return Bad("banded JPEG picture's band table is cut short");
  std::vector<pqz::Bitmap> bands;
  std::size_t at = table;
  for (int k = 0; k < n; ++k) {
    const std::uint64_t size = Le(&data[9 + static_cast<std::size_t>(k) * 4], 4);
    // at never passes the end of the data, so the subtraction cannot wrap, and comparing with what
    // is left avoids an overflowing sum.
    if (size > data.size() - at)
      return Bad("band " + std::to_string(k + 1) + " of " + std::to_string(size) + " bytes, " +
                 std::to_string(data.size() - at) + " are left");
    auto band = decode(data.data() + at, static_cast<std::size_t>(size));
    if (!band) return Bad("band " + std::to_string(k + 1) + ": " + band.error().message);
    // The copy below moves 3 bytes a pixel, so grey bands too must become Rgb24 first.
    auto rgb = pqz::Converted(*band, pqz::PixelFormat::Rgb24);
    if (!rgb) return rgb.take_error();
    bands.push_back(std::move(rgb.value()));
    at += static_cast<std::size_t>(size);
    if (k + 1 < n) PumpMessages();
  }
  pqz::Bitmap page;
  PLAT_TRY(page.Create(w, h, pqz::PixelFormat::Rgb24));
  // White shows wherever a band is narrower or shorter than its place on the page.
  std::fill(page.data(), page.data() + page.stride() * static_cast<std::size_t>(h), 0xFF);
  for (int k = 0; k < n; ++k) {
    const pqz::Bitmap& b = bands[static_cast<std::size_t>(k)];
    // A band's place comes from its index, not from the heights before it, so a short band does
    // not shift those below. Rows beyond a band's share are overwritten by the next one.
    const int top = k * kEdiBandRows;
    const int cols = std::min(w, b.width());
    for (int y = 0; y < b.height() && top + y < h; ++y)
      std::memcpy(page.Row(top + y), b.Row(y), static_cast<std::size_t>(cols) * 3);
  }
  return page;
}

}  // namespace pqzimg
