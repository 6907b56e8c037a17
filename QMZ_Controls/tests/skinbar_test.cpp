// The stand-alone skinned scroll bar: geometry with rounding, the range
// rules, steps and what they send, auto-repeat, drags past the ends and
// inside the channel, the release, drawing by state and missing images;
// the tree variant's drag messages.
#include <gtest/gtest.h>
#include "QMZ_Controls/QMZ_Skin_ScrollBar.h"
#include "skinlist_fixture.h"

namespace {

using namespace QMZ::Controls;
using sltest::Host;
using sltest::Logged;

// LVM_SCROLL written out as LVM_FIRST + 20; wp carries the horizontal amount and lp the vertical
// one.
constexpr UINT kLvmScroll = 0x1000 + 20;

// The window a bar drives: logs what it gets and keeps a native position
// that the bar reads back (a line or page moves it as an edit would).
class Target : public CWnd {
 public:
  std::vector<Logged> got;
  int page = 10;

  BOOL Make(CWnd* parent) {
    if (!CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, CRect(300, 10, 400, 110), parent, 50))
      return FALSE;
    // Gives both native bars the range 0 to 1000 with a page of 1, so the tests can set and step
    // real positions. The mask leaves out SIF_POS, so the last two fields are ignored.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 1000, 1, 0, 0};
    ::SetScrollInfo(m_hWnd, SB_VERT, &si, FALSE);
    ::SetScrollInfo(m_hWnd, SB_HORZ, &si, FALSE);
    return TRUE;
  }
  std::vector<Logged> Of(UINT msg) const {
    std::vector<Logged> out;
    for (auto& l : got)
      if (l.msg == msg) out.push_back(l);
    return out;
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wp, LPARAM lp) override {
    if (message == WM_HSCROLL || message == WM_VSCROLL || message == kLvmScroll ||
        message == WM_QMZ_SCROLLBAR_REDRAWITEMS) {
      got.push_back({message, wp, lp});
      int bar = message == WM_HSCROLL ? SB_HORZ : SB_VERT;
      int pos = ::GetScrollPos(m_hWnd, bar);
      // LVM_SCROLL and the redraw request carry no scroll code in wp, so 99 stands in and matches
      // no case. Otherwise a scroll by 1 pixel would read as SB_LINEDOWN and move the native
      // position.
      switch (message == kLvmScroll || message == WM_QMZ_SCROLLBAR_REDRAWITEMS ? 99 : LOWORD(wp)) {
        case SB_LINEUP: ::SetScrollPos(m_hWnd, bar, pos - 1, FALSE); break;
        case SB_LINEDOWN: ::SetScrollPos(m_hWnd, bar, pos + 1, FALSE); break;
        case SB_PAGEUP: ::SetScrollPos(m_hWnd, bar, pos - page, FALSE); break;
        case SB_PAGEDOWN: ::SetScrollPos(m_hWnd, bar, pos + page, FALSE); break;
      }
      return 0;
    }
    return CWnd::WindowProc(message, wp, lp);
  }
};

// Bars laid out as the skinned list lays them out, 12 pixels thick, at
// (10, 200) horizontally 300 long and at (400, 10) vertically 300 long.
template <class Bar>
bool MakeBar(Bar& bar, Host& host, int type) {
  // The rectangles are in the host's client coordinates: whole bar, channel, start arrow, end
  // arrow, thumb. Both layouts share their lengths, a 276 pixel channel and a 41 pixel thumb, so
  // the thumb can travel 276 - 41 = 235 pixels, the figure the geometry and drag tests build on.
  if (type == 0)
    return bar.CreateScrollBar(0, 4000, &host, CRect(10, 200, 310, 212), CRect(22, 200, 298, 212),
                               CRect(10, 200, 22, 212), CRect(298, 200, 310, 212), CRect(22, 200, 63, 212)) == 1;
  return bar.CreateScrollBar(1, 4001, &host, CRect(400, 10, 412, 310), CRect(400, 22, 412, 298),
                             CRect(400, 10, 412, 22), CRect(400, 298, 412, 310), CRect(400, 22, 412, 63)) == 1;
}

