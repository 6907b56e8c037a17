// Skinned bars on a list view (rows on the vertical bar, LVM_SCROLL for the
// scroll codes) and on the helper's hosts: the scroll view, the list box
// and the list control that copy their own bars.
#include <gtest/gtest.h>
#include "QMZ_Controls/QMZ_ScrollBarHosts.h"
#include "QMZ_Controls/QMZ_ScrollBarT.h"
#include "skinlist_fixture.h"

namespace {

using namespace QMZ::Controls;

// An owner-data, owner-drawn list view with skinned bars; rows 20 high.
class SkinnedList : public QMZ_ScrollBarT<CListCtrl> {
 public:
  // Rows draw nothing because these tests read positions, not row pixels.
  void DrawItem(LPDRAWITEMSTRUCT) override {}
  // The parent gets the measure message and reflects it back; the message map entry below brings
  // it here.
  void MeasureItem(LPMEASUREITEMSTRUCT mis) { mis->itemHeight = 20; }
  // The column and the row count are set before UpdateScrollBars, so the bars are worked out from
  // the final content. With LVS_OWNERDATA the list keeps only a count, which makes 100000 rows
  // cheap.
  BOOL Make(CWnd* parent, int rows) {
    if (!Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_OWNERDATA, CRect(10, 10, 310, 231),
                parent, 3))
      return FALSE;
    InsertColumn(0, "A", LVCFMT_LEFT, 500);
    SetItemCount(rows);
    UpdateScrollBars();
    return TRUE;
  }
  // This is the position of the skinned bar, kept apart from the list's own top row so that the
  // tests can compare the two.
  int KitPos() { return CoolSB_GetScrollPos(m_hWnd, SB_VERT); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SkinnedList, QMZ_ScrollBarT<CListCtrl>)
  ON_WM_MEASUREITEM_REFLECT()
END_MESSAGE_MAP()

TEST(ListScrollBars, FewRowsShowAnEmptyBar) {
  ASSERT_TRUE(sltest::LoadEnglish());
  // One row gives the range 0 to 0, and no rows must give the same instead of a maximum of -1.
  for (int rows : {0, 1}) {
    SCOPED_TRACE(rows);
    sltest::Host host;
    SkinnedList list;
    ASSERT_TRUE(list.Make(&host, rows));
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(CoolSB_GetScrollInfo(list.m_hWnd, SB_VERT, &si));
    EXPECT_EQ(si.nMin, 0);
    EXPECT_EQ(si.nMax, 0);
    // The page is 1, the whole length of the range 0 to 0, and not the number of rows that would
    // fit in the window.
    EXPECT_EQ(si.nPage, 1u);
    EXPECT_EQ(si.nPos, 0);
  }
}

TEST(ListScrollBars, ScrollCodesMoveTheListByRows) {
  ASSERT_TRUE(sltest::LoadEnglish());
  sltest::Host host;
  SkinnedList list;
  ASSERT_TRUE(list.Make(&host, 100000));
  // The page is asked from the list, because the header takes part of the height.
  int page = list.GetCountPerPage();
  ASSERT_GT(page, 3);
  // The cases run in order on one list, each starting where the last one ended: 0, 1, 1 + page,
  // then page. Moving or removing a case changes what the later ones must expect.
  struct Case {
    const char* name;
    UINT code;
    int want;
  } cases[] = {
      {"line down", SB_LINEDOWN, 1},
      {"page down", SB_PAGEDOWN, 1 + page},
      {"line up", SB_LINEUP, page},
      {"bottom: the last page", SB_BOTTOM, 100000 - page},
      {"thumb position changes nothing", SB_THUMBPOSITION, 100000 - page},
      {"top", SB_TOP, 0},
      {"up at the top stays", SB_PAGEUP, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list.SendMessage(WM_VSCROLL, c.code, 0);
    EXPECT_EQ(list.GetTopIndex(), c.want);
    // The list and the skinned bar are checked after every code, so neither can move without the
    // other.
    EXPECT_EQ(list.KitPos(), c.want);
  }
  // The thumb dragged beyond what a message's high word holds.
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  CoolSB_GetScrollInfo(list.m_hWnd, SB_VERT, &si);
  EXPECT_EQ(si.nMax, 99999);
  EXPECT_EQ(si.nPage, static_cast<UINT>(page));
  // The high word holds 16 bits, so 80000 arrives as 80000 - 65536 = 14464, and the list goes to
  // that row.
  list.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, static_cast<WORD>(80000 & 0xFFFF)), 0);
  EXPECT_EQ(list.GetTopIndex(), 80000 & 0xFFFF) << "without a drag the message's position";
  // The wheel: the list view's own three rows, the bar follows.
  list.SendMessage(WM_VSCROLL, SB_TOP, 0);
  // Wheel messages go to the window with the focus.
  list.SetFocus();
  sltest::Pump();
  CRect rc;
  list.GetWindowRect(&rc);
  // A delta of -120 is one notch towards the user, which scrolls down.
  sltest::Wheel(POINT{rc.left + 50, rc.top + 50}, -120);
  EXPECT_EQ(list.GetTopIndex(), 3);
  EXPECT_EQ(list.KitPos(), 3);
  // This step must start from the list's real top row; starting from a position remembered before
  // the wheel would give 1 instead of 4.
  list.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(list.GetTopIndex(), 4) << "the next step goes on from where the wheel left the list";
}

