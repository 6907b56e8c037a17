// Files and network streams through FFmpeg, resampled to 44,100 Hz stereo float.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}
#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <unistd.h>
#include "internal.h"

namespace qaudio {
namespace {

// Windows Media content that is protected: the file's header object carries
// a content encryption object (GUIDs 2211B3FB-BD23-11D2-B4B7-00A0C955FC6E and
// 298AE614-2622-4C17-B935-DAE07EE9289C, as stored on disk).
bool HasProtectionHeader(const std::string& path) {
  // Both patterns are kept in on-disk byte order, so they are compared with the raw header bytes
  // without any swapping.
  static const unsigned char kEncryption[16] = {0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11,
                                                0xB4, 0xB7, 0x00, 0xA0, 0xC9, 0x55, 0xFC, 0x6E};
  static const unsigned char kExtended[16] = {0x14, 0xE6, 0x8A, 0x29, 0x22, 0x26, 0x17, 0x4C,
                                              0xB9, 0x35, 0xDA, 0xE0, 0x7E, 0xE9, 0x28, 0x9C};
  std::ifstream in(path, std::ios::binary);
  unsigned char top[24] = {};
  // A file shorter than 24 bytes can't hold the start of a header object, so it counts as
  // unprotected and is left for the demuxer to judge.
  if (!in.read(reinterpret_cast<char*>(top), sizeof top)) return false;
  // The header object's size (bytes 16-23, little-endian); only it is searched.
  std::uint64_t size = 0;
  // Walks from byte 23 down to byte 16, so the most significant byte goes in first. Bytes 00 02
  // followed by six zeros give 512.
  for (int i = 7; i >= 0; --i) size = (size << 8) | top[16 + i];
  // The size comes from the file, so it is capped at 1 MiB before it decides an allocation. With a
  // size of 512 the buffer below gets 488 bytes, because 24 are already read.
  const std::uint64_t limit = std::min<std::uint64_t>(size, 1u << 20);
  if (limit <= sizeof top) return false;
  std::vector<unsigned char> head(static_cast<size_t>(limit - sizeof top));
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  // A file that ends before its stated header size gives a short read. The search stops at the
  // bytes that really arrived, not at the end of the buffer.
  auto end = head.begin() + in.gcount();
  return std::search(head.begin(), end, kEncryption, kEncryption + 16) != end ||
         std::search(head.begin(), end, kExtended, kExtended + 16) != end;
}

// Exact sample count of an MP3 file from its Xing/Info header and LAME
// extension (frame count, encoder delay and padding); -1 when it has none.
std::int64_t Mp3ExactSamples(const std::string& path) {
  // Works on the first 16 KiB alone. When an ID3 tag pushes the first frame beyond that, the size
  // check further down returns -1 and the caller keeps the duration that FFmpeg reported.
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> head(16384);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  size_t at = 0;
  if (head.size() >= 10 && head[0] == 'I' && head[1] == 'D' && head[2] == '3') {
    // The tag size is stored with seven bits in each byte. Bytes 00 00 02 01 mean 2 * 128 + 1 =
    // 257, so the audio is looked for from offset 267, or from 277 when the flag announces a
    // 10-byte footer.
    size_t tag = (static_cast<size_t>(head[6] & 0x7F) << 21) | (static_cast<size_t>(head[7] & 0x7F) << 14) |
                 (static_cast<size_t>(head[8] & 0x7F) << 7) | static_cast<size_t>(head[9] & 0x7F);
    at = 10 + tag + ((head[5] & 0x10) ? 10 : 0);
  }
  while (at + 4 < head.size() && !(head[at] == 0xFF && (head[at + 1] & 0xE0) == 0xE0)) ++at;
  if (at + 200 > head.size()) return -1;
  const int version_bits = (head[at + 1] >> 3) & 3;  // 3 = MPEG-1
  const int layer_bits = (head[at + 1] >> 1) & 3;    // 1 = layer III
  if (layer_bits != 1) return -1;
  // An MPEG-1 layer III frame holds 1152 samples per channel; the lower-rate versions hold 576.
  const std::int64_t spf = version_bits == 3 ? 1152 : 576;
  // The Xing/Info header sits after the side information of the first frame.
  size_t x = at + 4;
  while (x + 4 < at + 200 && std::memcmp(&head[x], "Xing", 4) != 0 && std::memcmp(&head[x], "Info", 4) != 0) ++x;
  // Without a match the scan stops at x = at + 196, which this test rejects as well.
  if (x + 8 >= at + 200) return -1;
  auto be32 = [&](size_t i) {
    return (static_cast<std::uint32_t>(head[i]) << 24) | (static_cast<std::uint32_t>(head[i + 1]) << 16) |
           (static_cast<std::uint32_t>(head[i + 2]) << 8) | head[i + 3];
  };
  const std::uint32_t flags = be32(x + 4);
  size_t p = x + 8;
  // Without the frame count there is nothing to calculate from, so the other fields are not looked
  // at.
  if (!(flags & 1)) return -1;
  const std::int64_t frames = be32(p);
  p += 4;
  // The optional fields follow in flag order and take no room when absent, so each flag moves p by
  // its field's size. With all four flags set, p ends at x + 120.
  if (flags & 2) p += 4;
  if (flags & 4) p += 100;
  if (flags & 8) p += 4;
  std::int64_t delay = 0, padding = 0;
  if (p + 24 <= head.size() && (std::memcmp(&head[p], "LAME", 4) == 0 || std::memcmp(&head[p], "Lavc", 4) == 0 ||
                                std::memcmp(&head[p], "Lavf", 4) == 0)) {
    // Delay and padding are 12 bits each, packed into three bytes. 24 04 50 (hex) gives delay
    // 0x240 = 576 and padding 0x450 = 1104.
    const size_t d = p + 21;
    delay = (static_cast<std::int64_t>(head[d]) << 4) | (head[d + 1] >> 4);
    padding = (static_cast<std::int64_t>(head[d + 1] & 0x0F) << 8) | head[d + 2];
  }
  // 100 MPEG-1 frames with those values give 115200 - 576 - 1104 = 113520 samples, counted at the
  // file's own rate. With no encoder tag both corrections stay 0.
  const std::int64_t samples = frames * spf - delay - padding;
  return samples > 0 ? samples : -1;
}

bool IsWindowsMediaCodec(AVCodecID id) {
  return id == AV_CODEC_ID_WMAV1 || id == AV_CODEC_ID_WMAV2 || id == AV_CODEC_ID_WMAPRO ||
         id == AV_CODEC_ID_WMAVOICE || id == AV_CODEC_ID_WMALOSSLESS;
}

// A float buffer that grows without clearing what it gains (the decoder
// writes every element it hands out).
class FloatBuffer {
 public:
  // Counts floats, not stereo frames; callers divide by two.
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  float* data() { return data_.get(); }
  // Keeps the allocation, so the next decoded block reuses it.
  void clear() { size_ = 0; }
  void resize(size_t n) {
    if (n > capacity_) {
      // At least doubles the capacity, so a series of small appends doesn't copy the contents each
      // time. The old elements are carried over and the new ones stay uninitialized until they are
      // written.
      size_t cap = std::max(n, capacity_ * 2);
      std::unique_ptr<float[]> grown(new float[cap]);
      if (size_) std::memcpy(grown.get(), data_.get(), size_ * sizeof(float));
      data_ = std::move(grown);
      capacity_ = cap;
    }
    size_ = n;
  }
  // Removes the floats from index from up to, but not including, to, and closes the gap. Needs
  // from <= to <= size().
  void erase(size_t from, size_t to) {
    std::memmove(data_.get() + from, data_.get() + to, (size_ - to) * sizeof(float));
    size_ -= to - from;
  }

