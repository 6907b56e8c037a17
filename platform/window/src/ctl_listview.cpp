// The list view: its messages, items, states and columns. The view
// (geometry, scrolling, painting) is listview_view.cpp, the mouse and the
// keys listview_input.cpp.
#include <algorithm>
#include <cstring>
#include <numeric>
#include "listview.h"
#include "plat/text.h"

namespace plat::win::lv {

// Keeps a report-style list control's items, selection, focus and columns, and turns LVM_ messages
// into calls that read or change them. ListViewProc at the end is the entry point: it fetches the
// window's Data and dispatches to the helpers above it. A normal list stores its cells in items;
// an owner-data list stores just a count and asks the parent for texts and images through Display.
// Both kinds keep a states array parallel to the items, and selected, focus and mark are derived
// from it or point into it, so code that changes the one must adjust the others. State changes go
// through Store, which does the book-keeping, usually by way of SetOne, which adds the notices and
// the repaint.
Data* DataOfList(HWND h) { return DataOf<Data>(h); }
bool OwnerData(HWND h) { return (StyleOf(h) & LVS_OWNERDATA) != 0; }
// Owner-data lists leave items empty, so their length comes from owner_count. In both modes this
// number must equal d.states.size(), because callers check an index against Count and then index
// states directly.
int Count(HWND h, const Data& d) { return OwnerData(h) ? d.owner_count : static_cast<int>(d.items.size()); }
bool ValidIndex(HWND h, const Data& d, int i) { return i >= 0 && i < Count(h, d); }

// Fills lParam from the stored item, so a notice about an item has to be sent while that item is
// still at this index. The parent's answer is returned; callers use it for vetoes.
LRESULT SendLvNotify(HWND h, UINT code, int item, int sub, POINT pt, UINT new_state, UINT old_state, UINT changed) {
  NMLISTVIEW nm{};
  nm.iItem = item;
  nm.iSubItem = sub;
  nm.uNewState = new_state;
  nm.uOldState = old_state;
  nm.uChanged = changed;
  nm.ptAction = pt;
  Data* d = DataOfList(h);
  // An owner-data list has no stored items to look up, and item -1 stands for the list as a whole;
  // in both cases lParam stays 0.
  if (d && !OwnerData(h) && item >= 0 && item < static_cast<int>(d->items.size()))
    nm.lParam = d->items[static_cast<std::size_t>(item)].param;
  return SendNotify(h, code, &nm.hdr);
}

namespace {

// Book-keeping of one item's state change (no notices, no painting).
void Store(Data& d, int i, UINT now) {
  UINT& s = d.states[static_cast<std::size_t>(i)];
  // Compares the old bit with the new one, so storing the same state twice leaves the count right.
  if ((s & LVIS_SELECTED) != (now & LVIS_SELECTED)) d.selected += (now & LVIS_SELECTED) ? 1 : -1;
  // At most one item may carry LVIS_FOCUSED, and d.focus must name it. Gaining the bit strips it
  // from the previous holder, silently; losing it sets d.focus to -1.
  if ((now & LVIS_FOCUSED) && !(s & LVIS_FOCUSED)) {
    if (d.focus >= 0 && d.focus != i && d.focus < static_cast<int>(d.states.size()))
      d.states[static_cast<std::size_t>(d.focus)] &= ~LVIS_FOCUSED;
    d.focus = i;
  } else if (!(now & LVIS_FOCUSED) && (s & LVIS_FOCUSED)) {
    d.focus = -1;
  }
  s = now;
}

// Changes one item with its full set of notices: LVN_ITEMCHANGING before, LVN_ITEMCHANGED after,
// then a repaint. The index must already be valid. Returns false only when the parent refuses.
bool SetOne(HWND h, Data& d, int i, UINT state, UINT mask) {
  UINT old = d.states[static_cast<std::size_t>(i)];
  // Bits outside the mask survive. With old = selected and focused, state 0 and mask
  // LVIS_SELECTED, the result is focused alone.
  UINT now = (old & ~mask) | (state & mask);
  // No change means no notices, which lets callers loop over whole ranges without flooding the
  // parent.
  if (now == old) return true;
  // A nonzero answer vetoes the change, but just for a normal list; an owner-data list sends the
  // notice and ignores the reply.
  if (SendLvNotify(h, LVN_ITEMCHANGING, i, 0, POINT{}, now, old, LVIF_STATE) && !OwnerData(h)) return false;
  // The previously focused item loses its focus with its own notice.
  if ((now & LVIS_FOCUSED) && d.focus >= 0 && d.focus != i && ValidIndex(h, d, d.focus)) {
    int f = d.focus;
    UINT fo = d.states[static_cast<std::size_t>(f)];
    // This also sets d.focus to -1, so the Store for the new item below finds no old holder left
    // to clear without a notice.
    Store(d, f, fo & ~LVIS_FOCUSED);
    SendLvNotify(h, LVN_ITEMCHANGED, f, 0, POINT{}, fo & ~LVIS_FOCUSED, fo, LVIF_STATE);
    InvalidateItem(h, d, f);
  }
  Store(d, i, now);
  SendLvNotify(h, LVN_ITEMCHANGED, i, 0, POINT{}, now, old, LVIF_STATE);
  InvalidateItem(h, d, i);
  return true;
}

}  // namespace

// Index -1 addresses the whole list; other negative indexes fail. In the whole-list case the
// result is true even if the parent vetoed some of the items.
bool SetState(HWND h, Data& d, int i, UINT state, UINT mask) {
  if (i >= 0) return ValidIndex(h, d, i) && SetOne(h, d, i, state, mask);
  if (i != -1) return false;
  if (OwnerData(h)) {
    // One notice for every item of an owner-data list.
    bool any = false;
    UINT applied = state & mask & ~LVIS_FOCUSED;  // only one item can have the focus
    for (int k = 0; k < Count(h, d); ++k) {
      UINT old = d.states[static_cast<std::size_t>(k)];
      // The focus bit is taken out of the mask as well as out of the value, so an item that has
      // the focus keeps it.
      UINT now = (old & ~(mask & ~LVIS_FOCUSED)) | applied;
      if (now != old) {
        Store(d, k, now);
        any = true;
      }
    }
    // The notice carries item -1 and the applied bits as the new state; the old state is given as
    // 0 because the items may have differed before.
    if (any) {
      SendLvNotify(h, LVN_ITEMCHANGED, -1, 0, POINT{}, applied, 0, LVIF_STATE);
      InvalidateRect(h, nullptr, TRUE);
    }
    return true;
  }
  // A normal list gets a separate pair of notices for each item that changes, and each can be
  // vetoed on its own.
  for (int k = 0; k < Count(h, d); ++k) SetOne(h, d, k, state, mask & ~LVIS_FOCUSED);
  return true;
}

// Takes the two ends in either order and clips them to the list: 7 to 2 in a list of 5 becomes 2
// to 4. A range wholly outside ends up with first > last and selects nothing, yet the other items
// are still deselected unless keep_others is set.
void SelectRange(HWND h, Data& d, int first, int last, bool keep_others) {
  if (first > last) std::swap(first, last);
  int n = Count(h, d);
  first = std::max(first, 0);
  last = std::min(last, n - 1);
  if (!OwnerData(h)) {
    for (int k = 0; k < n; ++k) {
      bool in = k >= first && k <= last;
      if (in) SetOne(h, d, k, LVIS_SELECTED, LVIS_SELECTED);
      else if (!keep_others) SetOne(h, d, k, 0, LVIS_SELECTED);
    }
    return;
  }
  // Owner data: what leaves the selection goes first (one notice for
  // every item), then the range with one LVN_ODSTATECHANGED.
  if (!keep_others) {
    // Looks for a selected item outside the range first, so the parent hears of a deselection only
    // when one really happens.
    bool outside = false;
    for (int k = 0; k < n && !outside; ++k)
      if ((d.states[static_cast<std::size_t>(k)] & LVIS_SELECTED) && (k < first || k > last)) outside = true;
    if (outside) {
      // Items inside the range are skipped here, so those already selected stay so and do not
      // count as changed below.
      for (int k = 0; k < n; ++k)
        if (k < first || k > last) Store(d, k, d.states[static_cast<std::size_t>(k)] & ~LVIS_SELECTED);
      SendLvNotify(h, LVN_ITEMCHANGED, -1, 0, POINT{}, 0, LVIS_SELECTED, LVIF_STATE);
      InvalidateRect(h, nullptr, TRUE);
    }
  }
  // Reached with an empty list or a range that lies outside it, after the deselection has been
  // done.
  if (first > last) return;
  bool changed = false;
  for (int k = first; k <= last; ++k)
    if (!(d.states[static_cast<std::size_t>(k)] & LVIS_SELECTED)) {
      Store(d, k, d.states[static_cast<std::size_t>(k)] | LVIS_SELECTED);
      changed = true;
    }
  if (!changed) return;
  // A single row is reported with an ordinary LVN_ITEMCHANGED; two or more rows share one
  // LVN_ODSTATECHANGED. The old state sent here is the new one minus the selected bit, which is
  // exact because this row was found unselected above.
  if (first == last) {
    SendLvNotify(h, LVN_ITEMCHANGED, first, 0, POINT{}, d.states[static_cast<std::size_t>(first)],
                 d.states[static_cast<std::size_t>(first)] & ~LVIS_SELECTED, LVIF_STATE);
  } else {
    NMLVODSTATECHANGE nm{};
    nm.iFrom = first;
    nm.iTo = last;
    nm.uNewState = LVIS_SELECTED;
    nm.uOldState = 0;
    SendNotify(h, LVN_ODSTATECHANGED, &nm.hdr);
  }
  InvalidateRows(h, d, first, last);
}

// Moves the focus without touching the selection; an invalid index is ignored and the present
// focus stays.
void SetFocusItem(HWND h, Data& d, int i) {
  if (ValidIndex(h, d, i)) SetOne(h, d, i, LVIS_FOCUSED, LVIS_FOCUSED);
}

// Yields what a cell should show. Stored values are copied out at once; what the parent supplies
// is gathered in ask and fetched with a single LVN_GETDISPINFO. Null outputs are skipped, and i
// must be valid because it indexes the arrays unchecked.
void Display(HWND h, Data& d, int i, int sub, std::string* text, int* image, UINT* state) {
  UINT ask = 0;
  bool owner = OwnerData(h);
  Item* it = owner ? nullptr : &d.items[static_cast<std::size_t>(i)];
  // s is null for an owner-data list and also for a cell that was never set, as an item's cells
  // grow only on demand. An unset cell shows empty text and no image.
  const SubItem* s = it && sub < static_cast<int>(it->subs.size()) ? &it->subs[static_cast<std::size_t>(sub)] : nullptr;
  if (text) {
    if (owner || (s && s->text_callback)) ask |= LVIF_TEXT;
    else *text = s ? s->text : std::string();
  }
  if (image) {
    if (owner || (s && s->image == I_IMAGECALLBACK)) ask |= LVIF_IMAGE;
    else *image = s ? s->image : I_IMAGENONE;
  }
  if (state) {
    *state = d.states[static_cast<std::size_t>(i)];
    // State callbacks concern the item as a whole, so they are asked for with the first subitem
    // only.
    if (d.callback_mask && sub == 0) ask |= LVIF_STATE;
  }
  if (!ask) return;
  char buf[1024];
  buf[0] = 0;
  NMLVDISPINFO di{};
  di.item.mask = ask;
  di.item.iItem = i;
  di.item.iSubItem = sub;
  di.item.pszText = buf;
  di.item.cchTextMax = sizeof buf;
  di.item.iImage = I_IMAGENONE;
  di.item.stateMask = d.callback_mask;
  di.item.lParam = it ? it->param : 0;
  SendNotify(h, LVN_GETDISPINFO, &di.hdr);
  if (ask & LVIF_TEXT) {
    // The parent may fill buf or point pszText at a string of its own, so the reply is read
    // through the pointer. A null or callback pointer counts as empty text.
    const char* t = di.item.pszText && di.item.pszText != LPSTR_TEXTCALLBACK ? di.item.pszText : "";
    // buf is measured with a bound in case the parent filled it without a terminator; a string of
    // the parent's own must be terminated.
    std::size_t n = t == buf ? strnlen(buf, sizeof buf) : std::strlen(t);
    text->assign(t, n);
  }
  if (ask & LVIF_IMAGE) *image = di.item.iImage;
  // Only bits in callback_mask come from the parent. With stored state 3, mask 4 and reply 5, the
  // result is 7: bit 4 is taken from the reply, the rest from the store.
  if (ask & LVIF_STATE) *state = (*state & ~d.callback_mask) | (di.item.state & d.callback_mask);
  // LVIF_DI_SETITEM asks the list to remember the answer. The text is then stored and its callback
  // flag cleared, so later calls for this cell no longer ask the parent. An owner-data list has
  // nowhere to keep it.
  if (it && (di.item.mask & LVIF_DI_SETITEM)) {
    if (it->subs.size() <= static_cast<std::size_t>(sub)) it->subs.resize(static_cast<std::size_t>(sub) + 1);
    SubItem& keep = it->subs[static_cast<std::size_t>(sub)];
    if (ask & LVIF_TEXT) {
      keep.text = *text;
      keep.text_callback = false;
    }
    if (ask & LVIF_IMAGE) keep.image = *image;
  }
}

namespace {

int Sub(const LVITEM& li) { return std::max(0, li.iSubItem); }

// Items at or after the new one move up by one, so the indexes follow: with the focus on 3,
// inserting at 3 gives 4, inserting at 4 leaves 3. A value of -1 is never moved because at is at
// least 0.
void AdjustAfterInsert(Data& d, int at) {
  if (d.focus >= at) ++d.focus;
  if (d.mark >= at) ++d.mark;
}

// Deleting the item itself drops the focus or mark to -1; deleting an earlier one shifts it down.
// With the mark on 5, deleting 2 gives 4.
void AdjustAfterDelete(Data& d, int at) {
  if (d.focus == at) d.focus = -1;
  else if (d.focus > at) --d.focus;
  if (d.mark == at) d.mark = -1;
  else if (d.mark > at) --d.mark;
}

// Writes the fields named in the mask into one cell, growing the cell list when needed. State is
// not handled here; callers pass it to Store or SetOne.
void SetFields(Item& it, const LVITEM& li) {
  std::size_t sub = static_cast<std::size_t>(Sub(li));
  if (it.subs.size() <= sub) it.subs.resize(sub + 1);
  SubItem& s = it.subs[sub];
  if (li.mask & LVIF_TEXT) {
    // A callback cell keeps an empty text and the flag. Giving it real text later clears the flag,
    // and a null pointer with LVIF_TEXT empties the cell.
    s.text_callback = li.pszText == LPSTR_TEXTCALLBACK;
    s.text = (li.pszText && !s.text_callback) ? li.pszText : "";
  }
  if (li.mask & LVIF_IMAGE) s.image = li.iImage;
  // The parameter and the indent belong to the item, not to a cell, so they are accepted with
  // subitem 0 only.
  if (sub == 0) {
    if (li.mask & LVIF_PARAM) it.param = li.lParam;
    if (li.mask & LVIF_INDENT) it.indent = li.iIndent;
  }
}

// Finds the first item that must come after the new text. Equal texts do not stop the scan, so a
// duplicate goes behind its equals: "b" into a, b, c lands at 2. The result fits only if the list
// is already in this order.
int SortedPlace(HWND h, const Data& d, const std::string& text) {
  bool desc = StyleOf(h) & LVS_SORTDESCENDING;
  for (int k = 0; k < static_cast<int>(d.items.size()); ++k) {
    const auto& subs = d.items[static_cast<std::size_t>(k)].subs;
    int c = CompareNoCase(text, subs.empty() ? std::string() : subs[0].text);
    if (desc ? c > 0 : c < 0) return k;
  }
  return static_cast<int>(d.items.size());
}

// Returns the index actually used, which can differ from the one asked for, or -1. Just the first
// cell can be given; further subitems are set afterwards.
int InsertItem(HWND h, Data& d, const LVITEM* li) {
  if (!li || li->iSubItem != 0 || OwnerData(h)) return -1;
  int n = static_cast<int>(d.items.size());
  // An index past the end appends: 99 in a list of 3 becomes 3.
  int at = std::clamp(li->iItem, 0, n);
  // A sort style overrides the requested index, but only when there is real text to compare; with
  // callback text the requested place stands.
  if ((StyleOf(h) & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) && (li->mask & LVIF_TEXT) && li->pszText &&
      li->pszText != LPSTR_TEXTCALLBACK)
    at = SortedPlace(h, d, li->pszText);
  Item it;
  it.subs.resize(1);
  it.subs[0].image = 0;
  SetFields(it, *li);
  d.items.insert(d.items.begin() + at, std::move(it));
  d.states.insert(d.states.begin() + at, 0u);
  // Must come after both inserts and before Store: Store looks up d.focus in states, and an
  // unshifted index would clear the bit of the wrong item.
  AdjustAfterInsert(d, at);
  // Store is used in place of SetOne, so the initial state sends no change notices and cannot be
  // vetoed; the parent gets LVN_INSERTITEM alone.
  if (li->mask & LVIF_STATE) Store(d, at, li->state & li->stateMask & ~LVIS_FOCUSED);
  if ((li->mask & LVIF_STATE) && (li->state & li->stateMask & LVIS_FOCUSED)) Store(d, at, d.states[at] | LVIS_FOCUSED);
  SendLvNotify(h, LVN_INSERTITEM, at, 0, POINT{});
  UpdateBars(h, d);
  InvalidateRows(h, d, at, static_cast<int>(d.items.size()) - 1);
  return at;
}

bool DeleteItem(HWND h, Data& d, int i) {
  if (!ValidIndex(h, d, i)) return false;
  // Sent before the removal so that the parent still receives the item's lParam and can release
  // what it refers to.
  if (!OwnerData(h)) SendLvNotify(h, LVN_DELETEITEM, i, 0, POINT{});
  // The state is erased without going through Store, so the selection count has to be corrected by
  // hand.
  if (d.states[static_cast<std::size_t>(i)] & LVIS_SELECTED) --d.selected;
  d.states.erase(d.states.begin() + i);
  if (OwnerData(h)) --d.owner_count;
  else d.items.erase(d.items.begin() + i);
  AdjustAfterDelete(d, i);
  // Keeps the top row inside the list: with 6 items and top 5, deleting one gives 4. An empty list
  // gives 0.
  d.top = std::min(d.top, std::max(0, Count(h, d) - 1));
  UpdateBars(h, d);
  InvalidateRect(h, nullptr, TRUE);
  return true;
}

bool DeleteAll(HWND h, Data& d) {
  if (!OwnerData(h)) {
    // A nonzero answer means the parent does not want a notice for each item. The items are still
    // in place during both kinds of notice, so their lParam values can be read.
    bool quiet = SendLvNotify(h, LVN_DELETEALLITEMS, -1, 0, POINT{}) != 0;
    if (!quiet)
      for (int k = 0; k < static_cast<int>(d.items.size()); ++k) SendLvNotify(h, LVN_DELETEITEM, k, 0, POINT{});
  }
  d.items.clear();
  d.owner_count = 0;
  d.states.clear();
  d.selected = 0;
  d.focus = d.mark = -1;
  d.top = 0;
  UpdateBars(h, d);
  InvalidateRect(h, nullptr, TRUE);
  return true;
}

// For a normal list the count is just a hint to reserve memory. For an owner-data list it sets the
// length, with new items unselected and surviving ones keeping their states.
void SetItemCount(HWND h, Data& d, int n, WPARAM flags) {
  if (n < 0) return;
  if (!OwnerData(h)) {
    d.items.reserve(static_cast<std::size_t>(n));
    return;
  }
  int old = d.owner_count;
  // The states about to be cut off must be counted before the resize, or selected would include
  // items that no longer exist.
  for (int k = n; k < old; ++k)
    if (d.states[static_cast<std::size_t>(k)] & LVIS_SELECTED) --d.selected;
  d.states.resize(static_cast<std::size_t>(n), 0u);
  d.owner_count = n;
  if (d.focus >= n) d.focus = -1;
  if (d.mark >= n) d.mark = -1;
  if (!(flags & LVSICF_NOSCROLL)) d.top = std::min(d.top, std::max(0, n - 1));
  UpdateBars(h, d);
  // Only the rows that appear or vanish are repainted: going from 10 to 15 items covers rows 10 to
  // 14, and going back covers the same rows.
  if (flags & LVSICF_NOINVALIDATEALL) InvalidateRows(h, d, std::min(old, n), std::max(old, n) - 1);
  else InvalidateRect(h, nullptr, TRUE);
}

// Fills the fields asked for in li->mask, going through Display so that callback values are
// resolved. An invalid index fails without touching the structure.
bool GetItem(HWND h, Data& d, LVITEM* li) {
  if (!li || !ValidIndex(h, d, li->iItem)) return false;
  int sub = Sub(*li);
  std::string text;
  int image = I_IMAGENONE;
  UINT state = 0;
  bool want_text = (li->mask & LVIF_TEXT) && li->pszText && li->pszText != LPSTR_TEXTCALLBACK;
  Display(h, d, li->iItem, sub, want_text ? &text : nullptr, (li->mask & LVIF_IMAGE) ? &image : nullptr,
          (li->mask & LVIF_STATE) ? &state : nullptr);
  if (want_text) CopyText(text, li->pszText, li->cchTextMax);
  if (li->mask & LVIF_IMAGE) li->iImage = image;
  // Only the bits in stateMask are reported, even though Display computed the full state.
  if (li->mask & LVIF_STATE) li->state = state & li->stateMask;
  if (!OwnerData(h)) {
    const Item& it = d.items[static_cast<std::size_t>(li->iItem)];
    if (li->mask & LVIF_PARAM) li->lParam = it.param;
    if (li->mask & LVIF_INDENT) li->iIndent = it.indent;
  } else {
    if (li->mask & LVIF_PARAM) li->lParam = 0;
  }
  return true;
}

// Cell fields are written first, then the state. If the parent vetoes the state the result is
// false, but the new text or image stays. On an owner-data list only the state can change.
bool SetItem(HWND h, Data& d, const LVITEM* li) {
  if (!li || !ValidIndex(h, d, li->iItem)) return false;
  if (!OwnerData(h)) {
    SetFields(d.items[static_cast<std::size_t>(li->iItem)], *li);
    InvalidateItem(h, d, li->iItem);
  }
  if ((li->mask & LVIF_STATE) && Sub(*li) == 0) return SetOne(h, d, li->iItem, li->state, li->stateMask);
  return true;
}

int GetItemText(HWND h, Data& d, int i, LVITEM* li) {
  if (!li || !li->pszText || li->cchTextMax <= 0) return 0;
  // The buffer is terminated before the index is checked, so a bad index still leaves the caller
  // an empty string.
  li->pszText[0] = 0;
  if (!ValidIndex(h, d, i)) return 0;
  std::string text;
  Display(h, d, i, Sub(*li), &text, nullptr, nullptr);
  CopyText(text, li->pszText, li->cchTextMax);
  // Measures the caller's buffer and not the source text, so the result is the length that was
  // really copied.
  return static_cast<int>(std::strlen(li->pszText));
}

// Searches from the item next to start, which is itself excluded; start -1 begins at the top. An
// item must have all the wanted states at once.
int NextItem(HWND h, Data& d, int start, UINT flags) {
  UINT want = flags & (LVNI_FOCUSED | LVNI_SELECTED | LVNI_CUT | LVNI_DROPHILITED);
  UINT state_want = ((want & LVNI_FOCUSED) ? LVIS_FOCUSED : 0) | ((want & LVNI_SELECTED) ? LVIS_SELECTED : 0) |
                    ((want & LVNI_CUT) ? LVIS_CUT : 0) | ((want & LVNI_DROPHILITED) ? LVIS_DROPHILITED : 0);
  int n = Count(h, d);
  // There is at most one focused item, so no scan is needed. With the focus on 4, start -1 gives 4
  // and start 4 gives -1.
  if (state_want == LVIS_FOCUSED && !(flags & (LVNI_ABOVE | LVNI_BELOW)))
    return d.focus > start && d.focus < n ? d.focus : -1;
  // Avoids scanning a long list when nothing is selected.
  if (state_want & LVIS_SELECTED && d.selected == 0) return -1;
  int step = (flags & LVNI_ABOVE) ? -1 : 1;
  if ((flags & (LVNI_ABOVE | LVNI_BELOW)) && !state_want) {
    int k = start + step;
    return k >= 0 && k < n ? k : -1;
  }
  // Going up from a negative start begins at the last item. With no state wanted the test holds
  // for the first item tried, so the plain next index is returned.
  for (int k = start < 0 && step < 0 ? n - 1 : start + step; k >= 0 && k < n; k += step)
    if ((d.states[static_cast<std::size_t>(k)] & state_want) == state_want) return k;
  return -1;
}

// Searches stored items only, so an owner-data list gives -1. The item after start is tried first.
int FindItem(HWND h, Data& d, int start, const LVFINDINFO* fi) {
  if (!fi || OwnerData(h)) return -1;
  int n = Count(h, d);
  if (n == 0) return -1;
  int from = start + 1;
  // Wrapping visits n items: with 5 items and start 2 the order is 3, 4, 0, 1, 2, so start itself
  // is tried last. Without wrapping the search stops at the end of the list.
  int span = (fi->flags & LVFI_WRAP) ? n : n - std::max(0, from);
  for (int k = 0; k < span; ++k) {
    int i = (from + k) % n;
    if (i < 0) continue;
    const Item& it = d.items[static_cast<std::size_t>(i)];
    // A parameter search takes precedence; text flags set beside it are ignored.
    if (fi->flags & LVFI_PARAM) {
      if (it.param == fi->lParam) return i;
      continue;
    }
    if ((fi->flags & (LVFI_STRING | LVFI_PARTIAL)) && fi->psz) {
      std::string want = fi->psz, have = it.subs.empty() ? std::string() : it.subs[0].text;
      // Cutting the item's text to the length of the wanted one makes a prefix test: "ab" finds
      // "Abacus".
      if (fi->flags & LVFI_PARTIAL) have = have.substr(0, want.size());
      if (CompareNoCase(want, have) == 0) return i;
    }
  }
  return -1;
}

// Sorts a list of indexes first and moves the items afterwards, so they stay in place while cmp
// runs and the indexes handed to it with by_index keep their meaning. Items that compare equal
// keep their order. cmp must be consistent, as std::stable_sort requires.
bool SortItems(HWND h, Data& d, PFNLVCOMPARE cmp, LPARAM sort, bool by_index) {
  if (!cmp || OwnerData(h)) return false;
  std::vector<int> order(d.items.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    LPARAM la = by_index ? a : d.items[static_cast<std::size_t>(a)].param;
    LPARAM lb = by_index ? b : d.items[static_cast<std::size_t>(b)].param;
    return cmp(la, lb, sort) < 0;
  });
  std::vector<Item> items;
  std::vector<UINT> states;
  items.reserve(order.size());
  int focus = -1, mark = -1;
  for (std::size_t k = 0; k < order.size(); ++k) {
    int o = order[k];
    items.push_back(std::move(d.items[static_cast<std::size_t>(o)]));
    // States travel with their items, so the number selected does not change; focus and mark are
    // translated to the new positions in the same pass.
    states.push_back(d.states[static_cast<std::size_t>(o)]);
    if (o == d.focus) focus = static_cast<int>(k);
    if (o == d.mark) mark = static_cast<int>(k);
  }
  d.items = std::move(items);
  d.states = std::move(states);
  d.focus = focus;
  d.mark = mark;
  InvalidateRect(h, nullptr, TRUE);
  return true;
}

// ---- columns (the header keeps their texts and widths) ----

int HeaderFormat(int lvfmt, bool first) {
  // The first column is left-aligned whatever the caller asked for.
  int j = first ? LVCFMT_LEFT : (lvfmt & LVCFMT_JUSTIFYMASK);
  int f = HDF_STRING | (j == LVCFMT_RIGHT ? HDF_RIGHT : j == LVCFMT_CENTER ? HDF_CENTER : HDF_LEFT);
  if (lvfmt & LVCFMT_IMAGE) f |= HDF_IMAGE;
  if (lvfmt & LVCFMT_BITMAP_ON_RIGHT) f |= HDF_BITMAP_ON_RIGHT;
  return f;
}

// Column i here and item i of the header describe the same column, so both lists must change
// together. Returns the index used, or -1.
int InsertColumn(HWND h, Data& d, int at, const LVCOLUMN* c) {
  if (!c || !d.header) return -1;
  at = std::clamp(at, 0, static_cast<int>(d.columns.size()));
  Column col;
  col.fmt = (c->mask & LVCF_FMT) ? c->fmt : LVCFMT_LEFT;
  if (at == 0) col.fmt = (col.fmt & ~LVCFMT_JUSTIFYMASK) | LVCFMT_LEFT;
  // A column can show any subitem; without LVCF_SUBITEM it shows the one with its own index.
  col.subitem = (c->mask & LVCF_SUBITEM) ? c->iSubItem : at;
  col.image = (c->mask & LVCF_IMAGE) ? c->iImage : -1;
  HDITEM hi{};
  hi.mask = HDI_FORMAT | HDI_WIDTH;
  hi.fmt = HeaderFormat(col.fmt, at == 0);
  // Columns given without a width start at 50 pixels, and negative widths become 0.
  hi.cxy = (c->mask & LVCF_WIDTH) ? std::max(0, c->cx) : 50;
  if (c->mask & LVCF_TEXT) {
    hi.mask |= HDI_TEXT;
    hi.pszText = c->pszText ? c->pszText : const_cast<char*>("");
  }
  if (c->mask & LVCF_IMAGE) {
    hi.mask |= HDI_IMAGE;
    hi.iImage = c->iImage;
  }
  if (c->mask & LVCF_ORDER) {
    hi.mask |= HDI_ORDER;
    hi.iOrder = c->iOrder;
  }
  d.columns.insert(d.columns.begin() + at, col);
  if (SendMessage(d.header, HDM_INSERTITEM, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&hi)) < 0) {
    // If the header refuses the item, the entry is taken out again to keep the two lists index for
    // index.
    d.columns.erase(d.columns.begin() + at);
    return -1;
  }
  UpdateBars(h, d);
  InvalidateRect(h, nullptr, TRUE);
  return at;
}

