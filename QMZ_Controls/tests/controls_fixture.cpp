/*
 * Drives framework windows from a test, then reads back what they reported and what they painted.
 * Scripted input goes in at a client point turned into a screen point, and a pump on the calling
 * thread then lets the windows handle it, so a test can look at Host's log or at pixels right
 * after the call. Modal dialogs block that thread, so Answerer finds and answers them from a
 * second one. Pictures made for controls and renders for golden comparison share one temporary
 * folder per process.
 */
#include "controls_fixture.h"
#include <png.h>
#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include "plat/gdi_surface.h"
#include "plat/resource.h"
#include "plat/thread.h"
#include "plat/window_input.h"

namespace ctltest {

bool LoadEnglish() {
  // Loaded once and kept; made current at every call, as tests of other
  // libraries put the resource handle back to none when they end.
  static HINSTANCE english = [] {
    auto eng = plat::LoadResourceLibrary("QMZ_DllEng.dll");
    // A failed load is kept as a null handle as well, so later calls answer false without trying
    // again.
    return eng ? *eng : HINSTANCE{};
  }();
  if (!english) return false;
  plat::SetResourceHandle(english);
  return true;
}

std::string TempFolder() {
  static std::string dir = [] {
    // The process id keeps test programs that run side by side out of each other's files.
    std::string d = std::filesystem::temp_directory_path() / ("qmzctl" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// done() is asked after every dispatched message, so pumping stops at once and leaves later
// messages queued. It is asked again when the queue is empty, for conditions that another thread
// or the clock makes true. The deadline is looked at after that, so even ms = 0 handles what is
// waiting and asks once.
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
  // Frees the temporary CWnd objects the framework made for bare handles, as MFC does when idle. A
  // pointer from FromHandle or GetDlgItem to such an object must not be kept across a Pump.
  CWnd::DeleteTempMap();
}

// The brush is made in the initializer list because the window class registered in the body paints
// with it.
Host::Host(int x, int y, int w, int h, COLORREF background) : brush_(CreateSolidBrush(background)) {
  CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS, nullptr, brush_), "host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, x, y,
           w, h, nullptr, nullptr);
}

Host::~Host() {
  // The window goes first, while its background brush still exists and messages sent during
  // destruction still reach Host's WindowProc.
  DestroyWindow();
  DeleteObject(brush_);
}

LRESULT Host::WindowProc(UINT message, WPARAM wp, LPARAM lp) {
  // Logged before the base class handles it, so the order is that of arrival. The lParam is stored
  // as it came: a pointer in it may be dead by the time a test reads the log. WM_NOTIFY lies below
  // WM_USER and is not logged.
  if (message == WM_COMMAND || message >= WM_USER) log.push_back({message, wp, lp});
  return CWnd::WindowProc(message, wp, lp);
}

std::vector<int> Host::Codes(int id) const {
  std::vector<int> out;
  // WM_COMMAND packs the control id in the low word and the code in the high word: a wParam of
  // 0x00030005 gives code 3 for id 5.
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
  // The point is in the root's client coordinates, which match its surface when the root has no
  // frame, as with Host's WS_POPUP window.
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
  // The move comes first so that the control has seen the pointer arrive before the button goes
  // down.
  plat::input::MouseMove(ScreenOf(w, x, y));
  plat::input::MouseButton(0, true, ScreenOf(w, x, y));
  Pump();
}

void Release(HWND w, int x, int y) {
  // No move is made here: to end a drag somewhere else, call MoveTo before this.
  plat::input::MouseButton(0, false, ScreenOf(w, x, y));
  Pump();
}

void Click(HWND w, int x, int y) {
  plat::input::Click(ScreenOf(w, x, y));
  Pump();
}

void DoubleClick(HWND w, int x, int y) {
  // Nothing is pumped between the two clicks, so handling the first cannot push the second past
  // the double-click time.
  plat::input::Click(ScreenOf(w, x, y));
  plat::input::Click(ScreenOf(w, x, y));
  Pump();
}

std::string WriteStrip(const std::string& name, int cw, int ch, const std::vector<COLORREF>& cells,
                       bool side_by_side) {
  const int n = static_cast<int>(cells.size());
  // Three cells of 10 x 20 make a 30 x 20 picture side by side, with cell 1 in columns 10 to 19,
  // or a 10 x 60 one stacked.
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
  // The bitmap is taken out of the DC before it is saved and deleted, since GDI does not delete a
  // selected bitmap.
  SelectObject(dc, old);
  DeleteDC(dc);
  std::string path = TempFolder() + "/" + name + ".bmp";
  EXPECT_TRUE(plat::gdi::SaveBitmapBmp(bm, path).ok());
  DeleteObject(bm);
  return path;
}

}  // namespace ctltest


