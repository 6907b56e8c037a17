// The tree view: its items, expanding and collapsing, selection, sorting and
// the messages. The view is treeview_view.cpp, mouse, keys and label
// editing treeview_input.cpp.
#include <algorithm>
#include <cstring>
#include <functional>
#include "plat/text.h"
#include "treeview.h"

namespace plat::win::tv {

// Keeps the tree's items as sibling chains under a hidden root in the window's Data, and answers
// the TVM_ messages on them. A handle is the item's own address, so the live set, not the pointer,
// tells whether a handle from outside may be used. TreeViewProc is the entry: it checks handles
// and passes work to Insert, Delete, Select, Expand and their like, which change the chains or
// state bits and then call RowsChanged or InvalidateItem. The owner is told through Note and asked
// through AskDisplay. Its handlers may delete items in the middle of a call, which is why Valid is
// tested again after many notifications.
Data::~Data() {
  if (bold) DeleteObject(bold);
  // Items that are still alive go without a notice or unlinking. The root is part of Data and is
  // not in the live set.
  for (Item* it : live) delete it;
}

Data* DataOfTree(HWND h) { return DataOf<Data>(h); }

// Looks up the address without reading through it, so a handle of a freed item can be tested. The
// root and TVI_ROOT are not in the set and give false.
bool Valid(const Data& d, HTREEITEM i) { return i && d.live.count(i) != 0; }

// Null and TVI_ROOT both mean the top level, kept under the hidden root. Null comes back only for
// a handle that is not alive, which Insert and SortChildren treat as failure.
Item* ParentOf(Data& d, HTREEITEM i) {
  if (!i || i == TVI_ROOT) return &d.root;
  return Valid(d, i) ? i : nullptr;
}

namespace {

// An item counts as lying under itself. Delete relies on that for the caret and the label editor;
// Expand excludes that case with its own test.
bool IsUnder(const Item* it, const Item* ancestor) {
  for (const Item* p = it; p; p = p->parent)
    if (p == ancestor) return true;
  return false;
}

// Whether every parent of it is expanded (it can be on the screen).
bool Shown(const Item* it) {
  // The walk stops before the root, which carries no expanded bit of its own, so a top-level item
  // gives true. The item's own expanded bit plays no part.
  for (const Item* p = it->parent; p && p->parent; p = p->parent)
    if (!(p->state & TVIS_EXPANDED)) return false;
  return true;
}

// Puts an unlinked item behind the sibling "after", or first when that is null. "after" must be a
// child of the same parent. The live set is left to the caller.
void Link(Item* parent, Item* it, Item* after) {
  it->parent = parent;
  it->level = parent->level + 1;
  if (!after) {  // first
    it->prev = nullptr;
    it->next = parent->first;
    if (parent->first) parent->first->prev = it;
    parent->first = it;
    // Under an empty parent the new item is both ends of the chain.
    if (!parent->last) parent->last = it;
    return;
  }
  it->prev = after;
  it->next = after->next;
  if (after->next) after->next->prev = it;
  after->next = it;
  if (parent->last == after) parent->last = it;
}

// Takes the item out of its sibling chain and moves the parent's ends if it was one of them. Its
// parent pointer and its own children stay as they are, as the callers free it right after.
void Unlink(Item* it) {
  Item* p = it->parent;
  if (it->prev) it->prev->next = it->next;
  else p->first = it->next;
  if (it->next) it->next->prev = it->prev;
  else p->last = it->prev;
  it->prev = it->next = nullptr;
}

// Asks the owner for callback fields of an item (TVN_GETDISPINFO).
void AskDisplay(HWND h, Data& d, Item* it, UINT mask, std::string* text, int* image, int* children) {
  char buf[1024];
  buf[0] = 0;
  NMTVDISPINFO di{};
  di.item.mask = mask | TVIF_HANDLE | TVIF_PARAM;
  di.item.hItem = it;
  di.item.state = it->state;
  // With a zero mask here, an owner that does not touch the state leaves the item's bits
  // unchanged.
  di.item.stateMask = 0;
  di.item.pszText = buf;
  di.item.cchTextMax = sizeof buf;
  di.item.iImage = 0;
  di.item.iSelectedImage = 0;
  di.item.cChildren = 0;
  di.item.lParam = it->param;
  SendNotify(h, TVN_GETDISPINFO, &di.hdr);
  // The handler may have deleted the item. The outputs then keep what the caller put in them:
  // empty text, image 0, no children.
  if (!Valid(d, it)) return;
  // Takes over just the bits the owner named. State 0110 with mask 0011 and answer 0001 becomes
  // 0101.
  if (di.item.stateMask) it->state = (it->state & ~di.item.stateMask) | (di.item.state & di.item.stateMask);
  // With TVIF_DI_SETITEM the owner wants the answer stored, so the callback marks below are
  // replaced and later calls need not ask again.
  bool keep = (di.item.mask & TVIF_DI_SETITEM) != 0;
  if ((mask & TVIF_TEXT) && text) {
    // The owner may fill the buffer or point pszText at a string of its own. The callback marker
    // is not a readable address and counts as empty, as null does. The length limit covers the
    // buffer only; an own string must be terminated.
    const char* t = di.item.pszText && di.item.pszText != LPSTR_TEXTCALLBACK ? di.item.pszText : "";
    *text = t == buf ? std::string(buf, strnlen(buf, sizeof buf)) : std::string(t);
    if (keep) {
      it->text = *text;
      it->text_callback = false;
    }
  }
  if ((mask & TVIF_IMAGE) && image) {
    *image = di.item.iImage;
    if (keep) it->image = *image;
  }
  if ((mask & TVIF_SELECTEDIMAGE) && image) {
    *image = di.item.iSelectedImage;
    if (keep) it->selected_image = *image;
  }
  if ((mask & TVIF_CHILDREN) && children) {
    *children = di.item.cChildren;
    if (keep) {
      // From here on HasChildren answers from the stored count instead of asking.
      it->kids = Item::Kids::Given;
      it->kids_given = *children;
    }
  }
}

}  // namespace

// A given count wins over the real chain. An item without linked children can thus pass the test
// in Expand, and the owner can insert them while it handles TVN_ITEMEXPANDING.
bool HasChildren(HWND h, Data& d, Item* it) {
  switch (it->kids) {
    case Item::Kids::Given: return it->kids_given != 0;
    case Item::Kids::Auto: return it->first != nullptr;
    case Item::Kids::Callback: {
      int n = 0;
      AskDisplay(h, d, it, TVIF_CHILDREN, nullptr, nullptr, &n);
      return n != 0;
    }
  }
  return false;
}

std::string TextOf(HWND h, Data& d, Item* it) {
  if (!it->text_callback) return it->text;
  std::string t;
  AskDisplay(h, d, it, TVIF_TEXT, &t, nullptr, nullptr);
  return t;
}

// I_IMAGECALLBACK is a marker in the image field, not an index. It is resolved by asking the
// owner, separately for the normal and the selected image.
int ImageOf(HWND h, Data& d, Item* it, bool selected) {
  int v = selected ? it->selected_image : it->image;
  if (v != I_IMAGECALLBACK) return v;
  int got = 0;
  AskDisplay(h, d, it, selected ? TVIF_SELECTEDIMAGE : TVIF_IMAGE, nullptr, &got, nullptr);
  return got;
}

void FillTvItem(Item* it, TVITEM* out, UINT mask) {
  *out = TVITEM{};
  // A missing item leaves the whole structure zero, so a notice with one side only shows a null
  // handle on the other.
  if (!it) return;
  out->mask = mask;
  out->hItem = it;
  out->state = it->state;
  out->stateMask = 0xFFFF;
  out->lParam = it->param;
  out->iImage = it->image;
  out->iSelectedImage = it->selected_image;
}

// Returns the owner's answer. For TVN_SELCHANGING and TVN_ITEMEXPANDING nonzero means refusal; the
// callers ignore it for the other codes.
LRESULT Note(HWND h, UINT code, UINT action, Item* old_item, Item* new_item, POINT pt) {
  NMTREEVIEW nm{};
  nm.action = action;
  FillTvItem(old_item, &nm.itemOld, TVIF_HANDLE | TVIF_STATE | TVIF_PARAM);
  FillTvItem(new_item, &nm.itemNew, TVIF_HANDLE | TVIF_STATE | TVIF_PARAM);
  nm.ptDrag = pt;
  return SendNotify(h, code, &nm.hdr);
}

namespace {

// Frees an item and what lies under it, children first, each with its
// TVN_DELETEITEM.
void Destroy(HWND h, Data& d, Item* it, bool notify) {
  while (it->first) Destroy(h, d, it->first, notify);
  // Sent while the item is still linked and alive, so that the handler can still query it by its
  // handle.
  if (notify) Note(h, TVN_DELETEITEM, 0, it, nullptr, POINT{});
  // Pointers that Data keeps to this item are cleared before it is freed.
  if (d.caret == it) d.caret = nullptr;
  if (d.drop == it) d.drop = nullptr;
  if (d.edit_pending == it) d.edit_pending = nullptr;
  Unlink(it);
  d.live.erase(it);
  delete it;
}

}  // namespace

// Moves the caret to an item, or to none for null. Asks the owner first, then moves the selected
// bit, opens the parents and reports the change. False means the owner refused or the item
// vanished on the way.
bool Select(HWND h, Data& d, Item* it, UINT action) {
  // Selecting the caret item again sends no notices, it just brings the item back into view.
  if (it == d.caret) {
    if (it) ScrollIntoView(h, d, it);
    return true;
  }
  if (Note(h, TVN_SELCHANGING, action, d.caret, it, POINT{})) return false;
  // The handler of TVN_SELCHANGING may have deleted the new item or the old one, so both are
  // checked before their bits are touched.
  if (it && !Valid(d, it)) return false;
  Item* old = Valid(d, d.caret) ? d.caret : nullptr;
  if (old) {
    old->state &= ~TVIS_SELECTED;
    InvalidateItem(h, d, old);
  }
  // Set before the parents are expanded, so that handlers of those notices already get the new
  // item for TVGN_CARET.
  d.caret = it;
  if (it) {
    it->state |= TVIS_SELECTED;
    // TVC_UNKNOWN keeps Expand from scrolling to the children; the scroll to the item itself
    // follows below.
    for (Item* p = it->parent; p && p->parent; p = p->parent)
      if (!(p->state & TVIS_EXPANDED)) Expand(h, d, p, TVE_EXPAND, TVC_UNKNOWN);
    if (!Valid(d, it)) return false;
    ScrollIntoView(h, d, it);
    InvalidateItem(h, d, it);
  }
  Note(h, TVN_SELCHANGED, action, old, it, POINT{});
  return true;
}

// One item at a time carries the highlight; the old one loses its bit first. Null just clears it.
// The caret is not affected and the owner is not told.
void SetDropHighlight(HWND h, Data& d, Item* it) {
  if (it == d.drop) return;
  if (Valid(d, d.drop)) {
    d.drop->state &= ~TVIS_DROPHILITED;
    InvalidateItem(h, d, d.drop);
  }
  d.drop = it;
  if (it) {
    it->state |= TVIS_DROPHILITED;
    InvalidateItem(h, d, it);
  }
}

// Opens, closes or toggles an item and returns whether anything was done. The owner may refuse
// before the change and is told after it. The source matters only for scrolling: with TVC_UNKNOWN
// the view stays where it is.
bool Expand(HWND h, Data& d, Item* it, UINT code, UINT source) {
  if (!it || it == &d.root) return false;
  bool expanded = it->state & TVIS_EXPANDED;
  bool reset = code & TVE_COLLAPSERESET;
  // TVE_TOGGLE covers the bits of both expand and collapse, so the mask strips the reset flag:
  // 0x8001 gives 1, a collapse. What is neither plain expand nor plain collapse toggles.
  UINT base = code & TVE_TOGGLE;
  bool want = base == TVE_EXPAND ? true : base == TVE_COLLAPSE ? false : !expanded;
  // Nothing to do when the state already fits, except for a reset of an item that is already
  // closed: its children must still be freed.
  if (want == expanded && !(reset && !want)) return false;
  if (want && !HasChildren(h, d, it)) return false;
  // That reset of a closed item sends neither this notice nor the one after the change, as its
  // expansion does not change.
  if (want != expanded && Note(h, TVN_ITEMEXPANDING, want ? TVE_EXPAND : TVE_COLLAPSE, nullptr, it, POINT{}))
    return false;
  if (!Valid(d, it)) return false;
  if (want) it->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  else it->state &= ~TVIS_EXPANDED;
  // A caret inside the closing branch would be hidden, so it moves up to the closing item. This
  // comes before the children are freed, since Destroy would clear the caret without a selection
  // notice.
  if (!want && d.caret && d.caret != it && IsUnder(d.caret, it)) Select(h, d, it, TVC_UNKNOWN);
  if (!want && reset) {
    while (it->first) Destroy(h, d, it->first, true);
    // With the children gone the next opening counts as the first again. A plain collapse leaves
    // this bit set.
    it->state &= ~TVIS_EXPANDEDONCE;
  }
  RowsChanged(h, d);
  if (want != expanded) Note(h, TVN_ITEMEXPANDED, want ? TVE_EXPAND : TVE_COLLAPSE, nullptr, it, POINT{});
  if (want && source != TVC_UNKNOWN && Valid(d, it) && it->last) {
    // Opened by the user: as many of the new children as fit come into view.
    ScrollIntoView(h, d, it->last);
    ScrollIntoView(h, d, it);
  }
  return true;
}

void EnsureItemVisible(HWND h, Data& d, Item* it) {
  std::vector<Item*> chain;
  for (Item* p = it->parent; p && p->parent; p = p->parent) chain.push_back(p);
  // The chain runs from the nearest parent outwards, so it is walked backwards. For c in a/b/c it
  // holds b, a, and a is opened before b.
  for (auto c = chain.rbegin(); c != chain.rend(); ++c)
    if (!((*c)->state & TVIS_EXPANDED)) Expand(h, d, *c, TVE_EXPAND, TVC_UNKNOWN);
  // The owner may have deleted the item while its parents were opening.
  if (Valid(d, it)) ScrollIntoView(h, d, it);
}

namespace {

// Copies just the fields named in the mask. The state is left to Insert and SetItem, which allow
// different bits.
void SetFields(Item* it, const TVITEM& ti) {
  if (ti.mask & TVIF_TEXT) {
    // The marker is recognised by its address and must not be read as a string.
    it->text_callback = ti.pszText == LPSTR_TEXTCALLBACK;
    it->text = (ti.pszText && !it->text_callback) ? ti.pszText : "";
  }
  if (ti.mask & TVIF_IMAGE) it->image = ti.iImage;
  if (ti.mask & TVIF_SELECTEDIMAGE) it->selected_image = ti.iSelectedImage;
  if (ti.mask & TVIF_CHILDREN) {
    // The count is stored in both cases but read only for Given, so the callback marker in it does
    // no harm. There is no way back to Auto from here.
    it->kids = ti.cChildren == I_CHILDRENCALLBACK ? Item::Kids::Callback : Item::Kids::Given;
    it->kids_given = ti.cChildren;
  }
  if (ti.mask & TVIF_PARAM) it->param = ti.lParam;
}

// The states an application may set directly (selection, expansion and
// drop highlight go through their own calls).
constexpr UINT kSettable = TVIS_CUT | TVIS_BOLD | TVIS_OVERLAYMASK | TVIS_STATEIMAGEMASK | TVIS_EXPANDEDONCE;

// Creates an item and returns its handle, or null when there is no structure or the parent is not
// alive.
Item* Insert(HWND h, Data& d, const TVINSERTSTRUCT* is) {
  if (!is) return nullptr;
  Item* parent = ParentOf(d, is->hParent);
  if (!parent) return nullptr;
  auto* it = new Item;
  SetFields(it, is->item);
  if (is->item.mask & TVIF_STATE) {
    // A new item may start expanded, which kSettable alone would not allow. Selected and drop bits
    // are cut off, because the caret and the drop target would know nothing of them.
    UINT m = is->item.stateMask & (kSettable | TVIS_EXPANDED);
    it->state = is->item.state & m;
  }
  // The last place is the default. It also serves for a null, dead or foreign handle in
  // hInsertAfter.
  Item* after = parent->last;
  HTREEITEM where = is->hInsertAfter;
  if (where == TVI_FIRST) {
    after = nullptr;
  } else if (where == TVI_SORT) {
    after = parent->last;
    // Stops at the first sibling with a greater text, so equal texts keep their order of
    // insertion. With "a" and "c" present, "b" stops at "c" and goes behind "a"; a text smaller
    // than all gets a null "after" and becomes first. Siblings with callback text are passed over,
    // and a new item with callback text goes last.
    if (!it->text_callback) {
      for (Item* c = parent->first; c; c = c->next)
        if (!c->text_callback && CompareNoCase(it->text, c->text) < 0) {
          after = c->prev;
          break;
        }
    }
  } else if (where && where != TVI_LAST && Valid(d, where) && where->parent == parent) {
    after = where;
  }
  Link(parent, it, after);
  d.live.insert(it);
  // Under a closed parent no row is added. The parent is still redrawn, as its first child changes
  // what HasChildren answers.
  if (parent == &d.root || Shown(it)) RowsChanged(h, d);
  if (parent != &d.root) InvalidateItem(h, d, parent);
  return it;
}

// Deletes an item with all under it, or the whole tree for null and TVI_ROOT. False is returned
// only for a handle that is not alive.
bool Delete(HWND h, Data& d, HTREEITEM i) {
  if (i == TVI_ROOT || i == nullptr) {
    // The editor belongs to an item that is about to go, so it is ended first. True cancels it, as
    // the argument of TVM_ENDEDITLABELNOW does.
    if (d.edit) EndEdit(h, d, true);
    // Clearing the whole tree drops the selection without selection notices, which spares one move
    // per deleted item.
    d.caret = nullptr;
    while (d.root.first) Destroy(h, d, d.root.first, true);
    d.top = 0;
    d.hscroll = 0;
    RowsChanged(h, d);
    return true;
  }
  if (!Valid(d, i)) return false;
  Item* it = i;
  if (d.editing && IsUnder(d.editing, it)) EndEdit(h, d, true);
  if (d.caret && IsUnder(d.caret, it)) {
    // The selection moves to a neighbour of the deleted item, or its parent.
    Item* to = it->next ? it->next : it->prev ? it->prev : (it->parent != &d.root ? it->parent : nullptr);
    Select(h, d, to, TVC_UNKNOWN);
    // The owner may have deleted the item itself while the selection moved. The goal is then
    // reached.
    if (!Valid(d, it)) return true;
    // The owner refused the move. The item goes all the same, so the caret is dropped.
    if (d.caret && IsUnder(d.caret, it)) d.caret = nullptr;
  }
  // Parent and visibility must be read now, as Destroy frees the item.
  Item* parent = it->parent;
  bool shown = Shown(it);
  Destroy(h, d, it, true);
  // A parent left empty is closed. If it stayed expanded, a later TVE_EXPAND would find nothing to
  // change and send no notice.
  if (parent != &d.root && !parent->first) parent->state &= ~TVIS_EXPANDED;
  if (shown) RowsChanged(h, d);
  if (parent != &d.root) InvalidateItem(h, d, parent);
  return true;
}

// Fills the fields named in the mask for the item in hItem. Callback text is fetched from the
// owner, while callback images and child counts are returned as their markers.
bool GetItem(HWND h, Data& d, TVITEM* ti) {
  if (!ti || !Valid(d, ti->hItem)) return false;
  Item* it = ti->hItem;
  if (ti->mask & TVIF_TEXT) {
    if (it->text_callback) {
      std::string t = TextOf(h, d, it);
      if (ti->pszText && ti->pszText != LPSTR_TEXTCALLBACK) CopyText(t, ti->pszText, ti->cchTextMax);
    } else if (ti->pszText && ti->pszText != LPSTR_TEXTCALLBACK) {
      CopyText(it->text, ti->pszText, ti->cchTextMax);
    }
  }
  if (ti->mask & TVIF_IMAGE) ti->iImage = it->image;
  if (ti->mask & TVIF_SELECTEDIMAGE) ti->iSelectedImage = it->selected_image;
  if (ti->mask & TVIF_CHILDREN) {
    ti->cChildren = it->kids == Item::Kids::Callback ? I_CHILDRENCALLBACK
                    : it->kids == Item::Kids::Given  ? it->kids_given
                                                     : (it->first ? 1 : 0);
  }
  // A zero state mask means all of the low 16 bits.
  if (ti->mask & TVIF_STATE) ti->state = it->state & (ti->stateMask ? ti->stateMask : 0xFFFFu);
  if (ti->mask & TVIF_PARAM) ti->lParam = it->param;
  return true;
}

// Changes the fields and states named by the masks. It sends no selection or expansion notices,
// unlike Select and Expand.
bool SetItem(HWND h, Data& d, const TVITEM* ti) {
  if (!ti || !Valid(d, ti->hItem)) return false;
  Item* it = ti->hItem;
  SetFields(it, *ti);
  if (ti->mask & TVIF_STATE) {
    UINT m = ti->stateMask & kSettable;
    it->state = (it->state & ~m) | (ti->state & m);
    if ((ti->stateMask & TVIS_SELECTED) && (ti->state & TVIS_SELECTED) && d.caret != it) {
      // Selected by state: the item joins without becoming the caret.
      it->state |= TVIS_SELECTED;
    } else if ((ti->stateMask & TVIS_SELECTED) && !(ti->state & TVIS_SELECTED) && d.caret != it) {
      // The caret's own bit is not cleared this way, so it stays in step with d.caret. To deselect
      // the caret, Select must be used.
      it->state &= ~TVIS_SELECTED;
    }
    if (ti->stateMask & TVIS_EXPANDED) {
      bool want = ti->state & TVIS_EXPANDED;
      if (want != ((it->state & TVIS_EXPANDED) != 0)) {
        // Sets the bit alone: the owner is not asked, children are not required and
        // TVIS_EXPANDEDONCE stays as it was.
        it->state = want ? (it->state | TVIS_EXPANDED) : (it->state & ~TVIS_EXPANDED);
        RowsChanged(h, d);
      }
    }
    if (ti->stateMask & TVIS_DROPHILITED) SetDropHighlight(h, d, (ti->state & TVIS_DROPHILITED) ? it : nullptr);
  }
  // A new text can make a row wider or narrower.
  if (ti->mask & TVIF_TEXT) d.bars_stale = true;
  InvalidateItem(h, d, it);
  return true;
}

Item* NextItem(HWND h, Data& d, UINT code, HTREEITEM i) {
  Item* it = Valid(d, i) ? i : nullptr;
  switch (code) {
    case TVGN_ROOT: return d.root.first;
    case TVGN_NEXT: return it ? it->next : nullptr;
    case TVGN_PREVIOUS: return it ? it->prev : nullptr;
    // The parent of a top-level item is reported as null, so the hidden root never gets out as a
    // handle.
    case TVGN_PARENT: return it && it->parent != &d.root ? it->parent : nullptr;
    // Null and TVI_ROOT ask for the first top-level item. A dead handle gives null instead.
    case TVGN_CHILD: return it ? it->first : (i == nullptr || i == TVI_ROOT ? d.root.first : nullptr);
    case TVGN_CARET: return d.caret;
    case TVGN_DROPHILITE: return d.drop;
    case TVGN_FIRSTVISIBLE: {
      const auto& rows = Rows(d);
      return d.top < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(d.top)] : nullptr;
    }
    case TVGN_LASTVISIBLE: {
      const auto& rows = Rows(d);
      // This is the last of all rows, even if it lies below the window's edge.
      return rows.empty() ? nullptr : rows.back();
    }
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
      if (!it) return nullptr;
      int r = RowOf(d, it);
      if (r < 0) return nullptr;
      // A step past either end gives null: from row 0 the previous one is -1, outside the range
      // tested below.
      r += code == TVGN_NEXTVISIBLE ? 1 : -1;
      const auto& rows = Rows(d);
      return r >= 0 && r < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(r)] : nullptr;
    }
  }
  (void)h;
  return nullptr;
}

