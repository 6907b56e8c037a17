// Speed of our MP3 decoder against libavcodec's default MP3 decoder, its
// fixed-point "mp3" decoder and libmpg123, on two 5-minute 44.1 kHz stereo
// files encoded at run time with LAME from a music-like signal: 128 kbit/s
// CBR and VBR (quality 2). Every decoder runs on this thread, frame by frame
// from memory, in its own native output format; each figure is the best of
// several runs (the decoders taking turns), in thread CPU time.
//
//   bench_mp3_decode [--seconds=N] [--runs=N]      (default 300 s, 5 runs)
//
// Ends with "ratio mp3_vs_libavcodec X", "ratio mp3_vs_libavcodec_fixed X" and
// "ratio mp3_vs_mpg123 X": our speed over theirs on both files together.
#include <lame/lame.h>
#include <mpg123.h>
extern "C" {
#include <libavcodec/avcodec.h>
}
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "mp3/mp3_decoder.h"

namespace {

struct Stream {
  std::string name;
  std::vector<unsigned char> data;
  std::vector<std::pair<size_t, int>> frames;  // offset, length
};

double CpuNow() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A few seconds of something like music: plucked notes with harmonics over a
// bass line, a little noise, and clicks now and then that call for short
// blocks.
std::vector<short> MusicLike(double seconds) {
  const int rate = 44100;
  const long n = static_cast<long>(seconds * rate);
  std::vector<short> pcm(static_cast<size_t>(2 * n));
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0, 1);
  static const double kNotes[8] = {220, 247, 262, 294, 330, 349, 392, 440};
  for (long t = 0; t < n; ++t) {
    const double tt = static_cast<double>(t) / rate;
    const int note = static_cast<int>(tt * 4) % 8;
    const double env = std::exp(-std::fmod(tt, 0.25) * 6);
    double v = 0;
    for (int h = 1; h <= 8; ++h) v += std::sin(2 * M_PI * kNotes[note] * h * tt) / h;
    v = 0.3 * env * v + 0.02 * noise(rng);
    if (t % 30011 < 40) v += 0.4 * noise(rng);
    const double bass = 0.25 * std::sin(2 * M_PI * 55 * (1 + (static_cast<int>(tt) % 4)) * tt);
    pcm[2 * t] = static_cast<short>(std::lround(32767 * std::tanh(v + bass)));
    pcm[2 * t + 1] = static_cast<short>(std::lround(32767 * std::tanh(0.8 * v - bass + 0.02 * noise(rng))));
  }
  return pcm;
}

std::vector<unsigned char> EncodeLame(const std::vector<short>& pcm, bool vbr) {
  lame_t l = lame_init();
  lame_set_in_samplerate(l, 44100);
  lame_set_num_channels(l, 2);
  lame_set_bWriteVbrTag(l, 0);
  lame_set_quality(l, 7);  // encoding speed is not what is measured
  if (vbr) {
    lame_set_VBR(l, vbr_default);
    lame_set_VBR_quality(l, 2);
  } else {
    lame_set_brate(l, 128);
  }
  if (lame_init_params(l) < 0) {
    std::fprintf(stderr, "LAME refused its settings\n");
    std::exit(1);
  }
  std::vector<unsigned char> out, buf(1 << 20);
  const int frames = static_cast<int>(pcm.size() / 2);
  for (int done = 0; done < frames; done += 65536) {
    const int n = std::min(65536, frames - done);
    const int k = lame_encode_buffer_interleaved(l, const_cast<short*>(pcm.data()) + 2 * done, n, buf.data(),
                                                 static_cast<int>(buf.size()));
    out.insert(out.end(), buf.begin(), buf.begin() + k);
  }
  const int k = lame_encode_flush(l, buf.data(), static_cast<int>(buf.size()));
  out.insert(out.end(), buf.begin(), buf.begin() + k);
  lame_close(l);
  return out;
}

// Frame boundaries from the headers (MPEG-1 Layer III, as LAME writes them here).
void Split(Stream& s) {
  static const int kKbps[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  size_t p = 0;
  while (p + 4 <= s.data.size()) {
    const unsigned char* h = s.data.data() + p;
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) {
      ++p;
      continue;
    }
    const int len = 144000 * kKbps[h[2] >> 4] / 44100 + ((h[2] >> 1) & 1);
    if (len <= 4 || p + static_cast<size_t>(len) > s.data.size()) break;
    s.frames.emplace_back(p, len);
    p += static_cast<size_t>(len);
  }
}