// The items' cells are left alone: columns refer to them by subitem number, so the remaining
// columns still show the same data.
bool DeleteColumn(HWND h, Data& d, int i) {
  if (i < 0 || i >= static_cast<int>(d.columns.size())) return false;
  d.columns.erase(d.columns.begin() + i);
  SendMessage(d.header, HDM_DELETEITEM, static_cast<WPARAM>(i), 0);
  UpdateBars(h, d);
  InvalidateRect(h, nullptr, TRUE);
  return true;
}

// Combines two sources: format, subitem and image come from the column record, while width, order
// and text come from the header.
bool GetColumn(Data& d, int i, LVCOLUMN* c) {
  if (!c || i < 0 || i >= static_cast<int>(d.columns.size())) return false;
  const Column& col = d.columns[static_cast<std::size_t>(i)];
  HDITEM hi{};
  hi.mask = HDI_WIDTH | HDI_ORDER | ((c->mask & LVCF_TEXT) ? HDI_TEXT : 0);
  // The header writes the text straight into the caller's buffer; the pointer is used only when
  // HDI_TEXT is in the mask.
  hi.pszText = c->pszText;
  hi.cchTextMax = c->cchTextMax;
  SendMessage(d.header, HDM_GETITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&hi));
  if (c->mask & LVCF_FMT) c->fmt = col.fmt;
  if (c->mask & LVCF_WIDTH) c->cx = hi.cxy;
  if (c->mask & LVCF_SUBITEM) c->iSubItem = col.subitem;
  if (c->mask & LVCF_IMAGE) c->iImage = col.image;
  if (c->mask & LVCF_ORDER) c->iOrder = hi.iOrder;
  return true;
}

