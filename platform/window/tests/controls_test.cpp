// The list box, combo box, scroll-bar control, progress bar, trackbar and
// tooltips, driven by scripted input: notifications, state and pixels.
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "plat/gdi_surface.h"
#include "plat/window_input.h"
#include "plat/winctrl.h"
#include "plat/windlg.h"
#include "plat/winsys.h"
#include "test_util.h"

namespace {

using namespace wintest;

// Drives the common controls with injected mouse and keyboard input, then checks their state, the
// messages their parent receives and the pixels they draw. Most tests put controls inside a Host,
// whose handler logs messages; Codes picks the notification codes out of that log. Click and Press
// inject input and then pump the queue, so results can be read as soon as they return. Pixel waits
// for pending paints before it reads the top-level window's surface. Where a press has to be held,
// a second thread supplies the input while the test thread pumps messages.
constexpr int kCtl = 50;

// A top-level window that logs what its controls tell it.
struct Host {
  Handler h;
  HWND wnd = nullptr;
  Host() { wnd = Make(&h, WS_POPUP | WS_VISIBLE, 100, 100, 400, 300); }
  // The window goes in the destructor's body, before the member h is destroyed, so messages sent
  // during destruction still find a live handler.
  ~Host() { DestroyWindow(wnd); }
  HWND Child(const char* cls, DWORD style, int x, int y, int cx, int cy, const char* text = "", DWORD ex = 0) {
    // Children share the one ID, kCtl, so Codes can't tell two controls of the same host apart.
    return CreateWindowEx(ex, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, wnd,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCtl)), nullptr, nullptr);
  }
  // The notification codes of WM_COMMAND from the control, in order.
  std::vector<int> Codes() {
    std::vector<int> out;
    // WM_COMMAND carries the control's ID in the low word of wParam and the notification code in
    // the high word.
    for (const Logged& l : h.Of(WM_COMMAND))
      if (LOWORD(l.wp) == kCtl) out.push_back(HIWORD(l.wp));
    return out;
  }
};

POINT ScreenOf(HWND w, int x, int y) {
  POINT p{x, y};
  ClientToScreen(w, &p);
  return p;
}

void Click(HWND w, int x, int y) {
  // Input is given in screen coordinates, so the control's client point is converted first.
  // Pumping afterwards lets the control handle the click before the caller looks at it.
  plat::input::Click(ScreenOf(w, x, y));
  PumpPending();
}

void Press(UINT vk) {
  plat::input::Key(vk, true);
  plat::input::Key(vk, false);
  PumpPending();
}

std::string Text(HWND w) {
  char buf[256] = {};
  // The size passed includes the terminator, so at most 255 characters come back.
  GetWindowText(w, buf, sizeof buf);
  return buf;
}

COLORREF Pixel(HWND w, int x, int y) {
  // PM_NOREMOVE only looks at the queue. The wait ends once no paint message is left, so the
  // surface holds what the control last drew.
  PumpUntil([] {
    MSG m;
    return !PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE);
  });
  HWND top = GetAncestor(w, GA_ROOT);
  POINT p = ScreenOf(w, x, y);
  ScreenToClient(top, &p);
  RECT wr, cr;
  GetWindowRect(top, &wr);
  POINT origin{0, 0};
  ClientToScreen(top, &origin);
  // The surface starts at the window's outer corner, not at its client area. The client origin's
  // distance from the window rectangle is therefore added to the point.
  return plat::gdi::BitmapPixel(GetWindowSurface(top), p.x + origin.x - wr.left, p.y + origin.y - wr.top);
}

// ---- hit testing ----

TEST(Controls, GroupBoxesAndLabelsLetClicksThroughToWhatTheyCover) {
  Host host;
  // Made first, the group box and the label lie above what follows.
  host.Child(WC_BUTTON, BS_GROUPBOX, 10, 10, 200, 100, "Options");
  host.Child(WC_STATIC, SS_LEFT, 20, 30, 150, 40, "A label over the box");
  HWND box = host.Child(WC_BUTTON, BS_AUTOCHECKBOX, 20, 40, 120, 20, "Check");
  // The point is (26, 50) in the parent, inside the group box and the label as well as the check
  // box, so both have to let the click through.
  Click(box, 6, 10);
  EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), BST_CHECKED);
  // Where nothing is beneath them, the click reaches the parent.
  host.h.Clear();
  // (150, 90) is inside the group box but below the label, which ends at y 70, and outside the
  // check box.
  POINT p = ScreenOf(host.wnd, 150, 90);
  plat::input::Click(p);
  PumpPending();
  EXPECT_EQ(host.h.Of(WM_LBUTTONDOWN).size(), 1u);
}

// ---- native scroll bars ----

