// The tree view's mouse and keys, type-ahead, and the label editor.
#include <algorithm>
#include "dragdetect.h"
#include "plat/text.h"
#include "treeview.h"

namespace plat::win::tv {
namespace {

// Turns presses, keys, typed characters and wheel steps into selection, expansion and scrolling of
// the tree, and runs the label editor. Notices run the owner's code, which may delete items or
// destroy the control, so handlers ask IsWindow and Valid again after them. A click on the label
// already selected arms a timer; when it fires, EditLabel puts a subclassed edit control over the
// label. Return or Escape in that control posts kTreeEndEdit to the tree, and EndEdit reports the
// text to the owner and takes the control down.
constexpr const char* kTreeOfEdit = "QmzTreeOfLabelEdit";
constexpr const char* kEditBase = "QmzLabelEditBase";

// With full-row selection the indent and the space right of the label count as the item too, but
// TVS_HASLINES turns that off.
bool OnItem(HWND h, UINT flags) {
  if (flags & TVHT_ONITEM) return true;
  DWORD s = StyleOf(h);
  return (s & TVS_FULLROWSELECT) && !(s & TVS_HASLINES) && (flags & (TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT));
}

LRESULT EditSubclass(HWND e, UINT msg, WPARAM wp, LPARAM lp) {
  auto tree = reinterpret_cast<HWND>(GetProp(e, kTreeOfEdit));
  auto base = reinterpret_cast<WNDPROC>(GetProp(e, kEditBase));
  // The base property is missing for a moment while EditLabel installs this procedure, and again
  // after WM_NCDESTROY has removed it.
  if (!base) return DefWindowProc(e, msg, wp, lp);
  Data* d = tree ? DataOfTree(tree) : nullptr;
  // EndEdit clears d->edit before it destroys the control, so from then on the control behaves as
  // a plain edit.
  if (!d || d->edit != e) return CallWindowProc(base, e, msg, wp, lp);
  switch (msg) {
    // Keeps a dialog from taking Return and Escape for its default and cancel buttons.
    case WM_GETDLGCODE: return CallWindowProc(base, e, msg, wp, lp) | DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
      if (wp == VK_RETURN || wp == VK_ESCAPE) {
        // Posted, not called: ending the edit destroys this window, which must not happen while
        // its own procedure is running. The last argument is 1 for Escape and 0 for Return.
        PostMessage(tree, kTreeEndEdit, TRUE, wp == VK_ESCAPE);
        return 0;
      }
      break;
    case WM_CHAR:
      // The key press is already dealt with, so the character made from it must not reach the
      // edit.
      if (wp == '\r' || wp == 27) return 0;
      break;
    case WM_NCDESTROY:
      RemoveProp(e, kTreeOfEdit);
      RemoveProp(e, kEditBase);
      break;
  }
  return CallWindowProc(base, e, msg, wp, lp);
}

Item* RowItem(Data& d, int row) {
  const auto& rows = Rows(d);
  if (rows.empty()) return nullptr;
  // Clamping lets callers step past the ends: -1 gives the first row, and a row behind the last
  // gives the last.
  row = std::clamp(row, 0, static_cast<int>(rows.size()) - 1);
  return rows[static_cast<std::size_t>(row)];
}

void ExpandAll(HWND h, Data& d, Item* it) {
  if (!Valid(d, it)) return;
  Expand(h, d, it, TVE_EXPAND, TVC_BYKEYBOARD);
  // The children are listed before the recursion, so a change to the sibling links can't derail
  // the walk; one that is gone by its turn fails the Valid test on entry.
  std::vector<Item*> kids;
  for (Item* c = it->first; c; c = c->next) kids.push_back(c);
  for (Item* c : kids) ExpandAll(h, d, c);
}

}  // namespace

void ButtonDown(HWND h, Data& d, UINT msg, WPARAM, POINT p) {
  bool right = msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK;
  bool dbl = msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK;
  if (d.edit) EndEdit(h, d, false);
  if (GetFocus() != h) SetFocus(h);
  if (!IsWindow(h)) return;
  UINT flags = 0;
  Item* it = HitTest(h, d, p, &flags);
  // Tested before the double click, so two quick presses on the button toggle twice.
  if (!right && it && (flags & TVHT_ONITEMBUTTON)) {
    Expand(h, d, it, TVE_TOGGLE, TVC_BYMOUSE);
    return;
  }
  bool on = it && OnItem(h, flags);
  if (dbl) {
    // The first click of the pair may have armed the label edit; without this the editor would
    // open after the double click.
    KillTimer(h, kEditTimer);
    d.edit_pending = nullptr;
    LRESULT r = SendSimpleNotify(h, right ? NM_RDBLCLK : NM_DBLCLK);
    if (!right && on && !r && IsWindow(h) && Valid(d, it)) Expand(h, d, it, TVE_TOGGLE, TVC_BYMOUSE);
    return;
  }
  // Must be read before Select below, which would make the clicked item the caret and let a first
  // click start an edit.
  bool was_selected = on && it == d.caret;
  // A right press shows its item drop-highlighted until it is decided.
  Item* old_drop = d.drop;
  if (right && on) SetDropHighlight(h, d, it);
  POINT screen = p;
  ClientToScreen(h, &screen);
  bool dragged = WaitForDrag(h, screen, right ? WM_RBUTTONUP : WM_LBUTTONUP);
  if (!IsWindow(h)) return;
  if (right && on) SetDropHighlight(h, d, Valid(d, old_drop) ? old_drop : nullptr);
  if (dragged) {
    // TVS_DISABLEDRAGDROP only drops the notice: a press that became a drag still ends without a
    // click or a selection.
    if (on && Valid(d, it) && !(StyleOf(h) & TVS_DISABLEDRAGDROP))
      Note(h, right ? TVN_BEGINRDRAG : TVN_BEGINDRAG, TVC_BYMOUSE, nullptr, it, p);
    return;
  }
  // NM_CLICK comes before the selection changes, as the owner expects.
  LRESULT r = SendSimpleNotify(h, right ? NM_RCLICK : NM_CLICK);
  if (!IsWindow(h)) return;
  if (right) {
    // A right click leaves the selection alone. The casts keep the low 16 bits, so a screen x of
    // -5 travels as 0xFFFB.
    if (!r)
      SendMessage(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h),
                  MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
    return;
  }
  if (r || !on || !Valid(d, it)) return;
  Select(h, d, it, TVC_BYMOUSE);
  if (was_selected && (StyleOf(h) & TVS_EDITLABELS) && (flags & TVHT_ONITEMLABEL) && Valid(d, it)) {
    d.edit_pending = it;
    // Waits out the double-click time so that a second press can still cancel the edit.
    SetTimer(h, kEditTimer, GetDoubleClickTime(), nullptr);
  }
}

void EditTimer(HWND h, Data& d) {
  // Window timers repeat until killed, and this one is wanted once.
  KillTimer(h, kEditTimer);
  Item* it = d.edit_pending;
  d.edit_pending = nullptr;
  // Selection or focus may have moved while the timer ran; the edit is then dropped.
  if (Valid(d, it) && it == d.caret && GetFocus() == h) EditLabel(h, d, it);
}

bool KeyDown(HWND h, Data& d, WPARAM vk) {
  NMTVKEYDOWN nk{};
  nk.wVKey = static_cast<WORD>(vk);
  SendNotify(h, TVN_KEYDOWN, &nk.hdr);
  if (!IsWindow(h)) return true;
  const auto& rows = Rows(d);
  // In an empty tree only Up and Down count as handled.
  if (rows.empty()) return vk == VK_UP || vk == VK_DOWN;
  Item* cur = Valid(d, d.caret) ? d.caret : nullptr;
  int row = cur ? RowOf(d, cur) : -1;
  int page = std::max(1, VisibleCount(h, d));
  Item* target = nullptr;
  switch (vk) {
    case VK_UP: target = RowItem(d, row < 0 ? 0 : row - 1); break;
    case VK_DOWN: target = RowItem(d, row < 0 ? 0 : row + 1); break;
    case VK_HOME: target = RowItem(d, 0); break;
    case VK_END: target = RowItem(d, static_cast<int>(rows.size()) - 1); break;
    // A page step keeps one row of overlap: with 10 rows visible, Page Down goes from row 3 to 12,
    // and Page Up from row 3 asks for -6 and is clamped to 0. Without a visible caret, row is -1
    // and the first row is taken.
    case VK_PRIOR: target = RowItem(d, row < 0 ? 0 : row - (page - 1)); break;
    case VK_NEXT: target = RowItem(d, row < 0 ? 0 : row + (page - 1)); break;
    case VK_LEFT:
      if (!cur) return true;
      if (cur->state & TVIS_EXPANDED) {
        Expand(h, d, cur, TVE_COLLAPSE, TVC_BYKEYBOARD);
        return true;
      }
      // The parent of a level 0 item is the hidden root, which must not be selected.
      target = cur->parent != &d.root ? cur->parent : nullptr;
      break;
    case VK_RIGHT:
      if (!cur || !HasChildren(h, d, cur)) return true;
      if (!(cur->state & TVIS_EXPANDED)) {
        Expand(h, d, cur, TVE_EXPAND, TVC_BYKEYBOARD);
        return true;
      }
      target = cur->first;
      break;
    case VK_ADD:
      if (cur) Expand(h, d, cur, TVE_EXPAND, TVC_BYKEYBOARD);
      return true;
    case VK_SUBTRACT:
      if (cur) Expand(h, d, cur, TVE_COLLAPSE, TVC_BYKEYBOARD);
      return true;
    case VK_MULTIPLY:
      if (cur) ExpandAll(h, d, cur);
      return true;
    case VK_F2:
      if (cur && (StyleOf(h) & TVS_EDITLABELS)) EditLabel(h, d, cur);
      return true;
    case VK_RETURN: SendSimpleNotify(h, NM_RETURN); return true;
    default: return false;
  }
  if (target && Valid(d, target)) Select(h, d, target, TVC_BYKEYBOARD);
  return true;
}

bool Char(HWND h, Data& d, char32_t ch) {
  // Plus, minus and star are left out of the search; KeyDown uses their keypad keys to expand and
  // collapse.
  if (ch < 0x20 || ch == 0x7F || ch == '+' || ch == '-' || ch == '*') return false;
  std::uint64_t now = GetTickCount64();
  if (now - d.typed_at > 1000) d.typed.clear();
  d.typed_at = now;
  d.typed += EncodeUtf8(ch);
  const auto& rows = Rows(d);
  if (rows.empty()) return true;
  int start = Valid(d, d.caret) ? RowOf(d, d.caret) : -1;
  // One letter repeated, as in "bbb", searches for "b" alone and so steps through the items that
  // begin with it.
  bool same = d.typed.size() > 1 && d.typed.find_first_not_of(d.typed[0]) == std::string::npos;
  std::string want = same ? d.typed.substr(0, 1) : d.typed;
  // A single or repeated letter starts behind the caret to move on; a longer prefix starts at the
  // caret, so "ba" can stay on an item that "b" already found.
  int from = (same || d.typed.size() == 1) ? start + 1 : std::max(start, 0);
  int n = static_cast<int>(rows.size());
  for (int k = 0; k < n; ++k) {
    // Wraps round: with 5 rows and the caret on row 4, the search starts at 5 % 5 = 0 and reaches
    // the caret last.
    Item* it = rows[static_cast<std::size_t>((from + k) % n)];
    std::string t = TextOf(h, d, it);
    if (t.size() >= want.size() && CompareNoCase(t.substr(0, want.size()), want) == 0) {
      Select(h, d, it, TVC_BYKEYBOARD);
      break;
    }
  }
  return true;
}

void Wheel(HWND h, Data& d, int delta) {
  UINT lines = 3;
  SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  if (lines == 0) return;
  // The "one page per notch" setting is a huge number, so a value over 100 is taken as a page.
  if (lines > 100) lines = static_cast<UINT>(std::max(1, VisibleCount(h, d)));
  d.wheel_rest += delta;
  int rows = d.wheel_rest * static_cast<int>(lines) / WHEEL_DELTA;
  if (rows == 0) return;
  // Keeps the part of the turn not yet scrolled. With 3 lines, a delta of 30 gives 90 / 120 = 0
  // rows; a second makes 180 / 120 = 1 row, uses up 40 and leaves 20.
  d.wheel_rest -= rows * WHEEL_DELTA / static_cast<int>(lines);
  SetTop(h, d, d.top - rows);
}

HWND EditLabel(HWND h, Data& d, Item* it) {
  if (d.edit) EndEdit(h, d, false);
  if (!Valid(d, it)) return nullptr;
  EnsureItemVisible(h, d, it);
  if (!Valid(d, it)) return nullptr;
  std::string text = TextOf(h, d, it);
  // The owner gets a writable copy; the edit control starts from text, so changes made to buf are
  // not seen.
  std::string buf = text;
  NMTVDISPINFO di{};
  di.item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM | TVIF_STATE;
  di.item.hItem = it;
  di.item.state = it->state;
  di.item.lParam = it->param;
  di.item.pszText = buf.data();
  di.item.cchTextMax = static_cast<int>(buf.size()) + 1;
  if (SendNotify(h, TVN_BEGINLABELEDIT, &di.hdr) || !Valid(d, it) || !IsWindow(h)) return nullptr;
  // Waiting scroll bar changes are applied first, as they can alter the area in which the label is
  // measured.
  if (d.bars_stale) UpdateBars(h, d);
  RECT label;
  if (!ItemRect(h, d, it, true, &label)) return nullptr;
  RECT rc;
  GetClientRect(h, &rc);
  int w = std::max<int>(label.right - label.left + 40, 100);
  // Cut at the right edge, but not below 40: a label 30 wide asks for 100, and starting at 250 in
  // a client width of 300 it gets 50.
  w = std::min<int>(w, std::max<int>(rc.right - label.left, 40));
  HWND e = CreateWindowEx(0, WC_EDIT, text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, label.left,
                          label.top, w, label.bottom - label.top, h, nullptr, nullptr, nullptr);
  if (!e) return nullptr;
  SendMessage(e, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(d, it)), FALSE);
  SetProp(e, kTreeOfEdit, reinterpret_cast<HANDLE>(h));
  d.edit_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(e, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditSubclass)));
  // The old procedure is known only once the new one is in place, so this property comes after the
  // swap.
  SetProp(e, kEditBase, reinterpret_cast<HANDLE>(d.edit_proc));
  d.edit = e;
  d.editing = it;
  SendMessage(e, EM_SETSEL, 0, -1);
  SetFocus(e);
  return e;
}