bool SetColumn(HWND h, Data& d, int i, const LVCOLUMN* c) {
  if (!c || i < 0 || i >= static_cast<int>(d.columns.size())) return false;
  Column& col = d.columns[static_cast<std::size_t>(i)];
  HDITEM hi{};
  if (c->mask & LVCF_FMT) {
    col.fmt = c->fmt;
    hi.mask |= HDI_FORMAT;
    hi.fmt = HeaderFormat(col.fmt, i == 0);
  }
  if (c->mask & LVCF_WIDTH) {
    hi.mask |= HDI_WIDTH;
    hi.cxy = std::max(0, c->cx);
  }
  if (c->mask & LVCF_TEXT) {
    hi.mask |= HDI_TEXT;
    hi.pszText = c->pszText ? c->pszText : const_cast<char*>("");
  }
  // The subitem is known to the list alone, so changing just this leaves hi.mask at 0 and the
  // header gets no message.
  if (c->mask & LVCF_SUBITEM) col.subitem = c->iSubItem;
  if (c->mask & LVCF_IMAGE) {
    col.image = c->iImage;
    hi.mask |= HDI_IMAGE;
    hi.iImage = c->iImage;
  }
  if (c->mask & LVCF_ORDER) {
    hi.mask |= HDI_ORDER;
    hi.iOrder = c->iOrder;
  }
  if (hi.mask) SendMessage(d.header, HDM_SETITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&hi));
  InvalidateRect(h, nullptr, TRUE);
  return true;
}