template <class Bar>
bool LoadSkin(Bar& bar, int type) {
  // The ids are looked up in the library that LoadEnglish makes current, so that has to run first.
  // The first id is the channel.
  if (type == 0) return bar.LoadImages_Dll(21412, 21401, 21402, 21403, 21409, 21405) == 1;
  return bar.LoadImages_Dll(21411, 21406, 21407, 21408, 21404, 21410) == 1;
}

POINT OnBar(HWND bar, int x, int y) { return sltest::ScreenOf(bar, x, y); }

TEST(SkinScrollBar, CreationRefusesAnUnknownType) {
  Host host;
  QMZ_Skin_ScrollBar bar;
  EXPECT_EQ(bar.CreateScrollBar(2, 4000, &host, CRect(0, 0, 100, 12), CRect(), CRect(), CRect(), CRect()), 0);
  EXPECT_EQ(bar.m_hWnd, nullptr);
  EXPECT_EQ(bar.CreateEntireImage(), 0);
  ASSERT_TRUE(MakeBar(bar, host, 0));
  // The mask drops bits 12 to 15 from the comparison. What remains is WS_CHILD, WS_VISIBLE,
  // WS_GROUP and SS_NOTIFY; a static control needs the last to get mouse input.
  EXPECT_EQ(bar.GetStyle() & 0xFFFF0FFF, 0x50020100u & 0xFFFF0FFF);
  EXPECT_TRUE(bar.IsKindOf(RUNTIME_CLASS(CStatic)));
  // The thumb was given as (22, 200, 63, 212) in the host; less the bar's corner (10, 200) that is
  // (12, 0, 53, 12).
  EXPECT_EQ(bar.GetThumbRect(), CRect(12, 0, 53, 12)) << "rectangles are kept in the bar's own coordinates";
}

TEST(SkinScrollBar, GeometryRoundsWithMulDiv) {
  Host host;
  QMZ_Skin_ScrollBar h, v;
  ASSERT_TRUE(MakeBar(h, host, 0));
  ASSERT_TRUE(MakeBar(v, host, 1));
  // An empty range: every point is the minimum.
  EXPECT_EQ(h.PointToPos(CPoint(200, 6)), 0);
  ASSERT_EQ(h.SetRange(0, 100, FALSE), 1);
  ASSERT_EQ(v.SetRange(0, 100, FALSE), 1);
  // Thumb centres: (32, 6) at the start, (267, 6) at the end; vertically (6, 32) and (6, 267).
  struct Case {
    // An x on the horizontal bar and a y on the vertical one; the two are laid out alike along
    // their length, so one table serves both.
    int at;
    int pos;
  } points[] = {{31, 0}, {33, 0}, {34, 1} /* 200/235 rounds up */, {150, 50}, {267, 100}, {268, 100}, {10, 0}};
  for (const Case& c : points) {
    SCOPED_TRACE(c.at);
    // The offset from the start centre times 100 over 235, rounded: 33 gives 100/235 = 0.43 and so
    // 0, 150 gives 11800/235 = 50.2 and so 50. Points beyond either end are held to the range.
    EXPECT_EQ(h.PointToPos(CPoint(c.at, 6)), c.pos);
    EXPECT_EQ(v.PointToPos(CPoint(6, c.at)), c.pos);
  }
  EXPECT_EQ(h.PosToPoint(50), CPoint(150, 6)) << "32 + 235 * 50 / 100 = 149.5 rounds to 150";
  EXPECT_EQ(h.PosToPoint(1), CPoint(34, 6));
  EXPECT_EQ(h.PosToPoint(0), CPoint(32, 6));
  EXPECT_EQ(h.PosToPoint(101), CPoint(267, 6));
  EXPECT_EQ(v.PosToPoint(-1), CPoint(6, 32));
  // A 41 pixel thumb has its centre at left + 20, the half pixel dropped, so the centre 150 puts
  // the left edge at 130.
  EXPECT_EQ(h.PosToThumbRect(50), CRect(130, 0, 171, 12));
  EXPECT_EQ(v.PosToThumbRect(50), CRect(0, 130, 12, 171));
  EXPECT_EQ(h.PosToThumbRect(200), h.GetMaxThumbRect());
  EXPECT_EQ(h.GetMaxThumbRect(), CRect(247, 0, 288, 12));
  EXPECT_EQ(v.GetMaxThumbRect(), CRect(0, 247, 12, 288));
  EXPECT_EQ(h.ThumbRectToPos(CRect(130, 0, 171, 12)), 50);
}

