// Test and benchmark fixtures for the MPEG-4 video decoder: a synthetic scene
// with texture and motion, streams made from it at run time by libavcodec's
// mpeg4 encoder (set up as the portable-video writer sets it), libavcodec's
// own decoding of them, and bit-level helpers for editing streams.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mp4v_test {

// A 4:2:0 picture with tightly packed planes (chroma at half width and height).
struct Yuv {
  int width = 0, height = 0;
  std::vector<uint8_t> y, u, v;
  void Resize(int w, int h);
};

// A textured background panning under several textured objects, one of them
// fast (its speed scales with `speed`), and every `flash_every` frames a patch
// of new content (which the encoder codes as intra macroblocks).
class Scene {
 public:
  Scene(int width, int height, double speed = 1.0, int flash_every = 7, uint32_t seed = 1);
  void Render(int index, Yuv* out) const;

 private:
  int w_, h_;
  double speed_;
  int flash_every_;
  uint32_t seed_;
  std::vector<uint8_t> texture_;  // kTexture x kTexture, tileable
};

struct EncoderOptions {
  int width = 176, height = 144;
  int frames = 30;
  int fps = 30;
  int gop = 15;
  // Quantiser range; with bit_rate 0 the writer's 350 kbit/s applies.
  int qmin = 2, qmax = 4;
  int64_t bit_rate = 0;
  bool four_mv = false;
  bool ac_prediction = false;   // libavcodec predicts AC coefficients only when asked
  bool adaptive_quant = false;  // luminance and spatial masking: per-macroblock quantisers
  int me_range = 16;
  double speed = 1.0;
  int flash_every = 7;
  uint32_t seed = 1;
  // Outside the decoder's subset.
  int b_frames = 0;
  bool qpel = false;
  bool data_partitioning = false;
  int packet_size = 0;  // nonzero: video packets (resync markers) of about this many bytes
  bool interlaced = false;
  bool mpeg_quant = false;
  int sar_num = 0, sar_den = 1;  // a pixel aspect the VOL codes as extended
  bool keep_gov = false;
};

// An elementary stream: the bytes before the first VOP (video object and VOL
// headers), then one VOP per frame, each starting 00 00 01 B6.
struct Stream {
  int width = 0, height = 0;
  std::vector<uint8_t> vol;
  std::vector<std::vector<uint8_t>> frames;
};

// Encodes `frames` pictures of the scene. Returns "" or what failed.
std::string EncodeStream(const EncoderOptions& options, Stream* out);

// Decodes the stream with libavcodec's mpeg4 decoder on one thread (the VOL
// handed over with the first frame). Returns "" or what failed.
std::string DecodeReference(const Stream& stream, std::vector<Yuv>* pictures);

// Peak signal-to-noise ratio of two 8-bit planes; 99 when they are equal.
double Psnr(const uint8_t* a, const uint8_t* b, size_t n);

// Removes every group-of-VOP header (00 00 01 B3 up to the next start code).
std::vector<uint8_t> StripGov(const std::vector<uint8_t>& data);

// Most-significant-bit-first writer for hand-made streams.
class BitWriter {
 public:
  void Put(uint32_t value, int bits);
  void PutBits(const std::string& ones_and_zeros);
  // Stuffing to the next byte boundary: a 0 and then 1s (a whole byte when aligned).
  void Stuff();
  int bits() const { return static_cast<int>(bits_); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t bits_ = 0;
};

// Bits of `data` from bit `from` to the end appended to w.
void CopyBits(const std::vector<uint8_t>& data, size_t from, size_t to, BitWriter* w);

// The fields of a VOP header as written, and the bit where the first
// macroblock starts; the VOL's vop_time_increment width is needed.
struct VopHeader {
  int coding_type = 0;
  int rounding = 0;
  int quant = 0;
  int fcode = 0;
  size_t macroblocks_at = 0;  // bit offset in the frame
};
bool ParseVopHeader(const std::vector<uint8_t>& frame, int time_bits, VopHeader* out);

}  // namespace mp4v_test
