// The tree view's view: the visible items as rows, their parts (lines,
// button, images, label), scrolling, hit tests and painting.
#include <algorithm>
#include "drawing.h"
#include "treeview.h"

namespace plat::win::tv {
namespace {

RECT Client(HWND h) {
  RECT rc;
  GetClientRect(h, &rc);
  return rc;
}

// Gives 0 for a null list or a failed size query, so layout code can add the result without
// testing the list first.
int IconWidth(HIMAGELIST l) {
  int cx = 0, cy = 0;
  return l && ImageList_GetIconSize(l, &cx, &cy) ? cx : 0;
}

int IconHeight(HIMAGELIST l) {
  int cx = 0, cy = 0;
  return l && ImageList_GetIconSize(l, &cx, &cy) ? cy : 0;
}

// Walks depth first, a parent before its children, and enters a child list when that child is
// expanded. With A expanded holding B and C, followed by D, the result is A, B, C, D; with A
// collapsed it is A, D. The starting item itself is not added.
void Collect(Item* parent, std::vector<Item*>* out) {
  for (Item* c = parent->first; c; c = c->next) {
    out->push_back(c);
    if ((c->state & TVIS_EXPANDED) && c->first) Collect(c, out);
  }
}

// The horizontal places of an item's parts, in client coordinates.
struct Parts {
  int column;  // left of the column of lines and the button
  int state;   // the state image
  int image;   // the image
  int label;   // the label
};

// Root items get a column when TVS_LINESATROOT is combined with lines or buttons. Layout, hit
// testing and painting ask here, so that they agree on where level 0 starts.
bool RootColumn(HWND h) {
  DWORD s = StyleOf(h);
  return (s & TVS_LINESATROOT) && (s & (TVS_HASLINES | TVS_HASBUTTONS));
}

// Lays the parts out from left to right, shifted by the horizontal scroll. For level 1 with a root
// column, indent 20, hscroll 0 and 16-pixel images: x = 40, column = 20, state and image = 40,
// label = 40 + 16 + 3 = 59.
Parts PartsOf(HWND h, const Data& d, const Item* it) {
  Parts p;
  int x = (it->level + (RootColumn(h) ? 1 : 0)) * d.indent - d.hscroll;
  p.column = x - d.indent;
  p.state = x;
  // The width is reserved when the item has a state index, so a row without one has its image and
  // label further left.
  int sw = d.state_images && (it->state & TVIS_STATEIMAGEMASK) ? IconWidth(d.state_images) : 0;
  p.image = p.state + sw;
  int iw = IconWidth(d.images);
  // The image space depends on the list and not on the item: a row whose image index is negative
  // still has its label in line with the others.
  p.label = p.image + (iw ? iw + 3 : 0);
  return p;
}

// The 6 extra pixels are a margin of 3 on either side of the text. PaintRow uses the same sum and
// starts the text 3 pixels in, so the two must change together.
int LabelWidth(HWND h, Data& d, Item* it) {
  return TextWidth(FontFor(d, it), TextOf(h, d, it)) + 6;
}

}  // namespace

// The bold font is made on first use and cached in d, with bold_of recording the base font it was
// made from. A changed d.font makes the next bold request delete and rebuild it, so a bold handle
// should not be kept across a font change. If creation fails, the plain font is used.
HFONT FontFor(Data& d, const Item* it) {
  if (!(it->state & TVIS_BOLD)) return FontOr(d.font);
  if (!d.bold || d.bold_of != d.font) {
    if (d.bold) DeleteObject(d.bold);
    LOGFONT lf{};
    GetObject(FontOr(d.font), sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    d.bold = CreateFontIndirect(&lf);
    d.bold_of = d.font;
  }
  return d.bold ? d.bold : FontOr(d.font);
}

// Rebuilds the flat list when it was marked stale. The reference is to d.rows itself, so a later
// rebuild changes what the caller sees.
const std::vector<Item*>& Rows(Data& d) {
  if (d.rows_stale) {
    d.rows.clear();
    Collect(&d.root, &d.rows);
    d.rows_stale = false;
  }
  return d.rows;
}

void RowsChanged(HWND h, Data& d) {
  // The bars follow at the next paint: filling a tree item by item would
  // otherwise measure every row for every new item.
  d.rows_stale = true;
  d.bars_stale = true;
  // Calling Rows here rebuilds the list at once, so top can be kept on an existing row. This bound
  // is the last row; UpdateBars later applies the tighter one that keeps the last page full.
  int n = static_cast<int>(Rows(d).size());
  d.top = std::clamp(d.top, 0, std::max(0, n - 1));
  if (d.redraw) InvalidateRect(h, nullptr, TRUE);
}

// A height set explicitly wins; otherwise the row fits the text line and both kinds of icon. A
// missing list contributes 0 + 1, so the result is at least 1 and callers can divide by it.
int ItemHeight(HWND h, Data& d) {
  if (d.item_height > 0) return d.item_height;
  (void)h;
  int base = LineHeight(d.font) + 3;
  base = std::max({base, IconHeight(d.images) + 1, IconHeight(d.state_images) + 1});
  return base;
}

// A linear search that compares pointers without following them. An item under a collapsed parent
// has no row and gives -1.
int RowOf(Data& d, Item* it) {
  const auto& rows = Rows(d);
  auto found = std::find(rows.begin(), rows.end(), it);
  return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
}

// Counts whole rows, and gives 0 when the client area is lower than one row. The scrolling code
// therefore raises it to 1 before using it as a page.
int VisibleCount(HWND h, Data& d) { return Client(h).bottom / ItemHeight(h, d); }

bool ItemRect(HWND h, Data& d, Item* it, bool label_only, RECT* out) {
  int row = RowOf(d, it);
  if (row < 0) return false;
  int ih = ItemHeight(h, d);
  // The rectangle is not clipped to the client area. Row 2 with top 5 and height 17 gives y = -51,
  // above the window.
  int y = (row - d.top) * ih;
  if (!label_only) {
    *out = RECT{0, y, Client(h).right, y + ih};
    return true;
  }
  Parts p = PartsOf(h, d, it);
  *out = RECT{p.label, y, p.label + LabelWidth(h, d, it), y + ih};
  return true;
}

Item* HitTest(HWND h, Data& d, POINT p, UINT* flags) {
  UINT f = 0;
  RECT rc = Client(h);
  if (p.x < 0) f |= TVHT_TOLEFT;
  if (p.x >= rc.right) f |= TVHT_TORIGHT;
  if (p.y < 0) f |= TVHT_ABOVE;
  if (p.y >= rc.bottom) f |= TVHT_BELOW;
  // Outside the client area the sides combine, so a point beyond the top left corner reports both
  // TVHT_ABOVE and TVHT_TOLEFT, and there is no item.
  if (f) {
    if (flags) *flags = f;
    return nullptr;
  }
  const auto& rows = Rows(d);
  // Being inside the client area makes p.y non-negative, so the division gives the row counted
  // from the top one. With top 5, height 17 and y = 40 the row is 5 + 2 = 7.
  int row = d.top + p.y / ItemHeight(h, d);
  if (row >= static_cast<int>(rows.size())) {
    if (flags) *flags = TVHT_NOWHERE;
    return nullptr;
  }
  Item* it = rows[static_cast<std::size_t>(row)];
  Parts parts = PartsOf(h, d, it);
  int label_right = parts.label + LabelWidth(h, d, it);
  // The tests run from left to right, so each upper bound is enough to name the part. The whole
  // column counts as the button when the item has one, not just the small box that PaintRow draws.
  if (p.x < parts.column) f = TVHT_ONITEMINDENT;
  else if (p.x < parts.state)
    f = (StyleOf(h) & TVS_HASBUTTONS) && (it->level > 0 || RootColumn(h)) && HasChildren(h, d, it) ? TVHT_ONITEMBUTTON
                                                                                                    : TVHT_ONITEMINDENT;
  else if (p.x < parts.image) f = TVHT_ONITEMSTATEICON;
  else if (p.x < parts.label) f = TVHT_ONITEMICON;
  else if (p.x < label_right) f = TVHT_ONITEMLABEL;
  else f = TVHT_ONITEMRIGHT;
  if (flags) *flags = f;
  return it;
}

void UpdateBars(HWND h, Data& d) {
  // With redraw off bars_stale is left as it is, so a later paint can still do the work. The
  // counter turns away a nested call while the bars are being set.
  if (!d.redraw || d.updating_bars) return;
  d.bars_stale = false;
  ++d.updating_bars;
  DWORD style = StyleOf(h);
  // Showing or hiding one bar changes the client size, which changes the page and may call for the
  // other bar. The loop repeats until the size holds still, with three passes as the limit against
  // flipping back and forth.
  for (int pass = 0; pass < 3; ++pass) {
    RECT before = Client(h);
    const auto& rows = Rows(d);
    int n = static_cast<int>(rows.size());
    int page = std::max(1, VisibleCount(h, d));
    d.top = std::clamp(d.top, 0, std::max(0, n - page));
    if (style & TVS_NOSCROLL) break;
    // With 100 rows and a page of 10 the range is 0 to 99 and the last position is 90, the same
    // limit that top was clamped to.
    SCROLLINFO v{sizeof v, SIF_RANGE | SIF_PAGE | SIF_POS, 0, n - 1, static_cast<UINT>(page), d.top, 0};
    SetScrollInfo(h, SB_VERT, &v, TRUE);
    if (!(style & TVS_NOHSCROLL)) {
      int widest = 0;
      for (Item* it : rows) {
        Parts p = PartsOf(h, d, it);
        // PartsOf has already subtracted hscroll; adding it back gives the row's width independent
        // of the current scroll position.
        widest = std::max(widest, p.label + d.hscroll + LabelWidth(h, d, it));
      }
      d.hscroll = std::clamp(d.hscroll, 0, std::max(0, widest - static_cast<int>(before.right)));
      SCROLLINFO hz{sizeof hz, SIF_RANGE | SIF_PAGE | SIF_POS, 0, widest - 1,
                    static_cast<UINT>(std::max<LONG>(before.right, 1)), d.hscroll, 0};
      SetScrollInfo(h, SB_HORZ, &hz, TRUE);
    }
    RECT after = Client(h);
    if (after.right == before.right && after.bottom == before.bottom) break;
  }
  --d.updating_bars;
}

void SetTop(HWND h, Data& d, int top) {
  int n = static_cast<int>(Rows(d).size());
  int page = std::max(1, VisibleCount(h, d));
  top = std::clamp(top, 0, std::max(0, n - page));
  // Leaving early when nothing moves avoids a needless full repaint. Callers may pass positions
  // beyond either end, since the clamp comes first.
  if (top == d.top) return;
  d.top = top;
  if (!(StyleOf(h) & TVS_NOSCROLL)) SetScrollPos(h, SB_VERT, top, TRUE);
  if (d.redraw) InvalidateRect(h, nullptr, TRUE);
}

void SetHScroll(HWND h, Data& d, int x) {
  // Just the lower end is checked here; the upper one is applied by UpdateBars when it measures
  // the rows.
  if (x < 0) x = 0;
  if (x == d.hscroll) return;
  d.hscroll = x;
  UpdateBars(h, d);
  if (d.redraw) InvalidateRect(h, nullptr, TRUE);
}

// Scrolls by the least amount that shows the row. With top 0 and a page of 10, row 12 gives top 3,
// making it the last full row. An item without a row is ignored.
void ScrollIntoView(HWND h, Data& d, Item* it) {
  int row = RowOf(d, it);
  if (row < 0) return;
  int page = std::max(1, VisibleCount(h, d));
  if (row < d.top) SetTop(h, d, row);
  else if (row >= d.top + page) SetTop(h, d, row - page + 1);
}

void InvalidateItem(HWND h, Data& d, Item* it) {
  if (!d.redraw) return;
  RECT r;
  if (ItemRect(h, d, it, false, &r)) InvalidateRect(h, &r, TRUE);
}

void VScroll(HWND h, Data& d, WORD code) {
  int page = std::max(1, VisibleCount(h, d));
  int top = d.top;
  switch (code) {
    case SB_LINEUP: --top; break;
    case SB_LINEDOWN: ++top; break;
    case SB_PAGEUP: top -= page; break;
    case SB_PAGEDOWN: top += page; break;
    case SB_TOP: top = 0; break;
    // One past the last row is deliberate shorthand: SetTop clamps it to the last full page.
    case SB_BOTTOM: top = static_cast<int>(Rows(d).size()); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
      GetScrollInfo(h, SB_VERT, &si);
      top = si.nTrackPos;
      break;
    }
    default: return;
  }
  SetTop(h, d, top);
}

void HScroll(HWND h, Data& d, WORD code) {
  RECT rc = Client(h);
  int x = d.hscroll;
  switch (code) {
    case SB_LINELEFT: x -= d.indent; break;
    case SB_LINERIGHT: x += d.indent; break;
    case SB_PAGELEFT: x -= rc.right; break;
    case SB_PAGERIGHT: x += rc.right; break;
    case SB_LEFT: x = 0; break;
    // A value beyond any ordinary width, brought back to the real end by the clamp below.
    case SB_RIGHT: x = 1 << 20; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
      GetScrollInfo(h, SB_HORZ, &si);
      x = si.nTrackPos;
      break;
    }
    default: return;
  }
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
  GetScrollInfo(h, SB_HORZ, &si);
  // The last position is the range length less the page. A widest row of 500 in a client of 300
  // gives nMax 499 and a limit of 200.
  x = std::clamp(x, 0, std::max(0, si.nMax + 1 - static_cast<int>(si.nPage)));
  SetHScroll(h, d, x);
}