 private:
  std::unique_ptr<float[]> data_;
  size_t size_ = 0, capacity_ = 0;
};

// A pull-style decoder. Read hands out frames from pending_ and calls DecodeMore when it runs dry;
// DecodeMore moves packets through the decoder and passes each decoded frame to Convert, which
// appends resampled stereo to pending_. Open must have returned BASS_OK before Read or Seek is
// called, since both use fmt_ and dec_ unchecked.
class MediaSource : public Source {
 public:
  // Open can stop at any step, so each object is released only if it was reached.
  ~MediaSource() override {
    if (swr_) swr_free(&swr_);
    if (dec_) avcodec_free_context(&dec_);
    if (fmt_) avformat_close_input(&fmt_);
    if (pkt_) av_packet_free(&pkt_);
    if (frame_) av_frame_free(&frame_);
  }

  // Returns BASS_OK or an error code.
  int Open(const std::string& location, bool network, bool wma) {
    // The decoders' own messages would only repeat what the error codes say.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    network_ = network;
    pkt_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!pkt_ || !frame_) return BASS_ERROR_MEM;
    // Reported before anything is opened: without the ASF demuxer no Windows Media file can be
    // read, whatever its contents.
    if (wma && !av_find_input_format("asf")) return BASS_ERROR_WMA;

