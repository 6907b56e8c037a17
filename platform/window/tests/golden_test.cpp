// The look of the controls, rendered headless and compared pixel for pixel
// with the golden images in tests/golden/: the demonstration dialog, the
// controls in their states, an open popup menu and a tooltip. The images
// depend on the fonts fontconfig finds (DejaVu Sans). To accept a changed
// look, run the test with QMZ_UPDATE_GOLDEN=1 and look at the new images.
#include <gtest/gtest.h>
#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include "demo_dialog.h"
#include "plat/gdi.h"
#include "plat/window_input.h"
#include "plat/winctrl.h"
#include "plat/winsys.h"
#include "golden_util.h"
#include "png_util.h"
#include "test_util.h"


namespace {

using namespace wintest;

// Brings windows with fixed content into a chosen state and hands them to ExpectLooksLike, which
// compares them with the stored image of the given name. Settle comes before each comparison: it
// pumps until no WM_PAINT is waiting, so the picture is not taken half drawn, and its peek leaves
// the message in the queue for the pump to dispatch. Most windows come from the demonstration
// code, while ControlStates builds its own. The menu test needs a second thread because
// TrackPopupMenu blocks until the menu closes.
void Settle() {
  PumpUntil([] {
    MSG m;
    return !PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE);
  });
}

TEST(Golden, TheDialogWithEveryControl) {
  HWND dlg = demo::Create(40, 40);
  ASSERT_TRUE(dlg);
  SetFocus(nullptr);  // no caret, no focus marks
  Settle();
  ExpectLooksLike(dlg, "dialog");
  DestroyWindow(dlg);
}

TEST(Golden, ControlStates) {
  Handler host_h;
  // Fills the background with the dialog face colour, using the DC that arrives in wParam; 1
  // reports it as erased. An empty optional leaves a message to the normal handling.
  host_h.handle = [](HWND h, UINT msg, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (msg != WM_ERASEBKGND) return std::nullopt;
    RECT rc;
    GetClientRect(h, &rc);
    FillRect(reinterpret_cast<HDC>(wp), &rc, GetSysColorBrush(COLOR_3DFACE));
    return 1;
  };
  HWND host = Make(&host_h, WS_POPUP | WS_VISIBLE, 20, 20, 420, 260);
  ASSERT_TRUE(host);
  SendMessage(host, WM_SETFONT, 0, 0);
  // Uses EXPECT because the ASSERT macros return without a value, which a lambda returning a
  // handle does not allow.
  auto child = [&](const char* cls, DWORD style, int x, int y, int cx, int cy, const char* text = "", DWORD ex = 0) {
    HWND c = CreateWindowEx(ex, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, host, nullptr, nullptr, nullptr);
    EXPECT_TRUE(c) << cls;
    return c;
  };
  // Push buttons: plain, default, pushed, disabled, focused.
  child(WC_BUTTON, BS_PUSHBUTTON, 8, 8, 76, 24, "Plain");
  child(WC_BUTTON, BS_DEFPUSHBUTTON, 90, 8, 76, 24, "Default");
  HWND pushed = child(WC_BUTTON, BS_PUSHBUTTON, 172, 8, 76, 24, "Pushed");
  // Shows the pressed look without a mouse button being held.
  SendMessage(pushed, BM_SETSTATE, TRUE, 0);
  child(WC_BUTTON, BS_PUSHBUTTON | WS_DISABLED, 254, 8, 76, 24, "Disabled");
  HWND focused = child(WC_BUTTON, BS_PUSHBUTTON, 336, 8, 76, 24, "Focused");
  // Check boxes and radio buttons in each state.
  child(WC_BUTTON, BS_AUTOCHECKBOX, 8, 40, 90, 18, "Unchecked");
  HWND checked = child(WC_BUTTON, BS_AUTOCHECKBOX, 100, 40, 90, 18, "Checked");
  SendMessage(checked, BM_SETCHECK, BST_CHECKED, 0);
  HWND third = child(WC_BUTTON, BS_AUTO3STATE, 192, 40, 90, 18, "Third");
  SendMessage(third, BM_SETCHECK, BST_INDETERMINATE, 0);
  HWND grey = child(WC_BUTTON, BS_AUTOCHECKBOX | WS_DISABLED, 284, 40, 120, 18, "Greyed");
  SendMessage(grey, BM_SETCHECK, BST_CHECKED, 0);
  child(WC_BUTTON, BS_AUTORADIOBUTTON, 8, 62, 90, 18, "Radio");
  HWND on = child(WC_BUTTON, BS_AUTORADIOBUTTON, 100, 62, 90, 18, "Chosen");
  SendMessage(on, BM_SETCHECK, BST_CHECKED, 0);
  child(WC_BUTTON, BS_PUSHLIKE | BS_AUTOCHECKBOX, 192, 60, 90, 22, "Push-like");
  // Edits: with a selection, read-only, disabled, password.
  HWND sel = child(WC_EDIT, ES_AUTOHSCROLL | ES_NOHIDESEL, 8, 88, 130, 22, "Selected text", WS_EX_CLIENTEDGE);
  // Selects characters 0 to 7, the word "Selected"; the end, 8, is not included. ES_NOHIDESEL
  // keeps the selection visible while the focus is on a button.
  SendMessage(sel, EM_SETSEL, 0, 8);
  child(WC_EDIT, ES_AUTOHSCROLL | ES_READONLY, 144, 88, 130, 22, "Read-only", WS_EX_CLIENTEDGE);
  child(WC_EDIT, ES_AUTOHSCROLL | WS_DISABLED, 280, 88, 130, 22, "Disabled", WS_EX_CLIENTEDGE);
  // A multiple-selection list, a disabled drop list, block progress bars,
  // a vertical trackbar and a disabled vertical scroll bar.
  HWND list = child(WC_LISTBOX, LBS_EXTENDEDSEL | WS_BORDER, 8, 118, 110, 80);
  for (const char* s : {"One", "Two", "Three", "Four"}) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  // Both ends of the range count, so items 1 and 2, "Two" and "Three", are selected.
  SendMessage(list, LB_SELITEMRANGE, TRUE, MAKELPARAM(1, 2));
  HWND combo = child(WC_COMBOBOX, CBS_DROPDOWNLIST | WS_DISABLED, 126, 118, 110, 120);
  SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Greyed"));
  SendMessage(combo, CB_SETCURSEL, 0, 0);
  HWND blocks = child(PROGRESS_CLASS, 0, 126, 150, 110, 16);
  SendMessage(blocks, PBM_SETPOS, 45, 0);
  HWND up = child(PROGRESS_CLASS, PBS_VERTICAL | PBS_SMOOTH, 244, 118, 16, 80);
  SendMessage(up, PBM_SETPOS, 75, 0);
  HWND vt = child(TRACKBAR_CLASS, TBS_VERT | TBS_AUTOTICKS, 268, 118, 34, 100);
  // The range is set before the position, so that 7 is placed on a scale of 0 to 10.
  SendMessage(vt, TBM_SETRANGE, TRUE, MAKELONG(0, 10));
  SendMessage(vt, TBM_SETPOS, TRUE, 7);
  HWND sb = child(WC_SCROLLBAR, SBS_VERT, 310, 118, 17, 100);
  EnableScrollBar(sb, SB_CTL, ESB_DISABLE_BOTH);
  child(WC_STATIC, SS_CENTER | WS_BORDER, 336, 118, 76, 40, "Centred static");
  child(WC_STATIC, SS_ETCHEDHORZ, 336, 170, 76, 2);
  // Comes after all the controls exist, so the focus mark is on the button made for it.
  SetFocus(focused);
  Settle();
  ExpectLooksLike(host, "states");
  DestroyWindow(host);
}

