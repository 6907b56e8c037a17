// The list view and its header, driven by scripted input: notifications,
// state, geometry and pixels, for plain and owner-data lists.
#include <gtest/gtest.h>
#include <algorithm>
#include <set>
#include <string>
#include <vector>
#include "list_test_util.h"
#include "plat/listview.h"

namespace {

using namespace wintest;

// Each test builds a ListHost, drives its list with window messages or synthetic input, and
// compares what the host logged with what the list reports. Notifications and owner-draw requests
// land in the host's vectors through one handler, so Clear() marks the start of a phase and
// whatever is logged later belongs to it. Synthetic input and painting are queued, so the tests
// pump or settle before they read a result. Fill and ItemText serve the lists that hold their own
// rows, while owner-data lists get their texts from the host. The last test drives a header
// control alone.
constexpr int kList = 60;

// A top-level window with a list view that logs what the list tells it.
// Owner-drawn rows are drawn by the host: selected rows in the highlight
// colour, the others white, so that pixels show the states.
struct ListHost {
  // Holds the handler and its own message log, which h.Of() reads. Clear() below leaves that log
  // alone, so counts taken from h run from the creation of the window.
  Handler h;
  HWND wnd = nullptr;
  HWND list = nullptr;
  int row_height = 20;             // the answer to WM_MEASUREITEM
  int measured = 0;                // how often it was asked
  std::vector<int> drawn;          // rows drawn by WM_DRAWITEM since the last Clear
  std::vector<int> dispinfo;       // rows asked with LVN_GETDISPINFO
  std::vector<UINT> codes;         // notification codes from the list, in order
  std::vector<NMITEMACTIVATE> clicks;
  std::vector<NMLISTVIEW> changes;
  std::vector<NMHEADER> header_notes;
  std::vector<NMLISTVIEW> drags;
  std::vector<int> column_clicks;

