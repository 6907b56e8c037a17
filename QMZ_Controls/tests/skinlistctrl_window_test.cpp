// The skinned report list on a window: its bars beside it, the wheel, row
// colours, what the parent is told for clicks, the header, and dragging
// rows to the drop windows.
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <tuple>
#include "QMZ_Controls/QMZ_Skin_ListCtrl.h"
#include "plat/window_input.h"
#include "skinlist_fixture.h"

namespace {

using namespace QMZ::Controls;

// Being owner-drawn with owner data, the list view itself holds no texts or cell values, so the
// tests read these through GetItemField() and not from the control.
constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_OWNERDATA;

// A songs list (0 number and check box, 1 state image, 2 title, 3 to 6
// texts with a button, 7 text, 8 no values) at (20, 20), 500 x 240.
struct Shown {
  // Declared before the list because members are destroyed in reverse order: the list goes while
  // its parent window still exists.
  sltest::Host host{40, 40, 700, 420};
  QMZ_Skin_ListCtrl list;
  explicit Shown(int rows = 40, QMZC_SKINLIST_TYPE layout = QMZC_SKINLIST_MS_SONGS) {
    list.Create(kStyle, CRect(20, 20, 520, 260), &host, 11);
    list.Init();
    // The layout has to be set before the loop below, which takes the columns' count, titles and
    // widths from it. The header's column indexes then agree with the layout's.
    list.Init_SkinListType(layout);
    for (int i = 0; i < list.GetColumnCount(); ++i) {
      auto item = list.GetColumnItem(i);
      list.InsertColumn(i, item.title, LVCFMT_LEFT, item.width);
    }
    for (int r = 0; r < rows; ++r) {
      // Keys start at 1000, well away from the row indexes, so that mixing up the two shows.
      list.InsertField(static_cast<UINT>(1000 + r));
      int n = r + 1, state = 0;
      list.SetCell(r, 0, SKINLIST_CELL_NUMCHECKBOX, &n, 0);
      // These cell types fit the songs layout alone. SetCell() with a type other than the column's
      // changes nothing, so other layouts get just their numbers.
      if (layout == QMZC_SKINLIST_MS_SONGS) {
        list.SetCell(r, 1, SKINLIST_CELL_IMAGE, &state, 0);
        list.SetCell(r, 2, SKINLIST_CELL_TEXT, const_cast<char*>("Song"), 0);
        list.SetCell(r, 3, SKINLIST_CELL_TEXT_BTN, const_cast<char*>("Artist"), 0);
      }
    }
    // The list has to be painted before a test starts: drawing records rectangles in the cells,
    // such as rc_image, and some tests click at their centres.
    list.UpdateList(-1);
    list.UpdateWindow();
    sltest::Pump();
  }
  // Gives a screen point, since the scripted mouse works in screen coordinates. The row has to be
  // in view for a click at that point to land on it.
  POINT Cell(int row, int column) {
    CRect r;
    list.GetSubItemRect(row, column, LVIR_LABEL, r);
    return sltest::ScreenOf(list.m_hWnd, r.CenterPoint().x, r.CenterPoint().y);
  }
  POINT Centre(const RECT& r) { return sltest::ScreenOf(list.m_hWnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2); }
  void Click(POINT p, int times = 1) {
    plat::input::MouseMove(p);
    for (int i = 0; i < times; ++i) {
      plat::input::MouseButton(0, true, p);
      plat::input::MouseButton(0, false, p);
    }
    // Waits longer than the double-click time, so that the next Click() starts afresh and is not
    // joined to this one. With times = 2 both presses go out before this wait and count as a
    // double click.
    sltest::PumpFor(::GetDoubleClickTime() + 50);
  }
  std::vector<int> Selected() {
    std::vector<int> sel;
    // GetNextItem() looks after the index it is given, so -1 starts at row 0. It answers -1 when
    // no selected row is left, which ends the loop.
    for (int r = list.GetNextItem(-1, LVNI_SELECTED); r >= 0; r = list.GetNextItem(r, LVNI_SELECTED)) sel.push_back(r);
    return sel;
  }
};

using Seq = std::vector<std::tuple<UINT, long, long>>;

// Turns both parameters into long, so that the entries compare directly with the literal sequences
// the tests expect.
Seq Of(const std::vector<sltest::Logged>& log) {
  Seq out;
  for (auto& l : log) out.emplace_back(l.msg, static_cast<long>(l.wp), static_cast<long>(l.lp));
  return out;
}

// The bars are children of the list's parent, not of the list, so their places come out in the
// same coordinates as the rectangle the list was created with.
CRect InParent(CWnd& w) {
  CRect r;
  w.GetWindowRect(&r);
  w.GetParent()->ScreenToClient(&r);
  return r;
}

TEST(SkinListWindow, BarsSitBelowAndRightAndFollowTheList) {
  ASSERT_TRUE(sltest::LoadEnglish());
  Shown s(200);
  // The list covers 20 to 520 across and 20 to 260 down. With bars 12 thick, the horizontal one
  // ends at 260 + 12 = 272 and the vertical one at 520 + 12 = 532, and neither covers the corner.
  EXPECT_EQ(InParent(s.list.GetHorzBar()), CRect(20, 260, 520, 272));
  EXPECT_EQ(InParent(s.list.GetVertBar()), CRect(520, 20, 532, 260));
  EXPECT_EQ(s.list.GetHorzBar().GetMessageWnd(), &s.list);
  int w = 0, h = 0;
  s.list.GetScrollBarSize(w, h);
  EXPECT_EQ(w, 12);
  EXPECT_EQ(h, 12);
  EXPECT_EQ(s.list.GetStyle() & (WS_VSCROLL | WS_HSCROLL), 0u) << "the list view's own bars stay hidden";
  CRect client;
  s.list.GetClientRect(&client);
  // 520 - 20 = 500: the client area keeps the full width, so nothing is set aside for a built-in
  // bar.
  EXPECT_EQ(client.Width(), 500);

  // The bar uses the list view's own scroll units, so range and position can be compared without
  // converting.
  EXPECT_EQ(s.list.GetVertBar().GetRangeMax(), s.list.GetScrollLimit(SB_VERT));
  s.list.SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
  s.list.UpdateWindow();
  sltest::Pump();
  EXPECT_GT(s.list.GetTopIndex(), 0);
  EXPECT_EQ(s.list.GetVertBar().GetPos(), s.list.GetScrollPos(SB_VERT));

  // A press on the bar's down arrow scrolls the list by a line.
  int top = s.list.GetTopIndex();
  CRect vb;
  s.list.GetVertBar().GetWindowRect(&vb);
  // Six pixels in from the right and bottom edges is the middle of a 12-pixel arrow at the end of
  // the bar.
  POINT down{vb.left + 6, vb.bottom - 6};
  plat::input::MouseMove(down);
  plat::input::MouseButton(0, true, down);
  plat::input::MouseButton(0, false, down);
  // Lets timers run as well, so a press that scrolled more than once would show as a top index
  // beyond top + 1.
  sltest::PumpFor(150);
  EXPECT_EQ(s.list.GetTopIndex(), top + 1);
  EXPECT_EQ(s.list.GetVertBar().GetPos(), s.list.GetScrollPos(SB_VERT));
}

TEST(SkinListWindow, OneWheelNotchScrollsOnce) {
  ASSERT_TRUE(sltest::LoadEnglish());
  // A plain list view with the same rows tells how far one notch goes.
  sltest::Host plain_host(40, 40, 700, 420);
  CListCtrl plain;
  plain.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, CRect(20, 20, 520, 260), &plain_host, 12);
  plain.InsertColumn(0, "A", LVCFMT_LEFT, 100);
  plain.SetItemCount(200);
  // The high word of wParam is the signed wheel distance, and a negative one scrolls down. Sending
  // it straight to the control leaves pointer and focus out of the measurement.
  plain.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
  int one_notch = plain.GetTopIndex();
  // With a step of 0 the comparison further down would also hold for a list that never moved.
  ASSERT_GT(one_notch, 0);

