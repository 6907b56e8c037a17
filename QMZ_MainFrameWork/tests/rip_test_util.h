// Helpers of the ripping window's tests: a generated disc served by the
// image back end, an owner window that records the window's reports, a
// bounded message pump, and what FFmpeg's command-line tools make of a file.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CCDRippingWnd.h"
#include "QMZ_Library/QMZ_Ini.h"
#include "plat/file.h"
#include "plat/window.h"
#include "sine_fixture.h"

namespace riptest {

namespace fs = std::filesystem;

constexpr char kSettingsKey[] = "Software\\Korvel\\Quil Studio";

// One report of the ripping window to its owner (the path copied for 12).
struct Report {
  WPARAM wp;
  LPARAM lp;
  std::string path;
};

class Owner : public CWnd {
 public:
  Owner() { CreateEx(0, nullptr, "owner", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr); }
  std::vector<Report> reports;
  std::function<void(WPARAM)> on_report;  // runs inside the handler

  std::vector<Report> Of(WPARAM wp) const {
    std::vector<Report> out;
    for (const Report& r : reports)
      if (r.wp == wp) out.push_back(r);
    return out;
  }
  int Ends() const { return static_cast<int>(Of(12).size()); }

 protected:
  afx_msg LRESULT OnNotify(WPARAM wp, LPARAM lp) {
    reports.push_back({wp, lp, wp == 12 && lp ? std::string(reinterpret_cast<const char*>(lp)) : std::string()});
    if (on_report) on_report(wp);
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

// What the tests wait for (a track's end, a look-up's state) comes in
// seconds; the bound only ends a wait that would never end. It is generous:
// the memory checker on a busy machine runs this fifty times slower.
constexpr DWORD kEventBoundMs = 180000;

inline bool PumpUntil(const std::function<bool()>& done, DWORD ms = kEventBoundMs) {
  const std::uint64_t end = plat::GetTickCount64() + ms;
  MSG m;
  for (;;) {
    while (plat::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      plat::TranslateMessage(&m);
      plat::DispatchMessage(&m);
      if (done()) return true;
    }
    if (done()) return true;
    if (plat::GetTickCount64() >= end) return false;
    plat::WaitForMessage(10);
  }
}

// The disc of the process: a CUE sheet and one BINARY file in a folder that
// stays for the process (the back end keeps the path it was first given);
// each case writes it afresh (the image is read again at each open).
struct Disc {
  static const std::string& Folder() {
    static const std::string folder = [] {
      auto made = plat::UniqueTempFolder("qmz_rip_disc");
      return made ? *made : std::string("/tmp");
    }();
    return folder;
  }
  static std::string Cue() { return Folder() + "/disc.cue"; }
  static std::string Bin() { return Folder() + "/disc.bin"; }

  // Tracks of the given lengths in sectors (75 a second), each a mix of
  // sines, so that the encoders see something like music.
  static void Write(const std::vector<int>& sectors) {
    std::ofstream bin(Bin(), std::ios::binary | std::ios::trunc);
    std::string cue = "FILE \"disc.bin\" BINARY\n";
    int at = 0;
    for (size_t i = 0; i < sectors.size(); ++i) {
      auto pcm = qaudio_test::SineCdAudio(220.0 * static_cast<double>(i + 1) + 110.0, sectors[i], 0.3);
      auto upper = qaudio_test::SineCdAudio(1760.0 + 70.0 * static_cast<double>(i), sectors[i], 0.1);
      for (size_t b = 0; b + 1 < pcm.size(); b += 2) {
        const int s = static_cast<short>(pcm[b] | pcm[b + 1] << 8) + static_cast<short>(upper[b] | upper[b + 1] << 8);
        pcm[b] = static_cast<unsigned char>(s & 0xFF);
        pcm[b + 1] = static_cast<unsigned char>((s >> 8) & 0xFF);
      }
      bin.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size()));
      char index[96];
      std::snprintf(index, sizeof index, "  TRACK %02zu AUDIO\n    INDEX 01 %02d:%02d:%02d\n", i + 1, at / 75 / 60,
                    at / 75 % 60, at % 75);
      cue += index;
      at += sectors[i];
    }
    std::ofstream(Cue(), std::ios::trunc) << cue;
    setenv("QMZ_CD_BACKEND", "image", 0);
    setenv("QMZ_CD_IMAGE", Cue().c_str(), 0);
    setenv("QMZ_CD_DRIVES", Cue().c_str(), 0);
    setenv("QMZ_CD_FIRST_LETTER", "E", 0);
  }
};

// The user's settings of this process: test processes run side by side
// and each sets its own look-up server.
inline void UsePrivateSettings() {
  static const bool done = [] {
    auto made = plat::UniqueTempFolder("qmz_rip_config");
    if (made) setenv("QMZ_CONFIG_DIR", made->c_str(), 1);
    return true;
  }();
  (void)done;
}

// The disc look-up settings of the user.
inline void SetLookup(int enabled, const std::string& server) {
  UsePrivateSettings();
  QMZ::Util::QMZ_Ini ini(kSettingsKey);
  ini.bGraceNoteEnabled = enabled;
  ini.sCDDBServer = server;
  ini.Save();
}

inline std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

inline std::string Quote(const std::string& path) {
  std::string out = "'";
  for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// What ffprobe says of the first audio stream: codec_name, sample_rate,
// channels, bit_rate (key=value lines).
inline std::map<std::string, std::string> Probe(const std::string& path) {
  std::map<std::string, std::string> out;
  const std::string text = RunCommand("ffprobe -v error -select_streams a:0 -show_entries "
                               "stream=codec_name,sample_rate,channels,bit_rate -of default=nw=1 " +
                               Quote(path));
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(from, end - from);
    const size_t eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    from = end + 1;
  }
  return out;
}

// Frames (44,100 Hz stereo) FFmpeg decodes from the file; -1 when it cannot.
inline long DecodedFrames(const std::string& path) {
  const std::string bytes =
      RunCommand("ffmpeg -v error -i " + Quote(path) + " -f s16le -ac 2 -ar 44100 - 2>/dev/null | wc -c");
  if (bytes.empty()) return -1;
  return std::stol(bytes) / 4;
}

// Every regular file under folder, relative, sorted.
inline std::vector<std::string> FilesUnder(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) out.push_back(fs::relative(it->path(), folder).string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace riptest