namespace {

COLORREF Resolve(COLORREF c, int sys) { return c == CLR_DEFAULT ? GetSysColor(sys) : c; }

// A dotted line of every other pixel.
void Dotted(HDC dc, int x0, int y0, int x1, int y1, COLORREF c) {
  // Equal x values mean a vertical line; otherwise the line is horizontal at y0. Dots depend on
  // the parity of x + y in client coordinates, so pieces drawn by neighbouring rows join without a
  // break in the pattern.
  if (x0 == x1) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
      if ((x0 + y) % 2 == 0) SetPixel(dc, x0, y, c);
  } else {
    for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
      if ((x + y0) % 2 == 0) SetPixel(dc, x, y0, c);
  }
}

// Draws from back to front: lines, button, state image, image, label, then the focus frame. The
// button comes after the lines because its filled box has to cover their crossing.
void PaintRow(HWND h, Data& d, HDC dc, Item* it, int y, int ih, const RECT& rc) {
  DWORD style = StyleOf(h);
  Parts p = PartsOf(h, d, it);
  COLORREF line = GetSysColor(COLOR_3DSHADOW);
  int mid_y = y + ih / 2;
  bool column = it->level > 0 || RootColumn(h);
  int cx = p.column + d.indent / 2;
  if ((style & TVS_HASLINES) && column) {
    // Lines of the ancestors that have later siblings, then this item's own.
    int level_x = cx;
    const Item* a = it->parent;
    // Steps one indent left for each ancestor and draws a full-height line where that ancestor has
    // a later sibling further down. The walk stops at the item that has no parent.
    while (a && a->parent) {
      level_x -= d.indent;
      if (a->next && (a->level > 0 || RootColumn(h))) Dotted(dc, level_x, y, level_x, y + ih - 1, line);
      a = a->parent;
    }
    bool first_at_root = it->level == 0 && !it->prev;
    // The line begins at mid-row for the first root item and ends there for a last sibling, so
    // nothing sticks out above or below the branch.
    Dotted(dc, cx, first_at_root ? mid_y : y, cx, it->next ? y + ih - 1 : mid_y, line);
    Dotted(dc, cx, mid_y, p.state - 1, mid_y, line);
  }
  if ((style & TVS_HASBUTTONS) && column && HasChildren(h, d, it)) {
    // A 9 by 9 box centred on the lines' crossing. The 5-pixel horizontal bar is the minus sign; a
    // collapsed item gets the vertical bar as well, making a plus.
    RECT box{cx - 4, mid_y - 4, cx + 5, mid_y + 5};
    FillSolid(dc, box, Resolve(d.bk, COLOR_WINDOW));
    FrameSolid(dc, box, line);
    FillSolid(dc, RECT{cx - 2, mid_y, cx + 3, mid_y + 1}, GetSysColor(COLOR_WINDOWTEXT));
    if (!(it->state & TVIS_EXPANDED)) FillSolid(dc, RECT{cx, mid_y - 2, cx + 1, mid_y + 3}, GetSysColor(COLOR_WINDOWTEXT));
  }
  bool selected = it == d.caret || (it->state & TVIS_SELECTED);
  bool drop = it->state & TVIS_DROPHILITED;
  // While a drop target is set, the ordinary selection is hidden so that one highlight shows.
  // Without focus the selection shows just with TVS_SHOWSELALWAYS, and then in the weaker colours.
  bool show_sel = drop || (selected && !d.drop && (d.focused || (style & TVS_SHOWSELALWAYS)));
  bool strong = drop || d.focused;
  if (d.state_images && (it->state & TVIS_STATEIMAGEMASK)) {
    // The state index sits in bits 12 to 15, so 0x2000 selects image 2. Index 0 means no state
    // image, which is why the mask is tested first.
    int si = static_cast<int>((it->state & TVIS_STATEIMAGEMASK) >> 12);
    ImageList_Draw(d.state_images, si, dc, p.state, y + (ih - IconHeight(d.state_images)) / 2, ILD_TRANSPARENT);
  }
  if (d.images) {
    int img = ImageOf(h, d, it, selected);
    if (img >= 0) {
      UINT ist = ILD_TRANSPARENT | (it->state & TVIS_OVERLAYMASK);
      COLORREF fg = CLR_DEFAULT;
      if (it->state & TVIS_CUT) {
        ist |= ILD_BLEND50;
        fg = Resolve(d.bk, COLOR_WINDOW);
      } else if (show_sel && strong) {
        ist |= ILD_BLEND25;
      }
      ImageList_DrawEx(d.images, img, dc, p.image, y + (ih - IconHeight(d.images)) / 2, 0, 0, CLR_NONE, fg, ist);
    }
  }
  std::string text = TextOf(h, d, it);
  HFONT font = FontFor(d, it);
  RECT label{p.label, y, p.label + TextWidth(font, text) + 6, y + ih};
  // The full-row highlight is ignored when the tree has lines.
  if ((style & TVS_FULLROWSELECT) && !(style & TVS_HASLINES)) label.right = rc.right;
  COLORREF tc = Resolve(d.text, COLOR_WINDOWTEXT);
  if (show_sel) {
    FillSolid(dc, label, strong ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_3DFACE));
    tc = strong ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT);
  } else if ((it->state & TVIS_CUT) || !IsWindowEnabled(h)) {
    tc = GetSysColor(COLOR_GRAYTEXT);
  }
  if (!text.empty()) {
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, tc);
    RECT tr{label.left + 3, label.top, label.right, label.bottom};
    DrawText(dc, text, &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
    SelectObject(dc, old);
  }
  if (selected && it == d.caret && d.focused && !drop && !d.drop) DrawFocusRect(dc, &label);
}

}  // namespace

