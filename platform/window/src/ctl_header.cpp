// The header control: a row of column items with widths and an order,
// pressed, tracked by their dividers and dragged to new places.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "commctl.h"
#include "drawing.h"

namespace plat::win {
namespace {

constexpr int kDividerZone = 5;  // pixels either side of a divider that grab it

// Items stay in index order whatever the display order is, so an index held by a caller survives a
// drag. The fields mirror those of HDITEM and are copied in and out by mask.
struct HdItem {
  std::string text;
  bool text_callback = false;
  int width = 50;
  int fmt = HDF_LEFT | HDF_STRING;
  LPARAM param = 0;
  int image = 0;
  HBITMAP bitmap = nullptr;
};

// The mouse states. Press enters Pressing or Tracking, Move turns Pressing into Dragging, and
// Release, EndMode, a deletion of the active item or a lost capture leads back to None.
enum class Mode { None, Pressing, Tracking, Dragging };

struct HeaderData {
  HFONT font = nullptr;
  HIMAGELIST images = nullptr;
  std::vector<HdItem> items;
  // Holds each item index once. Layout, painting and hit tests walk it from left to right, so
  // inserting or deleting an item must renumber it too.
  std::vector<int> order;  // order[position] = item index
  Mode mode = Mode::None;
  int item = -1;          // the item pressed, tracked or dragged
  bool inside = false;    // a pressed item is still under the pointer
  int grab = 0;           // tracking: pointer x minus the divider's x at the press
  // Width at the start of tracking, which Escape puts back; the item itself is resized while the
  // pointer moves.
  int start_width = 0;
  POINT press{};
  int drag_x = 0;         // dragging: where the item's left edge follows the pointer
  int hot = -1;
};

int Count(const HeaderData& d) { return static_cast<int>(d.items.size()); }
bool ValidItem(const HeaderData& d, WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<int>(i) < Count(d); }

// The inverse of order, found by a linear search; -1 when the item has no place in it.
int PositionOf(const HeaderData& d, int item) {
  for (int p = 0; p < Count(d); ++p)
    if (d.order[static_cast<std::size_t>(p)] == item) return p;
  return -1;
}

int Height(HWND h) {
  RECT rc;
  GetClientRect(h, &rc);
  return rc.bottom;
}

// No positions are stored: the left edge is the sum of the widths shown before the item. With
// widths 50, 80, 30 and order 2, 0, 1, item 0 spans 30 to 80. An item not found gives an empty
// rectangle.
RECT ItemRect(HWND h, const HeaderData& d, int item) {
  int x = 0;
  for (int p = 0; p < Count(d); ++p) {
    int i = d.order[static_cast<std::size_t>(p)];
    int w = d.items[static_cast<std::size_t>(i)].width;
    if (i == item) return RECT{x, 0, x + w, Height(h)};
    x += w;
  }
  return RECT{0, 0, 0, 0};
}

// Tells a list view that holds this header to take its new columns.
void ChangedNote(HWND h) {
  HWND p = GetParent(h);
  if (p && IsClass(p, WC_LISTVIEW)) SendMessage(p, kHeaderChanged, 0, reinterpret_cast<LPARAM>(h));
}

// The answer is the parent's. Callers treat nonzero from the changing, begin, track and end-drag
// notices as a refusal, and ignore it for the rest.
LRESULT Notify(HWND h, UINT code, int item, HDITEM* hi, int button = 0) {
  NMHEADER nm{};
  nm.iItem = item;
  nm.iButton = button;
  nm.pitem = hi;
  return SendNotify(h, code, &nm.hdr);
}

// Answers the HHT flags and writes the item hit, or -1. Divider zones overlap the items beside
// them, so they are tested before the item bodies; otherwise a divider could hardly be grabbed.
UINT HitTest(HWND h, const HeaderData& d, POINT p, int* item) {
  *item = -1;
  RECT rc;
  GetClientRect(h, &rc);
  UINT flags = 0;
  if (p.y < 0) flags |= HHT_ABOVE;
  if (p.y >= rc.bottom) flags |= HHT_BELOW;
  if (p.x < 0) flags |= HHT_TOLEFT;
  if (p.x >= rc.right) flags |= HHT_TORIGHT;
  // Dividers first: the right edge of each item in order. Of dividers that
  // lie together (items of no width), the last is taken right of the edge.
  int x = 0, best = -1, best_edge = 0;
  // A later divider replaces an earlier one only when the pointer is at or right of its edge. With
  // edges at 100 and 103, a point at 101 keeps the first and one at 104 takes the second. Left of
  // two edges that coincide, the first one wins.
  for (int pos = 0; pos < Count(d); ++pos) {
    int i = d.order[static_cast<std::size_t>(pos)];
    x += d.items[static_cast<std::size_t>(i)].width;
    if (p.x >= x - kDividerZone && p.x < x + kDividerZone) {
      if (best < 0 || p.x >= x) {
        best = i;
        best_edge = x;
      }
    }
  }
  // A zero-width item grabbed from the right of its edge is reported as a divider to be opened,
  // which is how a column closed to nothing can be pulled out again. Points outside the client
  // area never hit a divider.
  if (flags == 0 && best >= 0) {
    *item = best;
    bool open = d.items[static_cast<std::size_t>(best)].width == 0 && p.x >= best_edge;
    return open ? HHT_ONDIVOPEN : HHT_ONDIVIDER;
  }
  if (flags) return flags;
  x = 0;
  for (int pos = 0; pos < Count(d); ++pos) {
    int i = d.order[static_cast<std::size_t>(pos)];
    int w = d.items[static_cast<std::size_t>(i)].width;
    if (p.x >= x && p.x < x + w) {
      *item = i;
      return HHT_ONHEADER;
    }
    x += w;
  }
  return HHT_NOWHERE;
}

void FillHdItem(const HeaderData& d, int i, HDITEM* hi) {
  const HdItem& it = d.items[static_cast<std::size_t>(i)];
  if (hi->mask & HDI_WIDTH) hi->cxy = it.width;
  if (hi->mask & HDI_FORMAT) hi->fmt = it.fmt;
  if (hi->mask & HDI_LPARAM) hi->lParam = it.param;
  if (hi->mask & HDI_IMAGE) hi->iImage = it.image;
  if (hi->mask & HDI_BITMAP) hi->hbm = it.bitmap;
  if (hi->mask & HDI_ORDER) hi->iOrder = PositionOf(d, i);
  // A callback item hands back the marker value instead of text. Otherwise the text goes into the
  // caller's buffer, whose size must be in cchTextMax; a null buffer is left alone.
  if (hi->mask & HDI_TEXT) {
    if (it.text_callback) hi->pszText = LPSTR_TEXTCALLBACK;
    else if (hi->pszText && hi->pszText != LPSTR_TEXTCALLBACK) CopyText(it.text, hi->pszText, hi->cchTextMax);
  }
}

// The position is meant for the row with the item already taken out, so order 0, 1, 2, 3 with item
// 0 moved to 2 becomes 1, 2, 0, 3. Out-of-range positions go to the nearest end.
void MoveToPosition(HeaderData& d, int item, int pos) {
  int cur = PositionOf(d, item);
  if (cur < 0) return;
  pos = std::clamp(pos, 0, Count(d) - 1);
  d.order.erase(d.order.begin() + cur);
  d.order.insert(d.order.begin() + pos, item);
}

// Applies the fields of hi to item i (without notices).
void Apply(HeaderData& d, int i, const HDITEM& hi) {
  HdItem& it = d.items[static_cast<std::size_t>(i)];
  // A negative width would break the running sums that place the items, so it is held at zero.
  if (hi.mask & HDI_WIDTH) it.width = std::max(0, hi.cxy);
  if (hi.mask & HDI_FORMAT) it.fmt = hi.fmt;
  if (hi.mask & HDI_LPARAM) it.param = hi.lParam;
  if (hi.mask & HDI_IMAGE) it.image = hi.iImage;
  if (hi.mask & HDI_BITMAP) it.bitmap = hi.hbm;
  if (hi.mask & HDI_TEXT) {
    // The callback marker is not a readable pointer, so it is recorded as a flag and never copied
    // as a string. Null text makes the item empty.
    it.text_callback = hi.pszText == LPSTR_TEXTCALLBACK;
    it.text = (hi.pszText && !it.text_callback) ? hi.pszText : "";
  }
  if (hi.mask & HDI_ORDER) MoveToPosition(d, i, hi.iOrder);
}

// HDM_SETITEM and the changes the mouse makes: HDN_ITEMCHANGING may refuse.
bool SetItem(HWND h, HeaderData& d, int i, const HDITEM& hi) {
  // The parent gets a copy, so what it writes into the notice does not alter what is applied. A
  // refusal leaves the item, the painting and the list view untouched.
  HDITEM copy = hi;
  if (Notify(h, HDN_ITEMCHANGING, i, &copy)) return false;
  Apply(d, i, hi);
  copy = hi;
  Notify(h, HDN_ITEMCHANGED, i, &copy);
  InvalidateRect(h, nullptr, TRUE);
  ChangedNote(h);
  return true;
}

// Answers the index the item got, which may differ from the one asked for because it is clamped to
// the ends; -1 for a null item.
int Insert(HWND h, HeaderData& d, int at, const HDITEM* hi) {
  if (!hi) return -1;
  at = std::clamp(at, 0, Count(d));
  HdItem it;
  d.items.insert(d.items.begin() + at, it);
  // Items at or after the new index have moved up by one, and order must name them by their new
  // numbers before the new one joins it. Inserting at 1 into order 1, 0 gives 2, 0 and then 2, 1,
  // 0.
  for (int& o : d.order)
    if (o >= at) ++o;
  int pos = (hi->mask & HDI_ORDER) ? std::clamp(hi->iOrder, 0, Count(d) - 1) : std::min(at, Count(d) - 1);
  d.order.insert(d.order.begin() + pos, at);
  HDITEM rest = *hi;
  // The place is already settled above, so the order field is masked off to keep Apply from moving
  // the item again.
  rest.mask &= ~HDI_ORDER;
  Apply(d, at, rest);
  InvalidateRect(h, nullptr, TRUE);
  ChangedNote(h);
  return at;
}

bool Delete(HWND h, HeaderData& d, int i) {
  if (!ValidItem(d, static_cast<WPARAM>(i))) return false;
  d.items.erase(d.items.begin() + i);
  d.order.erase(d.order.begin() + PositionOf(d, i));
  // Indices above the deleted one close up: after item 0 leaves the order 2, 0, 1, the remaining
  // 2, 1 becomes 1, 0.
  for (int& o : d.order)
    if (o > i) --o;
  // The item being pressed, tracked or dragged is gone. The mode is cleared before the capture is
  // released, so the WM_CAPTURECHANGED that follows finds nothing to undo.
  if (d.item == i) {
    d.mode = Mode::None;
    d.item = -1;
    if (GetCapture() == h) ReleaseCapture();
  }
  InvalidateRect(h, nullptr, TRUE);
  ChangedNote(h);
  return true;
}

std::string TextOf(HWND h, const HeaderData& d, int i) {
  const HdItem& it = d.items[static_cast<std::size_t>(i)];
  if (!it.text_callback) return it.text;
  // The owner's answer to HDN_GETDISPINFO would go here; no caller of the
  // suite uses callback texts on headers, so they show empty.
  (void)h;
  return {};
}

void PaintItem(HWND h, HeaderData& d, HDC dc, int i, RECT r, bool pressed) {
  const HdItem& it = d.items[static_cast<std::size_t>(i)];
  // The parent draws the whole cell, background and divider included; nothing is drawn when there
  // is no parent.
  if (it.fmt & HDF_OWNERDRAW) {
    HWND parent = GetParent(h);
    DRAWITEMSTRUCT dis{ODT_HEADER, static_cast<UINT>(ControlId(h)), static_cast<UINT>(i), ODA_DRAWENTIRE,
                       pressed ? ODS_SELECTED : 0u, h, dc, r, static_cast<ULONG_PTR>(it.param)};
    if (parent) SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(ControlId(h)), reinterpret_cast<LPARAM>(&dis));
    return;
  }
  COLORREF back = pressed ? kPressedColor : (i == d.hot ? kHotColor : GetSysColor(COLOR_WINDOW));
  FillSolid(dc, r, back);
  // The divider on the right and the line along the bottom.
  FillSolid(dc, RECT{r.right - 1, r.top + 2, r.right, r.bottom - 2}, kGridColor);
  // The inner rectangle shrinks as each part takes its share: first the sort arrow, then the
  // image, and the text gets what remains. A part without enough room is left out.
  RECT inner{r.left + 6, r.top, r.right - 6, r.bottom};
  if (pressed) OffsetRect(&inner, 1, 1);
  bool sort = it.fmt & (HDF_SORTUP | HDF_SORTDOWN);
  if (sort) {
    RECT ar{inner.right - 9, inner.top, inner.right, inner.bottom};
    // An item 100 wide has an inner span of 6 to 94, so the arrow takes 85 to 94 and the text ends
    // at 82. At 20 wide the span is 6 to 14, and the arrow is dropped.
    if (ar.left > inner.left) {
      DrawArrowGlyph(dc, ar, (it.fmt & HDF_SORTUP) ? Arrow::Up : Arrow::Down, 4, GetSysColor(COLOR_3DSHADOW));
      inner.right = ar.left - 3;
    }
  }
  if ((it.fmt & HDF_IMAGE) && d.images) {
    int cx = 0, cy = 0;
    ImageList_GetIconSize(d.images, &cx, &cy);
    if (inner.right - inner.left >= cx) {
      int x = (it.fmt & HDF_BITMAP_ON_RIGHT) ? inner.right - cx : inner.left;
      ImageList_Draw(d.images, it.image, dc, x, r.top + (r.bottom - r.top - cy) / 2, ILD_TRANSPARENT);
      if (it.fmt & HDF_BITMAP_ON_RIGHT) inner.right -= cx + 3;
      else inner.left += cx + 3;
    }
  }
  std::string text = TextOf(h, d, i);
  if (!text.empty() && inner.right > inner.left) {
    UINT align = (it.fmt & HDF_JUSTIFYMASK) == HDF_CENTER  ? DT_CENTER
                 : (it.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT ? DT_RIGHT
                                                           : DT_LEFT;
    SetBkMode(dc, TRANSPARENT);
    COLORREF old = SetTextColor(dc, IsWindowEnabled(h) ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT));
    DrawText(dc, text, &inner, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | align);
    SetTextColor(dc, old);
  }
}

void Paint(HWND h, HeaderData& d, HDC dc) {
  RECT rc;
  GetClientRect(h, &rc);
  FillSolid(dc, rc, GetSysColor(COLOR_WINDOW));
  HGDIOBJ old = SelectObject(dc, FontOr(d.font));
  int x = 0;
  for (int pos = 0; pos < Count(d); ++pos) {
    int i = d.order[static_cast<std::size_t>(pos)];
    int w = d.items[static_cast<std::size_t>(i)].width;
    RECT r{x, 0, x + w, rc.bottom};
    x += w;
    if (w <= 0 || r.left >= rc.right) continue;
    // Clip, colours and modes changed for one item, also by an owner that draws it, are undone
    // before the next.
    int save = SaveDC(dc);
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    bool pressed = d.mode == Mode::Pressing && d.item == i && d.inside;
    PaintItem(h, d, dc, i, r, pressed);
    RestoreDC(dc, save);
  }
  FillSolid(dc, RECT{0, rc.bottom - 1, rc.right, rc.bottom}, kGridColor);
  // Drawn after the row so that it lies on top; its own cell stays in place below, because order
  // changes only at release.
  if (d.mode == Mode::Dragging && ValidItem(d, static_cast<WPARAM>(d.item))) {
    // The dragged item follows the pointer; a bar marks where it would land.
    RECT src = ItemRect(h, d, d.item);
    RECT r{d.drag_x, 0, d.drag_x + (src.right - src.left), rc.bottom};
    int save = SaveDC(dc);
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    PaintItem(h, d, dc, d.item, r, true);
    RestoreDC(dc, save);
    FrameSolid(dc, r, GetSysColor(COLOR_3DSHADOW));
  }
  SelectObject(dc, old);
}

// The position an item dragged with its left edge at x would take.
int DropPosition(const HeaderData& d, int x_center) {
  int x = 0;
  for (int pos = 0; pos < Count(d); ++pos) {
    int w = d.items[static_cast<std::size_t>(d.order[static_cast<std::size_t>(pos)])].width;
    if (x_center < x + w / 2) return pos;
    x += w;
  }
  return Count(d) - 1;
}

// Clears the state before releasing the capture, because the release sends WM_CAPTURECHANGED,
// which would otherwise treat this as an interrupted action. Callers that still need the item
// number take it beforehand.
void EndMode(HWND h, HeaderData& d) {
  d.mode = Mode::None;
  d.item = -1;
  if (GetCapture() == h) ReleaseCapture();
  InvalidateRect(h, nullptr, TRUE);
}

void Press(HWND h, HeaderData& d, POINT p) {
  int item = -1;
  UINT flags = HitTest(h, d, p, &item);
  if (flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) {
    HDITEM hi{};
    hi.mask = HDI_WIDTH;
    hi.cxy = d.items[static_cast<std::size_t>(item)].width;
    if (Notify(h, HDN_BEGINTRACK, item, &hi)) return;
    d.mode = Mode::Tracking;
    d.item = item;
    d.start_width = d.items[static_cast<std::size_t>(item)].width;
    // The press may land a few pixels off the divider. With the edge at 100 and a press at 103,
    // grab is 3, so a move to 123 in an item that starts at 0 gives a width of 120 with no jump.
    d.grab = p.x - ItemRect(h, d, item).right;
    SetCapture(h);
    return;
  }
  if (flags & HHT_ONHEADER) {
    d.mode = Mode::Pressing;
    d.item = item;
    d.inside = true;
    d.press = p;
    SetCapture(h);
    InvalidateRect(h, nullptr, TRUE);
  }
}

void Move(HWND h, HeaderData& d, POINT p) {
  switch (d.mode) {
    case Mode::Tracking: {
      RECT r = ItemRect(h, d, d.item);
      // Dragging past the item's left edge closes it to zero width.
      int w = std::max(0, static_cast<int>(p.x - d.grab - r.left));
      HDITEM hi{};
      hi.mask = HDI_WIDTH;
      hi.cxy = w;
      // The parent can hold the width by refusing here; otherwise SetItem asks once more through
      // HDN_ITEMCHANGING. An unchanged width sends no change notices.
      if (Notify(h, HDN_TRACK, d.item, &hi)) return;
      if (w != d.items[static_cast<std::size_t>(d.item)].width) SetItem(h, d, d.item, hi);
      return;
    }
    case Mode::Pressing: {
      // A drag starts only past the system's drag distance, so a slightly shaky click remains a
      // click. If the parent refuses the drag, the item stays pressed and the code below goes on
      // as for a plain press.
      if ((StyleOf(h) & HDS_DRAGDROP) && std::abs(p.x - d.press.x) > GetSystemMetrics(SM_CXDRAG)) {
        HDITEM hi{};
        hi.mask = HDI_ORDER;
        hi.iOrder = PositionOf(d, d.item);
        if (!Notify(h, HDN_BEGINDRAG, d.item, &hi)) {
          d.mode = Mode::Dragging;
          d.drag_x = ItemRect(h, d, d.item).left + (p.x - d.press.x);
          InvalidateRect(h, nullptr, TRUE);
          return;
        }
      }
      RECT r = ItemRect(h, d, d.item);
      bool in = PtInRect(&r, p) != FALSE;
      // Leaving the item lifts it and coming back presses it again; Release reports a click only
      // while inside is true.
      if (in != d.inside) {
        d.inside = in;
        InvalidateRect(h, &r, TRUE);
      }
      return;
    }
    case Mode::Dragging: {
      RECT r = ItemRect(h, d, d.item);
      // The offset is taken from the original press, not from the previous move, so errors do not
      // add up.
      d.drag_x = r.left + (p.x - d.press.x);
      InvalidateRect(h, nullptr, TRUE);
      return;
    }
    case Mode::None: {
      int item = -1;
      UINT flags = HitTest(h, d, p, &item);
      int hot = (StyleOf(h) & HDS_HOTTRACK) && (flags & HHT_ONHEADER) ? item : -1;
      if (hot != d.hot) {
        d.hot = hot;
        InvalidateRect(h, nullptr, TRUE);
        if (hot >= 0) {
          // A leave request is spent once it fires, so one is made each time a new item becomes
          // hot; without it the last item would stay lit after the pointer left.
          TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, h, 0};
          TrackMouseEvent(&t);
        }
      }
      return;
    }
  }
}

