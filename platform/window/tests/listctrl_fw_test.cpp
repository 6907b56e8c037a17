// The framework's list control: a derived class that draws its owner-data
// rows, measures them through its own map, takes reflected clicks before
// its parent, and reaches its header.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "list_test_util.h"
#include "plat/framework.h"

namespace {

using namespace wintest;

// Puts an owner-drawn, owner-data list inside a parent pane and checks that drawing, row measuring
// and clicks reach the derived list class first. A click notice goes to the list's reflected
// handler, and its return value decides whether the pane's own handler runs too. Both handlers
// write to this shared log, so its contents show who heard the click and in what order; it is
// cleared before each click.
std::vector<std::string> g_log;

class Rows : public CListCtrl {
 public:
  std::vector<int> drawn;
  int measured = 0;
  bool take_clicks = true;

  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    drawn.push_back(static_cast<int>(dis->itemID));
    CDC* dc = CDC::FromHandle(dis->hDC);
    dc->FillSolidRect(&dis->rcItem, (dis->itemState & ODS_SELECTED) ? RGB(200, 0, 0) : RGB(240, 240, 240));
  }
  // Reached through the list's own message map. The height of 24 set here is what GetItemRect
  // reports later.
  void MeasureItem(LPMEASUREITEMSTRUCT mis) {
    ++measured;
    mis->itemHeight = 24;
  }

 protected:
  afx_msg BOOL OnClick(NMHDR* nm, LRESULT* result) {
    g_log.push_back("list click " + std::to_string(reinterpret_cast<NMITEMACTIVATE*>(nm)->iItem));
    *result = 0;
    // TRUE ends the routing here; FALSE lets the notice go on to the parent's map.
    return take_clicks;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Rows, CListCtrl)
  ON_NOTIFY_REFLECT_EX(NM_CLICK, &Rows::OnClick)
  ON_WM_MEASUREITEM_REFLECT()
END_MESSAGE_MAP()

class Pane : public CWnd {
 protected:
  afx_msg void OnListClick(NMHDR*, LRESULT* result) {
    g_log.push_back("pane click");
    *result = 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Pane, CWnd)
  ON_NOTIFY(NM_CLICK, 4000, &Pane::OnListClick)
END_MESSAGE_MAP()

TEST(FrameworkList, ADerivedListDrawsMeasuresAndTakesReflectedClicks) {
  Pane pane;
  ASSERT_TRUE(pane.CreateEx(0, nullptr, "pane", WS_POPUP | WS_VISIBLE, 30, 30, 300, 200, nullptr, nullptr));
  Rows rows;
  ASSERT_TRUE(rows.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_OWNERDATA | LVS_ALIGNLEFT,
                          CRect(0, 0, 300, 200), &pane, 4000));
  // The sum of the styles passed in: child and visible give 0x50000000, owner data 0x1000, align
  // left 0x800, owner drawn 0x400 and report 1.
  EXPECT_EQ(rows.GetStyle(), 0x50001C01u);
  rows.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  EXPECT_EQ(rows.GetExtendedStyle(), static_cast<DWORD>(LVS_EX_FULLROWSELECT));
  EXPECT_EQ(rows.InsertColumn(0, "Title", LVCFMT_LEFT, 150), 0);
  EXPECT_EQ(rows.InsertColumn(1, "Artist", LVCFMT_CENTER, 100), 1);
  CHeaderCtrl* header = rows.GetHeaderCtrl();
  ASSERT_TRUE(header);
  EXPECT_EQ(header->GetItemCount(), 2);
  rows.SetItemCountEx(1000, LVSICF_NOINVALIDATEALL);
  EXPECT_EQ(rows.GetItemCount(), 1000);
  Settle();
  EXPECT_GE(rows.measured, 1);
  CRect r;
  ASSERT_TRUE(rows.GetItemRect(3, &r, LVIR_BOUNDS));
  EXPECT_EQ(r.Height(), 24);
  ASSERT_FALSE(rows.drawn.empty());
  EXPECT_EQ(rows.drawn.front(), 0);

  // A reflected click that the list takes never reaches the pane.
  g_log.clear();
  ClickAt(rows.m_hWnd, 40, r.top + 5);
  EXPECT_EQ(g_log, (std::vector<std::string>{"list click 3"}));
  EXPECT_EQ(rows.GetSelectedCount(), 1u);
  void* pos = rows.GetFirstSelectedItemPosition();
  EXPECT_EQ(rows.GetNextSelectedItem(pos), 3);
  // The position runs out after the only selected row, which leaves the pointer null.
  EXPECT_EQ(pos, nullptr);
  // x 200 lies in the second column: DrawItem fills the whole row's rectangle red when it is
  // selected.
  EXPECT_EQ(Pixel(rows.m_hWnd, 200, r.top + 5), RGB(200, 0, 0));
  g_log.clear();
  rows.take_clicks = false;
  ClickAt(rows.m_hWnd, 40, r.top + 24 * 2 + 5);  // row 5: not a double click
  EXPECT_EQ(g_log, (std::vector<std::string>{"list click 5", "pane click"}));
  pane.DestroyWindow();
}

}  // namespace