TEST(SkinScrollBar, RangeRules) {
  Host host;
  QMZ_Skin_ScrollBar bar;
  ASSERT_TRUE(MakeBar(bar, host, 0));
  EXPECT_EQ(bar.SetRange(5, 5, TRUE), 0) << "min must be below max";
  EXPECT_EQ(bar.SetRange(3, 10, TRUE), 0) << "the range must hold the position 0";
  EXPECT_EQ(bar.SetRange(0, 10, TRUE), 1);
  EXPECT_EQ(bar.SetRangeMax(10, TRUE), 0) << "the same maximum";
  EXPECT_EQ(bar.SetRangeMax(-1, TRUE), 0);
  EXPECT_EQ(bar.SetRangeMax(50, TRUE), 1);
  bar.SetPos(40);
  EXPECT_EQ(bar.SetRangeMax(30, TRUE), 0) << "below the position";
  EXPECT_EQ(bar.SetRangeMin(41, TRUE), 0) << "above the position";
  EXPECT_EQ(bar.SetRangeMin(60, TRUE), 0) << "above the maximum";
  EXPECT_EQ(bar.SetRangeMin(-5, TRUE), 1);
  EXPECT_EQ(bar.GetRangeMin(), -5);
  // A size of 0 is refused and leaves the old one; a valid size returns the one it replaces, here
  // 10.
  EXPECT_EQ(bar.SetPageSize(0), -1);
  EXPECT_EQ(bar.SetPageSize(7), 10);
  EXPECT_EQ(bar.GetPageSize(), 7);
  // The range is now -5 to 50, and SetPos clamps to it where the range setters refuse.
  bar.SetPos(500);
  EXPECT_EQ(bar.GetPos(), 50) << "beyond the maximum: the maximum";
  EXPECT_EQ(bar.GetThumbRect(), bar.GetMaxThumbRect());
  bar.SetPos(-100);
  EXPECT_EQ(bar.GetPos(), -5);
}

TEST(SkinScrollBar, StepsPostOneMessageWhateverTheirSize) {
  Host host;
  Target target;
  ASSERT_TRUE(target.Make(&host));
  QMZ_Skin_ScrollBar h, v;
  ASSERT_TRUE(MakeBar(h, host, 0));
  ASSERT_TRUE(MakeBar(v, host, 1));
  h.SetMessageWnd(&target);
  v.SetMessageWnd(&target);
  h.SetRange(0, 100, FALSE);
  v.SetRange(0, 100, FALSE);
  // The right arrow: the bar moves by 5 and posts one WM_HSCROLL forward.
  sltest::Press(OnBar(h.m_hWnd, 304 - 10, 6));
  // x = 294 lies in the end arrow, 288 to 300 in the bar's own coordinates. The quick release ends
  // the press before the repeat timer is due, which would add a second message.
  sltest::Release(OnBar(h.m_hWnd, 304 - 10, 6));
  // The bar steps by its own 5 while the target's native position moves by 1 for the message, so
  // the two differ here.
  EXPECT_EQ(h.GetPos(), 5);
  ASSERT_EQ(target.Of(WM_HSCROLL).size(), 1u);
  EXPECT_EQ(target.Of(WM_HSCROLL)[0].wp, 1u);
  // The up arrow at the start: one message backward, the bar stays at 0.
  sltest::Press(OnBar(v.m_hWnd, 6, 4));
  sltest::Release(OnBar(v.m_hWnd, 6, 4));
  ASSERT_EQ(target.Of(WM_VSCROLL).size(), 1u);
  EXPECT_EQ(target.Of(WM_VSCROLL)[0].wp, 0u);
  EXPECT_EQ(v.GetPos(), 0);
  // After every release the items are asked to redraw.
  EXPECT_EQ(target.Of(WM_QMZ_SCROLLBAR_REDRAWITEMS).size(), 2u);
}

