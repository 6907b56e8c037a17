// The list view's mouse and keys: selection by clicks and keys, the wait
// that tells a click from a drag, and the notices each of them sends.
#include <algorithm>
#include "dragdetect.h"
#include "listview.h"

namespace plat::win::lv {
namespace {

// The index may be -1 or out of date, so lParam is filled in only for an item the list holds, and
// stays 0 for owner data. ButtonDown uses the answer to a right click.
LRESULT SendActivate(HWND h, UINT code, int item, int sub, POINT p, WPARAM keys) {
  NMITEMACTIVATE nm{};
  nm.iItem = item;
  nm.iSubItem = sub;
  nm.ptAction = p;
  nm.uKeyFlags = static_cast<UINT>(keys & (MK_SHIFT | MK_CONTROL));
  Data* d = DataOfList(h);
  if (d && !OwnerData(h) && item >= 0 && item < static_cast<int>(d->items.size()))
    nm.lParam = d->items[static_cast<std::size_t>(item)].param;
  return SendNotify(h, code, &nm.hdr);
}

bool Selected(const Data& d, int i) { return (d.states[static_cast<std::size_t>(i)] & LVIS_SELECTED) != 0; }

void SelectOnly(HWND h, Data& d, int i) {
  SelectRange(h, d, i, i, false);
  d.mark = i;
}

}  // namespace

void ButtonDown(HWND h, Data& d, UINT msg, WPARAM keys, POINT p) {
  bool right = msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK;
  bool dbl = msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK;
  if (GetFocus() != h) SetFocus(h);
  if (!IsWindow(h)) return;
  // The first test gives the row to select, the second the column for the notices. Without
  // LVS_EX_FULLROWSELECT a press in column 2 of a row gives item -1 but sub 2.
  LVHITTESTINFO hi{p, 0, -1, 0};
  int item = HitTest(h, d, &hi, false);
  LVHITTESTINFO shi{p, 0, -1, 0};
  HitTest(h, d, &shi, true);
  int sub = shi.iItem >= 0 ? shi.iSubItem : -1;
  bool single = StyleOf(h) & LVS_SINGLESEL;
  bool shift = keys & MK_SHIFT, ctrl = keys & MK_CONTROL;
  bool defer = false;
  if (item >= 0) {
    if (right) {
      // A right press on a selected row keeps the whole selection, so a menu can act on all of it.
      if (!Selected(d, item)) SelectOnly(h, d, item);
    } else if (!single && ctrl && !shift) {
      SetState(h, d, item, Selected(d, item) ? 0 : LVIS_SELECTED, LVIS_SELECTED);
      d.mark = item;
    } else if (!single && shift) {
      // The range runs from the mark, which may lie below the item: mark 7 and item 3 pass 7, 3.
      // With no mark the item is its own range.
      SelectRange(h, d, d.mark < 0 ? item : d.mark, item, ctrl);
    } else if (Selected(d, item) && d.selected > 1 && !dbl) {
      // A press on one of several selected items keeps them all, so that
      // they can be dragged together; a click without a drag selects it alone.
      defer = true;
    } else {
      SelectOnly(h, d, item);
    }
    SetFocusItem(h, d, item);
  }
  if (!IsWindow(h)) return;
  if (dbl) {
    SendActivate(h, right ? NM_RDBLCLK : NM_DBLCLK, item, sub, p, keys);
    if (!right && item >= 0 && IsWindow(h)) SendActivate(h, LVN_ITEMACTIVATE, item, sub, p, keys);
    return;
  }
  POINT screen = p;
  ClientToScreen(h, &screen);
  // A drag ends here with no click notice and without the deferred selection, so the rows stay
  // selected together.
  if (WaitForDrag(h, screen, right ? WM_RBUTTONUP : WM_LBUTTONUP)) {
    if (item >= 0) SendLvNotify(h, right ? LVN_BEGINRDRAG : LVN_BEGINDRAG, item, 0, p);
    return;
  }
  if (!IsWindow(h)) return;
  // The list may have changed during the wait, so the row is checked again.
  if (defer && ValidIndex(h, d, item)) SelectOnly(h, d, item);
  LRESULT r = SendActivate(h, right ? NM_RCLICK : NM_CLICK, item, sub, p, keys);
  // A nonzero answer to NM_RCLICK keeps the context menu from being asked for.
  if (right && !r && IsWindow(h))
    SendMessage(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h),
                MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
}

bool KeyDown(HWND h, Data& d, WPARAM vk) {
  NMLVKEYDOWN nk{};
  nk.wVKey = static_cast<WORD>(vk);
  SendNotify(h, LVN_KEYDOWN, &nk.hdr);
  if (!IsWindow(h)) return true;
  int n = Count(h, d);
  bool single = StyleOf(h) & LVS_SINGLESEL;
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  int cur = d.focus;
  int page = std::max(1, PerPage(h, d));
  int next = cur;
  switch (vk) {
    case VK_UP: next = cur < 0 ? 0 : cur - 1; break;
    case VK_DOWN: next = cur < 0 ? 0 : cur + 1; break;
    // With page 10 and top 20, focus 25 goes to 20, the first row shown; from 20 it goes to 11, so
    // the two pages share a row.
    case VK_PRIOR: next = cur < 0 ? 0 : (cur != d.top ? d.top : cur - page + 1); break;
    case VK_NEXT: {
      int bottom = d.top + page - 1;
      next = cur < 0 ? 0 : (cur != bottom ? bottom : cur + page - 1);
      break;
    }
    case VK_HOME: next = 0; break;
    case VK_END: next = n - 1; break;
    case VK_SPACE:
      if (cur < 0) return true;
      if (ctrl && !single) SetState(h, d, cur, Selected(d, cur) ? 0 : LVIS_SELECTED, LVIS_SELECTED);
      else if (!Selected(d, cur)) SelectOnly(h, d, cur);
      return true;
    case VK_RETURN:
      SendSimpleNotify(h, NM_RETURN);
      if (cur >= 0 && IsWindow(h)) SendActivate(h, LVN_ITEMACTIVATE, cur, 0, POINT{}, 0);
      return true;
    default: return false;
  }
  if (n == 0) return true;
  // An empty list has returned by now, as a clamp to 0..-1 is undefined.
  next = std::clamp(next, 0, n - 1);
  // Ctrl without Shift moves just the focus and leaves the selection; a single-selection list
  // ignores both keys.
  if (shift && !single) {
    SelectRange(h, d, d.mark < 0 ? next : d.mark, next, false);
  } else if (!(ctrl && !single)) {
    SelectOnly(h, d, next);
  }
  SetFocusItem(h, d, next);
  EnsureVisible(h, d, next, false);
  return true;
}

void Wheel(HWND h, Data& d, int delta) {
  UINT lines = 3;
  SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  if (lines == 0) return;
  if (lines > 100) lines = static_cast<UINT>(std::max(1, PerPage(h, d)));
  // Small turns add up until they make a row: with 3 lines, a delta of 30 gives 30 * 3 / 120 = 0
  // rows and is kept; the next makes 60, scrolls 1 row and leaves 60 - 40 = 20.
  d.wheel_rest += delta;
  int rows = d.wheel_rest * static_cast<int>(lines) / WHEEL_DELTA;
  if (rows == 0) return;
  d.wheel_rest -= rows * WHEEL_DELTA / static_cast<int>(lines);
  SetTop(h, d, d.top - rows);
}

}  // namespace plat::win::lv