TEST(ListScrollBars, RowsThatAllFitStayPut) {
  ASSERT_TRUE(sltest::LoadEnglish());
  sltest::Host host;
  SkinnedList list;
  ASSERT_TRUE(list.Make(&host, 4));
  // Fewer rows than a page would put the last page at a negative row, so it has to stop at 0. The
  // second line down checks that SB_BOTTOM left no hidden position behind.
  for (UINT code : {SB_LINEDOWN, SB_PAGEDOWN, SB_BOTTOM, SB_LINEDOWN}) {
    list.SendMessage(WM_VSCROLL, code, 0);
    EXPECT_EQ(list.GetTopIndex(), 0);
  }
  EXPECT_FALSE(CoolSB_IsScrollBarVisible(list.m_hWnd, SB_VERT));
}

TEST(ListScrollBars, EnsureVisibleBringsTheBarAlong) {
  ASSERT_TRUE(sltest::LoadEnglish());
  sltest::Host host;
  SkinnedList list;
  ASSERT_TRUE(list.Make(&host, 500));
  // Row 300 comes in at the bottom edge. At most 11 rows of 20 fit in 221 pixels, so the top row
  // lands close below 300, well above 250.
  EXPECT_TRUE(list.EnsureVisible(300, FALSE));
  EXPECT_EQ(list.KitPos(), list.GetTopIndex());
  EXPECT_GT(list.GetTopIndex(), 250);
}

// A document view as the main program makes one: the bars are brought
// into line when it draws.
class Picture : public QMZ_ScrollViewScrollBar {
 public:
  void OnDraw(CDC* dc) override {
    dc->FillSolidRect(0, 0, 800, 600, RGB(240, 240, 240));
    // Every paint copies the view's current positions to the skinned bars, so a scroll reaches
    // them once the view has drawn.
    SetupScrollBars();
  }
};

