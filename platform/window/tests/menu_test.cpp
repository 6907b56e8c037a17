// Menus: the menu calls, TrackPopupMenu driven by scripted mouse and keys
// from another thread, the "#32768" windows as hooks see them, owner-drawn
// items, WM_MENUCHAR, accelerators and CMenu.
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <thread>
#include <unistd.h>
#include "plat/framework.h"
#include "plat/gdi_surface.h"
#include "plat/resource.h"
#include "plat/window_input.h"
#include "plat/winmenu.h"
#include "plat/winsys.h"
#include "test_util.h"

namespace {

using namespace wintest;

// TrackPopupMenu keeps its thread in a loop until the menu closes, so MenuRun plays the input
// script on a second thread. The script waits for an item's rectangle, sends mouse or key input
// and notes failures with Check, and the test compares the result and the owner's message log once
// Track has returned. MakeMenu supplies the menu for most of the tests. The hook tests share state
// through globals, because a hook procedure gets no pointer of its own. The accelerator tests open
// no menu and run queued keys through a message loop on the test's thread.
constexpr UINT kOpen = 100, kSave = 101, kSaveAs = 102, kGrey = 103, kRed = 110, kGreen = 111, kBlue = 112;

// File-like popup: Open, Save, Save As, separator, a grey item, Colours >.
HMENU MakeMenu(HMENU* colours_out = nullptr) {
  // The sub-menu belongs to the outer menu once it is appended, so destroying that one destroys
  // both. A caller must not destroy the colours menu separately while it is attached.
  HMENU colours = CreatePopupMenu();
  AppendMenu(colours, MF_STRING, kRed, "&Red");
  AppendMenu(colours, MF_STRING, kGreen, "&Green");
  AppendMenu(colours, MF_STRING, kBlue, "&Blue");
  // The tests use positions: 0 Open, 1 Save, 2 Save As, 3 the separator, 4 the grey item and 5 the
  // sub-menu.
  HMENU m = CreatePopupMenu();
  AppendMenu(m, MF_STRING, kOpen, "&Open...\tCtrl+O");
  AppendMenu(m, MF_STRING, kSave, "&Save\tCtrl+S");
  AppendMenu(m, MF_STRING, kSaveAs, "Save &As...");
  AppendMenu(m, MF_SEPARATOR, 0, nullptr);
  AppendMenu(m, MF_STRING | MF_GRAYED, kGrey, "&Locked");
  // With MF_POPUP the id argument carries the sub-menu's handle, so this item has no command id of
  // its own.
  AppendMenu(m, MF_POPUP, reinterpret_cast<UINT_PTR>(colours), "&Colours");
  if (colours_out) *colours_out = colours;
  return m;
}

// Polls every 5 ms and tests once more after the deadline, so a condition met during the last
// sleep still counts. It handles no messages: on the thread that runs the menu it would hold up
// the very work it waits for.
bool WaitFor(const std::function<bool()>& pred, DWORD ms = 5000) {
  std::uint64_t end = plat::GetTickCount64() + ms;
  while (plat::GetTickCount64() < end) {
    if (pred()) return true;
    plat::Sleep(5);
  }
  return pred();
}

// The menu window of this process (other test processes may show theirs).
HWND MenuWindow() {
  // The callback has to be a plain function pointer, so the lambda captures nothing and gets the
  // result slot through its LPARAM.
  struct Find {
    HWND found = nullptr;
  } f;
  EnumWindows(
      [](HWND h, LPARAM lp) -> BOOL {
        // Nine characters and the ending zero fit. A longer class name is cut, but it still cannot
        // equal the six characters looked for.
        char cls[10] = {};
        GetClassName(h, cls, sizeof cls);
        DWORD pid = 0;
        plat::GetWindowThreadProcessId(h, &pid);
        if (std::string(cls) == "#32768" && pid == static_cast<DWORD>(getpid())) {
          reinterpret_cast<Find*>(lp)->found = h;
          // Stops at the first match, so with a sub-menu open this returns just one of the two
          // windows.
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&f));
  return f.found;
}

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The screen rectangle of an item once its menu shows.
bool ItemRect(HMENU menu, UINT pos, RECT* r) {
  // GetMenuItemRect fails until the menu is on the screen, so its success is the signal that the
  // script may begin. The item is given by position, and r is meant for use only after a true
  // result.
  return WaitFor([&] { return GetMenuItemRect(nullptr, menu, pos, r) != FALSE; });
}

// Sends the key alone and no text. Characters are sent with plat::input::Text, which is why the
// mnemonic tests use that instead.
void Press(UINT vk) {
  plat::input::Key(vk, true);
  plat::input::Key(vk, false);
}

// Runs TrackPopupMenu on this thread while script drives it from another.
struct MenuRun {
  // The script's thread adds to the counter and the log. The log needs no lock, because the tests
  // read it after Track has joined that thread.
  std::atomic<int> failures{0};
  std::string log;
  // Notes a failure and lets the script go on, so that it still reaches the input that closes the
  // menu.
  void Check(bool ok, const char* what) {
    if (!ok) {
      failures++;
      log += std::string(what) + "; ";
    }
  }
  // The script has to end with something that closes the menu, such as a choice, Escape or a click
  // outside, because TrackPopupMenu does not return before that.
  BOOL Track(HMENU menu, UINT flags, POINT at, HWND owner, const std::function<void(MenuRun&)>& script) {
    std::atomic<bool> finished{false};
    // The thread has to start first, since the call below blocks. The script therefore begins by
    // waiting for the menu.
    std::thread hand([&] {
      script(*this);
      finished = true;
    });
    BOOL r = TrackPopupMenu(menu, flags, at.x, at.y, 0, owner, nullptr);
    // The script's input may still wait for this thread (hit tests are
    // sent to the window under the pointer).
    PumpUntil([&] { return finished.load(); }, 10000);
    // The thread uses locals of this function and of the test by reference, so it must have ended
    // before Track returns.
    hand.join();
    return r;
  }
};

TEST(Menu, ItemsStatesAndTexts) {
  HMENU colours = nullptr;
  HMENU m = MakeMenu(&colours);
  ASSERT_TRUE(IsMenu(m));
  EXPECT_EQ(GetMenuItemCount(m), 6);
  EXPECT_EQ(GetMenuItemID(m, 1), kSave);
  // An item that opens a sub-menu answers -1 in place of an id.
  EXPECT_EQ(GetMenuItemID(m, 5), static_cast<UINT>(-1));
  EXPECT_EQ(GetSubMenu(m, 5), colours);
  EXPECT_EQ(GetMenuState(m, kGrey, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  EXPECT_EQ(GetMenuState(m, 3, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
  // For an item with a sub-menu the low byte holds the flags and the next byte the number of items
  // in it, here 3.
  EXPECT_EQ(GetMenuState(m, 5, MF_BYPOSITION), MF_POPUP | (3u << 8));
  EXPECT_EQ(GetMenuState(m, 999, MF_BYCOMMAND), static_cast<UINT>(-1));
  // Commands are found in sub-menus too.
  EXPECT_EQ(CheckMenuItem(m, kGreen, MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  // The check was set through the outer menu by id and is read back through the sub-menu itself,
  // which shows that both calls reached the same item.
  EXPECT_EQ(GetMenuState(colours, 1, MF_BYPOSITION) & MF_CHECKED, MF_CHECKED);
  // Moves the mark within the range from red to blue: Blue gets it, drawn as a radio mark, and
  // Green loses the one set above.
  EXPECT_TRUE(CheckMenuRadioItem(colours, kRed, kBlue, kBlue, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuState(colours, kGreen, MF_BYCOMMAND) & MF_CHECKED, 0u);
  MENUITEMINFO mi{};
  // The size has to be filled in before the call, as the system uses it to tell which form of the
  // structure it was given.
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_FTYPE | MIIM_STATE;
  ASSERT_TRUE(GetMenuItemInfo(colours, kBlue, FALSE, &mi));
  EXPECT_TRUE(mi.fType & MFT_RADIOCHECK);
  EXPECT_TRUE(mi.fState & MFS_CHECKED);
  // The result is the state before the change, so it still says grey.
  EXPECT_EQ(EnableMenuItem(m, kGrey, MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(m, kGrey, MF_BYCOMMAND) & MF_GRAYED, 0u);

  char buf[32];
  // "&Save" is 5 characters, the tab 1 and "Ctrl+S" 6, which makes 12. The ampersand and the tab
  // are part of the stored text.
  EXPECT_EQ(GetMenuString(m, kSave, buf, sizeof buf, MF_BYCOMMAND), 12);
  EXPECT_STREQ(buf, "&Save\tCtrl+S");
  // The size counts the ending zero, so 4 leaves room for three characters, "&Sa".
  EXPECT_EQ(GetMenuString(m, kSave, buf, 4, MF_BYCOMMAND), 3);
  EXPECT_STREQ(buf, "&Sa");
  EXPECT_TRUE(ModifyMenu(m, kSave, MF_BYCOMMAND | MF_STRING, kSave, "Sa&ve"));
  GetMenuString(m, 1, buf, sizeof buf, MF_BYPOSITION);
  EXPECT_STREQ(buf, "Sa&ve");

  EXPECT_TRUE(SetMenuDefaultItem(m, kOpen, FALSE));
  EXPECT_EQ(GetMenuDefaultItem(m, FALSE, 0), kOpen);
  // Asked by position this time, the same item answers 0, because Open comes first.
  EXPECT_EQ(GetMenuDefaultItem(m, TRUE, 0), 0u);
  EXPECT_TRUE(GetMenuState(m, kOpen, MF_BYCOMMAND) & MF_DEFAULT);

  // Owner-drawn items keep their item data; the text is not theirs.
  EXPECT_TRUE(ModifyMenu(m, kSaveAs, MF_BYCOMMAND | MF_OWNERDRAW, kSaveAs, reinterpret_cast<LPCSTR>(0x1234)));
  MENUITEMINFO od{};
  od.cbSize = sizeof od;
  od.fMask = MIIM_DATA | MIIM_TYPE | MIIM_ID | MIIM_STATE | MIIM_SUBMENU;
  // The TRUE means that 2 is a position. The item is still Save As, now with the bare number
  // 0x1234 as its data, which is compared and not followed as a pointer.
  ASSERT_TRUE(GetMenuItemInfo(m, 2, TRUE, &od));
  EXPECT_TRUE(od.fType & MFT_OWNERDRAW);
  EXPECT_EQ(od.dwItemData, 0x1234u);
  EXPECT_EQ(od.wID, kSaveAs);
  EXPECT_EQ(od.hSubMenu, nullptr);
  MENUITEMINFO sub{};
  sub.cbSize = sizeof sub;
  sub.fMask = MIIM_SUBMENU | MIIM_ID;
  ASSERT_TRUE(GetMenuItemInfo(m, 5, TRUE, &sub));
  EXPECT_EQ(sub.hSubMenu, colours);
  MENUITEMINFO text{};
  text.cbSize = sizeof text;
  text.fMask = MIIM_STRING;
  char tb[16];
  text.dwTypeData = tb;
  // Going in, cch is the buffer's size, and coming back it is the text's length. The text has 15
  // characters, so with its zero it fills the 16 bytes exactly.
  text.cch = sizeof tb;
  ASSERT_TRUE(GetMenuItemInfo(m, 0, TRUE, &text));
  EXPECT_STREQ(tb, "&Open...\tCtrl+O");
  EXPECT_EQ(text.cch, 15u);

  // Remove keeps the sub-menu alive; Delete destroys it.
  EXPECT_TRUE(RemoveMenu(m, 5, MF_BYPOSITION));
  // The colours menu belongs to no one after the removal, so the test puts it back at position 0
  // and then deletes it there to see it destroyed.
  EXPECT_EQ(GetMenuItemCount(m), 5);
  EXPECT_TRUE(IsMenu(colours));
  EXPECT_TRUE(InsertMenu(m, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(colours), "&Colours"));
  EXPECT_EQ(GetSubMenu(m, 0), colours);
  EXPECT_TRUE(DeleteMenu(m, 0, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(colours));
  EXPECT_FALSE(DeleteMenu(m, 999, MF_BYCOMMAND));
  EXPECT_TRUE(DestroyMenu(m));
  EXPECT_FALSE(IsMenu(m));
  // The handle is stale after the first call, so a second one has to fail.
  EXPECT_FALSE(DestroyMenu(m));
}

TEST(Menu, LoadsFromTheResourceLibrary) {
  auto eng = plat::LoadResourceLibrary("QMZ_DllEng.dll");
  ASSERT_TRUE(eng.ok()) << eng.error().message;
  HMENU bar = LoadMenu(*eng, MAKEINTRESOURCE(129));
  ASSERT_TRUE(bar);
  EXPECT_EQ(GetMenuItemCount(bar), 6);
  HMENU file = GetSubMenu(bar, 0);
  ASSERT_TRUE(file);
  EXPECT_EQ(GetMenuItemID(file, 0), 31005u);
  char buf[64];
  GetMenuString(bar, 0, buf, sizeof buf, MF_BYPOSITION);
  EXPECT_STREQ(buf, "&File");
  EXPECT_EQ(GetMenuState(file, 4, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
  DestroyMenu(bar);
  // An id without a menu gives a null handle.
  EXPECT_EQ(LoadMenu(*eng, MAKEINTRESOURCE(7)), nullptr);

  HACCEL acc = LoadAccelerators(*eng, MAKEINTRESOURCE(0x81));
  ASSERT_TRUE(acc);
  // Without a buffer the call returns the number of entries, which sizes the vector for the second
  // call.
  int n = CopyAcceleratorTable(acc, nullptr, 0);
  EXPECT_GE(n, 10);
  std::vector<ACCEL> all(static_cast<std::size_t>(n));
  CopyAcceleratorTable(acc, all.data(), n);
  bool ctrl_o = false;
  // Looks through the whole table, so the entry's place does not matter. The flags have to match
  // exactly, so Ctrl+Shift+O would not count as Ctrl+O.
  for (const ACCEL& a : all)
    if (a.cmd == 31003 && a.key == 'O' && a.fVirt == (FVIRTKEY | FCONTROL)) ctrl_o = true;
  EXPECT_TRUE(ctrl_o);
  DestroyAcceleratorTable(acc);
  plat::FreeResourceLibrary(*eng);
}

TEST(Menu, MouseChoosesAnItemAndTheOwnerHearsTheLoop) {
  Handler oh;
  HWND owner = Make(&oh, WS_POPUP | WS_VISIBLE, 100, 100, 400, 300);
  HMENU m = MakeMenu();
  MenuRun run;
  // TPM_RETURNCMD makes the chosen id the return value of the call, and no command goes to the
  // owner.
  BOOL r = run.Track(m, TPM_RETURNCMD | TPM_LEFTALIGN, POINT{150, 150}, owner, [&](MenuRun& t) {
    RECT item;
    t.Check(ItemRect(m, 1, &item), "the menu shows");
    HWND popup = MenuWindow();
    t.Check(popup != nullptr && IsWindowVisible(popup), "a visible #32768 window");
    t.Check(reinterpret_cast<HMENU>(SendMessage(popup, MN_GETHMENU, 0, 0)) == m, "MN_GETHMENU answers the menu");
    RECT wr;
    GetWindowRect(popup, &wr);
    t.Check(wr.left == 150 && wr.top == 150, "shown at the point asked");
    // Moving onto Save without pressing highlights it, and the WM_MENUSELECT check after the run
    // looks for that.
    plat::input::MouseMove(Centre(item));
    // A grey item cannot be chosen: the click is ignored and the menu stays.
    RECT grey;
    GetMenuItemRect(nullptr, m, 4, &grey);
    plat::input::Click(Centre(grey));
    // Nothing happens when a click is ignored, so there is no event to wait for. The pause gives a
    // wrong reaction time to show itself.
    plat::Sleep(50);
    t.Check(IsWindowVisible(popup), "a grey item's click keeps the menu");
    plat::input::Click(Centre(item));
  });
  EXPECT_EQ(run.failures.load(), 0) << run.log;
  EXPECT_EQ(r, static_cast<BOOL>(kSave));
  EXPECT_EQ(MenuWindow(), nullptr);
  auto seq = oh.Messages({WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_UNINITMENUPOPUP, WM_EXITMENULOOP});
  std::vector<UINT> want{WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_UNINITMENUPOPUP, WM_EXITMENULOOP};
  // The filtered log has to match from end to end, so a message that is repeated or out of order
  // fails too.
  EXPECT_EQ(seq, want);
  bool selected_save = false;
  // The low word is the item's id and the high word its flags, so this looks for the moment when
  // Save was highlighted.
  for (const Logged& l : oh.Of(WM_MENUSELECT))
    if (LOWORD(l.wp) == kSave && (HIWORD(l.wp) & MF_HILITE)) selected_save = true;
  EXPECT_TRUE(selected_save);
  // Without TPM_RETURNCMD the command is posted.
  oh.Clear();
  r = run.Track(m, 0, POINT{150, 150}, owner, [&](MenuRun& t) {
    RECT item;
    t.Check(ItemRect(m, 0, &item), "the menu shows again");
    plat::input::Click(Centre(item));
  });
  EXPECT_TRUE(r);
  PumpPending();
  // The command was posted, not sent, so it is in the log only because the queue was pumped first.
  auto cmds = oh.Of(WM_COMMAND);
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(LOWORD(cmds[0].wp), kOpen);
  DestroyMenu(m);
  DestroyWindow(owner);
}

TEST(Menu, SubMenusOpenOnHoverAndByKeys) {
  Handler oh;
  HWND owner = Make(&oh, WS_POPUP | WS_VISIBLE, 100, 100, 400, 300);
  HMENU colours = nullptr;
  HMENU m = MakeMenu(&colours);
  MenuRun run;
  BOOL r = run.Track(m, TPM_RETURNCMD, POINT{200, 120}, owner, [&](MenuRun& t) {
    RECT item;
    t.Check(ItemRect(m, 5, &item), "the menu shows");
    // A hover opens the sub-menu in its own time, and the wait inside ItemRect covers that delay.
    plat::input::MouseMove(Centre(item));
    RECT green;
    t.Check(ItemRect(colours, 1, &green), "hovering opens the sub-menu");
    // The two windows may overlap by up to 8 pixels, so their borders need not line up exactly.
    t.Check(green.left >= item.right - 8, "the sub-menu opens beside its item");
    plat::input::MouseMove(Centre(green));
    plat::input::Click(Centre(green));
  });
  EXPECT_EQ(run.failures.load(), 0) << run.log;
  EXPECT_EQ(r, static_cast<BOOL>(kGreen));
  bool init_sub = false;
  // The low word of lParam is the position of the item that opened the popup, 5 for Colours.
  for (const Logged& l : oh.Of(WM_INITMENUPOPUP))
    if (reinterpret_cast<HMENU>(l.wp) == colours && LOWORD(l.lp) == 5) init_sub = true;
  EXPECT_TRUE(init_sub);

  // Keys: Down thrice skips the separator? No: Down to Open, Save, Save As;
  // Up wraps to Colours; Right opens it on its first item; Down, Enter.
  r = run.Track(m, TPM_RETURNCMD, POINT{200, 120}, owner, [&](MenuRun& t) {
    RECT item;
    t.Check(ItemRect(m, 0, &item), "the menu shows");
    // With nothing selected yet, Up goes to the last item, Colours. Right opens it with Red
    // selected, and the two Downs then pass Green and stop on Blue.
    Press(VK_UP);
    Press(VK_RIGHT);
    t.Check(ItemRect(colours, 0, &item), "Right opens the sub-menu");
    Press(VK_DOWN);
    Press(VK_DOWN);
    Press(VK_RETURN);
  });
  EXPECT_EQ(run.failures.load(), 0) << run.log;
  EXPECT_EQ(r, static_cast<BOOL>(kBlue));
  // Escape closes a level, then the menu: nothing is chosen.
  r = run.Track(m, TPM_RETURNCMD, POINT{200, 120}, owner, [&](MenuRun& t) {
    RECT item;
    t.Check(ItemRect(m, 0, &item), "the menu shows");
    Press(VK_UP);
    Press(VK_RIGHT);
    t.Check(ItemRect(colours, 0, &item), "Right opens the sub-menu");
    Press(VK_ESCAPE);
    // The rectangle can no longer be had once the sub-menu is gone. Waiting for that makes sure
    // the second Escape is meant for the outer menu.
    t.Check(WaitFor([&] { return !GetMenuItemRect(nullptr, colours, 0, &item); }), "Escape closes the sub-menu");
    Press(VK_ESCAPE);
  });
  EXPECT_EQ(run.failures.load(), 0) << run.log;
  // Zero is the answer when the menu closes without a choice.
  EXPECT_EQ(r, 0);
  DestroyMenu(m);
  DestroyWindow(owner);
}

TEST(Menu, MnemonicsChooseAndMenuCharAnswersTheRest) {
  Handler oh;
  // Atomic because the owner's handler counts on the menu's thread while the script reads it from
  // the other.
  std::atomic<int> menuchars{0};
  oh.handle = [&](HWND, UINT msg, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_MENUCHAR) {
      menuchars++;
      // The high word tells the menu to carry out an item and the low word gives its position: 1
      // is Save.
      if (LOWORD(wp) == 'z') return MAKELRESULT(1, MNC_EXECUTE);
      // Zero tells the menu to ignore the key, so it stays open for the next one.
      return 0;
    }
    return std::nullopt;
  };
  HWND owner = Make(&oh, WS_POPUP | WS_VISIBLE, 100, 100, 400, 300);
  HMENU m = MakeMenu();
  MenuRun run;
  BOOL r = run.Track(m, TPM_RETURNCMD, POINT{150, 150}, owner, [&](MenuRun& t) {
    RECT item;
    t.Check(ItemRect(m, 0, &item), "the menu shows");
    plat::input::Text("A");  // "Save &As..."
  });
  EXPECT_EQ(r, static_cast<BOOL>(kSaveAs));
  // The capital A matched "Save &As..." inside the menu, so the owner was never asked.
  EXPECT_EQ(menuchars.load(), 0);
  // "s" names only Save; a key no item has goes to the owner.
  r = run.Track(m, TPM_RETURNCMD, POINT{150, 150}, owner, [&](MenuRun& t) {
    RECT item;
    t.Check(ItemRect(m, 0, &item), "the menu shows");
    plat::input::Text("q");
    // Waiting for the first question shows that q was handled and the menu is still open before z
    // is sent.
    t.Check(WaitFor([&] { return menuchars.load() == 1; }), "WM_MENUCHAR for q");
    plat::input::Text("z");
  });
  EXPECT_EQ(run.failures.load(), 0) << run.log;
  EXPECT_EQ(r, static_cast<BOOL>(kSave));
  // One question for q and one for z, counted over both runs.
  EXPECT_EQ(menuchars.load(), 2);
  DestroyMenu(m);
  DestroyWindow(owner);
}

TEST(Menu, APressOutsideClosesTheMenuAndReachesItsWindow) {
  Handler oh, other;
  HWND owner = Make(&oh, WS_POPUP | WS_VISIBLE, 100, 100, 300, 300);
  HWND below = Make(&other, WS_POPUP | WS_VISIBLE, 600, 100, 200, 200);
  HMENU m = MakeMenu();
  MenuRun run;
  BOOL r = run.Track(m, TPM_RETURNCMD, POINT{150, 150}, owner, [&](MenuRun& t) {
    RECT item;
    t.Check(ItemRect(m, 0, &item), "the menu shows");
    // The second window spans 600 to 800 across and 100 to 300 down, so this is its centre, clear
    // of the owner and the menu.
    plat::input::Click(POINT{700, 200});
  });
  EXPECT_EQ(run.failures.load(), 0) << run.log;
  EXPECT_EQ(r, 0);
  // The press may still be on its way when the menu's loop ends, so the queue is pumped until the
  // release is there.
  PumpUntil([&] { return !other.Of(WM_LBUTTONUP).empty(); }, 2000);
  EXPECT_EQ(other.Of(WM_LBUTTONDOWN).size(), 1u);
  DestroyMenu(m);
  DestroyWindow(below);
  DestroyWindow(owner);
}

// The main window's menu bar: while a drop-down is open, a thread mouse hook
// that sees the pointer over another bar button presses and releases the
// button there, which closes the drop-down and clicks that button.
HHOOK g_bar_hook = nullptr;
// The hook reads these on the thread that runs the menu, and the test sets them before it installs
// the hook.
HWND g_bar = nullptr;
// Makes the hook act once. The test resets it before each use and checks it afterwards to see that
// the hook did fire.
std::atomic<bool> g_synthesised{false};

LRESULT BarHook(int code, WPARAM wp, LPARAM lp) {
  // The flag is set before the button is sent, so further moves over the bar cannot press it a
  // second time.
  if (code == HC_ACTION && wp == WM_MOUSEMOVE && !g_synthesised) {
    auto* mh = reinterpret_cast<MOUSEHOOKSTRUCT*>(lp);
    POINT p = mh->pt;
    ScreenToClient(g_bar, &p);
    if (p.x >= 100 && p.x < 200 && p.y >= 0 && p.y < 20) {  // the second bar button
      g_synthesised = true;
      // With no move flag and zero offsets the button goes down and up where the pointer already
      // is.
      plat::mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
      plat::mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    }
  }
  // Passes the message on, so that the menu loop and other hooks still get it.
  return CallNextHookEx(g_bar_hook, code, wp, lp);
}

TEST(Menu, AMouseHookMovesFromOneBarDropDownToTheNext) {
  Handler oh;
  HWND bar = Make(&oh, WS_POPUP | WS_VISIBLE, 100, 100, 400, 200);
  g_bar = bar;
  g_synthesised = false;
  // Tied to the current thread, which is the one that will run the menu loop.
  g_bar_hook = SetWindowsHookEx(WH_MOUSE, BarHook, nullptr, plat::GetCurrentThreadId());
  HMENU m = MakeMenu();
  MenuRun run;
  // The menu opens at y 120, right under the strip of 20 pixels at the top of the window that
  // stands for the bar.
  BOOL r = run.Track(m, TPM_LEFTBUTTON | TPM_RETURNCMD, POINT{100, 120}, bar, [&](MenuRun& t) {
    RECT item;
    t.Check(ItemRect(m, 0, &item), "the drop-down shows");
    // With the window at 100,100 this is client point 150,10: inside the second button, which
    // spans 100 to 200, and above the menu.
    plat::input::MouseMove(POINT{100 + 150, 100 + 10});
  });
  UnhookWindowsHookEx(g_bar_hook);
  EXPECT_EQ(run.failures.load(), 0) << run.log;
  EXPECT_EQ(r, 0) << "the drop-down closed without a choice";
  EXPECT_TRUE(g_synthesised.load());
  PumpUntil([&] { return !oh.Of(WM_LBUTTONUP).empty(); }, 2000);
  auto downs = oh.Of(WM_LBUTTONDOWN);
  // A single press has to arrive: the one the hook sent must close the menu and still reach the
  // window beneath.
  ASSERT_EQ(downs.size(), 1u) << "the press reached the bar";
  EXPECT_EQ(GET_X_LPARAM(downs[0].lp), 150);
  EXPECT_EQ(oh.Of(WM_LBUTTONUP).size(), 1u);
  DestroyMenu(m);
  DestroyWindow(bar);
}

// ---- hooks: the popup windows as a thread hook sees and subclasses them ----

struct HookSeen {
  // The handle is kept here because the hook procedure needs it to pass the message on.
  HHOOK hook = nullptr;
  HWND created = nullptr;
  int sizewindow = 0;
  bool erased_hidden = false, printed = false, hidden = false, grown = false;
  WNDPROC old = nullptr;
  std::vector<UINT> mouse;
  HHOOK mouse_hook = nullptr;
};
// Points to a local of the test. It has to be set before the hooks go in and may be cleared only
// after they are out.
HookSeen* g_seen = nullptr;

LRESULT SubclassedMenu(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  HookSeen& s = *g_seen;
  // An erase while the window is still hidden shows that the background is prepared before the
  // menu appears.
  if (msg == WM_ERASEBKGND && !IsWindowVisible(h)) s.erased_hidden = true;
  if (msg == WM_PRINT) s.printed = true;
  if (msg == WM_WINDOWPOSCHANGING) {
    auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
    // Without SWP_NOSIZE the new size counts, so the height may still be changed here before it
    // takes effect. The 4 extra pixels are what the test looks for in the finished window.
    if (!(pos->flags & SWP_NOSIZE)) {
      pos->cy += 4;
      s.grown = true;
    }
  }
  // Read before the property may be removed below, so the local still names the old procedure for
  // the last call.
  WNDPROC old = reinterpret_cast<WNDPROC>(GetProp(h, "OldProc"));
  // wp is zero when the window is being hidden. The old procedure is put back and the property
  // removed, so the window leaves the test as it was found.
  if (msg == WM_SHOWWINDOW && !wp) {
    s.hidden = true;
    SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    RemoveProp(h, "OldProc");
  }
  return CallWindowProc(old, h, msg, wp, lp);
}

LRESULT CallWndHook(int code, WPARAM wp, LPARAM lp) {
  auto* c = reinterpret_cast<CWPSTRUCT*>(lp);
  // The hook sees a sent message before the window does, and either of these two is early enough
  // to catch the popup before it shows.
  if (code == HC_ACTION && (c->message == WM_CREATE || c->message == MN_SIZEWINDOW)) {
    char cls[10] = {};
    GetClassName(c->hwnd, cls, sizeof cls);
    if (std::string(cls) == "#32768") {
      if (c->message == MN_SIZEWINDOW) g_seen->sizewindow++;
      if (c->message == WM_CREATE) g_seen->created = c->hwnd;
      // The property also marks a window that is done. Replacing the procedure twice would store
      // SubclassedMenu as its own predecessor, and its calls would never end.
      if (!GetProp(c->hwnd, "OldProc")) {
        auto old = SetWindowLongPtr(c->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassedMenu));
        SetProp(c->hwnd, "OldProc", reinterpret_cast<HANDLE>(old));
      }
    }
  }
  return CallNextHookEx(g_seen->hook, code, wp, lp);
}

LRESULT MouseHook(int code, WPARAM wp, LPARAM lp) {
  // For a mouse hook wp is the message itself, so the list shows what kinds of input went by.
  if (code == HC_ACTION) g_seen->mouse.push_back(static_cast<UINT>(wp));
  return CallNextHookEx(g_seen->mouse_hook, code, wp, lp);
}

TEST(Menu, AThreadHookSeesAndSubclassesThePopupWindow) {
  HookSeen seen;
  g_seen = &seen;
  seen.hook = SetWindowsHookEx(WH_CALLWNDPROC, CallWndHook, nullptr, plat::GetCurrentThreadId());
  seen.mouse_hook = SetWindowsHookEx(WH_MOUSE, MouseHook, nullptr, plat::GetCurrentThreadId());
  ASSERT_TRUE(seen.hook);
  Handler oh;
  HWND owner = Make(&oh, WS_POPUP | WS_VISIBLE, 100, 100, 400, 300);
  HMENU m = MakeMenu();
  HMENU plain = MakeMenu();
  // The height without the subclass, for comparison.
  int plain_height = 0;
  {
    // The first run goes without this hook to get the natural height of a menu with the same
    // items. The hook is then put back for the run that is checked.
    UnhookWindowsHookEx(seen.hook);
    MenuRun run;
    run.Track(plain, TPM_RETURNCMD, POINT{150, 150}, owner, [&](MenuRun& t) {
      RECT item;
      t.Check(ItemRect(plain, 0, &item), "the menu shows");
      RECT wr;
      GetWindowRect(MenuWindow(), &wr);
      plain_height = wr.bottom - wr.top;
      Press(VK_ESCAPE);
    });
    seen.hook = SetWindowsHookEx(WH_CALLWNDPROC, CallWndHook, nullptr, plat::GetCurrentThreadId());
  }
  // The mouse hook stayed in during the first run, so what it saw there is dropped.
  seen.mouse.clear();
  MenuRun run;
  int height = 0;
  BOOL r = run.Track(m, TPM_RETURNCMD, POINT{150, 150}, owner, [&](MenuRun& t) {
    RECT item;
    t.Check(ItemRect(m, 2, &item), "the menu shows");
    RECT wr;
    GetWindowRect(MenuWindow(), &wr);
    height = wr.bottom - wr.top;
    plat::input::MouseMove(Centre(item));
    plat::input::Click(Centre(item));
  });
  EXPECT_EQ(run.failures.load(), 0) << run.log;
  EXPECT_EQ(r, static_cast<BOOL>(kSaveAs));
  EXPECT_NE(seen.created, nullptr);
  // One popup opens while the hook is in, and it is measured once.
  EXPECT_EQ(seen.sizewindow, 1);
  EXPECT_TRUE(seen.erased_hidden) << "the background is erased before the menu shows";
  EXPECT_TRUE(seen.printed) << "the menu is drawn through WM_PRINT";
  EXPECT_TRUE(seen.hidden) << "WM_SHOWWINDOW(FALSE) when it closes";
  EXPECT_TRUE(seen.grown);
  // Both menus have the same items, so the difference is just what the subclass added.
  EXPECT_EQ(height, plain_height + 4) << "the subclass's size change holds";
  // The mouse hook saw the moves and the click the loop took.
  bool moved = false, pressed = false;
  for (UINT msg : seen.mouse) {
    moved |= msg == WM_MOUSEMOVE;
    pressed |= msg == WM_LBUTTONDOWN;
  }
  EXPECT_TRUE(moved);
  EXPECT_TRUE(pressed);
  UnhookWindowsHookEx(seen.hook);
  UnhookWindowsHookEx(seen.mouse_hook);
  // The hook procedures use this pointer without a check, so it is cleared after both are removed.
  g_seen = nullptr;
  DestroyMenu(m);
  DestroyMenu(plain);
  DestroyWindow(owner);
}

// ---- owner-drawn items ----

TEST(Menu, OwnerDrawnItemsAreMeasuredAndDrawnByTheOwner) {
  Handler oh;
  // Filled by the owner's handler on the menu's thread and read after the run has ended.
  std::vector<ULONG_PTR> measured, drawn;
  std::vector<UINT> drawn_state;
  oh.handle = [&](HWND, UINT msg, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
    if (msg == WM_MEASUREITEM) {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      // The same message serves other kinds of control, so anything but a menu is left to the
      // default.
      if (mis->CtlType != ODT_MENU) return std::nullopt;
      measured.push_back(mis->itemData);
      mis->itemWidth = 120;
      mis->itemHeight = 24;
      return TRUE;
    }
    if (msg == WM_DRAWITEM) {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      if (dis->CtlType != ODT_MENU) return std::nullopt;
      drawn.push_back(dis->itemData);
      drawn_state.push_back(dis->itemState);
      // Red for a selected item and blue for the others, so that a single pixel tells which state
      // was drawn.
      HBRUSH b = CreateSolidBrush(dis->itemState & ODS_SELECTED ? RGB(255, 0, 0) : RGB(0, 0, 255));
      FillRect(dis->hDC, &dis->rcItem, b);
      DeleteObject(b);
      return TRUE;
    }
    // Owner-drawn items have no text to match a key against, so the owner is asked and answers
    // position 1, the item with id 2.
    if (msg == WM_MENUCHAR) return MAKELRESULT(1, MNC_EXECUTE);
    return std::nullopt;
  };
  HWND owner = Make(&oh, WS_POPUP | WS_VISIBLE, 100, 100, 400, 300);
  HMENU m = CreatePopupMenu();
  // The last argument is not a text here but a number handed back as itemData, which tells the two
  // items apart.
  AppendMenu(m, MF_OWNERDRAW, 1, reinterpret_cast<LPCSTR>(0x10));
  AppendMenu(m, MF_OWNERDRAW | MF_CHECKED, 2, reinterpret_cast<LPCSTR>(0x20));
  MenuRun run;
  COLORREF first = 0, second = 0;
  BOOL r = run.Track(m, TPM_RETURNCMD, POINT{150, 150}, owner, [&](MenuRun& t) {
    RECT a, b;
    t.Check(ItemRect(m, 0, &a), "the menu shows");
    GetMenuItemRect(nullptr, m, 1, &b);
    t.Check(a.bottom - a.top == 24 && b.top == a.bottom, "items as tall as measured");
    // The menu may add room of its own to the width, so 120 is the least it can be, while the
    // height is taken as given.
    t.Check(a.right - a.left >= 120, "items as wide as measured");
    HWND popup = MenuWindow();
    RECT wr;
    GetWindowRect(popup, &wr);
    // The surface is addressed from the window's own corner, so the screen position of the window
    // is taken off each point.
    HBITMAP surface = GetWindowSurface(popup);
    first = plat::gdi::BitmapPixel(surface, Centre(a).x - wr.left, Centre(a).y - wr.top);
    second = plat::gdi::BitmapPixel(surface, Centre(b).x - wr.left, Centre(b).y - wr.top);
    plat::input::Text("x");  // an owner-drawn menu asks the owner for every key
  });
  EXPECT_EQ(run.failures.load(), 0) << run.log;
  EXPECT_EQ(r, 2);
  EXPECT_EQ(first, RGB(0, 0, 255));
  EXPECT_EQ(second, RGB(0, 0, 255));
  ASSERT_EQ(measured.size(), 2u);
  EXPECT_EQ(measured[0], 0x10u);
  EXPECT_EQ(measured[1], 0x20u);
  ASSERT_GE(drawn.size(), 2u);
  // Counts on the first paint going from the top down, which makes the second entry the checked
  // item.
  EXPECT_TRUE(drawn_state[1] & ODS_CHECKED);
  DestroyMenu(m);
  DestroyWindow(owner);
}

// ---- accelerators ----

TEST(Menu, AcceleratorsBecomeCommandsBeforeDispatch) {
  Handler oh;
  HWND w = Make(&oh, WS_POPUP | WS_VISIBLE, 100, 100, 200, 200);
  SetFocus(w);
  // The entries with FVIRTKEY match a key press. '?' has no flags and matches a typed character.
  ACCEL table[] = {{FVIRTKEY | FCONTROL, 'S', 501}, {FVIRTKEY, VK_F5, 502}, {0, '?', 503}, {FVIRTKEY | FALT, VK_LEFT, 504}};
  HACCEL acc = CreateAcceleratorTable(table, 4);
  ASSERT_TRUE(acc);
  EXPECT_EQ(CopyAcceleratorTable(acc, nullptr, 0), 4);
  // The accelerators have to be tried first. A message they take is skipped, or the window would
  // get the key as well as the command.
  auto pump = [&] {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (TranslateAccelerator(w, acc, &m)) continue;
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  };
  // The keys are queued and nothing is handled until pump runs, so each shortcut must be judged by
  // the modifiers held at its place in the queue.
  plat::input::Key(VK_CONTROL, true);
  Press('S');
  plat::input::Key(VK_CONTROL, false);
  Press('S');  // without Ctrl: an ordinary key
  Press(VK_F5);
  plat::input::Text("?");
  plat::input::Key(VK_LMENU, true);
  Press(VK_LEFT);
  plat::input::Key(VK_LMENU, false);
  pump();
  std::vector<UINT> cmds;
  for (const Logged& l : oh.Of(WM_COMMAND)) {
    // The high word is 1 for an accelerator and 0 for a menu item, which lets a window tell them
    // apart.
    EXPECT_EQ(HIWORD(l.wp), 1) << "accelerator commands say so";
    cmds.push_back(LOWORD(l.wp));
  }
  std::vector<UINT> want{501, 502, 503, 504};
  EXPECT_EQ(cmds, want);
  int s_keys = 0, f5_keys = 0;
  for (const Logged& l : oh.Of(WM_KEYDOWN)) {
    // Each comparison adds 1 or 0, so this counts the matching presses.
    s_keys += l.wp == 'S';
    f5_keys += l.wp == VK_F5;
  }
  EXPECT_EQ(s_keys, 1) << "only the plain S reaches the window as a key";
  EXPECT_EQ(f5_keys, 0);
  // A disabled window takes no accelerators.
  EnableWindow(w, FALSE);
  // Built by hand and handed straight to the call, since a disabled window would not get the key
  // through ordinary input. The same F5 gave a command while the window was enabled.
  MSG key{};
  key.hwnd = w;
  key.message = WM_KEYDOWN;
  key.wParam = VK_F5;
  EXPECT_EQ(TranslateAccelerator(w, acc, &key), 0);
  EXPECT_TRUE(DestroyAcceleratorTable(acc));
  EXPECT_FALSE(DestroyAcceleratorTable(acc));
  DestroyWindow(w);
}

// The display hands over a key press and the text it types apart; a press
// that an accelerator made a command of types nothing (else Alt+F's "f"
// would pick an item of the drop-down the command just opened), while a
// later key's text stays, also after an accelerator whose key typed nothing.
TEST(Menu, AnAcceleratorsKeyPressTypesNothing) {
  Handler oh;
  HWND w = Make(&oh, WS_POPUP | WS_VISIBLE, 100, 100, 200, 200);
  SetFocus(w);
  // Alt+F comes with text in this test and Ctrl+S without, so both ways an accelerator can end are
  // tried.
  ACCEL table[] = {{FVIRTKEY | FALT, 'F', 601}, {FVIRTKEY | FCONTROL, 'S', 602}};
  HACCEL acc = CreateAcceleratorTable(table, 2);
  ASSERT_TRUE(acc);
  plat::input::Key(VK_LMENU, true);
  plat::input::Key('F', true);
  plat::input::Text("f");
  plat::input::Key('F', false);
  plat::input::Key(VK_LMENU, false);
  // G is no accelerator, so its text has to survive although it follows one whose text was
  // dropped.
  plat::input::Key('G', true);
  plat::input::Text("g");
  plat::input::Key('G', false);
  plat::input::Key(VK_CONTROL, true);
  // No text follows this press. If the table still waited for one to drop, it would take the h
  // that comes next.
  Press('S');
  plat::input::Key(VK_CONTROL, false);
  plat::input::Key('H', true);
  plat::input::Text("h");
  plat::input::Key('H', false);
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (TranslateAccelerator(w, acc, &m)) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  std::vector<UINT> cmds;
  for (const Logged& l : oh.Of(WM_COMMAND)) cmds.push_back(LOWORD(l.wp));
  EXPECT_EQ(cmds, (std::vector<UINT>{601, 602}));
  EXPECT_TRUE(oh.Of(WM_SYSCHAR).empty()) << "Alt+F typed its f";
  std::string typed;
  for (const Logged& l : oh.Of(WM_CHAR)) typed += static_cast<char>(l.wp);
  // Both plain keys keep their letter, and the f is in neither log.
  EXPECT_EQ(typed, "gh");
  DestroyAcceleratorTable(acc);
  DestroyWindow(w);
}

// ---- CMenu ----

class TestMenu : public CMenu {
 public:
  int drawn = 0, measured = 0;
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    drawn++;
    // A stock brush belongs to the system, so it is not deleted after use.
    FillRect(dis->hDC, &dis->rcItem, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  void MeasureItem(LPMEASUREITEMSTRUCT mis) override {
    measured++;
    // A fixed size is enough, since the test counts the calls and does not look at pixels.
    mis->itemWidth = 80;
    mis->itemHeight = 18;
  }
};

class MenuOwner : public CWnd {
 public:
  int init_popup = 0;
  CMenu* last_popup = nullptr;
  // Keeps the object it was given, so the test can see that it is the TestMenu itself and not a
  // temporary wrapper for the same handle.
  void OnInitMenuPopup(CMenu* popup, UINT, BOOL) {
    init_popup++;
    last_popup = popup;
  }
  DECLARE_MESSAGE_MAP()
};
// The map leads WM_INITMENUPOPUP to OnInitMenuPopup. The handler is not virtual, so without this
// entry it would not be called.
BEGIN_MESSAGE_MAP(MenuOwner, CWnd)
  ON_WM_INITMENUPOPUP()
END_MESSAGE_MAP()

TEST(Menu, CMenuOwnsItsMenuAndDrawsItsOwnerDrawnItems) {
  MenuOwner owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, CRect(100, 100, 300, 300), nullptr, 0));
  TestMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  // The object is registered under its handle, so the lookup gives back this very object, and the
  // overrides in TestMenu can be reached from a message.
  EXPECT_EQ(CMenu::FromHandle(menu.m_hMenu), &menu);
  menu.AppendMenu(MF_OWNERDRAW, 7, reinterpret_cast<LPCSTR>(1));
  menu.AppendMenu(MF_STRING, 8, "&Eight");
  CString text;
  // The ampersand counts, so "&Eight" has 6 characters.
  EXPECT_EQ(menu.GetMenuString(8, text, MF_BYCOMMAND), 6);
  EXPECT_EQ(text, "&Eight");
  MenuRun run;
  BOOL r = run.Track(menu, TPM_RETURNCMD, POINT{150, 150}, owner.m_hWnd, [&](MenuRun& t) {
    RECT item;
    t.Check(ItemRect(menu, 1, &item), "the menu shows");
    // Matches the mnemonic of "&Eight", so the result is its id, 8, and not its position.
    plat::input::Text("e");
  });
  EXPECT_EQ(run.failures.load(), 0) << run.log;
  EXPECT_EQ(r, 8);
  // Only the first item is owner-drawn, so there is one thing to measure, though it may be drawn
  // more than once.
  EXPECT_EQ(menu.measured, 1);
  EXPECT_GE(menu.drawn, 1);
  EXPECT_EQ(owner.init_popup, 1);
  EXPECT_EQ(owner.last_popup, &menu);
  // A temporary object for an unattached menu; Detach leaves the menu.
  HMENU loose = CreatePopupMenu();
  // No object is attached to this handle, so the lookup makes a temporary one, which the permanent
  // map does not list.
  CMenu* temp = CMenu::FromHandle(loose);
  ASSERT_TRUE(temp);
  EXPECT_EQ(CMenu::FromHandlePermanent(loose), nullptr);
  EXPECT_EQ(temp->m_hMenu, loose);
  {
    CMenu held;
    held.Attach(loose);
    // Detach gives the handle back and leaves the object empty, so the end of the block does not
    // destroy the menu.
    EXPECT_EQ(held.Detach(), loose);
  }
  EXPECT_TRUE(IsMenu(loose));
  {
    CMenu held;
    // Still attached when the block ends, so the destructor takes the menu with it.
    held.Attach(loose);
  }
  EXPECT_FALSE(IsMenu(loose)) << "an attached menu goes with its object";
  // The handle is copied first, because the object gives it up when it destroys its menu.
  HMENU h = menu.m_hMenu;
  owner.DestroyWindow();
  menu.DestroyMenu();
  EXPECT_FALSE(IsMenu(h));
}

}  // namespace
