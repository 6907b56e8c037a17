// What the FFmpeg back end's files share: the one-time set-up, the
// conversion of FFmpeg's error codes, and owners for FFmpeg's objects.
#pragma once
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#include <memory>
#include <string>
#include "plat/media.h"
#include "plat/result.h"

namespace plat::media::ff {

// Sets FFmpeg up once per process (its own logging stays quiet: the back
// end reports errors itself, naming the file and the stream).
void EnsureInit();

// The text of an FFmpeg error code.
std::string ErrorText(int averror);
// The one conversion of FFmpeg error codes: system errors keep their number
// (HRESULT_FROM_WIN32), data FFmpeg cannot read or decode becomes
// VFW_E_UNSUPPORTED_STREAM, a shortage of memory E_OUTOFMEMORY, others E_FAIL.
HRESULT HResultFrom(int averror);
// The same as an Error whose message names what was being done.
Error ErrorFrom(int averror, const std::string& what);

struct FormatCloser {
  void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct CodecFreer {
  void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct FrameFreer {
  void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFreer {
  void operator()(SwsContext* p) const { sws_freeContext(p); }
};
struct SwrFreer {
  void operator()(SwrContext* p) const { swr_free(&p); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFreer>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFreer>;

}  // namespace plat::media::ff