TEST(NativeScrollBars, ShowWithTheRangeAndStayWhenAskedDisabled) {
  Handler h;
  HWND w = Make(&h, WS_POPUP | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 100, 100, 200, 150);
  RECT rc;
  GetClientRect(w, &rc);
  // This width is measured with the vertical bar still showing. It is the base for the later
  // checks that the client area widens by one bar when that bar goes.
  int full_w = rc.right;
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 9, 20, 0, 0};
  SetScrollInfo(w, SB_VERT, &si, TRUE);  // the page holds the whole range: no bar
  // A page of 20 can't hold the range 0 to 99, so the horizontal bar stays.
  si.nMax = 99;
  SetScrollInfo(w, SB_HORZ, &si, TRUE);
  EXPECT_FALSE(GetWindowLongPtr(w, GWL_STYLE) & WS_VSCROLL);
  EXPECT_TRUE(GetWindowLongPtr(w, GWL_STYLE) & WS_HSCROLL);
  GetClientRect(w, &rc);
  EXPECT_EQ(rc.right, full_w + GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(rc.bottom, 150 - GetSystemMetrics(SM_CYHSCROLL));
  // SIF_DISABLENOSCROLL keeps the bar, disabled.
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL;
  si.nMax = 9;
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  EXPECT_TRUE(GetWindowLongPtr(w, GWL_STYLE) & WS_VSCROLL);
  h.Clear();
  RECT wr;
  GetWindowRect(w, &wr);
  plat::input::Click(POINT{wr.right - 5, wr.top + 5});  // the up arrow of a disabled bar
  PumpPending();
  EXPECT_TRUE(h.Of(WM_VSCROLL).empty());
  // Positions are clamped to the last page; GetScrollInfo says it all.
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMax = 99;
  si.nPos = 500;
  // The last page starts at 99 - 20 + 1 = 80, so a request for 500 comes back as 80.
  EXPECT_EQ(SetScrollInfo(w, SB_VERT, &si, TRUE), 80);
  SCROLLINFO got{sizeof got, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(w, SB_VERT, &got));
  EXPECT_EQ(got.nPos, 80);
  EXPECT_EQ(got.nPage, 20u);
  EXPECT_TRUE(ShowScrollBar(w, SB_BOTH, FALSE));
  GetClientRect(w, &rc);
  EXPECT_EQ(rc.right, full_w + GetSystemMetrics(SM_CXVSCROLL));
  DestroyWindow(w);
  Handler h2;
  // This window has no scroll-bar style and was given no scroll information, so there is nothing
  // to fetch.
  HWND plain = Make(&h2, WS_POPUP, 0, 0, 50, 50);
  EXPECT_FALSE(GetScrollInfo(plain, SB_VERT, &got));
  DestroyWindow(plain);
}

TEST(NativeScrollBars, HeldArrowsRepeatAndTheThumbTracks) {
  Handler h;
  HWND w = Make(&h, WS_POPUP | WS_VISIBLE | WS_VSCROLL, 100, 100, 200, 200);
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  RECT wr;
  GetWindowRect(w, &wr);
  POINT down_arrow{wr.right - 5, wr.bottom - 5};
  std::atomic<bool> done{false};
  // The button must stay down while this thread goes on handling messages, so a second thread
  // presses, waits and releases. done is atomic because one thread writes it and the other reads
  // it.
  std::thread hand([&] {
    plat::input::MouseButton(0, true, down_arrow);
    plat::Sleep(700);
    plat::input::MouseButton(0, false, down_arrow);
    done = true;
  });
  PumpUntil([&] { return done.load(); }, 5000);
  hand.join();
  // done is set once the release has been injected, which may be before its messages are handled.
  // This pump delivers what is left.
  PumpPending();
  int lines = 0;
  bool ended = false;
  for (const Logged& l : h.Of(WM_VSCROLL)) {
    // The comparison adds 1 for each line-down message, so lines counts the repeats.
    lines += LOWORD(l.wp) == SB_LINEDOWN;
    ended |= LOWORD(l.wp) == SB_ENDSCROLL;
  }
  EXPECT_GE(lines, 3) << "held, the arrow repeats";
  EXPECT_TRUE(ended);
  // Dragging the thumb down half the track.
  h.Clear();
  int arrow = GetSystemMetrics(SM_CYVSCROLL);
  // At position 0 the thumb sits directly below the up arrow, so 4 pixels further down is a point
  // on it.
  POINT thumb{wr.right - 5, wr.top + arrow + 4};
  // The track is the window's 200 pixels less an arrow at each end, and the drag covers half of
  // that.
  POINT to{thumb.x, thumb.y + (200 - 2 * arrow) / 2};
  done = false;
  std::thread drag([&] {
    plat::input::MouseButton(0, true, thumb);
    plat::input::MouseMove(to);
    plat::Sleep(50);
    plat::input::MouseButton(0, false, to);
    done = true;
  });
  PumpUntil([&] { return done.load(); }, 5000);
  drag.join();
  PumpPending();
  auto scrolls = h.Of(WM_VSCROLL);
  // The size is asserted first because the checks below index from both ends of the log.
  ASSERT_GE(scrolls.size(), 3u);
  EXPECT_EQ(LOWORD(scrolls[0].wp), SB_THUMBTRACK);
  // The highest position is 99 - 10 + 1 = 90, so half the track is about 45. The tolerance allows
  // for the thumb's own length and for rounding.
  EXPECT_NEAR(HIWORD(scrolls[0].wp), 45, 6);
  EXPECT_EQ(LOWORD(scrolls[scrolls.size() - 2].wp), SB_THUMBPOSITION);
  EXPECT_EQ(LOWORD(scrolls.back().wp), SB_ENDSCROLL);
  DestroyWindow(w);
}

