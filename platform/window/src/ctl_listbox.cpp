// The list box control (single, multiple and extended selection, sorted,
// owner-drawn fixed and variable), and the drop-down list of the combo box
// (class "ComboLBox"), which is a list box that reports to its combo box.
#include <algorithm>
#include <cstring>
#include <vector>
#include "controls.h"
#include "drawing.h"

namespace plat::win {
namespace {

// In a list without strings, text stays empty and data is the item's whole content.
struct LbItem {
  std::string text;
  ULONG_PTR data = 0;
  bool sel = false;
  int height = 0;  // owner-drawn variable items
};

struct ListData {
  HFONT font = nullptr;
  std::vector<LbItem> items;
  // The caret is where the keyboard acts and the anchor is the fixed end of an extended selection;
  // neither says what is selected, which each item's sel does. Both are -1 when there is none.
  int caret = -1;
  int anchor = -1;
  // First item shown. UpdateScroll pulls it back into range after the items, heights or window
  // size change.
  int top = 0;
  int item_height = 0;
  int h_extent = 0, h_offset = 0;
  bool redraw = true;
  // Needed by PaintItem and Paint, which draw the focus rectangle only while it is set.
  bool focused = false;
  bool tracking = false;  // the left button is held on the list
  // Drop-down list of a combo box.
  HWND combo = nullptr;
  bool dropped = false;
  DWORD bars = 0;  // WS_VSCROLL / WS_HSCROLL as created: the bars the list may show
  bool drag_from_combo = false;  // the press that dropped the list is still held
  // Letters typed so far and when the last one came; TypeAhead starts afresh after a pause.
  std::string typed;
  std::uint64_t typed_at = 0;
};

DWORD Style(HWND h) { return StyleOf(h); }
bool OwnerDraw(DWORD s) { return (s & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
bool Variable(DWORD s) { return (s & LBS_OWNERDRAWVARIABLE) != 0; }
bool HasStrings(DWORD s) { return !OwnerDraw(s) || (s & LBS_HASSTRINGS); }
bool Multiple(DWORD s) { return (s & LBS_MULTIPLESEL) != 0; }
bool Extended(DWORD s) { return (s & LBS_EXTENDEDSEL) != 0; }
bool AnyMulti(DWORD s) { return (s & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
int Count(const ListData& d) { return static_cast<int>(d.items.size()); }
bool Valid(const ListData& d, WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<int>(i) < Count(d); }

// At least one pixel, so a zero height from the owner cannot make a division by zero or rows that
// take no space.
int HeightOf(HWND h, const ListData& d, int i) {
  if (Variable(Style(h)) && i >= 0 && i < Count(d)) return std::max(1, d.items[static_cast<std::size_t>(i)].height);
  return std::max(1, d.item_height);
}

int ClientHeight(HWND h) {
  RECT rc;
  GetClientRect(h, &rc);
  return rc.bottom;
}

// Items that fit wholly from `from` down (at least one).
int FitsFrom(HWND h, const ListData& d, int from) {
  int room = ClientHeight(h), n = 0;
  for (int i = from; i < Count(d); ++i) {
    room -= HeightOf(h, d, i);
    if (room < 0) break;
    ++n;
  }
  // With no items to walk, as in an empty list, the page is estimated from the common height.
  if (from >= Count(d)) n = room / std::max(1, d.item_height);
  return std::max(1, n);
}

// The highest top index that still fills the list.
int MaxTop(HWND h, const ListData& d) {
  int room = ClientHeight(h);
  int i = Count(d);
  while (i > 0 && room - HeightOf(h, d, i - 1) >= 0) {
    room -= HeightOf(h, d, i - 1);
    --i;
  }
  return std::max(0, std::min(i, Count(d) - 1));
}

// Measured from the top item, so an item scrolled off above gets a negative y. The width reaches
// to the horizontal extent when that is wider than the client area.
RECT ItemRect(HWND h, const ListData& d, int i) {
  RECT rc;
  GetClientRect(h, &rc);
  int y = 0;
  if (i >= d.top)
    for (int k = d.top; k < i; ++k) y += HeightOf(h, d, k);
  else
    for (int k = i; k < d.top; ++k) y -= HeightOf(h, d, k);
  return RECT{0, y, std::max<LONG>(rc.right, d.h_extent), y + HeightOf(h, d, i)};
}

// The item at a client point: nearest when the point is above or below.
int ItemAt(HWND h, const ListData& d, POINT p, bool* outside = nullptr) {
  RECT rc;
  GetClientRect(h, &rc);
  if (outside) *outside = !PtInRect(&rc, p);
  if (d.items.empty()) return -1;
  // One item above the top, so that selecting it while the pointer is held above the list scrolls
  // up by one row.
  if (p.y < 0) return std::max(0, d.top - 1);
  int y = 0;
  // The walk does not stop at the client's bottom: a point below the window finds the hidden item
  // that would lie there, which lets a held button scroll downwards.
  for (int i = d.top; i < Count(d); ++i) {
    y += HeightOf(h, d, i);
    if (p.y < y) return i;
  }
  // Empty space under the last item also counts as outside, though the point is within the client
  // area.
  if (outside) *outside = true;
  return Count(d) - 1;
}

void Redraw(HWND h, const ListData& d) {
  if (d.redraw) InvalidateRect(h, nullptr, TRUE);
}

// Clamps the scroll positions and tells the bars. It does nothing while redrawing is off, so
// filling a long list does not recompute the bars for each item; WM_SETREDRAW calls it once at the
// end.
void UpdateScroll(HWND h, ListData& d) {
  if (!d.redraw) return;
  DWORD s = d.bars | (Style(h) & LBS_DISABLENOSCROLL);
  d.top = std::clamp(d.top, 0, MaxTop(h, d));
  if (s & WS_VSCROLL) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | ((s & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0);
    si.nMin = 0;
    si.nMax = std::max(0, Count(d) - 1);
    si.nPage = static_cast<UINT>(FitsFrom(h, d, d.top));
    // When all the items fit, the page must cover the whole range, which makes the system hide the
    // bar or disable it. Otherwise ten items with a page of 3 let the thumb reach 7, the same
    // limit as MaxTop.
    if (Count(d) <= static_cast<int>(si.nPage)) si.nPage = static_cast<UINT>(si.nMax + 1);
    si.nPos = d.top;
    SetScrollInfo(h, SB_VERT, &si, TRUE);
  }
  if (s & WS_HSCROLL) {
    RECT rc;
    GetClientRect(h, &rc);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | ((s & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0);
    si.nMax = std::max(0, d.h_extent - 1);
    si.nPage = static_cast<UINT>(std::max<LONG>(rc.right, 1));
    // The extent may have shrunk or the window grown, so the offset is brought back before it is
    // shown.
    d.h_offset = std::clamp(d.h_offset, 0, std::max(0, d.h_extent - static_cast<int>(rc.right)));
    si.nPos = d.h_offset;
    SetScrollInfo(h, SB_HORZ, &si, TRUE);
  }
}

void SetTop(HWND h, ListData& d, int top) {
  top = std::clamp(top, 0, MaxTop(h, d));
  if (top == d.top) return;
  d.top = top;
  UpdateScroll(h, d);
  Redraw(h, d);
}

void EnsureVisible(HWND h, ListData& d, int i) {
  if (!Valid(d, static_cast<WPARAM>(i))) return;
  if (i < d.top) {
    SetTop(h, d, i);
    return;
  }
  // Moves the top down only as far as needed, so the item ends up as the last whole row. With 3
  // rows visible, top 0 and item 5, the top becomes 3. Heights are measured anew at each step
  // because variable rows change how many fit.
  int top = d.top;
  while (top < i && i >= top + FitsFrom(h, d, top)) ++top;
  SetTop(h, d, top);
}

// Owner-draw messages go to the list's owner: the combo box's parent for a
// drop-down list, with the combo box as the control.
struct OwnerInfo {
  HWND to;
  UINT type;
  UINT id;
  HWND item;
};
OwnerInfo Owner(HWND h, const ListData& d) {
  if (d.combo) return {GetParent(d.combo), ODT_COMBOBOX, static_cast<UINT>(ControlId(d.combo)), d.combo};
  return {GetParent(h), ODT_LISTBOX, static_cast<UINT>(ControlId(h)), h};
}

void Notify(HWND h, const ListData& d, WORD code) {
  if (d.combo) return;  // the combo box says what its parent hears
  // Most notices need LBS_NOTIFY, while the out-of-space error is passed on regardless.
  if ((Style(h) & LBS_NOTIFY) || code == LBN_ERRSPACE) NotifyParent(h, code);
}

// Must run while the item is still in the list, because the message carries its data. Items with
// no data in a list that is not owner-drawn have nothing for the owner to free, so no message goes
// out.
void DeleteNote(HWND h, const ListData& d, int i) {
  const LbItem& it = d.items[static_cast<std::size_t>(i)];
  if (!it.data && !OwnerDraw(Style(h))) return;
  OwnerInfo o = Owner(h, d);
  if (!o.to) return;
  DELETEITEMSTRUCT di{o.type, o.id, static_cast<UINT>(i), o.item, it.data};
  SendMessage(o.to, WM_DELETEITEM, o.id, reinterpret_cast<LPARAM>(&di));
}

int MeasureVariable(HWND h, const ListData& d, int i, ULONG_PTR data) {
  OwnerInfo o = Owner(h, d);
  // The common height is filled in beforehand and remains the answer if there is no owner or it
  // leaves the field alone.
  MEASUREITEMSTRUCT mis{o.type, o.id, static_cast<UINT>(i), 0, static_cast<UINT>(d.item_height), data};
  if (o.to) SendMessage(o.to, WM_MEASUREITEM, o.id, reinterpret_cast<LPARAM>(&mis));
  return static_cast<int>(mis.itemHeight);
}

// Compares byte by byte through tolower, so "Ab" equals "aB" and a shorter text sorts before a
// longer one that starts with it. The cast to unsigned char is required, since tolower is
// undefined for negative values other than EOF.
int CompareText(const std::string& a, const std::string& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    int x = std::tolower(static_cast<unsigned char>(a[i])), y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// An empty prefix matches any text.
bool StartsWith(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  return CompareText(text.substr(0, prefix.size()), prefix) == 0;
}

// The meaning of lp depends on the style: a string to copy, or the item's value itself. Null makes
// an empty string.
LbItem MakeItem(HWND h, LPARAM lp) {
  LbItem it;
  if (HasStrings(Style(h))) {
    if (lp) it.text = reinterpret_cast<const char*>(lp);
  } else {
    it.data = static_cast<ULONG_PTR>(lp);
  }
  return it;
}

// Finds the first item that sorts after the new one, so equal items keep the order in which they
// were added. This relies on the list already being sorted.
int SortedPosition(HWND h, const ListData& d, const LbItem& it) {
  DWORD s = Style(h);
  for (int i = 0; i < Count(d); ++i) {
    const LbItem& o = d.items[static_cast<std::size_t>(i)];
    int c;
    if (HasStrings(s)) {
      c = CompareText(it.text, o.text);
    } else {
      OwnerInfo oi = Owner(h, d);
      // The new item has no index yet, so -1 stands in for it and the owner must compare by data.
      // Without an owner every comparison is equal and the item goes last.
      COMPAREITEMSTRUCT ci{oi.type, oi.id, oi.item, static_cast<UINT>(-1), it.data, static_cast<UINT>(i), o.data, 0};
      c = oi.to ? static_cast<int>(SendMessage(oi.to, WM_COMPAREITEM, oi.id, reinterpret_cast<LPARAM>(&ci))) : 0;
    }
    if (c < 0) return i;
  }
  return Count(d);
}

int Insert(HWND h, ListData& d, int at, LbItem it) {
  if (at < 0 || at > Count(d)) at = Count(d);
  // Measured before it joins the list, with the index it is about to get.
  if (Variable(Style(h))) it.height = MeasureVariable(h, d, at, it.data);
  d.items.insert(d.items.begin() + at, std::move(it));
  // Caret and anchor stay with the items they were on: a caret at 2 becomes 3 when something is
  // inserted at 2. A value of -1 is never moved.
  if (d.caret >= at) ++d.caret;
  if (d.anchor >= at) ++d.anchor;
  UpdateScroll(h, d);
  Redraw(h, d);
  return at;
}

int SelectedSingle(const ListData& d) {
  for (int i = 0; i < Count(d); ++i)
    if (d.items[static_cast<std::size_t>(i)].sel) return i;
  return -1;
}

// Single selection: selects i alone (-1: none). Answers whether it changed.
bool SelectOnly(HWND h, ListData& d, int i) {
  bool changed = false;
  for (int k = 0; k < Count(d); ++k) {
    bool want = k == i;
    if (d.items[static_cast<std::size_t>(k)].sel != want) {
      d.items[static_cast<std::size_t>(k)].sel = want;
      changed = true;
    }
  }
  // Clearing the selection with -1 leaves the caret in place, so the keyboard carries on from
  // there.
  if (i >= 0) {
    d.caret = i;
    EnsureVisible(h, d, i);
  }
  if (changed) Redraw(h, d);
  return changed;
}

// The ends may come in either order. Without keep_others, everything outside the range is
// deselected, which is how an extended selection shrinks again.
bool SelectRange(HWND h, ListData& d, int a, int b, bool keep_others) {
  if (a > b) std::swap(a, b);
  bool changed = false;
  for (int k = 0; k < Count(d); ++k) {
    bool want = (k >= a && k <= b) || (keep_others && d.items[static_cast<std::size_t>(k)].sel);
    if (d.items[static_cast<std::size_t>(k)].sel != want) {
      d.items[static_cast<std::size_t>(k)].sel = want;
      changed = true;
    }
  }
  if (changed) Redraw(h, d);
  return changed;
}

// Moves the caret as a key or a click does, with the selection rules of the
// list's style. Answers whether the selection changed.
bool MoveTo(HWND h, ListData& d, int i, bool shift, bool ctrl, bool toggle) {
  if (d.items.empty() || (Style(h) & LBS_NOSEL)) return false;
  i = std::clamp(i, 0, Count(d) - 1);
  DWORD s = Style(h);
  bool changed = false;
  if (Multiple(s)) {
    if (toggle) {
      d.items[static_cast<std::size_t>(i)].sel = !d.items[static_cast<std::size_t>(i)].sel;
      changed = true;
    }
  } else if (Extended(s)) {
    if (shift) {
      // The anchor is left as it is, so repeated shifted moves pivot on it: with the anchor at 2,
      // going to 5 selects 2 to 5, and going back to 3 leaves 2 to 3. Ctrl keeps what was selected
      // elsewhere.
      changed = SelectRange(h, d, d.anchor < 0 ? i : d.anchor, i, ctrl);
    } else if (ctrl) {
      if (toggle) {
        d.items[static_cast<std::size_t>(i)].sel = !d.items[static_cast<std::size_t>(i)].sel;
        changed = true;
      }
      // The next shifted move starts from here, even if nothing was toggled.
      d.anchor = i;
    } else {
      changed = SelectRange(h, d, i, i, false);
      d.anchor = i;
    }
  } else {
    changed = SelectOnly(h, d, i);
  }
  d.caret = i;
  EnsureVisible(h, d, i);
  Redraw(h, d);
  return changed;
}

void PaintItem(HWND h, ListData& d, HDC dc, int i, const RECT& r, bool enabled) {
  const LbItem& it = d.items[static_cast<std::size_t>(i)];
  DWORD s = Style(h);
  // A drop-down list shows no focus rectangle, since its combo box keeps the focus.
  bool focus = i == d.caret && d.focused && !d.combo;
  if (OwnerDraw(s)) {
    OwnerInfo o = Owner(h, d);
    UINT st = (it.sel ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
    DRAWITEMSTRUCT dis{o.type, o.id, static_cast<UINT>(i), ODA_DRAWENTIRE, st, o.item, dc, r, it.data};
    if (o.to) SendMessage(o.to, WM_DRAWITEM, o.id, reinterpret_cast<LPARAM>(&dis));
    return;
  }
  // Whatever text colour the colour request in Paint left in the device context is the normal one;
  // selection overrides it, and a disabled list overrides both.
  COLORREF text = GetTextColor(dc);
  if (it.sel) {
    FillSolid(dc, r, GetSysColor(COLOR_HIGHLIGHT));
    text = GetSysColor(COLOR_HIGHLIGHTTEXT);
  }
  if (!enabled) text = GetSysColor(COLOR_GRAYTEXT);
  SetBkMode(dc, TRANSPARENT);
  COLORREF old = SetTextColor(dc, text);
  // Only the text shifts with horizontal scrolling; the selection bar and the focus rectangle span
  // the visible width.
  RECT tr{r.left + 2 - d.h_offset, r.top, r.right, r.bottom};
  UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | ((s & LBS_USETABSTOPS) ? DT_EXPANDTABS : 0);
  DrawText(dc, it.text.c_str(), static_cast<int>(it.text.size()), &tr, fmt);
  SetTextColor(dc, old);
  if (focus) DrawFocusRect(dc, &r);
}

void Paint(HWND h, ListData& d, HDC dc) {
  RECT rc;
  GetClientRect(h, &rc);
  HBRUSH br;
  // The list's colours are asked of the combo box's parent, because that is the window which knows
  // the combo box; the default brush steps in if there is no parent or it gives none.
  if (d.combo) {
    HWND p = GetParent(d.combo);
    br = p ? reinterpret_cast<HBRUSH>(SendMessage(p, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)))
           : nullptr;
    if (!br) br = reinterpret_cast<HBRUSH>(DefaultControlColor(WM_CTLCOLORLISTBOX, dc));
  } else {
    br = ControlColor(h, dc, WM_CTLCOLORLISTBOX);
  }
  FillRect(dc, &rc, br);
  HGDIOBJ old = SelectObject(dc, FontOr(d.font));
  bool enabled = IsWindowEnabled(d.combo ? d.combo : h) != FALSE;
  int y = 0;
  // Starts at the top item and stops once a row would begin below the window, so long lists cost
  // no more than what shows.
  for (int i = d.top; i < Count(d) && y < rc.bottom; ++i) {
    int ih = HeightOf(h, d, i);
    RECT r{0, y, rc.right, y + ih};
    // Undoes the clip and whatever an owner-drawing parent changed before the next row is drawn.
    int save = SaveDC(dc);
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    PaintItem(h, d, dc, i, r, enabled);
    RestoreDC(dc, save);
    y += ih;
  }
  if (d.items.empty() && d.focused && !d.combo && !OwnerDraw(Style(h))) {
    RECT r{0, 0, rc.right, std::max(1, d.item_height)};
    DrawFocusRect(dc, &r);
  }
  SelectObject(dc, old);
}

void Scroll(HWND h, ListData& d, bool vertical, WORD code, int thumb) {
  if (vertical) {
    int page = FitsFrom(h, d, d.top);
    int top = d.top;
    switch (code) {
      case SB_LINEUP: --top; break;
      case SB_LINEDOWN: ++top; break;
      case SB_PAGEUP: top -= page; break;
      case SB_PAGEDOWN: top += page; break;
      case SB_TOP: top = 0; break;
      // One past the last item, but SetTop clamps it to the highest top that still fills the list.
      case SB_BOTTOM: top = Count(d); break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: top = thumb; break;
      // Codes such as the end of scrolling need no move.
      default: return;
    }
    SetTop(h, d, top);
    return;
  }
  RECT rc;
  GetClientRect(h, &rc);
  // One line sideways is an average character of the list's font, and never less than a pixel.
  int off = d.h_offset, line = std::max(1, AverageCharWidth(d.font));
  switch (code) {
    case SB_LINELEFT: off -= line; break;
    case SB_LINERIGHT: off += line; break;
    case SB_PAGELEFT: off -= rc.right; break;
    case SB_PAGERIGHT: off += rc.right; break;
    case SB_LEFT: off = 0; break;
    case SB_RIGHT: off = d.h_extent; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: off = thumb; break;
    default: return;
  }
  off = std::clamp(off, 0, std::max(0, d.h_extent - static_cast<int>(rc.right)));
  if (off != d.h_offset) {
    d.h_offset = off;
    UpdateScroll(h, d);
    Redraw(h, d);
  }
}

// Answers whether the selection changed, so the caller knows whether to send LBN_SELCHANGE.
bool KeyDown(HWND h, ListData& d, WPARAM vk) {
  DWORD s = Style(h);
  if ((s & LBS_WANTKEYBOARDINPUT) && !d.combo) {
    HWND p = GetParent(h);
    LRESULT r = p ? SendMessage(p, WM_VKEYTOITEM, MAKEWPARAM(static_cast<WORD>(vk), static_cast<WORD>(d.caret)),
                                reinterpret_cast<LPARAM>(h))
                  : -1;
    // The parent's answer decides: -2 means it dealt with the key itself, zero or more names the
    // item to go to, and -1 lets the list act as usual.
    if (r == -2) return false;
    if (r >= 0) return MoveTo(h, d, static_cast<int>(r), false, false, false);
  }
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  int at = d.caret < 0 ? 0 : d.caret;
  int page = FitsFrom(h, d, d.top);
  switch (vk) {
    // With no caret yet, the first arrow press lands on item 0 instead of stepping past it.
    case VK_UP: at -= d.caret < 0 ? 0 : 1; break;
    case VK_DOWN: at += d.caret < 0 ? 0 : 1; break;
    // A page step is one row short of the page, so one row remains as a landmark: with 3 rows
    // visible, a caret at 5 goes to 3.
    case VK_PRIOR: at -= page - 1; break;
    case VK_NEXT: at += page - 1; break;
    case VK_HOME: at = 0; break;
    case VK_END: at = Count(d) - 1; break;
    case VK_SPACE:
      // Space toggles in a multiple-selection list, and in an extended one together with Ctrl.
      if (Multiple(s) || (Extended(s) && ctrl)) return MoveTo(h, d, at, false, true, true);
      return false;
    default: return false;
  }
  return MoveTo(h, d, at, shift && Extended(s), ctrl && Extended(s), false);
}

bool TypeAhead(HWND h, ListData& d, char32_t ch) {
  if (!HasStrings(Style(h)) || ch < 0x20) return false;
  std::uint64_t now = GetTickCount64();
  // After more than a second without a letter, typing begins a new word.
  if (now - d.typed_at > 1000) d.typed.clear();
  d.typed_at = now;
  d.typed += EncodeUtf8(ch < 0x80 ? static_cast<char32_t>(std::tolower(static_cast<int>(ch))) : ch);
  // Repeating one letter steps through the items it starts.
  bool same = d.typed.size() > 1 && d.typed.find_first_not_of(d.typed[0]) == std::string::npos;
  // Take Alpha, Apple, Beta with the caret on Alpha. The first "a" searches from the next item and
  // finds Apple; a second "a" is reduced to one letter again and wraps round to Alpha.
  std::string want = same ? d.typed.substr(0, 1) : d.typed;
  // A longer word starts at the caret itself, so typing "ap" stays on Apple while it still
  // matches.
  int start = same || d.typed.size() == 1 ? d.caret + 1 : std::max(d.caret, 0);
  for (int k = 0; k < Count(d); ++k) {
    int i = (start + k) % Count(d);
    if (StartsWith(d.items[static_cast<std::size_t>(i)].text, want)) return MoveTo(h, d, i, false, false, false);
  }
  return false;
}

// The search begins after start and wraps, so the start item is looked at last and repeated calls
// step through the matches. A start of -1, or one out of range, begins at the first item.
int Find(HWND h, const ListData& d, int start, const char* text, bool exact) {
  if (d.items.empty()) return LB_ERR;
  std::string want = text ? text : "";
  bool strings = HasStrings(Style(h));
  int from = (start < 0 || start >= Count(d)) ? 0 : start + 1;
  for (int k = 0; k < Count(d); ++k) {
    int i = (from + k) % Count(d);
    const LbItem& it = d.items[static_cast<std::size_t>(i)];
    // Without strings the pointer's value is compared with the item data and is never read as
    // text.
    bool hit = strings ? (exact ? CompareText(it.text, want) == 0 : StartsWith(it.text, want))
                       : it.data == reinterpret_cast<ULONG_PTR>(text);
    if (hit) return i;
  }
  return LB_ERR;
}

void ToCombo(const ListData& d, ComboNote note, int item) {
  if (d.combo) SendMessage(d.combo, kListToCombo, note, item);
}

LRESULT Mouse(HWND h, ListData& d, UINT msg, WPARAM wp, LPARAM lp) {
  POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  bool outside = false;
  int i = ItemAt(h, d, p, &outside);
  DWORD s = Style(h);
  if (d.combo && d.dropped) {
    switch (msg) {
      case WM_MOUSEMOVE:
        // An open list follows the pointer without a button while it is inside; outside, it reacts
        // only during a held press, including the one that opened the list.
        if (!outside || d.drag_from_combo || (wp & MK_LBUTTON)) {
          if (outside) {
            // Held above or below the list: it scrolls toward the pointer.
            if (p.y < 0 || p.y >= ClientHeight(h)) {
              RECT rc;
              GetClientRect(h, &rc);
              // ItemAt named a row beyond the visible ones, and SelectOnly scrolls it into view.
              // Off to the side the selection stays as it was.
              if (p.x >= 0 && p.x < rc.right) SelectOnly(h, d, i);
            }
          } else {
            SelectOnly(h, d, i);
          }
        }
        return 0;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDOWN:
        if (outside) {
          // A press outside closes the list; one on the combo box itself
          // is left to the combo box (it toggles the list).
          RECT cr;
          POINT sp = p;
          ClientToScreen(h, &sp);
          GetWindowRect(d.combo, &cr);
          if (!PtInRect(&cr, sp)) ToCombo(d, kComboCancel, -1);
          else ToCombo(d, kComboCancel, -2);
        }
        return 0;
      case WM_LBUTTONUP:
        // A release outside chooses nothing and leaves the list open. That lets the press that
        // opened the list end on the combo box, after which the list is used by separate clicks.
        if (!outside && i >= 0) {
          ToCombo(d, kComboChosen, i);
        }
        d.drag_from_combo = false;
        return 0;
    }
    return 0;
  }
  switch (msg) {
    case WM_LBUTTONDOWN: {
      if (!d.combo) SetFocus(h);
      if (i < 0 || outside) return 0;
      bool shift = (wp & MK_SHIFT) != 0, ctrl = (wp & MK_CONTROL) != 0;
      // A multiple-selection list toggles on each plain click. An extended one follows Shift and
      // Ctrl, and a single one ignores both keys.
      bool changed = Multiple(s) ? MoveTo(h, d, i, false, false, true)
                                 : MoveTo(h, d, i, shift && Extended(s), ctrl && Extended(s), ctrl && Extended(s));
      if (Extended(s) && !shift) d.anchor = i;
      if (changed) Notify(h, d, LBN_SELCHANGE);
      d.tracking = true;
      // With the capture held, moves beyond the window still arrive, which the drag below needs to
      // scroll.
      SetCapture(h);
      return 0;
    }
    case WM_MOUSEMOVE:
      // Dragging extends from the anchor in an extended list and moves the one selection in a
      // single list. A multiple-selection list does not follow, as each row passed would need its
      // own toggle.
      if (d.tracking && !Multiple(s) && i >= 0) {
        if (p.y < 0) i = std::max(0, d.top - 1);
        bool changed = MoveTo(h, d, i, Extended(s), false, false);
        if (changed) Notify(h, d, LBN_SELCHANGE);
      }
      return 0;
    case WM_LBUTTONUP:
      if (d.tracking) {
        d.tracking = false;
        if (GetCapture() == h) ReleaseCapture();
      }
      return 0;
    case WM_LBUTTONDBLCLK:
      if (i >= 0 && !outside) {
        MoveTo(h, d, i, false, false, Multiple(s));
        Notify(h, d, LBN_DBLCLK);
      }
      return 0;
  }
  return 0;
}

// Handles the LB_ messages. The handled flag is set at the start and cleared only when no case
// matched, because zero is also a proper answer and cannot signal that.
LRESULT ListMessage(HWND h, ListData& d, UINT msg, WPARAM wp, LPARAM lp, bool* handled) {
  *handled = true;
  DWORD s = Style(h);
  // Signed, so that a caller's -1 can be recognised.
  auto index = static_cast<int>(wp);
  switch (msg) {
    case LB_ADDSTRING: {
      LbItem it = MakeItem(h, lp);
      // Only adding respects the sort style; LB_INSERTSTRING puts the item where it is told.
      int at = (s & LBS_SORT) ? SortedPosition(h, d, it) : Count(d);
      return Insert(h, d, at, std::move(it));
    }
    case LB_INSERTSTRING:
      if (index > Count(d)) return LB_ERR;
      return Insert(h, d, index < 0 ? Count(d) : index, MakeItem(h, lp));
    case LB_DELETESTRING:
      if (!Valid(d, wp)) return LB_ERR;
      DeleteNote(h, d, index);
      d.items.erase(d.items.begin() + index);
      if (d.caret >= Count(d)) d.caret = Count(d) - 1;
      if (d.anchor >= Count(d)) d.anchor = Count(d) - 1;
      UpdateScroll(h, d);
      Redraw(h, d);
      return Count(d);
    case LB_RESETCONTENT:
      // All the notices go out before anything is cleared, while the indices and data they name
      // still hold.
      for (int i = 0; i < Count(d); ++i) DeleteNote(h, d, i);
      d.items.clear();
      d.caret = d.anchor = -1;
      d.top = 0;
      UpdateScroll(h, d);
      Redraw(h, d);
      return 0;
    case LB_SETCURSEL:
      if (AnyMulti(s)) return LB_ERR;
      if (index < 0 || index >= Count(d)) {
        // An index of -1 is the usual way to clear the selection, and LB_ERR is the answer even
        // then.
        SelectOnly(h, d, -1);
        return LB_ERR;
      }
      SelectOnly(h, d, index);
      return index;
    case LB_GETCURSEL:
      // With several items selected there is no single one to name, so the caret is reported.
      if (AnyMulti(s)) return d.caret;
      return SelectedSingle(d);
    case LB_GETSEL:
      if (!Valid(d, wp)) return LB_ERR;
      return d.items[wp].sel ? 1 : 0;
    case LB_SETSEL: {
      if (!AnyMulti(s)) return LB_ERR;
      int i = static_cast<int>(lp);
      // An index of -1 applies the state to all items and leaves the caret alone.
      if (i == -1) {
        for (auto& it : d.items) it.sel = wp != 0;
      } else {
        if (!Valid(d, static_cast<WPARAM>(i))) return LB_ERR;
        d.items[static_cast<std::size_t>(i)].sel = wp != 0;
        d.caret = i;
      }
      Redraw(h, d);
      return 0;
    }
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX: {
      if (!AnyMulti(s)) return LB_ERR;
      int a, b;
      bool select;
      if (msg == LB_SELITEMRANGE) {
        a = LOWORD(lp);
        b = HIWORD(lp);
        select = wp != 0;
      } else {
        a = static_cast<int>(wp);
        b = static_cast<int>(lp);
        // Decided before the ends are swapped, because their order is the instruction: 2 to 5
        // selects these items, 5 to 2 deselects them.
        select = a <= b;
      }
      if (a > b) std::swap(a, b);
      // Ends beyond the list are cut off rather than refused.
      for (int i = std::max(a, 0); i <= std::min(b, Count(d) - 1); ++i) d.items[static_cast<std::size_t>(i)].sel = select;
      Redraw(h, d);
      return 0;
    }
    case LB_GETSELCOUNT: {
      if (!AnyMulti(s)) return LB_ERR;
      return std::count_if(d.items.begin(), d.items.end(), [](const LbItem& it) { return it.sel; });
    }
    case LB_GETSELITEMS: {
      if (!AnyMulti(s)) return LB_ERR;
      auto* out = reinterpret_cast<int*>(lp);
      int n = 0;
      // Here wp is the room in the caller's array, and the count of indices written is returned.
      for (int i = 0; i < Count(d) && n < index; ++i)
        if (d.items[static_cast<std::size_t>(i)].sel) out[n++] = i;
      return n;
    }
    case LB_GETTEXT: {
      if (!Valid(d, wp)) return LB_ERR;
      const LbItem& it = d.items[wp];
      if (!HasStrings(s)) {
        // Without strings the item's value is copied out and its size answered in place of a text
        // length.
        if (lp) std::memcpy(reinterpret_cast<void*>(lp), &it.data, sizeof it.data);
        return sizeof it.data;
      }
      if (lp) {
        // The message carries no buffer size; the caller must have asked LB_GETTEXTLEN and allowed
        // one byte more for the terminator.
        std::memcpy(reinterpret_cast<char*>(lp), it.text.c_str(), it.text.size() + 1);
      }
      return static_cast<LRESULT>(it.text.size());
    }
    case LB_GETTEXTLEN:
      if (!Valid(d, wp)) return LB_ERR;
      return HasStrings(s) ? static_cast<LRESULT>(d.items[wp].text.size()) : static_cast<LRESULT>(sizeof(ULONG_PTR));
    case LB_GETCOUNT:
      return Count(d);
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return Find(h, d, index, reinterpret_cast<const char*>(lp), msg == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
      int i = Find(h, d, index, reinterpret_cast<const char*>(lp), false);
      if (i == LB_ERR) return LB_ERR;
      // A list with several selections only moves its caret to the match and selects nothing.
      if (AnyMulti(s)) {
        d.caret = i;
        EnsureVisible(h, d, i);
      } else {
        SelectOnly(h, d, i);
      }
      return i;
    }
    case LB_GETTOPINDEX:
      return d.top;
    case LB_SETTOPINDEX:
      // Zero is accepted for an empty list too, where it is the one possible top.
      if (index < 0 || (index >= Count(d) && index != 0)) return LB_ERR;
      SetTop(h, d, index);
      return 0;
    case LB_SETTABSTOPS:
      return TRUE;
    case LB_GETHORIZONTALEXTENT:
      return d.h_extent;
    case LB_SETHORIZONTALEXTENT:
      d.h_extent = std::max(0, index);
      UpdateScroll(h, d);
      Redraw(h, d);
      return 0;
    case LB_GETITEMRECT: {
      // An empty list answers for index 0, which gives the place and height a first item would
      // have.
      if (!Valid(d, wp) && !(index == 0 && d.items.empty())) return LB_ERR;
      auto* r = reinterpret_cast<RECT*>(lp);
      if (r) *r = ItemRect(h, d, index);
      return 0;
    }
    case LB_GETITEMDATA:
      if (!Valid(d, wp)) return LB_ERR;
      return static_cast<LRESULT>(d.items[wp].data);
    case LB_SETITEMDATA:
      if (!Valid(d, wp)) return LB_ERR;
      d.items[wp].data = static_cast<ULONG_PTR>(lp);
      return TRUE;
    case LB_SETANCHORINDEX:
      if (!Valid(d, wp)) return LB_ERR;
      d.anchor = index;
      return 0;
    case LB_GETANCHORINDEX:
      return d.anchor;
    case LB_SETCARETINDEX:
      if (!Valid(d, wp)) return LB_ERR;
      d.caret = index;
      EnsureVisible(h, d, index);
      Redraw(h, d);
      return 0;
    case LB_GETCARETINDEX:
      // A list with items reports the first one while no caret is set, the same place where the
      // first arrow key lands.
      return d.caret < 0 && !d.items.empty() ? 0 : d.caret;
    case LB_SETITEMHEIGHT: {
      int hh = static_cast<int>(LOWORD(lp));
      // Heights from 1 to 255 are accepted. A variable list sets one item's height; any other sets
      // the common height and does not look at wp.
      if (hh <= 0 || hh > 255) return LB_ERR;
      if (Variable(s)) {
        if (!Valid(d, wp)) return LB_ERR;
        d.items[wp].height = hh;
      } else {
        d.item_height = hh;
      }
      UpdateScroll(h, d);
      Redraw(h, d);
      return 0;
    }
    case LB_GETITEMHEIGHT:
      if (Variable(s) && Valid(d, wp)) return d.items[wp].height;
      return d.item_height;
    case LB_INITSTORAGE:
      d.items.reserve(d.items.size() + wp);
      return static_cast<LRESULT>(d.items.capacity());
    case LB_ITEMFROMPOINT: {
      bool outside = false;
      int i = ItemAt(h, d, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, &outside);
      if (i < 0) return MAKELONG(0xFFFF, 1);
      // The index goes in the low word and the outside flag in the high word; an empty list
      // answers 0xFFFF with the flag set.
      return MAKELONG(static_cast<WORD>(i), outside ? 1 : 0);
    }
  }
  *handled = false;
  return 0;
}

// Shared by both classes. Painting is tried first, then the LB_ messages, then the window messages
// below, and what is left goes to DefWindowProc.
LRESULT Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp, bool combo_list) {
  ListData* d = DataFor<ListData>(h, msg);
  switch (msg) {
    case WM_NCCREATE: {
      ListData* nd = d;
      const auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
      // The combo box passes its own window as the creation parameter. It is stored this early
      // because Owner and Notify decide by it, and WM_CREATE may already ask for a measurement.
      if (combo_list) nd->combo = static_cast<HWND>(cs->lpCreateParams);
      // Taken from the creation style, because hiding a bar can change the window's current style
      // and the list would then forget that it may show one.
      nd->bars = cs->style & (WS_VSCROLL | WS_HSCROLL);
      nd->item_height = LineHeight(nd->font);
      return DefWindowProc(h, msg, wp, lp);
    }
  }
  if (!d) return DefWindowProc(h, msg, wp, lp);
  LRESULT painted = 0;
  if (PaintMessage(h, msg, wp, [&](HDC dc) { Paint(h, *d, dc); }, &painted)) return painted;
  bool handled = false;
  LRESULT r = ListMessage(h, *d, msg, wp, lp, &handled);
  if (handled) return r;
  switch (msg) {
    case WM_CREATE:
      // A fixed owner-drawn list asks for its one row height here, with no real item behind the
      // request.
      if (Style(h) & LBS_OWNERDRAWFIXED) d->item_height = MeasureVariable(h, *d, 0, 0);
      UpdateScroll(h, *d);
      return 0;
    case WM_DESTROY:
      // Sent at WM_DESTROY, while the data and the owner's window can still be used.
      for (int i = 0; i < Count(*d); ++i) DeleteNote(h, *d, i);
      d->items.clear();
      return 0;
    case WM_NCPAINT: {
      LRESULT res = DefWindowProc(h, msg, wp, lp);
      PaintClientEdge(h);
      return res;
    }
    case WM_SIZE:
      UpdateScroll(h, *d);
      Redraw(h, *d);
      return 0;
    case WM_SETFONT:
      d->font = reinterpret_cast<HFONT>(wp);
      // An owner-drawn list keeps the height its owner gave.
      if (!OwnerDraw(Style(h))) d->item_height = LineHeight(d->font);
      UpdateScroll(h, *d);
      if (LOWORD(lp)) Redraw(h, *d);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(d->font);
    case WM_SETREDRAW:
      d->redraw = wp != 0;
      // Scroll bars and painting were held back while redrawing was off, so both are caught up at
      // once.
      if (d->redraw) {
        UpdateScroll(h, *d);
        Redraw(h, *d);
      }
      return 0;
    case WM_ENABLE:
      Redraw(h, *d);
      return 0;
    case WM_SETFOCUS:
      d->focused = true;
      Redraw(h, *d);
      Notify(h, *d, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      d->focused = false;
      Redraw(h, *d);
      Notify(h, *d, LBN_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE:
      // Without these flags a dialog would use the arrow keys to move between its controls.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
      // LBN_SELCHANGE is sent for keys, typing and the mouse, not for changes a program makes with
      // LB_ messages.
      if (KeyDown(h, *d, wp)) Notify(h, *d, LBN_SELCHANGE);
      return 0;
    case WM_CHAR:
      if (TypeAhead(h, *d, static_cast<char32_t>(wp))) Notify(h, *d, LBN_SELCHANGE);
      return 0;
    case WM_VSCROLL:
    case WM_HSCROLL: {
      int thumb = HIWORD(wp);
      if (LOWORD(wp) == SB_THUMBTRACK || LOWORD(wp) == SB_THUMBPOSITION) {
        // The message has just 16 bits for the thumb position, so 70000 would arrive as 4464. The
        // full value is read from the scroll bar, with the short one as a fallback.
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_TRACKPOS;
        if (GetScrollInfo(h, msg == WM_VSCROLL ? SB_VERT : SB_HORZ, &si)) thumb = si.nTrackPos;
      }
      Scroll(h, *d, msg == WM_VSCROLL, LOWORD(wp), thumb);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      int notches = GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA;
      // Three rows for each notch; turning the wheel away from the user gives a positive value and
      // moves up, so two notches take the top from 10 to 4.
      SetTop(h, *d, d->top - 3 * notches);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_RBUTTONDOWN:
      // A right press matters only to an open drop-down list, where one outside closes it;
      // elsewhere the default handling gets it.
      if (msg == WM_RBUTTONDOWN && !(d->combo && d->dropped)) break;
      return Mouse(h, *d, msg, wp, lp);
    case WM_CAPTURECHANGED:
      d->tracking = false;
      // An open drop-down list learns of presses elsewhere through the capture, so losing it to
      // another window closes the list.
      if (d->combo && d->dropped && reinterpret_cast<HWND>(lp) != h) ToCombo(*d, kComboCancel, -1);
      return 0;
    case WM_MOUSEACTIVATE:
      // A click on the drop-down list must not take activation away from the window that holds the
      // combo box.
      if (d->combo) return MA_NOACTIVATE;
      break;
    case kComboToList:
      d->dropped = wp != 0;
      // Set only when the list opens with the button still down, so that dragging straight from
      // the combo box into the list can choose an item.
      d->drag_from_combo = wp && lp;
      return 0;
    case kListToCombo:
      return 0;
  }
  return DefWindowProc(h, msg, wp, lp);
}

}  // namespace

LRESULT ListBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return Proc(h, msg, wp, lp, false); }
LRESULT ComboLBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return Proc(h, msg, wp, lp, true); }

}  // namespace plat::win