// Returns 0 when the header cannot answer, for instance for an index it does not have.
int ColumnWidth(const Data& d, int i) {
  HDITEM hi{};
  hi.mask = HDI_WIDTH;
  if (!SendMessage(d.header, HDM_GETITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&hi))) return 0;
  return hi.cxy;
}

bool SetColumnWidth(HWND h, Data& d, int i, int cx) {
  if (i < 0 || i >= static_cast<int>(d.columns.size())) return false;
  // Both automatic modes fit the widest cell. For a first column with widest text 80 and 16-pixel
  // icons that is 80 + 12 + 18 = 110; with a header text of 100, LVSCW_AUTOSIZE_USEHEADER raises
  // it to 116.
  if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER) {
    int w = 0;
    int sub = d.columns[static_cast<std::size_t>(i)].subitem;
    // Each row's text is fetched through Display, so an owner-data list sends the parent one
    // request per item, which is slow for long lists.
    for (int k = 0; k < Count(h, d); ++k) {
      std::string text;
      Display(h, d, k, sub, &text, nullptr, nullptr);
      w = std::max(w, TextWidth(d.font, text));
    }
    w += 12;
    if (i == 0 && d.small_images) {
      int icx = 0, icy = 0;
      ImageList_GetIconSize(d.small_images, &icx, &icy);
      w += icx + 2;
    }
    if (cx == LVSCW_AUTOSIZE_USEHEADER) {
      char buf[260] = {};
      HDITEM hi{};
      hi.mask = HDI_TEXT;
      hi.pszText = buf;
      hi.cchTextMax = sizeof buf;
      SendMessage(d.header, HDM_GETITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&hi));
      w = std::max(w, TextWidth(d.font, buf) + 16);
    }
    cx = w;
  }
  HDITEM hi{};
  hi.mask = HDI_WIDTH;
  hi.cxy = std::max(0, cx);
  SendMessage(d.header, HDM_SETITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&hi));
  (void)h;
  return true;
}

