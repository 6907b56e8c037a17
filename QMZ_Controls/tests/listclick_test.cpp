// The report list's clicks: what the parent is told, in order, for clicks
// on rows, on check boxes, on images and for right presses and double clicks.
#include <gtest/gtest.h>
#include "QMZ_Controls/QMZ_ListCtrl.h"
#include <algorithm>
#include <functional>
#include <tuple>
#include "plat/window_input.h"
#include "skinlist_fixture.h"

namespace {

using namespace QMZ::Controls;

// LVS_OWNERDATA leaves the storing of rows to the control's owner and LVS_OWNERDRAWFIXED their
// painting, so the cells below belong to QMZ_ListCtrl and not to the system's list view.
constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_ALIGNLEFT | LVS_OWNERDATA;

// One list of ten rows in a parent that logs its messages. The host is declared before the list,
// so it is built first and destroyed last, as a parent window should be.
struct Clicked {
  sltest::Host host;
  QMZ_ListCtrl list;
  Clicked() {
    list.Create(kListStyle, CRect(0, 0, 580, 300), &host, 10);
    // Must come before the loop, which copies the columns of the chosen layout into the list view.
    list.Init_ListType(QMZ_LIST_MS_SONGS, 0);  // 0 check+number, 1 play image, 2 title, 4 price button
    for (int i = 0; i < list.GetColumnItemCount(); ++i) {
      auto item = list.GetColumnItem(i);
      list.InsertColumn(i, item.title, LVCFMT_LEFT, item.width);
    }
    for (int r = 0; r < 10; ++r) {
      list.InsertField(static_cast<UINT>(r));
      int state = 0;
      list.SetCell(r, 1, CELLTYPE_IMAGE, &state, 0);
      list.SetCell(r, 2, CELLTYPE_TEXT, const_cast<char*>("Song"), 0);
      list.SetCell(r, 4, CELLTYPE_TEXT_BTN, const_cast<char*>("0.99"), 0);
    }
    list.UpdateWindow();
    sltest::Pump();
  }
  // Gives a screen point, as the injected mouse input needs. A negative dx takes the middle of the
  // cell; otherwise dx counts from its left edge. The height is the middle in either case.
  POINT Cell(int row, int column, int dx = -1) {
    CRect r;
    list.GetSubItemRect(row, column, LVIR_LABEL, r);
    return sltest::ScreenOf(list.m_hWnd, dx < 0 ? r.CenterPoint().x : r.left + dx, r.CenterPoint().y);
  }
  POINT Centre(const RECT& r) {
    return sltest::ScreenOf(list.m_hWnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // Press and release go in together: the list view waits for the release
  // while it tells a click from a drag.
  void Click(POINT p, int times = 1) {
    plat::input::MouseMove(p);
    for (int i = 0; i < times; ++i) {
      plat::input::MouseButton(0, true, p);
      plat::input::MouseButton(0, false, p);
    }
    // Waits out the double-click time, so anything held back until a click is known to be single
    // has happened, and a following Click can't join this one into a double click.
    sltest::PumpFor(::GetDoubleClickTime() + 50);
  }
  std::vector<sltest::Logged> Told() { return host.Between(38000, 41000); }
};

using Seq = std::vector<std::tuple<UINT, int, int>>;

// The parameters are narrowed to int, so a row or column of -1 compares equal to the -1 written in
// the table.
Seq Of(const std::vector<sltest::Logged>& log) {
  Seq out;
  for (auto& l : log) out.emplace_back(l.msg, static_cast<int>(l.wp), static_cast<int>(l.lp));
  return out;
}

TEST(ListClicks, WhatTheParentIsToldInOrder) {
  ASSERT_TRUE(sltest::LoadEnglish());
  struct Case {
    const char* name;
    std::function<void(Clicked&)> act;
    Seq want;
    std::vector<int> selected;
  } cases[] = {
      {"a title cell", [](Clicked& c) { c.Click(c.Cell(3, 2)); }, {{38028, 3, 2}}, {3}},
      {"a check box adds its row alone",
       [](Clicked& c) {
         c.Click(c.Cell(3, 2));
         // The first click only sets up a selected row. Its message is dropped, so what is
         // compared is the check box click, which must keep row 3 selected and add row 5.
         c.host.log.clear();
         auto* v = static_cast<_CELL_CHECKBOXNUM*>(c.list.GetCellPtr(5, 0)->value);
         c.Click(c.Centre(v->rc_box));
       },
       {{38028, 5, 0}},
       {3, 5}},
      {"the play-state image",
       [](Clicked& c) {
         auto* v = static_cast<_CELL_IMAGE*>(c.list.GetCellPtr(2, 1)->value);
         c.Click(c.Centre(v->rc_image));
       },
       {{38028, 2, 1}, {38027, 2, 1}},
       {2}},
      {"the price button",
       [](Clicked& c) {
         // Aims at the button's own rectangle, not the cell's middle. The parent hears of the cell
         // click first and then of the button, in that order.
         auto* v = static_cast<_CELL_TEXT_BTN*>(c.list.GetCellPtr(4, 4)->value);
         c.Click(c.Centre(v->rc_btn));
       },
       {{38028, 4, 4}, {38024, 4, 4}},
       {4}},
      {"below the rows",
       [](Clicked& c) { c.Click(sltest::ScreenOf(c.list.m_hWnd, 200, 280)); },
       {{38028, -1, -1}},
       {}},
      {"a right press",
       [](Clicked& c) {
         // Button 1 is the right one. The press selects its row too, and no double-click wait is
         // needed before the messages are read.
         POINT p = c.Cell(6, 2);
         plat::input::MouseMove(p);
         plat::input::MouseButton(1, true, p);
         plat::input::MouseButton(1, false, p);
         sltest::Pump();
       },
       {{40224, 2, 0}, {38032, 6, 2}, {38054, 0, 0}},
       {6}},
      {"a double click",
       [](Clicked& c) { c.Click(c.Cell(7, 2), 2); },
       {{38028, 7, 2}, {38025, 7, 2}},
       {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new list for each case, so no selection or logged message carries over.
    Clicked l;
    c.act(l);
    Seq told = Of(l.Told());
    // A click's own 38028 may repeat for the second click of a double click.
    if (std::string(c.name) == "a double click") told.erase(std::remove(told.begin() + 1, told.end(), std::make_tuple(38028u, 7, 2)), told.end());
    EXPECT_EQ(told, c.want);
    std::vector<int> sel;
    // Starting from -1 takes in row 0, and the search goes upwards until it returns -1, so the
    // rows come out in ascending order.
    for (int r = l.list.GetNextItem(-1, LVNI_SELECTED); r >= 0; r = l.list.GetNextItem(r, LVNI_SELECTED)) sel.push_back(r);
    EXPECT_EQ(sel, c.selected);
  }
}

}  // namespace
