// The main window's CD view on a real X screen through the SDL back end: a
// disc of 12 audio tracks in drive E (the CD layer's image back end), opened
// by a click on the footer's Open audio CD and by "/PlayCD" handed over as a
// second start's command line; the folder panel selects the drive and the
// list shows its tracks. Checked, then kept as a screenshot.
//   cd_view_demo <screenshot.png>
// The disc image is made in a folder beside the screenshot.
// Run it under Xvfb with QMZ_DISPLAY=sdl; exits 0 when every check holds and
// prints each failed check otherwise.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "QMZ_Library/QMZ_Library.h"
#include "QMZ_MainFrame.h"
#include "QMZ_MainFrame_ContentsWnd.h"
#include "QMZ_MainFrame_LibraryWnd.h"
#include "QMZ_MainMessages.h"
#include "QMZ_TREEDLG.h"
#include "QMZ_TreeTabMenuWnd.h"
#include "QMZ_UserLastInfo.h"
#include "XPMenu.h"
#include "plat/display.h"
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/resource.h"
// Last: Xlib defines macros (Status, ...) that would clash with our names.
#include "platform/display/tests/screen_demo.h"

namespace {

using screendemo::Check;

void Pump(int ms) { screendemo::Pump(ms, AfxPreTranslateMessage); }

// A disc of 12 tracks of 2 to 13 seconds in one raw image.
std::string MakeDisc(const std::string& folder) {
  plat::CreateFolders(folder).ok();
  std::ofstream bin(plat::Join(folder, "disc.bin"), std::ios::binary);
  std::string cue = "FILE \"disc.bin\" BINARY\n";
  int at = 0;
  for (int n = 1; n <= 12; ++n) {
    const int sectors = (n + 1) * 75;
    const std::vector<char> silence(static_cast<std::size_t>(sectors) * 2352, 0);
    bin.write(silence.data(), static_cast<std::streamsize>(silence.size()));
    char track[96];
    std::snprintf(track, sizeof track, "  TRACK %02d AUDIO\n    INDEX 01 %02d:%02d:%02d\n", n, at / 75 / 60,
                  at / 75 % 60, at % 75);
    cue += track;
    at += sectors;
  }
  const std::string path = plat::Join(folder, "disc.cue");
  std::ofstream(path) << cue;
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string shot = argc > 1 ? argv[1] : "screenshot.png";
  const std::string here = plat::Parent(shot).empty() ? std::string(".") : plat::Parent(shot);
  // The disc is in before the CD layer first looks.
  const std::string cue = MakeDisc(plat::Join(here, "cd"));
  ::setenv("QMZ_CD_BACKEND", "image", 1);
  ::setenv("QMZ_CD_IMAGE", cue.c_str(), 1);
  ::setenv("QMZ_CD_FIRST_LETTER", "E", 1);
  Display* xd = screendemo::StartSkinnedScreen();
  if (!xd) return 1;

  // Each run starts from an empty library and no last view.
  plat::DeleteFile(QMZ::Library::UserDataFilePath()).ok();
  plat::DeleteFile(plat::Join(plat::DataFolder(), QMZ::Main::kUserLastInfoFile)).ok();
  QMZ::Main::XPMenu::InstallHook();
  {
    QMZ::Main::QMZ_MainFrame frame;
    Check(frame.CreateMainWindow(1) != FALSE, "the main window is made");
    frame.ShowWindow(SW_SHOW);
    Pump(600);
    QMZ::Main::QMZ_MainFrame_ContentsWnd* pane = frame.GetContentsWnd();
    Check(pane != nullptr, "the main window has its contents pane");
    if (pane) {
      Check(pane->GetRippingWnd() != nullptr, "the pane hosts the ripping window");
      // The disc was in at the start: no arrival. A click on the footer's
      // Open audio CD through the X server opens it.
      CWnd* openButton = pane->GetLibraryWnd().GetFooter().GetDlgItem(12050);
      Check(openButton && openButton->IsWindowEnabled(), "Open audio CD is on while a playlist shows");
      if (openButton) {
        CRect b;
        openButton->GetWindowRect(&b);
        screendemo::ClickAt(xd, POINT{b.left + b.Width() / 2, b.top + b.Height() / 2});
        for (int i = 0; i < 40 && pane->GetListRowCount() != 12; ++i) Pump(100);
        Check(pane->GetCdPath() == "E:\\" && pane->GetListRowCount() == 12, "the click opened the CD");
      }
      // A playlist shown again; then "/PlayCD" as a second start's command
      // line opens the CD too.
      pane->SelectPlaylistNode(1, TRUE);
      pane->ShowSelectedPlaylist();
      Pump(300);
      Check(pane->GetShownPlaylistIndex() == 1, "the playlist shows again");
      const std::string line = "/PlayCD";
      COPYDATASTRUCT cds{QMZ::Main::kCopyDataCommandLine, static_cast<DWORD>(line.size()),
                         const_cast<char*>(line.data())};
      frame.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
      for (int i = 0; i < 40 && (pane->GetShownPlaylistIndex() != 0 || pane->GetListRowCount() != 12); ++i) Pump(100);
      XTestFakeMotionEvent(xd, -1, 5, 5, 0);
      XFlush(xd);
      Pump(600);
      Check(plat::display::ChosenBackendName() == "sdl", "the SDL back end is in use");
      Check(pane->GetCdPath() == "E:\\", "the CD view shows drive E: " + pane->GetCdPath());
      Check(pane->GetShownPlaylistIndex() == 0, "the CD's tracks show through playlist 0");
      Check(pane->GetListRowCount() == 12, "twelve rows: " + std::to_string(pane->GetListRowCount()));
      Check(pane->GetListText(0, 2) == "Track01", "the first row's title: " + pane->GetListText(0, 2));
      Check(pane->GetListText(11, 6) == "00:13", "the last track lasts 13 s: " + pane->GetListText(11, 6));
      QMZ::Main::QMZ_TREEDLG* folders = pane->GetTreeTabMenuWnd().GetFolderPanel();
      Check(folders && folders->GetSelectedFolderPath() == "E:\\", "the folder panel selected the drive");
      CWnd* rip = pane->GetLibraryWnd().GetFooter().GetDlgItem(12051);
      CWnd* open = pane->GetLibraryWnd().GetFooter().GetDlgItem(12050);
      Check(rip && rip->IsWindowEnabled(), "the rip button is on");
      Check(open && !open->IsWindowEnabled(), "the Open audio CD button is off while the CD shows");

      XScreenShot s;
      s.Grab(xd);
      s.Save(shot);
      // The selected drive's node is drawn highlighted in the tree.
      if (folders) {
        CRect node;
        folders->GetTree().GetItemRect(folders->GetSelectedNode(), &node, TRUE);
        POINT at{node.left + 3, node.top + node.Height() / 2};
        folders->GetTree().ClientToScreen(&at);
        Check(s.At(at.x, at.y) != RGB(255, 255, 255), "the drive's node is highlighted: " +
                                                         screendemo::Hex(s.At(at.x, at.y)));
      }
    }
    frame.DestroyWindow();
  }
  QMZ::Main::XPMenu::RemoveHook();
  Pump(100);
  XCloseDisplay(xd);
  return screendemo::Finish("cd_view_demo");
}
