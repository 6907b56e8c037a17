// The skinned HTML popup dialog on a real X screen through the SDL back end:
// a page of a resource library (Latin and Korean text, a picture, a form) and
// an animated GIF playing below it, checked by screenshots of the screen and
// by a click sent through the X server.
//   html_demo <screenshot.png>
// Run it under Xvfb with QMZ_DISPLAY=sdl. The picture and the GIF are made by
// ImageMagick. It writes the screenshot, exits 0 when every check holds and
// prints each failed check otherwise.
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include "QMZ_Controls/QMZ_PictureEx.h"
#include "QMZ_Controls/QMZ_Skin_HtmlPopup.h"
#include "plat/display.h"
#include "plat/file.h"
#include "plat/framework.h"
#include "plat/html.h"
#include "plat/locations.h"
#include "plat/resource.h"
#include "plat/thread.h"
#include "plat/window.h"
// Last: Xlib defines macros (Status, ...) that would clash with our names.
#include "screen_demo.h"

namespace {

using screendemo::Check;
using screendemo::Hex;
using screendemo::ClickAt;

void Pump(int ms) { screendemo::Pump(ms, AfxPreTranslateMessage); }

constexpr UINT kGifId = 300;

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Colours near each other (the picture is a PNG, the GIF has a palette).
bool Near(COLORREF a, COLORREF b) {
  auto d = [](int x, int y) { return x > y ? x - y : y - x; };
  return d(GetRValue(a), GetRValue(b)) < 8 && d(GetGValue(a), GetGValue(b)) < 8 && d(GetBValue(a), GetBValue(b)) < 8;
}

const char* kPage = R"HTML(<html><head><meta charset="utf-8"><title>Store sign-in</title>
<style>
body { margin: 12px; font-size: 13px; color: #203040; background: #FFFFFF; }
h2 { font-size: 17px; margin: 0 0 8px 0; color: #1d4f91; }
td { padding: 2px 6px; }
</style></head>
<body>
<h2>Welcome to the music store</h2>
<p>Sign in to buy songs. 음악 상점에 오신 것을 환영합니다.</p>
<img id="pic" src="2/500" width="64" height="40" style="float:right">
<form action="login" method="post">
<table>
<tr><td>User</td><td><input type="text" id="user" name="user" value="kim"></td></tr>
<tr><td>Password</td><td><input type="password" name="pw" value="secret"></td></tr>
<tr><td></td><td><input type="checkbox" id="keep" name="keep"> Keep me signed in</td></tr>
<tr><td>Genre</td><td><select name="genre"><option>Pop</option><option selected>Rock</option></select></td></tr>
</table>
<input type="submit" value="Sign in">
</form>
</body></html>)HTML";

// The popup: its page fills the contents but for a strip at the bottom,
// where the GIF plays.
class Popup : public QMZ::Controls::QMZ_Skin_HtmlPopupDialog {
 public:
  std::atomic<int> completes{0};
  void OnDocumentComplete(IDispatch* d, LPCSTR url) override {
    QMZ_Skin_HtmlPopupDialog::OnDocumentComplete(d, url);
    ++completes;
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string shot = argc > 1 ? argv[1] : "screenshot.png";
  Display* xd = screendemo::OpenScreen();
  if (!xd) return 1;

  // A resource library with the page, its picture, a template, and the GIF.
  auto folder = plat::UniqueTempFolder("htmldemo");
  Check(folder.ok(), "a temporary folder");
  if (!folder.ok()) return 1;
  std::string lib = *folder + "/DemoLib";
  Check(plat::CreateFolders(lib + "/html").ok() && plat::CreateFolders(lib + "/bitmaps").ok(), "the library's folders");
  std::ofstream(lib + "/strings.txt") << "1240 DejaVu Sans\n";
    std::ofstream(lib + "/html/100.html") << kPage;
  Check(Run("/usr/bin/convert -size 64x40 xc:'#2E8B57' -fill '#FFD700' -draw 'rectangle 32,0 63,39' BMP3:" + lib +
            "/bitmaps/500.bmp"),
        "ImageMagick made the picture");
  std::string gif = *folder + "/anim.gif";
  Check(Run("/usr/bin/convert -delay 25 -size 48x48 xc:'#D03020' xc:'#2050D0' xc:'#30A030' -loop 0 " + gif),
        "ImageMagick made the GIF");
  auto h = plat::LoadResourceLibrary(lib);
  Check(h.ok(), "the demo library loads");
  // The English library draws the popup's frame.
  HINSTANCE eng = screendemo::UseEnglishResources();
  if (!h.ok() || !eng) return 1;

  Popup dlg;
  dlg.SetPopupRect(CRect(0, 0, 560, 440), false);
  dlg.SetNavigateURL(plat::html::ResourceUrl(*h, 100).c_str());
  Check(dlg.Create(QMZ::Controls::QMZ_Skin_Popup::c_DefaultTemplate, nullptr) != FALSE, "the popup was made");
  dlg.SetWindowPos(nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);  // a known place on the screen
  CRect contents = dlg.GetContentsRect();
  CRect view_rect(contents.left, contents.top, contents.right, contents.bottom - 60);
  dlg.GetView().MoveWindow(&view_rect, TRUE);
  QMZ::Controls::QMZ_PictureEx anim;
  anim.Create("", WS_CHILD | WS_VISIBLE, CRect(contents.right - 52, contents.bottom - 54, contents.right - 4,
                                              contents.bottom - 6),
              &dlg, kGifId);
  Check(anim.Load(gif.c_str()) != FALSE, "the GIF loads");
  Check(anim.GetFrameCount() == 3, "the GIF has three frames (" + std::to_string(anim.GetFrameCount()) + ")");
  anim.Draw();
  dlg.ShowWindow(SW_SHOW);
  std::uint64_t end = plat::GetTickCount64() + 10000;
  while (dlg.completes == 0 && plat::GetTickCount64() < end) Pump(20);
  Check(dlg.completes > 0, "the page completed");
  Pump(600);
  Check(DisplayBackendName() == "sdl", "the SDL back end is in use (got " + DisplayBackendName() + ")");

  IHTMLDocument2* doc = nullptr;
  Check(dlg.GetDHtmlDocument(&doc) == S_OK && doc, "the popup has its document");
  if (!doc) return 1;
  Check(std::string(dlg.GetTitle()) == "Store sign-in", "the page's title is the popup's (" +
                                                           std::string(dlg.GetTitle()) + ")");
  HWND browser = ::GetWindow(dlg.GetView().m_hWnd, GW_CHILD);
  Check(browser != nullptr && dlg.GetView().IsWindowVisible(), "the view shows its browser");
  auto screen_of = [&](const plat::html::Element& e, int dx, int dy) {
    RECT b = e.Box();
    POINT p{b.left + dx, b.top + dy};
    ClientToScreen(browser, &p);
    return p;
  };

  XScreenShot s;
  s.Grab(xd);
  POINT pic = screen_of(doc->All("pic"), 8, 20);
  Check(Near(s.At(pic.x, pic.y), RGB(0x2E, 0x8B, 0x57)), "the picture's green half: " + Hex(s.At(pic.x, pic.y)));
  pic = screen_of(doc->All("pic"), 56, 20);
  Check(Near(s.At(pic.x, pic.y), RGB(0xFF, 0xD7, 0x00)), "the picture's gold half: " + Hex(s.At(pic.x, pic.y)));
  POINT field = screen_of(doc->All("user"), 100, 8);
  Check(s.At(field.x, field.y) == GetSysColor(COLOR_WINDOW), "the text field's inside: " + Hex(s.At(field.x, field.y)));
  POINT body = screen_of(doc->Body(), 4, 4);
  Check(s.At(body.x, body.y) == RGB(255, 255, 255), "the page's white body: " + Hex(s.At(body.x, body.y)));
  CRect wr;
  dlg.GetWindowRect(&wr);
  POINT outside{wr.left - 4, wr.top + 40};
  Check(s.At(outside.x, outside.y) == RGB(0, 0, 0), "outside the popup: " + Hex(s.At(outside.x, outside.y)));
  // The GIF plays: its colour is one of its frames' and changes.
  POINT g{contents.right - 28, contents.bottom - 30};
  ClientToScreen(dlg.m_hWnd, &g);
  const COLORREF frames[3] = {RGB(0xD0, 0x30, 0x20), RGB(0x20, 0x50, 0xD0), RGB(0x30, 0xA0, 0x30)};
  auto frame_of = [&](COLORREF c) {
    for (int i = 0; i < 3; ++i)
      if (Near(c, frames[i])) return i;
    return -1;
  };
  int first = frame_of(s.At(g.x, g.y));
  Check(first >= 0, "the GIF shows a frame: " + Hex(s.At(g.x, g.y)));
  int other = first;
  for (int i = 0; i < 20 && other == first; ++i) {
    Pump(60);
    XScreenShot later;
    later.Grab(xd);
    other = frame_of(later.At(g.x, g.y));
  }
  Check(other >= 0 && other != first, "the GIF moved on to another frame");

  // A click through the X server checks the box.
  bool checked = true;
  doc->All("keep").GetChecked(&checked);
  Check(!checked, "the box starts unchecked");
  POINT box = screen_of(doc->All("keep"), 6, 6);
  ClickAt(xd, box);
  Pump(400);
  doc->All("keep").GetChecked(&checked);
  Check(checked, "a click through the X server checked the box");
  XTestFakeMotionEvent(xd, -1, wr.right + 100, wr.bottom + 100, 0);
  XFlush(xd);
  Pump(200);

  s.Grab(xd);
  Check(s.Save(shot), "the screenshot is saved");
  anim.Stop();
  dlg.DestroyWindow();
  Pump(100);
  plat::SetResourceHandle(nullptr);
  plat::FreeResourceLibrary(*h);
  plat::FreeResourceLibrary(eng);
  XCloseDisplay(xd);
  return screendemo::Finish("html_demo");
}
