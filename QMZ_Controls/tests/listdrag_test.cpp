// The report list's drags onto the playlist tree and the device window,
// and the hand cursor over the cells that act on a click.
#include <gtest/gtest.h>
#include <tuple>
#include "QMZ_Controls/QMZ_ListCtrl.h"
#include "plat/window_input.h"
#include "skinlist_fixture.h"

namespace {

using namespace QMZ::Controls;

constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_ALIGNLEFT | LVS_OWNERDATA;

using Seq = std::vector<std::tuple<UINT, long, long>>;

// Handles travel in these parameters. The expected values are put through the same cast to long,
// so the two sides match even where long is narrower than a handle.
Seq Of(const std::vector<sltest::Logged>& log) {
  Seq out;
  for (auto& l : log) out.emplace_back(l.msg, static_cast<long>(l.wp), static_cast<long>(l.lp));
  return out;
}

// A list of a layout with 12 rows, a playlist tree and a device window,
// each in a window of its own that logs what it is told.
struct Scene {
  sltest::Host host{40, 40, 560, 320};
  QMZ_ListCtrl list;
  sltest::Host tree_host{620, 40, 220, 200};
  CTreeCtrl tree;
  HTREEITEM second = nullptr;
  sltest::Host device_host{620, 300, 200, 60};
  CStatic device;
  explicit Scene(QMZ_LIST_TYPE layout) {
    list.Create(kListStyle, CRect(0, 0, 540, 300), &host, 10);
    list.Init_ListType(layout, 0);
    for (int i = 0; i < list.GetColumnItemCount(); ++i) {
      auto item = list.GetColumnItem(i);
      list.InsertColumn(i, item.title, LVCFMT_LEFT, item.width);
    }
    for (int r = 0; r < 12; ++r) list.InsertField(static_cast<UINT>(r));
    tree.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 180), &tree_host, 20);
    tree.InsertItem("Playlists");
    second = tree.InsertItem("Favourites");
    device.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 60), &device_host, 21);
    // The targets are static, shared by all lists, so each new scene replaces those of the one
    // before. They have to be set before a drag begins.
    QMZ_ListCtrl::SetDropTargetWnd(tree.m_hWnd, device.m_hWnd);
    list.UpdateWindow();
    sltest::Pump();
  }
  POINT Cell(int row, int column) {
    CRect r;
    list.GetSubItemRect(row, column, LVIR_LABEL, r);
    return sltest::ScreenOf(list.m_hWnd, r.CenterPoint().x, r.CenterPoint().y);
  }
  POINT OverTreeItem() {
    CRect item;
    // TRUE asks for the rectangle of the item's text alone, so its middle lies on the label.
    tree.GetItemRect(second, &item, TRUE);
    return sltest::ScreenOf(tree.m_hWnd, item.CenterPoint().x, item.CenterPoint().y);
  }
  POINT OverDevice() {
    CRect d;
    device.GetWindowRect(&d);
    return d.CenterPoint();
  }
  // Presses on a row and moves past the drag distance.
  void StartDrag(int row) {
    POINT from = Cell(row, 2);
    plat::input::MouseMove(from);
    plat::input::MouseButton(0, true, from);
    // 12 pixels each way is beyond the usual drag distance of a few pixels. The button stays down
    // afterwards, so the caller has to release it.
    plat::input::MouseMove(POINT{from.x + 12, from.y + 12});
    sltest::Pump();
  }
};

