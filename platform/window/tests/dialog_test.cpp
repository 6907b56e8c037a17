// Dialogs from templates: dialog units, the dialog keys driven by scripted
// input while the modal loop also serves another thread's sends, the
// default button, radio groups, and the item helpers.
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "plat/resource.h"
#include "plat/windlg.h"
#include "plat/window_input.h"
#include "test_util.h"

namespace {

using namespace wintest;

// Runs one small dialog as a modal and as a modeless window and checks keyboard handling, layout
// and the item helpers. In the keyboard tests the main thread is blocked inside
// DialogBoxIndirectParam, so a second thread injects the keys and watches their effect. KeysProc
// publishes the window through g_dialog, which those tests clear before the thread starts so that
// an earlier handle is not mistaken for the new one. The second thread only counts failures; the
// main thread asserts on them after the join. The radio ids must stay consecutive for
// CheckRadioButton.
constexpr int kEdit = 101, kCheck = 102, kRadioA = 103, kRadioB = 104;
// The dialog manager uses the first values from WM_USER for its own messages, such as DM_GETDEFID,
// so a private one has to lie above them.
constexpr UINT kAsk = WM_USER + 5;

// The tests depend on this order: Tab goes edit, check box, radio group, OK, Cancel and back to
// the edit.
plat::DialogTemplate KeysTemplate() {
  plat::DialogTemplate t;
  t.id = 900;
  t.cx = 200;
  t.cy = 120;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.caption = "Keys";
  t.font_size = 9;
  t.font_face = "DejaVu Sans";
  auto add = [&](UINT id, const char* kind, int x, int y, int cx, int cy, DWORD style, const char* text) {
    t.controls.push_back(plat::DialogControl{id, kind, x, y, cx, cy, style | WS_CHILD | WS_VISIBLE, text});
  };
  add(static_cast<UINT>(IDC_STATIC), "static", 8, 8, 40, 10, SS_LEFT, "&Name:");
  add(kEdit, "edit", 50, 6, 140, 14, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, "");
  add(kCheck, "button", 8, 26, 80, 12, WS_TABSTOP | BS_AUTOCHECKBOX, "&Remember");
  add(kRadioA, "button", 8, 42, 80, 12, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, "Option &A");
  add(kRadioB, "button", 8, 56, 80, 12, BS_AUTORADIOBUTTON, "Option &B");
  // WS_GROUP ends the radio group here; without it the arrow keys would go on from Option B to OK.
  add(IDOK, "button", 86, 100, 50, 14, WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, "OK");
  add(IDCANCEL, "button", 142, 100, 50, 14, WS_TABSTOP, "Cancel");
  return t;
}

std::atomic<HWND> g_dialog{nullptr};

INT_PTR KeysProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      CheckRadioButton(dlg, kRadioA, kRadioB, kRadioA);
      // Published while the dialog is still hidden, which is why the waiting threads also test
      // IsWindowVisible.
      g_dialog = dlg;
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, LOWORD(wp));
        return TRUE;
      }
      return FALSE;
    case kAsk:
      // A dialog procedure's return value only says whether it handled the message; the sender's
      // answer travels in DWLP_MSGRESULT.
      SetWindowLongPtr(dlg, DWLP_MSGRESULT, 42);
      return TRUE;
  }
  return FALSE;
}

// Waits (up to 5 s) until pred holds; the dialog's own thread is in its
// modal loop meanwhile.
bool WaitFor(const std::function<bool()>& pred) {
  std::uint64_t end = plat::GetTickCount64() + 5000;
  while (plat::GetTickCount64() < end) {
    if (pred()) return true;
    plat::Sleep(5);
  }
  // One last look after the deadline, for a condition that came true during the final sleep.
  return pred();
}

// Only injects the key and does not wait for its effect, so callers follow it with WaitFor before
// they rely on the result.
void Press(UINT vk, bool shift = false) {
  if (shift) plat::input::Key(VK_SHIFT, true);
  plat::input::Key(vk, true);
  plat::input::Key(vk, false);
  if (shift) plat::input::Key(VK_SHIFT, false);
}