  Shown s(200);
  CRect wr;
  s.list.GetWindowRect(&wr);
  // Windows sends wheel messages to the window with the focus, so the list needs it before the
  // notch.
  s.list.SetFocus();
  sltest::Wheel(POINT{wr.left + 100, wr.top + 100}, -WHEEL_DELTA);
  sltest::Pump();
  // If both the list view and the skinned list acted on the same notch, the top index would be
  // twice one_notch.
  EXPECT_EQ(s.list.GetTopIndex(), one_notch);
  EXPECT_EQ(s.list.GetVertBar().GetPos(), s.list.GetScrollPos(SB_VERT));
}

TEST(SkinListWindow, RowColoursAndTheCheckColumn) {
  ASSERT_TRUE(sltest::LoadEnglish());
  Shown s(8);
  // Narrow columns leave room right of the last one.
  for (int c = 2; c < s.list.GetColumnCount(); ++c) s.list.SetColumnWidth(c, 30);
  s.list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
  s.list.Invalidate();
  s.list.UpdateWindow();
  sltest::Pump();
  CRect b, client;
  s.list.GetClientRect(&client);
  int right = 0;
  for (int c = 0; c < s.list.GetColumnCount(); ++c) right += s.list.GetColumnWidth(c);
  // The loop below samples 2 pixels inside the client's right edge, and that point has to lie
  // beyond the last column.
  ASSERT_LT(right, client.right - 4);
  for (int r = 0; r < 6; ++r) {
    SCOPED_TRACE(r);
    s.list.GetItemRect(r, &b, LVIR_BOUNDS);
    // A COLORREF holds blue in its high byte and red in its low one, so the selected colour
    // 0xB79076 is red 0x76, green 0x90, blue 0xB7.
    COLORREF row = r % 2 ? 0xF7F7F7 : 0xFFFFFF;
    // Left of every cell's drawing, at the row's bottom edge.
    EXPECT_EQ(sltest::ColorAt(s.list.m_hWnd, b.left + 1, b.bottom - 1), r == 3 ? 0xB79076 : row);
    // Right of the last column the row keeps its colour, selected or not.
    EXPECT_EQ(sltest::ColorAt(s.list.m_hWnd, client.right - 2, b.bottom - 1), row);
  }
  // The check box shows the selection, whatever was stored.
  for (int r : {2, 3}) {
    // Shown stored 0 as the check mark of both rows. The 1 now found in row 3 was therefore
    // written from the selection.
    auto* v = static_cast<_CELL_NUMCHECKBOX*>(s.list.GetItemField(static_cast<UINT>(r))->cells[0].value);
    EXPECT_EQ(v->check, r == 3 ? 1 : 0) << r;
  }
}

