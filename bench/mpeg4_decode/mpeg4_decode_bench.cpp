// Decoding 30-second MPEG-4 Part 2 streams (640x480 at about 1.5 Mbit/s and
// 320x240 at about 500 kbit/s, 30 fps, a key frame every 15 frames), made at
// run time by libavcodec's mpeg4 encoder set up as the portable-video writer
// sets it, from memory: our decoder (format 1, post-filter off) against
// libavcodec's mpeg4 decoder on one thread (its own YUV output). For
// information also our full path (post-filter level 55, 24-bit BGR) against
// libavcodec plus libswscale to BGR24. Best of several runs.
//
//   bench_mpeg4_decode [--seconds=N] [--runs=N] [--portable]
extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mp4v/Mp4vDecoder.h"
#include "mpeg4_fixture.h"

namespace {

// Both the length of the streams and the divisor of the printed bit rate: main asks for 30 *
// g_seconds frames, 900 by default.
int g_seconds = 30;
int g_runs = 5;
// Applies to our decoder alone; --portable leaves libavcodec with its usual code.
mp4v::Kernels g_kernels = mp4v::Kernels::kBest;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Keeps the shortest wall time of g_runs calls, since other work on the machine can only lengthen
// a run. `run` is called again and again, so it has to bring its decoder back to the start of the
// stream by itself.
template <typename F>
double BestOf(F run) {
  double best = 1e30;
  for (int i = 0; i < g_runs; ++i) {
    const double t0 = Now();
    run();
    best = std::min(best, Now() - t0);
  }
  return best;
}

// Ours: the VOL, then every frame, written as `format` with the post-filter at `level`.
double DecodeOurs(const mp4v_test::Stream& s, int format, int level) {
  // The decoder and its output buffer are made once, outside the timing; Init at the top of each
  // run is timed.
  mp4v::Decoder d(g_kernels);
  // Four bytes a pixel is room enough for both formats main asks for: YUV 4:2:0 needs 1.5 and
  // BGR24 needs 3.
  std::vector<uint8_t> out(static_cast<size_t>(s.width) * s.height * 4);
  return BestOf([&] {
    if (d.Init(Mp4vDecoderInit{s.width, s.height, 0, format}) != 0 || d.SetPostProc(level) != 0) std::exit(1);
    // The VOL is kept apart from the frames, so it has to be decoded first. It yields no picture,
    // hence the null output pointer.
    Mp4vDecoderFrame vol{nullptr, s.vol.data(), static_cast<int32_t>(s.vol.size()), 1, s.width};
    if (d.Decode(vol) != 0) std::exit(1);
    for (const auto& f : s.frames) {
      Mp4vDecoderFrame frame{out.data(), f.data(), static_cast<int32_t>(f.size()), 1, s.width};
      if (d.Decode(frame) != 0) {
        std::fprintf(stderr, "our decoder refused a frame\n");
        std::exit(1);
      }
      benchmark::DoNotOptimize(out.data());
    }
  });
}

// libavcodec's mpeg4 decoder on one thread; with `bgr`, each picture also
// goes through libswscale to BGR24.
double DecodeReference(const mp4v_test::Stream& s, bool bgr) {
  // The packets are laid out before the clock starts, so this copying does not count against
  // libavcodec.
  std::vector<std::vector<uint8_t>> packets;
  for (size_t i = 0; i < s.frames.size(); ++i) {
    std::vector<uint8_t> p = s.frames[i];
    // The context gets no extradata, so the decoder learns the picture size from the VOL in front
    // of the first frame.
    if (i == 0) p.insert(p.begin(), s.vol.begin(), s.vol.end());
    // libavcodec's bit readers may run past the end of the data, so its API asks for this zeroed
    // tail. The tail is not part of the stream: pkt->size below leaves it out again.
    p.resize(p.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    packets.push_back(std::move(p));
  }
  std::vector<uint8_t> rgb(static_cast<size_t>(s.width) * s.height * 3);
  // Each run opens and closes its own context, so that cost is inside the timing, as Init is for
  // ours.
  return BestOf([&] {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    // Has to be set before avcodec_open2, which sets up the threading.
    c->thread_count = 1;
    if (avcodec_open2(c, codec, nullptr) < 0) std::exit(1);
    SwsContext* sws = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // One packet need not give exactly one picture, so this takes pictures until the decoder has
    // none ready. It runs after each packet and once more after the flush.
    auto drain = [&] {
      while (avcodec_receive_frame(c, frame) == 0) {
        if (bgr) {
          // Returns the same context while sizes and formats stay the same, so the scaler is set
          // up once per run, at the first picture.
          sws = sws_getCachedContext(sws, frame->width, frame->height, AV_PIX_FMT_YUV420P, frame->width, frame->height,
                                     AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
          uint8_t* dst[1] = {rgb.data()};
          const int stride[1] = {3 * frame->width};
          sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
        }
        benchmark::DoNotOptimize(frame->data[0]);
        av_frame_unref(frame);
      }
    };
    for (size_t i = 0; i < packets.size(); ++i) {
      // pkt only borrows the bytes from `packets` and holds no buffer reference, so freeing it
      // later does not free them.
      pkt->data = packets[i].data();
      pkt->size = static_cast<int>(packets[i].size() - AV_INPUT_BUFFER_PADDING_SIZE);
      avcodec_send_packet(c, pkt);
      drain();
    }
    pkt->data = nullptr;
    pkt->size = 0;
    // A null packet tells the decoder that the stream has ended, and it then hands out the
    // pictures it was still holding back.
    avcodec_send_packet(c, nullptr);
    drain();
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&c);
  });
}

struct Case {
  const char* name;
  int width, height;
  int64_t bit_rate;
};

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strncmp(argv[i], "--seconds=", 10))
      g_seconds = std::atoi(argv[i] + 10);
    else if (!std::strncmp(argv[i], "--runs=", 7))
      g_runs = std::atoi(argv[i] + 7);
    else if (!std::strcmp(argv[i], "--portable"))
      g_kernels = mp4v::Kernels::kPortable;
  }
  const Case cases[] = {{"640x480", 640, 480, 1500000}, {"320x240", 320, 240, 500000}};
  // Held back until both sizes are done, so that the ratio lines come together at the end of the
  // output.
  std::vector<std::string> ratios;
  for (const Case& k : cases) {
    mp4v_test::EncoderOptions o;
    o.width = k.width;
    o.height = k.height;
    o.frames = 30 * g_seconds;
    o.bit_rate = k.bit_rate;
    mp4v_test::Stream s;
    const double t0 = Now();
    const std::string error = mp4v_test::EncodeStream(o, &s);
    if (!error.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    // Counts the VOL as well as the frames. For example 5,625,000 bytes over 30 seconds print as
    // 1500 kbit/s.
    size_t bytes = s.vol.size();
    for (const auto& f : s.frames) bytes += f.size();
    std::printf("%s: %zu frames, %.0f kbit/s, made in %.1f s\n", k.name, s.frames.size(),
                bytes * 8.0 / g_seconds / 1000, Now() - t0);
    const double n = static_cast<double>(s.frames.size());
    // The four measurements run one after another, each with all its runs, and do not take turns.
    const double ours = DecodeOurs(s, MP4VDEC_FORMAT_YUV420, 0);
    const double theirs = DecodeReference(s, false);
    const double ours_full = DecodeOurs(s, MP4VDEC_FORMAT_BGR24, 55);
    const double theirs_full = DecodeReference(s, true);
    const char* kernels = g_kernels == mp4v::Kernels::kBest ? "ours, best kernels, YUV" : "ours, portable kernels, YUV";
    std::printf("  %-36s %8.0f fps\n", kernels, n / ours);
    std::printf("  %-36s %8.0f fps\n", "libavcodec, YUV", n / theirs);
    std::printf("  %-36s %8.0f fps\n", "ours, post-filter 55, BGR24", n / ours_full);
    std::printf("  %-36s %8.0f fps\n", "libavcodec + libswscale, BGR24", n / theirs_full);
    char line[128];
    // Times are divided the other way round to give a ratio of speeds: 0.6 s for libavcodec
    // against 0.4 s for ours gives 1.50, so above 1 ours is faster.
    std::snprintf(line, sizeof line, "ratio mpeg4_%s_vs_libavcodec %.2f", k.name, theirs / ours);
    ratios.push_back(line);
    std::snprintf(line, sizeof line, "info mpeg4_%s_bgr24_postfilter_vs_libavcodec_swscale %.2f", k.name,
                  theirs_full / ours_full);
    std::printf("  %s\n", line);
  }
  for (const std::string& r : ratios) std::printf("%s\n", r.c_str());
  return 0;
}
