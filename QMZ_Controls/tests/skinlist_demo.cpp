// Two report lists with skinned scroll bars on a real X screen through the
// SDL back end: a library list of 3,000 songs and a store list beside it,
// scrolled by a real wheel and a thumb drag sent through the X server.
//   skinlist_demo <screenshot.png>
// Run it under Xvfb with QMZ_DISPLAY=sdl. It writes the screenshot after
// the scrolling, exits 0 when every check holds and prints each failed
// check otherwise.
#include <cstdio>
#include <cstdlib>
#include <string>
#include "QMZ_Controls/QMZ_ListCtrl.h"
#include "coolsb_internal.h"
#include "plat/display.h"
#include "plat/resource.h"
#include "plat/thread.h"
// Last: Xlib defines macros (Status, ...) that would clash with our names.
#include "screen_demo.h"

namespace {

using screendemo::Check;
using screendemo::Hex;

void Pump(int ms) { screendemo::Pump(ms, AfxPreTranslateMessage); }

using namespace QMZ::Controls;

class Frame : public CWnd {
 public:
  Frame() : brush_(CreateSolidBrush(RGB(0xE4, 0xE8, 0xEE))) {
    CreateEx(0, AfxRegisterWndClass(0, nullptr, brush_), "Report lists", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 30,
             30, 960, 520, nullptr, nullptr);
  }
  ~Frame() override {
    DestroyWindow();
    DeleteObject(brush_);
  }

 private:
  HBRUSH brush_;
};

constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_ALIGNLEFT | LVS_OWNERDATA;

const char* kArtists[] = {"The Harbour Lights", "Mina Solberg", "Quiet Engines", "Arlo & the Tides", "Paper Kites"};
const char* kAlbums[] = {"Northern Coast", "Glass Rooms", "Low Sun", "Midnight Radio", "Fields"};
const char* kWords[] = {"Blue", "River", "Morning", "Echo", "Lantern", "Winter", "Golden", "Shadow", "Harbour", "Song"};

void Fill(QMZ_ListCtrl& l, int rows, bool store) {
  for (int i = 0; i < l.GetColumnItemCount(); ++i) {
    auto item = l.GetColumnItem(i);
    l.InsertColumn(i, item.title, LVCFMT_LEFT, item.width);
  }
  for (int r = 0; r < rows; ++r) {
    l.InsertField(static_cast<UINT>(r));
    int n = r + 1;
    std::string title = std::string(kWords[r % 10]) + " " + kWords[(r / 10) % 10];
    l.SetCell(r, 0, CELLTYPE_CHECKBOXNUM, &n, 0);
    if (store) {
      int state = r == 1 ? 2 : 0;
      l.SetCell(r, 1, CELLTYPE_IMAGE, &state, 0);
      l.SetCell(r, 2, CELLTYPE_TEXT, title.data(), 0);
      l.SetCell(r, 3, CELLTYPE_TEXT, const_cast<char*>(kArtists[r % 5]), 0);
      l.SetCell(r, 4, CELLTYPE_TEXT_BTN, const_cast<char*>("0.99"), 0);
      l.SetCell(r, 5, CELLTYPE_TEXT, const_cast<char*>(kAlbums[r % 5]), 0);
      l.SetCell(r, 6, CELLTYPE_TEXT, const_cast<char*>("3:41"), 0);
      l.SetCell(r, 7, CELLTYPE_TEXT, const_cast<char*>("Pop"), 0);
      int lyr = r % 2;
      l.SetCell(r, 8, CELLTYPE_IMAGE, &lyr, 0);
    } else {
      int state = r == 2 ? 2 : 0;
      l.SetCell(r, 1, CELLTYPE_DOUBLE_IMAGE, &state, r % 4 == 0 ? 1 : 0);
      l.SetCell(r, 2, CELLTYPE_TEXT, title.data(), 0);
      l.SetCell(r, 3, CELLTYPE_TEXT, const_cast<char*>(kArtists[r % 5]), 0);
      l.SetCell(r, 4, CELLTYPE_TEXT, const_cast<char*>(kAlbums[r % 5]), 0);
      char len[16];
      std::snprintf(len, sizeof len, "%d:%02d", 2 + r % 4, (r * 7) % 60);
      l.SetCell(r, 5, CELLTYPE_TEXT, len, 0);
      l.SetCell(r, 6, CELLTYPE_TEXT, const_cast<char*>("Rock"), 0);
    }
  }
  l.UpdateList(-1);
}

POINT ScreenCentre(HWND h, const RECT& window_rc) {
  RECT w{};
  ::GetWindowRect(h, &w);
  return POINT{w.left + (window_rc.left + window_rc.right) / 2, w.top + (window_rc.top + window_rc.bottom) / 2};
}

}  // namespace

