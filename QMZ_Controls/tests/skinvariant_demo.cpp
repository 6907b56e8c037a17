// The skinned list variant with its two stand-alone bars, and beside it two
// trees with skinned bars (the framework tree with the bars built in, and
// the tree that holds a helper), on a real X screen through the SDL back
// end: a playlist of 3,000 songs and folder trees, scrolled by a real wheel
// and thumb drags sent through the X server.
//   skinvariant_demo <screenshot.png>
// Run it under Xvfb with QMZ_DISPLAY=sdl. It writes the screenshot after
// the scrolling, exits 0 when every check holds and prints each failed
// check otherwise.
#include <cstdio>
#include <cstdlib>
#include <string>
#include "QMZ_Controls/QMZ_ScrollBarHosts.h"
#include "QMZ_Controls/QMZ_ScrollBarT.h"
#include "QMZ_Controls/QMZ_Skin_ListCtrl.h"
#include "plat/display.h"
#include "plat/resource.h"
#include "plat/thread.h"
// Last: Xlib defines macros (Status, ...) that would clash with our names.
#include "screen_demo.h"

namespace {

using namespace QMZ::Controls;

using screendemo::Check;
using screendemo::Hex;

void Pump(int ms) { screendemo::Pump(ms, AfxPreTranslateMessage); }

class Frame : public CWnd {
 public:
  Frame() : brush_(CreateSolidBrush(RGB(0xE4, 0xE8, 0xEE))) {
    CreateEx(0, AfxRegisterWndClass(0, nullptr, brush_), "Skinned list and tree", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
             30, 30, 960, 540, nullptr, nullptr);
  }
  ~Frame() override {
    DestroyWindow();
    DeleteObject(brush_);
  }

 private:
  HBRUSH brush_;
};

const char* kArtists[] = {"The Harbour Lights", "Mina Solberg", "Quiet Engines", "Arlo & the Tides", "Paper Kites"};
const char* kAlbums[] = {"Northern Coast", "Glass Rooms", "Low Sun", "Midnight Radio", "Fields"};
const char* kWords[] = {"Blue", "River", "Morning", "Echo", "Lantern", "Winter", "Golden", "Shadow", "Harbour", "Song"};

// The playlist layout: 0 No., 1 state, 2 title, 3 artist, 4 album, 5 genre,
// 6 length, 7 year.
void Fill(QMZ_Skin_ListCtrl& l, int rows) {
  for (int i = 0; i < l.GetColumnCount(); ++i) {
    auto item = l.GetColumnItem(i);
    l.InsertColumn(i, item.title, LVCFMT_LEFT, item.width);
  }
  for (int r = 0; r < rows; ++r) {
    l.InsertField(static_cast<UINT>(r));
    int n = r + 1, state = r == 2 ? 2 : 0;
    std::string title = std::string(kWords[r % 10]) + " " + kWords[(r / 10) % 10];
    char len[16], year[8];
    std::snprintf(len, sizeof len, "%d:%02d", 2 + r % 4, (r * 7) % 60);
    std::snprintf(year, sizeof year, "%d", 1990 + r % 30);
    l.SetCell(r, 0, SKINLIST_CELL_NUMCHECKBOX, &n, 0);
    l.SetCell(r, 1, SKINLIST_CELL_DOUBLE_IMAGE, &state, r % 4 == 0 ? 1 : 0);
    l.SetCell(r, 2, SKINLIST_CELL_TEXT, title.data(), 0);
    l.SetCell(r, 3, SKINLIST_CELL_TEXT, const_cast<char*>(kArtists[r % 5]), 0);
    l.SetCell(r, 4, SKINLIST_CELL_TEXT, const_cast<char*>(kAlbums[r % 5]), 0);
    l.SetCell(r, 5, SKINLIST_CELL_TEXT, const_cast<char*>("Rock"), 0);
    l.SetCell(r, 6, SKINLIST_CELL_TEXT, len, 0);
    l.SetCell(r, 7, SKINLIST_CELL_TEXT, year, 0);
  }
  l.UpdateList(-1);
}

void Drag(Display* xd, POINT from, int dy) {
  XTestFakeMotionEvent(xd, -1, from.x, from.y, 0);
  XTestFakeButtonEvent(xd, 1, True, 0);
  XFlush(xd);
  Pump(150);
  for (int k = 1; k <= 6; ++k) {
    XTestFakeMotionEvent(xd, -1, from.x, from.y + dy * k / 6, 0);
    XFlush(xd);
    Pump(60);
  }
  XTestFakeButtonEvent(xd, 1, False, 0);
  XFlush(xd);
  Pump(400);
}

void WheelDown(Display* xd, POINT at) {
  XTestFakeMotionEvent(xd, -1, at.x, at.y, 0);
  XTestFakeButtonEvent(xd, 5, True, 0);
  XTestFakeButtonEvent(xd, 5, False, 0);
  XFlush(xd);
  Pump(400);
}

}  // namespace

