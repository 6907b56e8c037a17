// Speed of a CD rip to MP3 against the lame command line: a generated
// 10-minute disc (CUE/BIN, a music-like signal) served by the CD layer's
// image back end is ripped by the ripping window to MP3 at 192 kbit/s, and
// lame encodes the same PCM from a WAV file with the same settings (bit
// rate, joint stereo, the quality and ReplayGain analysis our encoder ends
// up with). Both run in turns in the same run; the figures are the medians
// of the wall-clock times.
//
//   bench_cd_rip [--seconds=N] [--runs=N]      (default 600 s, 3 runs)
//
// The last line is "rip / lame: X": lame's time over ours (above 1: we are
// faster).
#include <lame/lame.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "CCDRippingWnd.h"
#include "plat/file.h"
#include "plat/window.h"

namespace {

namespace fs = std::filesystem;

class Owner : public CWnd {
 public:
  Owner() { CreateEx(0, nullptr, "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr); }
  int ends = 0;
  LPARAM last = 0;

 protected:
  afx_msg LRESULT OnNotify(WPARAM wp, LPARAM lp) {
    if (wp == 12) {
      ++ends;
      last = lp;
    }
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Owner, CWnd)
  ON_MESSAGE(WM_QMZ_LIBRARY_NOTIFY, &Owner::OnNotify)
END_MESSAGE_MAP()

// Plucked notes with harmonics over a little noise, and clicks now and then.
std::vector<short> MusicLike(long frames) {
  std::vector<short> pcm(static_cast<size_t>(2 * frames));
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0, 1);
  static const double kNotes[8] = {220, 247, 262, 294, 330, 349, 392, 440};
  for (long t = 0; t < frames; ++t) {
    const double tt = static_cast<double>(t) / 44100;
    const int note = static_cast<int>(tt * 4) % 8;
    const double env = std::exp(-std::fmod(tt, 0.25) * 6);
    double l = 0, r = 0;
    for (int h = 1; h <= 8; ++h) {
      l += std::sin(2 * M_PI * kNotes[note] * h * tt) / h;
      r += std::sin(2 * M_PI * kNotes[(note + 2) % 8] * h * tt) / h;
    }
    l = 0.3 * env * l + 0.02 * noise(rng);
    r = 0.3 * env * r + 0.02 * noise(rng);
    if (t % 30011 < 40) l += 0.4 * noise(rng);
    pcm[static_cast<size_t>(2 * t)] = static_cast<short>(std::clamp(l, -1.0, 1.0) * 32000);
    pcm[static_cast<size_t>(2 * t + 1)] = static_cast<short>(std::clamp(r, -1.0, 1.0) * 32000);
  }
  return pcm;
}

void Put32(std::ofstream& out, std::uint32_t v) {
  const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
  out.write(b, 4);
}

void WriteWav(const std::string& path, const std::vector<short>& pcm) {
  std::ofstream out(path, std::ios::binary);
  const auto bytes = static_cast<std::uint32_t>(pcm.size() * 2);
  out.write("RIFF", 4);
  Put32(out, 36 + bytes);
  out.write("WAVEfmt ", 8);
  Put32(out, 16);
  const char fmt[4] = {1, 0, 2, 0};  // PCM, 2 channels
  out.write(fmt, 4);
  Put32(out, 44100);
  Put32(out, 44100 * 4);
  const char align[4] = {4, 0, 16, 0};
  out.write(align, 4);
  out.write("data", 4);
  Put32(out, bytes);
  out.write(reinterpret_cast<const char*>(pcm.data()), bytes);
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The quality and ReplayGain analysis LAME settles on for the ripping
// window's settings, as lame's options.
std::string LameOptions(int kbps) {
  lame_global_flags* gf = lame_init();
  lame_set_in_samplerate(gf, 44100);
  lame_set_num_channels(gf, 2);
  lame_set_brate(gf, kbps);
  lame_set_mode(gf, JOINT_STEREO);
  lame_init_params(gf);
  const int quality = lame_get_quality(gf);
  const bool gain = lame_get_findReplayGain(gf) != 0;
  lame_close(gf);
  return "--silent --nohist --cbr -b " + std::to_string(kbps) + " -m j -q " + std::to_string(quality) +
         (gain ? " --replaygain-fast" : " --noreplaygain");
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 600;
  int runs = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--seconds=", 10) == 0) seconds = std::atof(argv[i] + 10);
    if (std::strncmp(argv[i], "--runs=", 7) == 0) runs = std::max(1, std::atoi(argv[i] + 7));
  }
  auto made = plat::UniqueTempFolder("qmz_bench_rip");
  if (!made) return 1;
  const std::string dir = *made;
  setenv("QMZ_CONFIG_DIR", (dir + "/config").c_str(), 1);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("QMZ_PROGRAM_DIR", QMZ_BENCH_PROGRAM_DIR, 0);

  const long sectors = std::max(1L, static_cast<long>(seconds * 75));
  const auto pcm = MusicLike(sectors * 588);
  {
    std::ofstream bin(dir + "/disc.bin", std::ios::binary);
    bin.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
    std::ofstream(dir + "/disc.cue") << "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  }
  WriteWav(dir + "/disc.wav", pcm);
  setenv("QMZ_CD_BACKEND", "image", 1);
  setenv("QMZ_CD_IMAGE", (dir + "/disc.cue").c_str(), 1);
  setenv("QMZ_CD_FIRST_LETTER", "D", 1);

  const int kbps = 192;
  const std::string options = LameOptions(kbps);
  std::printf("disc: %.0f s of CD audio; MP3 at %d kbit/s; lame %s\n", sectors / 75.0, kbps, options.c_str());

  Owner owner;
  std::vector<double> ours, theirs;
  for (int run = 0; run < runs; ++run) {
    const std::string out = dir + "/out" + std::to_string(run);
    {
      CCDRippingWnd rip(&owner, WM_QMZ_LIBRARY_NOTIFY);
      const int ends = owner.ends;
      const double t0 = Now();
      if (rip.StartRip(0, kbps, 1, "D:\\", out.c_str()) != 0 || rip.RipTrack(0) != 0) {
        std::fprintf(stderr, "the rip did not start\n");
        return 1;
      }
      MSG m;
      while (owner.ends == ends) {
        while (plat::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) plat::DispatchMessage(&m);
        if (owner.ends == ends) plat::WaitForMessage(5);
      }
      const double t = Now() - t0;
      if (!owner.last) {
        std::fprintf(stderr, "the rip failed\n");
        return 1;
      }
      ours.push_back(t);
    }
    const std::string mp3 = dir + "/lame" + std::to_string(run) + ".mp3";
    const std::string command = "lame " + options + " '" + dir + "/disc.wav' '" + mp3 + "'";
    const double t0 = Now();
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "lame failed: %s\n", command.c_str());
      return 1;
    }
    theirs.push_back(Now() - t0);
    std::printf("run %d: rip %.3f s, lame %.3f s (files of %ju and %ju bytes)\n", run + 1, ours.back(),
                theirs.back(), static_cast<std::uintmax_t>(fs::file_size(out + "/Artist/Album/01. Track(192).mp3")),
                static_cast<std::uintmax_t>(fs::file_size(mp3)));
  }
  const double a = Median(ours), b = Median(theirs);
  std::printf("rip (median of %d): %.3f s\nlame (median of %d): %.3f s\n", runs, a, runs, b);
  std::printf("rip / lame: %.3f\n", b / a);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