int main(int argc, char** argv) {
  std::string shot = argc > 1 ? argv[1] : "screenshot.png";
  Display* xd = screendemo::StartSkinnedScreen();
  if (!xd) return 1;
  {
    Frame frame;
    QMZ_ListCtrl library, store;
    library.Create(kStyle, CRect(10, 10, 470, 510), &frame, 101);
    store.Create(kStyle, CRect(480, 10, 950, 510), &frame, 102);
    library.Init_ListType(QMZ_LIST_LIBRARY, 0);
    store.Init_ListType(QMZ_LIST_MS_SONGS);
    library.Init_Colors();
    store.Init_Colors();
    Fill(library, 3000, false);
    Fill(store, 3000, true);
    library.SetItemState(5, LVIS_SELECTED, LVIS_SELECTED);
    store.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    library.SetSortType(SORT_NONE);
    Pump(600);
    Check(DisplayBackendName() == "sdl", "the SDL back end is in use (got " + DisplayBackendName() + ")");
    Check(CoolSB_IsScrollBarVisible(library.m_hWnd, SB_VERT), "the library list shows its skinned vertical bar");

    // A real wheel notch over the library list: three rows, the bar follows.
    RECT lr;
    library.GetWindowRect(&lr);
    library.SetFocus();
    XTestFakeMotionEvent(xd, -1, lr.left + 150, lr.top + 120, 0);
    XTestFakeButtonEvent(xd, 5, True, 0);
    XTestFakeButtonEvent(xd, 5, False, 0);
    XFlush(xd);
    Pump(400);
    Check(library.GetTopIndex() == 3, "a wheel notch scrolled three rows (top " + std::to_string(library.GetTopIndex()) + ")");
    Check(CoolSB_GetScrollPos(library.m_hWnd, SB_VERT) == library.GetTopIndex(), "the library's bar follows the wheel");

    // A thumb drag on the store list: the thumb pressed and moved down a third of the track.
    coolsb::State* st = coolsb::StateOf(store.m_hWnd);
    Check(st != nullptr, "the store list has the kit");
    if (st) {
      coolsb::Layout l = coolsb::LayoutBar(*st, SB_VERT, st->bars[SB_VERT].pos);
      POINT grab = ScreenCentre(store.m_hWnd, l.thumb);
      int travel = (l.track_len - l.thumb_len) / 3;
      XTestFakeMotionEvent(xd, -1, grab.x, grab.y, 0);
      XTestFakeButtonEvent(xd, 1, True, 0);
      XFlush(xd);
      Pump(150);
      for (int k = 1; k <= 6; ++k) {
        XTestFakeMotionEvent(xd, -1, grab.x, grab.y + travel * k / 6, 0);
        XFlush(xd);
        Pump(60);
      }
      XTestFakeButtonEvent(xd, 1, False, 0);
      XFlush(xd);
      Pump(400);
      int top = store.GetTopIndex();
      Check(top > 800 && top < 1200, "the thumb drag brought a third of the list up (top " + std::to_string(top) + ")");
      Check(CoolSB_GetScrollPos(store.m_hWnd, SB_VERT) == top, "the store's bar sits where the drag left it");
    }
    // Hover off the lists before the picture.
    XTestFakeMotionEvent(xd, -1, 5, 5, 0);
    XFlush(xd);
    Pump(300);

    XScreenShot s;
    s.Grab(xd);
    s.Save(shot);
    // Row backgrounds: the library's selected row 5 is out of view after the
    // wheel? No: three rows down it is the third row shown.
    CRect b;
    library.GetItemRect(5, &b, LVIR_BOUNDS);
    POINT p{b.left + 300, b.top + 2};
    library.ClientToScreen(&p);
    Check(s.At(p.x, p.y) == library.GetRowColor(2), "the selected row's colour: " + Hex(s.At(p.x, p.y)));
    library.GetItemRect(4, &b, LVIR_BOUNDS);
    p = POINT{b.left + 300, b.top + 2};
    library.ClientToScreen(&p);
    Check(s.At(p.x, p.y) == library.GetRowColor(0), "an even row's colour: " + Hex(s.At(p.x, p.y)));
    library.GetItemRect(7, &b, LVIR_BOUNDS);
    p = POINT{b.left + 300, b.top + 2};
    library.ClientToScreen(&p);
    Check(s.At(p.x, p.y) == library.GetRowColor(1), "an odd row's colour: " + Hex(s.At(p.x, p.y)));
    // The skinned bar: its track colour beside the thumb, not the list's white.
    RECT wr;
    store.GetWindowRect(&wr);
    COLORREF track = s.At(wr.right - 6, wr.bottom - 40);
    Check(track != RGB(255, 255, 255) && track != library.GetRowColor(0), "the skinned bar's track shows: " + Hex(track));
  }
  Pump(100);
  XCloseDisplay(xd);
  return screendemo::Finish("skinlist_demo");
}