  // The list is a child as large as the window, cx by cy. The style picks the kind of list under
  // test, and columns and rows are added afterwards by the test.
  explicit ListHost(DWORD style, DWORD ex = 0, int cx = 400, int cy = 300) {
    // The lambda captures this and the window keeps using it, so a ListHost must stay where it was
    // built: a copy or a move would leave the window writing to the old object.
    h.handle = [this](HWND, UINT msg, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
      switch (msg) {
        case WM_MEASUREITEM: {
          auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
          if (m->CtlType != ODT_LISTVIEW) return std::nullopt;
          ++measured;
          // The row height is the owner's to decide. With row_height at 20, row n starts 20 * n
          // pixels below row 0, and the scrolling sums in the tests rest on that.
          m->itemHeight = static_cast<UINT>(row_height);
          return TRUE;
        }
        case WM_DRAWITEM: {
          auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
          if (d->CtlType != ODT_LISTVIEW) return std::nullopt;
          drawn.push_back(static_cast<int>(d->itemID));
          RECT r = d->rcItem;
          // The colour depends on ODS_SELECTED alone, and focus is not drawn. The brush is made
          // for one row and deleted after the fill, because otherwise each drawn row would leak a
          // GDI object.
          HBRUSH b = CreateSolidBrush((d->itemState & ODS_SELECTED) ? GetSysColor(COLOR_HIGHLIGHT) : RGB(255, 255, 255));
          FillRect(d->hDC, &r, b);
          DeleteObject(b);
          return TRUE;
        }
        case WM_NOTIFY: {
          // NMHDR is the first member of each notification structure, so the code can be read
          // before lp is cast to the larger type that the code calls for.
          auto* nm = reinterpret_cast<NMHDR*>(lp);
          codes.push_back(nm->code);
          switch (nm->code) {
            case NM_CLICK:
            case NM_DBLCLK:
            // Stored by value, because lp points to the sender's structure and that need not
            // outlive the call.
            case NM_RCLICK: clicks.push_back(*reinterpret_cast<NMITEMACTIVATE*>(lp)); break;
            case LVN_ITEMCHANGED: changes.push_back(*reinterpret_cast<NMLISTVIEW*>(lp)); break;
            case LVN_BEGINDRAG:
            case LVN_BEGINRDRAG: drags.push_back(*reinterpret_cast<NMLISTVIEW*>(lp)); break;
            // For a column click the column's index is in iSubItem.
            case LVN_COLUMNCLICK: column_clicks.push_back(reinterpret_cast<NMLISTVIEW*>(lp)->iSubItem); break;
            case LVN_GETDISPINFO: {
              auto* di = reinterpret_cast<NMLVDISPINFO*>(lp);
              dispinfo.push_back(di->item.iItem);
              // The text is written only when it is asked for. The buffer and its size come with
              // the request, and snprintf cuts the text to fit and ends it with a zero. Row 77777,
              // sub-item 1 gives "row 77777.1".
              if (di->item.mask & LVIF_TEXT) {
                std::string t = "row " + std::to_string(di->item.iItem) + "." + std::to_string(di->item.iSubItem);
                snprintf(di->item.pszText, static_cast<size_t>(di->item.cchTextMax), "%s", t.c_str());
              }
              break;
            }
            case HDN_BEGINTRACK:
            case HDN_TRACK:
            case HDN_ENDTRACK:
            case HDN_ITEMCHANGED:
            case HDN_BEGINDRAG:
            // The header is the list's child, not the host's, so these notices arrive here because
            // the list passes them on.
            case HDN_ENDDRAG: header_notes.push_back(*reinterpret_cast<NMHEADER*>(lp)); break;
          }
          // Zero also lets the header go on: a nonzero answer to HDN_BEGINTRACK would refuse the
          // resize, and one to HDN_BEGINDRAG or HDN_ENDDRAG would take the move out of the
          // header's hands.
          return 0;
        }
      }
      return std::nullopt;
    };
    // The handler is already in place here, so messages sent while the two windows are being
    // created get its answers.
    wnd = Make(&h, WS_POPUP | WS_VISIBLE, 100, 100, cx, cy);
    list = CreateWindowEx(ex, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | style, 0, 0, cx, cy, wnd,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kList)), nullptr, nullptr);
  }
  // The window goes first, while the members still exist. Messages sent during the destruction can
  // then still be logged by the handler.
  ~ListHost() { DestroyWindow(wnd); }
  // Empties the logs but keeps the measured count and the row height, so measured counts from
  // creation.
  void Clear() {
    drawn.clear();
    dispinfo.clear();
    codes.clear();
    clicks.clear();
    changes.clear();
    header_notes.clear();
    drags.clear();
    column_clicks.clear();
  }
  // Inserts the columns from left to right at indexes 0, 1, 2 and so on, titled "Col 0", "Col 1".
  // The title is a local string, which is enough because SendMessage returns only after the list
  // has handled the message.
  void AddColumns(std::initializer_list<int> widths) {
    int i = 0;
    for (int w : widths) {
      std::string title = "Col " + std::to_string(i);
      LVCOLUMN c{};
      c.mask = LVCF_TEXT | LVCF_WIDTH;
      c.pszText = title.data();
      c.cx = w;
      SendMessage(list, LVM_INSERTCOLUMN, static_cast<WPARAM>(i++), reinterpret_cast<LPARAM>(&c));
    }
  }
  // Codes of the given kinds only, in order.
  std::vector<UINT> Only(std::initializer_list<UINT> kinds) const {
    // Order and repeats are kept, so a test can compare a whole sequence while ignoring codes it
    // does not name.
    std::vector<UINT> out;
    for (UINT c : codes)
      if (std::find(kinds.begin(), kinds.end(), c) != kinds.end()) out.push_back(c);
    return out;
  }
  int Top() const { return static_cast<int>(SendMessage(list, LVM_GETTOPINDEX, 0, 0)); }
  int PerPage() const { return static_cast<int>(SendMessage(list, LVM_GETCOUNTPERPAGE, 0, 0)); }
  // The last argument is a mask: the answer holds the state bits among the low sixteen and leaves
  // the others out.
  UINT State(int i) const { return static_cast<UINT>(SendMessage(list, LVM_GETITEMSTATE, static_cast<WPARAM>(i), 0xFFFF)); }
  RECT ItemRect(int i, int area = LVIR_BOUNDS) const {
    // The left field carries the wanted area into the message and is overwritten by the result.
    // The message's own result is dropped here, so i has to name an existing row.
    RECT r{area, 0, 0, 0};
    SendMessage(list, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    return r;
  }
  std::set<int> Selected() const {
    std::set<int> out;
    // The search starts after the index it is given, so -1 begins at row 0 and each hit is the
    // next start. With rows 2 and 5 selected, i runs -1, 2, 5, -1 and the loop ends.
    for (int i = -1; (i = static_cast<int>(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0;)
      out.insert(i);
    return out;
  }
};

// Owner-data means the list knows only a row count, and owner-draw means the host paints the rows.
// Fixed owner drawing applies to report view, so LVS_REPORT has to stay in the set.
constexpr DWORD kOwnerStyle = LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_OWNERDATA | LVS_ALIGNLEFT;

TEST(ListView, OwnerDataListOfAHundredThousandRowsDrawsOnlyWhatItShows) {
  ListHost host(kOwnerStyle);
  ASSERT_TRUE(host.list);
  // The columns take 340 of the 400 pixels, which leaves room for the vertical bar beside them.
  host.AddColumns({120, 120, 100});
  SendMessage(host.list, LVM_SETITEMCOUNT, 100000, 0);
  EXPECT_EQ(SendMessage(host.list, LVM_GETITEMCOUNT, 0, 0), 100000);
  Settle();
  EXPECT_GE(host.measured, 1) << "the row height is asked of the owner";
  RECT r0 = host.ItemRect(0);
  EXPECT_EQ(r0.bottom - r0.top, 20);
  int per_page = host.PerPage();
  RECT client;
  GetClientRect(host.list, &client);
  // Row 0 starts where the header ends, so the rows share the height below r0.top, and the
  // division drops a row that is cut off. With a header of 24 pixels, (300 - 24) / 20 gives 13.
  EXPECT_EQ(per_page, (client.bottom - r0.top) / 20);
  ASSERT_FALSE(host.drawn.empty());
  EXPECT_EQ(*std::min_element(host.drawn.begin(), host.drawn.end()), 0);
  // Rows 0 to per_page - 1 fit whole. Row per_page may show in the strip that is left at the
  // bottom, so it is still allowed.
  EXPECT_LE(*std::max_element(host.drawn.begin(), host.drawn.end()), per_page);
  // The vertical bar counts rows.
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(host.list, SB_VERT, &si));
  // nMax is the last row's index, not the count. With nPage rows on a page, the furthest position
  // is nMax - nPage + 1, which is the 100000 - per_page expected after the long scroll below.
  EXPECT_EQ(si.nMax, 99999);
  EXPECT_EQ(si.nPage, static_cast<UINT>(per_page));

  // A click on the bar's page area scrolls one page; only the new rows draw.
  host.Clear();
  RECT wr;
  GetWindowRect(host.list, &wr);
  // The point is in the middle of the bar's width and three bar heights above its end. That clears
  // the arrow button, and with the list at row 0 the thumb is far above, so the click falls on the
  // page area.
  POINT bar{wr.right - GetSystemMetrics(SM_CXVSCROLL) / 2, wr.bottom - GetSystemMetrics(SM_CYHSCROLL) * 3};
  plat::input::Click(bar);
  PumpPending();
  Settle();
  EXPECT_EQ(host.Top(), per_page);
  ASSERT_FALSE(host.drawn.empty());
  // Scrolling may reuse the pixels already there, so a row above the new top must not be drawn
  // again.
  EXPECT_GE(*std::min_element(host.drawn.begin(), host.drawn.end()), per_page);
  EXPECT_LE(*std::max_element(host.drawn.begin(), host.drawn.end()), 2 * per_page);

  // LVM_SCROLL moves by whole rows (pixels rounded); the end clamps.
  SendMessage(host.list, LVM_SCROLL, 0, 20 * 1000);
  // The distance is in pixels: 20 * 1000 at 20 pixels a row is 1000 rows, added to the page
  // scrolled before.
  EXPECT_EQ(host.Top(), per_page + 1000);
  // This asks for 200000 rows, twice what the list has, so the position has to stop where the last
  // page is full.
  SendMessage(host.list, LVM_SCROLL, 0, 20 * 200000);
  EXPECT_EQ(host.Top(), 100000 - per_page);
  host.Clear();
  Settle();
  EXPECT_GE(*std::min_element(host.drawn.begin(), host.drawn.end()), 100000 - per_page);
  // At the end the strip below the last whole row is empty, so the highest row drawn is exactly
  // the last one, 99999.
  EXPECT_EQ(*std::max_element(host.drawn.begin(), host.drawn.end()), 99999);

  // Hit tests find the row under a point, wherever the list is scrolled.
  SendMessage(host.list, LVM_ENSUREVISIBLE, 50000, FALSE);
  // FALSE refuses a row that is only partly visible, so row 50000 must lie among the per_page
  // whole rows that start at the top index.
  int top = host.Top();
  EXPECT_LE(top, 50000);
  EXPECT_GT(top + per_page, 50000);
  RECT r = host.ItemRect(50000);
  // x 60 is inside column 0, which spans 0 to 120. The item starts at -1, so a result left
  // unwritten cannot pass for a hit.
  LVHITTESTINFO hi{{60, r.top + 5}, 0, -1, 0};
  EXPECT_EQ(SendMessage(host.list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi)), 50000);
  EXPECT_TRUE(hi.flags & LVHT_ONITEM);
  // x 200 lies in column 1, which spans 120 to 240. The plain hit test above names the row, and
  // this one names the cell too.
  hi = LVHITTESTINFO{{200, r.top + 5}, 0, -1, 0};
  EXPECT_EQ(SendMessage(host.list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hi)), 50000);
  EXPECT_EQ(hi.iSubItem, 1);
}

