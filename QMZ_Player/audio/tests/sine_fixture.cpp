/*
 * Makes test sound by calculation and measures it again after decoding. WriteSineFile sends a sum
 * of sines through an FFmpeg encoder and muxer into a file, while SineCdAudio builds raw 16-bit
 * frames in memory. LevelDb then tells how strong one frequency is in PCM, so a test can compare a
 * level with the amplitude it asked for. All of them work at 44100 Hz in stereo, and the
 * generators put the same signal in both channels.
 */
#include "sine_fixture.h"
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include <cmath>
#include <cstring>

namespace qaudio_test {

// Unknown formats, encoders and muxers return before anything needs freeing. Later set-up failures
// only fill err and fall through to the shared clean-up at the end. The sines are added without
// limiting: two at the default amplitude of 0.5 can just reach full scale.
std::string WriteSineFile(const std::string& path, const std::string& format, std::vector<double> hz, double seconds,
                          double amplitude, const std::map<std::string, std::string>& tags) {
  const char* muxer = nullptr;
  AVCodecID codec_id = AV_CODEC_ID_NONE;
  const char* codec_name = nullptr;
  if (format == "mp3") muxer = "mp3", codec_name = "libmp3lame";
  else if (format == "ogg") muxer = "ogg", codec_name = "libvorbis";
  else if (format == "wav") muxer = "wav", codec_id = AV_CODEC_ID_PCM_S16LE;
  else if (format == "wma") muxer = "asf", codec_id = AV_CODEC_ID_WMAV2;
  else return "unknown format " + format;
  const AVCodec* codec = codec_name ? avcodec_find_encoder_by_name(codec_name) : avcodec_find_encoder(codec_id);
  if (!codec) return "no encoder for " + format;
  AVFormatContext* oc = nullptr;
  if (avformat_alloc_output_context2(&oc, nullptr, muxer, path.c_str()) < 0) return "no muxer " + std::string(muxer);
  for (const auto& [key, value] : tags) av_dict_set(&oc->metadata, key.c_str(), value.c_str(), 0);
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  AVStream* st = avformat_new_stream(oc, nullptr);
  enc->sample_rate = 44100;
  av_channel_layout_default(&enc->ch_layout, 2);
  // Takes the first sample format the encoder lists, which is why the loop below can write several
  // layouts.
  enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  enc->bit_rate = 128000;
  enc->time_base = AVRational{1, 44100};
  // Some containers keep the codec's headers in the file header. The encoder has to know this
  // before it is opened.
  if (oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  std::string err;
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  // One frame may yield no packet or several, so this takes all that are ready. Encoder time
  // counts samples, and the muxer may use another unit: in milliseconds, sample 44100 becomes
  // 1000.
  auto drain = [&]() {
    while (avcodec_receive_packet(enc, pkt) == 0) {
      av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
      pkt->stream_index = st->index;
      av_interleaved_write_frame(oc, pkt);
    }
  };
  if (avcodec_open2(enc, codec, nullptr) < 0) {
    err = "cannot open encoder for " + format;
  } else {
    // Copied only after the encoder is open, because opening fills in values the muxer needs for
    // its header.
    avcodec_parameters_from_context(st->codecpar, enc);
    st->time_base = enc->time_base;
    if (avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(oc, nullptr) < 0) {
      err = "cannot write " + path;
    } else {
      const long total = std::lround(seconds * 44100);
      // An encoder without a fixed frame size reports 0, and 1024 is used instead. One second is
      // then 43 full frames and a last one of 68 samples.
      const int fs = enc->frame_size > 0 ? enc->frame_size : 1024;
      long done = 0;
      while (done < total) {
        int n = static_cast<int>(std::min<long>(fs, total - done));
        frame->nb_samples = n;
        frame->format = enc->sample_fmt;
        frame->sample_rate = 44100;
        av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
        av_frame_get_buffer(frame, 0);
        for (int i = 0; i < n; ++i) {
          double v = 0;
          // The phase comes from the sample's place in the whole file, so the wave runs on without
          // a jump between frames.
          for (double f : hz) v += amplitude * std::sin(2 * M_PI * f * static_cast<double>(done + i) / 44100.0);
          for (int c = 0; c < 2; ++c) {
            switch (enc->sample_fmt) {
              // Packed formats hold both channels alternately in data[0]; planar ones, with a P at
              // the end, have one plane per channel.
              case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t*>(frame->data[0])[2 * i + c] = static_cast<int16_t>(std::lround(v * 32767)); break;
              case AV_SAMPLE_FMT_S16P: reinterpret_cast<int16_t*>(frame->data[c])[i] = static_cast<int16_t>(std::lround(v * 32767)); break;
              case AV_SAMPLE_FMT_FLTP: reinterpret_cast<float*>(frame->data[c])[i] = static_cast<float>(v); break;
              case AV_SAMPLE_FMT_S32P: reinterpret_cast<int32_t*>(frame->data[c])[i] = static_cast<int32_t>(std::lround(v * 2147483647.0)); break;
              default: break;
            }
          }
        }
        frame->pts = done;
        avcodec_send_frame(enc, frame);
        av_frame_unref(frame);
        drain();
        done += n;
      }
      // A null frame tells the encoder that the input is over. The packets it still holds must be
      // written before the trailer.
      avcodec_send_frame(enc, nullptr);
      drain();
      av_write_trailer(oc);
    }
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&enc);
  if (oc->pb) avio_closep(&oc->pb);
  avformat_free_context(oc);
  return err;
}

// A sector is 2352 bytes, or 588 stereo frames, so 75 sectors make one second.
std::vector<unsigned char> SineCdAudio(double hz, int sectors, double amplitude) {
  std::vector<unsigned char> bytes(static_cast<size_t>(sectors) * 2352);
  for (size_t f = 0; f < bytes.size() / 4; ++f) {
    auto s = static_cast<int16_t>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * hz * static_cast<double>(f) / 44100.0)));
    for (int c = 0; c < 2; ++c) {
      bytes[f * 4 + static_cast<size_t>(c) * 2] = static_cast<unsigned char>(s & 0xFF);
      bytes[f * 4 + static_cast<size_t>(c) * 2 + 1] = static_cast<unsigned char>((s >> 8) & 0xFF);
    }
  }
  return bytes;
}

// Two running values per pass act as a resonator tuned to hz, and their final power gives the
// sine's amplitude. An amplitude of 0.5 gives about -6 dB. frames must be above zero.
double LevelDb(const short* pcm, long frames, double hz) {
  const double w = 2 * M_PI * hz / 44100.0;
  const double coeff = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (long i = 0; i < frames; ++i) {
    double s = pcm[2 * i] / 32768.0 + coeff * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  // The floor keeps the logarithm finite for pure silence.
  double amplitude = 2 * std::sqrt(std::max(power, 1e-30)) / static_cast<double>(frames);
  return 20 * std::log10(amplitude);
}

}  // namespace qaudio_test