void EndEdit(HWND h, Data& d, bool cancel) {
  if (!d.edit) return;
  HWND e = d.edit;
  Item* it = d.editing;
  // Cleared before the notices and DestroyWindow, so a call that comes back in here meanwhile
  // returns at once.
  d.edit = nullptr;
  d.editing = nullptr;
  std::string text = GetWindowTextString(e);
  bool had_focus = GetFocus() == e;
  // If the item was deleted during the edit, no notice is sent and the control is just removed.
  if (Valid(d, it)) {
    std::string buf = text;
    NMTVDISPINFO di{};
    di.item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM;
    di.item.hItem = it;
    di.item.lParam = it->param;
    // A null text tells the owner that the edit was cancelled.
    di.item.pszText = cancel ? nullptr : buf.data();
    di.item.cchTextMax = cancel ? 0 : static_cast<int>(buf.size()) + 1;
    LRESULT take = SendNotify(h, TVN_ENDLABELEDIT, &di.hdr);
    if (take && !cancel && IsWindow(h) && Valid(d, it)) {
      // For a callback item the owner holds the text, so it is handed over and not stored in the
      // tree.
      if (it->text_callback) {
        SendNotify(h, TVN_SETDISPINFO, &di.hdr);
      } else {
        it->text = text;
        d.bars_stale = true;
        InvalidateItem(h, d, it);
      }
    }
  }
  if (IsWindow(e)) {
    // The edit goes without our subclass: its own procedure frees it.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtr(e, GWLP_WNDPROC)) == &EditSubclass)
      SetWindowLongPtr(e, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(d.edit_proc));
    RemoveProp(e, kTreeOfEdit);
    RemoveProp(e, kEditBase);
    DestroyWindow(e);
  }
  d.edit_proc = nullptr;
  // Focus returns to the tree only if the edit had it, so a window the user has moved to keeps it.
  if (had_focus && IsWindow(h)) SetFocus(h);
  if (IsWindow(h)) InvalidateRect(h, nullptr, TRUE);
}

}  // namespace plat::win::tv
