// Full-screen blits of the drawing layer against a plain memcpy of the same
// bytes (1920 x 1080, 32 bits per pixel). After the usual table the program
// prints each blit's time divided by the memcpy's, measured in the same run.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <cstring>
#include <random>
#include <vector>
#include "plat/gdi.h"
#include "plat/gdi_surface.h"

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr std::size_t kBytes = std::size_t{kW} * kH * 4;

void ReportRatio(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}

// A memory DC with a w x h 32-bit bitmap; a third of the pixels magenta.
struct Surface {
  Surface(int w, int h, bool keyed) {
    dc = CreateCompatibleDC(nullptr);
    bm = CreateBitmap(w, h, 1, 32, nullptr);
    old = SelectObject(dc, bm);
    plat::gdi::PixelView v;
    plat::gdi::GetPixels(bm, &v);
    std::mt19937 rng(7);
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(v.row(y));
      for (int x = 0; x < w; ++x) row[x] = keyed && rng() % 3 == 0 ? 0x00FF00FFu : (rng() & 0x00FFFFFFu);
    }
  }
  ~Surface() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
  }
  HDC dc;
  HBITMAP bm;
  HGDIOBJ old;
};

void BM_Memcpy(benchmark::State& state) {
  std::vector<char> a(kBytes, 1), b(kBytes, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), kBytes);
    benchmark::DoNotOptimize(b.data());
  }
  ReportRatio(state);
}
BENCHMARK(BM_Memcpy);

void BM_BitBltCopy(benchmark::State& state) {
  Surface src(kW, kH, false), dst(kW, kH, false);
  for (auto _ : state) BitBlt(dst.dc, 0, 0, kW, kH, src.dc, 0, 0, SRCCOPY);
  ReportRatio(state);
}
BENCHMARK(BM_BitBltCopy);

void BM_KeyColourBlit(benchmark::State& state) {
  Surface src(kW, kH, true), dst(kW, kH, false);
  for (auto _ : state) TransparentBlt(dst.dc, 0, 0, kW, kH, src.dc, 0, 0, kW, kH, RGB(255, 0, 255));
  ReportRatio(state);
}
BENCHMARK(BM_KeyColourBlit);

void BM_StretchBlt(benchmark::State& state) {
  Surface src(kW / 2, kH / 2, false), dst(kW, kH, false);
  SetStretchBltMode(dst.dc, COLORONCOLOR);
  for (auto _ : state) StretchBlt(dst.dc, 0, 0, kW, kH, src.dc, 0, 0, kW / 2, kH / 2, SRCCOPY);
  ReportRatio(state);
}
BENCHMARK(BM_StretchBlt);

void BM_StretchedKeyColourBlit(benchmark::State& state) {
  Surface src(kW / 2, kH / 2, true), dst(kW, kH, false);
  for (auto _ : state) TransparentBlt(dst.dc, 0, 0, kW, kH, src.dc, 0, 0, kW / 2, kH / 2, RGB(255, 0, 255));
  ReportRatio(state);
}
BENCHMARK(BM_StretchedKeyColourBlit);

}  // namespace

namespace {
// The console table, and the times kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) times.emplace_back(r.benchmark_name(), r.GetAdjustedRealTime());
  }
  std::vector<std::pair<std::string, double>> times;
};
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double reference = 0;
  for (auto& [name, t] : reporter.times)
    if (name == "BM_Memcpy") reference = t;
  if (reference > 0) {
    std::printf("\nTime relative to memcpy of the same %zu bytes:\n", kBytes);
    for (auto& [name, t] : reporter.times) std::printf("  %-28s %6.2fx\n", name.c_str(), t / reference);
  }
  benchmark::Shutdown();
  return 0;
}