void Release(HWND h, HeaderData& d, POINT p) {
  // Kept in a local because EndMode resets d.item before the notices go out.
  int item = d.item;
  switch (d.mode) {
    case Mode::Tracking: {
      HDITEM hi{};
      hi.mask = HDI_WIDTH;
      hi.cxy = d.items[static_cast<std::size_t>(item)].width;
      EndMode(h, d);
      Notify(h, HDN_ENDTRACK, item, &hi);
      return;
    }
    case Mode::Pressing: {
      bool inside = d.inside;
      EndMode(h, d);
      if (inside) Notify(h, HDN_ITEMCLICK, item, nullptr, 0);
      return;
    }
    case Mode::Dragging: {
      RECT r = ItemRect(h, d, item);
      // The centre of the item as dragged: its resting left edge, plus the pointer's travel since
      // the press, plus half its width.
      int center = r.left + (p.x - d.press.x) + (r.right - r.left) / 2;
      int pos = DropPosition(d, center);
      EndMode(h, d);
      HDITEM hi{};
      hi.mask = HDI_ORDER;
      hi.iOrder = pos;
      // The parent hears the new position before the move and can refuse it. A drop at the item's
      // own position changes nothing and tells the list view nothing.
      if (!Notify(h, HDN_ENDDRAG, item, &hi) && pos != PositionOf(d, item)) {
        MoveToPosition(d, item, pos);
        InvalidateRect(h, nullptr, TRUE);
        ChangedNote(h);
      }
      return;
    }
    case Mode::None: return;
  }
}