namespace ctltest {

namespace {
struct FindDialog {
  HWND found = nullptr;
};
BOOL FindDialogProc(HWND h, LPARAM lp) {
  auto* f = reinterpret_cast<FindDialog*>(lp);
  char cls[32] = {};
  ::GetClassName(h, cls, sizeof cls);
  // "#32770" is the system's dialog class. A dialog still hidden is passed over, so the caller
  // gets one that is already shown.
  if (std::string(cls) == "#32770" && ::IsWindowVisible(h)) {
    f->found = h;
    return FALSE;
  }
  return TRUE;
}
}  // namespace

HWND WaitForDialog(DWORD tid, DWORD ms) {
  // Polls without pumping, so it must run on a thread other than the dialog's. With ms = 0 it
  // gives up before looking.
  std::uint64_t end = plat::GetTickCount64() + ms;
  while (plat::GetTickCount64() < end) {
    FindDialog f;
    ::EnumThreadWindows(tid, &FindDialogProc, reinterpret_cast<LPARAM>(&f));
    if (f.found) return f.found;
    plat::Sleep(5);
  }
  return nullptr;
}

Answerer::Answerer(DWORD tid, std::function<void(HWND)> action) {
  // Started in the body because found_ is declared after thread_: from the initializer list, the
  // thread could set found_ before its initializer put it back to false.
  thread_.Create(
      [this, tid, action] {
        HWND dlg = WaitForDialog(tid);
        // Set before the action, which may close the dialog and let the test thread go on. The
        // action runs on this thread, not on the dialog's.
        found_ = dlg != nullptr;
        if (dlg) {
          plat::Sleep(30);  // the box settles (first paint) before it is used
          action(dlg);
        }
        return DWORD{0};
      },
      false);
}

// The thread uses this object, so it has to end first. The wait is longer than the 5000 ms search
// for a dialog.
Answerer::~Answerer() { thread_.Wait(10000); }

std::string CheckPicture(bool option, bool checked, bool disabled) {
  const int n = 13;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateBitmap(n, n, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  const COLORREF edge = disabled ? RGB(0xB4, 0xB4, 0xB4) : RGB(0x7A, 0x8B, 0xA5);
  const COLORREF face = disabled ? RGB(0xEE, 0xEE, 0xEE) : RGB(0xFF, 0xFF, 0xFF);
  const COLORREF mark = disabled ? RGB(0xA0, 0xA0, 0xA0) : RGB(0x2F, 0x62, 0xB0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      COLORREF c = RGB(255, 255, 255);
      if (option) {
        // Discs around (6, 6), the smaller painted over the larger: (0, 6) at distance 6 is edge,
        // (1, 6) at 5 is face, (4, 6) at 2 is mark, and the corner (0, 0) at about 8.5 stays
        // white.
        double d = std::hypot(x - 6.0, y - 6.0);
        if (d <= 6.4) c = edge;
        if (d <= 5.4) c = face;
        if (checked && d <= 2.9) c = mark;
      } else {
        // A one-pixel border. The mark is two pixels thick: rows 6 and 7 in column 3, 8 and 9 in
        // column 5, 4 and 5 in column 9.
        c = (x == 0 || y == 0 || x == n - 1 || y == n - 1) ? edge : face;
        // A check mark: down from (3, 6) to (5, 9), then up to (9, 3).
        if (checked && ((x >= 3 && x <= 5 && (y == x + 3 || y == x + 4)) || (x >= 5 && x <= 9 && (y == 14 - x || y == 13 - x))))
          c = mark;
      }
      SetPixel(dc, x, y, c);
    }
  SelectObject(dc, old);
  DeleteDC(dc);
  // Every combination has its own name, such as check1d.bmp or option0.bmp, so asking for the same
  // picture again overwrites the same file.
  std::string path = TempFolder() + "/" + (option ? "option" : "check") + (checked ? "1" : "0") + (disabled ? "d" : "") + ".bmp";
  EXPECT_TRUE(plat::gdi::SaveBitmapBmp(bm, path).ok());
  DeleteObject(bm);
  return path;
}

void Settle() {
  PumpUntil([] {
    MSG m;
    // PM_NOREMOVE leaves the message for PumpUntil to dispatch. PeekMessage also reports a pending
    // WM_PAINT, so an empty answer means nothing waits to be painted.
    return !::PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
  });
}

namespace {
bool ReadPng(const std::string& path, int* w, int* h, std::vector<unsigned char>* rgb) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  // The format is set between the two read calls: libpng converts to it, and PNG_IMAGE_SIZE counts
  // its three bytes a pixel.
  img.format = PNG_FORMAT_RGB;
  rgb->resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, rgb->data(), 0, nullptr)) return false;
  *w = static_cast<int>(img.width);
  *h = static_cast<int>(img.height);
  return true;
}
}  // namespace

void ExpectLooksLike(HWND w, const std::string& name) {
  std::string actual = TempFolder() + "/" + name + ".png";
  // A failed ASSERT returns from this function but does not stop the test that called it.
  ASSERT_TRUE(::SaveWindowPng(w, actual).ok());
  std::string golden = std::string(QMZ_GOLDEN_DIR) + "/" + name + ".png";
  if (const char* up = std::getenv("QMZ_UPDATE_GOLDEN"); up && *up == '1') {
    std::filesystem::copy_file(actual, golden, std::filesystem::copy_options::overwrite_existing);
    return;
  }
  int gw = 0, gh = 0, aw = 0, ah = 0;
  std::vector<unsigned char> g, a;
  ASSERT_TRUE(ReadPng(golden, &gw, &gh, &g)) << "no golden image " << golden;
  ASSERT_TRUE(ReadPng(actual, &aw, &ah, &a));
  // The sizes must match before the loop, which uses one index for both buffers.
  ASSERT_EQ(aw, gw) << name;
  ASSERT_EQ(ah, gh) << name;
  int differ = 0, first_x = -1, first_y = -1;
  for (int i = 0; i < aw * ah; ++i)
    if (a[3 * i] != g[3 * i] || a[3 * i + 1] != g[3 * i + 1] || a[3 * i + 2] != g[3 * i + 2]) {
      // Keeps the first difference in row order for the message: at width 400, index 1205 is pixel
      // (5, 3).
      if (differ++ == 0) {
        first_x = i % aw;
        first_y = i / aw;
      }
    }
  EXPECT_EQ(differ, 0) << name << ": pixels differ from " << golden << " (first at " << first_x << "," << first_y
                       << "); the render is " << actual;
}

}  // namespace ctltest
