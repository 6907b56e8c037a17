// The skinned popup dialog with every control, then a message box over it,
// on a real X screen through the SDL back end, checked by screenshots.
//   controls_demo <screenshot.png>
// Run it under Xvfb (black root window) with QMZ_DISPLAY=sdl. It writes
// <name>-popup.png and <name>-msgbox.png, exits 0 when every check holds
// and prints each failed check otherwise.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include "QMZ_Controls/QMZ_MessageBox.h"
#include "demo_popup.h"
#include "plat/display.h"
#include "plat/gdi.h"
#include "plat/gdi_surface.h"
#include "plat/resource.h"
#include "plat/thread.h"
#include "plat/window.h"
// Last: Xlib defines macros (Status, ...) that would clash with our names.
#include "screen_demo.h"

namespace {

using screendemo::Check;
using screendemo::Hex;

void Pump(int ms) { screendemo::Pump(ms, AfxPreTranslateMessage); }

using QMZ::Controls::QMZ_MessageBox;
using Shot = XScreenShot;

constexpr int kX = 60, kY = 40;  // where the popup shows

// The window on the screen is what the window layer drew: every pixel of
// its region matches its surface, every pixel of its rectangle outside the
// region shows what was behind it (the behind shot), and nothing on the
// screen is the key colour.
void CheckShown(const Shot& s, const Shot& behind, HWND w, const std::string& name) {
  RECT r{};
  GetWindowRect(w, &r);
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  const bool shaped = GetWindowRgn(w, rgn) != 0;  // ERROR is 0
  Check(shaped, name + " has a window region");
  HBITMAP surface = GetWindowSurface(w);
  int differ = 0, outside_shown = 0, inside = 0, cut = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const COLORREF got = s.At(x, y);
      if (!shaped || PtInRegion(rgn, x - r.left, y - r.top)) {
        ++inside;
        if (got != plat::gdi::BitmapPixel(surface, x - r.left, y - r.top) && differ++ < 3)
          Check(false, name + " at " + std::to_string(x) + "," + std::to_string(y) + " shows " + Hex(got) +
                           ", drawn " + Hex(plat::gdi::BitmapPixel(surface, x - r.left, y - r.top)));
      } else {
        ++cut;
        if (got != behind.At(x, y) && outside_shown++ < 3)
          Check(false, name + " at " + std::to_string(x) + "," + std::to_string(y) + " outside its region shows " +
                           Hex(got) + ", behind it is " + Hex(behind.At(x, y)));
      }
    }
  DeleteObject(rgn);
  Check(differ == 0, name + ": " + std::to_string(differ) + " of " + std::to_string(inside) + " pixels differ");
  Check(cut > 0, name + ": the frame's corners are cut away");
  Check(outside_shown == 0, name + ": " + std::to_string(outside_shown) + " pixels outside the region hide what is behind");
  int magenta = 0;
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x)
      if (s.At(x, y) == RGB(255, 0, 255)) ++magenta;
  Check(magenta == 0, name + ": " + std::to_string(magenta) + " magenta pixels on the screen");
}

// Text pixels inside a control: clearly darker than the light faces, away
// from its edges.
int InkIn(const Shot& s, HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  int ink = 0;
  for (int y = r.top + 3; y < r.bottom - 3; ++y)
    for (int x = r.left + 4; x < r.right - 4; ++x) {
      const COLORREF c = s.At(x, y);
      if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 150) ++ink;
    }
  return ink;
}

HWND FindBox(DWORD tid, HWND besides) {
  struct Find {
    HWND besides;
    HWND found = nullptr;
  } f{besides};
  EnumThreadWindows(
      tid,
      [](HWND h, LPARAM lp) -> BOOL {
        auto* f = reinterpret_cast<Find*>(lp);
        char cls[16] = {};
        GetClassName(h, cls, sizeof cls);
        if (h != f->besides && std::string(cls) == "#32770" && IsWindowVisible(h)) {
          f->found = h;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&f));
  return f.found;
}

}  // namespace

