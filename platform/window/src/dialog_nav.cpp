// The dialog keys: Tab through the tab stops, the arrows inside a group,
// Enter for the focused or default push button, Esc for IDCANCEL and
// mnemonics, as each control's WM_GETDLGCODE allows.
#include <cctype>
#include <vector>
#include "dialog.h"
#include "plat/text.h"
#include "state.h"

namespace plat::win {
namespace {

// The control's own styles count, not its parents' (a dialog sets its
// focus before it is shown).
bool Usable(HWND c) {
  LONG_PTR s = GetWindowLongPtr(c, GWL_STYLE);
  return (s & WS_VISIBLE) && !(s & WS_DISABLED);
}

// The dialog's controls in tab order (z-order from the top), looking into
// children that are control parents themselves.
void Controls(HWND parent, std::vector<HWND>* out) {
  // Appends to out without clearing it. Hidden and disabled plain controls are listed too, so
  // callers test Usable themselves, and a hidden WS_GROUP control still bounds its group.
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    DWORD ex = static_cast<DWORD>(GetWindowLongPtr(c, GWL_EXSTYLE));
    // A control parent is never listed itself: its children take its place in the order, and an
    // unusable one drops its whole subtree.
    if (ex & WS_EX_CONTROLPARENT) {
      if (Usable(c)) Controls(c, out);
    } else {
      out->push_back(c);
    }
  }
}


// The control of the dialog whose text has the mnemonic ch ("&x").
HWND FindMnemonic(HWND dlg, char32_t ch) {
  std::vector<HWND> all;
  Controls(dlg, &all);
  // Characters from 0x80 up become 0 and match nothing; the rest compare in lower case.
  std::string want = ToLower(std::string(1, static_cast<char>(ch < 0x80 ? ch : 0)));
  if (want[0] == 0) return nullptr;
  for (HWND c : all) {
    if (!Usable(c)) continue;
    std::string t = GetWindowTextString(c);
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
      if (t[i] != '&') continue;
      // A doubled ampersand is a literal one, so both are skipped: in "A && &B" the mnemonic is b.
      if (t[i + 1] == '&') {
        ++i;
        continue;
      }
      if (std::tolower(static_cast<unsigned char>(t[i + 1])) == want[0]) return c;
      // Only the first mnemonic of a text counts.
      break;
    }
  }
  return nullptr;
}

// Returns true whenever some control has the mnemonic, even if the focus could not move, so that
// the caller swallows the key.
bool Mnemonic(HWND dlg, char32_t ch) {
  HWND c = FindMnemonic(dlg, ch);
  if (!c) return false;
  LRESULT code = SendMessage(c, WM_GETDLGCODE, 0, 0);
  if (code & DLGC_STATIC) {
    // A label hands the focus to the control after it.
    std::vector<HWND> all;
    Controls(dlg, &all);
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i] == c) {
        // The search runs forward only and passes over further labels and unusable controls.
        for (std::size_t j = i + 1; j < all.size(); ++j)
          if (Usable(all[j]) && !(SendMessage(all[j], WM_GETDLGCODE, 0, 0) & DLGC_STATIC)) {
            FocusDialogControl(dlg, all[j], true);
            return true;
          }
      }
    return true;
  }
  FocusDialogControl(dlg, c, true);
  if (code & DLGC_BUTTON) SendMessage(c, BM_CLICK, 0, 0);
  return true;
}

}  // namespace
}  // namespace plat::win

namespace plat {
using namespace plat::win;

// Walks the tab order from ctl and wraps at the ends. With 5 controls, next after index 4 is (4 +
// 1) % 5 = 0, and previous before 0 is (0 + 5 - 1) % 5 = 4.
HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
  std::vector<HWND> all;
  Controls(dlg, &all);
  if (all.empty()) return nullptr;
  std::size_t n = all.size();
  // n stands for "ctl not found": the walk then starts at the first control, or at the last one
  // when going back.
  std::size_t at = n;
  for (std::size_t i = 0; i < n; ++i)
    if (all[i] == ctl) at = i;
  // k reaches n, so ctl itself is tried last.
  for (std::size_t k = 1; k <= n; ++k) {
    std::size_t i;
    if (at == n) i = previous ? n - k : k - 1;
    else i = previous ? (at + n - k) % n : (at + k) % n;
    HWND c = all[i];
    if ((GetWindowLongPtr(c, GWL_STYLE) & WS_TABSTOP) && Usable(c)) return c;
  }
  return ctl;
}