    std::vector<std::string> urls;
    AVDictionary* opts = nullptr;
    if (network) {
      std::string lower = location;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      if (lower.rfind("mms://", 0) == 0) {
        // An mms address names no transport, so HTTP is tried first and TCP second. The rest of
        // the address is taken from location, not from lower, because paths can be case-sensitive.
        urls.push_back("mmsh://" + location.substr(6));
        urls.push_back("mmst://" + location.substr(6));
      } else {
        urls.push_back(location);
      }
    } else {
      // Always through the file protocol: a path is never taken as a URL.
      urls.push_back("file:" + location);
    }
    int rc = AVERROR(ENOENT);
    for (const auto& url : urls) {
      // avformat_open_input leaves the options it didn't use in the dictionary, so it is emptied
      // before each attempt.
      av_dict_free(&opts);
      if (network) {
        av_dict_set(&opts, "protocol_whitelist", "http,https,tcp,tls,mmsh,mmst,rtsp,rtp,udp", 0);
        // In microseconds: a read or write that stalls for 15 seconds fails instead of blocking
        // on.
        av_dict_set(&opts, "rw_timeout", "15000000", 0);
      } else {
        av_dict_set(&opts, "protocol_whitelist", "file", 0);
      }
      fmt_ = avformat_alloc_context();
      if (!fmt_) return BASS_ERROR_MEM;
      // FFmpeg polls this during blocking I/O and gives up when it returns 1. That is how
      // Interrupt, called from another thread, gets a stuck open or read to return.
      fmt_->interrupt_callback.callback = [](void* self) { return static_cast<MediaSource*>(self)->interrupted_.load() ? 1 : 0; };
      fmt_->interrupt_callback.opaque = this;
      rc = avformat_open_input(&fmt_, url.c_str(), nullptr, &opts);  // frees fmt_ on failure
      if (rc == 0) break;
    }
    av_dict_free(&opts);
    if (rc < 0) {
      // A file that is there and readable but was not understood is a format error.
      if (!network && ::access(location.c_str(), R_OK) == 0) return BASS_ERROR_FILEFORM;
      return BASS_ERROR_FILEOPEN;
    }
    const bool is_asf = std::strcmp(fmt_->iformat->name, "asf") == 0;
    // Refuses a mismatch both ways: an ASF file through the plain opener and any other format
    // through the WMA opener. Network streams skip the test, so ASF is accepted there.
    if (!network && is_asf != wma) return BASS_ERROR_FILEFORM;
    // Comes before the streams are probed, so a protected file gets the DRM error and not whatever
    // error its unreadable audio would cause later.
    if (wma && !network && HasProtectionHeader(location)) return BASS_ERROR_WMA_DRM;
    if (avformat_find_stream_info(fmt_, nullptr) < 0) return BASS_ERROR_FILEFORM;
    index_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index_ < 0) return BASS_ERROR_FILEFORM;
    AVStream* st = fmt_->streams[index_];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return IsWindowsMediaCodec(st->codecpar->codec_id) ? BASS_ERROR_WMA_CODEC : BASS_ERROR_CODEC;
    dec_ = avcodec_alloc_context3(codec);
    if (!dec_) return BASS_ERROR_MEM;
    if (avcodec_parameters_to_context(dec_, st->codecpar) < 0) return BASS_ERROR_CODEC;
    dec_->pkt_timebase = st->time_base;
    if (avcodec_open2(dec_, codec, nullptr) < 0)
      return IsWindowsMediaCodec(st->codecpar->codec_id) ? BASS_ERROR_WMA_CODEC : BASS_ERROR_CODEC;
    // Lets the demuxer drop cover art, video and other audio tracks early. DecodeMore still
    // compares the stream index of each packet it gets.
    for (int i = 0; i < static_cast<int>(fmt_->nb_streams); ++i)
      if (i != index_) fmt_->streams[i]->discard = AVDISCARD_ALL;

