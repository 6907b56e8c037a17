// The look of the report lists, rendered headless and compared pixel for
// pixel with the images in tests/golden/: a library list (layout 0) and a
// store list (layout 5) with a selection, the check column, a sort arrow,
// the pointer over a bar's arrow and the skinned bars; and the skinned list
// variant with its own bars. To accept a changed look, run the test with
// QMZ_UPDATE_GOLDEN=1 and look at the new images.
#include <gtest/gtest.h>
#include <string>
#include "QMZ_Controls/QMZ_ListCtrl.h"
#include "QMZ_Controls/QMZ_Skin_ListCtrl.h"
#include "controls_fixture.h"

namespace {

using namespace ctltest;
using namespace QMZ::Controls;

constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_ALIGNLEFT | LVS_OWNERDATA;

// Cell contents depend on the row number alone, so each run draws the same texts. Artists and
// albums are both picked by r % 5, which keeps every artist with the same album.
const char* kArtists[] = {"The Harbour Lights", "Mina Solberg", "Quiet Engines", "Arlo & the Tides", "Paper Kites"};
const char* kAlbums[] = {"Northern Coast", "Glass Rooms", "Low Sun", "Midnight Radio", "Fields"};
const char* kWords[] = {"Blue", "River", "Morning", "Echo", "Lantern", "Winter", "Golden", "Shadow", "Harbour", "Song"};

// The units digit picks the first word and the tens digit the second: row 23 is "Echo Morning".
// Titles differ for all rows below 100, enough for the 60 and 40 rows used here.
std::string Title(int r) { return std::string(kWords[r % 10]) + " " + kWords[(r / 10) % 10]; }

// Init_ListType must have run first; without a layout the count is 0 and the list would get no
// columns.
void Columns(QMZ_ListCtrl& l) {
  for (int i = 0; i < l.GetColumnItemCount(); ++i) {
    auto item = l.GetColumnItem(i);
    l.InsertColumn(i, item.title, LVCFMT_LEFT, item.width);
  }
}

TEST(Golden, ReportLists) {
  ASSERT_TRUE(LoadEnglish());
  struct Case {
    const char* name;
    QMZ_LIST_TYPE layout;
  } cases[] = {{"list_library", QMZ_LIST_LIBRARY}, {"list_store_songs", QMZ_LIST_MS_SONGS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Host and list are made anew for each case, so selection, sort arrow and pointer state do not
    // carry over from one image to the next.
    Host host(40, 40, 560, 300, RGB(0xE4, 0xE8, 0xEE));
    QMZ_ListCtrl l;
    ASSERT_TRUE(l.Create(kStyle, CRect(10, 10, 550, 290), &host, 30));
    l.Init_ListType(c.layout, 0);
    Columns(l);
    bool store = c.layout == QMZ_LIST_MS_SONGS;
    // Sixty rows are far more than fit in a list 280 pixels high, which gives the vertical bar
    // something to scroll.
    for (int r = 0; r < 60; ++r) {
      l.InsertField(static_cast<UINT>(r));
      int n = r + 1;
      std::string title = Title(r);
      l.SetCell(r, 0, CELLTYPE_CHECKBOXNUM, &n, 0);
      // Both layouts start with the check column but differ from column 1 on. The cell type passed
      // has to match the column, because SetCell ignores a wrong one and the cell would be drawn
      // empty.
      if (store) {
        int state = r == 1 ? 2 : 0;
        l.SetCell(r, 1, CELLTYPE_IMAGE, &state, 0);
        l.SetCell(r, 2, CELLTYPE_TEXT, title.data(), 0);
        l.SetCell(r, 3, CELLTYPE_TEXT, const_cast<char*>(kArtists[r % 5]), 0);
        l.SetCell(r, 4, CELLTYPE_TEXT_BTN, const_cast<char*>("0.99"), r == 4 ? QMZ_LIST_BTN_DISABLED : 0);
        l.SetCell(r, 5, CELLTYPE_TEXT, const_cast<char*>(kAlbums[r % 5]), 0);
      } else {
        int state = r == 2 ? 2 : 0;
        // The last argument turns on the cell's second image when it is 1, here in rows 0, 4, 8
        // and so on; with 0 that image stays off.
        l.SetCell(r, 1, CELLTYPE_DOUBLE_IMAGE, &state, r % 4 == 0 ? 1 : 0);
        l.SetCell(r, 2, CELLTYPE_TEXT, title.data(), 0);
        l.SetCell(r, 3, CELLTYPE_TEXT, const_cast<char*>(kArtists[r % 5]), 0);
        l.SetCell(r, 4, CELLTYPE_TEXT, const_cast<char*>(kAlbums[r % 5]), 0);
      }
    }
    l.UpdateList(-1);
    // Rows 3 and 5 leave row 4 unselected between them, so the image shows the change from
    // selected to plain and back.
    l.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    l.SetItemState(5, LVIS_SELECTED, LVIS_SELECTED);
    l.SetSortIcon(2, SORT_ASCENDING);
    Settle();
    // The pointer on the vertical bar's down arrow: the hot image.
    CRect wr;
    l.GetWindowRect(&wr);
    // The window rectangle is in screen coordinates, so just its size is used. For this list of
    // 540 by 280 the point is (533, 258), which the mapping then turns into the host's coordinates
    // for MoveTo.
    POINT arrow{wr.Width() - 7, wr.Height() - 15 - 7};
    ::MapWindowPoints(l.m_hWnd, host.m_hWnd, &arrow, 1);
    MoveTo(host.m_hWnd, arrow.x, arrow.y);
    // RDW_FRAME includes the non-client area, which an ordinary invalidation of the client area
    // leaves out.
    l.RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    Settle();
    ExpectLooksLike(host.m_hWnd, c.name);
  }
}

TEST(Golden, SkinnedListVariant) {
  ASSERT_TRUE(LoadEnglish());
  Host host(40, 40, 560, 300, RGB(0xE4, 0xE8, 0xEE));
  QMZ_Skin_ListCtrl l;
  ASSERT_TRUE(l.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_OWNERDATA, CRect(10, 10, 536, 276),
                       &host, 31));
  l.Init();
  // The layout has to be chosen before the loop below asks for its columns.
  l.Init_SkinListType(QMZC_SKINLIST_MS_FAVORATESONGS);
  for (int i = 0; i < l.GetColumnCount(); ++i) {
    auto item = l.GetColumnItem(i);
    l.InsertColumn(i, item.title, LVCFMT_LEFT, item.width);
  }
  for (int r = 0; r < 40; ++r) {
    l.InsertField(static_cast<UINT>(r));
    // Every third row gets a negative count and the others a positive one, so both signs are
    // drawn: rows 0 to 3 have -2, 3, 6 and -5. No row has 0.
    int n = r + 1, state = r == 2 ? 2 : 0, votes = r % 3 == 0 ? -(r + 2) : r * 3;
    std::string title = Title(r);
    l.SetCell(r, 0, SKINLIST_CELL_NUMCHECKBOX, &n, 0);
    l.SetCell(r, 1, SKINLIST_CELL_IMAGE, &state, 0);
    l.SetCell(r, 2, SKINLIST_CELL_IMAGE_NUM, &votes, 0);
    l.SetCell(r, 3, SKINLIST_CELL_TEXT, title.data(), 0);
    l.SetCell(r, 4, SKINLIST_CELL_TEXT_BTN, const_cast<char*>(kArtists[r % 5]), 0);
    // Columns 4 and 5 are both text with a button, but the disabled button appears once, in column
    // 5 of row 6.
    l.SetCell(r, 5, SKINLIST_CELL_TEXT_BTN, const_cast<char*>("0.99"), r == 6 ? SKINLIST_BTN_DISABLED : 0);
  }
  l.UpdateList(-1);
  l.SetItemState(4, LVIS_SELECTED, LVIS_SELECTED);
  Settle();
  // The host window is what gets compared, so the list's position and the background around it are
  // part of the expected look.
  ExpectLooksLike(host.m_hWnd, "skinlist_favourites");
}

}  // namespace