// With WS_GROUP on indexes 1 and 4 and ctl at 3, the group is 1 to 3: next gives offset (2 + 1) %
// 3 = 0, which is index 1 again. Without a usable neighbour the result is ctl.
HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous) {
  std::vector<HWND> all;
  Controls(dlg, &all);
  std::size_t n = all.size(), at = n;
  for (std::size_t i = 0; i < n; ++i)
    if (all[i] == ctl) at = i;
  if (at == n) return nullptr;
  // The group runs from the nearest WS_GROUP control at or before ctl to
  // the control before the next WS_GROUP one.
  std::size_t first = at;
  while (first > 0 && !(GetWindowLongPtr(all[first], GWL_STYLE) & WS_GROUP)) --first;
  std::size_t last = at;
  while (last + 1 < n && !(GetWindowLongPtr(all[last + 1], GWL_STYLE) & WS_GROUP)) ++last;
  std::size_t size = last - first + 1;
  for (std::size_t k = 1; k < size; ++k) {
    std::size_t off = at - first;
    std::size_t i = first + (previous ? (off + size - k) % size : (off + k) % size);
    if (Usable(all[i])) return all[i];
  }
  return ctl;
}

// TRUE means the message was used up or dispatched here, so the caller must not dispatch it again.
BOOL IsDialogMessage(HWND dlg, MSG* m) {
  if (!m || !dlg || (m->hwnd != dlg && !IsChild(dlg, m->hwnd))) return FALSE;
  LRESULT code = 0;
  bool key = m->message == WM_KEYDOWN || m->message == WM_CHAR || m->message == WM_SYSCHAR;
  // The control sees the message itself, so its answer may differ from key to key.
  if (key && m->hwnd) code = SendMessage(m->hwnd, WM_GETDLGCODE, m->wParam, reinterpret_cast<LPARAM>(m));
  bool wants_all = (code & DLGC_WANTMESSAGE) != 0;
  if (m->message == WM_KEYDOWN && !wants_all) {
    bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (m->wParam) {
      case VK_TAB:
        // Leaving the switch sends the key on to the control through the normal dispatch below.
        if (code & DLGC_WANTTAB) break;
        if (HWND next = GetNextDlgTabItem(dlg, GetFocus(), shift)) FocusDialogControl(dlg, next, true);
        return TRUE;
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN: {
        if (code & DLGC_WANTARROWS) break;
        HWND focus = GetFocus();
        if (!focus || !IsChild(dlg, focus)) break;
        HWND next = GetNextDlgGroupItem(dlg, focus, m->wParam == VK_LEFT || m->wParam == VK_UP);
        if (next && next != focus) {
          FocusDialogControl(dlg, next, true);
          LRESULT nc = SendMessage(next, WM_GETDLGCODE, 0, 0);
          // Only automatic radio buttons are clicked, so the check mark follows the arrows; other
          // controls just get the focus.
          if ((nc & DLGC_RADIOBUTTON) && (GetWindowLongPtr(next, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
            SendMessage(next, BM_CLICK, 0, 0);
        }
        return TRUE;
      }
      case VK_RETURN: {
        HWND target = nullptr;
        int id = 0;
        // A focused push button takes Enter itself, default or not.
        if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
          target = m->hwnd;
          id = GetDlgCtrlID(target);
        } else {
          LRESULT def = SendMessage(dlg, DM_GETDEFID, 0, 0);
          id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
          target = GetDlgItem(dlg, id);
        }
        // A disabled button blocks the command, but a missing one does not: WM_COMMAND then goes
        // out with a null control.
        if (target && !IsWindowEnabled(target)) {
          MessageBeep(0);
          return TRUE;
        }
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(target));
        return TRUE;
      }
      case VK_ESCAPE: {
        HWND cancel = GetDlgItem(dlg, IDCANCEL);
        if (cancel && !IsWindowEnabled(cancel)) {
          MessageBeep(0);
          return TRUE;
        }
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return TRUE;
      }
    }
  }
  if (m->message == WM_SYSCHAR && Mnemonic(dlg, static_cast<char32_t>(m->wParam))) return TRUE;
  // A plain character works as a mnemonic only if the control takes no typing; space and control
  // characters are left out.
  if (m->message == WM_CHAR && !(code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) && m->wParam > 0x20 &&
      Mnemonic(dlg, static_cast<char32_t>(m->wParam)))
    return TRUE;
  TranslateMessage(m);
  DispatchMessage(m);
  return TRUE;
}

}  // namespace plat
