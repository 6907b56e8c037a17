// The writer's picture conversions against libswscale in the same run: a
// 640x480 picture to a 320x240 I420 picture from 24-bit RGB (bottom-up DIB
// rows) and YUY2 (the cubic resampler and the colour kernels), from YV12
// (the bilinear planar scaler), RGB at equal sizes (colour only), and the
// portable nearest-neighbour RGB path; libswscale does the same conversion
// with the comparable filter, one thread. After the usual table the program
// prints
//   ratio <case>_vs_swscale X   (libswscale's time / ours; above 1: we are faster)
#include <benchmark/benchmark.h>
extern "C" {
#include <libswscale/swscale.h>
}
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>
#include "frame_converter.h"
#include "plat/media.h"
#include "preview_picture.h"

namespace {

// Every conversion ends at 320x240, so only the source size varies between cases.
constexpr int kSw = 640, kSh = 480, kDw = 320, kDh = 240;

// The fixed seed gives equal bytes for equal sizes, so both sides of a comparison convert the same
// picture.
std::vector<BYTE> Noise(size_t n) {
  std::vector<BYTE> v(n);
  std::mt19937 rng(3);
  for (auto& b : v) b = static_cast<BYTE>(rng());
  return v;
}

// One comparison, described once for our converter (subtype) and once for libswscale (format and
// flags). RGB24 is paired with BGR24 because DIB pixels store blue first.
struct Case {
  GUID subtype;
  AVPixelFormat sws_format;
  int sws_flags;
  // Handed to SetFastPathAllowed; only the portable case turns it off.
  bool fast;
  int sw, sh;
};

const std::map<std::string, Case>& Cases() {
  // Built once, on the first call, so the references the benchmarks hold stay valid. The map's
  // name order is also the order of the ratio lines.
  static const std::map<std::string, Case> cases = {
      {"rgb24_640x480_to_320x240", {MEDIASUBTYPE_RGB24, AV_PIX_FMT_BGR24, SWS_BICUBIC, true, kSw, kSh}},
      {"yuy2_640x480_to_320x240", {MEDIASUBTYPE_YUY2, AV_PIX_FMT_YUYV422, SWS_BICUBIC, true, kSw, kSh}},
      {"yv12_640x480_to_320x240", {MEDIASUBTYPE_YV12, AV_PIX_FMT_YUV420P, SWS_BILINEAR, true, kSw, kSh}},
      {"rgb24_320x240_colour_only", {MEDIASUBTYPE_RGB24, AV_PIX_FMT_BGR24, SWS_POINT, true, kDw, kDh}},
      {"rgb24_portable_640x480_to_320x240", {MEDIASUBTYPE_RGB24, AV_PIX_FMT_BGR24, SWS_POINT, false, kSw, kSh}},
  };
  return cases;
}

void Ours(benchmark::State& state, std::string name) {
  const Case& c = Cases().at(name);
  vortane::VideoFrameConverter conv;
  conv.SetInputSubtype(c.subtype);
  conv.SetSourceSize(c.sw, c.sh);
  conv.SetOutputSize(kDw, kDh);
  conv.SetWideScreen(false);
  conv.SetFastPathAllowed(c.fast);
  // Set-up comes after all the settings and before the timed loop, so its cost stays out of the
  // result.
  if (!conv.SetUp().ok()) {
    state.SkipWithError("set-up failed");
    return;
  }
  // RGB rows are padded to a multiple of four bytes: 640 * 3 = 1920 needs no padding, which makes
  // 1920 * 480 = 921600 bytes.
  const int bytes = c.subtype == MEDIASUBTYPE_RGB24 ? ((c.sw * 3 + 3) & ~3) * c.sh
                                                    : plat::media::PictureBytes(c.subtype, c.sw, c.sh);
  auto src = Noise(static_cast<size_t>(bytes));
  // I420 takes one and a half bytes a pixel: 76800 of luma and two chroma planes of 19200, 115200
  // in all.
  std::vector<BYTE> dst(kDw * kDh * 3 / 2);
  for (auto _ : state) {
    // Without this and the clobber below, the compiler could drop work whose output is never read.
    benchmark::DoNotOptimize(conv.Convert(dst.data(), src.data()));
    benchmark::ClobberMemory();
  }
}

void Swscale(benchmark::State& state, std::string name) {
  const Case& c = Cases().at(name);
  // The context is made once, outside the timed loop, to match the set-up on our side.
  SwsContext* sws = sws_getContext(c.sw, c.sh, c.sws_format, kDw, kDh, AV_PIX_FMT_YUV420P, c.sws_flags, nullptr,
                                   nullptr, nullptr);
  const int bytes = c.subtype == MEDIASUBTYPE_RGB24 ? ((c.sw * 3 + 3) & ~3) * c.sh
                                                    : plat::media::PictureBytes(c.subtype, c.sw, c.sh);
  auto src = Noise(static_cast<size_t>(bytes));
  std::vector<BYTE> dst(kDw * kDh * 3 / 2);
  const uint8_t* in[4] = {};
  int in_stride[4] = {};
  if (c.subtype == MEDIASUBTYPE_RGB24) {
    // Bottom-up DIB rows: the last row first.
    const int row = (c.sw * 3 + 3) & ~3;
    // For 640x480 this is byte 1920 * 479 = 919680; the negative stride then walks back to the
    // start of the buffer.
    in[0] = src.data() + static_cast<size_t>(row) * static_cast<size_t>(c.sh - 1);
    in_stride[0] = -row;
  } else if (c.subtype == MEDIASUBTYPE_YUY2) {
    in[0] = src.data();
    in_stride[0] = c.sw * 2;
  } else {
    in[0] = src.data();
    // libswscale expects U in slot 1 and V in slot 2, so the slots are filled crosswise: V starts
    // at 307200 and U at 384000.
    in[2] = src.data() + c.sw * c.sh;  // YV12: V first
    in[1] = in[2] + (c.sw / 2) * (c.sh / 2);
    in_stride[0] = c.sw;
    in_stride[1] = in_stride[2] = c.sw / 2;
  }
  // Y, U and V lie back to back in one buffer: U starts at 76800, V at 96000.
  uint8_t* out[4] = {dst.data(), dst.data() + kDw * kDh, dst.data() + kDw * kDh + (kDw / 2) * (kDh / 2), nullptr};
  const int out_stride[4] = {kDw, kDw / 2, kDw / 2, 0};
  for (auto _ : state) {
    benchmark::DoNotOptimize(sws_scale(sws, in, in_stride, 0, c.sh, out, out_stride));
    benchmark::ClobberMemory();
  }
  sws_freeContext(sws);
}

void PreviewOurs(benchmark::State& state) {
  auto src = Noise(kDw * kDh * 3 / 2);
  std::vector<BYTE> rgb(kDw * kDh * 3);
  for (auto _ : state) {
    vortane::I420ToRgb24(src.data(), kDw, kDh, rgb.data());
    benchmark::ClobberMemory();
  }
}

void PreviewSwscale(benchmark::State& state) {
  SwsContext* sws = sws_getContext(kDw, kDh, AV_PIX_FMT_YUV420P, kDw, kDh, AV_PIX_FMT_BGR24, SWS_POINT, nullptr,
                                   nullptr, nullptr);
  auto src = Noise(kDw * kDh * 3 / 2);
  std::vector<BYTE> rgb(kDw * kDh * 3);
  // V follows the luma and a quarter-size U plane: 76800 * 5 / 4 = 96000.
  const uint8_t* in[4] = {src.data(), src.data() + kDw * kDh, src.data() + kDw * kDh * 5 / 4, nullptr};
  const int in_stride[4] = {kDw, kDw / 2, kDw / 2, 0};
  uint8_t* out[4] = {rgb.data(), nullptr, nullptr, nullptr};
  const int out_stride[4] = {kDw * 3, 0, 0, 0};
  for (auto _ : state) {
    sws_scale(sws, in, in_stride, 0, kDh, out, out_stride);
    benchmark::ClobberMemory();
  }
  sws_freeContext(sws);
}

// Keeps each run's time per iteration.
class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Keyed by name, so a repeated benchmark keeps its last time only.
    for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  for (const auto& [name, c] : Cases()) {
    (void)c;
    // The prefixes and names must match the lookups after the run, or no ratio is printed.
    benchmark::RegisterBenchmark(("ours/" + name).c_str(), Ours, name);
    benchmark::RegisterBenchmark(("swscale/" + name).c_str(), Swscale, name);
  }
  benchmark::RegisterBenchmark("ours/preview_i420_to_rgb24_320x240", PreviewOurs);
  benchmark::RegisterBenchmark("swscale/preview_i420_to_rgb24_320x240", PreviewSwscale);
  benchmark::Initialize(&argc, argv);
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  std::vector<std::string> names;
  for (const auto& [name, c] : Cases()) {
    (void)c;
    names.push_back(name);
  }
  names.push_back("preview_i420_to_rgb24_320x240");
  for (const std::string& n : names) {
    auto a = recorder.times.find("ours/" + n), b = recorder.times.find("swscale/" + n);
    // A command-line filter can leave out either side, and then the line is skipped; a zero time
    // would spoil the division.
    if (a != recorder.times.end() && b != recorder.times.end() && a->second > 0)
      std::printf("ratio %s_vs_swscale %.3f\n", n.c_str(), b->second / a->second);
  }
  benchmark::Shutdown();
  return 0;
}