// Returns the address of the field so that reading and replacing an image list share one lookup;
// an unknown kind gives null.
HIMAGELIST* ImageSlot(Data& d, WPARAM which) {
  switch (static_cast<int>(which)) {
    case LVSIL_NORMAL: return &d.normal_images;
    case LVSIL_SMALL: return &d.small_images;
    case LVSIL_STATE: return &d.state_images;
  }
  return nullptr;
}

void Create(HWND h, Data& d) {
  DWORD style = StyleOf(h);
  DWORD hs = WS_CHILD | HDS_HORZ | ((style & LVS_NOSORTHEADER) ? 0 : HDS_BUTTONS) |
             ((style & LVS_NOCOLUMNHEADER) ? HDS_HIDDEN : WS_VISIBLE);
  // The header starts with no size; the Layout call below runs once it exists.
  d.header = CreateWindowEx(0, WC_HEADER, "", hs, 0, 0, 0, 0, h, nullptr, nullptr, nullptr);
  d.bk = GetSysColor(COLOR_WINDOW);
  d.text = GetSysColor(COLOR_WINDOWTEXT);
  d.text_bk = GetSysColor(COLOR_WINDOW);
  Layout(h, d);
}

void SetExStyle(HWND h, Data& d, DWORD mask, DWORD style) {
  // A mask of 0 means that the whole style is replaced. With a mask only those bits change: mask
  // 0x20 and style 0 clear 0x20 and leave the rest.
  if (!mask) mask = 0xFFFFFFFFu;
  d.ex_style = (d.ex_style & ~mask) | (style & mask);
  if (d.header) {
    DWORD hs = StyleOf(d.header);
    // Dragging of columns is done by the header, so this extended style is mirrored into the
    // header's own style bits.
    hs = (d.ex_style & LVS_EX_HEADERDRAGDROP) ? (hs | HDS_DRAGDROP) : (hs & ~HDS_DRAGDROP);
    SetWindowLongPtr(d.header, GWL_STYLE, static_cast<LONG_PTR>(hs));
  }
  InvalidateRect(h, nullptr, TRUE);
}

}  // namespace
}  // namespace plat::win::lv

