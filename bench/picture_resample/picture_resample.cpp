// The picture tool's two-pass stretch against libswscale, in the same run:
// a 6000 x 4000 picture (photo-like, made here, or a photo named on the
// command line) to 1920 x 1080, RGB24 in and out, with each of the seven
// filters and libswscale's nearest equivalent (full chroma, one thread).
// Both sides are timed with their set-up (weights, contexts, buffers); each
// time is the best of a few runs. Ends with one line per filter:
//   <filter>: <speed>x libswscale, PSNR <dB> dB
// speed = libswscale's time / ours; PSNR of our result against libswscale's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
#include <libavutil/pixfmt.h>
}

#include "picture_fixtures.h"
#include "picture_tools/picture.h"
#include "resample.h"

namespace {

constexpr int kDstW = 1920, kDstH = 1080, kRuns = 3;

struct Equivalent {
  int flags;
  double param0, param1;
};

// Box/area, Triangle/bilinear, Hermite/bicubic (0, 0), Bell/gauss,
// B-Spline/bicubic (1, 0), Lanczos3/lanczos (3), Mitchell/bicubic (1/3, 1/3).
const Equivalent kSws[7] = {
    {SWS_AREA, SWS_PARAM_DEFAULT, SWS_PARAM_DEFAULT},
    {SWS_BILINEAR, SWS_PARAM_DEFAULT, SWS_PARAM_DEFAULT},
    {SWS_BICUBIC, 0, 0},
    {SWS_GAUSS, SWS_PARAM_DEFAULT, SWS_PARAM_DEFAULT},
    {SWS_BICUBIC, 1, 0},
    {SWS_LANCZOS, 3, SWS_PARAM_DEFAULT},
    {SWS_BICUBIC, 1.0 / 3, 1.0 / 3},
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool Swscale(const pqz::Bitmap& src, const Equivalent& e, pqz::Bitmap* out) {
  const double params[2] = {e.param0, e.param1};
  SwsContext* ctx = sws_getContext(src.width(), src.height(), AV_PIX_FMT_RGB24, kDstW, kDstH, AV_PIX_FMT_RGB24,
                                   e.flags | SWS_FULL_CHR_H_INP | SWS_FULL_CHR_H_INT, nullptr, nullptr, params);
  if (!ctx) return false;
  out->SetSize(kDstW, kDstH, pqz::PixelFormat::Rgb24);
  const std::uint8_t* in_planes[1] = {src.data()};
  const int in_stride[1] = {static_cast<int>(src.stride())};
  std::uint8_t* out_planes[1] = {out->data()};
  const int out_stride[1] = {static_cast<int>(out->stride())};
  sws_scale(ctx, in_planes, in_stride, 0, src.height(), out_planes, out_stride);
  sws_freeContext(ctx);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  pqz::Bitmap source;
  if (argc > 1) {
    pqz::Picture p;
    auto st = p.LoadFromFile(argv[1]);
    if (!st) {
      std::fprintf(stderr, "%s\n", st.error().message.c_str());
      return 1;
    }
    auto bm = p.kind() == pqz::GraphicKind::Jpeg ? p.jpeg()->GetBitmap() : plat::Result<const pqz::Bitmap*>(&p.bitmap());
    if (!bm) return 1;
    source = **bm;
    (void)pqz::ConvertInPlace(source, pqz::PixelFormat::Rgb24);
  } else {
    source = pqztest::PhotoLike(6000, 4000, 11);
  }
  std::printf("picture_resample: %d x %d to %d x %d, RGB24, one thread, best of %d\n", source.width(), source.height(),
              kDstW, kDstH, kRuns);
  std::vector<std::string> lines;
  for (int f = 0; f < 7; ++f) {
    const pqzimg::ResampleFilter& filter = pqzimg::ResampleFilterTable[f];
    double ours = 1e9, theirs = 1e9;
    pqz::Bitmap our_out, sws_out;
    for (int run = 0; run < kRuns; ++run) {
      pqz::Bitmap src = source;
      pqz::Bitmap dst(kDstW, kDstH, pqz::PixelFormat::Rgb24);
      auto t0 = std::chrono::steady_clock::now();
      if (!pqzimg::StretchResample(src, dst, filter.filter, filter.support)) return 1;
      ours = std::min(ours, Seconds(std::chrono::steady_clock::now() - t0));
      our_out = std::move(dst);
      t0 = std::chrono::steady_clock::now();
      if (!Swscale(source, kSws[f], &sws_out)) return 1;
      theirs = std::min(theirs, Seconds(std::chrono::steady_clock::now() - t0));
    }
    std::printf("  %-9s ours %.3f s, libswscale %.3f s\n", filter.name, ours, theirs);
    char line[160];
    std::snprintf(line, sizeof line, "%s: %.2fx libswscale, PSNR %.1f dB", filter.name, theirs / ours,
                  pqztest::Psnr(our_out, sws_out));
    lines.push_back(line);
  }
  for (const std::string& l : lines) std::printf("%s\n", l.c_str());
  return 0;
}