// Sorts the children of one parent, and with recurse those of each child. The sort is stable, so
// items that compare equal keep their order.
void SortLevel(HWND h, Data& d, Item* parent, bool recurse, const std::function<bool(Item*, Item*)>& less) {
  std::vector<Item*> kids;
  for (Item* c = parent->first; c; c = c->next) kids.push_back(c);
  std::stable_sort(kids.begin(), kids.end(), less);
  // The chain is rebuilt only after the sort, so it is whole while the comparison runs code of the
  // owner.
  parent->first = parent->last = nullptr;
  Item* after = nullptr;
  for (Item* c : kids) {
    c->prev = c->next = nullptr;
    if (!after) {
      parent->first = parent->last = c;
    } else {
      after->next = c;
      c->prev = after;
      parent->last = c;
    }
    after = c;
  }
  if (recurse)
    for (Item* c : kids) SortLevel(h, d, c, true, less);
}

// With a callback structure the owner compares the two item params; otherwise the texts are
// compared without case. Callback texts are then asked for at each comparison.
bool SortChildren(HWND h, Data& d, HTREEITEM parent_handle, bool recurse, const TVSORTCB* cb) {
  Item* parent = ParentOf(d, parent_handle);
  if (!parent) return false;
  if (cb) {
    if (!cb->lpfnCompare) return false;
    SortLevel(h, d, parent, recurse, [cb](Item* a, Item* b) { return cb->lpfnCompare(a->param, b->param, cb->lParam) < 0; });
  } else {
    SortLevel(h, d, parent, recurse,
              [&](Item* a, Item* b) { return CompareNoCase(TextOf(h, d, a), TextOf(h, d, b)) < 0; });
  }
  RowsChanged(h, d);
  return true;
}

