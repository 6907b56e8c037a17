// The main window playing a song on a real X screen through the SDL back
// end (SDL's dummy audio output), then the image viewer over it, checked by
// screenshots of the screen.
//   player_windows_demo <screenshot.png>
// Run it under Xvfb with QMZ_DISPLAY=sdl. It writes the screenshot of the
// main window playing (and <name>-viewer.png with the image viewer), exits
// 0 when every check holds and prints each failed check otherwise.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "QMZ_ImageView.h"
#include "QMZ_MainFrame.h"
#include "XPMenu.h"
#include "plat/display.h"
#include "plat/resource.h"
#include "plat/thread.h"
#include "sine_fixture.h"
// Last: Xlib defines macros (Status, ...) that would clash with our names.
#include "screen_demo.h"

namespace {

using screendemo::Check;
using screendemo::g_failures;

void Pump(int ms) { screendemo::Pump(ms, [](MSG* m) { return AfxPreTranslateMessage(m); }); }

// The pixels of a screen rectangle that are not the given colour.
int PixelsOtherThan(const XScreenShot& s, RECT r, COLORREF c) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += s.At(x, y) != c;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string shot = argc > 1 ? argv[1] : "screenshot.png";
  const std::string base = shot.substr(0, shot.rfind('.'));
  Display* xd = screendemo::StartSkinnedScreen();
  if (!xd) return 1;
  const std::filesystem::path dir = std::filesystem::path(base).parent_path() / "media";
  std::filesystem::create_directories(dir);
  const std::string song = (dir / "evening.mp3").string();
  const std::string failed =
      qaudio_test::WriteSineFile(song, "mp3", {220.0, 880.0, 3500.0, 9000.0}, 20.0, 0.4,
                                 {{"title", "Evening Train"}, {"artist", "The Sine Quartet"}, {"album", "Tones"}});
  Check(failed.empty(), "the song was written: " + failed);

  QMZ::Main::XPMenu::InstallHook();
  QMZ::Main::QMZ_MainFrame frame;
  Check(frame.CreateMainWindow(1) != FALSE, "the main window was made");
  frame.ShowWindow(SW_SHOW);
  frame.UpdateWindow();
  Pump(500);
  Check(plat::DisplayBackendName() == "sdl", "the SDL back end is in use (got " + plat::DisplayBackendName() + ")");
  QMZ::Main::QMZ_PlayerWnd* bar = frame.GetPlayerWnd();
  Check(bar != nullptr && frame.IsPlayerAvailable(), "the player bar and its engine are up");
  if (g_failures) return 1;

  QMZ::Main::MediaItems list{QMZ::Media::QMZ_Media::Instance_FilePath(song.c_str(), nullptr)};
  frame.PlayMediaList(list, nullptr);
  Pump(3000);
  Check(bar->GetTitleText() == "Evening Train", "the bar shows the title (got \"" + bar->GetTitleText() + "\")");
  Check(bar->GetPositionSeconds() >= 2, "the time moves (" + std::to_string(bar->GetPositionSeconds()) + " s)");

  // The spectrum child on the screen: lit cells, and a change between two shots.
  RECT spec{};
  ::GetWindowRect(::GetDlgItem(bar->m_hWnd, QMZ::Main::QMZ_PlayerWnd::kSpectrumId), &spec);
  XScreenShot s;
  s.Grab(xd);
  s.Save(shot);
  const int lit = PixelsOtherThan(s, spec, RGB(0x10, 0x16, 0x1F));
  Check(lit > 40, "the spectrum shows bars (" + std::to_string(lit) + " lit pixels)");
  Pump(400);
  XScreenShot later;
  later.Grab(xd);
  int changed = 0;
  for (int y = spec.top; y < spec.bottom; ++y)
    for (int x = spec.left; x < spec.right; ++x) changed += s.At(x, y) != later.At(x, y);
  Check(changed > 0, "the spectrum changes while playing");

  // The image viewer over the main window.
  const std::string picture = (dir / "picture.png").string();
  const std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=1 -frames:v 1 '" + picture + "'";
  Check(std::system(cmd.c_str()) == 0, "ffmpeg wrote the picture");
  QMZ::Main::CImageViewDlg viewer(&frame);
  viewer.AddPath(picture);
  Check(viewer.Create(QMZ::Main::CImageViewDlg::kTemplate, &frame) != FALSE, "the image viewer was made");
  viewer.ShowWindow(SW_SHOW);
  Pump(600);
  Check(viewer.GetView() && viewer.GetView()->GetPicture().GetWidth() == 160, "the viewer holds the picture");
  s.Grab(xd);
  s.Save(base + "-viewer.png");
  viewer.DestroyWindow();

  frame.OnStop();
  Pump(200);
  frame.DestroyWindow();
  QMZ::Main::XPMenu::RemoveHook();
  Pump(100);
  XCloseDisplay(xd);
  return screendemo::Finish("player_windows_demo");
}