double RunOurs(const Stream& s) {
  mp3::Decoder d;
  std::vector<int16_t> pcm(4608);
  const double t0 = CpuNow();
  for (const auto& [off, len] : s.frames) {
    int at = 0, samples = 0;
    const unsigned char* f = s.data.data() + off;
    if (d.FindFrame(f, len, &at) > 0) d.DecodeFrame(f + at, len - at, pcm.data(), &samples);
  }
  return CpuNow() - t0;
}

double RunLibavcodec(const Stream& s, const char* name) {
  const AVCodec* codec = avcodec_find_decoder_by_name(name);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!codec || avcodec_open2(ctx, codec, nullptr) < 0) {
    std::fprintf(stderr, "no libavcodec decoder %s\n", name);
    std::exit(1);
  }
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const double t0 = CpuNow();
  for (const auto& [off, len] : s.frames) {
    pkt->data = const_cast<unsigned char*>(s.data.data()) + off;
    pkt->size = len;
    if (avcodec_send_packet(ctx, pkt) < 0) continue;
    while (avcodec_receive_frame(ctx, frame) == 0) {
    }
  }
  const double t = CpuNow() - t0;
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return t;
}

double RunMpg123(const Stream& s) {
  mpg123_handle* h = mpg123_new(nullptr, nullptr);
  mpg123_open_feed(h);
  mpg123_feed(h, s.data.data(), s.data.size());
  off_t num = 0;
  unsigned char* audio = nullptr;
  size_t bytes = 0;
  const double t0 = CpuNow();
  for (;;) {
    const int e = mpg123_decode_frame(h, &num, &audio, &bytes);
    if (e != MPG123_OK && e != MPG123_NEW_FORMAT) break;
  }
  const double t = CpuNow() - t0;
  mpg123_delete(h);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 300;
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--seconds=", 10) == 0) seconds = std::atof(argv[i] + 10);
    if (std::strncmp(argv[i], "--runs=", 7) == 0) runs = std::atoi(argv[i] + 7);
  }
  mpg123_init();
  const std::vector<short> pcm = MusicLike(seconds);
  Stream streams[2];
  streams[0].name = "cbr128";
  streams[1].name = "vbr";
  for (int i = 0; i < 2; ++i) {
    streams[i].data = EncodeLame(pcm, i == 1);
    Split(streams[i]);
  }
  {
    mp3::Decoder probe;
    std::printf("our kernels: %s, mpg123 decoder: %s\n", probe.kernel_name(), mpg123_current_decoder(nullptr) ? mpg123_current_decoder(nullptr) : "default");
  }
  const char* names[4] = {"ours", "libavcodec", "libavcodec_fixed", "mpg123"};
  double total[4] = {};
  std::printf("%-8s %8s %7s", "file", "frames", "kbit/s");
  for (const char* n : names) std::printf(" %18s", n);
  std::printf("\n");
  for (Stream& s : streams) {
    // The decoders take turns within each run, so that a busy machine slows
    // them alike; each keeps its best run.
    double t[4] = {1e30, 1e30, 1e30, 1e30};
    for (int r = 0; r < runs; ++r) {
      t[0] = std::min(t[0], RunOurs(s));
      t[1] = std::min(t[1], RunLibavcodec(s, "mp3float"));
      t[2] = std::min(t[2], RunLibavcodec(s, "mp3"));
      t[3] = std::min(t[3], RunMpg123(s));
    }
    std::printf("%-8s %8zu %7.0f", s.name.c_str(), s.frames.size(), s.data.size() * 8.0 / seconds / 1000);
    for (int i = 0; i < 4; ++i) {
      total[i] += t[i];
      std::printf(" %8.3fs %6.0fx", t[i], seconds / t[i]);
    }
    std::printf("\n");
  }
  std::printf("ratio mp3_vs_libavcodec %.3f\n", total[1] / total[0]);
  std::printf("ratio mp3_vs_libavcodec_fixed %.3f\n", total[2] / total[0]);
  std::printf("ratio mp3_vs_mpg123 %.3f\n", total[3] / total[0]);
  return 0;
}