TEST(Dialog, TemplateKeysWalkTheControlsAndEnterAnswersIdokWhileSendsAreServed) {
  Handler oh;
  HWND owner = Make(&oh, WS_POPUP | WS_VISIBLE, 10, 10, 300, 200);
  ASSERT_TRUE(owner);
  g_dialog = nullptr;
  std::atomic<int> failures{0};
  // Needs no lock: only the second thread writes it, and it is read after the join.
  std::string log;
  std::thread hand([&] {
    auto check = [&](bool ok, const char* what) {
      if (!ok) {
        failures++;
        log += std::string(what) + "; ";
      }
    };
    check(WaitFor([] { return g_dialog.load() != nullptr && IsWindowVisible(g_dialog.load()); }), "dialog shown");
    HWND dlg = g_dialog;
    auto item = [&](int id) { return GetDlgItem(dlg, id); };
    check(!IsWindowEnabled(owner), "owner disabled while the dialog runs");
    check(WaitFor([&] { return GetFocus() == item(kEdit); }), "the first tab stop has the focus");
    // Another thread's send is answered by the modal loop.
    DWORD_PTR answer = 0;
    // The timeout keeps the test from hanging if the modal loop does not serve the send.
    check(SendMessageTimeout(dlg, kAsk, 0, 0, SMTO_NORMAL, 3000, &answer) && answer == 42, "send served");
    Press(VK_TAB);
    check(WaitFor([&] { return GetFocus() == item(kCheck); }), "Tab to the check box");
    Press(VK_SPACE);
    check(WaitFor([&] { return SendMessage(item(kCheck), BM_GETCHECK, 0, 0) == BST_CHECKED; }), "Space checks");
    Press(VK_TAB);
    // Tab enters a radio group at its checked button, here the one KeysProc checked at the start.
    check(WaitFor([&] { return GetFocus() == item(kRadioA); }), "Tab to the checked radio button");
    Press(VK_DOWN);
    check(WaitFor([&] { return GetFocus() == item(kRadioB); }), "Down moves in the group");
    check(WaitFor([&] { return IsDlgButtonChecked(dlg, kRadioB) == BST_CHECKED && IsDlgButtonChecked(dlg, kRadioA) == 0; }),
          "the arrow checks the radio button it reaches");
    Press(VK_TAB);
    check(WaitFor([&] { return GetFocus() == item(IDOK); }), "Tab leaves the group for OK");
    Press(VK_TAB);
    check(WaitFor([&] { return GetFocus() == item(IDCANCEL); }), "Tab to Cancel");
    Press(VK_TAB, true);
    check(WaitFor([&] { return GetFocus() == item(IDOK); }), "Shift+Tab back to OK");
    // From OK the first Tab reaches Cancel and the second wraps to the edit, passing over the
    // label, which is no tab stop.
    Press(VK_TAB);
    Press(VK_TAB);
    check(WaitFor([&] { return GetFocus() == item(kEdit); }), "Tab wraps round to the edit");
    plat::input::Text("abc");
    check(WaitFor([&] { return GetWindowTextString(item(kEdit)) == "abc"; }), "typing reaches the edit");
    Press(VK_RETURN);  // in the edit: the default button answers
  });
  plat::DialogTemplate t = KeysTemplate();
  // Returns only after EndDialog, with the id given there, so the Enter sent by the other thread
  // ends this call with IDOK.
  INT_PTR r = DialogBoxIndirectParam(t, owner, KeysProc, 0);
  hand.join();
  EXPECT_EQ(failures.load(), 0) << log;
  EXPECT_EQ(r, IDOK);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_FALSE(IsWindow(g_dialog.load()));
  DestroyWindow(owner);
}

TEST(Dialog, EscapeAnswersIdcancelAndMnemonicsClick) {
  g_dialog = nullptr;
  std::atomic<int> failures{0};
  std::thread hand([&] {
    if (!WaitFor([] { return g_dialog.load() != nullptr && IsWindowVisible(g_dialog.load()); })) failures++;
    HWND dlg = g_dialog;
    // Alt+R clicks "&Remember"; Alt+N ("&Name:") hands the focus to the edit.
    plat::input::Key(VK_LMENU, true);
    // Typed while Alt is down, the letter acts as a mnemonic and checks the box without the focus
    // having been moved there.
    plat::input::Text("r");
    plat::input::Key(VK_LMENU, false);
    if (!WaitFor([&] { return IsDlgButtonChecked(dlg, kCheck) == BST_CHECKED; })) failures++;
    Press(VK_ESCAPE);
  });
  plat::DialogTemplate t = KeysTemplate();
  INT_PTR r = DialogBoxIndirectParam(t, nullptr, KeysProc, 0);
  hand.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(r, IDCANCEL);
}