constexpr UINT kSnap = WM_USER + 77;

TEST(Golden, AnOpenPopupMenuWithAHotItem) {
  HMENU menu = demo::Menu();
  Handler oh;
  HWND owner = Make(&oh, WS_POPUP | WS_VISIBLE, 10, 10, 100, 100);
  std::string failure;
  // TrackPopupMenu does not return while the menu is open, but its loop dispatches posted
  // messages, so kSnap gets here. EndMenu then closes the menu and lets the test go on.
  oh.handle = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg != kSnap) return std::nullopt;
    // On the menu's own thread, while the menu is open.
    EnumThreadWindows(plat::GetCurrentThreadId(), [](HWND w, LPARAM) -> BOOL {
      char cls[10] = {};
      GetClassName(w, cls, sizeof cls);
      // "#32768" is the system's class name for popup menus. FALSE ends the enumeration after the
      // first visible one.
      if (std::string(cls) == "#32768" && IsWindowVisible(w)) {
        Settle();
        ExpectLooksLike(w, "menu");
        return FALSE;
      }
      return TRUE;
    }, 0);
    EndMenu();
    return 0;
  };
  std::atomic<bool> finished{false};
  // The item has no rectangle until the menu is up, so the thread polls for it, for 5 seconds at
  // most. Moving the pointer to its middle makes the item hot, and the 100 ms let the menu redraw
  // before the picture is asked for.
  std::thread hand([&] {
    RECT item{};
    std::uint64_t end = plat::GetTickCount64() + 5000;
    while (!GetMenuItemRect(nullptr, menu, 1, &item) && plat::GetTickCount64() < end) plat::Sleep(5);
    plat::input::MouseMove(POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2});
    plat::Sleep(100);
    PostMessage(owner, kSnap, 0, 0);
    finished = true;
  });
  TrackPopupMenu(menu, TPM_RETURNCMD, 200, 150, 0, owner, nullptr);
  // Keeps messages flowing until the script thread has posted its request, so the join below has
  // hardly anything to wait for.
  PumpUntil([&] { return finished.load(); }, 10000);
  hand.join();
  DestroyMenu(menu);
  DestroyWindow(owner);
}

TEST(Golden, ADroppedComboList) {
  HWND dlg = demo::Create(40, 40);
  HWND combo = GetDlgItem(dlg, demo::kFormat);
  SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
  HWND list = nullptr;
  // The dropped list is a top-level window of its own, so it is looked up by class name among the
  // thread's windows. The callback cannot capture, so the result comes back through lParam.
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
  Settle();
  ExpectLooksLike(list, "combo_list");
  ExpectLooksLike(combo, "combo_dropped");
  SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
  DestroyWindow(dlg);
}

TEST(Golden, ATooltip) {
  HWND dlg = demo::Create(40, 40);
  HWND tip = demo::ShowTip(dlg, 300, 300);
  ASSERT_TRUE(tip);
  Settle();
  // The tip is a separate window and is compared alone; the dialog does not appear in the image.
  ExpectLooksLike(tip, "tooltip");
  DestroyWindow(tip);
  DestroyWindow(dlg);
}

}  // namespace