// Opens the protected steps for the test.
class OpenBar : public QMZ_Skin_ScrollBar {
 public:
  using QMZ_Skin_ScrollBar::MoveWheelNext;
  using QMZ_Skin_ScrollBar::MoveWheelPrev;
  using QMZ_Skin_ScrollBar::RedrawVisibleItems;
  using QMZ_Skin_ScrollBar::GetThumbRectStatus;
};

TEST(SkinScrollBar, WheelStepsMoveOnlyAVerticalBar) {
  Host host;
  Target target;
  ASSERT_TRUE(target.Make(&host));
  OpenBar h, v;
  ASSERT_TRUE(MakeBar(h, host, 0));
  ASSERT_TRUE(MakeBar(v, host, 1));
  // Creating a bar under a parent does not make that parent the message window; SetMessageWnd has
  // to.
  EXPECT_EQ(v.RedrawVisibleItems(), E_FAIL) << "no message window yet";
  h.SetMessageWnd(&target);
  v.SetMessageWnd(&target);
  h.SetRange(0, 100, FALSE);
  v.SetRange(0, 100, FALSE);
  h.MoveWheelNext();
  EXPECT_EQ(h.GetPos(), 0);
  v.MoveWheelNext();
  v.MoveWheelNext();
  v.MoveWheelPrev();
  // The positions run 0, 2, 4, 2: a wheel step moves the bar by 2 but posts one message. The
  // target sees those messages only after the Pump below.
  EXPECT_EQ(v.GetPos(), 2);
  sltest::Pump();
  auto got = target.Of(WM_VSCROLL);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].wp, 1u);
  EXPECT_EQ(got[2].wp, 0u);
  EXPECT_TRUE(target.Of(WM_HSCROLL).empty());
}

TEST(SkinScrollBar, HeldArrowsRepeatAndPagesFollowTheWindow) {
  Host host;
  Target target;
  ASSERT_TRUE(target.Make(&host));
  QMZ_Skin_ScrollBar v;
  ASSERT_TRUE(MakeBar(v, host, 1));
  v.SetMessageWnd(&target);
  v.SetRange(0, 1000, FALSE);
  // y = 294 lies in the end arrow. Held for 350 ms, it should give one step at the press and
  // repeats near 100, 200 and 300 ms; asking for 3 in all leaves room for a slow run.
  sltest::Press(OnBar(v.m_hWnd, 6, 294));
  sltest::PumpFor(350);
  sltest::Release(OnBar(v.m_hWnd, 6, 294));
  std::size_t lines = target.Of(WM_VSCROLL).size();
  EXPECT_GE(lines, 3u) << "timer 1 repeats every 100 ms";
  // The target moves its native position by one a line and the bar agrees with the count, unlike
  // the horizontal bar's step of 5.
  EXPECT_EQ(v.GetPos(), static_cast<int>(lines));
  // A press in the channel below the thumb: a page, then the window's position.
  target.got.clear();
  ::SetScrollPos(target.m_hWnd, SB_VERT, 100, FALSE);
  // y = 200 is past the thumb, which is still near the start. The native position was set to 100,
  // far from the bar's own, so 110 shows that the bar read the window back and did not add a page
  // to its old position.
  sltest::Press(OnBar(v.m_hWnd, 6, 200));
  ASSERT_FALSE(target.Of(WM_VSCROLL).empty());
  EXPECT_EQ(LOWORD(target.Of(WM_VSCROLL)[0].wp), SB_PAGEDOWN);
  EXPECT_EQ(v.GetPos(), 110) << "the window's own position after its page";
  sltest::Release(OnBar(v.m_hWnd, 6, 200));
  sltest::Pump();
  EXPECT_GE(target.Of(WM_QMZ_SCROLLBAR_REDRAWITEMS).size(), 2u) << "after the page and after the release";
}

