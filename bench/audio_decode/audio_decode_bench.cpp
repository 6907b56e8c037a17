// Decoding 5-minute MP3, Ogg Vorbis and WMA files through the audio library's
// decode-only stream (resampling to 44,100 Hz 16-bit stereo, the ten
// equalizer bands set to a preset with a gain on every band, one 2,048-point
// FFT every 2,048 frames, as the spectrum view asks) against FFmpeg's plain
// decode of the same files. Reports the real-time factor of each and the
// library's overhead over the plain decode (the goal: under 20%).
//
//   bench_audio_decode [--seconds=N] [--no-eq] [--no-fft]   (default 300 s, everything on)
#include <benchmark/benchmark.h>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>
#include "audio/audio.h"
#include "sine_fixture.h"

namespace {

double g_seconds = 300;
bool g_no_eq = false, g_no_fft = false;  // to see each part's share
std::string g_dir;
struct Figures {
  double ours_cpu = 0, ref_cpu = 0, ours_wall = 0, ref_wall = 0;
};
std::map<std::string, Figures> g_figures;

double CpuNow() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::string FileOf(const std::string& ext) { return g_dir + "/five_minutes." + ext; }

// The library: decode-only stream, equalizer on, FFT as the spectrum reads it.
void DecodeOurs(const std::string& ext) {
  const std::string path = FileOf(ext);
  HSTREAM s = ext == "wma" ? BASS_WMA_StreamCreateFile(0, path.c_str(), 0, 0, BASS_STREAM_DECODE)
                           : BASS_StreamCreateFile(0, path.c_str(), 0, 0, BASS_STREAM_DECODE);
  if (!s) {
    std::fprintf(stderr, "cannot open %s: %d\n", path.c_str(), BASS_ErrorGetCode());
    std::exit(1);
  }
  static const float kHz[10] = {80, 170, 310, 600, 1000, 3000, 6000, 12000, 14000, 16000};
  static const float kGain[10] = {4, 3, -2, -3, -2, 2, 3, 3, 3, 1};
  for (int b = 0; b < 10; ++b) {
    HFX fx = BASS_ChannelSetFX(s, BASS_FX_PARAMEQ, 0);
    BASS_FXPARAMEQ p{kHz[b], 12.0f, g_no_eq ? 0.0f : kGain[b]};
    BASS_FXSetParameters(fx, &p);
  }
  // The spectrum view reads one FFT every 50 ms of playing: 2,205 frames.
  std::vector<char> buf(2205 * 4);
  std::vector<float> fft(1024);
  for (;;) {
    BASS_DWORD n = BASS_ChannelGetData(s, buf.data(), static_cast<BASS_DWORD>(buf.size()));
    if (n == static_cast<BASS_DWORD>(-1)) break;
    if (!g_no_fft) BASS_ChannelGetData(s, fft.data(), BASS_DATA_FFT2048);
    benchmark::DoNotOptimize(buf.data());
  }
  BASS_StreamFree(s);
}

// The reference: FFmpeg's decode of the same file to its native sample format.
void DecodeReference(const std::string& ext) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, FileOf(ext).c_str(), nullptr, nullptr) < 0) std::exit(1);
  avformat_find_stream_info(fmt, nullptr);
  int idx = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  const AVCodec* codec = avcodec_find_decoder(fmt->streams[idx]->codecpar->codec_id);
  AVCodecContext* dec = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(dec, fmt->streams[idx]->codecpar);
  avcodec_open2(dec, codec, nullptr);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == idx && avcodec_send_packet(dec, pkt) >= 0)
      while (avcodec_receive_frame(dec, frame) == 0) benchmark::DoNotOptimize(frame->data[0]);
    av_packet_unref(pkt);
  }
  avcodec_send_packet(dec, nullptr);
  while (avcodec_receive_frame(dec, frame) == 0) benchmark::DoNotOptimize(frame->data[0]);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&dec);
  avformat_close_input(&fmt);
}

void Run(benchmark::State& state, const std::string& ext, bool ours) {
  double cpu = 0;
  for (auto _ : state) {
    double c0 = CpuNow();
    ours ? DecodeOurs(ext) : DecodeReference(ext);
    cpu += CpuNow() - c0;
  }
  const double per_run = cpu / static_cast<double>(state.iterations());
  state.counters["realtime_x"] = g_seconds / per_run;
  Figures& f = g_figures[ext];
  (ours ? f.ours_cpu : f.ref_cpu) = per_run;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--seconds=", 10) == 0) g_seconds = std::atof(argv[i] + 10);
    else if (std::strcmp(argv[i], "--no-eq") == 0) g_no_eq = true;
    else if (std::strcmp(argv[i], "--no-fft") == 0) g_no_fft = true;
  char tmpl[] = "/tmp/qmz_bench_audio_XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  g_dir = tmpl;
  const char* exts[] = {"mp3", "ogg", "wma"};
  for (const char* ext : exts) {
    // A chord rather than one sine, so that every codec has work to do.
    std::string err = qaudio_test::WriteSineFile(FileOf(ext), ext, {110, 440, 1250, 5200}, g_seconds, 0.15);
    if (!err.empty()) {
      std::fprintf(stderr, "%s\n", err.c_str());
      return 1;
    }
  }
  for (const char* ext : exts) {
    std::string e = ext;
    benchmark::RegisterBenchmark(("decode_ffmpeg/" + e).c_str(), [e](benchmark::State& s) { Run(s, e, false); })
        ->Unit(benchmark::kMillisecond)->MinTime(2.0);
    benchmark::RegisterBenchmark(("decode_library_eq_fft/" + e).c_str(), [e](benchmark::State& s) { Run(s, e, true); })
        ->Unit(benchmark::kMillisecond)->MinTime(2.0);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%-5s %14s %14s %12s %12s %10s\n", "file", "ffmpeg cpu s", "library cpu s", "ffmpeg x rt", "library x rt", "overhead");
  for (const char* ext : exts) {
    const Figures& f = g_figures[ext];
    if (f.ref_cpu <= 0 || f.ours_cpu <= 0) continue;
    std::printf("%-5s %14.3f %14.3f %12.0f %12.0f %9.1f%%\n", ext, f.ref_cpu, f.ours_cpu, g_seconds / f.ref_cpu,
                g_seconds / f.ours_cpu, 100.0 * (f.ours_cpu - f.ref_cpu) / f.ref_cpu);
  }
  std::filesystem::remove_all(g_dir);
  return 0;
}