    // Length: the stream's own duration, else the container's.
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
      // Turns the duration into output frames: 2500 in a 1/1000 time base becomes 110250. If
      // neither source knows a duration, length_ stays -1.
      length_ = av_rescale_q(st->duration, st->time_base, AVRational{1, kRate});
    } else if (fmt_->duration != AV_NOPTS_VALUE && fmt_->duration > 0) {
      length_ = av_rescale(fmt_->duration, kRate, AV_TIME_BASE);
    }
    // MP3 durations count the encoder's delay and padding; the LAME header
    // gives the exact count that the decoder delivers.
    if (!network && std::strcmp(fmt_->iformat->name, "mp3") == 0) {
      std::int64_t exact = Mp3ExactSamples(location);
      // The exact count is in source samples, so 96000 samples at 48000 Hz become 88200 output
      // frames.
      if (exact > 0 && st->codecpar->sample_rate > 0) length_ = av_rescale(exact, kRate, st->codecpar->sample_rate);
    }
    // Timestamps need not begin at zero. Convert subtracts this offset and Seek adds it, so output
    // frame 0 is the start of the stream.
    start_ = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    return BASS_OK;
  }

  // Counts in stereo frames of two floats. Returns fewer than asked at the end, 0 once nothing is
  // left, and -1 for an error that came before any frame was copied; after some were copied, those
  // are returned first.
  long Read(float* out, long frames) override {
    long got = 0;
    while (got < frames) {
      if (pending_pos_ >= pending_.size() / 2) {
        pending_.clear();
        pending_pos_ = 0;
        int r = DecodeMore();
        if (r < 0) return got > 0 ? got : -1;
        if (r == 0) break;
        continue;
      }
      long avail = static_cast<long>(pending_.size() / 2 - pending_pos_);
      long n = std::min(avail, frames - got);
      std::memcpy(out + 2 * got, pending_.data() + 2 * pending_pos_, sizeof(float) * 2 * static_cast<size_t>(n));
      pending_pos_ += static_cast<size_t>(n);
      got += n;
    }
    return got;
  }

  // Goes to a point at or before the wanted frame and leaves the rest to Convert, which drops
  // output until skip_to_ is reached. When both seek calls fail, the buffered audio and the flags
  // are left as they were.
  bool Seek(std::int64_t frame) override {
    AVStream* st = fmt_->streams[index_];
    std::int64_t ts = av_rescale_q(frame, AVRational{1, kRate}, st->time_base) + start_;
    if (av_seek_frame(fmt_, index_, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
        avformat_seek_file(fmt_, index_, INT64_MIN, ts, ts, 0) < 0)
      return false;
    // Discards frames from the old position and also takes the decoder out of its drained state,
    // so seeking works after the end was reached.
    avcodec_flush_buffers(dec_);
    // Freeing the resampler does more than drop its history: Convert sets next_ from a timestamp
    // only while it builds a new one. Were the old one kept, next_ would go on counting from the
    // old position and the wrong frames would be dropped.
    if (swr_) swr_free(&swr_);
    pending_.clear();
    pending_pos_ = 0;
    draining_ = false;
    drained_ = false;
    skip_to_ = frame;
    return true;
  }

  std::int64_t LengthFrames() const override { return length_; }
  // Final for this object: nothing resets the flag, so later DecodeMore calls return -1.
  void Interrupt() override { interrupted_ = true; }
  bool IsNetwork() const override { return network_; }

 private:
  // Decodes one more frame into pending_: 1 when data came, 0 at the end, -1 on error.
  int DecodeMore() {
    // Asks the decoder for a frame first and reads a packet only on EAGAIN, since one packet may
    // give several frames or none.
    for (;;) {
      if (interrupted_) return -1;
      int rc = avcodec_receive_frame(dec_, frame_);
      if (rc == 0) {
        bool ok = Convert(frame_);
        av_frame_unref(frame_);
        if (!ok) return -1;
        // Convert can succeed without adding anything, when the resampler holds the samples back
        // or a seek still skips them. Returning 1 then would promise data that isn't there.
        if (pending_pos_ < pending_.size() / 2) return 1;
        continue;
      }
      if (rc == AVERROR_EOF) {
        // Flush what the resampler still holds.
        if (swr_ && !drained_) {
          drained_ = true;
          Convert(nullptr);
          if (pending_pos_ < pending_.size() / 2) return 1;
        }
        return 0;
      }
      if (rc != AVERROR(EAGAIN)) return -1;
      if (draining_) return 0;
      rc = av_read_frame(fmt_, pkt_);
      if (rc < 0) {
        // A broken network read is an error, but a read error in a local file is treated as its
        // end, so what the decoder still holds gets played.
        if (rc != AVERROR_EOF && network_ && !interrupted_) return -1;
        draining_ = true;
        // A null packet puts the decoder into draining: it hands out its delayed frames and then
        // reports AVERROR_EOF.
        avcodec_send_packet(dec_, nullptr);
        continue;
      }
      if (pkt_->stream_index == index_) {
        // A damaged packet is skipped, as players do.
        avcodec_send_packet(dec_, pkt_);
      }
      av_packet_unref(pkt_);
    }
  }

  bool Convert(const AVFrame* f) {
    // The resampler is built from the first decoded frame after opening or seeking, because the
    // frame tells the format, rate and layout that the decoder really delivers.
    if (f && !swr_) {
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      // Zeroed first: av_channel_layout_copy frees what the target held.
      AVChannelLayout in_layout{};
      // A layout with only a channel count gets the default layout for that count, and stereo if
      // even the count is missing.
      if (f->ch_layout.nb_channels > 0 && f->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_copy(&in_layout, &f->ch_layout);
      else
        av_channel_layout_default(&in_layout, f->ch_layout.nb_channels > 0 ? f->ch_layout.nb_channels : 2);
      int rc = swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_FLT, kRate, &in_layout,
                                   static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
      av_channel_layout_uninit(&in_layout);
      if (rc < 0 || swr_init(swr_) < 0) return false;
      in_rate_ = f->sample_rate;
      // The output frame number of this decoded frame.
      std::int64_t pts = f->best_effort_timestamp;
      // Places the block on the output time line: a timestamp 1400 units past start_ in a 1/1000
      // time base is frame 61740. Without a timestamp the seek is taken to have landed exactly, so
      // nothing is dropped.
      if (pts != AV_NOPTS_VALUE)
        next_ = av_rescale_q(pts - start_, fmt_->streams[index_]->time_base, AVRational{1, kRate});
      else
        next_ = skip_to_ >= 0 ? skip_to_ : 0;
      // Applies only without a pending seek. After Seek(0) a start of -1105 is kept, and the code
      // below then drops those 1105 frames.
      if (skip_to_ < 0 && next_ < 0) next_ = 0;
    }
    if (!swr_) return true;
    int in_samples = f ? f->nb_samples : 0;
    // An upper bound that includes samples buffered inside the resampler, plus some slack;
    // pending_ is cut to the real count after the conversion.
    int cap = swr_get_out_samples(swr_, in_samples) + 32;
    size_t base = pending_.size();
    pending_.resize(base + static_cast<size_t>(cap) * 2);
    uint8_t* outp = reinterpret_cast<uint8_t*>(pending_.data() + base);
    int n = swr_convert(swr_, &outp, cap, f ? const_cast<const uint8_t**>(f->extended_data) : nullptr, in_samples);
    if (n < 0) return false;
    pending_.resize(base + static_cast<size_t>(n) * 2);
    std::int64_t first = next_;
    next_ += n;
    // After a seek, drop what comes before the wanted frame.
    if (skip_to_ >= 0) {
      // Say frame 66150 is wanted. A block of 1024 from 65000 ends at 66024 and is dropped whole;
      // the next one starts at 66024, loses 126 frames and keeps 898. Then skip_to_ returns to -1
      // and later blocks pass untouched.
      if (next_ <= skip_to_) {
        pending_.resize(base);
      } else {
        std::int64_t drop = std::max<std::int64_t>(0, skip_to_ - first);
        pending_.erase(base, base + 2 * static_cast<size_t>(drop));
        skip_to_ = -1;
      }
    }
    return true;
  }

  AVFormatContext* fmt_ = nullptr;
  AVCodecContext* dec_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVPacket* pkt_ = nullptr;
  AVFrame* frame_ = nullptr;
  int index_ = -1;
  int in_rate_ = 0;
  bool network_ = false;
  // draining_: the decoder was sent its null packet. drained_: the resampler was flushed, which
  // happens once per pass. Seek clears both.
  bool draining_ = false, drained_ = false;
  std::atomic<bool> interrupted_{false};
  std::int64_t length_ = -1;
  std::int64_t start_ = 0;
  std::int64_t next_ = 0;      // output frame number of the next converted frame
  std::int64_t skip_to_ = -1;  // after a seek: the first frame wanted
  FloatBuffer pending_;
  // Read position in pending_, in stereo frames, while pending_.size() counts floats.
  size_t pending_pos_ = 0;
};

}  // namespace

