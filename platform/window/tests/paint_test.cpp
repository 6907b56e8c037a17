// Painting onto the top-level surface: clipping to the update region, to
// children, siblings and window regions; default backgrounds; PNG output.
#include <cstdlib>
#include <filesystem>
#include "plat/gdi.h"
#include "plat/gdi_surface.h"
#include "plat/path.h"
#include "png_util.h"
#include "test_util.h"

using namespace wintest;

namespace {

constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 128, 0);

// A window that fills its whole client area with *colour on each WM_PAINT
// and records the rcPaint it was given.
struct Painter {
  Handler h;
  COLORREF colour = kBlue;
  std::vector<RECT> painted;
  Painter() {
    h.handle = [this](HWND w, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (m != WM_PAINT) return std::nullopt;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      RECT rc;
      GetClientRect(w, &rc);
      HBRUSH b = CreateSolidBrush(colour);
      FillRect(dc, &rc, b);
      DeleteObject(b);
      painted.push_back(ps.rcPaint);
      EndPaint(w, &ps);
      return 0;
    };
  }
};

COLORREF At(HWND top, int x, int y) { return plat::gdi::BitmapPixel(GetWindowSurface(top), x, y); }

bool NothingToPaint() {
  MSG m;
  return !PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE);
}

TEST(Paint, ClipsToTheInvalidRegion) {
  Painter p;
  HWND w = Make(&p.h, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  ASSERT_TRUE(PumpUntil(NothingToPaint));
  ASSERT_EQ(p.painted.size(), 1u);
  EXPECT_EQ(At(w, 50, 50), kBlue);

  p.colour = kRed;
  RECT a{10, 10, 30, 30}, b{60, 60, 70, 80};
  InvalidateRect(w, &a, FALSE);
  InvalidateRect(w, &b, FALSE);
  RECT box;
  ASSERT_TRUE(GetUpdateRect(w, &box, FALSE));
  ASSERT_TRUE(PumpUntil(NothingToPaint));
  ASSERT_EQ(p.painted.size(), 2u);  // both areas in one WM_PAINT
  EXPECT_EQ(p.painted[1].left, 10);
  EXPECT_EQ(p.painted[1].top, 10);
  EXPECT_EQ(p.painted[1].right, 70);
  EXPECT_EQ(p.painted[1].bottom, 80);
  struct Case {
    int x, y;
    COLORREF want;
  } cases[] = {{10, 10, kRed}, {29, 29, kRed}, {30, 30, kBlue}, {65, 75, kRed},
               {50, 50, kBlue}, {0, 0, kBlue}, {69, 79, kRed}, {70, 80, kBlue}};
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.x << "," << c.y);
    EXPECT_EQ(At(w, c.x, c.y), c.want);
  }
  EXPECT_FALSE(GetUpdateRect(w, &box, FALSE));  // BeginPaint validated it
  DestroyWindow(w);
}

TEST(Paint, ChildrenPaintAfterTheirParentAndClippingStylesHold) {
  Painter parent, child, sibling;
  parent.colour = kBlue;
  child.colour = kRed;
  sibling.colour = kGreen;
  // The frame has a border: children live in its client area.
  HWND top = Make(&parent.h, WS_POPUP | WS_BORDER | WS_VISIBLE, 0, 0, 102, 102);
  HWND c = Make(&child.h, WS_CHILD | WS_VISIBLE, 10, 10, 40, 40, top, 1);
  // A sibling brought on top overlaps the child; the child clips it out. (A
  // sibling made later goes below the earlier ones, as dialog controls do.)
  SetWindowLongPtr(c, GWL_STYLE, WS_CHILD | WS_CLIPSIBLINGS);
  HWND s = Make(&sibling.h, WS_CHILD | WS_VISIBLE, 30, 30, 40, 40, top, 2);
  BringWindowToTop(s);
  ASSERT_TRUE(PumpUntil(NothingToPaint));
  // Surface coordinates: the client area starts at (1,1).
  EXPECT_EQ(At(top, 0, 0), RGB(128, 128, 128));  // the border: the default frame (WM_NCPAINT)
  EXPECT_EQ(At(top, 5, 5), kBlue);
  EXPECT_EQ(At(top, 15, 15), kRed);
  EXPECT_EQ(At(top, 45, 45), kGreen);  // the sibling is above the child
  EXPECT_EQ(At(top, 65, 65), kGreen);

  // Without WS_CLIPCHILDREN a parent repaint covers the children and they
  // paint again after it; with it, the parent's paint leaves them alone.
  child.painted.clear();
  InvalidateRect(top, nullptr, FALSE);
  ASSERT_TRUE(PumpUntil(NothingToPaint));
  EXPECT_EQ(child.painted.size(), 1u);
  EXPECT_EQ(At(top, 15, 15), kRed);
  SetWindowLongPtr(top, GWL_STYLE, WS_POPUP | WS_BORDER | WS_CLIPCHILDREN);
  parent.colour = RGB(1, 2, 3);
  HDC dc = GetDC(top);
  RECT all{0, 0, 200, 200};
  HBRUSH br = CreateSolidBrush(parent.colour);
  FillRect(dc, &all, br);
  DeleteObject(br);
  ReleaseDC(top, dc);
  EXPECT_EQ(At(top, 15, 15), kRed);
  EXPECT_EQ(At(top, 5, 5), RGB(1, 2, 3));
  EXPECT_EQ(At(top, 0, 0), RGB(128, 128, 128));  // GetDC stays inside the client area
  (void)s;
  DestroyWindow(top);
}