TEST(Dialog, UnitsFollowTheTemplateFontAndHelpersWork) {
  plat::DialogTemplate t = KeysTemplate();
  t.style |= DS_CENTER;
  HWND dlg = CreateDialogIndirectParam(t, nullptr, KeysProc, 0);
  ASSERT_TRUE(dlg);
  // Four horizontal units make one average character width and eight vertical units one character
  // height, so this maps to the font's own base size. The bounds leave room for differences in
  // font metrics.
  RECT r{0, 0, 4, 8};
  ASSERT_TRUE(MapDialogRect(dlg, &r));
  EXPECT_GE(r.right, 5);  // a quarter of the average character width of 9 points
  EXPECT_LE(r.right, 9);
  EXPECT_GE(r.bottom, 12);
  EXPECT_LE(r.bottom, 17);
  RECT client, edit;
  GetClientRect(dlg, &client);
  // The template's size is that of the client area, without caption and frame.
  RECT want{0, 0, 200, 120};
  MapDialogRect(dlg, &want);
  EXPECT_EQ(client.right, want.right);
  EXPECT_EQ(client.bottom, want.bottom);
  GetWindowRect(GetDlgItem(dlg, kEdit), &edit);
  // A RECT is passed as its two corner points to turn screen into dialog coordinates.
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&edit), 2);
  RECT we{50, 6, 140, 14};  // x, y, width and height are mapped each on its own
  MapDialogRect(dlg, &we);
  EXPECT_EQ(edit.left, we.left);
  // we.bottom holds the mapped height 14, not an edge, so the top is added to it.
  EXPECT_EQ(edit.bottom, we.top + we.bottom);
  // DS_CENTER: centred on the screen without an owner.
  RECT wr;
  GetWindowRect(dlg, &wr);
  EXPECT_NEAR((wr.left + wr.right) / 2, 960, 1);

  EXPECT_TRUE(SetDlgItemInt(dlg, kEdit, static_cast<UINT>(-17), TRUE));
  BOOL ok = FALSE;
  EXPECT_EQ(static_cast<int>(GetDlgItemInt(dlg, kEdit, &ok, TRUE)), -17);
  EXPECT_TRUE(ok);
  SetDlgItemText(dlg, kEdit, "12x");
  // ok is still TRUE from the call before, so the FALSE below must come from this one: trailing
  // text makes the whole number invalid.
  GetDlgItemInt(dlg, kEdit, &ok, TRUE);
  EXPECT_FALSE(ok);
  char buf[8];
  EXPECT_EQ(GetDlgItemText(dlg, kEdit, buf, sizeof buf), 3u);
  EXPECT_STREQ(buf, "12x");
  // The high word carries a flag saying that a default button exists, so only the low word is
  // compared.
  EXPECT_EQ(LOWORD(SendMessage(dlg, DM_GETDEFID, 0, 0)), IDOK);
  // The tab order is the template's order; groups begin at WS_GROUP.
  EXPECT_EQ(GetNextDlgTabItem(dlg, GetDlgItem(dlg, kEdit), FALSE), GetDlgItem(dlg, kCheck));
  // TRUE searches backwards, and from the first tab stop that wraps to the last.
  EXPECT_EQ(GetNextDlgTabItem(dlg, GetDlgItem(dlg, kEdit), TRUE), GetDlgItem(dlg, IDCANCEL));
  // The group wraps within itself: after Option B comes Option A, not OK.
  EXPECT_EQ(GetNextDlgGroupItem(dlg, GetDlgItem(dlg, kRadioB), FALSE), GetDlgItem(dlg, kRadioA));
  EXPECT_EQ(GetNextDlgGroupItem(dlg, GetDlgItem(dlg, IDOK), FALSE), GetDlgItem(dlg, IDCANCEL));
  DestroyWindow(dlg);
}

TEST(Dialog, MissingControlClassFailsTheDialog) {
  plat::DialogTemplate t = KeysTemplate();
  t.controls.push_back(plat::DialogControl{300, "NoSuchClass", 0, 0, 10, 10, WS_CHILD | WS_VISIBLE, ""});
  EXPECT_EQ(CreateDialogIndirectParam(t, nullptr, KeysProc, 0), nullptr);
  // The modal call reports failure as -1, which cannot be confused with a button id.
  EXPECT_EQ(DialogBoxIndirectParam(t, nullptr, KeysProc, 0), -1);
}

}  // namespace