// Without owner drawing the list paints the texts itself and has to ask the host for them, so
// dispinfo shows which rows it wanted.
TEST(ListView, OwnerDataRowsAreAskedForOnlyWhenShown) {
  ListHost host(LVS_REPORT | LVS_OWNERDATA);
  host.AddColumns({120, 120});
  SendMessage(host.list, LVM_SETITEMCOUNT, 100000, 0);
  Settle();
  ASSERT_FALSE(host.dispinfo.empty());
  int per_page = host.PerPage();
  EXPECT_LE(*std::max_element(host.dispinfo.begin(), host.dispinfo.end()), per_page);
  char buf[64] = {};
  LVITEM it{};
  it.iSubItem = 1;
  it.pszText = buf;
  it.cchTextMax = sizeof buf;
  // Row 77777 is far off the screen, so its text can only come from a request made now. The result
  // is the length: "row 77777.1" has 11 characters.
  EXPECT_EQ(SendMessage(host.list, LVM_GETITEMTEXT, 77777, reinterpret_cast<LPARAM>(&it)), 11);
  EXPECT_STREQ(buf, "row 77777.1");
}

// A plain list of n rows "Item k" with two more columns "k.1", "k.2".
void Fill(ListHost& host, int n) {
  // The column edges are at 100, 180 and 260, and the x values in the tests that use Fill are
  // chosen from these.
  host.AddColumns({100, 80, 80});
  for (int k = 0; k < n; ++k) {
    std::string t = "Item " + std::to_string(k);
    LVITEM it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    it.iItem = k;
    it.pszText = t.data();
    // Gives each row a value that differs from its index, so that a test can tell the two apart:
    // row 4 carries 1004.
    it.lParam = 1000 + k;
    // Rows are appended in order, so each insert must answer k. ASSERT_EQ returns without a value,
    // so Fill has to stay void, and a failure leaves Fill but not the calling test.
    ASSERT_EQ(SendMessage(host.list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it)), k);
    for (int sub = 1; sub <= 2; ++sub) {
      std::string st = std::to_string(k) + "." + std::to_string(sub);
      // An insert sets the text of column 0 only. The other cells are set by a message that takes
      // the row from wParam and the column from iSubItem.
      LVITEM si{};
      si.iSubItem = sub;
      si.pszText = st.data();
      SendMessage(host.list, LVM_SETITEMTEXT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&si));
    }
  }
}

