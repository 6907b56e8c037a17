// Window classes and windows: creation, relations, fields, geometry,
// visibility, z-order, destruction, subclassing and properties.
#include <algorithm>
#include "test_util.h"

using namespace wintest;

namespace {

// Checks the window layer by comparing return values, error codes and received messages with what
// is expected. Apart from the class test, the tests create windows through Make with a Handler,
// whose record is read back with Of and Messages and whose handle callback may answer a message,
// or return nullopt to leave it alone. Steps inside a test build on one another: z-order,
// parentage, focus and recorded messages carry over, so moving a step usually changes what later
// lines should expect. Several windows often share one Handler, which then holds the messages of
// all of them.
LRESULT OtherProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return plat::DefWindowProc(h, msg, wp, lp); }

// Follows one class from registration to removal. The order is part of the test: the class can go
// only after its last window, and the final creation fails only because the class is gone.
TEST(WindowClass, RegisterLookUpAndUnregister) {
  WNDCLASSEX wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = OtherProc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpszClassName = "QmzClassLife";
  ATOM a = RegisterClassEx(&wc);
  ASSERT_NE(a, 0);
  // Names are case-insensitive: a second registration under another case fails.
  wc.lpszClassName = "QMZCLASSLIFE";
  EXPECT_EQ(RegisterClassEx(&wc), 0);
  EXPECT_EQ(plat::GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

  WNDCLASSEX got{};
  ASSERT_TRUE(GetClassInfoEx(nullptr, "qmzclasslife", &got));
  EXPECT_EQ(got.style, CS_HREDRAW | CS_VREDRAW);
  EXPECT_EQ(got.lpfnWndProc, &OtherProc);

  // MAKEINTRESOURCE passes the atom in place of the class name pointer, so this window belongs to
  // the class without naming it.
  HWND w = CreateWindowEx(0, MAKEINTRESOURCE(a), "by atom", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  char name[64];
  // The length leaves out the terminating zero, so QmzClassLife counts 12, and the spelling
  // returned is that of the registration that succeeded, not the upper-case one.
  EXPECT_EQ(GetClassName(w, name, sizeof name), 12);
  EXPECT_STREQ(name, "QmzClassLife");
  // The same call must fail while w exists and succeed once it is destroyed, so DestroyWindow has
  // to stay between the two.
  EXPECT_FALSE(UnregisterClass("QmzClassLife", nullptr));
  EXPECT_EQ(plat::GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  EXPECT_TRUE(DestroyWindow(w));
  EXPECT_TRUE(UnregisterClass("QmzClassLife", nullptr));
  EXPECT_FALSE(CreateWindow("QmzClassLife", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(plat::GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST(Window, CreationMessagesAndRefusal) {
  Handler h;
  HWND w = Make(&h, WS_POPUP | WS_VISIBLE, 10, 20, 100, 50);
  ASSERT_TRUE(w);
  auto order = h.Messages({WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW});
  // Size is reported before position, and WM_SHOWWINDOW comes last; it is expected during creation
  // because the style includes WS_VISIBLE.
  std::vector<UINT> want{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW};
  EXPECT_EQ(order, want);
  auto size = h.Of(WM_SIZE);
  ASSERT_EQ(size.size(), 1u);
  // A plain popup has no frame, so the client size in WM_SIZE equals the window size: width 100 in
  // the low word, height 50 in the high word.
  EXPECT_EQ(LOWORD(size[0].lp), 100);
  EXPECT_EQ(HIWORD(size[0].lp), 50);
  DestroyWindow(w);

  // A WM_CREATE answer of -1 ends the window before CreateWindowEx returns.
  Handler refuse;
  refuse.handle = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_CREATE) return -1;
    return std::nullopt;
  };
  EXPECT_FALSE(Make(&refuse, WS_POPUP, 0, 0, 10, 10));
  // A refused window is still taken down in full, so cleanup done in WM_DESTROY or WM_NCDESTROY
  // runs even though the caller never receives a handle.
  EXPECT_EQ(refuse.Of(WM_DESTROY).size(), 1u);
  EXPECT_EQ(refuse.Of(WM_NCDESTROY).size(), 1u);
}

// The tree is top with children a and b, grand under b, and the popup owned, which is tied to top
// by ownership rather than as a child. The reordering steps end with a above b again, which the
// enumeration further down relies on.
TEST(Window, RelationsIdsAndZOrder) {
  Handler h;
  HWND top = Make(&h, WS_POPUP, 0, 0, 200, 200);
  HWND a = Make(&h, WS_CHILD, 0, 0, 10, 10, top, 101);
  HWND b = Make(&h, WS_CHILD, 0, 0, 10, 10, top, 102);
  HWND owned = Make(&h, WS_POPUP, 0, 0, 10, 10, a);  // owner is the top-level ancestor
  HWND grand = Make(&h, WS_CHILD, 0, 0, 5, 5, b, 7);
  ASSERT_TRUE(top && a && b && owned && grand);

  EXPECT_EQ(GetParent(a), top);
  // For a popup GetParent answers with the owner, while IsChild follows only real parent links and
  // so says no for the same pair.
  EXPECT_EQ(GetParent(owned), top);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
  EXPECT_EQ(GetAncestor(grand, GA_ROOT), top);
  EXPECT_EQ(GetAncestor(grand, GA_PARENT), b);
  EXPECT_TRUE(IsChild(top, grand));
  EXPECT_FALSE(IsChild(top, owned));
  EXPECT_EQ(GetDlgItem(top, 102), b);
  EXPECT_EQ(GetDlgCtrlID(a), 101);
  EXPECT_EQ(GetDlgItem(top, 7), nullptr);  // not a direct child

  // Children keep the order they were made in, the first on top (the
  // tab order of a dialog's controls); BringWindowToTop reorders.
  EXPECT_EQ(GetWindow(top, GW_CHILD), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  EXPECT_TRUE(BringWindowToTop(b));
  EXPECT_EQ(GetWindow(top, GW_CHILD), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
  // Sending b to the bottom restores the order a, b. The zero coordinates and sizes are ignored
  // because of the two SWP flags.
  EXPECT_TRUE(SetWindowPos(b, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_EQ(GetWindow(top, GW_CHILD), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDLAST), b);

  std::vector<HWND> seen;
  EnumChildWindows(
      top,
      [](HWND w, LPARAM lp) {
        // The callback has no captures, so the vector travels through lp. Returning TRUE keeps the
        // enumeration going; FALSE would end it.
        reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&seen));
  // Enumeration reaches descendants, not just direct children, so grand is listed, but owned is
  // not. Walking by depth or by level would both give this order here.
  EXPECT_EQ(seen, (std::vector<HWND>{a, b, grand}));

  // Moving a child under another parent, and out to the top level and back.
  EXPECT_EQ(SetParent(grand, a), b);
  EXPECT_EQ(GetParent(grand), a);
  EXPECT_EQ(GetWindow(b, GW_CHILD), nullptr);
  EXPECT_EQ(SetParent(grand, grand), nullptr);  // not under itself
  EXPECT_EQ(SetParent(grand, nullptr), a);
  EXPECT_EQ(GetAncestor(grand, GA_ROOT), grand);
  EXPECT_FALSE(GetWindowLongPtr(grand, GWL_STYLE) & WS_CHILD);
  // Null is not a failure this time: grand was a top-level window and had no previous parent to
  // return. The IsChild check that follows proves the move took place.
  EXPECT_EQ(SetParent(grand, b), nullptr);
  EXPECT_TRUE(IsChild(top, grand));

  // Destroying the owner destroys owned windows; destroying a parent its children.
  EXPECT_TRUE(DestroyWindow(top));
  for (HWND w : {top, a, b, owned, grand}) EXPECT_FALSE(IsWindow(w));
}

// WM_DESTROY goes from parent to child and WM_NCDESTROY from child to parent, so a parent can
// still reach its children in the first and has outlived them by the second. Both handlers write
// to one vector because separate records could not show how the messages interleave.
TEST(Window, DestroyOrderParentsFirstThenChildrenFirst) {
  std::vector<std::pair<char, UINT>> order;
  Handler hp, hc;
  auto rec = [&](char who) {
    // The letter is captured by value because this lambda outlives the call to rec, while order is
    // shared by reference and must outlive both windows.
    return [&order, who](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (m == WM_DESTROY || m == WM_NCDESTROY) order.push_back({who, m});
      return std::nullopt;
    };
  };
  hp.handle = rec('p');
  hc.handle = rec('c');
  HWND p = Make(&hp, WS_POPUP, 0, 0, 50, 50);
  Make(&hc, WS_CHILD, 0, 0, 10, 10, p, 1);
  DestroyWindow(p);
  std::vector<std::pair<char, UINT>> want{{'p', WM_DESTROY}, {'c', WM_DESTROY}, {'c', WM_NCDESTROY}, {'p', WM_NCDESTROY}};
  EXPECT_EQ(order, want);
  // Destroyed with its parent, the child told nobody.
  EXPECT_TRUE(hp.Of(WM_PARENTNOTIFY).size() == 1);  // only its creation
}

TEST(Window, ChildDestroyedAloneTellsItsParent) {
  Handler hp, hc, hq;
  HWND p = Make(&hp, WS_POPUP, 0, 0, 50, 50);
  HWND c = Make(&hc, WS_CHILD, 0, 0, 10, 10, p, 7);
  HWND quiet = Make(&hq, WS_CHILD, 0, 0, 5, 5, p, 8, WS_EX_NOPARENTNOTIFY);
  ASSERT_TRUE(quiet);
  // Creating c already notified the parent, so the record is emptied to make the count below cover
  // destruction only.
  hp.Clear();
  bool alive_at_notice = false;
  hp.handle = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // The state has to be sampled inside the notification, since after DestroyWindow returns the
    // handle is dead and the order can no longer be seen.
    if (m == WM_PARENTNOTIFY) alive_at_notice = IsWindow(c) && hc.Of(WM_DESTROY).empty();
    return std::nullopt;
  };
  DestroyWindow(c);
  DestroyWindow(quiet);
  auto notes = hp.Of(WM_PARENTNOTIFY);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(LOWORD(notes[0].wp), WM_DESTROY);
  EXPECT_EQ(HIWORD(notes[0].wp), 7);
  EXPECT_EQ(reinterpret_cast<HWND>(notes[0].lp), c);
  EXPECT_TRUE(alive_at_notice);  // before the child hears WM_DESTROY
  DestroyWindow(p);
}

TEST(Window, GeometryInWindowClientAndScreenCoordinates) {
  Handler h;
  // A caption and a thin border: the client area starts below the caption.
  HWND top = Make(&h, WS_POPUP | WS_CAPTION, 100, 50, 300, 200);
  HWND child = Make(&h, WS_CHILD | WS_BORDER, 10, 20, 60, 40, top, 1);
  RECT wr, cr;
  ASSERT_TRUE(GetWindowRect(top, &wr));
  EXPECT_EQ(wr.left, 100);
  EXPECT_EQ(wr.top, 50);
  EXPECT_EQ(wr.right, 400);
  EXPECT_EQ(wr.bottom, 250);
  ASSERT_TRUE(GetClientRect(top, &cr));
  POINT origin{0, 0};
  ClientToScreen(top, &origin);
  EXPECT_GT(origin.y, wr.top);  // below the caption
  // The left border, origin.x - wr.left, is taken to equal the right one. With a border of 1 the
  // client width would be 300 - 2 = 298.
  EXPECT_EQ(cr.right, wr.right - wr.left - 2 * (origin.x - wr.left));
  // The height loses the caption and top border, origin.y - wr.top, plus one border at the bottom.
  // With a top offset of 20 and a border of 1, 179 + 20 + 1 gives 200.
  EXPECT_EQ(cr.bottom + (origin.y - wr.top) + (origin.x - wr.left), wr.bottom - wr.top);

  RECT chr;
  GetWindowRect(child, &chr);
  // A child's position counts from its parent's client area, not from the window corner, hence the
  // added origin.
  EXPECT_EQ(chr.left, origin.x + 10);
  EXPECT_EQ(chr.top, origin.y + 20);
  RECT ccr;
  GetClientRect(child, &ccr);
  EXPECT_EQ(ccr.right, 58);  // one pixel of border on each side
  EXPECT_EQ(ccr.bottom, 38);

  POINT p{5, 5};
  MapWindowPoints(child, top, &p, 1);
  // The child's own border counts too: position 10, border 1 and point 5 make 16 across, and 20 +
  // 1 + 5 makes 26 down.
  EXPECT_EQ(p.x, 10 + 1 + 5);
  EXPECT_EQ(p.y, 20 + 1 + 5);
  // The assignment yields p itself, so its address can be passed on. The point is the first pixel
  // inside the child's border, which is its client origin.
  ScreenToClient(child, &(p = POINT{chr.left + 1, chr.top + 1}));
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);

  h.Clear();
  ASSERT_TRUE(MoveWindow(child, 30, 40, 80, 60, TRUE));
  GetWindowRect(child, &chr);
  EXPECT_EQ(chr.left, origin.x + 30);
  EXPECT_EQ(chr.right - chr.left, 80);
  auto sizes = h.Of(WM_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  // WM_SIZE carries the client width, so the 80 pixel window reports 80 - 2 = 78.
  EXPECT_EQ(LOWORD(sizes[0].lp), 78);
  EXPECT_EQ(h.Of(WM_MOVE).size(), 1u);
  DestroyWindow(top);
}

TEST(Window, FieldsTextUserDataExtraBytesAndProperties) {
  Handler h;
  HWND w = Make(&h, WS_POPUP, 0, 0, 10, 10, nullptr, 0, WS_EX_TOOLWINDOW, "first");
  EXPECT_EQ(GetWindowTextString(w), "first");
  EXPECT_TRUE(SetWindowText(w, "\xED\x95\x9C\xEA\xB8\x80 title"));  // Korean text stays UTF-8
  EXPECT_EQ(GetWindowTextString(w), "\xED\x95\x9C\xEA\xB8\x80 title");
  char small[4];
  // Three bytes and the terminating zero fill the buffer. They are exactly the first Korean
  // character, so this cut does not split one.
  EXPECT_EQ(GetWindowText(w, small, sizeof small), 3);

  EXPECT_EQ(GetWindowLongPtr(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, static_cast<LONG_PTR>(WS_EX_TOOLWINDOW));
  EXPECT_EQ(GetWindowLongPtr(w, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&h));
  // Eight bytes at offset 8 occupy bytes 8 to 15, the last that fit; at offset 9 they would reach
  // byte 16. The value needs more than 32 bits, so a truncated store would show.
  SetWindowLongPtr(w, 8, 0x1234567890LL);
  EXPECT_EQ(GetWindowLongPtr(w, 8), 0x1234567890LL);
  EXPECT_EQ(GetWindowLongPtr(w, 9), 0);  // past the 16 extra bytes
  EXPECT_EQ(plat::GetLastError(), ERROR_INVALID_PARAMETER);
  SetWindowLong(w, 0, -5);
  EXPECT_EQ(GetWindowLong(w, 0), -5);

  LONG_PTR old = SetWindowLongPtr(w, GWL_STYLE, WS_POPUP | WS_BORDER);
  // WS_POPUP is the top bit of a 32-bit value, so the cast removes any sign extension before
  // comparing.
  EXPECT_EQ(static_cast<DWORD>(old), WS_POPUP);
  EXPECT_EQ(h.Of(WM_STYLECHANGED).size(), 1u);

  int value = 7;
  EXPECT_TRUE(SetProp(w, "CoolSBSubclassPtr", &value));
  EXPECT_EQ(GetProp(w, "coolsbsubclassptr"), &value);
  EXPECT_EQ(RemoveProp(w, "CoolSBSubclassPtr"), &value);
  EXPECT_EQ(GetProp(w, "CoolSBSubclassPtr"), nullptr);
  DestroyWindow(w);
  // Zero is also a legal stored value, so only the error code tells a dead handle from an empty
  // field.
  EXPECT_EQ(GetWindowLongPtr(w, GWLP_USERDATA), 0);
  EXPECT_EQ(plat::GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// The procedure SubclassProc forwards to; it must be set before a message is dispatched to the
// subclassed window.
WNDPROC g_old_proc;
int g_sub_calls;
// Adds 100 to the old procedure's answer for WM_USER + 1, so 5 becomes 105 only if both procedures
// ran. Other messages pass through unchanged.
LRESULT SubclassProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_USER + 1) {
    ++g_sub_calls;
    return 100 + CallWindowProc(g_old_proc, h, msg, wp, lp);
  }
  return CallWindowProc(g_old_proc, h, msg, wp, lp);
}

TEST(Window, SubclassingByReplacingTheProcedure) {
  Handler h;
  h.handle = [](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_USER + 1) return static_cast<LRESULT>(wp);
    return std::nullopt;
  };
  HWND w = Make(&h, WS_POPUP, 0, 0, 10, 10);
  g_old_proc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
  EXPECT_EQ(g_old_proc, &TestProc);
  EXPECT_EQ(SendMessage(w, WM_USER + 1, 5, 0), 105);
  EXPECT_TRUE(PostMessage(w, WM_USER + 1, 6, 0));
  PumpPending();
  // One call was sent and one posted. A posted message returns no answer, so the counter is the
  // only proof that it took the same route.
  EXPECT_EQ(g_sub_calls, 2);
  SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_old_proc));
  EXPECT_EQ(SendMessage(w, WM_USER + 1, 5, 0), 5);
  DestroyWindow(w);
}

TEST(Window, ShowHideEnableAndVisibilityOfChildren) {
  Handler h;
  HWND top = Make(&h, WS_POPUP, 0, 0, 100, 100);
  HWND child = Make(&h, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top, 1);
  EXPECT_FALSE(IsWindowVisible(child));  // its parent is hidden
  // ShowWindow returns whether the window was visible before, not whether it succeeded: false on
  // this first show, true on the hide below.
  EXPECT_FALSE(ShowWindow(top, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_EQ(GetActiveWindow(), top);
  EXPECT_TRUE(ShowWindow(top, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(top));
  auto shows = h.Of(WM_SHOWWINDOW);
  ASSERT_GE(shows.size(), 2u);
  EXPECT_EQ(shows.back().wp, static_cast<WPARAM>(FALSE));

  ShowWindow(top, SW_SHOW);
  SetFocus(child);
  EXPECT_EQ(GetFocus(), child);
  // EnableWindow returns whether the window was disabled before the call, hence false here and
  // true when it is enabled again.
  EXPECT_FALSE(EnableWindow(child, FALSE));
  EXPECT_FALSE(IsWindowEnabled(child));
  EXPECT_EQ(GetFocus(), nullptr);  // a disabled window loses the focus
  EXPECT_TRUE(EnableWindow(child, TRUE));
  EXPECT_EQ(h.Of(WM_ENABLE).size(), 2u);
  DestroyWindow(top);
}

TEST(Window, FocusActivationAndCaptureMessages) {
  Handler ha, hb;
  HWND a = Make(&ha, WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  HWND b = Make(&hb, WS_POPUP | WS_VISIBLE, 60, 0, 50, 50);
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetFocus(), b);  // activation gives the focus to the window
  ha.Clear();
  hb.Clear();
  EXPECT_EQ(SetActiveWindow(a), b);
  EXPECT_EQ(GetFocus(), a);
  auto deact = hb.Of(WM_ACTIVATE);
  ASSERT_EQ(deact.size(), 1u);
  EXPECT_EQ(LOWORD(deact[0].wp), WA_INACTIVE);
  EXPECT_EQ(hb.Of(WM_KILLFOCUS).size(), 1u);
  EXPECT_EQ(ha.Of(WM_SETFOCUS).size(), 1u);
  EXPECT_EQ(GetTopWindow(nullptr), a);  // the active window comes to the top

  EXPECT_EQ(SetCapture(a), nullptr);
  EXPECT_EQ(SetCapture(b), a);
  EXPECT_EQ(ha.Of(WM_CAPTURECHANGED).size(), 1u);
  // At this point b holds the capture but a is active, so this checks the capture alone;
  // destroying a then leaves no active window and no focus.
  DestroyWindow(b);
  EXPECT_EQ(GetCapture(), nullptr);  // a destroyed window gives the capture up
  DestroyWindow(a);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST(Window, FindWindowInThisProcessAndFromPoint) {
  Handler h;
  HWND a = Make(&h, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, 0, 0, "Alpha");
  HWND child = Make(&h, WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, a, 3);
  HWND hidden = Make(&h, WS_CHILD, 50, 50, 20, 20, a, 4);
  EXPECT_EQ(FindWindow("qmztestwindow", "Alpha"), a);
  // The search covers direct children, starting after the window given second, or at the first
  // when it is null. A null title matches any, and hidden windows are found as well.
  EXPECT_EQ(FindWindowEx(a, nullptr, "QmzTestWindow", nullptr), child);
  EXPECT_EQ(FindWindowEx(a, child, "QmzTestWindow", nullptr), hidden);
  EXPECT_EQ(WindowFromPoint(POINT{15, 15}), child);
  EXPECT_EQ(WindowFromPoint(POINT{55, 55}), a);  // hidden children are passed over
  EXPECT_EQ(WindowFromPoint(POINT{500, 500}), nullptr);
  EXPECT_EQ(ChildWindowFromPoint(a, POINT{12, 12}), child);
  DestroyWindow(a);
}

}  // namespace

namespace {

TEST(Window, FramePaintSizingLimitsAndMaximize) {
  Handler h;
  h.handle = [](HWND, UINT m, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
    if (m != WM_GETMINMAXINFO) return std::nullopt;
    auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
    mmi->ptMinTrackSize = POINT{300, 200};
    mmi->ptMaxSize = POINT{800, 600};
    mmi->ptMaxPosition = POINT{10, 20};
    return 0;
  };
  HWND w = Make(&h, WS_POPUP | WS_THICKFRAME | WS_VISIBLE, 50, 60, 400, 300);
  ASSERT_TRUE(PumpUntil([] {
    // PM_NOREMOVE only looks, so a pending WM_PAINT stays queued for the pump to dispatch, and the
    // wait ends once none is left.
    MSG m;
    return !PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE);
  }));
  EXPECT_EQ(h.Of(WM_NCPAINT).size(), 1u);  // the frame is painted when shown

  // Too small: the sizing limits hold.
  SetWindowPos(w, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_EQ(r.bottom - r.top, 200);
  // The size goes back to 400x300 because SW_RESTORE below must return to the bounds held just
  // before maximizing.
  SetWindowPos(w, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);

  h.Clear();
  ShowWindow(w, SW_MAXIMIZE);
  EXPECT_TRUE(IsZoomed(w));
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right - r.left, 800);
  auto sizes = h.Of(WM_SIZE);
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.back().wp, SIZE_MAXIMIZED);
  ShowWindow(w, SW_RESTORE);
  EXPECT_FALSE(IsZoomed(w));
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.top, 60);
  EXPECT_EQ(r.right - r.left, 400);
  ASSERT_TRUE(PumpUntil([] {
    MSG m;
    return !PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE);
  }));
  EXPECT_GE(h.Of(WM_NCPAINT).size(), 1u);  // and again after the size changed
  DestroyWindow(w);
}

}  // namespace