namespace plat::win {

LRESULT ListViewProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  using namespace lv;
  Data* dp = DataFor<Data>(h, msg);
  if (!dp) return DefWindowProc(h, msg, wp, lp);
  Data& d = *dp;
  LRESULT r = 0;
  if (PaintMessage(h, msg, wp, [&](HDC dc) { Paint(h, d, dc); }, &r)) return r;
  // Many list messages carry the item or column index in wp. The narrowing keeps -1 as -1, which
  // LVM_SETITEMSTATE and LVM_GETNEXTITEM rely on.
  int i = static_cast<int>(wp);
  switch (msg) {
    case WM_CREATE: Create(h, d); return 0;
    case WM_SIZE: Layout(h, d); return 0;
    case WM_STYLECHANGED:
      if (d.header) {
        DWORD s = StyleOf(h);
        ShowWindow(d.header, (s & LVS_NOCOLUMNHEADER) ? SW_HIDE : SW_SHOWNA);
      }
      Layout(h, d);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_SETFONT:
      d.font = reinterpret_cast<HFONT>(wp);
      // Zeroed before Layout because the old row height belonged to the previous font; a new small
      // image list resets it too.
      d.row_height = 0;
      if (d.header) SendMessage(d.header, WM_SETFONT, wp, lp);
      Layout(h, d);
      if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(d.font);
    case WM_SETREDRAW:
      d.redraw = wp != 0;
      // Turning redraw back on brings the scroll bars up to date and repaints the whole window,
      // covering changes made in the meantime.
      if (d.redraw) {
        UpdateBars(h, d);
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lp);
      // Notices from windows other than the header fall through to the default handling.
      if (!nm || nm->hwndFrom != d.header) break;
      if (nm->code == HDN_ITEMCLICK) {
        auto* hn = reinterpret_cast<NMHEADER*>(lp);
        HWND parent = GetParent(h);
        // The parent first gets the header's own click and then LVN_COLUMNCLICK with the column in
        // iSubItem. Its answer to the first is what the header receives.
        LRESULT fwd = parent ? SendMessage(parent, WM_NOTIFY, wp, lp) : 0;
        SendLvNotify(h, LVN_COLUMNCLICK, -1, hn->iItem, POINT{});
        return fwd;
      }
      // The header's other notices go on to the list's own parent.
      HWND parent = GetParent(h);
      return parent ? SendMessage(parent, WM_NOTIFY, wp, lp) : 0;
    }
    case kHeaderChanged:
      // Narrower columns can leave the view scrolled past their end: with hscroll 300 and a new
      // total of 200 it becomes 199, and with no columns 0.
      d.hscroll = std::clamp(d.hscroll, 0, std::max(0, TotalWidth(d) - 1));
      UpdateBars(h, d);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
      d.focused = true;
      SendSimpleNotify(h, NM_SETFOCUS);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_KILLFOCUS:
      d.focused = false;
      SendSimpleNotify(h, NM_KILLFOCUS);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    // Inside a dialog this keeps the arrow keys and typed characters coming to the list instead of
    // moving between controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: ButtonDown(h, d, msg, wp, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}); return 0;
    case WM_KEYDOWN:
      if (KeyDown(h, d, wp)) return 0;
      break;
    case WM_MOUSEWHEEL: Wheel(h, d, GET_WHEEL_DELTA_WPARAM(wp)); return 0;
    case WM_VSCROLL: VScroll(h, d, LOWORD(wp)); return 0;
    case WM_HSCROLL: HScroll(h, d, LOWORD(wp)); return 0;

