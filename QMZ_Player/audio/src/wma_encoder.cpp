// The Windows Media Audio encoder: PCM in, an ASF file with WMA v2 audio out,
// through FFmpeg's encoder and muxer.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include <cstring>
#include <map>
#include "internal.h"

namespace qaudio {
namespace {

// One open output file. Samples wait in pending until Encode can fill a codec frame, and Drain
// moves the finished packets into the muxer. WriteHeader has to succeed before the first Encode,
// because Drain writes packets straight to the container.
struct Encoder {
  AVFormatContext* oc = nullptr;
  AVCodecContext* enc = nullptr;
  AVStream* st = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* pkt = nullptr;
  int chans = 2;
  bool float_in = false;
  // Set at the first attempt to write the header, whether or not it succeeds; from then on tags
  // are refused.
  bool header = false;
  // Sticky: once set, WriteHeader keeps returning false, and that blocks further writes and the
  // final flush.
  bool failed = false;
  std::int64_t pts = 0;
  std::vector<std::vector<float>> pending;  // planar samples not yet encoded

  // Closes the file and frees the codec but writes no trailer. That is left to
  // BASS_WMA_EncodeClose, so an encoder dropped on an error path just lets go of its file.
  ~Encoder() {
    if (frame) av_frame_free(&frame);
    if (pkt) av_packet_free(&pkt);
    if (enc) avcodec_free_context(&enc);
    if (oc) {
      if (oc->pb) avio_closep(&oc->pb);
      avformat_free_context(oc);
    }
  }

  bool WriteHeader() {
    // Makes the call repeatable: later calls report the stored outcome and don't write a second
    // header.
    if (header) return !failed;
    header = true;
    if (avformat_write_header(oc, nullptr) < 0) failed = true;
    return !failed;
  }

  bool Drain() {
    for (;;) {
      int rc = avcodec_receive_packet(enc, pkt);
      // EAGAIN means the encoder wants more input and EOF that it is fully flushed. Both are
      // normal ends of this loop.
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
      if (rc < 0) return false;
      // Encoder timestamps count samples, while the muxer may have picked another time base for
      // the stream when the header was written.
      av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
      pkt->stream_index = st->index;
      if (av_interleaved_write_frame(oc, pkt) < 0) return false;
    }
  }

  // Encodes every whole frame in pending (and the rest when flushing).
  bool Encode(bool flush) {
    const int fs = enc->frame_size > 0 ? enc->frame_size : 2048;
    // The channels always hold equally many samples, so the first one speaks for all. With fs =
    // 2048 and 5000 samples waiting, two frames are encoded and 904 samples stay until more arrive
    // or a flush pads them with 1144 zeros.
    while (pending[0].size() >= static_cast<size_t>(fs) || (flush && !pending[0].empty())) {
      int n = static_cast<int>(std::min<size_t>(pending[0].size(), static_cast<size_t>(fs)));
      // The encoder may still hold a reference to the previous frame's buffer; this gives the
      // frame its own copy before it is overwritten.
      if (av_frame_make_writable(frame) < 0) return false;
      frame->nb_samples = fs;  // the last frame is padded with silence
      for (int c = 0; c < chans; ++c) {
        auto* dst = reinterpret_cast<float*>(frame->data[c]);
        std::memcpy(dst, pending[c].data(), sizeof(float) * static_cast<size_t>(n));
        std::fill(dst + n, dst + fs, 0.0f);
        pending[c].erase(pending[c].begin(), pending[c].begin() + n);
      }
      frame->pts = pts;
      // The encoder's time base is one sample, so the timestamp advances by the frame size.
      pts += fs;
      if (avcodec_send_frame(enc, frame) < 0) return false;
      if (!Drain()) return false;
    }
    if (flush) {
      // A null frame ends the input, and the Drain that follows collects the packets the encoder
      // had held back. No frames can be sent after this.
      avcodec_send_frame(enc, nullptr);
      if (!Drain()) return false;
    }
    return true;
  }
};

// Guards the map and the encoders in it. Tagging and writing hold it for the whole call, so calls
// on different handles also wait for each other.
std::mutex g_m;
std::map<HWMENCODE, std::unique_ptr<Encoder>>& Encoders() {
  static auto* map = new std::map<HWMENCODE, std::unique_ptr<Encoder>>;  // lives for the whole process
  return *map;
}

// Returns null for a name outside the table, and the caller then stores the tag under its own
// name. The comparison is case-sensitive.
const char* MetadataKey(const std::string& tag) {
  static const std::pair<const char*, const char*> kMap[] = {
      {"Title", "title"},         {"Author", "artist"},      {"WM/AlbumTitle", "album"},
      {"WM/Year", "date"},        {"WM/TrackNumber", "track"}, {"WM/Genre", "genre"},
      {"Description", "comment"}, {"Copyright", "copyright"}, {"WM/Composer", "composer"},
  };
  for (const auto& [from, to] : kMap)
    if (tag == from) return to;
  return nullptr;
}

}  // namespace
}  // namespace qaudio