// Returns the place rather than the list, so that the get and set messages share the choice. Null
// stands for an unknown kind.
HIMAGELIST* ImageSlot(Data& d, WPARAM which) {
  if (static_cast<int>(which) == TVSIL_NORMAL) return &d.images;
  if (static_cast<int>(which) == TVSIL_STATE) return &d.state_images;
  return nullptr;
}

}  // namespace
}  // namespace plat::win::tv

namespace plat::win {

LRESULT TreeViewProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  using namespace tv;
  if (msg == WM_DESTROY) {
    // The owner hears of every item before the window goes.
    if (Data* dd = DataOf<Data>(h)) {
      // A label editor goes with the tree (it is a child): no end notice.
      if (dd->edit) SetWindowLongPtr(dd->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(dd->edit_proc));
      dd->edit = nullptr;
      dd->editing = nullptr;
      dd->caret = nullptr;
      while (dd->root.first) {
        Item* first = dd->root.first;
        // Children go before their parent, as in Destroy, and each item is reported before it is
        // freed.
        std::function<void(Item*)> gone = [&](Item* it) {
          while (it->first) gone(it->first);
          NMTREEVIEW nm{};
          FillTvItem(it, &nm.itemOld, TVIF_HANDLE | TVIF_PARAM);
          SendNotify(h, TVN_DELETEITEM, &nm.hdr);
          Unlink(it);
          dd->live.erase(it);
          delete it;
        };
        gone(first);
      }
    }
    return DefWindowProc(h, msg, wp, lp);
  }
  Data* dp = DataFor<Data>(h, msg);
  if (!dp) return DefWindowProc(h, msg, wp, lp);
  Data& d = *dp;
  LRESULT r = 0;
  if (PaintMessage(h, msg, wp, [&](HDC dc) { Paint(h, d, dc); }, &r)) return r;
  // Only a cast: many messages carry something else in lp. It must pass Valid before it is used.
  auto item = reinterpret_cast<HTREEITEM>(lp);
  switch (msg) {
    case WM_CREATE:
      d.bk = CLR_DEFAULT;
      d.text = CLR_DEFAULT;
      return 0;
    case WM_SIZE: UpdateBars(h, d); return 0;
    case WM_SETFONT:
      d.font = reinterpret_cast<HFONT>(wp);
      RowsChanged(h, d);
      if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(d.font);
    case WM_SETREDRAW:
      // Switching redraw back on brings the bars and the picture up to date with what changed
      // meanwhile.
      d.redraw = wp != 0;
      if (d.redraw) {
        UpdateBars(h, d);
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    case WM_STYLECHANGED: InvalidateRect(h, nullptr, TRUE); UpdateBars(h, d); return 0;
    case WM_SETFOCUS:
      d.focused = true;
      SendSimpleNotify(h, NM_SETFOCUS);
      if (d.caret) InvalidateItem(h, d, d.caret);
      return 0;
    case WM_KILLFOCUS:
      d.focused = false;
      SendSimpleNotify(h, NM_KILLFOCUS);
      if (d.caret) InvalidateItem(h, d, d.caret);
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: ButtonDown(h, d, msg, wp, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}); return 0;
    case WM_KEYDOWN:
      if (KeyDown(h, d, wp)) return 0;
      break;
    case WM_CHAR:
      if (Char(h, d, static_cast<char32_t>(wp))) return 0;
      break;
    case WM_MOUSEWHEEL: Wheel(h, d, GET_WHEEL_DELTA_WPARAM(wp)); return 0;
    case WM_VSCROLL: VScroll(h, d, LOWORD(wp)); return 0;
    case WM_HSCROLL: HScroll(h, d, LOWORD(wp)); return 0;
    case WM_TIMER:
      if (wp == kEditTimer) {
        EditTimer(h, d);
        return 0;
      }
      break;
    case WM_COMMAND:
      // The edit is ended after its own message: it must not go while it works.
      if (d.edit && reinterpret_cast<HWND>(lp) == d.edit && HIWORD(wp) == EN_KILLFOCUS) {
        PostMessage(h, kTreeEndEdit, FALSE, 0);
        return 0;
      }
      break;
    case kTreeEndEdit:
      // The message posted on focus loss has wp 0 and ends the edit only if the focus is still
      // elsewhere by now. A nonzero wp ends it in any case; lp tells whether to cancel.
      if (d.edit && (wp || GetFocus() != d.edit)) EndEdit(h, d, lp != 0);
      return 0;

    case TVM_INSERTITEM: return reinterpret_cast<LRESULT>(Insert(h, d, reinterpret_cast<const TVINSERTSTRUCT*>(lp)));
    case TVM_DELETEITEM: return Delete(h, d, item);
    case TVM_EXPAND: return Valid(d, item) && Expand(h, d, item, static_cast<UINT>(wp), TVC_UNKNOWN);
    case TVM_GETITEMRECT: {
      auto* rc = reinterpret_cast<RECT*>(lp);
      if (!rc) return FALSE;
      HTREEITEM which = nullptr;
      // The caller passes the handle in the first bytes of the rectangle that receives the result.
      // It is copied out bytewise, as a RECT need not be aligned for a pointer, and before
      // ItemRect writes there.
      std::memcpy(&which, rc, sizeof which);
      return Valid(d, which) && ItemRect(h, d, which, wp != 0, rc);
    }
    case TVM_GETCOUNT: return static_cast<LRESULT>(d.live.size());
    case TVM_GETINDENT: return d.indent;
    case TVM_SETINDENT:
      d.indent = std::max(static_cast<int>(wp), 2);
      RowsChanged(h, d);
      return 0;
    case TVM_GETIMAGELIST: {
      HIMAGELIST* slot = ImageSlot(d, wp);
      return slot ? reinterpret_cast<LRESULT>(*slot) : 0;
    }
    case TVM_SETIMAGELIST: {
      HIMAGELIST* slot = ImageSlot(d, wp);
      if (!slot) return 0;
      // The old list is handed back to the caller and not destroyed.
      HIMAGELIST old = *slot;
      *slot = reinterpret_cast<HIMAGELIST>(lp);
      RowsChanged(h, d);
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM: return reinterpret_cast<LRESULT>(NextItem(h, d, static_cast<UINT>(wp), item));
    case TVM_SELECTITEM:
      // Null is let through, as it clears the selection or the drop highlight.
      if (item && !Valid(d, item)) return FALSE;
      switch (static_cast<UINT>(wp)) {
        case TVGN_CARET: return Select(h, d, item, TVC_UNKNOWN);
        case TVGN_DROPHILITE: SetDropHighlight(h, d, item); return TRUE;
        case TVGN_FIRSTVISIBLE:
          if (!item) return FALSE;
          // The parents must be open first, or the item has no row for RowOf to find.
          EnsureItemVisible(h, d, item);
          SetTop(h, d, RowOf(d, item));
          return TRUE;
      }
      return FALSE;
    case TVM_GETITEM: return GetItem(h, d, reinterpret_cast<TVITEM*>(lp));
    case TVM_SETITEM: return SetItem(h, d, reinterpret_cast<const TVITEM*>(lp));
    case TVM_EDITLABEL: return Valid(d, item) ? reinterpret_cast<LRESULT>(EditLabel(h, d, item)) : 0;
    case TVM_GETEDITCONTROL: return reinterpret_cast<LRESULT>(d.edit);
    case TVM_ENDEDITLABELNOW:
      if (!d.edit) return FALSE;
      EndEdit(h, d, wp != 0);
      return TRUE;
    case TVM_GETVISIBLECOUNT: return VisibleCount(h, d);
    case TVM_HITTEST: {
      auto* hi = reinterpret_cast<TVHITTESTINFO*>(lp);
      if (!hi) return 0;
      hi->hItem = HitTest(h, d, hi->pt, &hi->flags);
      return reinterpret_cast<LRESULT>(hi->hItem);
    }
    case TVM_SORTCHILDREN: return SortChildren(h, d, item, wp != 0, nullptr);
    case TVM_SORTCHILDRENCB: {
      auto* cb = reinterpret_cast<const TVSORTCB*>(lp);
      return cb && SortChildren(h, d, cb->hParent, wp != 0, cb);
    }
    case TVM_ENSUREVISIBLE:
      if (!Valid(d, item)) return FALSE;
      EnsureItemVisible(h, d, item);
      return TRUE;
    case TVM_SETITEMHEIGHT: {
      // Read before the change, since the old height is the result.
      int old = ItemHeight(h, d);
      // The word is signed: 0xFFFF is -1, and like every value below 1 it is stored as 0.
      int v = static_cast<int>(static_cast<short>(LOWORD(wp)));
      d.item_height = v <= 0 ? 0 : v;
      RowsChanged(h, d);
      return old;
    }
    case TVM_GETITEMHEIGHT: return ItemHeight(h, d);
    case TVM_SETBKCOLOR: {
      COLORREF old = d.bk;
      d.bk = static_cast<COLORREF>(lp);
      InvalidateRect(h, nullptr, TRUE);
      // A colour that was not set is kept as CLR_DEFAULT but reported as -1, here and in the get
      // messages.
      return static_cast<LRESULT>(old == CLR_DEFAULT ? static_cast<COLORREF>(-1) : old);
    }
    case TVM_GETBKCOLOR: return static_cast<LRESULT>(d.bk == CLR_DEFAULT ? static_cast<COLORREF>(-1) : d.bk);
    case TVM_SETTEXTCOLOR: {
      COLORREF old = d.text;
      d.text = static_cast<COLORREF>(lp);
      InvalidateRect(h, nullptr, TRUE);
      return static_cast<LRESULT>(old == CLR_DEFAULT ? static_cast<COLORREF>(-1) : old);
    }
    case TVM_GETTEXTCOLOR: return static_cast<LRESULT>(d.text == CLR_DEFAULT ? static_cast<COLORREF>(-1) : d.text);
    case TVM_GETITEMSTATE: {
      // This message carries the handle in wp and the mask in lp, so the common cast above does
      // not serve.
      auto it = reinterpret_cast<HTREEITEM>(wp);
      return Valid(d, it) ? static_cast<LRESULT>(it->state & static_cast<UINT>(lp)) : 0;
    }
  }
  return DefWindowProc(h, msg, wp, lp);
}

}  // namespace plat::win