// The buffer starts zeroed, so a query that writes nothing yields an empty string. Texts beyond 63
// characters would come back cut.
std::string ItemText(HWND list, int i, int sub) {
  char buf[64] = {};
  LVITEM it{};
  it.iSubItem = sub;
  it.pszText = buf;
  it.cchTextMax = sizeof buf;
  SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
  return buf;
}

TEST(ListView, PlainItemsTextsParamsAndSubItemRectangles) {
  ListHost host(LVS_REPORT | LVS_SHOWSELALWAYS);
  Fill(host, 5);
  EXPECT_EQ(ItemText(host.list, 3, 0), "Item 3");
  EXPECT_EQ(ItemText(host.list, 3, 2), "3.2");
  LVITEM it{};
  it.mask = LVIF_PARAM;
  it.iItem = 4;
  ASSERT_TRUE(SendMessage(host.list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it)));
  EXPECT_EQ(it.lParam, 1004);
  // A text longer than the caller's buffer is cut, never past a character.
  char small[6] = {};
  // Six bytes hold five characters and the ending zero, so "Item 1" comes back as "Item " without
  // its digit.
  LVITEM sm{};
  sm.pszText = small;
  sm.cchTextMax = sizeof small;
  SendMessage(host.list, LVM_GETITEMTEXT, 1, reinterpret_cast<LPARAM>(&sm));
  EXPECT_STREQ(small, "Item ");

  // Rectangles: the row spans every column; a cell is its column's part.
  RECT bounds = host.ItemRect(2), label = host.ItemRect(2, LVIR_LABEL);
  EXPECT_EQ(bounds.left, 0);
  EXPECT_EQ(bounds.right, 260);
  EXPECT_EQ(label.right, 100);
  EXPECT_EQ(label.top, bounds.top);
  // Two fields carry input here: left is the area code and top is the column. Column 2 then starts
  // at 100 + 80 = 180.
  RECT cell{LVIR_BOUNDS, 2, 0, 0};
  ASSERT_TRUE(SendMessage(host.list, LVM_GETSUBITEMRECT, 2, reinterpret_cast<LPARAM>(&cell)));
  EXPECT_EQ(cell.left, 180);
  EXPECT_EQ(cell.right, 260);
  EXPECT_EQ(cell.top, bounds.top);
  RECT whole{LVIR_BOUNDS, 0, 0, 0};
  ASSERT_TRUE(SendMessage(host.list, LVM_GETSUBITEMRECT, 2, reinterpret_cast<LPARAM>(&whole)));
  EXPECT_TRUE(EqualRect(&whole, &bounds)) << "column 0's bounds are the whole row";
  RECT below = host.ItemRect(3);
  EXPECT_EQ(below.top, bounds.bottom);
  // The list has rows 0 to 4, so index 5 is the first that must fail.
  RECT none{LVIR_BOUNDS, 0, 0, 0};
  EXPECT_FALSE(SendMessage(host.list, LVM_GETITEMRECT, 5, reinterpret_cast<LPARAM>(&none)));

  // Hit tests: without full-row select only the first column holds the row.
  int y = (bounds.top + bounds.bottom) / 2;
  // x 50 is in column 0, 150 in column 1 and 250 in column 2, while 300 is past the last edge at
  // 260. The same x of 150 is tried with both messages, because only the sub-item test finds the
  // row there. For a miss the sub value is not compared.
  struct Case {
    int x;
    bool subitems;
    int item, sub;
  } cases[] = {{50, false, 2, 0}, {150, false, -1, 0}, {150, true, 2, 1}, {250, true, 2, 2}, {300, true, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("x " + std::to_string(c.x) + (c.subitems ? " sub-item" : ""));
    LVHITTESTINFO hi{{c.x, y}, 0, -1, 0};
    EXPECT_EQ(SendMessage(host.list, c.subitems ? LVM_SUBITEMHITTEST : LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi)), c.item);
    EXPECT_EQ(hi.iItem, c.item);
    if (c.item >= 0) {
      EXPECT_EQ(hi.iSubItem, c.sub);
    }
  }
  // A zero mask in wParam means that the whole set of extended styles is replaced by the one
  // given.
  SendMessage(host.list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
  // x 150 missed the row a moment ago. With full-row select the plain hit test must find it.
  LVHITTESTINFO full{{150, y}, 0, -1, 0};
  EXPECT_EQ(SendMessage(host.list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&full)), 2);
  LVHITTESTINFO under{{50, host.ItemRect(4).bottom + 5}, 0, -1, 0};
  EXPECT_EQ(SendMessage(host.list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&under)), -1);
  EXPECT_EQ(under.flags, LVHT_NOWHERE);
}