LRESULT OwnBarsProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // A subclass that paints the non-client area itself, as a skinned bar kit
  // does: the native bar's place is its own.
  if (msg == WM_NCPAINT) {
    // A window DC covers the frame as well as the client area and has its origin at the outer
    // corner, so the fill rectangle starts at 0, 0.
    HDC dc = GetWindowDC(h);
    RECT wr;
    GetWindowRect(h, &wr);
    RECT r{0, 0, wr.right - wr.left, wr.bottom - wr.top};
    HBRUSH b = CreateSolidBrush(RGB(0, 128, 0));
    FillRect(dc, &r, b);
    DeleteObject(b);
    ReleaseDC(h, dc);
    return 0;
  }
  // The remaining messages go to the procedure kept in the window's "Base" property, which has to
  // be set before this one is installed.
  return CallWindowProc(reinterpret_cast<WNDPROC>(GetProp(h, "Base")), h, msg, wp, lp);
}

TEST(NativeScrollBars, ASubclassDrawsItsOwnBars) {
  Handler h;
  HWND w = Make(&h, WS_POPUP | WS_VISIBLE | WS_VSCROLL, 100, 100, 200, 200);
  // The old procedure is stored before the new one goes in, because OwnBarsProc looks it up for
  // the first message it forwards.
  SetProp(w, "Base", reinterpret_cast<HANDLE>(GetWindowLongPtr(w, GWLP_WNDPROC)));
  SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OwnBarsProc));
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 99, 10, 0, 0};
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  // RDW_FRAME together with RDW_INVALIDATE asks for the non-client area to be repainted, and
  // RDW_UPDATENOW has it done before the call returns.
  RedrawWindow(w, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  PumpPending();
  // x 195 in a window 200 wide falls in the scroll bar's column, so the colour shows whether the
  // native bar was drawn over the subclass's fill.
  EXPECT_EQ(plat::gdi::BitmapPixel(GetWindowSurface(w), 195, 100), RGB(0, 128, 0));
  DestroyWindow(w);
}

// ---- list box ----

TEST(ListBox, SortedItemsClicksKeysAndTypeAhead) {
  Host host;
  HWND lb = host.Child(WC_LISTBOX, LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER, 10, 10, 150, 100);
  ASSERT_TRUE(lb);
  // Sorting ignores case, which gives Apple, banana, cherry, fig, grape, kiwi, lime, mango, pear,
  // plum at 0 to 9. The indexes below follow from this order.
  for (const char* s : {"pear", "Apple", "fig", "banana", "cherry", "grape", "kiwi", "lime", "mango", "plum"})
    SendMessage(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  EXPECT_EQ(SendMessage(lb, LB_GETCOUNT, 0, 0), 10);
  char buf[32];
  // LB_GETTEXT returns the length without the terminator, 5 for "Apple".
  EXPECT_EQ(SendMessage(lb, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(buf)), 5);
  EXPECT_STREQ(buf, "Apple");
  // Starting from -1 searches from the top. LB_FINDSTRING matches a prefix without regard to case,
  // so "CH" finds cherry at 2, while the exact search below refuses "gr" although grape begins
  // with it.
  EXPECT_EQ(SendMessage(lb, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("CH")), 2);
  EXPECT_EQ(SendMessage(lb, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("gr")), LB_ERR);
  EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), LB_ERR);
  // Ten items do not fit: the bar shows.
  EXPECT_TRUE(GetWindowLongPtr(lb, GWL_STYLE) & WS_VSCROLL);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(lb, SB_VERT, &si));
  EXPECT_EQ(si.nMax, 9);
  EXPECT_LT(si.nPage, 10u);

  RECT item;
  SendMessage(lb, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
  Click(lb, 20, (item.top + item.bottom) / 2);
  EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(GetFocus(), lb);
  // The press takes the focus before it changes the selection, and the parent hears of them in
  // that order.
  EXPECT_EQ(host.Codes(), (std::vector<int>{LBN_SETFOCUS, LBN_SELCHANGE}));
  // The selection is drawn in the highlight colour.
  EXPECT_EQ(Pixel(lb, 100, (item.top + item.bottom) / 2), GetSysColor(COLOR_HIGHLIGHT));

  host.h.Clear();
  Press(VK_DOWN);
  EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), 2);
  Press(VK_END);
  EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), 9);
  EXPECT_GT(SendMessage(lb, LB_GETTOPINDEX, 0, 0), 0) << "the list scrolls to the caret";
  // The caret is on the last item, so the search for "g" has to wrap round to reach grape at 4.
  plat::input::Text("g");
  PumpPending();
  EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), 4);  // grape
  // Down, End and the typed letter each changed the selection once.
  EXPECT_EQ(host.Codes(), (std::vector<int>{LBN_SELCHANGE, LBN_SELCHANGE, LBN_SELCHANGE}));
  // LB_SETCURSEL does not notify.
  host.h.Clear();
  SendMessage(lb, LB_SETCURSEL, 0, 0);
  EXPECT_TRUE(host.Codes().empty());
  EXPECT_EQ(SendMessage(lb, LB_GETTOPINDEX, 0, 0), 0);
  // A double click.
  SendMessage(lb, LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&item));
  POINT at = ScreenOf(lb, 20, (item.top + item.bottom) / 2);
  // Both clicks are injected at the same point with no pumping between them, so they fall within
  // the double-click time and distance.
  plat::input::Click(at);
  plat::input::Click(at);
  PumpPending();
  auto codes = host.Codes();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), LBN_DBLCLK);
  // The wheel scrolls.
  plat::input::Wheel(at, -WHEEL_DELTA);
  PumpPending();
  // One notch of the wheel moves the list by three items, from top index 0 to 3.
  EXPECT_EQ(SendMessage(lb, LB_GETTOPINDEX, 0, 0), 3);
  // LB_DELETESTRING returns how many items remain, 9 of the 10.
  EXPECT_EQ(SendMessage(lb, LB_DELETESTRING, 0, 0), 9);
  SendMessage(lb, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(lb, LB_GETCOUNT, 0, 0), 0);
}