TEST(SkinListWindow, WhatTheParentIsToldInOrder) {
  ASSERT_TRUE(sltest::LoadEnglish());
  struct Case {
    const char* name;
    // The action returns what it expects because some values are known only at run time, such as
    // the client point of the right press.
    std::function<Seq(Shown&)> act;  // answers the messages it expects
    std::vector<int> selected;
  } cases[] = {
      {"a title cell", [](Shown& s) {
         s.Click(s.Cell(3, 2));
         return Seq{{38028, 0, 0}};
       }, {3}},
      {"a check box is the row's selection",
       [](Shown& s) {
         s.Click(s.Cell(3, 2));
         // Drops what the first click reported, so that only the check box's message is compared.
         // The selection stays, and row 5 joins row 3 instead of replacing it.
         s.host.log.clear();
         auto* v = static_cast<_CELL_NUMCHECKBOX*>(s.list.GetItemField(5)->cells[0].value);
         // The box's rectangle is kept in the cell's value, so the click hits the box itself and
         // not merely somewhere in the cell.
         s.Click(s.Centre(v->rc_box));
         return Seq{{38026, 5, 1}};
       },
       {3, 5}},
      {"the state image",
       [](Shown& s) {
         auto* v = static_cast<_CELL_IMAGE*>(s.list.GetItemField(2)->cells[1].value);
         s.Click(s.Centre(v->rc_image));
         // The order counts: the row click is reported first, then the image click with its row 2
         // and column 1.
         return Seq{{38028, 0, 0}, {38027, 2, 1}};
       },
       {2}},
      {"below the rows keeps the selection",
       [](Shown& s) {
         s.Click(s.Cell(1, 2));
         s.host.log.clear();
         // The point is inside the 240-pixel-high client area but below the last of the eight
         // rows.
         s.Click(sltest::ScreenOf(s.list.m_hWnd, 200, 230));
         return Seq{};
       },
       {1}},
      {"a right press",
       [](Shown& s) {
         POINT p = s.Cell(6, 2);
         plat::input::MouseMove(p);
         plat::input::MouseButton(1, true, p);
         plat::input::MouseButton(1, false, p);
         sltest::Pump();
         POINT c = p;
         // The message carries client coordinates, so the screen point of the press is converted
         // before it is compared.
         s.list.ScreenToClient(&c);
         EXPECT_EQ(s.list.GetSelectedItem(), 6);
         return Seq{{38054, c.x, c.y}};
       },
       {6}},
      {"a double click",
       [](Shown& s) {
         s.Click(s.Cell(7, 2), 2);
         // The ordinary row click still arrives, ahead of the double click with its row 7 and
         // column 2. A parent handling both has to cope with the first coming alone.
         return Seq{{38028, 0, 0}, {38025, 7, 2}};
       },
       {7}},
      {"the Delete key",
       [](Shown& s) {
         s.list.SetFocus();
         // No row is selected here, and the parent is told of the key all the same, so the parent
         // has to check the selection itself.
         s.list.SendMessage(WM_KEYDOWN, VK_DELETE, 0);
         sltest::Pump();
         return Seq{{38044, 0, 0}};
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window for each case, so the log and the selection both start out empty.
    Shown s(8);
    Seq want = c.act(s);
    // The range keeps the list's own messages and leaves out the scroll and command messages that
    // the host logs too.
    Seq told = Of(s.host.Between(38000, 41000));
    // A double click's second press may post its own row click.
    if (std::string(c.name) == "a double click" && told.size() > 2) told.erase(told.begin() + 1);
    EXPECT_EQ(told, want);
    EXPECT_EQ(s.Selected(), c.selected);
  }
}

TEST(SkinListWindow, HeaderKeepsItsWidthsOnADoubleClickAndShowsNoArrows) {
  ASSERT_TRUE(sltest::LoadEnglish());
  Shown s;
  QMZ_Skin_HeaderCtrl& h = s.list.GetSkinHeader();
  ASSERT_TRUE(h.m_hWnd);
  EXPECT_EQ(h.GetListCtrl(), &s.list);
  // A null and an empty first name are both refused, even when the other names are given.
  EXPECT_EQ(h.LoadNormalImages(nullptr, "a", "b"), E_INVALIDARG);
  EXPECT_EQ(h.LoadUpDownImages("", "b"), E_INVALIDARG);
  CRect item;
  h.GetItemRect(2, &item);
  int width = s.list.GetColumnWidth(2);
  // One pixel inside the item's right edge lies on the divider, where a double click on a standard
  // list view fits the column to its contents.
  POINT divider = sltest::ScreenOf(h.m_hWnd, item.right - 1, item.Height() / 2);
  s.Click(divider, 2);
  EXPECT_EQ(s.list.GetColumnWidth(2), width);
  // A sort flag alone draws nothing: the header itself never draws arrows.
  auto paint = [&] {
    h.Invalidate();
    h.UpdateWindow();
    sltest::Pump();
    return sltest::ColorAt(h.m_hWnd, item.right - 6, item.Height() / 2);
  };
  COLORREF plain = paint();
  // Makes sure the sample point shows the skin. On a bare white header the comparisons below would
  // prove little.
  EXPECT_NE(plain, RGB(255, 255, 255)) << "the header's skin shows";
  HDITEM hd{};
  hd.mask = HDI_FORMAT;
  // Reads the format before adding the flag, because writing HDF_SORTUP alone would clear the
  // column's other format bits.
  h.GetItem(2, &hd);
  hd.fmt |= HDF_SORTUP;
  h.SetItem(2, &hd);
  COLORREF flagged = paint();
  EXPECT_EQ(flagged, plain);
  // The list's own repaint leaves the header as it is.
  s.list.Invalidate();
  s.list.UpdateWindow();
  sltest::Pump();
  EXPECT_EQ(sltest::ColorAt(h.m_hWnd, item.right - 6, item.Height() / 2), plain);
  // The font description stays empty until InitFont() is called, so its height is 0 before and 12
  // after.
  EXPECT_EQ(h.GetLogFont().lfHeight, 0);
  h.InitFont();
  EXPECT_EQ(h.GetLogFont().lfHeight, 12);
}

// Rows dragged onto a tree and onto a device window beside the list.
TEST(SkinListWindow, DraggedRowsGoToTheTreeItemUnderThePointer) {
  ASSERT_TRUE(sltest::LoadEnglish());
  // In want_tree_parent the 1 is replaced further down by the tree item's handle, which is known
  // only once the item has been inserted.
  struct Case {
    const char* name;
    bool via_list;  // after the tree, back over the list before the drop
    bool on_device;
    Seq want_tree_parent;
    Seq want_device_parent;
  } cases[] = {
      {"dropped on a tree item", false, false, {{38035, 1, 0}}, {}},
      {"the tree item is forgotten once the pointer leaves the tree", true, true, {}, {{38036, 3, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shown s(20);
    // Tree and device each have a parent of their own, so the two logs tell which side was told of
    // the drop, and that the other was not.
    sltest::Host tree_host(760, 40, 220, 300);
    CTreeCtrl tree;
    tree.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 140), &tree_host, 20);
    tree.InsertItem("Playlists");
    HTREEITEM second = tree.InsertItem("Favourites");
    sltest::Host device_host(760, 360, 200, 60);
    CStatic device;
    device.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 60), &device_host, 21);
    tree_host.UpdateWindow();
    device_host.UpdateWindow();
    sltest::Pump();
    // The drop windows are set on the class and not on this list. Each pass creates new ones, so
    // the handles have to be set again before dragging.
    QMZ_Skin_ListCtrl::SetDropTargetWnd(tree.m_hWnd, device.m_hWnd);

    // Selected in the order 4, then 2, to show that the dragged rows are listed by row index: 2,
    // 4, and -1 past the end.
    s.list.SetItemState(4, LVIS_SELECTED, LVIS_SELECTED);
    s.list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    POINT from = s.Cell(4, 2);
    CRect item;
    tree.GetItemRect(second, &item, TRUE);
    POINT over_tree = sltest::ScreenOf(tree.m_hWnd, item.CenterPoint().x, item.CenterPoint().y);
    plat::input::MouseMove(from);
    plat::input::MouseButton(0, true, from);
    // Twelve pixels each way takes the pointer beyond the distance at which a press turns into a
    // drag. The list starts dragging when the pump below dispatches the move.
    plat::input::MouseMove(POINT{from.x + 12, from.y + 12});
    sltest::Pump();
    ASSERT_TRUE(s.list.IsDragging());
    EXPECT_EQ(s.list.GetDragItemCount(), 2);
    EXPECT_EQ(s.list.GetDragItemIndex(0), 2);
    EXPECT_EQ(s.list.GetDragItemIndex(1), 4);
    EXPECT_EQ(s.list.GetDragItemIndex(2), -1);
    HCURSOR drag = ::LoadCursor(nullptr, MAKEINTRESOURCE(8000));
    // A null handle here could equal a null current cursor and let the check below pass for
    // nothing.
    ASSERT_NE(drag, nullptr);
    sltest::MoveTo(s.Cell(6, 2));
    EXPECT_EQ(::GetCursor(), drag) << "the drag cursor stays over the list";
    sltest::MoveTo(over_tree);
    EXPECT_EQ(s.list.GetDropHoverTreeItem(), second);
    EXPECT_EQ(tree.GetDropHilightItem(), second);
    POINT drop = over_tree;
    if (c.via_list) {
      // Leaving the tree has to clear both the remembered item and its highlight. Otherwise the
      // later drop on the device could still be reported for the tree.
      sltest::MoveTo(from);
      EXPECT_EQ(s.list.GetDropHoverTreeItem(), nullptr);
      EXPECT_EQ(tree.GetDropHilightItem(), nullptr);
    }
    if (c.on_device) {
      CRect d;
      device.GetWindowRect(&d);
      drop = d.CenterPoint();
      sltest::MoveTo(drop);
    }
    // The button has to come up at the last place the pointer moved to, the tree item or the
    // device's centre, since that decides which parent is told.
    sltest::Release(drop);
    sltest::Pump();
    EXPECT_FALSE(s.list.IsDragging());
    EXPECT_EQ(tree.GetDropHilightItem(), nullptr);
    Seq tree_told = Of(tree_host.Between(38000, 41000));
    Seq want_tree = c.want_tree_parent;
    // Converted to long the same way as Of() does it, so that both sides compare equal even if a
    // handle does not fit a long.
    for (auto& m : want_tree) std::get<1>(m) = static_cast<long>(reinterpret_cast<WPARAM>(second));
    EXPECT_EQ(tree_told, want_tree);
    EXPECT_EQ(Of(device_host.Between(38000, 41000)), c.want_device_parent);
  }
}

TEST(SkinListWindow, DropTargetAndDragImage) {
  ASSERT_TRUE(sltest::LoadEnglish());
  Shown s(10);
  s.list.SelectDropTarget(3, -1);
  EXPECT_TRUE(s.list.GetItemState(3, LVIS_DROPHILITED) & LVIS_DROPHILITED);
  s.list.SetItemState(5, LVIS_DROPHILITED, LVIS_DROPHILITED);
  // Moving the target from row 3 to row 4 clears row 3. Row 5, given as the second argument, keeps
  // the highlight set on it just above.
  s.list.SelectDropTarget(4, 5);  // row 5 is left as it is
  EXPECT_FALSE(s.list.GetItemState(3, LVIS_DROPHILITED) & LVIS_DROPHILITED);
  EXPECT_TRUE(s.list.GetItemState(4, LVIS_DROPHILITED) & LVIS_DROPHILITED);
  EXPECT_TRUE(s.list.GetItemState(5, LVIS_DROPHILITED) & LVIS_DROPHILITED);

  EXPECT_EQ(s.list.CreateDragImageEx(nullptr), nullptr) << "nothing selected";
  s.list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  s.list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
  POINT hot{};
  // Rows 1 and 2 go into one image as wide as a label, reaching from the top of row 1 to the
  // bottom of row 2. The pointer for the hot spot may be null, as in the call above.
  CImageList* img = s.list.CreateDragImageEx(&hot);
  ASSERT_NE(img, nullptr);
  CRect l1, l2;
  s.list.GetItemRect(1, &l1, LVIR_LABEL);
  s.list.GetItemRect(2, &l2, LVIR_LABEL);
  IMAGEINFO info{};
  ASSERT_TRUE(img->GetImageInfo(0, &info));
  EXPECT_EQ(info.rcImage.right - info.rcImage.left, l1.Width());
  EXPECT_EQ(info.rcImage.bottom - info.rcImage.top, l2.bottom - l1.top);
  EXPECT_EQ(img->GetImageCount(), 1);
  // The image list belongs to the caller, who has to delete it.
  delete img;
}

TEST(SkinListWindow, MovesDeletionsAndSwitchingOff) {
  ASSERT_TRUE(sltest::LoadEnglish());
  Shown s(100);
  // The bars follow the list to its new place.
  s.list.MoveWindow(30, 40, 400, 200);
  // Called after the move to put the bars in place. The empty rectangle and zero sizes keep the
  // thickness of 12: the bars start at 40 + 200 = 240 and 30 + 400 = 430.
  s.list.SetScrollBarSize(CRect(), 0, 0);
  EXPECT_EQ(InParent(s.list.GetHorzBar()), CRect(30, 240, 430, 252));
  EXPECT_EQ(InParent(s.list.GetVertBar()), CRect(430, 40, 442, 240));

  // A press with neither key selects that row alone among the visible ones.
  s.list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  s.list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(s.list.RedrawLBtnDownItem(4, 0), 0);
  EXPECT_EQ(s.Selected(), (std::vector<int>{4}));
  EXPECT_EQ(s.list.GetSelectItemCnt(), 1u);
  // Returns 0 while a row is selected. The same call gives E_FAIL further down, when the rows are
  // gone.
  EXPECT_EQ(s.list.RedrawVisibleItems(), 0);

  // Scrolled down, sorted and playing; then every row goes.
  s.list.SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
  s.list.SortByColumn(2);
  s.list.SetCellImageStatus(5, 1, STATUS_IMAGE_CURPLAY);
  // There has to be a playing row first, or the check for the empty key after the deletion would
  // show nothing.
  ASSERT_GE(s.list.GetCurPlayIndex(), 0);
  s.list.DeleteAllItem();
  EXPECT_EQ(s.list.GetRowCount(), 0);
  EXPECT_EQ(s.list.GetItemCount(), 0);
  EXPECT_EQ(s.list.GetSortColumn(), -1);
  EXPECT_EQ(s.list.GetSortDirection(), 0);
  EXPECT_EQ(s.list.GetCurPlayKey(), 0xFFFFFFFFu);
  EXPECT_EQ(s.list.GetVertBar().GetPos(), 0);
  // Deleting all the rows also resets the sort column, direction, current-play key and bar
  // position, so nothing refers to a row that is gone.
  EXPECT_EQ(s.list.RedrawVisibleItems(), E_FAIL) << "nothing selected";

  // Switched off: the list and both bars.
  EXPECT_EQ(s.list.EnableService(false), 0);
  EXPECT_FALSE(s.list.IsWindowEnabled());
  EXPECT_FALSE(s.list.GetVertBar().IsWindowEnabled());
  EXPECT_FALSE(s.list.GetHorzBar().IsWindowEnabled());
  s.list.EnableService(true);
  EXPECT_TRUE(s.list.GetVertBar().IsWindowEnabled());
}

// Cells drawn by their state: what an image cell records, and which frame
// a button shows.
TEST(SkinListWindow, CellsDrawnByTheirState) {
  ASSERT_TRUE(sltest::LoadEnglish());
  Shown s(6);
  // Fetches the cell's value afresh on each call, so no pointer is kept across the SetCell() calls
  // below.
  auto image = [&](int r) { return static_cast<_CELL_IMAGE*>(s.list.GetItemField(static_cast<UINT>(r))->cells[1].value); };
  // The states on both sides of each limit: 0 and 13 are the first and last that draw, -1 and 14
  // the nearest that do not.
  struct Case {
    int state;
    bool drawn;
  } cases[] = {{-1, false}, {0, true}, {3, true}, {13, true}, {14, false}, {40, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    // Emptied first, so a rectangle found afterwards can only come from this repaint and not from
    // the case before.
    image(2)->rc_image = RECT{};
    s.list.SetCell(2, 1, SKINLIST_CELL_IMAGE, const_cast<int*>(&c.state), 0);
    s.list.RedrawItems(2, 2);
    s.list.UpdateWindow();
    CRect drawn(image(2)->rc_image);
    EXPECT_EQ(!drawn.IsRectEmpty(), c.drawn);
    if (c.drawn) {
      EXPECT_EQ(drawn.Width(), 16);
    }
  }

  // The artist button of an unselected row: frame 0 for states 0 to 3, the
  // disabled frame for 4.
  auto button = [&](int state) {
    s.list.SetCell(1, 3, SKINLIST_CELL_TEXT_BTN, const_cast<char*>("Artist"), static_cast<UINT>(state));
    s.list.RedrawItems(1, 1);
    s.list.UpdateWindow();
    sltest::Pump();
    // Read after the repaint, since drawing sets the button's rectangle. The samples start 2
    // pixels inside it, to stay off the edges, and take every third pixel.
    CRect b(static_cast<_CELL_TEXT_BTN*>(s.list.GetItemField(1)->cells[3].value)->rc_btn);
    std::vector<COLORREF> px;
    for (int y = b.top + 2; y < b.bottom - 2; y += 3)
      for (int x = b.left + 2; x < b.right - 2; x += 3) px.push_back(sltest::ColorAt(s.list.m_hWnd, x, y));
    return px;
  };
  auto normal = button(0);
  // An empty rectangle would give no samples, and the comparisons below would then hold between
  // empty lists.
  ASSERT_FALSE(normal.empty());
  for (int st : {1, 2, 3}) EXPECT_EQ(button(st), normal) << st;
  EXPECT_NE(button(4), normal);
}

// A column its owner adds beyond the layout's draws like one without an entry.
TEST(SkinListWindow, AColumnBeyondTheLayoutDraws) {
  ASSERT_TRUE(sltest::LoadEnglish());
  // Starts without rows, so the only row is inserted after the fields have been set up again for
  // ten columns.
  Shown s(0);
  ASSERT_EQ(s.list.CreateField(10), 1);
  for (int i = 0; i < 10; ++i) {
    // The songs layout has nine columns, and GetColumnItem() throws for an index past the last.
    // Column 9 therefore gets its attributes written out here.
    auto item = i < 9 ? s.list.GetColumnItem(i) : QMZ_Skin_ListCtrl_ColumnItem();
    s.list.AddFieldAttr(i, i < 9 ? item : QMZ_Skin_ListCtrl_ColumnItem{40, SKINLIST_CELL_TEXT, "", {}});
  }
  s.list.InsertColumn(9, "Extra", LVCFMT_LEFT, 60);
  s.list.InsertField(1);
  s.list.SetCell(0, 9, SKINLIST_CELL_TEXT, const_cast<char*>("x"), 0);
  EXPECT_EQ(s.list.GetCellText(0, 9), CString("x"));
  // Painting is where the extra column matters: drawing code that asked the layout for item 9
  // would throw std::out_of_range.
  EXPECT_NO_THROW({
    s.list.UpdateList(-1);
    s.list.UpdateWindow();
    sltest::Pump();
  });
}

}  // namespace
