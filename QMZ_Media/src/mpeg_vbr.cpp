#include "mpeg_vbr.h"

#include "file_blocks.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace QMZ::Media {

namespace {

// How far after the tag the first frame is looked for.
constexpr size_t kSearch = 64 * 1024;

struct FrameHeader {
  int version = 0;  // 1 MPEG-1, 2 MPEG-2, 25 MPEG-2.5
  int layer = 0;    // 1, 2 or 3
  int bitrate = 0;  // kbit/s
  int sample_rate = 0;
  bool padding = false;
  bool mono = false;
  size_t length = 0;  // bytes of the whole frame
};

std::uint32_t Be32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

bool ParseHeader(const unsigned char* b, FrameHeader* h) {
  if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
  static const int kVersions[4] = {25, 0, 2, 1};
  static const int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
  static const int kBitrates[5][15] = {
      {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer I
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer II
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer III
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2 layer I
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2 layers II and III
  };
  h->version = kVersions[(b[1] >> 3) & 3];
  h->layer = 4 - ((b[1] >> 1) & 3);
  const int bitrateIndex = b[2] >> 4;
  const int rateIndex = (b[2] >> 2) & 3;
  if (h->version == 0 || h->layer == 4 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
  const int table = h->version == 1 ? h->layer - 1 : (h->layer == 1 ? 3 : 4);
  h->bitrate = kBitrates[table][bitrateIndex];
  h->sample_rate = kRates[h->version == 1 ? 0 : h->version == 2 ? 1 : 2][rateIndex];
  h->padding = (b[2] >> 1) & 1;
  h->mono = (b[3] >> 6) == 3;
  const long bits = long(h->bitrate) * 1000;
  if (h->layer == 1) h->length = static_cast<size_t>((12 * bits / h->sample_rate + h->padding) * 4);
  else if (h->layer == 3 && h->version != 1) h->length = static_cast<size_t>(72 * bits / h->sample_rate + h->padding);
  else h->length = static_cast<size_t>(144 * bits / h->sample_rate + h->padding);
  return h->length > 4;
}

int SamplesPerFrame(const FrameHeader& h) {
  if (h.layer == 1) return 384;
  if (h.layer == 2 || h.version == 1) return 1152;
  return 576;
}

// The Xing or Info header of a frame; it follows the side information.
std::optional<MpegStreamLength> XingHeader(const unsigned char* frame, size_t n, const FrameHeader& h) {
  const size_t side = h.version == 1 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17);
  // Some encoders count the two bytes of a checksum in front of it.
  for (size_t at : {4 + side, 6 + side}) {
    if (at + 16 > n) continue;
    const unsigned char* p = frame + at;
    const bool xing = std::memcmp(p, "Xing", 4) == 0;
    if (!xing && std::memcmp(p, "Info", 4) != 0) continue;
    const std::uint32_t flags = Be32(p + 4);
    if (!(flags & 1)) return std::nullopt;
    MpegStreamLength length;
    length.variable = xing;
    length.frames = Be32(p + 8);
    if (flags & 2) length.bytes = Be32(p + 12);
    return length;
  }
  return std::nullopt;
}

std::optional<MpegStreamLength> VbriHeader(const unsigned char* frame, size_t n) {
  if (36 + 18 > n || std::memcmp(frame + 36, "VBRI", 4) != 0) return std::nullopt;
  MpegStreamLength length;
  length.variable = true;
  length.bytes = Be32(frame + 36 + 10);
  length.frames = Be32(frame + 36 + 14);
  return length;
}

}  // namespace

namespace {

// The search over the bytes read from the audio's start.
std::optional<MpegStreamLength> FindStreamLength(const unsigned char* b, size_t n) {
  for (size_t i = 0; i + 4 <= n && i < kSearch; ++i) {
    FrameHeader h;
    if (!ParseHeader(&b[i], &h)) continue;
    // A frame header must be followed by another one like it, unless the
    // data ends first: a lone FF byte in junk is no frame.
    FrameHeader next;
    if (i + h.length + 4 <= n &&
        (!ParseHeader(&b[i + h.length], &next) || next.version != h.version || next.layer != h.layer ||
         next.sample_rate != h.sample_rate))
      continue;
    std::optional<MpegStreamLength> length = XingHeader(&b[i], n - i, h);
    if (!length) length = VbriHeader(&b[i], n - i);
    if (!length || length->frames == 0) return std::nullopt;
    length->sample_rate = h.sample_rate;
    length->samples_per_frame = SamplesPerFrame(h);
    return length;
  }
  return std::nullopt;
}

// Room for the search and the whole frame found at its end.
constexpr size_t kRead = kSearch + 4096;

}  // namespace

std::optional<MpegStreamLength> ReadMpegStreamLength(const std::string& path, std::uint64_t audio_start) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f || fseeko(f.get(), static_cast<off_t>(audio_start), SEEK_SET) != 0) return std::nullopt;
  std::vector<unsigned char> b(kRead);
  const size_t n = std::fread(b.data(), 1, b.size(), f.get());
  return FindStreamLength(b.data(), n);
}

std::optional<MpegStreamLength> ReadMpegStreamLength(FileBlocks& file, std::uint64_t audio_start) {
  std::vector<unsigned char> b(kRead);
  const size_t n = file.Read(audio_start, b.data(), b.size());
  return FindStreamLength(b.data(), n);
}

}  // namespace QMZ::Media
