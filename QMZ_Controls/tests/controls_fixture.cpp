#include "controls_fixture.h"
#include <unistd.h>
#include <filesystem>
#include "plat/gdi_surface.h"
#include "plat/resource.h"
#include "plat/thread.h"
#include "plat/window_input.h"

namespace ctltest {

bool LoadEnglish() {
  static bool loaded = [] {
    auto eng = plat::LoadResourceLibrary("QMZ_DllEng.dll");
    if (!eng) return false;
    plat::SetResourceHandle(*eng);
    return true;
  }();
  return loaded;
}

std::string TempFolder() {
  static std::string dir = [] {
    std::string d = std::filesystem::temp_directory_path() / ("qmzctl" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
  std::uint64_t end = plat::GetTickCount64() + ms;
  MSG m;
  for (;;) {
    while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (!AfxPreTranslateMessage(&m)) {
        ::TranslateMessage(&m);
        ::DispatchMessage(&m);
      }
      if (done()) return true;
    }
    if (done()) return true;
    if (plat::GetTickCount64() >= end) return false;
    plat::WaitForMessage(10);
  }
}

void Pump() {
  MSG m;
  while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (!AfxPreTranslateMessage(&m)) {
      ::TranslateMessage(&m);
      ::DispatchMessage(&m);
    }
  }
  CWnd::DeleteTempMap();
}

Host::Host(int x, int y, int w, int h, COLORREF background) : brush_(CreateSolidBrush(background)) {
  CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS, nullptr, brush_), "host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, x, y,
           w, h, nullptr, nullptr);
}

Host::~Host() {
  DestroyWindow();
  DeleteObject(brush_);
}

LRESULT Host::WindowProc(UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_COMMAND || message >= WM_USER) log.push_back({message, wp, lp});
  return CWnd::WindowProc(message, wp, lp);
}

std::vector<int> Host::Codes(int id) const {
  std::vector<int> out;
  for (const Logged& l : log)
    if (l.msg == WM_COMMAND && LOWORD(l.wp) == id) out.push_back(HIWORD(l.wp));
  return out;
}

std::vector<Logged> Host::Of(UINT msg) const {
  std::vector<Logged> out;
  for (const Logged& l : log)
    if (l.msg == msg) out.push_back(l);
  return out;
}

COLORREF ColorAt(HWND w, int x, int y) {
  HWND root = ::GetAncestor(w, GA_ROOT);
  POINT p{x, y};
  ::MapWindowPoints(w, root, &p, 1);
  return plat::gdi::BitmapPixel(::GetWindowSurface(root), p.x, p.y);
}

POINT ScreenOf(HWND w, int x, int y) {
  POINT p{x, y};
  ::ClientToScreen(w, &p);
  return p;
}

void MoveTo(HWND w, int x, int y) {
  plat::input::MouseMove(ScreenOf(w, x, y));
  Pump();
}

void Press(HWND w, int x, int y) {
  plat::input::MouseMove(ScreenOf(w, x, y));
  plat::input::MouseButton(0, true, ScreenOf(w, x, y));
  Pump();
}

void Release(HWND w, int x, int y) {
  plat::input::MouseButton(0, false, ScreenOf(w, x, y));
  Pump();
}

void Click(HWND w, int x, int y) {
  plat::input::Click(ScreenOf(w, x, y));
  Pump();
}

void DoubleClick(HWND w, int x, int y) {
  plat::input::Click(ScreenOf(w, x, y));
  plat::input::Click(ScreenOf(w, x, y));
  Pump();
}

std::string WriteStrip(const std::string& name, int cw, int ch, const std::vector<COLORREF>& cells,
                       bool side_by_side) {
  const int n = static_cast<int>(cells.size());
  const int w = side_by_side ? cw * n : cw, h = side_by_side ? ch : ch * n;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateBitmap(w, h, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  for (int i = 0; i < n; ++i) {
    RECT r = side_by_side ? RECT{i * cw, 0, (i + 1) * cw, ch} : RECT{0, i * ch, cw, (i + 1) * ch};
    HBRUSH b = CreateSolidBrush(cells[static_cast<std::size_t>(i)]);
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  std::string path = TempFolder() + "/" + name + ".bmp";
  EXPECT_TRUE(plat::gdi::SaveBitmapBmp(bm, path).ok());
  DeleteObject(bm);
  return path;
}

}  // namespace ctltest