// Hands ownership to the caller. On failure it returns null with the reason in *error, and the
// half-opened source is released here.
std::unique_ptr<Source> OpenMediaSource(const std::string& location, bool network, bool wma, int* error) {
  auto src = std::make_unique<MediaSource>();
  int rc = src->Open(location, network, wma);
  *error = rc;
  if (rc != BASS_OK) return nullptr;
  return src;
}

}  // namespace qaudio

using namespace qaudio;

namespace {

// Compares prefixes without regard to case. A plain path or any other scheme is no address, so
// BASS_StreamCreateURL can't be used to open local files.
bool IsAddress(const std::string& text) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* scheme : {"http://", "https://", "mms://", "mmsh://", "mmst://", "rtsp://"})
    if (lower.rfind(scheme, 0) == 0) return true;
  return false;
}

HSTREAM CreateFileStream(BASS_BOOL from_memory, const void* file, BASS_QWORD offset, BASS_QWORD length, BASS_DWORD flags,
                         bool wma) {
  // Whole files on disk are the one supported case; memory blocks and partial ranges are refused.
  if (from_memory || offset != 0 || length != 0) return Fail(BASS_ERROR_NOTAVAIL, HSTREAM{0});
  if (!file) return Fail(BASS_ERROR_FILEOPEN, HSTREAM{0});
  // A stream meant for playback needs the output to be ready; a decode-only stream does not.
  // Checked before the file is touched.
  if (!(flags & BASS_STREAM_DECODE) && !PlaybackReady()) return Fail(BASS_ERROR_INIT, HSTREAM{0});
  std::string path(static_cast<const char*>(file));
  int error = BASS_OK;
  auto src = OpenMediaSource(path, false, wma, &error);
  if (!src) return Fail(error, HSTREAM{0});
  return AddStream(std::move(src), flags);
}

}  // namespace