int main(int argc, char** argv) {
  std::string shot = argc > 1 ? argv[1] : "screenshot.png";
  std::string base = shot.substr(0, shot.rfind('.'));
  Display* xd = screendemo::OpenScreen();
  if (!xd) return 1;
  HINSTANCE eng = screendemo::UseEnglishResources();
  if (!eng) return 1;
  const char* tmp = std::getenv("QMZ_TEMP_DIR");
  std::string pictures = (tmp && *tmp) ? tmp : "/tmp";
  std::filesystem::create_directories(pictures);
  demo::WritePictures(pictures);

  Shot empty;
  empty.Grab(xd);
  demo::DemoPopup popup(pictures);
  Check(popup.Create(4200, nullptr) != FALSE, "the popup dialog was made");
  if (!popup.m_hWnd) return 1;
  popup.SetWindowPos(nullptr, kX, kY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  popup.ShowWindow(SW_SHOW);
  Pump(800);
  Check(DisplayBackendName() == "sdl", "the SDL back end is in use (got " + DisplayBackendName() + ")");

  Shot s;
  s.Grab(xd);
  s.Save(base + "-popup.png");
  CheckShown(s, empty, popup.m_hWnd, "the popup");
  for (UINT id = 1010; id < 1015; ++id)
    Check(InkIn(s, popup.GetDlgItem(id)->m_hWnd) > 10, "the Korean caption of button " + std::to_string(id) + " shows");
  RECT bar{};
  popup.GetDlgItem(demo::DemoPopup::kSkinProgress)->GetWindowRect(&bar);
  const COLORREF lit = s.At(bar.left + 5, bar.top + 7), unlit = s.At(bar.right - 10, bar.top + 7);
  Check(GetBValue(lit) > GetRValue(lit) + 60, "a lit element of the progress bar is blue (" + Hex(lit) + ")");
  Check(unlit == RGB(0xE4, 0xE8, 0xEE), "an unlit element shows the track (" + Hex(unlit) + ")");

  // The message box, modal over the popup; another thread takes its
  // screenshot and presses No through the X server.
  const DWORD me = plat::GetCurrentThreadId();
  std::atomic<bool> finished{false};
  std::thread hand([&] {
    Display* d = XOpenDisplay(nullptr);
    HWND box = nullptr;
    std::uint64_t end = plat::GetTickCount64() + 5000;
    while (!(box = FindBox(me, popup.m_hWnd)) && plat::GetTickCount64() < end) plat::Sleep(10);
    Check(box != nullptr, "the message box shows");
    if (box && d) {
      plat::Sleep(600);
      Shot m;
      m.Grab(d);
      m.Save(base + "-msgbox.png");
      CheckShown(m, s, box, "the message box");
      RECT r{};
      GetWindowRect(box, &r);
      Check(r.bottom - r.top == 2 * 23 + 134, "the box is 180 pixels high (two lines)");
      HWND no = GetDlgItem(box, 7);
      Check(no && IsWindowVisible(no) && IsWindowVisible(GetDlgItem(box, 6)), "Yes and No show");
      Check(no && InkIn(m, no) > 10 && InkIn(m, GetDlgItem(box, 6)) > 10, "the buttons' captions show");
      RECT b{};
      GetWindowRect(no, &b);
      XTestFakeMotionEvent(d, -1, (b.left + b.right) / 2, (b.top + b.bottom) / 2, 0);
      XFlush(d);
      plat::Sleep(200);
      XTestFakeButtonEvent(d, 1, True, 0);
      XTestFakeButtonEvent(d, 1, False, 0);
      XFlush(d);
    }
    if (d) XCloseDisplay(d);
    finished = true;
  });
  const UINT answer = QMZ_MessageBox::Show(&popup, "앨범 정보를 인터넷에서 찾을까요?\r\nLook the album up on the Internet?",
                                           "Album information — 앨범 정보", 8004, 0);
  std::uint64_t end = plat::GetTickCount64() + 10000;
  while (!finished && plat::GetTickCount64() < end) Pump(20);
  hand.join();
  Check(answer == 7, "pressing No answered 7 (got " + std::to_string(answer) + ")");

  popup.DestroyWindow();
  Pump(100);
  plat::SetResourceHandle(nullptr);
  plat::FreeResourceLibrary(eng);
  XCloseDisplay(xd);
  return screendemo::Finish("controls_demo");
}
