// CPU time of playing a 60-second MP3 with the main window up (player bar,
// its display and the spectrum running) on the headless display and SDL's
// dummy audio output, against the playback engine alone playing the same
// file without a window, in the same run. Reports both and the ratio.
//   bench_playing_cpu [seconds]   (default 60)
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "QMZ_MainFrame.h"
#include "XPMenu.h"
#include "plat/resource.h"
#include "plat/thread.h"
#include "sine_fixture.h"

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Serves messages until the engine leaves the playing state.
template <typename Playing>
void PumpWhile(Playing playing) {
  MSG m;
  while (playing()) {
    while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&m);
      ::DispatchMessage(&m);
    }
    plat::WaitForMessage(20);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  ::setenv("QMZ_DISPLAY", "headless", 1);
  ::setenv("QMZ_LOG", "error", 0);
  auto eng = plat::LoadResourceLibrary("QMZ_DllEng.dll");
  if (!eng) {
    std::fprintf(stderr, "no English resource library\n");
    return 1;
  }
  plat::SetResourceHandle(*eng);
  const auto dir = std::filesystem::temp_directory_path() / "qmz-bench-playing";
  std::filesystem::create_directories(dir);
  const std::string song = (dir / "song.mp3").string();
  const std::string failed = qaudio_test::WriteSineFile(song, "mp3", {220.0, 880.0, 3500.0}, seconds, 0.4,
                                                        {{"title", "Bench"}, {"artist", "Sines"}});
  if (!failed.empty()) {
    std::fprintf(stderr, "%s\n", failed.c_str());
    return 1;
  }
  using QMZ::Player::QMZ_Player;
  using QMZ::Player::QMZP_PLAYSTATE_PLAYING;

  // The engine alone.
  double engine = 0;
  {
    QMZ_Player player(nullptr);
    const double start = CpuSeconds();
    if (player.Open(song.c_str(), -1) != S_OK || player.Play() != S_OK) {
      std::fprintf(stderr, "the engine could not play %s\n", song.c_str());
      return 1;
    }
    PumpWhile([&] { return player.GetPlayState() == QMZP_PLAYSTATE_PLAYING; });
    engine = CpuSeconds() - start;
  }

  // The main window with the player bar.
  double program = 0;
  {
    QMZ::Main::XPMenu::InstallHook();
    QMZ::Main::QMZ_MainFrame frame;
    frame.CreateMainWindow(1);
    frame.ShowWindow(SW_SHOW);
    QMZ::Main::MediaItems list{QMZ::Media::QMZ_Media::Instance_FilePath(song.c_str(), nullptr)};
    const double start = CpuSeconds();
    frame.PlayMediaList(list, nullptr);
    PumpWhile([&] { return frame.GetPlayState() != QMZ::Player::QMZP_PLAYSTATE_STOPPED &&
                           frame.GetPlayState() != QMZ::Player::QMZP_PLAYSTATE_CLOSED; });
    program = CpuSeconds() - start;
    frame.DestroyWindow();
    QMZ::Main::XPMenu::RemoveHook();
  }
  std::printf("playing %.0f s: main window with player bar %.2f CPU s, engine alone %.2f CPU s, ratio %.2f\n",
              seconds, program, engine, engine > 0 ? program / engine : 0.0);
  std::filesystem::remove_all(dir);
  return 0;
}