TEST(ListDrag, RowsGoWhereTheyAreDropped) {
  ASSERT_TRUE(sltest::LoadEnglish());
  struct Case {
    const char* name;
    int where;  // 0 the tree item, 1 the device window, 2 the tree and then the device window
    Seq tree_parent, device_parent;
  } cases[] = {
      {"on a tree item", 0, {{38035, -1, 0}}, {}},
      {"on the device window", 1, {}, {{38036, 0, 0}}},
      {"over the tree, dropped on the device window", 2, {}, {{38036, 0, 0}}},
  };
  // Each case runs one drag and then reads both parents' logs, so a message sent to the wrong
  // window fails as surely as a missing one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s(QMZ_LIST_LIBRARY);
    // Selected in the order 7, 4 on purpose: the drag must list them by row, 4 and then 7. The
    // drag starts on a selected row, so the whole selection goes along.
    s.list.SetItemState(7, LVIS_SELECTED, LVIS_SELECTED);
    s.list.SetItemState(4, LVIS_SELECTED, LVIS_SELECTED);
    s.StartDrag(4);
    ASSERT_TRUE(s.list.IsDragging());
    // With the capture the list goes on receiving the mouse while the pointer is over the other
    // windows.
    EXPECT_EQ(::GetCapture(), s.list.m_hWnd);
    HCURSOR drag = ::LoadCursor(nullptr, MAKEINTRESOURCE(8000));
    ASSERT_NE(drag, nullptr) << "the drag cursor is in the language library";
    EXPECT_EQ(::GetCursor(), drag);
    EXPECT_EQ(s.list.GetDragItemCount(), 2);
    EXPECT_EQ(s.list.GetDragItemIndex(0), 4);
    EXPECT_EQ(s.list.GetDragItemIndex(1), 7);
    // An index past the last dragged row gives -1.
    EXPECT_EQ(s.list.GetDragItemIndex(2), -1);
    // Over the list's own cells the drag cursor stays.
    sltest::MoveTo(s.Cell(6, 0));
    EXPECT_EQ(::GetCursor(), drag);
    // Case 2 goes over the tree as well before it turns to the device window, so it shows that the
    // first target is let go.
    POINT drop = c.where == 1 ? s.OverDevice() : s.OverTreeItem();
    sltest::MoveTo(drop);
    if (c.where != 1) {
      EXPECT_EQ(s.tree.GetDropHilightItem(), s.second);
      EXPECT_EQ(s.list.GetDropTreeItem(), s.second);
    }
    if (c.where == 2) {
      drop = s.OverDevice();
      sltest::MoveTo(drop);
      EXPECT_EQ(s.list.GetDropTreeItem(), nullptr) << "the pointer left the tree";
      EXPECT_EQ(s.tree.GetDropHilightItem(), nullptr);
    }
    sltest::Release(drop);
    sltest::Pump();
    EXPECT_FALSE(s.list.IsDragging());
    // The highlight must be gone after the drop too, not only when the pointer leaves the tree.
    EXPECT_EQ(s.tree.GetDropHilightItem(), nullptr);
    Seq want_tree = c.tree_parent;
    // The item's handle is known only once the scene exists, so it is put in here in place of the
    // table's -1. Where nothing is expected the loop has nothing to change.
    for (auto& m : want_tree) std::get<1>(m) = static_cast<long>(reinterpret_cast<WPARAM>(s.second));
    EXPECT_EQ(Of(s.tree_host.Between(38000, 41000)), want_tree);
    EXPECT_EQ(Of(s.device_host.Between(38000, 41000)), c.device_parent);
  }
}

TEST(ListDrag, ADeviceListNeverDrags) {
  ASSERT_TRUE(sltest::LoadEnglish());
  // The same press and movement as for a library list; the layout alone makes the difference, so
  // there is no drag, no capture and no message on release.
  Scene s(QMZ_LIST_DEVICE);
  s.list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
  s.StartDrag(3);
  EXPECT_FALSE(s.list.IsDragging());
  EXPECT_NE(::GetCapture(), s.list.m_hWnd);
  sltest::MoveTo(s.OverDevice());
  sltest::Release(s.OverDevice());
  sltest::Pump();
  EXPECT_TRUE(s.device_host.Between(38000, 41000).empty());
  EXPECT_EQ(s.list.GetDragItemCount(), 0);
}

TEST(ListDrag, DropHighlightAndBlankDragImage) {
  ASSERT_TRUE(sltest::LoadEnglish());
  Scene s(QMZ_LIST_LIBRARY);
  s.list.SetItemState(6, LVIS_DROPHILITED, LVIS_DROPHILITED);
  s.list.SetItemState(8, LVIS_DROPHILITED, LVIS_DROPHILITED);
  // Lights row 2 and puts out the others, except row 8, which is passed over: row 6 goes dark
  // while row 8 stays lit.
  s.list.SelectDropTarget(2, 8);
  auto lit = [&](int r) { return (s.list.GetItemState(r, LVIS_DROPHILITED) & LVIS_DROPHILITED) != 0; };
  EXPECT_TRUE(lit(2));
  EXPECT_FALSE(lit(6));
  EXPECT_TRUE(lit(8)) << "the skipped row keeps its state";
  // No row is selected yet, and the call returns no image.
  EXPECT_EQ(s.list.CreateDragImageEx(nullptr), nullptr);
  // Rows 1 and 3 are selected with row 2 left out between them. The image still spans from the top
  // of row 1 to the bottom of row 3, as the height below shows.
  s.list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  s.list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
  POINT hot{-1, -1};
  CImageList* img = s.list.CreateDragImageEx(&hot);
  ASSERT_NE(img, nullptr);
  CRect a, b;
  s.list.GetItemRect(1, &a, LVIR_LABEL);
  s.list.GetItemRect(3, &b, LVIR_LABEL);
  IMAGEINFO info{};
  ASSERT_TRUE(img->GetImageInfo(0, &info));
  EXPECT_EQ(info.rcImage.bottom - info.rcImage.top, b.bottom - a.top);
  EXPECT_EQ(info.rcImage.right - info.rcImage.left, a.Width());
  POINT c{};
  ::GetCursorPos(&c);
  s.list.ScreenToClient(&c);
  // The hot spot is the pointer's place measured from the image's top left corner, so the pointer
  // is brought into the list's coordinates first. It may lie outside the image, since the pointer
  // can be anywhere.
  EXPECT_EQ(hot.x, c.x - a.left);
  EXPECT_EQ(hot.y, c.y - a.top);
  // The caller owns the image list and has to delete it.
  delete img;
}