// Places the header along the top of the caller's rectangle and lowers that rectangle's top to
// what is left for the content. A hidden header takes no height. The window is not moved here; the
// caller applies the WINDOWPOS.
LRESULT Layout(HWND h, HeaderData& d, HDLAYOUT* l) {
  if (!l || !l->prc || !l->pwpos) return FALSE;
  int cy = (StyleOf(h) & HDS_HIDDEN) ? 0 : LineHeight(d.font) + 8;
  RECT* r = l->prc;
  *l->pwpos = WINDOWPOS{h, nullptr, r->left, r->top, r->right - r->left, cy, SWP_NOZORDER | SWP_NOACTIVATE};
  r->top += cy;
  return TRUE;
}

}  // namespace

LRESULT HeaderProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  HeaderData* d = DataFor<HeaderData>(h, msg);
  if (!d) return DefWindowProc(h, msg, wp, lp);
  LRESULT r = 0;
  if (PaintMessage(h, msg, wp, [&](HDC dc) { Paint(h, *d, dc); }, &r)) return r;
  // Meaningful only for the mouse messages below; for others lp is a pointer or flags and p goes
  // unused.
  POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  switch (msg) {
    case HDM_GETITEMCOUNT: return Count(*d);
    case HDM_INSERTITEM: return Insert(h, *d, static_cast<int>(wp), reinterpret_cast<const HDITEM*>(lp));
    case HDM_DELETEITEM: return Delete(h, *d, static_cast<int>(wp));
    case HDM_GETITEM:
      if (!ValidItem(*d, wp) || !lp) return FALSE;
      FillHdItem(*d, static_cast<int>(wp), reinterpret_cast<HDITEM*>(lp));
      return TRUE;
    case HDM_SETITEM:
      if (!ValidItem(*d, wp) || !lp) return FALSE;
      return SetItem(h, *d, static_cast<int>(wp), *reinterpret_cast<const HDITEM*>(lp));
    case HDM_LAYOUT: return Layout(h, *d, reinterpret_cast<HDLAYOUT*>(lp));
    case HDM_HITTEST: {
      auto* hi = reinterpret_cast<HDHITTESTINFO*>(lp);
      if (!hi) return -1;
      hi->flags = HitTest(h, *d, hi->pt, &hi->iItem);
      return hi->iItem;
    }
    case HDM_GETITEMRECT:
      if (!ValidItem(*d, wp) || !lp) return FALSE;
      *reinterpret_cast<RECT*>(lp) = ItemRect(h, *d, static_cast<int>(wp));
      return TRUE;
    case HDM_SETIMAGELIST: {
      HIMAGELIST old = d->images;
      d->images = reinterpret_cast<HIMAGELIST>(lp);
      InvalidateRect(h, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case HDM_GETIMAGELIST: return reinterpret_cast<LRESULT>(d->images);
    case HDM_ORDERTOINDEX:
      // A position out of range is handed back unchanged rather than as an error.
      return static_cast<int>(wp) >= 0 && static_cast<int>(wp) < Count(*d) ? d->order[wp] : static_cast<LRESULT>(wp);
    case HDM_GETORDERARRAY: {
      auto* out = reinterpret_cast<int*>(lp);
      // Here wp is the room in the caller's array, so more than the item count is accepted, while
      // the setter below needs an exact match.
      if (!out || static_cast<int>(wp) < Count(*d)) return FALSE;
      std::copy(d->order.begin(), d->order.end(), out);
      return TRUE;
    }
    case HDM_SETORDERARRAY: {
      auto* in = reinterpret_cast<const int*>(lp);
      if (!in || static_cast<int>(wp) != Count(*d)) return FALSE;
      // Sorting a copy shows whether each index appears exactly once: 2, 0, 1 sorts to 0, 1, 2 and
      // is taken, while 0, 0, 2 fails at the second place. A bad array leaves the old order in
      // force.
      std::vector<int> o(in, in + wp), check = o;
      std::sort(check.begin(), check.end());
      for (int k = 0; k < Count(*d); ++k)
        if (check[static_cast<std::size_t>(k)] != k) return FALSE;
      d->order = o;
      InvalidateRect(h, nullptr, TRUE);
      ChangedNote(h);
      return TRUE;
    }
    case WM_SETFONT:
      d->font = reinterpret_cast<HFONT>(wp);
      if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(d->font);
    case WM_LBUTTONDBLCLK: {
      int item = -1;
      UINT flags = HitTest(h, *d, p, &item);
      if (flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN))
        Notify(h, HDN_DIVIDERDBLCLICK, item, nullptr);
      else if (flags & HHT_ONHEADER)
        Notify(h, HDN_ITEMDBLCLICK, item, nullptr);
      // The second press of a double click arrives as this message instead of WM_LBUTTONDOWN, so
      // it must start a press or a track as well.
      Press(h, *d, p);
      return 0;
    }
    case WM_LBUTTONDOWN: Press(h, *d, p); return 0;
    case WM_MOUSEMOVE: Move(h, *d, p); return 0;
    case WM_LBUTTONUP: Release(h, *d, p); return 0;
    case WM_RBUTTONUP: SendSimpleNotify(h, NM_RCLICK); return 0;
    case WM_MOUSELEAVE:
      if (d->hot >= 0) {
        d->hot = -1;
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Capture taken by another window drops the action without an end notice. EndMode has
      // already set None when the release is the control's own.
      if (d->mode != Mode::None && reinterpret_cast<HWND>(lp) != h) {
        d->mode = Mode::None;
        d->item = -1;
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    case WM_KEYDOWN:
      // Escape restores the starting width through SetItem, so the parent sees the change, and
      // then ends the tracking as a release would.
      if (wp == VK_ESCAPE && d->mode == Mode::Tracking) {
        HDITEM hi{};
        hi.mask = HDI_WIDTH;
        hi.cxy = d->start_width;
        SetItem(h, *d, d->item, hi);
        int item = d->item;
        EndMode(h, *d);
        Notify(h, HDN_ENDTRACK, item, &hi);
        return 0;
      }
      break;
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(wp) == h && LOWORD(lp) == HTCLIENT) {
        POINT c;
        GetCursorPos(&c);
        ScreenToClient(h, &c);
        int item = -1;
        // While tracking, the resize cursor stays even when the pointer has run ahead of the
        // divider. Returning TRUE keeps the default handling from setting the arrow again.
        if (d->mode == Mode::Tracking || (HitTest(h, *d, c, &item) & (HHT_ONDIVIDER | HHT_ONDIVOPEN))) {
          SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
          return TRUE;
        }
      }
      break;
  }
  return DefWindowProc(h, msg, wp, lp);
}

}  // namespace plat::win