TEST(SkinScrollBar, ChannelPressAtThePositionStartsNoTimer) {
  Host host;
  Target target;
  ASSERT_TRUE(target.Make(&host));
  QMZ_Skin_ScrollBar h;
  ASSERT_TRUE(MakeBar(h, host, 0));
  h.SetMessageWnd(&target);
  h.SetRange(0, 100, FALSE);
  // A thumb of no width, so the channel can be pressed right at the
  // point of the current position.
  h.MoveScrollBar(CRect(10, 200, 310, 212), CRect(22, 200, 298, 212), CRect(10, 200, 22, 212),
                  CRect(298, 200, 310, 212), CRect(22, 200, 22, 212));
  // The travel is now the full 276 pixels from 12, so 50 sits at 12 + 138 = 150 and maps back
  // exactly. An empty rectangle holds no point, so the press falls to the channel and not to the
  // thumb.
  h.SetPos(50);
  CPoint at = h.PosToPoint(50);
  ASSERT_EQ(h.PointToPos(at), 50);
  sltest::Press(OnBar(h.m_hWnd, at.x, 6));
  // 2 is the pressed state: the press did reach the channel, so the silence checked below is not a
  // miss.
  EXPECT_EQ(h.GetStatus(sbciSpan), 2);
  sltest::PumpFor(250);
  sltest::Release(OnBar(h.m_hWnd, at.x, 6));
  EXPECT_TRUE(target.Of(WM_HSCROLL).empty()) << "no step and no repeat";
  EXPECT_EQ(h.GetPos(), 50);
}

TEST(SkinScrollBar, DragsPastTheEndsAndInsideTheChannel) {
  Host host;
  Target target;
  ASSERT_TRUE(target.Make(&host));
  QMZ_Skin_ScrollBar h;
  ASSERT_TRUE(MakeBar(h, host, 0));
  h.SetMessageWnd(&target);
  h.SetRange(0, 235, FALSE);  // one position a pixel
  ::SetScrollPos(target.m_hWnd, SB_HORZ, 7, FALSE);
  sltest::Press(OnBar(h.m_hWnd, 30, 6));
  sltest::MoveTo(OnBar(h.m_hWnd, 130, 6));
  auto lv = target.Of(kLvmScroll);
  ASSERT_EQ(lv.size(), 1u);
  // The message works from the pointer: 130 - 32 = 98, less the native 7, is 91. The bar's own
  // position works from the distance moved since the press: 130 - 30 = 100.
  EXPECT_EQ(static_cast<int>(lv[0].wp), 100 - 2 - 7) << "target (pointer - start centre) minus the window's position";
  EXPECT_EQ(lv[0].lp, 0);
  EXPECT_EQ(h.GetPos(), 100);
  // Past the end: the thumb sits at the end and SB_RIGHT goes once a move.
  sltest::MoveTo(OnBar(h.m_hWnd, 400, 6));
  // x = 400 and 420 are outside the 300 pixel bar, which still gets the moves while the button is
  // held.
  sltest::MoveTo(OnBar(h.m_hWnd, 420, 6));
  auto ends = target.Of(WM_HSCROLL);
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0].wp, SB_RIGHT);
  EXPECT_EQ(h.GetThumbRect(), h.GetMaxThumbRect());
  // The last accepted point was 130: a move to 110 is 20 back from there,
  // taken from where the thumb stands (at the end).
  target.got.clear();
  sltest::MoveTo(OnBar(h.m_hWnd, 110, 6));
  EXPECT_EQ(h.GetThumbRect().left, 247 - 20) << "measured from the last accepted point";
  sltest::Release(OnBar(h.m_hWnd, 110, 6));
  EXPECT_EQ(h.GetStatus(sbciThumb), 0);
}