TEST(ListDrag, HandOverCellsThatActOnAClick) {
  ASSERT_TRUE(sltest::LoadEnglish());
  HCURSOR hand = ::LoadCursor(nullptr, IDC_HAND);
  // The store songs layout: 0 check column (type 1), 2 title (type 5), 4 price (type 8).
  Scene s(QMZ_LIST_MS_SONGS);
  struct Case {
    int row, column;
    bool hand;
  } cases[] = {{2, 0, true}, {2, 2, false}, {20, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
    // The scene has 12 rows, so row 20 has no cell to aim at; it stands for a point near the
    // list's bottom, below the rows, where no hand may show.
    POINT p = c.row < 12 ? s.Cell(c.row, c.column) : sltest::ScreenOf(s.list.m_hWnd, 20, 290);
    sltest::MoveTo(p);
    // Sent directly, so the list chooses its cursor now for the point just moved to, and GetCursor
    // reads that choice.
    s.list.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(s.list.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(::GetCursor() == hand, c.hand);
  }
}

// The three-window form: a device folder tree and a device file list.
TEST(ListDrag, DeviceFolderTreeAndFileList) {
  ASSERT_TRUE(sltest::LoadEnglish());
  struct Case {
    const char* name;
    bool on_folder;
  } cases[] = {{"on a device folder", true}, {"on the device file list", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s(QMZ_LIST_MS_SONGS);
    sltest::Host dir_host(620, 420, 200, 120);
    CTreeCtrl dirs;
    dirs.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 120), &dir_host, 22);
    HTREEITEM music = dirs.InsertItem("Music");
    sltest::Host files_host(40, 420, 300, 120);
    CListCtrl files;
    files.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 120), &files_host, 23);
    dir_host.UpdateWindow();
    files_host.UpdateWindow();
    sltest::Pump();
    // With a third window the second is a folder tree and the third a file list. This replaces the
    // targets the scene has just set.
    QMZ_ListCtrl::SetDropTargetWnd(s.tree.m_hWnd, dirs.m_hWnd, files.m_hWnd);
    s.list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    s.StartDrag(2);
    ASSERT_TRUE(s.list.IsDragging());
    POINT drop;
    if (c.on_folder) {
      CRect item;
      dirs.GetItemRect(music, &item, TRUE);
      drop = sltest::ScreenOf(dirs.m_hWnd, item.CenterPoint().x, item.CenterPoint().y);
    } else {
      CRect f;
      files.GetWindowRect(&f);
      drop = f.CenterPoint();
    }
    sltest::MoveTo(drop);
    if (c.on_folder) {
      EXPECT_EQ(dirs.GetDropHilightItem(), music);
    }
    sltest::Release(drop);
    sltest::Pump();
    // Both drops are told to the file list's parent, not the tree's: wParam carries the list's
    // layout and lParam the folder's handle, or 0 when the files were dropped on the list.
    Seq want{{38036, QMZ_LIST_MS_SONGS, c.on_folder ? static_cast<long>(reinterpret_cast<LPARAM>(music)) : 0}};
    EXPECT_EQ(Of(files_host.Between(38000, 41000)), want);
    EXPECT_TRUE(dir_host.Between(38000, 41000).empty());
    EXPECT_EQ(dirs.GetDropHilightItem(), nullptr);
  }
  // The targets outlive the windows of this test, which end with each pass of the loop, so the
  // shared handles are cleared.
  QMZ_ListCtrl::SetDropTargetWnd(nullptr, nullptr, nullptr);
}

}  // namespace
