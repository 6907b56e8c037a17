/*
 * Builds the live setup for player bar tests: a visible popup host, a bar created inside it,
 * temporary folders and generated MP3 files. The host's WindowProc stores chosen messages in
 * notices, and Of picks out those of one kind. Bar's constructor makes the bar's parts in a fixed
 * order and then serves the waiting messages before the test begins. The song helpers report
 * failure as text, so an empty result means success.
 */
#include "player_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "sine_fixture.h"

namespace bartest {

HostWindow::HostWindow() {
  // The static initialiser registers the class once per process, since registering the same name
  // again would fail.
  static const bool registered = [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = ::DefWindowProc;
    wc.lpszClassName = "QMZ_PlayerBarTestHost";
    return RegisterClassEx(&wc) != 0;
  }();
  (void)registered;
  CreateEx(0, "QMZ_PlayerBarTestHost", "host", WS_POPUP | WS_VISIBLE, 20, 20, 500, 100, nullptr, nullptr);
}

HostWindow::~HostWindow() {
  if (m_hWnd) DestroyWindow();
}

std::vector<Notice> HostWindow::Of(UINT msg) const {
  std::vector<Notice> out;
  for (const Notice& n : notices)
    if (n.msg == msg) out.push_back(n);
  return out;
}

LRESULT HostWindow::WindowProc(UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case 11425: case 3134: case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK:
      notices.push_back(Notice{message, wp, lp});
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint validates the dirty area; without it WM_PAINT would keep coming and the queue
      // would never look empty to Settle.
      HDC dc = ::BeginPaint(m_hWnd, &ps);
      HBRUSH panel = CreateSolidBrush(RGB(0x2B, 0x38, 0x4C));
      RECT all{0, 0, 500, 100};
      FillRect(dc, &all, panel);
      DeleteObject(panel);
      ::EndPaint(m_hWnd, &ps);
      return 0;
    }
    default: return CWnd::WindowProc(message, wp, lp);
  }
}

Bar::Bar(int edition) {
  host.edition = edition;
  bar = std::make_unique<QMZ::Main::QMZ_PlayerWnd>(host.m_hWnd);
  bar->SetMainFrame(&host, &host);
  // The bar spans 6 to 494 across and 8 to 92 down, leaving equal margins in the 500 x 100 host.
  EXPECT_TRUE(bar->CreateBar(&host, RECT{6, 8, 6 + 488, 8 + 84}));
  EXPECT_TRUE(bar->CreateSkinButtons());
  EXPECT_TRUE(bar->CreateSliders());
  EXPECT_EQ(bar->CreateSpectrum(), 0);
  shelltest::Settle();
}

Bar::~Bar() {
  if (bar) {
    bar->Stop();
    bar->DestroyWindow();
    bar.reset();
  }
}

TempDir::TempDir() {
  // The process id separates test processes running side by side, and the object's address
  // separates folders alive in one process.
  dir_ = std::filesystem::temp_directory_path() / ("qmz-bar-" + std::to_string(::getpid()) + "-" +
                                                   std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  std::filesystem::create_directories(dir_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps a failed clean-up from throwing out of the destructor.
  std::filesystem::remove_all(dir_, ec);
}

std::string WriteSong(const std::string& path, double seconds, const std::map<std::string, std::string>& tags) {
  return qaudio_test::WriteSineFile(path, "mp3", {440.0, 3000.0}, seconds, 0.4, tags);
}

std::string AddSyncLyrics(const std::string& path, const std::vector<std::pair<std::string, int>>& lines) {
  const std::string script = path + ".py";
  {
    std::ofstream py(script);
    py << "import sys\nfrom mutagen.id3 import ID3, SYLT, Encoding\n"
          "tags = ID3(sys.argv[1])\n"
          "tags.add(SYLT(encoding=Encoding.UTF8, lang='eng', format=2, type=1, text=[";
    for (const auto& [line, ms] : lines) {
      py << "(";
      py << "bytes.fromhex('";
      // Hex keeps quotes, backslashes and non-ASCII bytes from breaking the Python literal: the
      // UTF-8 bytes C3 A9 become c3a9. The unsigned type prevents sign extension, which would
      // print ffffffc3 cut to ff.
      for (unsigned char c : line) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", c);
        py << hex;
      }
      py << "').decode('utf-8'), " << ms << "),";
    }
    py << "]))\ntags.save(v2_version=3)\n";
  }
  const std::string cmd = "/usr/bin/python3 '" + script + "' '" + path + "' 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    if (pclose(p) != 0) return "mutagen failed: " + out;
    return "";
  }
  return "python3 could not be started";
}

bool PumpUntil(const std::function<bool()>& done, DWORD ms) { return shelltest::PumpUntil(done, ms); }

}  // namespace bartest
