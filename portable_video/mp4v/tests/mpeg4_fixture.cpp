/*
 * Makes the test material: a synthetic moving scene, its MPEG-4 encoding by libavcodec, and
 * libavcodec's own decoding as a reference. EncodeStream renders a Scene frame by frame, feeds the
 * encoder, and splits the packets into a VOL and frames; DecodeReference joins the two again for
 * the first packet. Both report failure as a message and success as an empty string. Bit-level
 * helpers for writing, copying and parsing VOPs, and a PSNR measure, complete the set.
 */
#include "mpeg4_fixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mp4v_test {
namespace {

// The power of two lets coordinates wrap with a mask instead of a division.
constexpr int kTexture = 512;  // tileable texture size (a power of two)

// Mixes the bits with shifts and multiplications in unsigned arithmetic, where overflow is well
// defined. The same input gives the same output on any platform, so scenes are repeatable.
uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// Bilinear sample of the tileable texture at (x, y).
inline int Sample(const uint8_t* t, double x, double y) {
  // floor, unlike a cast, rounds negative coordinates down, so they wrap properly: x = -0.25 gives
  // -1, column 511 after the mask, and a weight of 0.75 towards column 0.
  const double fx = std::floor(x), fy = std::floor(y);
  const int ix = static_cast<int>(fx) & (kTexture - 1), iy = static_cast<int>(fy) & (kTexture - 1);
  const int jx = (ix + 1) & (kTexture - 1), jy = (iy + 1) & (kTexture - 1);
  const double ax = x - fx, ay = y - fy;
  const double top = t[iy * kTexture + ix] * (1 - ax) + t[iy * kTexture + jx] * ax;
  const double bottom = t[jy * kTexture + ix] * (1 - ax) + t[jy * kTexture + jx] * ax;
  return static_cast<int>(top * (1 - ay) + bottom * ay + 0.5);
}

// For a rectangle x and y are the top left corner; for a disc they are the centre, w is the
// diameter and h is not used.
struct Object {
  double x, y, w, h;
  bool disc;
  int u, v;       // chroma
  double tx, ty;  // texture offset
};

}  // namespace

// Resets the planes as well as sizing them: luma to 0 and chroma to the neutral 128. Chroma
// dimensions are halved rounding down.
void Yuv::Resize(int w, int h) {
  width = w;
  height = h;
  y.assign(static_cast<size_t>(w) * h, 0);
  u.assign(static_cast<size_t>(w / 2) * (h / 2), 128);
  v.assign(static_cast<size_t>(w / 2) * (h / 2), 128);
}

Scene::Scene(int width, int height, double speed, int flash_every, uint32_t seed)
    : w_(width), h_(height), speed_(speed), flash_every_(flash_every), seed_(seed) {
  // Smooth value noise on a 32 x 32 lattice, plus waves and fine grain.
  constexpr int kCells = 32, kCell = kTexture / kCells;
  std::vector<double> lattice(kCells * kCells);
  // Lattice values run from -128 to 127 and depend on the seed alone, so equal seeds give equal
  // textures.
  for (int i = 0; i < kCells * kCells; ++i)
    lattice[i] = (Hash(static_cast<uint32_t>(i) * 2654435761U + seed) & 255) - 128.0;
  texture_.resize(static_cast<size_t>(kTexture) * kTexture);
  for (int y = 0; y < kTexture; ++y) {
    for (int x = 0; x < kTexture; ++x) {
      const int cx = x / kCell, cy = y / kCell;
      const double ax = (x % kCell) / double(kCell), ay = (y % kCell) / double(kCell);
      // Wrapping the indices makes cell 31 blend into cell 0, without which a seam would show
      // where the texture repeats.
      const auto at = [&](int i, int j) { return lattice[(j % kCells) * kCells + (i % kCells)]; };
      // Smoothstep weights flatten the blend at cell borders and hide the lattice: 0.25 becomes
      // about 0.156, and 0.5 stays 0.5.
      const double sx = ax * ax * (3 - 2 * ax), sy = ay * ay * (3 - 2 * ay);
      const double noise = (at(cx, cy) * (1 - sx) + at(cx + 1, cy) * sx) * (1 - sy) +
                           (at(cx, cy + 1) * (1 - sx) + at(cx + 1, cy + 1) * sx) * sy;
      // Each wave makes a whole number of cycles across the texture, so its ends meet when the
      // texture tiles.
      const double wave = 30 * std::sin(2 * M_PI * x * 5 / kTexture) * std::cos(2 * M_PI * y * 3 / kTexture) +
                          18 * std::sin(2 * M_PI * (x * 11 + y * 7) / kTexture);
      const double grain = (Hash(static_cast<uint32_t>(y * kTexture + x) ^ seed) & 15) - 7.5;
      texture_[static_cast<size_t>(y) * kTexture + x] =
          static_cast<uint8_t>(std::clamp(128 + 0.45 * noise + wave + grain, 16.0, 235.0));
    }
  }
}