TEST(Paint, WindowRegionsShapeWhatIsDrawnAndHit) {
  Painter p;
  p.colour = kRed;
  HWND w = Make(&p.h, WS_POPUP | WS_VISIBLE, 200, 200, 100, 100);
  // Two squares: top-left and bottom-right.
  HRGN rgn = CreateRectRgn(0, 0, 50, 50);
  HRGN second = CreateRectRgn(50, 50, 100, 100);
  CombineRgn(rgn, rgn, second, RGN_OR);
  DeleteObject(second);
  ASSERT_TRUE(SetWindowRgn(w, rgn, TRUE));
  ASSERT_TRUE(PumpUntil(NothingToPaint));
  EXPECT_EQ(At(w, 10, 10), kRed);
  EXPECT_EQ(At(w, 90, 90), kRed);
  EXPECT_EQ(At(w, 90, 10), RGB(0, 0, 0));
  EXPECT_EQ(WindowFromPoint(POINT{210, 210}), w);
  EXPECT_EQ(WindowFromPoint(POINT{290, 210}), nullptr);  // outside the shape
  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(w, copy), COMPLEXREGION);
  EXPECT_TRUE(PtInRegion(copy, 60, 60));
  EXPECT_FALSE(PtInRegion(copy, 60, 10));
  DeleteObject(copy);
  DestroyWindow(w);
}

TEST(Paint, DefaultPaintErasesWithTheClassBrush) {
  WNDCLASSEX wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProc;
  wc.hbrBackground = CreateSolidBrush(kGreen);
  wc.lpszClassName = "QmzErased";
  ASSERT_TRUE(RegisterClassEx(&wc));
  HWND w = CreateWindowEx(0, "QmzErased", "", WS_POPUP | WS_VISIBLE, 0, 0, 30, 30, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  ASSERT_TRUE(PumpUntil(NothingToPaint));
  EXPECT_EQ(At(w, 15, 15), kGreen);
  DestroyWindow(w);
}

TEST(Paint, AWindowRenderedHeadlessSavesAsPng) {
  EXPECT_EQ(DisplayBackendName(), "headless");
  Painter p, c;
  p.colour = kBlue;
  c.colour = kRed;
  HWND top = Make(&p.h, WS_POPUP | WS_VISIBLE, 0, 0, 64, 48);
  HWND child = Make(&c.h, WS_CHILD | WS_VISIBLE, 8, 8, 16, 16, top, 1);
  ASSERT_TRUE(PumpUntil(NothingToPaint));
  std::string dir = std::filesystem::temp_directory_path() / ("qmzwin" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string path = dir + "/window.png";
  ASSERT_TRUE(SaveWindowPng(top, path).ok());
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(ReadPng(path, &w, &h, &rgb));
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  auto px = [&](int x, int y) {
    const unsigned char* q = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
    return RGB(q[0], q[1], q[2]);
  };
  EXPECT_EQ(px(2, 2), kBlue);
  EXPECT_EQ(px(10, 10), kRed);
  EXPECT_EQ(px(30, 30), kBlue);
  // A child alone.
  ASSERT_TRUE(SaveWindowPng(child, dir + "/child.png").ok());
  ASSERT_TRUE(ReadPng(dir + "/child.png", &w, &h, &rgb));
  EXPECT_EQ(w, 16);
  EXPECT_EQ(px(0, 0), kRed);
  std::filesystem::remove_all(dir);
  DestroyWindow(top);
}

}  // namespace