    case LVM_GETBKCOLOR: return static_cast<LRESULT>(d.bk);
    case LVM_SETBKCOLOR: d.bk = static_cast<COLORREF>(lp); InvalidateRect(h, nullptr, TRUE); return TRUE;
    case LVM_GETTEXTCOLOR: return static_cast<LRESULT>(d.text);
    case LVM_SETTEXTCOLOR: d.text = static_cast<COLORREF>(lp); InvalidateRect(h, nullptr, TRUE); return TRUE;
    case LVM_GETTEXTBKCOLOR: return static_cast<LRESULT>(d.text_bk);
    case LVM_SETTEXTBKCOLOR: d.text_bk = static_cast<COLORREF>(lp); InvalidateRect(h, nullptr, TRUE); return TRUE;
    case LVM_GETIMAGELIST: {
      HIMAGELIST* slot = ImageSlot(d, wp);
      return slot ? reinterpret_cast<LRESULT>(*slot) : 0;
    }
    case LVM_SETIMAGELIST: {
      HIMAGELIST* slot = ImageSlot(d, wp);
      if (!slot) return 0;
      // The replaced image list is handed back to the caller and not destroyed here.
      HIMAGELIST old = *slot;
      *slot = reinterpret_cast<HIMAGELIST>(lp);
      if (static_cast<int>(wp) == LVSIL_SMALL) {
        d.row_height = 0;
        UpdateBars(h, d);
      }
      InvalidateRect(h, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETITEMCOUNT: return Count(h, d);
    case LVM_SETITEMCOUNT: SetItemCount(h, d, i, static_cast<WPARAM>(lp)); return TRUE;
    case LVM_GETITEM: return GetItem(h, d, reinterpret_cast<LVITEM*>(lp));
    case LVM_SETITEM: return SetItem(h, d, reinterpret_cast<const LVITEM*>(lp));
    case LVM_INSERTITEM: return InsertItem(h, d, reinterpret_cast<const LVITEM*>(lp));
    case LVM_DELETEITEM: return DeleteItem(h, d, i);
    case LVM_DELETEALLITEMS: return DeleteAll(h, d);
    case LVM_GETCALLBACKMASK: return d.callback_mask;
    case LVM_SETCALLBACKMASK: d.callback_mask = static_cast<UINT>(wp); return TRUE;
    case LVM_GETNEXTITEM: return NextItem(h, d, i, static_cast<UINT>(lp));
    case LVM_FINDITEM: return FindItem(h, d, i, reinterpret_cast<const LVFINDINFO*>(lp));
    case LVM_GETITEMRECT: {
      auto* rc = reinterpret_cast<RECT*>(lp);
      // On entry rc->left holds the code for the wanted part of the item; it is passed by value
      // before the rectangle is overwritten.
      return rc && ItemRect(h, d, i, rc->left, rc);
    }
    case LVM_GETSUBITEMRECT: {
      auto* rc = reinterpret_cast<RECT*>(lp);
      // As above, with the subitem number in rc->top as well.
      return rc && SubItemRect(h, d, i, rc->top, rc->left, rc);
    }
    case LVM_GETSTRINGWIDTH: return lp ? TextWidth(d.font, reinterpret_cast<const char*>(lp)) : 0;
    case LVM_HITTEST: return HitTest(h, d, reinterpret_cast<LVHITTESTINFO*>(lp), false);
    case LVM_SUBITEMHITTEST: return HitTest(h, d, reinterpret_cast<LVHITTESTINFO*>(lp), true);
    case LVM_ENSUREVISIBLE: EnsureVisible(h, d, i, lp != 0); return ValidIndex(h, d, i);
    case LVM_SCROLL: {
      int rh = RowHeight(h, d);
      int dy = static_cast<int>(lp);
      // Vertical scrolling works in whole rows, so pixels are rounded to the nearest row, alike in
      // both directions. With rows of 16, 24 gives 2, 23 gives 1 and -24 gives -2.
      int rows = dy >= 0 ? (dy + rh / 2) / rh : -((-dy + rh / 2) / rh);
      SetHScroll(h, d, d.hscroll + static_cast<int>(static_cast<INT_PTR>(wp)));
      SetTop(h, d, d.top + rows);
      return TRUE;
    }
    case LVM_REDRAWITEMS: InvalidateRows(h, d, i, static_cast<int>(lp)); return TRUE;
    case LVM_UPDATE: InvalidateItem(h, d, i); return TRUE;
    case LVM_GETCOLUMN: return GetColumn(d, i, reinterpret_cast<LVCOLUMN*>(lp));
    case LVM_SETCOLUMN: return SetColumn(h, d, i, reinterpret_cast<const LVCOLUMN*>(lp));
    case LVM_INSERTCOLUMN: return InsertColumn(h, d, i, reinterpret_cast<const LVCOLUMN*>(lp));
    case LVM_DELETECOLUMN: return DeleteColumn(h, d, i);
    case LVM_GETCOLUMNWIDTH: return ColumnWidth(d, i);
    // The width is the signed low word of lp, so 0xFFFF becomes -1, which is LVSCW_AUTOSIZE.
    case LVM_SETCOLUMNWIDTH: return SetColumnWidth(h, d, i, static_cast<int>(static_cast<short>(LOWORD(lp))));
    case LVM_GETHEADER: return reinterpret_cast<LRESULT>(d.header);
    case LVM_GETVIEWRECT: {
      auto* rc = reinterpret_cast<RECT*>(lp);
      if (!rc) return FALSE;
      *rc = RECT{-d.hscroll, ItemsTop(d), TotalWidth(d) - d.hscroll, ItemsTop(d) + Count(h, d) * RowHeight(h, d)};
      return TRUE;
    }
    case LVM_GETTOPINDEX: return d.top;
    case LVM_GETCOUNTPERPAGE: return PerPage(h, d);
    case LVM_GETORIGIN: {
      auto* pt = reinterpret_cast<POINT*>(lp);
      if (pt) *pt = POINT{d.hscroll, 0};
      return FALSE;  // a report view has no origin
    }
    case LVM_SETITEMSTATE: {
      auto* li = reinterpret_cast<const LVITEM*>(lp);
      return li && SetState(h, d, i, li->state, li->stateMask);
    }
    case LVM_GETITEMSTATE:
      return ValidIndex(h, d, i) ? static_cast<LRESULT>(d.states[static_cast<std::size_t>(i)] & static_cast<UINT>(lp)) : 0;
    case LVM_GETITEMTEXT: return GetItemText(h, d, i, reinterpret_cast<LVITEM*>(lp));
    case LVM_SETITEMTEXT: {
      auto* li = reinterpret_cast<const LVITEM*>(lp);
      if (!li || OwnerData(h) || !ValidIndex(h, d, i)) return FALSE;
      // Works on a copy because the index comes from wp and the mask must be text alone; whatever
      // the caller left in those two fields is ignored.
      LVITEM t = *li;
      t.mask = LVIF_TEXT;
      t.iItem = i;
      return SetItem(h, d, &t);
    }
    case LVM_SORTITEMS: return SortItems(h, d, reinterpret_cast<PFNLVCOMPARE>(lp), static_cast<LPARAM>(wp), false);
    case LVM_SORTITEMSEX: return SortItems(h, d, reinterpret_cast<PFNLVCOMPARE>(lp), static_cast<LPARAM>(wp), true);
    case LVM_GETSELECTEDCOUNT: return d.selected;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = d.ex_style;
      SetExStyle(h, d, static_cast<DWORD>(wp), static_cast<DWORD>(lp));
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return d.ex_style;
    case LVM_SETCOLUMNORDERARRAY: return d.header ? SendMessage(d.header, HDM_SETORDERARRAY, wp, lp) : FALSE;
    case LVM_GETCOLUMNORDERARRAY: return d.header ? SendMessage(d.header, HDM_GETORDERARRAY, wp, lp) : FALSE;
    case LVM_GETSELECTIONMARK: return d.mark;
    case LVM_SETSELECTIONMARK: {
      int old = d.mark;
      // An index outside the list clears the mark, so a stored mark is either -1 or valid when it
      // is set. The old mark is returned.
      d.mark = ValidIndex(h, d, static_cast<int>(lp)) ? static_cast<int>(lp) : -1;
      return old;
    }
  }
  return DefWindowProc(h, msg, wp, lp);
}

}  // namespace plat::win
