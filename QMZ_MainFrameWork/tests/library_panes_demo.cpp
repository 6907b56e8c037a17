// The main window's library panes on a real X screen through the SDL back
// end: a playlist of songs that ffmpeg wrote with tags, shown in the list
// with the playlist panel and the footer; a row clicked through the X
// server, checked by a screenshot of the screen.
//   library_panes_demo <screenshot.png>
// The songs are made in a folder beside the screenshot.
// Run it under Xvfb with QMZ_DISPLAY=sdl; exits 0 when every check holds and
// prints each failed check otherwise.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "QMZ_MainFrame.h"
#include "QMZ_MainFrame_ContentsWnd.h"
#include "QMZ_MainFrame_LibraryWnd.h"
#include "XPMenu.h"
#include "plat/display.h"
#include "plat/file.h"
#include "plat/path.h"
#include "plat/resource.h"
#include "plat/thread.h"
// Last: Xlib defines macros (Status, ...) that would clash with our names.
#include "platform/display/tests/screen_demo.h"

namespace {

using screendemo::Check;
using screendemo::Hex;

void Pump(int ms) { screendemo::Pump(ms, AfxPreTranslateMessage); }

}  // namespace

int main(int argc, char** argv) {
  const std::string shot = argc > 1 ? argv[1] : "screenshot.png";
  const std::string songs = plat::Join(plat::Parent(shot).empty() ? std::string(".") : plat::Parent(shot), "songs");
  Display* xd = screendemo::StartSkinnedScreen();
  if (!xd) return 1;

  // Songs written by ffmpeg with their tags.
  plat::CreateFolders(songs).ok();
  const char* titles[] = {"Harbour Lights", "Glass Rooms", "Northern Coast", "Low Sun", "Midnight Radio"};
  const char* kinds[] = {"mp3", "ogg", "wav", "mp3", "ogg"};
  std::vector<std::string> paths;
  for (int i = 0; i < 5; ++i) {
    const std::string path = plat::Join(songs, "song" + std::to_string(i) + "." + kinds[i]);
    const std::string cmd = "ffmpeg -v error -f lavfi -i sine=frequency=" + std::to_string(300 + 60 * i) +
                            ":duration=" + std::to_string(2 + i) + " -metadata title='" + titles[i] +
                            "' -metadata artist='Quiet Engines' -metadata album='Low Sun' -y '" + path + "'";
    Check(std::system(cmd.c_str()) == 0, "ffmpeg wrote " + path);
    paths.push_back(path);
  }

  // Each run starts from an empty library.
  plat::DeleteFile(QMZ::Library::UserDataFilePath()).ok();
  QMZ::Main::XPMenu::InstallHook();
  {
    QMZ::Main::QMZ_MainFrame frame;
    Check(frame.CreateMainWindow(1) != FALSE, "the main window is made");
    frame.ShowWindow(SW_SHOW);
    QMZ::Main::QMZ_MainFrame_ContentsWnd* pane = frame.GetContentsWnd();
    Check(pane != nullptr, "the main window has its contents pane");
    if (pane) {
      auto& lib = pane->GetLibraryManager();
      for (const std::string& p : paths) lib.InsertPlaylistItem(1, p.c_str(), nullptr);
      lib.InsertPlaylist("Road Trip");
      pane->RebuildPlaylistTree();
      pane->SelectPlaylistNode(1, TRUE);
      Pump(300);
      pane->ShowPlaylist(1);
      pane->UpdateTotals();
      Check(pane->GetListRowCount() == 5, "five rows are shown: " + std::to_string(pane->GetListRowCount()));
      Check(pane->GetListText(0, 2) == "Harbour Lights", "the first row shows its title: " + pane->GetListText(0, 2));
      Check(pane->GetListText(1, 3) == "Quiet Engines", "the second row shows its artist");
      Pump(600);
      Check(plat::display::ChosenBackendName() == "sdl", "the SDL back end is in use");

      // A click on the third row through the X server selects it.
      auto& list = pane->GetListCtrl();
      CRect row;
      list.GetItemRect(2, &row, LVIR_BOUNDS);
      POINT at{row.left + 200, row.top + row.Height() / 2};
      list.ClientToScreen(&at);
      XTestFakeMotionEvent(xd, -1, at.x, at.y, 0);
      XTestFakeButtonEvent(xd, 1, True, 0);
      XTestFakeButtonEvent(xd, 1, False, 0);
      XFlush(xd);
      Pump(500);
      Check(list.GetItemSelected(2) == 1, "the clicked row is selected");
      Check(pane->GetLibraryWnd().IsTouched(), "the click marks the list as touched");
      XTestFakeMotionEvent(xd, -1, 5, 5, 0);
      XFlush(xd);
      Pump(400);

      XScreenShot s;
      s.Grab(xd);
      s.Save(shot);
      Check(s.At(at.x, at.y) == list.GetRowColor(2), "the selected row's colour: " + Hex(s.At(at.x, at.y)));
      // The playlist panel's top band is drawn.
      CRect band;
      pane->GetPlaylistTree().GetParent()->GetWindowRect(&band);
      const COLORREF top = s.At(band.left + 5, band.top + 5);
      Check(top != RGB(255, 255, 255), "the playlist panel's band shows: " + Hex(top));
    }
    frame.DestroyWindow();
  }
  QMZ::Main::XPMenu::RemoveHook();
  Pump(100);
  XCloseDisplay(xd);
  return screendemo::Finish("library_panes_demo");
}
