// The list view's view: rows and columns on the screen, the scroll bars,
// hit tests and painting. Only the rows on the screen are ever looked at,
// so the cost of a frame does not depend on the number of items.
#include <algorithm>
#include "drawing.h"
#include "listview.h"

namespace plat::win::lv {
namespace {

int SmallIconWidth(const Data& d) {
  int cx = 0, cy = 0;
  return d.small_images && ImageList_GetIconSize(d.small_images, &cx, &cy) ? cx : 0;
}

int SmallIconHeight(const Data& d) {
  int cx = 0, cy = 0;
  return d.small_images && ImageList_GetIconSize(d.small_images, &cx, &cy) ? cy : 0;
}

RECT Client(HWND h) {
  RECT rc;
  GetClientRect(h, &rc);
  return rc;
}

}  // namespace

// Measured once and kept while row_height is above 0. With a line of 16 and icons of 16 the base
// is max(20, 18) = 20.
int RowHeight(HWND h, Data& d) {
  if (d.row_height > 0) return d.row_height;
  int base = std::max(LineHeight(d.font) + 4, SmallIconHeight(d) + 2);
  d.row_height = base;  // what a re-entered question is told meanwhile
  if (StyleOf(h) & LVS_OWNERDRAWFIXED) {
    HWND parent = GetParent(h);
    UINT id = static_cast<UINT>(ControlId(h));
    // The message carries the default height, so a parent that leaves it alone keeps it; an answer
    // of 0 or of 4096 and more is ignored.
    MEASUREITEMSTRUCT mis{ODT_LISTVIEW, id, 0, 0, static_cast<UINT>(base), 0};
    if (parent) SendMessage(parent, WM_MEASUREITEM, id, reinterpret_cast<LPARAM>(&mis));
    if (mis.itemHeight > 0 && mis.itemHeight < 4096) base = static_cast<int>(mis.itemHeight);
  }
  // At least 1, since PerPage, HitTest and Paint divide by it.
  d.row_height = std::max(1, base);
  return d.row_height;
}

int HeaderHeight(const Data& d) {
  // The header's own style bit is read because IsWindowVisible is also false while a parent is
  // hidden, and the header takes its room then too.
  if (!d.header || !(GetWindowLongPtr(d.header, GWL_STYLE) & WS_VISIBLE)) return 0;
  RECT r;
  GetWindowRect(d.header, &r);
  return r.bottom - r.top;
}

int ItemsTop(const Data& d) { return HeaderHeight(d); }

// Counts whole rows: a client height of 210, a header of 20 and rows of 18 give 190 / 18 = 10. The
// result is 0 when not even one row fits, so callers that step by a page raise it to 1.
int PerPage(HWND h, Data& d) {
  int room = Client(h).bottom - ItemsTop(d);
  return std::max(0, room / RowHeight(h, d));
}

// Only left and right are set; callers take top and bottom from the row. A column at 100..180 in
// the header, scrolled by 30, is at 70..150 here.
std::vector<RECT> ColumnRects(HWND, const Data& d) {
  std::vector<RECT> out(d.columns.size());
  for (std::size_t c = 0; c < d.columns.size(); ++c) {
    RECT r{0, 0, 0, 0};
    SendMessage(d.header, HDM_GETITEMRECT, c, reinterpret_cast<LPARAM>(&r));
    out[c] = RECT{r.left - d.hscroll, 0, r.right - d.hscroll, 0};
  }
  return out;
}

int TotalWidth(const Data& d) {
  int w = 0;
  for (std::size_t c = 0; c < d.columns.size(); ++c) {
    RECT r{0, 0, 0, 0};
    SendMessage(d.header, HDM_GETITEMRECT, c, reinterpret_cast<LPARAM>(&r));
    // The largest right edge counts, not the last column's, as a header can show its columns in
    // another order than their indexes.
    w = std::max<int>(w, r.right);
  }
  return w;
}

RECT RowBounds(HWND h, Data& d, int i) {
  int rh = RowHeight(h, d);
  // Holds for rows out of view too: with a header of 20, rows of 18 and top 5, row 7 starts at 20
  // + 2 * 18 = 56, and row 4 at 2, under the header.
  int y = ItemsTop(d) + (i - d.top) * rh;
  return RECT{-d.hscroll, y, TotalWidth(d) - d.hscroll, y + rh};
}

namespace {

struct Parts {
  RECT bounds, icon, label;
};

// The index must be valid, as the item is read for its indent. With column 0 at 0, icons 16 wide
// and an indent of 1, the icon is at 18..34 and the label starts at 36. PaintRow works out the
// same offsets for itself, so the two must change together or clicks miss what is drawn.
Parts PartsOf(HWND h, Data& d, int i) {
  Parts p;
  p.bounds = RowBounds(h, d, i);
  std::vector<RECT> cols = ColumnRects(h, d);
  RECT c0 = cols.empty() ? RECT{p.bounds.left, 0, p.bounds.left, 0} : cols[0];
  int indent = OwnerData(h) ? 0 : d.items[static_cast<std::size_t>(i)].indent;
  int iw = SmallIconWidth(d);
  int left = c0.left + (iw ? 2 + indent * iw : 0);
  p.icon = RECT{left, p.bounds.top, left + iw, p.bounds.bottom};
  p.label = RECT{p.icon.right + (iw ? 2 : 0), p.bounds.top, std::max(p.icon.right, c0.right), p.bounds.bottom};
  return p;
}

}  // namespace

bool ItemRect(HWND h, Data& d, int i, int area, RECT* out) {
  if (!ValidIndex(h, d, i)) return false;
  Parts p = PartsOf(h, d, i);
  switch (area) {
    case LVIR_BOUNDS: *out = p.bounds; return true;
    case LVIR_ICON: *out = p.icon; return true;
    case LVIR_LABEL: *out = p.label; return true;
    case LVIR_SELECTBOUNDS:
      if (d.ex_style & LVS_EX_FULLROWSELECT) *out = p.bounds;
      else UnionRect(out, &p.icon, &p.label);
      return true;
  }
  return false;
}

bool SubItemRect(HWND h, Data& d, int i, int sub, int area, RECT* out) {
  // Column 0 goes by the item's rules: its LVIR_BOUNDS is the whole row, where another column's is
  // just its cell.
  if (sub == 0) return ItemRect(h, d, i, area, out);
  if (!ValidIndex(h, d, i) || sub < 0 || sub >= static_cast<int>(d.columns.size())) return false;
  RECT row = RowBounds(h, d, i);
  RECT cell = ColumnRects(h, d)[static_cast<std::size_t>(sub)];
  cell.top = row.top;
  cell.bottom = row.bottom;
  int iw = (d.ex_style & LVS_EX_SUBITEMIMAGES) ? SmallIconWidth(d) : 0;
  // With no image the rectangle has no width, so HitTest takes the whole cell for the label.
  RECT icon{cell.left + (iw ? 2 : 0), cell.top, cell.left + (iw ? 2 + iw : 0), cell.bottom};
  switch (area) {
    case LVIR_BOUNDS:
    case LVIR_SELECTBOUNDS: *out = cell; return true;
    case LVIR_ICON: *out = icon; return true;
    case LVIR_LABEL: *out = RECT{iw ? icon.right + 2 : cell.left, cell.top, cell.right, cell.bottom}; return true;
  }
  return false;
}

int HitTest(HWND h, Data& d, LVHITTESTINFO* hi, bool subitems) {
  if (!hi) return -1;
  hi->iItem = -1;
  hi->iSubItem = 0;
  hi->flags = 0;
  RECT rc = Client(h);
  POINT p = hi->pt;
  if (p.x < 0) hi->flags |= LVHT_TOLEFT;
  if (p.x >= rc.right) hi->flags |= LVHT_TORIGHT;
  if (p.y < 0) hi->flags |= LVHT_ABOVE;
  if (p.y >= rc.bottom) hi->flags |= LVHT_BELOW;
  if (hi->flags) return -1;
  int top_y = ItemsTop(d);
  int rh = RowHeight(h, d);
  // A point over the header is sorted out before the division, which rounds toward 0 and would
  // make -5 / 18 the top row.
  int row = p.y < top_y ? -1 : d.top + (p.y - top_y) / rh;
  if (row < 0 || row >= Count(h, d)) {
    hi->flags = LVHT_NOWHERE;
    return -1;
  }
  std::vector<RECT> cols = ColumnRects(h, d);
  int col = -1;
  for (std::size_t c = 0; c < cols.size(); ++c)
    if (p.x >= cols[c].left && p.x < cols[c].right) col = static_cast<int>(c);
  // A point right of the columns hits nothing, even with LVS_EX_FULLROWSELECT.
  if (col < 0 || (!subitems && col != 0 && !(d.ex_style & LVS_EX_FULLROWSELECT))) {
    hi->flags = LVHT_NOWHERE;
    return -1;
  }
  RECT icon;
  SubItemRect(h, d, row, col, LVIR_ICON, &icon);
  hi->flags = (p.x >= icon.left && p.x < icon.right) ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
  hi->iItem = row;
  hi->iSubItem = col;
  return row;
}

void Layout(HWND h, Data& d) {
  RECT rc = Client(h);
  if (d.header) {
    RECT area = rc;
    WINDOWPOS wpos{};
    HDLAYOUT hl{&area, &wpos};
    SendMessage(d.header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&hl));
    // The header is moved left by the scroll and widened by as much: with a client width of 300
    // and a scroll of 50 it starts at -50, is 350 wide and still ends at 300.
    SetWindowPos(d.header, nullptr, -d.hscroll, 0, rc.right + d.hscroll, wpos.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  UpdateBars(h, d);
}

void UpdateBars(HWND h, Data& d) {
  // Setting a bar can resize the window and lead back here; the inner call returns, and the loop
  // below looks at the new size itself.
  if (!d.redraw || d.updating_bars) return;
  ++d.updating_bars;
  bool bars = !(StyleOf(h) & LVS_NOSCROLL);
  // One bar takes room from the rows or the columns, which can call for the other, so the sizes
  // are worked out again until the client area stays the same. The limit of three passes stops
  // bars that keep undoing each other.
  for (int pass = 0; pass < 3; ++pass) {
    RECT before = Client(h);
    int n = Count(h, d), page = PerPage(h, d);
    // The last page is kept full: 100 rows with 10 a page stop at top 90. Where no whole row fits,
    // a page of 1 still lets the last row be reached.
    d.top = std::clamp(d.top, 0, std::max(0, n - std::max(page, 1)));
    int total = TotalWidth(d);
    d.hscroll = std::clamp(d.hscroll, 0, std::max(0, total - static_cast<int>(before.right)));
    if (!bars) break;
    SCROLLINFO v{sizeof v, SIF_RANGE | SIF_PAGE | SIF_POS, 0, n - 1, static_cast<UINT>(std::max(page, 1)), d.top, 0};
    SetScrollInfo(h, SB_VERT, &v, TRUE);
    SCROLLINFO hz{sizeof hz, SIF_RANGE | SIF_PAGE | SIF_POS, 0, total - 1, static_cast<UINT>(std::max<LONG>(before.right, 1)),
                  d.hscroll, 0};
    SetScrollInfo(h, SB_HORZ, &hz, TRUE);
    RECT after = Client(h);
    if (after.right == before.right && after.bottom == before.bottom) break;
  }
  --d.updating_bars;
  if (d.header) {
    RECT rc = Client(h);
    RECT hr;
    GetWindowRect(d.header, &hr);
    SetWindowPos(d.header, nullptr, -d.hscroll, 0, rc.right + d.hscroll, hr.bottom - hr.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void SetTop(HWND h, Data& d, int top) {
  int n = Count(h, d), page = PerPage(h, d);
  // Callers may pass a row out of range, such as a negative one or the item count; the limit is
  // the one UpdateBars uses.
  top = std::clamp(top, 0, std::max(0, n - std::max(page, 1)));
  if (top == d.top) return;
  d.top = top;
  if (!(StyleOf(h) & LVS_NOSCROLL)) SetScrollPos(h, SB_VERT, top, TRUE);
  RECT rc = Client(h);
  rc.top = ItemsTop(d);
  InvalidateRect(h, &rc, TRUE);
}

void SetHScroll(HWND h, Data& d, int x) {
  RECT rc = Client(h);
  x = std::clamp(x, 0, std::max(0, TotalWidth(d) - static_cast<int>(rc.right)));
  if (x == d.hscroll) return;
  // Set before Layout, which places the header by it; else the header and the rows would part.
  d.hscroll = x;
  if (!(StyleOf(h) & LVS_NOSCROLL)) SetScrollPos(h, SB_HORZ, x, TRUE);
  Layout(h, d);
  InvalidateRect(h, nullptr, TRUE);
}

void EnsureVisible(HWND h, Data& d, int i, bool partial_ok) {
  if (!ValidIndex(h, d, i)) return;
  int page = PerPage(h, d);
  if (i < d.top) {
    SetTop(h, d, i);
  } else if (page <= 0) {
    SetTop(h, d, i);
  } else if (i >= d.top + page) {
    // A row partly shown under the last whole one counts as shown when allowed.
    int rh = RowHeight(h, d);
    bool partly = partial_ok && ItemsTop(d) + (i - d.top) * rh < Client(h).bottom;
    // Scrolls just far enough to make the row the last whole one: row 32 with 10 a page sets top
    // 23.
    if (!partly) SetTop(h, d, i - page + 1);
  }
}

void InvalidateRows(HWND h, Data& d, int first, int last) {
  if (first > last || last < d.top) return;
  int rh = RowHeight(h, d);
  RECT rc = Client(h);
  int top_y = ItemsTop(d);
  first = std::max(first, d.top);
  // 64 bits, as a range may reach the end of a long list: 200 million rows of 18 pixels are more
  // than an int holds. The bottom is cut to the client area before it becomes a LONG.
  long long y0 = top_y + static_cast<long long>(first - d.top) * rh;
  if (y0 >= rc.bottom) return;
  long long y1 = top_y + static_cast<long long>(last - d.top + 1) * rh;
  RECT r{0, static_cast<LONG>(y0), rc.right, static_cast<LONG>(std::min<long long>(y1, rc.bottom))};
  InvalidateRect(h, &r, TRUE);
}

void InvalidateItem(HWND h, Data& d, int i) { InvalidateRows(h, d, i, i); }

void VScroll(HWND h, Data& d, WORD code) {
  int page = std::max(1, PerPage(h, d));
  int top = d.top;
  switch (code) {
    case SB_LINEUP: --top; break;
    case SB_LINEDOWN: ++top; break;
    case SB_PAGEUP: top -= page; break;
    case SB_PAGEDOWN: top += page; break;
    case SB_TOP: top = 0; break;
    case SB_BOTTOM: top = Count(h, d); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      // The bar is asked for the thumb's place because the scroll message has just 16 bits for it.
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
  int line = std::max(8, AverageCharWidth(d.font) * 2);
  int x = d.hscroll;
  switch (code) {
    case SB_LINELEFT: x -= line; break;
    case SB_LINERIGHT: x += line; break;
    case SB_PAGELEFT: x -= rc.right; break;
    case SB_PAGERIGHT: x += rc.right; break;
    case SB_LEFT: x = 0; break;
    case SB_RIGHT: x = TotalWidth(d); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
      GetScrollInfo(h, SB_HORZ, &si);
      x = si.nTrackPos;
      break;
    }
    default: return;
  }
  SetHScroll(h, d, x);
}

namespace {

COLORREF Resolve(COLORREF c, int sys) { return c == CLR_DEFAULT ? GetSysColor(sys) : c; }

void PaintRow(HWND h, Data& d, HDC dc, int i, const RECT& row, const std::vector<RECT>& cols, const RECT& clip) {
  std::string text;
  int image = I_IMAGENONE;
  UINT state = 0;
  Display(h, d, i, 0, &text, &image, &state);
  DWORD style = StyleOf(h);
  bool drop = state & LVIS_DROPHILITED;
  // Without the focus a selection shows just with LVS_SHOWSELALWAYS, and then in the weaker
  // colours; a drop target shows in the strong ones either way.
  bool sel = drop || ((state & LVIS_SELECTED) && (d.focused || (style & LVS_SHOWSELALWAYS)));
  bool strong = d.focused || drop;
  COLORREF sel_bk = strong ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_3DFACE);
  COLORREF sel_text = strong ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT);
  bool full = d.ex_style & LVS_EX_FULLROWSELECT;
  if (sel && full) FillSolid(dc, row, sel_bk);
  int iw = SmallIconWidth(d), ih = SmallIconHeight(d);
  bool enabled = IsWindowEnabled(h) != FALSE;
  SetBkMode(dc, TRANSPARENT);
  for (std::size_t c = 0; c < cols.size(); ++c) {
    RECT cell{cols[c].left, row.top, cols[c].right, row.bottom};
    // Cells out of the clip are passed over before Display, so the text of their subitems is not
    // asked for.
    if (cell.right <= cell.left || cell.right <= clip.left || cell.left >= clip.right) continue;
    const Column& col = d.columns[c];
    std::string t;
    int img = I_IMAGENONE;
    if (col.subitem == 0) {
      t = text;
      img = image;
    } else {
      Display(h, d, i, col.subitem, &t, (d.ex_style & LVS_EX_SUBITEMIMAGES) ? &img : nullptr, nullptr);
    }
    int save = SaveDC(dc);
    IntersectClipRect(dc, cell.left, cell.top, cell.right, cell.bottom);
    RECT r = cell;
    // Column 0 keeps room for the icon even when the item has none, so that the labels line up.
    bool icons_here = iw && (c == 0 || (d.ex_style & LVS_EX_SUBITEMIMAGES));
    if (icons_here) {
      int indent = (c == 0 && !OwnerData(h)) ? d.items[static_cast<std::size_t>(i)].indent * iw : 0;
      int x = r.left + 2 + indent;
      if (img >= 0) {
        UINT ist = ILD_TRANSPARENT | (c == 0 ? (state & LVIS_OVERLAYMASK) : 0);
        if (c == 0 && sel && strong) ist |= ILD_BLEND50;
        else if (c == 0 && (state & LVIS_CUT)) ist |= ILD_BLEND50;
        ImageList_DrawEx(d.small_images, img, dc, x, r.top + (r.bottom - r.top - ih) / 2, 0, 0, CLR_NONE,
                         (state & LVIS_CUT) && !sel ? GetSysColor(COLOR_WINDOW) : CLR_DEFAULT, ist);
      }
      r.left = x + iw + 2;
    }
    if (c == 0 && sel && !full) FillSolid(dc, r, sel_bk);
    // The first case that fits wins: disabled, then selected, then cut, then the list's own text
    // colour.
    COLORREF tc = !enabled ? GetSysColor(COLOR_GRAYTEXT)
                  : sel && (full || c == 0) ? sel_text
                  : (state & LVIS_CUT) ? GetSysColor(COLOR_GRAYTEXT)
                                       : Resolve(d.text, COLOR_WINDOWTEXT);
    SetTextColor(dc, tc);
    RECT tr{r.left + (c == 0 ? 2 : 6), r.top, r.right - 6, r.bottom};
    int just = col.fmt & LVCFMT_JUSTIFYMASK;
    UINT align = c == 0 ? DT_LEFT : just == LVCFMT_RIGHT ? DT_RIGHT : just == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
    if (!t.empty() && tr.right > tr.left)
      DrawText(dc, t, &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | align);
    RestoreDC(dc, save);
  }
  // Drawn once the cells are done and their clipping is undone, so that no fill covers it.
  if (d.focused && i == d.focus) {
    RECT f = row;
    if (!full) {
      RECT label;
      ItemRect(h, d, i, LVIR_LABEL, &label);
      f = label;
    }
    DrawFocusRect(dc, &f);
  }
}

void PaintOwnerRow(HWND h, Data& d, HDC dc, int i, const RECT& row) {
  HWND parent = GetParent(h);
  if (!parent) return;
  UINT state = d.states[static_cast<std::size_t>(i)];
  UINT ods = ((state & (LVIS_SELECTED | LVIS_DROPHILITED)) ? ODS_SELECTED : 0u) |
             ((d.focused && i == d.focus) ? ODS_FOCUS : 0u) | (IsWindowEnabled(h) ? 0u : ODS_DISABLED);
  ULONG_PTR data = OwnerData(h) ? 0 : static_cast<ULONG_PTR>(d.items[static_cast<std::size_t>(i)].param);
  UINT id = static_cast<UINT>(ControlId(h));
  DRAWITEMSTRUCT dis{ODT_LISTVIEW, id, static_cast<UINT>(i), ODA_DRAWENTIRE, ods, h, dc, row, data};
  // The parent may change the font, colours or clipping of the DC; restoring it keeps that from
  // the next row.
  int save = SaveDC(dc);
  SendMessage(parent, WM_DRAWITEM, id, reinterpret_cast<LPARAM>(&dis));
  RestoreDC(dc, save);
}

}  // namespace

void Paint(HWND h, Data& d, HDC dc) {
  if (!d.redraw) return;
  RECT rc = Client(h);
  RECT clip;
  if (GetClipBox(dc, &clip) == NULLREGION) return;
  int top_y = ItemsTop(d);
  RECT area{0, top_y, rc.right, rc.bottom};
  RECT fill;
  if (IntersectRect(&fill, &area, &clip) && d.bk != CLR_NONE) FillSolid(dc, fill, Resolve(d.bk, COLOR_WINDOW));
  int n = Count(h, d);
  if (n == 0) return;
  int rh = RowHeight(h, d);
  // With top 5, a header of 20 and rows of 18, a clip of 56..92 gives rows 5 + 36 / 18 = 7 to 5 +
  // 71 / 18 = 8. The 1 is taken off because the clip's bottom edge lies outside it.
  int first = d.top + std::max(0, static_cast<int>(clip.top) - top_y) / rh;
  int last = std::min(n - 1, d.top + std::max(0, static_cast<int>(clip.bottom) - top_y - 1) / rh);
  if (first > last || first >= n) return;
  HGDIOBJ old_font = SelectObject(dc, FontOr(d.font));
  // The owner hears the range before Display asks for single rows, so it can fetch them in one go.
  if (OwnerData(h)) {
    NMLVCACHEHINT hint{};
    hint.iFrom = first;
    hint.iTo = last;
    SendNotify(h, LVN_ODCACHEHINT, &hint.hdr);
  }
  std::vector<RECT> cols = ColumnRects(h, d);
  int total = 0;
  for (const RECT& c : cols) total = std::max<int>(total, c.right + d.hscroll);
  bool owner_draw = StyleOf(h) & LVS_OWNERDRAWFIXED;
  for (int i = first; i <= last; ++i) {
    int y = top_y + (i - d.top) * rh;
    RECT row{-d.hscroll, y, total - d.hscroll, y + rh};
    if (owner_draw) PaintOwnerRow(h, d, dc, i, row);
    else PaintRow(h, d, dc, i, row, cols, clip);
  }
  // The lines come after the rows, whose fills would cover them, and take the last pixel of a row
  // or column.
  if (d.ex_style & LVS_EX_GRIDLINES) {
    int bottom = std::min<int>(rc.bottom, top_y + (last - d.top + 1) * rh);
    for (const RECT& c : cols) FillSolid(dc, RECT{c.right - 1, top_y, c.right, bottom}, kGridColor);
    for (int i = first; i <= last; ++i) {
      int y = top_y + (i - d.top + 1) * rh - 1;
      FillSolid(dc, RECT{0, y, std::min<LONG>(rc.right, total - d.hscroll), y + 1}, kGridColor);
    }
  }
  SelectObject(dc, old_font);
}

}  // namespace plat::win::lv