// The picture depends on t and the constructor's arguments alone, so frames can be rendered in any
// order and again at will.
void Scene::Render(int t, Yuv* out) const {
  out->Resize(w_, h_);
  const uint8_t* tex = texture_.data();
  const double s = speed_;
  // The background pans by fractions of a pixel, which calls for sub-pixel motion. At speed 1,
  // frame 4 is shifted by 5 across and 2 down.
  const double bx = t * 1.25 * s, by = t * 0.5 * s;
  // The second and third objects wrap around with fmod. The third starts 48 pixels left of the
  // picture, its own width, and moves 14 pixels a frame at speed 1, so it enters and leaves whole.
  Object objects[3] = {
      {w_ * (0.3 + 0.2 * std::sin(t * 0.07 * s)), h_ * (0.35 + 0.15 * std::cos(t * 0.05 * s)), w_ * 0.3, h_ * 0.3,
       false, 90, 170, 100, 260},
      {std::fmod(w_ * 0.6 + t * 2.1 * s, w_ + 60.0) - 30, h_ * 0.65 + 10 * std::sin(t * 0.2), h_ * 0.3, h_ * 0.3, true,
       170, 80, 300, 40},
      {std::fmod(t * 14.0 * s, w_ + 96.0) - 48, h_ * 0.2, 48, 40, false, 60, 110, 40, 400},
  };
  for (int y = 0; y < h_; ++y) {
    for (int x = 0; x < w_; ++x) {
      int luma = Sample(tex, x + bx, y + by);
      // Objects are painted in array order, so a later one covers an earlier one.
      for (const Object& o : objects) {
        const double dx = x - o.x, dy = y - o.y;
        // The disc test compares four times the squared distance with the squared diameter, which
        // avoids a square root.
        const bool inside = o.disc ? (dx * dx + dy * dy) * 4 < o.w * o.w : dx >= 0 && dx < o.w && dy >= 0 && dy < o.h;
        // Texture coordinates are relative to the object, so its pattern travels with it and
        // motion search can find it. The blend narrows the contrast: 16 becomes 36 and 235 becomes
        // 200.
        if (inside) luma = (Sample(tex, dx * 0.8 + o.tx, dy * 0.8 + o.ty) * 3 + 96) / 4;
      }
      out->y[static_cast<size_t>(y) * w_ + x] = static_cast<uint8_t>(luma);
    }
  }
  const int cw = w_ / 2, ch = h_ / 2;
  for (int y = 0; y < ch; ++y) {
    for (int x = 0; x < cw; ++x) {
      int u = static_cast<int>(128 + 30 * std::sin((x * 2 + bx) / 57.0) + 20 * std::cos((y * 2 + by) / 31.0));
      int v = static_cast<int>(128 + 25 * std::cos((x * 2 + bx) / 43.0 + (y * 2) / 77.0));
      for (const Object& o : objects) {
        // Chroma positions are doubled to luma coordinates, so the object's outline agrees in the
        // three planes.
        const double dx = 2 * x - o.x, dy = 2 * y - o.y;
        const bool inside = o.disc ? (dx * dx + dy * dy) * 4 < o.w * o.w : dx >= 0 && dx < o.w && dy >= 0 && dy < o.h;
        if (inside) {
          // Texture in the range 16..235 shifts the object's base colour by -14 to 13.
          u = o.u + (Sample(tex, dx + o.tx, dy) - 128) / 8;
          v = o.v + (Sample(tex, dy + o.ty, dx) - 128) / 8;
        }
      }
      out->u[static_cast<size_t>(y) * cw + x] = static_cast<uint8_t>(std::clamp(u, 16, 240));
      out->v[static_cast<size_t>(y) * cw + x] = static_cast<uint8_t>(std::clamp(v, 16, 240));
    }
  }
  // A patch of fresh content now and then.
  if (flash_every_ > 0 && t % flash_every_ == flash_every_ - 1) {
    // With flash_every_ at 10 the patch appears in frames 9, 19 and so on. Position and content
    // come from a hash of t, so the patch has no match in the frame before and favours intra
    // coding.
    const uint32_t r = Hash(static_cast<uint32_t>(t) * 977 + seed_);
    const int pw = std::min(48, w_), ph = std::min(48, h_);
    // The remainder lies in 0..w_ - pw, so the patch stays inside the picture; pw was limited to
    // the width first, so the divisor is at least 1.
    const int px = static_cast<int>(r % static_cast<uint32_t>(w_ - pw + 1));
    const int py = static_cast<int>((r >> 12) % static_cast<uint32_t>(h_ - ph + 1));
    // Grain is made of 2 x 2 squares with luma 40 to 219. Chroma under the patch is left as it
    // was.
    for (int y = 0; y < ph; ++y)
      for (int x = 0; x < pw; ++x)
        out->y[static_cast<size_t>(py + y) * w_ + px + x] =
            static_cast<uint8_t>(40 + (Hash(r + static_cast<uint32_t>((y / 2) * 64 + x / 2)) % 180));
  }
}

