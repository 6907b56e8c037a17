// The MPEG-4 Part 2 encoder on libavcodec's "mpeg4" encoder, held to the
// bitstream contract of <plat/media.h>: bit-exact output (no user data),
// strict compliance "very" (no visual object sequence header, the VOL on the
// first frame only), no B-frames, and the group-of-VOP headers that the
// encoder writes ahead of key frames taken out again.
#include <cstring>
#include "ffmpeg_util.h"
#include "plat/debug.h"
#include "plat/text.h"

namespace plat::media {

namespace {

constexpr char kComponent[] = "media.mpeg4enc";

// Keeps only the video object and video object layer headers (start codes
// 0x00-0x2F) of what precedes the first VOP start code, and the VOP itself.
void KeepHeadersAndVop(const uint8_t* data, size_t size, std::vector<BYTE>* out) {
  out->clear();
  // Start-code positions up to the first VOP.
  auto next_code = [&](size_t from) {
    for (size_t k = from; k + 3 < size; ++k)
      if (data[k] == 0 && data[k + 1] == 0 && data[k + 2] == 1) return k;
    return size;
  };
  size_t pos = next_code(0);
  if (pos != 0) {
    // Not a start code at the front: pass the data through unchanged.
    out->assign(data, data + size);
    return;
  }
  while (pos < size) {
    const uint8_t code = data[pos + 3];
    if (code == 0xB6) {
      out->insert(out->end(), data + pos, data + size);
      return;
    }
    size_t end = next_code(pos + 4);
    if (code <= 0x2F) out->insert(out->end(), data + pos, data + end);
    pos = end;
  }
}

class Mpeg4Encoder final : public VideoEncoder {
 public:
  Status Init(const VideoEncoderSettings& s) override {
    ff::EnsureInit();
    ctx_.reset();
    frame_.reset();
    if (s.width < 16 || s.height < 16 || (s.width & 1) || (s.height & 1) || s.frame_rate <= 0 || s.frame_rate > 60)
      return MakeError(ERROR_INVALID_PARAMETER,
                       Format("MPEG-4 encoder: unusable picture %dx%d at %d frames per second", s.width, s.height,
                              s.frame_rate));
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) return MakeError(ERROR_FILE_NOT_FOUND, "MPEG-4 encoder: libavcodec has no mpeg4 encoder");
    ff::CodecPtr ctx(avcodec_alloc_context3(codec));
    ff::FramePtr frame(av_frame_alloc());
    if (!ctx || !frame) return MakeError(ERROR_NOT_ENOUGH_MEMORY, "MPEG-4 encoder: out of memory");
    ctx->width = s.width;
    ctx->height = s.height;
    ctx->time_base = AVRational{1, s.frame_rate};
    ctx->framerate = AVRational{s.frame_rate, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->bit_rate = s.bit_rate;
    ctx->gop_size = s.frame_rate;
    ctx->max_b_frames = 0;
    ctx->qmin = s.min_quantizer;
    ctx->qmax = s.max_quantizer;
    ctx->me_range = s.search_range;
    ctx->flags |= AV_CODEC_FLAG_BITEXACT;
    ctx->strict_std_compliance = FF_COMPLIANCE_VERY_STRICT;
    ctx->thread_count = 1;
    int r = avcodec_open2(ctx.get(), codec, nullptr);
    if (r < 0) return ff::ErrorFrom(r, Format("MPEG-4 encoder: cannot open for %dx%d", s.width, s.height));
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = s.width;
    frame->height = s.height;
    r = av_frame_get_buffer(frame.get(), 0);
    if (r < 0) return ff::ErrorFrom(r, "MPEG-4 encoder: no picture buffer");
    if (!packet_) packet_.reset(av_packet_alloc());
    if (!packet_) return MakeError(ERROR_NOT_ENOUGH_MEMORY, "MPEG-4 encoder: out of memory");
    ctx_ = std::move(ctx);
    frame_ = std::move(frame);
    settings_ = s;
    count_ = 0;
    return Status();
  }

  Status Encode(const BYTE* i420, std::vector<BYTE>* out, bool* key) override {
    out->clear();
    if (key) *key = false;
    if (!ctx_) return MakeError(ERROR_INVALID_HANDLE, "MPEG-4 encoder: not initialised");
    int r = av_frame_make_writable(frame_.get());
    if (r < 0) return ff::ErrorFrom(r, "MPEG-4 encoder: picture buffer");
    const int w = settings_.width, h = settings_.height;
    const BYTE* src[3] = {i420, i420 + w * h, i420 + w * h + (w / 2) * (h / 2)};
    const int widths[3] = {w, w / 2, w / 2};
    const int heights[3] = {h, h / 2, h / 2};
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < heights[p]; ++y)
        std::memcpy(frame_->data[p] + y * frame_->linesize[p], src[p] + y * widths[p], static_cast<size_t>(widths[p]));
    frame_->pts = count_++;
    r = avcodec_send_frame(ctx_.get(), frame_.get());
    if (r < 0) return ff::ErrorFrom(r, "MPEG-4 encoder: cannot encode a picture");
    r = avcodec_receive_packet(ctx_.get(), packet_.get());
    if (r == AVERROR(EAGAIN)) return Status();
    if (r < 0) return ff::ErrorFrom(r, "MPEG-4 encoder: no frame came out");
    KeepHeadersAndVop(packet_->data, static_cast<size_t>(packet_->size), out);
    if (key) *key = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
    av_packet_unref(packet_.get());
    return Status();
  }

 private:
  ff::CodecPtr ctx_;
  ff::FramePtr frame_;
  ff::PacketPtr packet_;
  VideoEncoderSettings settings_;
  int64_t count_ = 0;
};

}  // namespace

Result<std::unique_ptr<VideoEncoder>> CreateMpeg4Encoder(const VideoEncoderSettings& settings) {
  auto enc = std::make_unique<Mpeg4Encoder>();
  Status s = enc->Init(settings);
  if (!s) {
    Log(LogLevel::Error, kComponent, s.error().message);
    return s.take_error();
  }
  return std::unique_ptr<VideoEncoder>(std::move(enc));
}

}  // namespace plat::media