int main(int argc, char** argv) {
  std::string shot = argc > 1 ? argv[1] : "screenshot.png";
  Display* xd = screendemo::StartSkinnedScreen();
  if (!xd) return 1;
  {
    Frame frame;
    QMZ_Skin_ListCtrl list;
    list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_OWNERDATA, CRect(10, 10, 650, 510),
                &frame, 101);
    list.Init();
    list.Init_SkinListType(QMZC_SKINLIST_PLAYLIST);
    Fill(list, 3000);
    list.SetItemState(4, LVIS_SELECTED, LVIS_SELECTED);

    QMZ_ScrollBarT<CTreeCtrl> tree;
    QMZ_TreeCtrlSB tree2;
    const DWORD tree_style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT;
    tree.Create(tree_style, CRect(676, 10, 950, 262), &frame, 102);
    tree2.Create(tree_style, CRect(676, 270, 950, 522), &frame, 103);
    for (CTreeCtrl* t : {static_cast<CTreeCtrl*>(&tree), static_cast<CTreeCtrl*>(&tree2)})
      for (int a = 0; a < 40; ++a) {
        HTREEITEM artist = t->InsertItem(kArtists[a % 5]);
        for (int b = 0; b < 5; ++b) t->InsertItem(kAlbums[(a + b) % 5], artist);
        t->Expand(artist, TVE_EXPAND);
      }
    tree2.SetupScrollBars();
    Pump(600);
    Check(DisplayBackendName() == "sdl", "the SDL back end is in use (got " + DisplayBackendName() + ")");
    Check(list.GetHorzBar().m_hWnd && list.GetVertBar().m_hWnd, "the list has its two bars");
    Check(CoolSB_IsScrollBarVisible(tree.m_hWnd, SB_VERT), "the tree shows its skinned vertical bar");

    // A real wheel notch over the list: the list view's own step, once.
    RECT lr;
    list.GetWindowRect(&lr);
    list.SetFocus();
    WheelDown(xd, POINT{lr.left + 200, lr.top + 120});
    int top = list.GetTopIndex();
    Check(top == 3, "a wheel notch scrolled the list three rows (top " + std::to_string(top) + ")");
    Check(list.GetVertBar().GetPos() == list.GetScrollPos(SB_VERT), "the list's bar follows the wheel");

    // A thumb drag on the list's own bar, a third of the track down.
    CRect thumb = list.GetVertBar().GetThumbRect();
    RECT vb;
    list.GetVertBar().GetWindowRect(&vb);
    POINT grab{vb.left + thumb.CenterPoint().x, vb.top + thumb.CenterPoint().y};
    Drag(xd, grab, (vb.bottom - vb.top - 24 - thumb.Height()) / 3);
    top = list.GetTopIndex();
    Check(top > 700 && top < 1300, "the thumb drag brought a third of the list up (top " + std::to_string(top) + ")");
    Check(list.GetVertBar().GetPos() == list.GetScrollPos(SB_VERT), "the list's bar sits where the drag left it");

    // The tree: a wheel notch, then its kit's thumb dragged down.
    RECT tr;
    tree.GetWindowRect(&tr);
    tree.SetFocus();
    WheelDown(xd, POINT{tr.left + 60, tr.top + 60});
    int tree_top = tree.GetScrollPos(SB_VERT);
    Check(tree_top == 3, "a wheel notch scrolled the tree three rows (top " + std::to_string(tree_top) + ")");
    Check(CoolSB_GetScrollPos(tree.m_hWnd, SB_VERT) == tree_top, "the tree's bar follows the wheel");
    Drag(xd, POINT{tr.right - 7, tr.top + 15 + 8}, 120);
    tree_top = tree.GetScrollPos(SB_VERT);
    Check(tree_top > 20, "the thumb drag scrolled the tree (top " + std::to_string(tree_top) + ")");
    Check(CoolSB_GetScrollPos(tree.m_hWnd, SB_VERT) == tree_top, "the tree's bar sits where the drag left it");

    // The tree with a helper: a wheel notch and a thumb drag the same way.
    RECT tr2;
    tree2.GetWindowRect(&tr2);
    tree2.SetFocus();
    WheelDown(xd, POINT{tr2.left + 60, tr2.top + 60});
    int top2 = tree2.GetScrollPos(SB_VERT);
    Check(top2 == 3, "a wheel notch scrolled the second tree three rows (top " + std::to_string(top2) + ")");
    Drag(xd, POINT{tr2.right - 7, tr2.top + 15 + 8}, 80);
    top2 = tree2.GetScrollPos(SB_VERT);
    Check(top2 > 20, "the thumb drag scrolled the second tree (top " + std::to_string(top2) + ")");
    Check(CoolSB_GetScrollPos(tree2.m_hWnd, SB_VERT) == top2, "the second tree's bar sits where the drag left it");

    // The selection and the current-play row in view for the picture.
    list.EnsureVisible(0, FALSE);
    list.UpdateScrollBarPosition(0);
    XTestFakeMotionEvent(xd, -1, 5, 5, 0);
    XFlush(xd);
    Pump(400);

    XScreenShot s;
    s.Grab(xd);
    s.Save(shot);
    auto at = [&](int row, int x) {
      CRect b;
      list.GetItemRect(row, &b, LVIR_BOUNDS);
      POINT p{x, b.bottom - 2};
      list.ClientToScreen(&p);
      return s.At(p.x, p.y);
    };
    Check(at(4, 400) == QMZ_Skin_ListCtrl::c_clrSelect, "the selected row's colour: " + Hex(at(4, 400)));
    Check(at(6, 400) == QMZ_Skin_ListCtrl::c_clrEven, "an even row's colour: " + Hex(at(6, 400)));
    Check(at(7, 400) == QMZ_Skin_ListCtrl::c_clrOdd, "an odd row's colour: " + Hex(at(7, 400)));
    // The list's vertical bar beside it: its channel, not the frame's colour.
    COLORREF channel = s.At(vb.left + 6, vb.bottom - 60);
    Check(channel != RGB(0xE4, 0xE8, 0xEE) && channel != RGB(255, 255, 255),
          "the list's skinned bar shows beside it: " + Hex(channel));
    for (const RECT& r : {tr, tr2}) {
      COLORREF tree_track = s.At(r.right - 7, r.bottom - 40);
      Check(tree_track != RGB(255, 255, 255), "a tree's skinned bar shows: " + Hex(tree_track));
    }
  }
  Pump(100);
  XCloseDisplay(xd);
  return screendemo::Finish("skinvariant_demo");
}
