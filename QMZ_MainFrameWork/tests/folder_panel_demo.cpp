// The folder panel on a real X screen through the SDL back end, over a tree
// of folders the demo makes (a home with user folders, a mounted stick, a
// CD drive with a disc and one without): the header, the tree with the
// computer open, a click on a node through the X server, the context menu
// of folder operations, and the question before a folder goes to the trash
// (answered No through the X server: the folder stays), and a copy under
// the progress dialog.
//   folder_panel_demo <screenshot.png>
// Run it under Xvfb with QMZ_DISPLAY=sdl. It writes <name>.png (the panel),
// <name>-menu.png, <name>-delete.png and <name>-progress.png, exits 0 when every check holds and
// prints each failed check otherwise.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "QMZ_FolderOperation.h"
#include "QMZ_TREEDLG.h"
#include "plat/display.h"
#include "plat/file.h"
#include "plat/path.h"
#include "plat/resource.h"
#include "plat/thread.h"
// Last: Xlib defines macros (Status, ...) that would clash with our names.
#include "screen_demo.h"
#include <X11/keysym.h>

namespace {

using screendemo::Check;
using screendemo::Hex;

Display* g_x = nullptr;
std::string g_base;

void Pump(int ms) { screendemo::Pump(ms, &AfxPreTranslateMessage); }

// Press and release go out together: a press may start a modal wait (drag
// detection) that only the release ends.
void ClickAt(POINT p, int button = 1) {
  XTestFakeMotionEvent(g_x, -1, p.x, p.y, 0);
  XFlush(g_x);
  Pump(80);
  XTestFakeButtonEvent(g_x, static_cast<unsigned>(button), True, 0);
  XTestFakeButtonEvent(g_x, static_cast<unsigned>(button), False, 30);
  XFlush(g_x);
}

void TypeKey(KeySym key) { screendemo::TypeKey(g_x, key); }

bool MakeTree(const std::string& root) {
  for (const char* d : {"home/Desktop/Projects", "home/Documents", "home/Music/Albums/Live", "home/Music/Singles",
                        "home/Pictures", "home/.config", "home/.hidden", "media/STICK/songs", "cd/Audio/Extras",
                        "images/E", "images/F"})
    if (!plat::CreateFolders(plat::Join(root, d))) return false;
  if (::symlink("../Music/Albums", plat::Join(root, "home/Desktop/Albums link").c_str()) != 0) return false;
  if (!plat::WriteFileAtomic(plat::Join(root, "home/.config/user-dirs.dirs"),
                             "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
                             "XDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_PICTURES_DIR=\"$HOME/Pictures\"\n"))
    return false;
  if (!plat::WriteFileAtomic(plat::Join(root, "mounts"), "/dev/sdz1 " + plat::Join(root, "media/STICK") +
                                                             " vfat rw 0 0\n" + plat::Join(root, "images/E") + " " +
                                                             plat::Join(root, "cd/Audio") + " iso9660 ro 0 0\n"))
    return false;
  ::setenv("HOME", plat::Join(root, "home").c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("XDG_DATA_HOME", plat::Join(root, "home/.local/share").c_str(), 1);
  ::setenv("QMZ_MOUNTS", plat::Join(root, "mounts").c_str(), 1);
  ::setenv("QMZ_MOUNT_ROOTS", plat::Join(root, "media").c_str(), 1);
  ::setenv("QMZ_CD_BACKEND", "image", 1);
  ::setenv("QMZ_CD_IMAGE", (plat::Join(root, "images/E") + ":" + plat::Join(root, "images/F")).c_str(), 1);
  ::setenv("QMZ_CD_FIRST_LETTER", "E", 1);
  return true;
}

HTREEITEM Child(QMZ::Main::QMZ_ShellTreeCtrl& tree, HTREEITEM parent, const std::string& text) {
  for (HTREEITEM c = tree.GetChildItem(parent); c; c = tree.GetNextSiblingItem(c))
    if (std::string(tree.GetItemText(c)) == text) return c;
  return nullptr;
}

POINT LabelOf(QMZ::Main::QMZ_ShellTreeCtrl& tree, HTREEITEM node) {
  CRect r;
  tree.GetItemRect(node, &r, TRUE);
  POINT p{r.left + 8, (r.top + r.bottom) / 2};
  tree.ClientToScreen(&p);
  return p;
}

// While the context menu is up: its picture, then Escape closes it.
void PictureMenu(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  XScreenShot s;
  s.Grab(g_x);
  s.Save(g_base + "-menu.png");
  TypeKey(XK_Escape);
}

// Our windows, with each step of the operation slowed so that its progress
// dialog stays up long enough to be pictured.
class SlowUi : public QMZ::Main::QMZ_FolderOpWindowUi {
 public:
  using QMZ_FolderOpWindowUi::QMZ_FolderOpWindowUi;
  plat::Result<void> RunWithProgress(const std::string& title, bool show, const QMZ::Main::QMZ_FolderOpJob& job) override {
    return QMZ_FolderOpWindowUi::RunWithProgress(title, show, [&](const QMZ::Main::QMZ_FolderOpProgress& progress) {
      return job([&](const plat::FileOpProgress& p) {
        plat::Sleep(60);
        return progress(p);
      });
    });
  }
};

void PictureProgress(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  XScreenShot s;
  s.Grab(g_x);
  s.Save(g_base + "-progress.png");
}

// While the delete question is up: its picture, then No through the keyboard.
void AnswerDeleteQuestion(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  XScreenShot s;
  s.Grab(g_x);
  s.Save(g_base + "-delete.png");
  TypeKey(XK_Escape);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string shot = argc > 1 ? argv[1] : "screenshot.png";
  g_base = shot.substr(0, shot.rfind('.'));
  auto root = plat::UniqueTempFolder("folderdemo");
  if (!root || !MakeTree(*root)) {
    std::printf("FAILED: the demo's tree of folders\n");
    return 1;
  }
  g_x = screendemo::StartSkinnedScreen();
  if (!g_x) return 1;

  using namespace QMZ::Main;
  WNDCLASSEX wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ::DefWindowProc;
  wc.lpszClassName = "QmzFolderDemoHost";
  ::RegisterClassEx(&wc);
  CWnd host;
  Check(host.CreateEx(0, "QmzFolderDemoHost", "Folders", WS_POPUP | WS_VISIBLE, 30, 30, 260, 520, nullptr, nullptr),
        "the host window was made");
  QMZ_TREEDLG panel;
  Check(panel.Create(&host, 1, false), "the folder panel was made");
  if (screendemo::g_failures) return 1;
  panel.MoveWindow(0, 0, 260, 520);
  QMZ_ShellTreeCtrl& tree = panel.GetTree();
  HTREEITEM desktop = tree.GetRootItem();
  HTREEITEM computer = Child(tree, desktop, "Computer");
  Check(computer != nullptr, "the desktop lists the computer");
  if (computer) tree.Expand(computer, TVE_EXPAND);
  HTREEITEM music = Child(tree, desktop, "Music");
  if (music) tree.Expand(music, TVE_EXPAND);
  Pump(600);
  Check(plat::DisplayBackendName() == "sdl", "the SDL back end is in use (got " + plat::DisplayBackendName() + ")");

  // A click on "Albums" through the X server selects it.
  HTREEITEM albums = music ? Child(tree, music, "Albums") : nullptr;
  Check(albums != nullptr, "Music lists Albums");
  if (albums) {
    ClickAt(LabelOf(tree, albums));
    Pump(400);
    Check(tree.GetSelectedItem() == albums, "the click selected Albums");
    Check(panel.GetSelectedFolderPath() == plat::Join(*root, "home/Music/Albums"),
          "the selected path is Albums's, not \"" + panel.GetSelectedFolderPath() + "\"");
  }
  XScreenShot s;
  s.Grab(g_x);
  s.Save(shot);
  RECT pr;
  panel.GetWindowRect(&pr);
  const COLORREF band = s.At(pr.left + 200, pr.top + 3);
  Check(band != RGB(0xFF, 0xFF, 0xFF) && band != RGB(0, 0, 0), "the header's top band shows (" + Hex(band) + ")");
  RECT tr;
  tree.GetWindowRect(&tr);
  Check(tr.top - pr.top == 51, "the tree starts 51 pixels down");
  Check(s.At(tr.left + 150, tr.bottom - 40) == RGB(0xFF, 0xFF, 0xFF), "the tree's background is white");

  // The context menu of a folder: shown, pictured, closed.
  HTREEITEM singles = music ? Child(tree, music, "Singles") : nullptr;
  if (singles) {
    ::SetTimer(nullptr, 0, 700, &PictureMenu);
    ClickAt(LabelOf(tree, singles), 3);
    Pump(1500);
    Check(tree.GetSelectedItem() == singles, "the right click selected Singles");
    Check(access((g_base + "-menu.png").c_str(), F_OK) == 0, "the menu was pictured");
  }

  // The question before the trash, answered No: the folder stays.
  const std::string doomed = plat::Join(*root, "home/Music/Singles");
  ::SetTimer(nullptr, 0, 700, &AnswerDeleteQuestion);
  const BOOL aborted = panel.RunShellOperation(&host, QMZ_FO_DELETE, QMZ_FOF_ALLOWUNDO | QMZ_FOF_RENAMEONCOLLISION,
                                               doomed, "", "");
  Pump(300);
  Check(aborted == TRUE, "No declined the delete");
  Check(plat::DirectoryExists(doomed), "the folder is still there");
  Check(access((g_base + "-delete.png").c_str(), F_OK) == 0, "the question was pictured");

  // A copy under the progress dialog, pictured while it runs.
  for (int i = 0; i < 30; ++i)
    (void)plat::WriteFileAtomic(plat::Join(*root, "home/Music/Albums/Live/song" + std::to_string(i) + ".mp3"),
                                std::string(4096, 'x'));
  SlowUi slow(&host);
  panel.SetOperationUi(&slow);
  if (albums) tree.SelectItem(albums);
  ::SetTimer(nullptr, 0, 900, &PictureProgress);
  const BOOL copyAborted = panel.RunShellOperation(&host, QMZ_FO_COPY, 0, plat::Join(*root, "home/Music/Albums/Live"),
                                                   plat::Join(*root, "home/Music/Singles"), "");
  Pump(300);
  Check(copyAborted == FALSE, "the copy ran to its end");
  Check(plat::FileExists(plat::Join(*root, "home/Music/Singles/Live/song29.mp3")), "the copy is complete");
  Check(access((g_base + "-progress.png").c_str(), F_OK) == 0, "the progress was pictured");
  panel.SetOperationUi(nullptr);

  panel.DestroyWindow();
  host.DestroyWindow();
  Pump(100);
  XCloseDisplay(g_x);
  (void)plat::DeleteFolderTree(*root);
  return screendemo::Finish("folder_panel_demo");
}