TEST(ListBox, ExtendedAndMultipleSelection) {
  Host host;
  HWND lb = host.Child(WC_LISTBOX, LBS_NOTIFY | LBS_EXTENDEDSEL, 10, 10, 150, 200);
  for (int i = 0; i < 8; ++i) {
    std::string s = "item " + std::to_string(i);
    SendMessage(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  }
  // Gives the vertical middle of an item, in the list's client coordinates as Click expects.
  auto centre = [&](int i) {
    RECT r;
    SendMessage(lb, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    return (r.top + r.bottom) / 2;
  };
  Click(lb, 10, centre(1));
  plat::input::Key(VK_SHIFT, true);
  Click(lb, 10, centre(4));
  plat::input::Key(VK_SHIFT, false);
  // The plain click sets the anchor at 1 and the Shift click extends from there to 4, which
  // selects 1, 2, 3 and 4.
  EXPECT_EQ(SendMessage(lb, LB_GETSELCOUNT, 0, 0), 4);
  // With Ctrl a click toggles one item and leaves the others: 6 is added and 2 is taken out, so 1,
  // 3, 4 and 6 remain.
  plat::input::Key(VK_CONTROL, true);
  Click(lb, 10, centre(6));
  Click(lb, 10, centre(2));
  plat::input::Key(VK_CONTROL, false);
  int sel[8];
  // The 8 is the capacity of sel. The return value is the number of indexes written, and only
  // those are compared.
  int n = static_cast<int>(SendMessage(lb, LB_GETSELITEMS, 8, reinterpret_cast<LPARAM>(sel)));
  EXPECT_EQ(std::vector<int>(sel, sel + n), (std::vector<int>{1, 3, 4, 6}));
  EXPECT_EQ(SendMessage(lb, LB_SETCURSEL, 0, 0), LB_ERR) << "not for multiple selection";
  // An index of -1 applies the change to the whole list, so this clears the selection.
  SendMessage(lb, LB_SETSEL, FALSE, -1);
  EXPECT_EQ(SendMessage(lb, LB_GETSELCOUNT, 0, 0), 0);

  HWND multi = host.Child(WC_LISTBOX, LBS_MULTIPLESEL, 200, 10, 150, 200);
  for (const char* s : {"a", "b", "c"}) SendMessage(multi, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  RECT r;
  SendMessage(multi, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
  Click(multi, 5, (r.top + r.bottom) / 2);
  SendMessage(multi, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
  Click(multi, 5, (r.top + r.bottom) / 2);
  EXPECT_EQ(SendMessage(multi, LB_GETSELCOUNT, 0, 0), 2);
  Click(multi, 5, (r.top + r.bottom) / 2);  // toggles off
  EXPECT_EQ(SendMessage(multi, LB_GETSEL, 2, 0), 0);
  // The last click left the caret on item 2 even though it deselected it. Up moves the caret to 1
  // without changing the selection, and Space then toggles 1 off.
  Press(VK_UP);
  Press(VK_SPACE);
  EXPECT_EQ(SendMessage(multi, LB_GETSEL, 1, 0), 0);
}

TEST(ListBox, OwnerDrawnVariableItemsAndDeleteNotes) {
  Host host;
  std::vector<ULONG_PTR> deleted;
  int drawn = 0;
  host.h.handle = [&](HWND, UINT msg, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
    if (msg == WM_MEASUREITEM) {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      // The height depends on the item's data, so 5 gives 15 and 20 gives 30. The second item
      // therefore runs from 15 to 45.
      mis->itemHeight = 10 + static_cast<UINT>(mis->itemData);
      return TRUE;
    }
    if (msg == WM_DRAWITEM) {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      EXPECT_EQ(dis->CtlType, static_cast<UINT>(ODT_LISTBOX));
      ++drawn;
      return TRUE;
    }
    if (msg == WM_DELETEITEM) {
      deleted.push_back(reinterpret_cast<DELETEITEMSTRUCT*>(lp)->itemData);
      return TRUE;
    }
    return std::nullopt;
  };
  // Without LBS_HASSTRINGS the list keeps the lParam of LB_ADDSTRING as the item's data instead of
  // reading it as a string, so plain numbers can be added.
  HWND lb = host.Child(WC_LISTBOX, LBS_OWNERDRAWVARIABLE, 10, 10, 150, 200);
  SendMessage(lb, LB_ADDSTRING, 0, 5);
  SendMessage(lb, LB_ADDSTRING, 0, 20);
  EXPECT_EQ(SendMessage(lb, LB_GETITEMHEIGHT, 1, 0), 30);
  RECT r;
  SendMessage(lb, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.top, 15);
  EXPECT_EQ(r.bottom, 45);
  EXPECT_EQ(SendMessage(lb, LB_GETITEMDATA, 1, 0), 20);
  PumpUntil([] { return true; });
  UpdateWindow(lb);
  EXPECT_GE(drawn, 2);
  SendMessage(lb, LB_DELETESTRING, 0, 0);
  // Deleting the first item reported 5, and destroying the list reports the 20 still in it. This
  // is done here because host is declared before deleted and so outlives it, while the handler
  // refers to deleted.
  DestroyWindow(lb);
  EXPECT_EQ(deleted, (std::vector<ULONG_PTR>{5, 20}));
}

// ---- combo box ----

TEST(ComboBox, DropListOpensChoosesAndCancels) {
  Host host;
  // The height of 200 counts for the dropped state, list included. The closed window is only as
  // high as its field.
  HWND cb = host.Child(WC_COMBOBOX, CBS_DROPDOWNLIST | WS_TABSTOP, 10, 10, 150, 200);
  ASSERT_TRUE(cb);
  for (const char* s : {"MP3", "WMA", "OGG", "FLAC"}) SendMessage(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  RECT wr;
  GetWindowRect(cb, &wr);
  EXPECT_LT(wr.bottom - wr.top, 40) << "the window keeps the field's height";
  RECT dropped;
  SendMessage(cb, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  EXPECT_EQ(dropped.bottom - dropped.top, 200);
  EXPECT_EQ(SendMessage(cb, CB_GETCURSEL, 0, 0), CB_ERR);
  SendMessage(cb, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(Text(cb), "WMA");

  Click(cb, 20, 8);
  EXPECT_TRUE(SendMessage(cb, CB_GETDROPPEDSTATE, 0, 0));
  // The list is a popup below the combo box.
  HWND list = nullptr;
  // The list is a popup and not a child of the combo box, so it is found among the thread's
  // windows by class name and visibility. The callback captures nothing; the result travels
  // through lParam, and returning FALSE ends the search.
  EnumThreadWindows(plat::GetCurrentThreadId(), [](HWND w, LPARAM lp) -> BOOL {
    char cls[16] = {};
    GetClassName(w, cls, sizeof cls);
    if (std::string(cls) == "ComboLBox" && IsWindowVisible(w)) {
      *reinterpret_cast<HWND*>(lp) = w;
      return FALSE;
    }
    return TRUE;
  }, reinterpret_cast<LPARAM>(&list));
  ASSERT_TRUE(list);
  RECT lr;
  GetWindowRect(list, &lr);
  EXPECT_EQ(lr.top, wr.bottom);
  EXPECT_EQ(lr.left, wr.left);
  // Choose OGG with the mouse.
  RECT item;
  SendMessage(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
  POINT at = ScreenOf(list, 10, (item.top + item.bottom) / 2);
  plat::input::MouseMove(at);
  plat::input::Click(at);
  PumpPending();
  EXPECT_FALSE(SendMessage(cb, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_FALSE(IsWindowVisible(list));
  EXPECT_EQ(SendMessage(cb, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(Text(cb), "OGG");
  // The new selection is announced first, then that it was accepted, and last that the list
  // closed.
  EXPECT_EQ(host.Codes(), (std::vector<int>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));

  // Keys: Down moves the selection; F4 opens; Escape cancels what was moved.
  host.h.Clear();
  Press(VK_DOWN);
  EXPECT_EQ(SendMessage(cb, CB_GETCURSEL, 0, 0), 3);
  Press(VK_F4);
  EXPECT_TRUE(SendMessage(cb, CB_GETDROPPEDSTATE, 0, 0));
  // Up moves the open list from 3 to 2 and notifies the parent. Escape then puts 3 back, so the
  // combo box ends where it was before F4.
  Press(VK_UP);
  Press(VK_ESCAPE);
  EXPECT_FALSE(SendMessage(cb, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessage(cb, CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(host.Codes(), (std::vector<int>{CBN_SELCHANGE, CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDCANCEL, CBN_CLOSEUP}));
  // A press elsewhere closes an open list without choosing.
  Click(cb, 20, 8);
  EXPECT_TRUE(SendMessage(cb, CB_GETDROPPEDSTATE, 0, 0));
  // This point is in the parent, right of the combo box and of the list below it, so the press
  // lands on neither.
  Click(host.wnd, 350, 250);
  EXPECT_FALSE(SendMessage(cb, CB_GETDROPPEDSTATE, 0, 0));
  // Typing picks by first letter.
  SetFocus(cb);
  plat::input::Text("m");
  PumpPending();
  EXPECT_EQ(Text(cb), "MP3");
  // A drop-down list has no edit, so setting its text selects the item that matches. "AAC" below
  // is not in the list and gives CB_ERR.
  EXPECT_EQ(SendMessage(cb, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("FLAC")), TRUE);
  EXPECT_EQ(SendMessage(cb, CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(SendMessage(cb, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("AAC")), CB_ERR);
}

TEST(ComboBox, DropDownHasAnEdit) {
  Host host;
  // CBS_SORT puts the items in the order Jazz, Pop, Rock, so index 2 is Rock and Up from there
  // gives Pop.
  HWND cb = host.Child(WC_COMBOBOX, CBS_DROPDOWN | CBS_SORT, 10, 10, 150, 120);
  for (const char* s : {"Rock", "Jazz", "Pop"}) SendMessage(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  char buf[16];
  SendMessage(cb, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, "Jazz");
  // The edit is the combo box's first child window. It takes the focus and the typed text, while
  // notifications still reach the parent from the combo box.
  HWND edit = GetWindow(cb, GW_CHILD);
  ASSERT_TRUE(edit);
  Click(cb, 20, 8);
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_FALSE(SendMessage(cb, CB_GETDROPPEDSTATE, 0, 0)) << "a press on the edit does not drop the list";
  host.h.Clear();
  plat::input::Text("Blues");
  PumpPending();
  EXPECT_EQ(Text(cb), "Blues");
  auto codes = host.Codes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), CBN_EDITCHANGE), codes.end());
  SendMessage(cb, CB_SETCURSEL, 2, 0);
  EXPECT_EQ(Text(cb), "Rock");
  Press(VK_UP);
  EXPECT_EQ(Text(cb), "Pop");
  // The button drops the list.
  RECT rc;
  GetClientRect(cb, &rc);
  // The drop button is at the right end of the field, so 5 pixels in from the edge hits it and not
  // the edit.
  Click(cb, rc.right - 5, rc.bottom / 2);
  EXPECT_TRUE(SendMessage(cb, CB_GETDROPPEDSTATE, 0, 0));
  // Down moves from Pop to Rock while the list is open, and Return accepts it and closes the list.
  Press(VK_DOWN);
  Press(VK_RETURN);
  EXPECT_FALSE(SendMessage(cb, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(Text(cb), "Rock");
}

// ---- scroll-bar control ----

TEST(ScrollBarControl, ArrowsPagesAndState) {
  Host host;
  HWND sb = host.Child(WC_SCROLLBAR, SBS_VERT, 10, 10, 17, 150);
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 20, 0};
  EXPECT_EQ(SetScrollInfo(sb, SB_CTL, &si, TRUE), 20);
  EXPECT_EQ(GetScrollPos(sb, SB_CTL), 20);
  Click(sb, 8, 148);  // the lower arrow
  auto scrolls = host.h.Of(WM_VSCROLL);
  // The button is released at once, so the arrow sends one line-down and the closing message, with
  // no repeat between them.
  ASSERT_EQ(scrolls.size(), 2u);
  EXPECT_EQ(LOWORD(scrolls[0].wp), SB_LINEDOWN);
  EXPECT_EQ(reinterpret_cast<HWND>(scrolls[0].lp), sb);
  EXPECT_EQ(LOWORD(scrolls[1].wp), SB_ENDSCROLL);
  host.h.Clear();
  Click(sb, 8, 120);  // below the thumb
  scrolls = host.h.Of(WM_VSCROLL);
  ASSERT_FALSE(scrolls.empty());
  EXPECT_EQ(LOWORD(scrolls[0].wp), SB_PAGEDOWN);
  // SBM_SETPOS returns the previous position. It is still 20 after the arrow and page clicks,
  // because the control only reports them and leaves it to the parent to move the thumb. The last
  // page starts at 99 - 10 + 1 = 90.
  EXPECT_EQ(SendMessage(sb, SBM_SETPOS, 500, TRUE), 20);
  EXPECT_EQ(SendMessage(sb, SBM_GETPOS, 0, 0), 90) << "clamped to the last page";
  int lo = -1, hi = -1;
  SendMessage(sb, SBM_GETRANGE, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 99);
  EXPECT_TRUE(EnableScrollBar(sb, SB_CTL, ESB_DISABLE_BOTH));
  host.h.Clear();
  Click(sb, 8, 148);
  EXPECT_TRUE(host.h.Of(WM_VSCROLL).empty()) << "a disabled bar does not scroll";
}

// ---- progress bar ----

TEST(Progress, RangePositionStepAndPixels) {
  Host host;
  HWND pb = host.Child(PROGRESS_CLASS, PBS_SMOOTH, 10, 10, 202, 20);
  // Setting the range returns the old one, here the default of 0 to 100 packed into the low and
  // high words.
  EXPECT_EQ(SendMessage(pb, PBM_SETRANGE32, 0, 200), MAKELONG(0, 100));
  EXPECT_EQ(SendMessage(pb, PBM_SETPOS, 50, 0), 0);
  EXPECT_EQ(SendMessage(pb, PBM_GETPOS, 0, 0), 50);
  PBRANGE r{};
  // With FALSE the call returns the upper limit, while the structure receives both limits.
  EXPECT_EQ(SendMessage(pb, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&r)), 200);
  EXPECT_EQ(r.iLow, 0);
  // The return value is the position before the move. 50 + 500 would pass the end, so the bar
  // stops at 200.
  EXPECT_EQ(SendMessage(pb, PBM_DELTAPOS, 500, 0), 50);
  EXPECT_EQ(SendMessage(pb, PBM_GETPOS, 0, 0), 200);
  SendMessage(pb, PBM_SETSTEP, 30, 0);
  // The bar stands at 200, so a step of 30 goes beyond the range and lands on 30.
  SendMessage(pb, PBM_STEPIT, 0, 0);
  EXPECT_EQ(SendMessage(pb, PBM_GETPOS, 0, 0), 30) << "stepping past the end starts again";
  SendMessage(pb, PBM_SETPOS, 50, 0);
  SendMessage(pb, PBM_SETBARCOLOR, 0, RGB(0, 200, 0));
  // 50 of 200 fills a quarter of the bar, roughly the first 50 pixels. x 20 is inside that part
  // and x 150 is well beyond it.
  EXPECT_EQ(Pixel(pb, 20, 10), RGB(0, 200, 0));
  EXPECT_EQ(Pixel(pb, 150, 10), GetSysColor(COLOR_3DFACE));
}

// ---- trackbar ----

TEST(Trackbar, ClicksDragsAndKeys) {
  Host host;
  HWND tb = host.Child(TRACKBAR_CLASS, TBS_BOTH | TBS_AUTOTICKS, 10, 10, 220, 30);
  SendMessage(tb, TBM_SETRANGE, TRUE, MAKELONG(0, 100));
  SendMessage(tb, TBM_SETPAGESIZE, 0, 10);
  SendMessage(tb, TBM_SETLINESIZE, 0, 2);
  SendMessage(tb, TBM_SETPOS, TRUE, 20);
  EXPECT_EQ(SendMessage(tb, TBM_GETPOS, 0, 0), 20);
  RECT thumb, channel;
  SendMessage(tb, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  SendMessage(tb, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
  EXPECT_LT(thumb.left, channel.left + (channel.right - channel.left) / 4);
  // A press right of the thumb pages toward it.
  Click(tb, 200, 15);
  // One press moves by the page size, from 20 to 30. Unlike the scroll-bar control, the trackbar
  // changes its own position as well as telling the parent.
  EXPECT_EQ(SendMessage(tb, TBM_GETPOS, 0, 0), 30);
  auto scrolls = host.h.Of(WM_HSCROLL);
  ASSERT_GE(scrolls.size(), 2u);
  EXPECT_EQ(LOWORD(scrolls[0].wp), TB_PAGEDOWN);
  EXPECT_EQ(reinterpret_cast<HWND>(scrolls[0].lp), tb);
  EXPECT_EQ(LOWORD(scrolls.back().wp), TB_ENDTRACK);
  // Dragging the thumb to the channel's middle.
  host.h.Clear();
  // The page step moved the thumb, so its rectangle is read again before the drag. The channel's
  // rectangle is still good.
  SendMessage(tb, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  POINT from = ScreenOf(tb, (thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2);
  POINT to = ScreenOf(tb, (channel.left + channel.right) / 2, (thumb.top + thumb.bottom) / 2);
  // The whole drag is injected before any of it is handled, so no second thread is needed here.
  plat::input::MouseMove(from);
  plat::input::MouseButton(0, true, from);
  plat::input::MouseMove(to);
  plat::input::MouseButton(0, false, to);
  PumpPending();
  // The channel is only about two pixels wide per unit, so rounding may put the result one unit
  // off.
  EXPECT_NEAR(SendMessage(tb, TBM_GETPOS, 0, 0), 50, 1);
  scrolls = host.h.Of(WM_HSCROLL);
  ASSERT_GE(scrolls.size(), 3u);
  EXPECT_EQ(LOWORD(scrolls[0].wp), TB_THUMBTRACK);
  EXPECT_EQ(LOWORD(scrolls[scrolls.size() - 2].wp), TB_THUMBPOSITION);
  EXPECT_NEAR(HIWORD(scrolls[scrolls.size() - 2].wp), 50, 1);
  EXPECT_EQ(LOWORD(scrolls.back().wp), TB_ENDTRACK);
  // Keys.
  SendMessage(tb, TBM_SETPOS, TRUE, 50);
  // Right adds the line size of 2, giving 52, and Page Down adds the page size of 10, giving 62.
  Press(VK_RIGHT);
  EXPECT_EQ(SendMessage(tb, TBM_GETPOS, 0, 0), 52);
  Press(VK_NEXT);
  EXPECT_EQ(SendMessage(tb, TBM_GETPOS, 0, 0), 62);
  Press(VK_HOME);
  EXPECT_EQ(SendMessage(tb, TBM_GETPOS, 0, 0), 0);
  // 500 is beyond the range and is cut to its upper limit of 100.
  SendMessage(tb, TBM_SETPOS, TRUE, 500);
  EXPECT_EQ(SendMessage(tb, TBM_GETPOS, 0, 0), 100);
}

// ---- tooltips ----

TEST(Tooltip, ShowsOverItsToolAndHidesWhenThePointerLeaves) {
  Host host;
  std::vector<UINT> notes;
  host.h.handle = [&](HWND, UINT msg, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
    if (msg != WM_NOTIFY) return std::nullopt;
    auto* hdr = reinterpret_cast<NMHDR*>(lp);
    notes.push_back(hdr->code);
    if (hdr->code == TTN_GETDISPINFO) {
      auto* di = reinterpret_cast<NMTTDISPINFO*>(lp);
      // The text is written into the structure's own buffer and lpszText is pointed at it, so the
      // string lasts as long as the request does.
      std::snprintf(di->szText, sizeof di->szText, "tool %u", static_cast<unsigned>(hdr->idFrom));
      di->lpszText = di->szText;
    }
    return 0;
  };
  // The tip is created with no size; it takes its size from its text when it is shown.
  HWND tip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP, 0, 0, 0, 0, host.wnd, nullptr, nullptr, nullptr);
  ASSERT_TRUE(tip);
  SendMessage(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 20);
  TOOLINFO ti{};
  ti.cbSize = sizeof ti;
  // With TTF_SUBCLASS the tip hooks the tool's window and sees its mouse messages itself, so the
  // test relays nothing.
  ti.uFlags = TTF_SUBCLASS;
  ti.hwnd = host.wnd;
  ti.uId = 7;
  ti.rect = RECT{0, 0, 100, 100};
  // LPSTR_TEXTCALLBACK makes the tip ask the parent for the text with TTN_GETDISPINFO each time it
  // needs it. The second tool has a fixed string instead.
  ti.lpszText = LPSTR_TEXTCALLBACK;
  EXPECT_TRUE(SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
  ti.uId = 8;
  ti.rect = RECT{200, 0, 300, 100};
  ti.lpszText = const_cast<LPSTR>("Second tool");
  SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
  EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 2);
  char buf[80] = {};
  ti.lpszText = buf;
  // TTM_GETTEXT finds the tool by hwnd and uId, which still name tool 8, and writes its text into
  // the buffer lpszText points to.
  SendMessage(tip, TTM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(&ti));
  EXPECT_STREQ(buf, "Second tool");

  plat::input::MouseMove(ScreenOf(host.wnd, 50, 50));
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(tip) != FALSE; }, 2000)) << "shown after the initial delay";
  RECT tr;
  GetWindowRect(tip, &tr);
  POINT cursor = ScreenOf(host.wnd, 50, 50);
  EXPECT_GT(tr.top, cursor.y) << "below the pointer";
  EXPECT_NE(std::find(notes.begin(), notes.end(), TTN_GETDISPINFO), notes.end());
  EXPECT_NE(std::find(notes.begin(), notes.end(), TTN_SHOW), notes.end());
  // The tip's text is drawn on the info colours.
  PumpUntil([] {
    MSG m;
    return !PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE);
  });
  EXPECT_EQ(plat::gdi::BitmapPixel(GetWindowSurface(tip), 2, 2), GetSysColor(COLOR_INFOBK));
  // Out of every tool: it hides.
  plat::input::MouseMove(ScreenOf(host.wnd, 150, 150));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(tip); }, 2000));
  EXPECT_NE(std::find(notes.begin(), notes.end(), TTN_POP), notes.end());
  // A press hides it too.
  plat::input::MouseMove(ScreenOf(host.wnd, 250, 50));
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(tip) != FALSE; }, 2000));
  plat::input::Click(ScreenOf(host.wnd, 250, 50));
  PumpPending();
  EXPECT_FALSE(IsWindowVisible(tip));
  // Deactivated: nothing shows.
  SendMessage(tip, TTM_ACTIVATE, FALSE, 0);
  plat::input::MouseMove(ScreenOf(host.wnd, 60, 60));
  // The condition is never true, so this pumps for the full 150 ms. That is well past the initial
  // delay of 20 ms, so a tip that was going to show would have done so.
  PumpUntil([] { return false; }, 150);
  EXPECT_FALSE(IsWindowVisible(tip));
  // The tip is destroyed before the window procedure is checked, because its subclass is undone
  // when it goes.
  DestroyWindow(tip);
  // The tool window's procedure is its own again.
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtr(host.wnd, GWLP_WNDPROC)), &TestProc);
}

TEST(Tooltip, RelayedMessagesAndTracking) {
  Host host;
  HWND button = host.Child(WC_BUTTON, BS_PUSHBUTTON, 10, 10, 80, 24, "Go");
  HWND tip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP, 0, 0, 0, 0, host.wnd, nullptr, nullptr, nullptr);
  SendMessage(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 10);
  SendMessage(tip, TTM_SETMAXTIPWIDTH, 0, 400);
  TOOLINFO ti{};
  ti.cbSize = sizeof ti;
  // TTF_IDISHWND makes uId a window handle, so the whole button is the tool. Without TTF_SUBCLASS
  // the tip learns of the mouse only through TTM_RELAYEVENT.
  ti.uFlags = TTF_IDISHWND;
  ti.hwnd = host.wnd;
  ti.uId = reinterpret_cast<UINT_PTR>(button);
  ti.lpszText = const_cast<LPSTR>("Starts playing");
  SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
  // The window's own loop hands its mouse messages over.
  POINT over = ScreenOf(button, 20, 10);
  plat::input::MouseMove(over);
  // 50 ms is longer than the initial delay of 10 ms, so a tip that noticed the pointer by itself
  // would show within the wait.
  PumpUntil(
      [&] {
        return IsWindowVisible(tip) != FALSE;
      },
      50);
  EXPECT_FALSE(IsWindowVisible(tip)) << "nothing relayed yet";
  // The message is built by hand as a message loop would have received it, with the button as its
  // target and the pointer in screen coordinates.
  MSG m{};
  m.hwnd = button;
  m.message = WM_MOUSEMOVE;
  m.pt = over;
  SendMessage(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(tip) != FALSE; }, 2000));
  ti.lpszText = const_cast<LPSTR>("Starts playing now");
  SendMessage(tip, TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&ti));
  char buf[80] = {};
  ti.lpszText = buf;
  SendMessage(tip, TTM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(&ti));
  EXPECT_STREQ(buf, "Starts playing now");
  SendMessage(tip, TTM_POP, 0, 0);
  EXPECT_FALSE(IsWindowVisible(tip));
  // A tracking tip shows where it is told.
  ti.uFlags = TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE;
  SendMessage(tip, TTM_SETTOOLINFO, 0, reinterpret_cast<LPARAM>(&ti));
  ti.lpszText = const_cast<LPSTR>("Tracked");
  SendMessage(tip, TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&ti));
  // TTF_ABSOLUTE puts the tip's corner exactly at the given screen point. The position is set
  // before tracking is switched on, so the tip first appears there.
  SendMessage(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(300, 400));
  // Tracking shows and hides the tip at once and takes no account of the pointer or the delay, so
  // no pumping is needed before the checks.
  SendMessage(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
  RECT tr;
  GetWindowRect(tip, &tr);
  EXPECT_TRUE(IsWindowVisible(tip));
  EXPECT_EQ(tr.left, 300);
  EXPECT_EQ(tr.top, 400);
  SendMessage(tip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
  EXPECT_FALSE(IsWindowVisible(tip));
  DestroyWindow(tip);
}

}  // namespace