void Paint(HWND h, Data& d, HDC dc) {
  if (!d.redraw) return;
  // The bars come first because setting them can change the client size and the top row, both of
  // which are used below.
  if (d.bars_stale) UpdateBars(h, d);
  RECT rc = Client(h);
  RECT clip;
  if (GetClipBox(dc, &clip) == NULLREGION) return;
  if (d.bk != CLR_NONE) FillSolid(dc, clip, Resolve(d.bk, COLOR_WINDOW));
  const auto& rows = Rows(d);
  int ih = ItemHeight(h, d);
  int first = d.top + std::max(0, static_cast<int>(clip.top)) / ih;
  // The clip's bottom is exclusive, hence the - 1: with height 17 a clip ending at 34 touches rows
  // 0 and 1 but not row 2.
  int last = std::min(static_cast<int>(rows.size()) - 1, d.top + std::max(0, static_cast<int>(clip.bottom) - 1) / ih);
  // The rows to draw, kept apart: an owner answering a callback may change the tree.
  std::vector<Item*> shown;
  for (int r = first; r <= last; ++r) shown.push_back(rows[static_cast<std::size_t>(r)]);
  HGDIOBJ old = SelectObject(dc, FontOr(d.font));
  int y = (first - d.top) * ih;
  for (Item* it : shown) {
    // Checked before each row is drawn, because drawing the previous one may have removed this
    // item. Painting stops there rather than follow a dead pointer.
    if (!Valid(d, it)) break;
    int save = SaveDC(dc);
    // Limits a row to its own strip, so tall icons or text cannot spill into its neighbours.
    // RestoreDC undoes the clip before the next row.
    IntersectClipRect(dc, 0, y, rc.right, y + ih);
    PaintRow(h, d, dc, it, y, ih, rc);
    RestoreDC(dc, save);
    y += ih;
  }
  SelectObject(dc, old);
}

}  // namespace plat::win::tv