// Copies the data without its group-of-VOP headers, each running from 00 00 01 B3 to the next
// start code. The next start code is kept, and the outer loop examines it in turn.
std::vector<uint8_t> StripGov(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  out.reserve(data.size());
  size_t i = 0;
  while (i < data.size()) {
    if (i + 4 <= data.size() && data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB3) {
      size_t j = i + 4;
      while (j + 3 <= data.size() && !(data[j] == 0 && data[j + 1] == 0 && data[j + 2] == 1)) ++j;
      // With no further start code the header reaches to the end, and the rest is dropped.
      i = j + 3 <= data.size() ? j : data.size();
      continue;
    }
    out.push_back(data[i++]);
  }
  return out;
}

std::string EncodeStream(const EncoderOptions& o, Stream* out) {
  *out = Stream{};
  out->width = o.width;
  out->height = o.height;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!codec) return "no mpeg4 encoder";
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->width = o.width;
  c->height = o.height;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = AVRational{1, o.fps};
  c->framerate = AVRational{o.fps, 1};
  c->gop_size = o.gop;
  c->max_b_frames = o.b_frames;
  // One thread and the bit-exact flag keep the stream repeatable from run to run.
  c->thread_count = 1;
  c->flags |= AV_CODEC_FLAG_BITEXACT;
  c->strict_std_compliance = FF_COMPLIANCE_VERY_STRICT;
  // With a bit rate given, the quantiser may roam over 2..31 to meet it; otherwise the options'
  // own limits hold.
  c->bit_rate = o.bit_rate ? o.bit_rate : 350000;
  c->qmin = o.bit_rate ? 2 : o.qmin;
  c->qmax = o.bit_rate ? 31 : o.qmax;
  c->me_range = o.me_range;
  if (o.four_mv) c->flags |= AV_CODEC_FLAG_4MV;
  if (o.ac_prediction) c->flags |= AV_CODEC_FLAG_AC_PRED;
  if (o.qpel) c->flags |= AV_CODEC_FLAG_QPEL;
  if (o.interlaced) c->flags |= AV_CODEC_FLAG_INTERLACED_DCT;
  if (o.adaptive_quant) {
    // Masking varies the quantiser between macroblocks, so the stream contains quantiser changes.
    c->lumi_masking = 0.3f;
    c->spatial_cplx_masking = 0.4f;
  }
  if (o.sar_num) c->sample_aspect_ratio = AVRational{o.sar_num, o.sar_den};
  // These options belong to the codec's private data and have to be set before avcodec_open2 reads
  // them.
  if (o.data_partitioning) av_opt_set_int(c->priv_data, "data_partitioning", 1, 0);
  if (o.mpeg_quant) av_opt_set_int(c->priv_data, "mpeg_quant", 1, 0);
  if (o.packet_size) av_opt_set_int(c->priv_data, "ps", o.packet_size, 0);
  if (avcodec_open2(c, codec, nullptr) < 0) {
    avcodec_free_context(&c);
    return "cannot open the mpeg4 encoder";
  }
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = o.width;
  frame->height = o.height;
  av_frame_get_buffer(frame, 32);
  AVPacket* pkt = av_packet_alloc();
  Scene scene(o.width, o.height, o.speed, o.flash_every, o.seed);
  Yuv pic;
  std::string error;
  std::vector<std::vector<uint8_t>> packets;
  // One frame sent may yield no packet or several, as B-frames are held back, so the encoder is
  // emptied after each send. Packets arrive in coding order.
  auto drain = [&]() {
    while (avcodec_receive_packet(c, pkt) == 0) {
      packets.emplace_back(pkt->data, pkt->data + pkt->size);
      av_packet_unref(pkt);
    }
  };
  for (int i = 0; i < o.frames && error.empty(); ++i) {
    scene.Render(i, &pic);
    // The encoder may still hold a reference to the last picture's buffer; this gives the frame
    // its own copy before it is overwritten.
    av_frame_make_writable(frame);
    // Rows are copied one at a time because linesize may be larger than the width.
    for (int y = 0; y < o.height; ++y)
      std::memcpy(frame->data[0] + y * frame->linesize[0], &pic.y[y * o.width], o.width);
    for (int y = 0; y < o.height / 2; ++y) {
      std::memcpy(frame->data[1] + y * frame->linesize[1], &pic.u[y * (o.width / 2)], o.width / 2);
      std::memcpy(frame->data[2] + y * frame->linesize[2], &pic.v[y * (o.width / 2)], o.width / 2);
    }
    frame->pts = i;
    if (avcodec_send_frame(c, frame) < 0) error = "encoding failed";
    drain();
  }
  // A null frame tells the encoder that the input has ended, which releases the packets it was
  // holding back.
  avcodec_send_frame(c, nullptr);
  drain();
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&c);
  if (!error.empty()) return error;
  if (packets.empty()) return "the encoder gave no packets";
  for (size_t i = 0; i < packets.size(); ++i) {
    std::vector<uint8_t> p = o.keep_gov ? packets[i] : StripGov(packets[i]);
    if (i == 0) {
      // The first packet carries the headers ahead of its VOP. Cutting at 00 00 01 B6 puts them in
      // vol and leaves frames[0] starting with the VOP start code; a GOV header that was kept
      // there goes into vol too.
      size_t at = 0;
      while (at + 4 <= p.size() && !(p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1 && p[at + 3] == 0xB6)) ++at;
      if (at + 4 > p.size()) return "no VOP in the first packet";
      out->vol.assign(p.begin(), p.begin() + static_cast<ptrdiff_t>(at));
      p.erase(p.begin(), p.begin() + static_cast<ptrdiff_t>(at));
    }
    out->frames.push_back(std::move(p));
  }
  return "";
}