HSTREAM BASS_StreamCreateFile(BASS_BOOL from_memory, const void* file, BASS_QWORD offset, BASS_QWORD length,
                              BASS_DWORD flags) {
  return CreateFileStream(from_memory, file, offset, length, flags, false);
}

HSTREAM BASS_WMA_StreamCreateFile(BASS_BOOL from_memory, const void* file, BASS_QWORD offset, BASS_QWORD length,
                                  BASS_DWORD flags) {
  return CreateFileStream(from_memory, file, offset, length, flags, true);
}

// The download callback and its user pointer are accepted but unnamed and never called. Passing
// wma = false doesn't shut out Windows Media streams, because the container check is skipped for
// network sources.
HSTREAM BASS_StreamCreateURL(const char* url, BASS_DWORD offset, BASS_DWORD flags, DOWNLOADPROC*, void*) {
  if (!url || !IsAddress(url)) return Fail(BASS_ERROR_FILEOPEN, HSTREAM{0});
  if (offset != 0) return Fail(BASS_ERROR_NOTAVAIL, HSTREAM{0});
  if (!(flags & BASS_STREAM_DECODE) && !PlaybackReady()) return Fail(BASS_ERROR_INIT, HSTREAM{0});
  int error = BASS_OK;
  auto src = OpenMediaSource(url, true, false, &error);
  if (!src) return Fail(error, HSTREAM{0});
  return AddStream(std::move(src), flags);
}