using namespace qaudio;

HWMENCODE BASS_WMA_EncodeOpenFile(BASS_DWORD freq, BASS_DWORD chans, BASS_DWORD flags, BASS_DWORD bitrate,
                                  const char* file) {
  if (!file || !*file || freq < 8000 || freq > 48000 || chans < 1 || chans > 2 || bitrate < 8000)
    return Fail(BASS_ERROR_ILLPARAM, HWMENCODE{0});
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
  const AVOutputFormat* asf = av_guess_format("asf", nullptr, nullptr);
  if (!codec || !asf) return Fail(BASS_ERROR_WMA, HWMENCODE{0});
  // Owned locally until the very end, so each early return below releases all that was set up so
  // far.
  auto e = std::make_unique<Encoder>();
  e->chans = static_cast<int>(chans);
  e->float_in = (flags & BASS_SAMPLE_FLOAT) != 0;
  if (avformat_alloc_output_context2(&e->oc, asf, nullptr, nullptr) < 0) return Fail(BASS_ERROR_MEM, HWMENCODE{0});
  e->enc = avcodec_alloc_context3(codec);
  e->st = avformat_new_stream(e->oc, nullptr);
  e->frame = av_frame_alloc();
  e->pkt = av_packet_alloc();
  if (!e->enc || !e->st || !e->frame || !e->pkt) return Fail(BASS_ERROR_MEM, HWMENCODE{0});
  e->enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
  e->enc->sample_rate = static_cast<int>(freq);
  av_channel_layout_default(&e->enc->ch_layout, e->chans);
  e->enc->bit_rate = bitrate;
  e->enc->time_base = AVRational{1, static_cast<int>(freq)};
  // Has to be set before avcodec_open2, which is where the encoder prepares its header data.
  if (e->oc->oformat->flags & AVFMT_GLOBALHEADER) e->enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(e->enc, codec, nullptr) < 0) return Fail(BASS_ERROR_WMA_CODEC, HWMENCODE{0});
  if (avcodec_parameters_from_context(e->st->codecpar, e->enc) < 0) return Fail(BASS_ERROR_WMA_CODEC, HWMENCODE{0});
  e->st->time_base = e->enc->time_base;
  e->frame->format = AV_SAMPLE_FMT_FLTP;
  e->frame->sample_rate = e->enc->sample_rate;
  av_channel_layout_copy(&e->frame->ch_layout, &e->enc->ch_layout);
  // The buffer is allocated once for a full codec frame, with the same 2048 fallback as in Encode;
  // the two must stay equal.
  e->frame->nb_samples = e->enc->frame_size > 0 ? e->enc->frame_size : 2048;
  if (av_frame_get_buffer(e->frame, 0) < 0) return Fail(BASS_ERROR_MEM, HWMENCODE{0});
  e->pending.resize(static_cast<size_t>(e->chans));
  std::string url = std::string("file:") + file;
  // Opened after the codec and buffers are ready, so refused settings neither create a file nor
  // overwrite an existing one.
  if (avio_open(&e->oc->pb, url.c_str(), AVIO_FLAG_WRITE) < 0) return Fail(BASS_ERROR_CREATE, HWMENCODE{0});
  HWMENCODE h = NewHandle();
  std::lock_guard<std::mutex> lock(g_m);
  Encoders()[h] = std::move(e);
  SetError(BASS_OK);
  return h;
}

