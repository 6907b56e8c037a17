// CScrollView: the bars for a document larger than the window, scrolling
// by codes, the thumb and the wheel, drawing in document coordinates, and
// the position kept within the document when the window grows.
#include <gtest/gtest.h>
#include "plat/framework.h"
#include "plat/gdi_surface.h"
#include "test_util.h"

namespace {

class Doc : public CScrollView {
 public:
  CPoint drawn_origin;
  int draws = 0;
  void OnDraw(CDC* dc) override {
    ++draws;
    drawn_origin = dc->GetViewportOrg();
    dc->FillSolidRect(0, 0, 4000, 4000, RGB(255, 255, 255));
    dc->FillSolidRect(300, 500, 10, 10, RGB(200, 0, 0));  // a mark in document coordinates
  }
};

void PumpAll() {
  wintest::PumpPending();
  CWnd::DeleteTempMap();
}

TEST(ScrollView, BarsScrollingAndDrawingInDocumentCoordinates) {
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
  Doc view;
  ASSERT_TRUE(view.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 150), &host, 1));
  view.SetScrollSizes(MM_TEXT, CSize(1000, 2000));
  EXPECT_TRUE(view.GetStyle() & WS_VSCROLL);
  EXPECT_TRUE(view.GetStyle() & WS_HSCROLL);
  CRect client;
  view.GetClientRect(&client);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(::GetScrollInfo(view.m_hWnd, SB_VERT, &si));
  EXPECT_EQ(si.nMax, 1999);
  EXPECT_EQ(si.nPage, static_cast<UINT>(client.Height()));

  struct Case {
    const char* name;
    UINT msg, code;
    int track;
    CPoint want;
  } cases[] = {
      {"a page is a tenth of the document", WM_VSCROLL, SB_PAGEDOWN, 0, CPoint(0, 200)},
      {"a line a tenth of the page", WM_VSCROLL, SB_LINEDOWN, 0, CPoint(0, 220)},
      {"horizontal page", WM_HSCROLL, SB_PAGERIGHT, 0, CPoint(100, 220)},
      {"the bottom: the document's end at the window's", WM_VSCROLL, SB_BOTTOM, 0, CPoint(100, 2000 - client.Height())},
      {"the top", WM_VSCROLL, SB_TOP, 0, CPoint(100, 0)},
      {"back past the start stays at 0", WM_HSCROLL, SB_PAGELEFT, 0, CPoint(0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view.SendMessage(c.msg, c.code, 0);
    EXPECT_EQ(view.GetScrollPosition(), c.want);
    EXPECT_EQ(::GetScrollPos(view.m_hWnd, c.msg == WM_VSCROLL ? SB_VERT : SB_HORZ),
              c.msg == WM_VSCROLL ? c.want.y : c.want.x);
  }
  // The wheel: three lines a notch, down for a notch towards the user.
  view.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
  EXPECT_EQ(view.GetScrollPosition(), CPoint(0, 60));
  // Drawing: the origin moves by the position, so the mark is drawn there.
  view.ScrollToPosition(CPoint(250, 480));
  view.UpdateWindow();
  PumpAll();
  EXPECT_EQ(view.drawn_origin, CPoint(-250, -480));
  POINT at{55, 25};
  ::MapWindowPoints(view.m_hWnd, host.m_hWnd, &at, 1);
  EXPECT_EQ(plat::gdi::BitmapPixel(::GetWindowSurface(host.m_hWnd), at.x, at.y), RGB(200, 0, 0));
  // A window as large as the document: no bars, position back at 0.
  view.MoveWindow(0, 0, 1100, 2100);
  EXPECT_EQ(view.GetScrollPosition(), CPoint(0, 0));
  EXPECT_FALSE(view.GetStyle() & WS_VSCROLL);
  view.DestroyWindow();
  host.DestroyWindow();
}

}  // namespace
