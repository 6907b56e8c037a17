// The tag editor on a real X screen through the SDL back end: a new title is
// typed into the title field and OK is clicked, both through the X server;
// the file then holds the new title and every other tag as before, as other
// programs read them (the dump of media_fixture.py before and after).
//   tagedit_xvfb <song.mp3> <dump before> <media_fixture.py> <screenshot.png>
// Run it under Xvfb with QMZ_DISPLAY=sdl; exits 0 when every check holds and
// prints each failed check otherwise.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "QMZ_Library/QMZ_Dialog_FileID3Edit.h"
#include "QMZ_Media/QMZ_Media.h"
#include "plat/display.h"
#include "plat/framework.h"
#include "plat/resource.h"
#include "plat/thread.h"
#include "plat/window.h"
// Last: Xlib defines macros (Status, ...) that would clash with our names.
#include "screen_demo.h"
#include <X11/keysym.h>

namespace {

using QMZ::Dialog::QMZ_Dialog_FileID3Edit;

using screendemo::Check;
using screendemo::WaitFor;

void ClickAt(Display* d, int x, int y) { screendemo::ClickAt(d, POINT{x, y}); }

void Key(Display* d, KeySym sym, bool shift = false) {
  const KeyCode shiftCode = XKeysymToKeycode(d, XK_Shift_L), code = XKeysymToKeycode(d, sym);
  if (shift) XTestFakeKeyEvent(d, shiftCode, True, 0);
  XTestFakeKeyEvent(d, code, True, 0);
  XTestFakeKeyEvent(d, code, False, 0);
  if (shift) XTestFakeKeyEvent(d, shiftCode, False, 0);
  XFlush(d);
  plat::Sleep(15);
}

void TypeText(Display* d, const std::string& text) {
  for (char c : text) {
    if (c == ' ') Key(d, XK_space);
    else if (c >= 'A' && c <= 'Z') Key(d, XK_a + (c - 'A'), true);
    else Key(d, static_cast<KeySym>(c));
  }
}

// The lines of a dump but those about the title (its frames, the ID3v1 tag).
std::vector<std::string> OtherLines(std::istream& in) {
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    std::string lower = line.substr(0, line.find('\t'));
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.find("title") != std::string::npos || lower.find("tit2") != std::string::npos || lower == "id3v1") continue;
    out.push_back(line);
  }
  return out;
}

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

RECT ScreenRect(HWND w) {
  RECT r{};
  ::GetWindowRect(w, &r);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string song = argv[1], beforeDump = argv[2], dumpScript = argv[3], shot = argv[4];
  const std::string typed = "Typed On Screen";
  Display* xd = screendemo::StartSkinnedScreen();
  if (!xd) return 1;

  QMZ_Dialog_FileID3Edit dialog;
  Check(dialog.SetFile(song.c_str()) == 1, "the song's tags are read");
  std::atomic<bool> clicked{false};
  std::thread user([&] {
    HWND dlg = nullptr;
    Check(WaitFor(
              [&] {
                HWND w = ::GetForegroundWindow();
                if (w && ::IsWindowVisible(w) && CWnd::FromHandlePermanent(w) == &dialog) dlg = w;
                return dlg != nullptr;
              },
              20000),
          "the tag editor shows");
    if (!dlg) return;
    ::SetWindowPos(dlg, nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    plat::Sleep(500);
    HWND title = ::GetDlgItem(dlg, QMZ_Dialog_FileID3Edit::IDC_TITLE);
    const std::string old = ::GetWindowTextString(title);
    Check(old == "Old Title", "the title field shows the file's title (" + old + ")");
    // Into the title field, to its end, the old text away, the new one in.
    const RECT t = ScreenRect(title);
    ClickAt(xd, (t.left + t.right) / 2, (t.top + t.bottom) / 2);
    plat::Sleep(200);
    Key(xd, XK_End);
    for (size_t i = 0; i < old.size(); ++i) Key(xd, XK_BackSpace);
    TypeText(xd, typed);
    Check(WaitFor([&] { return ::GetWindowTextString(title) == typed; }, 5000),
          "the typed title shows (" + ::GetWindowTextString(title) + ")");
    plat::Sleep(300);
    XScreenShot s;
    s.Grab(xd);
    s.Save(shot);
    const RECT frame = ScreenRect(dlg);
    Check(s.At(frame.left + 4, frame.top + 20) != s.At(frame.left + 40, frame.top + 90),
          "the frame is drawn apart from the contents");
    const RECT ok = ScreenRect(::GetDlgItem(dlg, IDOK));
    ClickAt(xd, (ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
    clicked = true;
    Check(WaitFor([&] { return !::IsWindow(dlg); }, 10000), "OK closes the editor");
  });
  const INT_PTR result = dialog.DoModal();
  user.join();
  Check(clicked.load(), "OK was clicked");
  Check(result == 1025, "the editor ends with 1025 (got " + std::to_string(result) + ")");
  Check(dialog.UpdateFile(static_cast<int>(result)) == 1, "the tags are written");
  HRESULT hr = S_OK;
  std::unique_ptr<QMZ::Media::QMZ_Media> item(QMZ::Media::QMZ_Media::Instance(song.c_str(), true, &hr));
  Check(item && item->get_Title() == typed, "the file holds the typed title");
  // Everything else as other programs read it: as before.
  std::string after;
  if (FILE* p = ::popen(("/usr/bin/python3 " + Quoted(dumpScript) + " dump " + Quoted(song)).c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) after.append(buf, n);
    Check(::pclose(p) == 0, "the song is read back by the other programs");
  }
  std::ifstream beforeIn(beforeDump);
  std::istringstream afterIn(after);
  const std::vector<std::string> restBefore = OtherLines(beforeIn), restAfter = OtherLines(afterIn);
  Check(restBefore.size() > 20, "the dump before holds the song's tags");
  Check(restBefore == restAfter, "every other tag, picture, lyric and the audio stay as they were");
  Check(after.find("ffprobe:format:title\tTyped On Screen\n") != std::string::npos, "other programs read the new title");
  Check(plat::display::ChosenBackendName() == "sdl", "the SDL back end is in use");
  return screendemo::Finish("tagedit_xvfb");
}