// Decodes the stream to planar pictures in display order, which with B-frames differs from the
// order of stream.frames.
std::string DecodeReference(const Stream& stream, std::vector<Yuv>* pictures) {
  pictures->clear();
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
  if (!codec) return "no mpeg4 decoder";
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->thread_count = 1;
  if (avcodec_open2(c, codec, nullptr) < 0) {
    avcodec_free_context(&c);
    return "cannot open the mpeg4 decoder";
  }
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::string error;
  auto drain = [&]() {
    while (avcodec_receive_frame(c, frame) == 0) {
      Yuv p;
      p.Resize(frame->width, frame->height);
      for (int y = 0; y < p.height; ++y)
        std::memcpy(&p.y[y * p.width], frame->data[0] + y * frame->linesize[0], p.width);
      for (int y = 0; y < p.height / 2; ++y) {
        std::memcpy(&p.u[y * (p.width / 2)], frame->data[1] + y * frame->linesize[1], p.width / 2);
        std::memcpy(&p.v[y * (p.width / 2)], frame->data[2] + y * frame->linesize[2], p.width / 2);
      }
      pictures->push_back(std::move(p));
      av_frame_unref(frame);
    }
  };
  for (size_t i = 0; i < stream.frames.size() && error.empty(); ++i) {
    std::vector<uint8_t> data = stream.frames[i];
    // The decoder is opened without extradata, so it has to learn the VOL from the first packet.
    if (i == 0) data.insert(data.begin(), stream.vol.begin(), stream.vol.end());
    // libavcodec may read past the end of its input, so it requires zeroed padding there. The
    // packet size leaves the padding out.
    std::vector<uint8_t> padded(data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::memcpy(padded.data(), data.data(), data.size());
    pkt->data = padded.data();
    pkt->size = static_cast<int>(data.size());
    if (avcodec_send_packet(c, pkt) < 0) error = "libavcodec refused frame " + std::to_string(i);
    drain();
  }
  // The packet merely borrowed a vector's memory, now released, so its pointer is cleared before
  // the packet is freed.
  pkt->data = nullptr;
  pkt->size = 0;
  avcodec_send_packet(c, nullptr);
  drain();
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&c);
  return error;
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = double(a[i]) - double(b[i]);
    sum += d * d;
  }
  // Identical data would divide by zero, so 99 stands for a perfect match. For comparison, an
  // error of 1 in each sample gives about 48.1 dB.
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * double(n) / sum);
}