BASS_BOOL BASS_WMA_EncodeSetTag(HWMENCODE handle, const char* tag, const char* text) {
  std::lock_guard<std::mutex> lock(g_m);
  auto it = Encoders().find(handle);
  if (it == Encoders().end()) return Fail(BASS_ERROR_HANDLE, 0);
  Encoder& e = *it->second;
  // A null tag means that tagging is finished: it writes the header at once. Otherwise the first
  // write or the close does it.
  if (!tag) {
    if (!e.WriteHeader()) return Fail(BASS_ERROR_CREATE, 0);
    SetError(BASS_OK);
    return 1;
  }
  if (e.header) return Fail(BASS_ERROR_ALREADY, 0);  // tags go into the header
  const char* key = MetadataKey(tag);
  av_dict_set(&e.oc->metadata, key ? key : tag, text ? text : "", 0);
  SetError(BASS_OK);
  return 1;
}

BASS_BOOL BASS_WMA_EncodeWrite(HWMENCODE handle, const void* buffer, BASS_DWORD length) {
  std::lock_guard<std::mutex> lock(g_m);
  auto it = Encoders().find(handle);
  if (it == Encoders().end()) return Fail(BASS_ERROR_HANDLE, 0);
  Encoder& e = *it->second;
  if (!buffer && length) return Fail(BASS_ERROR_ILLPARAM, 0);
  // The first write, even one of zero bytes, fixes the header and with it the tags.
  if (!e.WriteHeader()) return Fail(BASS_ERROR_CREATE, 0);
  const size_t sample_bytes = e.float_in ? 4 : 2;
  // Only whole frames are used. With 16-bit stereo, 4410 bytes make 1102 frames and the last 2
  // bytes are ignored.
  const size_t frames = length / (sample_bytes * static_cast<size_t>(e.chans));
  for (size_t f = 0; f < frames; ++f)
    for (int c = 0; c < e.chans; ++c) {
      size_t i = f * static_cast<size_t>(e.chans) + static_cast<size_t>(c);
      float v;
      if (e.float_in) {
        // Copied bytewise because the caller's buffer need not be aligned for floats.
        std::memcpy(&v, static_cast<const char*>(buffer) + i * 4, 4);
      } else {
        std::int16_t s;
        std::memcpy(&s, static_cast<const char*>(buffer) + i * 2, 2);
        // Maps 16-bit values to -1.0 up to just below 1.0: -32768 becomes -1.0 and 16384 becomes
        // 0.5.
        v = static_cast<float>(s) / 32768.0f;
      }
      e.pending[static_cast<size_t>(c)].push_back(v);
    }
  if (!e.Encode(false)) {
    // Makes this failure final: later writes and the close then fail with BASS_ERROR_CREATE.
    e.failed = true;
    return Fail(BASS_ERROR_WMA_CODEC, 0);
  }
  SetError(BASS_OK);
  return 1;
}

BASS_BOOL BASS_WMA_EncodeClose(HWMENCODE handle) {
  std::unique_ptr<Encoder> e;
  {
    std::lock_guard<std::mutex> lock(g_m);
    auto it = Encoders().find(handle);
    if (it == Encoders().end()) return Fail(BASS_ERROR_HANDLE, 0);
    // Taken out of the map under the lock, then finished outside it, so a long flush doesn't hold
    // up other encoders. The handle is invalid from here on, even if finishing fails.
    e = std::move(it->second);
    Encoders().erase(it);
  }
  // The order matters: header, remaining samples, trailer. After an earlier failure the chain
  // stops at WriteHeader, and the file is closed without a trailer. With no audio written, the
  // header still goes out first.
  bool ok = e->WriteHeader() && e->Encode(true) && av_write_trailer(e->oc) >= 0;
  if (!ok) return Fail(BASS_ERROR_CREATE, 0);
  SetError(BASS_OK);
  return 1;
}