TEST(SkinScrollBar, VerticalDragOverAnotherWindowSendsLineSteps) {
  Host host;
  Target target;
  ASSERT_TRUE(target.Make(&host));
  QMZ_Skin_ScrollBar v;
  ASSERT_TRUE(MakeBar(v, host, 1));
  v.SetMessageWnd(&target);
  v.SetRange(0, 235, FALSE);
  sltest::Press(OnBar(v.m_hWnd, 6, 30));
  sltest::MoveTo(OnBar(v.m_hWnd, 6, 40));
  EXPECT_TRUE(target.Of(kLvmScroll).empty()) << "not a list view: no row height to scroll by";
  auto lines = target.Of(WM_VSCROLL);
  // The pointer at 40 less the start centre 32 is 8, and the target steps one position a line, so
  // 8 lines bring it to 8.
  EXPECT_EQ(lines.size(), 8u) << "from 0 to the dragged position 40 - 32";
  EXPECT_EQ(::GetScrollPos(target.m_hWnd, SB_VERT), 8);
  sltest::Release(OnBar(v.m_hWnd, 6, 40));
}

TEST(SkinScrollBar, DragOverAnEmptyRangeSendsNothing) {
  Host host;
  Target target;
  ASSERT_TRUE(target.Make(&host));
  QMZ_Skin_ScrollBar h;
  ASSERT_TRUE(MakeBar(h, host, 0));
  h.SetMessageWnd(&target);
  // SetRange is left out, so the bar still has the empty range it was created with and 60 pixels
  // of drag have no position to map to.
  sltest::Press(OnBar(h.m_hWnd, 30, 6));
  sltest::MoveTo(OnBar(h.m_hWnd, 90, 6));
  sltest::Release(OnBar(h.m_hWnd, 90, 6));
  EXPECT_TRUE(target.Of(kLvmScroll).empty());
  EXPECT_TRUE(target.Of(WM_HSCROLL).empty());
  EXPECT_EQ(h.GetPos(), 0);
}

TEST(SkinScrollBar, TreeVariantSendsThumbPositionAndSingleLines) {
  Host host;
  Target target;
  ASSERT_TRUE(target.Make(&host));
  QMZ_Skin_ScrollBarTree h, v;
  ASSERT_TRUE(MakeBar(h, host, 0));
  ASSERT_TRUE(MakeBar(v, host, 1));
  h.SetMessageWnd(&target);
  v.SetMessageWnd(&target);
  h.SetRange(0, 235, FALSE);
  v.SetRange(0, 235, FALSE);
  sltest::Press(OnBar(h.m_hWnd, 30, 6));
  sltest::MoveTo(OnBar(h.m_hWnd, 80, 6));
  sltest::Release(OnBar(h.m_hWnd, 80, 6));
  auto hs = target.Of(WM_HSCROLL);
  ASSERT_EQ(hs.size(), 1u);
  EXPECT_EQ(LOWORD(hs[0].wp), SB_THUMBPOSITION);
  // 80 - 32 = 48: the position itself goes in the high word, where QMZ_Skin_ScrollBar sends a
  // difference by LVM_SCROLL.
  EXPECT_EQ(HIWORD(hs[0].wp), 48);
  sltest::Press(OnBar(v.m_hWnd, 6, 30));
  sltest::MoveTo(OnBar(v.m_hWnd, 6, 80));
  sltest::Release(OnBar(v.m_hWnd, 6, 80));
  auto vs = target.Of(WM_VSCROLL);
  ASSERT_EQ(vs.size(), 1u) << "one line step towards the dragged position";
  EXPECT_EQ(vs[0].wp, SB_LINEDOWN);
  // The four-rectangle move keeps the thumb.
  CRect thumb = v.GetThumbRect();
  v.MoveScrollBar(CRect(400, 10, 412, 310), CRect(400, 22, 412, 298), CRect(400, 10, 412, 22),
                  CRect(400, 298, 412, 310));
  EXPECT_EQ(v.GetThumbRect(), thumb);
  v.MovePos(0);  // public in the tree variant
}