// Writes the low bits of value, highest first, and starts a zero byte at each byte boundary.
// Put(5, 3) on an empty writer leaves 0xA0. At most 32 bits may be asked for, as the shift must
// stay below the width of value.
void BitWriter::Put(uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    if (value >> i & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bits_ % 8));
    ++bits_;
  }
}

void BitWriter::PutBits(const std::string& s) {
  for (char ch : s) Put(ch == '1', 1);
}

// Adds a 0 and then 1s up to the byte boundary: after 5 bits it writes 011. A writer already
// aligned gains a whole byte, 0x7F, because the stuffing is not optional.
void BitWriter::Stuff() {
  Put(0, 1);
  while (bits_ % 8) Put(1, 1);
}

// Copies the bits from..to - 1, counted from the top of the first byte. The two sides may be
// aligned differently; to must not exceed the bits in data.
void CopyBits(const std::vector<uint8_t>& data, size_t from, size_t to, BitWriter* w) {
  for (size_t i = from; i < to; ++i) w->Put(data[i / 8] >> (7 - i % 8) & 1, 1);
}

// Reads the header up to the first macroblock. The caller supplies time_bits because the width is
// set by the VOL; a wrong one shifts every field after it. On false, out may be partly filled.
bool ParseVopHeader(const std::vector<uint8_t>& frame, int time_bits, VopHeader* out) {
  size_t pos = 32;
  auto read = [&](int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++pos) {
      // Past the end a one-bit read gives 0, which also ends the modulo_time_base loop on a frame
      // that is cut short.
      if (pos / 8 >= frame.size()) return v;
      v = v << 1 | (frame[pos / 8] >> (7 - pos % 8) & 1);
    }
    return v;
  };
  if (frame.size() < 5 || frame[3] != 0xB6) return false;
  out->coding_type = static_cast<int>(read(2));
  while (read(1)) {
  }
  read(1);
  read(time_bits);
  read(1);
  if (!read(1)) return false;  // not coded
  // Only predicted VOPs, type 1, carry the rounding bit here and the fcode below. For other types
  // neither is read and both are set to 0.
  out->rounding = out->coding_type == 1 ? static_cast<int>(read(1)) : 0;
  read(3);
  out->quant = static_cast<int>(read(5));
  out->fcode = out->coding_type == 1 ? static_cast<int>(read(3)) : 0;
  // A bit offset from the start of the frame, in the same units CopyBits takes.
  out->macroblocks_at = pos;
  return true;
}

}  // namespace mp4v_test
