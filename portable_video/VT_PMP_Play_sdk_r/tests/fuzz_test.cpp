// Truncated and corrupted MP3 streams and portable-video files through the
// decoder and the reader's exports. Built with the address and
// undefined-behaviour sanitizers (see CMakeLists.txt): nothing may fault, and
// every answer must be one of the documented codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "VT_PMP_Play_sdk_r/Mp3Decoder.h"
#include "VT_PMP_Play_sdk_r/VT_PMP_Play_sdk_r.h"
#include "fixtures/pv_writer.h"
#include "mp3/mp3_decoder.h"
#include "plat/locations.h"
#include "plat/path.h"

using pvtest::Bytes;

namespace {

// Damaged copies of a seed: cut short, bytes flipped, runs overwritten, and
// (for files, whose tables sit at both ends) words at the ends changed.
std::vector<Bytes> Mutants(const Bytes& seed, int count, uint32_t salt) {
  // A fixed base plus the salt seeds the generator, so repeated runs of one build make the same
  // mutants and a failure can be reproduced, while seeds given different salts get different
  // damage. The seed must not be empty: the index ranges below end at size minus 1, which would
  // wrap round for size 0.
  std::mt19937 rng(1234 + salt);
  std::vector<Bytes> out;
  for (int i = 0; i < count; ++i) {
    Bytes b = seed;
    switch (i % 5) {
      // Reached with i % 5 == 4, so the loop makes five writes, with the values 0x01, 0x00, 0xFF,
      // 0x7F and 0x80 in that order. Even k lands in the first 2048 bytes; odd k is mirrored to
      // the same distance from the end.
      case 4: {
        const size_t ends = std::min<size_t>(b.size(), 2048);
        for (int k = 0; k < 1 + i % 5; ++k) {
          size_t at = std::uniform_int_distribution<size_t>(0, ends - 1)(rng);
          if (k & 1) at = b.size() - 1 - at;
          static const uint8_t kValues[] = {0x00, 0xFF, 0x7F, 0x80, 0x01};
          b[at] = kValues[(i + k) % 5];
        }
        break;
      }
      case 0:
        // The new size may be 0 or the full length, so callers must cope with an empty mutant and
        // with an undamaged one.
        b.resize(std::uniform_int_distribution<size_t>(0, seed.size())(rng));
        break;
      case 1:
        // i = 1 flips two bits, i = 16 seventeen. The bit number follows k, so two hits on one
        // byte cancel out only when their k differ by a multiple of 8.
        for (int k = 0; k < 1 + i % 17; ++k) b[std::uniform_int_distribution<size_t>(0, b.size() - 1)(rng)] ^= static_cast<uint8_t>(1 << (k % 8));
        break;
      case 2: {
        const size_t at = std::uniform_int_distribution<size_t>(0, b.size() - 1)(rng);
        for (size_t k = at; k < b.size() && k < at + 64; ++k) b[k] = static_cast<uint8_t>(rng());
        break;
      }
      default:
        for (int k = 0; k < 8; ++k) b[std::uniform_int_distribution<size_t>(0, b.size() - 1)(rng)] = k & 1 ? 0xFF : 0x00;
        // Cutting up to a quarter off after the writes may drop some of the eight damaged bytes
        // again.
        b.resize(b.size() - std::uniform_int_distribution<size_t>(0, b.size() / 4)(rng));
    }
    out.push_back(std::move(b));
  }
  return out;
}

void DecodeAll(const Bytes& data, mp3::Decoder::KernelChoice kernels) {
  // A new decoder for each stream, as the first header found locks the format and would make later
  // streams of another format go unread.
  mp3::Decoder d(kernels);
  std::vector<int16_t> pcm(4608);
  size_t pos = 0;
  // The guard ends the loop even if a search should answer an offset of 0 and pos stood still.
  for (int guard = 0; pos < data.size() && guard < 100000; ++guard) {
    int offset = 0;
    const int found = d.FindFrame(data.data() + pos, static_cast<int>(data.size() - pos), &offset);
    ASSERT_TRUE(found == -1 || found == 4 || found > 4) << found;
    if (found <= 0 || found == 4) break;
    // -1 is not among the accepted counts, so the check below also fails when DecodeFrame leaves
    // samples unwritten.
    int samples = -1;
    const int r = d.DecodeFrame(data.data() + pos + offset, static_cast<int>(data.size() - pos) - offset, pcm.data(), &samples);
    ASSERT_TRUE(r == 0 || r == found) << r;
    ASSERT_TRUE(samples == 0 || samples == 576 || samples == 1152 || samples == 2304) << samples;
    // offset points just behind the 4 header bytes. Moving on by that much, not by the payload
    // too, makes the next search start inside the payload, where damaged data can look like a
    // header.
    pos += static_cast<size_t>(offset);  // on to the next header
  }
}

TEST(Mp3DecoderFuzz, DamagedStreamsNeverFault) {
  const std::vector<Bytes> seeds = {
      pvtest::EncodeMp3({44100, 2, 1, 128, false, 1}),
      pvtest::EncodeMp3({44100, 2, 0, 0, true, 1}),
      pvtest::EncodeMp3({22050, 1, 3, 32, false, 1}),
      pvtest::EncodeMp3({8000, 2, 1, 16, false, 1}),
  };
  uint32_t salt = 0;
  for (const Bytes& seed : seeds) {
    // 60 mutants give each of the five kinds of damage twelve times. Both kernel choices get the
    // same bytes.
    for (const Bytes& b : Mutants(seed, 60, salt++)) {
      DecodeAll(b, mp3::Decoder::KernelChoice::kAutomatic);
      DecodeAll(b, mp3::Decoder::KernelChoice::kPortable);
    }
  }
  std::mt19937 rng(99);
  for (int i = 0; i < 50; ++i) {
    Bytes noise(static_cast<size_t>(50 + i * 37));
    // A sync is 0xFF followed by a byte with its top three bits set. With 0xE0 or-ed in, every
    // byte meets the second half and about one in 32 is 0xFF.
    for (auto& c : noise) c = static_cast<uint8_t>(rng() | (i & 1 ? 0xE0 : 0));  // many false syncs
    DecodeAll(noise, mp3::Decoder::KernelChoice::kAutomatic);
  }
}

TEST(Mp3DecoderFuzz, ExportsTakeDamagedFrames) {
  const Bytes seed = pvtest::EncodeMp3({44100, 2, 1, 128, false, 1});
  Mp3Decoder* h = Mp3DecoderCreate();
  ASSERT_NE(h, nullptr);
  std::vector<short> pcm(2304);
  for (const Bytes& b : Mutants(seed, 40, 77)) {
    // The exports share one stream, so without Init the format locked by the previous mutant would
    // still hold.
    Mp3DecoderInit(h);
    int offset = 0, samples = 0;
    for (size_t pos = 0; pos < b.size();) {
      const int found = Mp3DecoderFindFrame(h, b.data() + pos, static_cast<int>(b.size() - pos), &offset);
      if (found <= 0 || found == 4) break;
      const int r = Mp3DecoderDecodeFrame(h, b.data() + pos + offset, static_cast<int>(b.size() - pos) - offset, pcm.data(), &samples);
      ASSERT_TRUE(r == 0 || r == found);
      pos += static_cast<size_t>(offset);
    }
  }
  // Null data with a length of 10, and no place for the sample count: the call has to return,
  // whatever its answer.
  Mp3DecoderDecodeFrame(h, nullptr, 10, pcm.data(), nullptr);
  Mp3DecoderFree(h);
}

TEST(PortableVideoReaderFuzz, DamagedFilesThroughTheExports) {
  const pvtest::VideoStream video = pvtest::EncodeMpeg4(8, 176, 144);
  const Bytes mp3 = pvtest::EncodeMp3({44100, 2, 1, 128, false, 0.6});
  const auto audio = pvtest::SplitFrames(mp3);
  std::vector<unsigned char> rgb(176 * 144 * 3), pcm(4608);
  const std::string path = plat::Join(plat::TempFolder(), "fuzz.qvx");
  uint32_t salt = 0;
  for (int kind : {1, 2, 3}) {
    for (uint32_t version : {5u, 3u}) {
      pvtest::PvSpec spec;
      spec.kind = kind;
      spec.version = version;
      const Bytes seed = pvtest::BuildPortableVideo(video, mp3, audio, spec).bytes;
      for (const Bytes& b : Mutants(seed, 150, salt++)) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(b.data(), 1, b.size(), f);
        // Closed before Init so that the bytes are flushed and the reader sees the whole mutant.
        std::fclose(f);
        const int init = fnVT_PMP_Play_Init(path.c_str());
        ASSERT_TRUE(init == 0 || init == -1);
        _MP4FileHeader h{};
        fnVT_PMP_Play_GetHeader(&h);
        // The stream has 8 video frames, so -1 and 8 to 11 lie outside an intact index. The calls
        // are also made after a failed Init, when they must still answer with a code.
        for (int n = -1; n < 12; ++n) {
          const int v = fnVT_PMP_Play_GetVideo(rgb.data(), n);
          ASSERT_TRUE(v == 0 || v == -1 || v == static_cast<int>(0x80004005u)) << v;
          const int a = fnVT_PMP_Play_GetAudio(pcm.data(), n);
          // 1440 bytes is the longest Layer III frame with a listed bitrate, for example 144 *
          // 320000 / 32000; the payload answered is 4 less at most.
          ASSERT_TRUE(a >= -1 && a <= 1440) << a;
        }
        // 1 << 30 would overflow 32 bits as soon as it is multiplied by a sample rate.
        for (int n : {-5, 0, 3, 1 << 30}) ASSERT_GE(fnVT_PMP_Play_FindAudioIndex(n), -1);
        ASSERT_EQ(fnVT_PMP_Play_Destroy(), 0);
      }
    }
  }
}

}  // namespace