TEST(ScrollBarHosts, ScrollViewCopiesItsPositionsToTheKit) {
  ASSERT_TRUE(sltest::LoadEnglish());
  sltest::Host host;
  Picture view;
  ASSERT_TRUE(view.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 160), &host, 4));
  EXPECT_TRUE(CoolSB_IsCoolScrollEnabled(view.m_hWnd));
  // The value 3 is SB_BOTH: both bars are skinned.
  EXPECT_EQ(view.GetScrollBarsType(), 3);
  // No page size is given, so MFC takes a tenth of the total: 600 / 10 = 60, the distance one page
  // down moves below.
  view.SetScrollSizes(MM_TEXT, CSize(800, 600));
  view.SetupScrollBars();
  EXPECT_TRUE(CoolSB_IsScrollBarVisible(view.m_hWnd, SB_VERT));
  view.SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
  // UpdateWindow forces the paint, and with it the SetupScrollBars call in OnDraw, before the
  // kit's position is read.
  view.UpdateWindow();
  sltest::Pump();
  EXPECT_EQ(view.GetScrollPosition().y, 60);
  EXPECT_EQ(CoolSB_GetScrollPos(view.m_hWnd, SB_VERT), 60);
  EXPECT_EQ(view.GetVScrollPos(), 60);
  CRect client;
  view.GetClientRect(&client);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  CoolSB_GetScrollInfo(view.m_hWnd, SB_VERT, &si);
  // The bar's page is the visible height, which is separate from the 60 units that a page down
  // scrolls.
  EXPECT_EQ(si.nPage, static_cast<UINT>(client.Height()));
  EXPECT_EQ(si.nMax, 599);
}

TEST(ScrollBarHosts, ListBoxTakesItsWidestTextAndFollowsTheWheel) {
  ASSERT_TRUE(sltest::LoadEnglish());
  sltest::Host host;
  QMZ_ListBoxSB box;
  ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT,
                         CRect(10, 10, 160, 110), &host, 5));
  // The longest text sits in the middle, so the width cannot come from the first or the last row
  // alone.
  for (int i = 0; i < 40; ++i) box.AddString(i == 7 ? "a much longer line than every other line here" : "short");
  box.SetupScrollBars();
  CClientDC dc(&box);
  // A new device context holds the system font, so the box's own font is selected to measure the
  // same width as the control. WM_GETFONT may return null, in which case nothing was selected and
  // nothing is put back.
  HGDIOBJ old = dc.SelectObject(reinterpret_cast<HGDIOBJ>(box.SendMessage(WM_GETFONT)));
  int widest = dc.GetTextExtent(CString("a much longer line than every other line here")).cx;
  if (old) dc.SelectObject(old);
  EXPECT_EQ(box.GetHorizontalExtent(), widest);
  EXPECT_TRUE(CoolSB_IsScrollBarVisible(box.m_hWnd, SB_VERT));
  CRect rc;
  box.GetWindowRect(&rc);
  box.SetFocus();
  sltest::Wheel(POINT{rc.left + 20, rc.top + 20}, -120);
  EXPECT_GT(box.GetTopIndex(), 0);
  // The kit's bar is compared with the native one instead of a fixed number, as the rows per notch
  // depend on a system setting.
  EXPECT_EQ(CoolSB_GetScrollPos(box.m_hWnd, SB_VERT), ::GetScrollPos(box.m_hWnd, SB_VERT));
}

TEST(ScrollBarHosts, ListControlCopiesItsOwnBars) {
  ASSERT_TRUE(sltest::LoadEnglish());
  sltest::Host host;
  QMZ_ListCtrlSB list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, CRect(10, 10, 210, 110), &host, 6));
  // Reload is refused here, where no skin has been set up through a record.
  EXPECT_EQ(list.Reload(), E_FAIL);
  list.InsertColumn(0, "A", LVCFMT_LEFT, 150);
  list.SetItemCount(300);
  list.SetupScrollBars();
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  CoolSB_GetScrollInfo(list.m_hWnd, SB_VERT, &si);
  EXPECT_EQ(si.nMax, 299);
  list.SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(CoolSB_GetScrollPos(list.m_hWnd, SB_VERT), list.GetTopIndex());
  // Without this check the comparison above would also pass if neither position had moved from 0.
  EXPECT_GT(list.GetTopIndex(), 0);
}

}  // namespace