TEST(SkinScrollBar, DrawsItsImagesByStateAndFrameFourWhenDisabled) {
  ASSERT_TRUE(sltest::LoadEnglish());
  Host host;
  QMZ_Skin_ScrollBar h;
  ASSERT_TRUE(MakeBar(h, host, 0));
  ASSERT_TRUE(LoadSkin(h, 0));
  h.SetRange(0, 100, TRUE);
  h.UpdateWindow();
  sltest::Pump();
  // The thumb's pieces: 19 + gap + 1 + gap + 19 pixels from the thumb's left.
  EXPECT_EQ(h.GetThumbPieceRect(0), CRect(12, 0, 31, 12));
  EXPECT_EQ(h.GetThumbPieceRect(1), CRect(32, 0, 33, 12));
  EXPECT_EQ(h.GetThumbPieceRect(2), CRect(34, 0, 53, 12));
  // x = 20 lies in the thumb's left piece, 12 to 31, and x = 2 in the start arrow, 0 to 12.
  COLORREF normal = sltest::ColorAt(h.m_hWnd, 20, 6);
  COLORREF arrow = sltest::ColorAt(h.m_hWnd, 2, 6);
  EXPECT_EQ(sltest::ColorAt(h.m_hWnd, 31, 6), sltest::ColorAt(h.m_hWnd, 150, 6)) << "the gap shows the channel";
  h.EnableService(false);
  h.UpdateWindow();
  EXPECT_NE(sltest::ColorAt(h.m_hWnd, 20, 6), normal) << "the thumb's fifth frame";
  EXPECT_NE(sltest::ColorAt(h.m_hWnd, 2, 6), arrow) << "the arrow's fifth frame";
  EXPECT_EQ(sltest::ColorAt(h.m_hWnd, 20, 6), RGB(0xD5, 0xD9, 0xDF));
  // An empty range draws no thumb.
  QMZ_Skin_ScrollBar empty;
  ASSERT_TRUE(MakeBar(empty, host, 1));
  ASSERT_TRUE(LoadSkin(empty, 1));
  empty.UpdateWindow();
  // y = 30 is inside the thumb's rectangle, 12 to 53, and y = 200 is bare channel; equal colours
  // mean no thumb was painted.
  EXPECT_EQ(sltest::ColorAt(empty.m_hWnd, 6, 30), sltest::ColorAt(empty.m_hWnd, 6, 200));
}

TEST(SkinScrollBar, MissingImages) {
  ASSERT_TRUE(sltest::LoadEnglish());
  Host host;
  QMZ_Skin_ScrollBar h;
  EXPECT_EQ(h.LoadImages_Dll(21412, 21401, 21402, 21403, 21409, 21405), 0) << "no window";
  ASSERT_TRUE(MakeBar(h, host, 0));
  EXPECT_EQ(h.LoadImages_Dll(21412, 21401, 21402, 21403, 21409, 21405), 1);
  // The thumb pieces tolerate ids that the library lacks, while the channel and the arrow below do
  // not.
  EXPECT_EQ(h.LoadThumbImages_Dll(65001, 65002, 65003), 1) << "missing pieces are skipped";
  EXPECT_EQ(h.GetThumbPieceRect(0).Width(), 19) << "and keep their images";
  EXPECT_EQ(h.LoadImages_Dll(65001, 21401, 21402, 21403, 21409, 21405), 0) << "a missing channel fails";
  EXPECT_EQ(h.LoadImages_Dll(21412, 21401, 65002, 21403, 21409, 21405), 0) << "a missing arrow fails";
  EXPECT_EQ(h.LoadImageA(sbciSpan, ""), 0);
  EXPECT_EQ(h.LoadImageA(sbciNone, "/nowhere.bmp"), 0);
  EXPECT_EQ(h.LoadImageA(sbciBegin, "/nowhere.bmp"), 0);
  EXPECT_EQ(h.LoadThumbImages("/a.bmp", nullptr, "/c.bmp"), 0);
}

}  // namespace