TEST(ListView, ClicksSelectWithCtrlAndShiftAndTellTheParent) {
  ListHost host(LVS_REPORT | LVS_SHOWSELALWAYS, 0);
  Fill(host, 8);
  // Needed for the click at x 150 below, which falls in column 1 and would otherwise miss the row.
  SendMessage(host.list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
  Settle();
  // The rectangle is asked for at each use, so the point follows the row wherever the list has put
  // it.
  auto mid = [&](int i) {
    RECT r = host.ItemRect(i);
    return (r.top + r.bottom) / 2;
  };
  host.Clear();
  ClickAt(host.list, 40, mid(2));
  EXPECT_EQ(host.Selected(), (std::set<int>{2}));
  EXPECT_EQ(GetFocus(), host.list);
  EXPECT_EQ(host.State(2) & LVIS_FOCUSED, LVIS_FOCUSED);
  // The selection and focus changes come first, the click after the release.
  ASSERT_FALSE(host.clicks.empty());
  // That the last of the two kinds is the click shows that no item change came after it.
  EXPECT_EQ(host.Only({LVN_ITEMCHANGED, NM_CLICK}).back(), NM_CLICK);
  EXPECT_EQ(host.clicks.back().iItem, 2);
  EXPECT_EQ(host.clicks.back().iSubItem, 0);
  ASSERT_FALSE(host.changes.empty());
  EXPECT_EQ(host.changes.front().iItem, 2);
  // The change notice carries the row's own value, 1000 + 2 from Fill.
  EXPECT_EQ(host.changes.front().lParam, 1002);

  // Ctrl adds, Shift extends from the mark.
  plat::input::Key(VK_CONTROL, true);
  ClickAt(host.list, 150, mid(5));
  plat::input::Key(VK_CONTROL, false);
  PumpPending();
  EXPECT_EQ(host.Selected(), (std::set<int>{2, 5}));
  // The Ctrl click left the mark on row 5, so Shift with row 7 selects 5 to 7 and drops row 2.
  // Ctrl has to be up by now, or the old selection would be kept as well.
  plat::input::Key(VK_SHIFT, true);
  ClickAt(host.list, 40, mid(7));
  plat::input::Key(VK_SHIFT, false);
  PumpPending();
  EXPECT_EQ(host.Selected(), (std::set<int>{5, 6, 7}));
  EXPECT_EQ(SendMessage(host.list, LVM_GETSELECTEDCOUNT, 0, 0), 3);

  // A press below the last row changes nothing, but still tells of a click.
  host.Clear();
  ClickAt(host.list, 40, host.ItemRect(7).bottom + 30);
  EXPECT_EQ(host.Selected(), (std::set<int>{5, 6, 7}));
  ASSERT_EQ(host.clicks.size(), 1u);
  EXPECT_EQ(host.clicks[0].iItem, -1);

  // A click on one of several selected rows selects it alone.
  ClickAt(host.list, 40, mid(6));
  EXPECT_EQ(host.Selected(), (std::set<int>{6}));

  // Double and right clicks.
  host.Clear();
  // The last click was on row 6, too far away to pair with this one, so these two make one pair:
  // the first gives a click, the second a double click and the activation.
  ClickAt(host.list, 40, mid(3));
  ClickAt(host.list, 40, mid(3));
  EXPECT_EQ(host.Only({NM_CLICK, NM_DBLCLK, LVN_ITEMACTIVATE}), (std::vector<UINT>{NM_CLICK, NM_DBLCLK, LVN_ITEMACTIVATE}));
  host.Clear();
  ClickAt(host.list, 40, mid(4), 1);
  EXPECT_EQ(host.Only({NM_RCLICK}), (std::vector<UINT>{NM_RCLICK}));
  EXPECT_EQ(host.clicks.back().iItem, 4);
  EXPECT_EQ(host.Selected(), (std::set<int>{4}));
  // This count comes from the handler's own log and so covers the whole test: the left clicks
  // before must not have asked for a menu.
  EXPECT_EQ(host.h.Of(WM_CONTEXTMENU).size(), 1u) << "the list asks for a context menu after the right click";

  // Keys move the focus and the selection.
  host.Clear();
  plat::input::Key(VK_DOWN, true);
  plat::input::Key(VK_DOWN, false);
  PumpPending();
  EXPECT_EQ(host.Selected(), (std::set<int>{5}));
  // The plain Down moved focus and mark from row 4 to row 5. With Shift held the mark stays at 5
  // while the focus goes up to 4 and then 3, so the rows between are selected.
  plat::input::Key(VK_SHIFT, true);
  plat::input::Key(VK_UP, true);
  plat::input::Key(VK_UP, false);
  plat::input::Key(VK_UP, true);
  plat::input::Key(VK_UP, false);
  plat::input::Key(VK_SHIFT, false);
  PumpPending();
  EXPECT_EQ(host.Selected(), (std::set<int>{3, 4, 5}));
  EXPECT_EQ(host.State(3) & LVIS_FOCUSED, LVIS_FOCUSED);
}

TEST(ListView, StatesAreDrawnAndOnlyOneItemHasTheFocus) {
  ListHost host(LVS_REPORT | LVS_SHOWSELALWAYS);
  Fill(host, 6);
  SendMessage(host.list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
  LVITEM st{};
  // stateMask names the bits to change and state gives their new values. Bits outside the mask
  // stay as they are.
  st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  st.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessage(host.list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&st));
  SendMessage(host.list, LVM_SETITEMSTATE, 3, reinterpret_cast<LPARAM>(&st));
  // Setting the focus on row 3 takes it away from row 1, but both rows stay selected, hence the
  // count of 2 below.
  EXPECT_EQ(host.State(1) & LVIS_FOCUSED, 0u);
  EXPECT_EQ(host.State(3) & LVIS_FOCUSED, LVIS_FOCUSED);
  EXPECT_EQ(SendMessage(host.list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 3);
  EXPECT_EQ(SendMessage(host.list, LVM_GETSELECTEDCOUNT, 0, 0), 2);
  LVITEM drop{};
  drop.stateMask = LVIS_DROPHILITED;
  drop.state = LVIS_DROPHILITED;
  SendMessage(host.list, LVM_SETITEMSTATE, 5, reinterpret_cast<LPARAM>(&drop));
  EXPECT_EQ(SendMessage(host.list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_DROPHILITED), 5);
  // A selected row in a list without the focus may show a paler colour, so the list gets the focus
  // before pixels are compared with the highlight colour.
  SetFocus(host.list);
  // x 240 is in the last column, right of its short text, and two pixels below the row's top, so
  // the pixels read show background and not letters.
  RECT r1 = host.ItemRect(1), r2 = host.ItemRect(2), r5 = host.ItemRect(5);
  // Selected and drop-highlighted rows show the highlight colour across the row.
  EXPECT_EQ(Pixel(host.list, 240, r1.top + 2), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(Pixel(host.list, 240, r5.top + 2), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(Pixel(host.list, 240, r2.top + 2), GetSysColor(COLOR_WINDOW));
  // Every item at once (-1).
  st.state = 0;
  // The mask holds only the selection bit, so clearing it across the list leaves the focus and the
  // drop highlight alone.
  st.stateMask = LVIS_SELECTED;
  SendMessage(host.list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&st));
  EXPECT_EQ(SendMessage(host.list, LVM_GETSELECTEDCOUNT, 0, 0), 0);
  EXPECT_EQ(Pixel(host.list, 240, r1.top + 2), GetSysColor(COLOR_WINDOW));
}



int ColumnWidth(HWND list, int c) { return static_cast<int>(SendMessage(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0)); }

TEST(ListView, HeaderDividerDragSendsTrackNoticesAndResizesTheColumn) {
  ListHost host(LVS_REPORT);
  Fill(host, 4);
  Settle();
  auto header = reinterpret_cast<HWND>(SendMessage(host.list, LVM_GETHEADER, 0, 0));
  ASSERT_TRUE(header);
  RECT hr;
  GetClientRect(header, &hr);
  int hy = hr.bottom / 2;
  EXPECT_GT(hr.bottom, 10);
  // The header lies over the rows: the first row starts below it.
  EXPECT_EQ(host.ItemRect(0).top, hr.bottom);
  // Column 0 is 100 wide, so x 99 is its last pixel and counts as its right divider.
  HDHITTESTINFO hit{{99, hy}, 0, -1};
  EXPECT_EQ(SendMessage(header, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 0);
  EXPECT_EQ(hit.flags, HHT_ONDIVIDER);
  host.Clear();
  // The script waits for the capture before it moves, so that the moves count as dragging. Its
  // last wait ends when the capture is gone, which shows that the release was handled.
  InputScript drag([&](InputScript& s) {
    POINT a = ScreenOf(header, 99, hy);
    plat::input::MouseMove(a);
    plat::input::MouseButton(0, true, a);
    s.WaitFor([&] { return GetCapture() == header; });
    for (int x : {110, 130, 150}) plat::input::MouseMove(ScreenOf(header, x, hy));
    plat::input::MouseButton(0, false, ScreenOf(header, 150, hy));
    s.WaitFor([&] { return GetCapture() == nullptr; });
  });
  ASSERT_TRUE(drag.Run());
  std::vector<UINT> kinds;
  // Width changes may be reported between the track notices, so they are left out before the
  // sequence is checked.
  for (const NMHEADER& n : host.header_notes)
    if (n.hdr.code != HDN_ITEMCHANGED) kinds.push_back(n.hdr.code);
  // Moves may merge in the queue: one HDN_TRACK at least, between the two ends.
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ(kinds.front(), HDN_BEGINTRACK);
  EXPECT_EQ(kinds.back(), HDN_ENDTRACK);
  for (std::size_t k = 1; k + 1 < kinds.size(); ++k) EXPECT_EQ(kinds[k], HDN_TRACK);
  for (const NMHEADER& n : host.header_notes) EXPECT_EQ(n.iItem, 0);
  // The divider was gripped at 99 and dropped at 150, so the column grows by 51, from 100 to 151.
  EXPECT_EQ(ColumnWidth(host.list, 0), 151);
  RECT cell{LVIR_BOUNDS, 1, 0, 0};
  SendMessage(host.list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&cell));
  EXPECT_EQ(cell.left, 151) << "the list's columns follow the header";
  // The two other columns keep their 80 pixels each, and that is the 160.
  EXPECT_EQ(host.ItemRect(0).right, 151 + 160);

  // A click on a header item is a column click for the list's parent.
  host.Clear();
  // After the resize column 1 spans 151 to 231, so x 200 is well away from both dividers.
  ClickAt(header, 200, hy);
  EXPECT_EQ(host.column_clicks, (std::vector<int>{1}));

  // With header drag and drop a column can be dragged to another place.
  SendMessage(host.list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_HEADERDRAGDROP, LVS_EX_HEADERDRAGDROP);
  host.Clear();
  // Column 2 now spans 231 to 311, so the press at 280 takes hold of it. The release at 20 is in
  // the left half of column 0, so it lands in front of that column.
  InputScript move([&](InputScript& s) {
    POINT a = ScreenOf(header, 280, hy);
    plat::input::MouseMove(a);
    plat::input::MouseButton(0, true, a);
    s.WaitFor([&] { return GetCapture() == header; });
    for (int x : {250, 150, 60, 20}) plat::input::MouseMove(ScreenOf(header, x, hy));
    plat::input::MouseButton(0, false, ScreenOf(header, 20, hy));
    s.WaitFor([&] { return GetCapture() == nullptr; });
  });
  ASSERT_TRUE(move.Run());
  int order[3] = {};
  ASSERT_TRUE(SendMessage(host.list, LVM_GETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(order)));
  // The array lists column indexes from left to right. The indexes themselves do not change with a
  // move, so column 2 is still asked for as 2 below and is now found at 0 to 80.
  EXPECT_EQ(std::vector<int>(order, order + 3), (std::vector<int>{2, 0, 1}));
  RECT moved{LVIR_BOUNDS, 2, 0, 0};
  SendMessage(host.list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&moved));
  EXPECT_EQ(moved.left, 0);
  EXPECT_EQ(moved.right, 80);
  std::vector<UINT> drag_kinds;
  for (const NMHEADER& n : host.header_notes) drag_kinds.push_back(n.hdr.code);
  EXPECT_EQ(drag_kinds, (std::vector<UINT>{HDN_BEGINDRAG, HDN_ENDDRAG}));
  EXPECT_TRUE(host.column_clicks.empty()) << "a drag is not a click";
}

TEST(Header, ItemsOrderLayoutAndHitTests) {
  Handler ph;
  HWND parent = Make(&ph, WS_POPUP | WS_VISIBLE, 50, 50, 300, 100);
  HWND hd = CreateWindowEx(0, WC_HEADER, "", WS_CHILD | WS_VISIBLE | HDS_BUTTONS, 0, 0, 300, 24, parent, nullptr,
                           nullptr, nullptr);
  ASSERT_TRUE(hd);
  // Item 0 spans 0 to 60, item 1 has no width and sits at 60, and item 2 spans 60 to 150.
  for (int w : {60, 0, 90}) {
    HDITEM hi{};
    hi.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT;
    hi.cxy = w;
    hi.pszText = const_cast<char*>("T");
    hi.fmt = HDF_STRING | HDF_CENTER;
    // Index 99 is past the end, so each item is appended.
    SendMessage(hd, HDM_INSERTITEM, 99, reinterpret_cast<LPARAM>(&hi));
  }
  EXPECT_EQ(SendMessage(hd, HDM_GETITEMCOUNT, 0, 0), 3);
  // x 57 is just left of the edge at 60 and grips item 0. x 62 is just right of it and grips the
  // hidden item 1, which a drag could open. x 200 is past the last edge at 150, and y -3 is above
  // the control.
  struct Case {
    int x, y;
    int item;
    UINT flags;
  } cases[] = {{10, 5, 0, HHT_ONHEADER},   {57, 5, 0, HHT_ONDIVIDER}, {62, 5, 1, HHT_ONDIVOPEN},
               {100, 5, 2, HHT_ONHEADER}, {200, 5, -1, HHT_NOWHERE}, {10, -3, -1, HHT_ABOVE}};
  for (const Case& c : cases) {
    SCOPED_TRACE("at " + std::to_string(c.x) + "," + std::to_string(c.y));
    HDHITTESTINFO hi{{c.x, c.y}, 0, -1};
    EXPECT_EQ(SendMessage(hd, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi)), c.item);
    // Checks that the wanted bits are there and allows others beside them.
    EXPECT_EQ(hi.flags & c.flags, c.flags);
  }
  // With the order turned round, item 2 takes 0 to 90, item 1 has no width, and item 0 therefore
  // starts at 90.
  int order[3] = {2, 1, 0};
  ASSERT_TRUE(SendMessage(hd, HDM_SETORDERARRAY, 3, reinterpret_cast<LPARAM>(order)));
  EXPECT_EQ(SendMessage(hd, HDM_ORDERTOINDEX, 0, 0), 2);
  RECT r;
  SendMessage(hd, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.left, 90);
  // Item 0 appears twice and item 2 is missing, so this is no valid order. It must be refused and
  // the old order kept, which the query for item 2 then confirms.
  int bad[3] = {0, 0, 1};
  EXPECT_FALSE(SendMessage(hd, HDM_SETORDERARRAY, 3, reinterpret_cast<LPARAM>(bad)));
  HDITEM get{};
  get.mask = HDI_ORDER | HDI_WIDTH;
  SendMessage(hd, HDM_GETITEM, 2, reinterpret_cast<LPARAM>(&get));
  EXPECT_EQ(get.iOrder, 0);
  EXPECT_EQ(get.cxy, 90);
  // The header answers with the place it wants in pos and cuts that height off the top of the
  // area, so what is left is the room for the rows.
  RECT area{0, 0, 300, 100};
  WINDOWPOS pos{};
  HDLAYOUT layout{&area, &pos};
  ASSERT_TRUE(SendMessage(hd, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout)));
  EXPECT_GT(pos.cy, 10);
  EXPECT_EQ(area.top, pos.cy);
  EXPECT_EQ(pos.cx, 300);
  DestroyWindow(parent);
}

}  // namespace
