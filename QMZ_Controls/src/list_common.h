// What the two report lists (QMZ_ListCtrl and QMZ_Skin_ListCtrl) share
// inside the library: cell values, the sort keys of cells, and the image
// strips of a column as the renderers draw them.
#pragma once
#include <algorithm>
#include <limits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "QMZ_Controls/QMZ_ListCtrl.h"

namespace QMZ::Controls::list_detail {

// A fresh value of a cell type (as a blank row holds it); null for a type
// without a value.
void* NewCellValue(_CELLTYPE type);
// Frees the cell's value by its type; the value becomes null.
void FreeCellValue(_CELL& c);

// Writes a value given as the cell's own type: an int, a text (const
// char*) and the extra word, as each cell type takes them.
void StoreCell(_CELL& c, void* data, UINT extra);
// "%d" of number cells, the text of text cells, else empty.
CString CellDisplayText(const _CELL& c);

// The text lower-cased in the user's locale, as wide characters.
std::wstring FoldedText(const char* s);
// A key that orders texts as the user's locale does, ignoring case.
std::wstring TextCollationKey(const char* s);
bool IsTextType(int t);
// The text of a text cell (1, 2, 3, 6); "" for other cells.
const char* CellTextOf(const _CELL* c);
// The sort key of a cell that is not text (0 for number and check-box cells).
std::int32_t CellIntKey(const _CELL* c);

inline constexpr UINT kLeft = DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER | DT_LEFT;  // 0x8824
inline constexpr UINT kCenter = kLeft | DT_CENTER;                                                   // 0x8825
inline constexpr UINT kRight = kLeft | DT_RIGHT;                                                     // 0x8826
inline constexpr UINT kBoth = DT_CENTER | DT_VCENTER | DT_SINGLELINE;                                // 0x25
inline constexpr UINT kPlain = DT_VCENTER | DT_SINGLELINE;                                           // 0x24
inline constexpr UINT kWords = DT_WORD_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER;          // 0x40824

// Puts the records back into the list's own nodes in the new order, which
// keeps the list's index of positions.
void RewriteRows(CPtrList* rows, const std::vector<void*>& order);
// The records whose text in the column holds the folded needle, in their
// order, then the others in theirs.
std::vector<void*> MatchesFirst(CPtrList* rows, UINT column, const std::wstring& needle);
// Sorts keyed records (each with the record in .row) stably by less, or by
// its reverse for a descending order, and puts them back into rows so.
template <class Keyed, class Less>
void SortKeyedRows(CPtrList* rows, std::vector<Keyed>& keyed, bool ascending, Less less) {
  if (ascending)
    std::stable_sort(keyed.begin(), keyed.end(), less);
  else
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) { return less(b, a); });
  std::vector<void*> order;
  order.reserve(keyed.size());
  for (const Keyed& k : keyed) order.push_back(k.row);
  RewriteRows(rows, order);
}

// Writes 1, 2, 3... into the first word of each row's first cell.
void NumberRows(CPtrList& rows);

// The selected rows and their records, taken before the rows are reordered
// and given back after: the same records end up selected.
struct KeptSelection {
  std::vector<int> rows;
  std::vector<void*> records;
  static KeptSelection Take(CListCtrl& list, const CPtrList& rows);
  // Clears mask on the rows taken and sets the selection (within mask) on
  // the records' new rows.
  void Restore(CListCtrl& list, CPtrList& rows, UINT mask) const;
};

// As many rows as are selected, now the first ones, become the selection.
void SelectFirstRows(CListCtrl& list, UINT mask);

// A number ("%d") centred in r.
inline void DrawNumberIn(CDC* dc, CRect r, int number) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", number);
  dc->DrawText(buf, -1, &r, kBoth);
}

// A text in r as the column aligns it, kept 5 pixels off the side it leans on.
inline void DrawAlignedText(CDC* dc, CRect r, const CString& text, TEXT_ALIGN align) {
  switch (align) {
    case TEXT_ALIGN_CENTER: dc->DrawText(text, &r, kCenter); break;
    case TEXT_ALIGN_RIGHT:
      r.right -= 5;
      dc->DrawText(text, &r, kRight);
      break;
    default:
      r.left += 5;
      dc->DrawText(text, &r, kLeft);
      break;
  }
}

// Shrinks r to the text laid out in it by flags (its right edge at most
// limit) at the label's height: where a text before a cell's buttons goes.
inline void FitTextRect(CDC* dc, CRect& r, const CString& text, UINT flags, const CRect& label,
                        LONG limit = std::numeric_limits<LONG>::max()) {
  dc->DrawText(text, &r, flags | DT_CALCRECT);
  r.right = std::min(r.right, limit);
  r.top = label.top;
  r.bottom = label.bottom;
}

// One image strip of a column: its bitmap and the table's image count.
struct Strip {
  QMZ_Bitmap* bm = nullptr;
  int count = 0;
  int w = 0, h = 0;  // one image
  bool ok() const { return bm && count > 0 && bm->GetSafeHandle() && w > 0; }
  // Draws image k at (x, y) with the key colour left out; its rectangle.
  RECT Draw(CDC* dc, int k, int x, int y) const {
    RECT r{x, y, x + w, y + h};
    if (ok() && k >= 0 && k < count)
      bm->DrawTransparent(dc->GetSafeHdc(), x, y, w, h, k * w, 0, w, h, COLORREF{0xFF00FF});
    return r;
  }
};

// The tree's drop highlight on an item (null: none); nothing for a window
// that is gone.
inline void TreeDropHighlight(HWND tree, HTREEITEM item) {
  if (tree && ::IsWindow(tree)) ::SendMessage(tree, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(item));
}

// The tree item under a screen point, null for none.
inline HTREEITEM TreeItemAt(HWND tree, POINT screen) {
  if (!tree || !::IsWindow(tree)) return nullptr;
  TVHITTESTINFO hit{};
  hit.pt = screen;
  ::ScreenToClient(tree, &hit.pt);
  return reinterpret_cast<HTREEITEM>(::SendMessage(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
}

// A blank drag image as large as the selected rows' first-column labels
// (white, white as mask colour, 8-bit colour; the caller owns it); hot gets
// the cursor relative to its corner. Null without a selection.
CImageList* BlankDragImage(CListCtrl& list, POINT* hot);

// The rows selected now, in order, into rows (emptied first).
inline void CollectSelectedRows(CListCtrl& list, CArray<int, int>& rows) {
  rows.RemoveAll();
  for (int r = list.GetNextItem(-1, LVNI_SELECTED); r >= 0; r = list.GetNextItem(r, LVNI_SELECTED)) rows.Add(r);
}

// The cursor that shows rows being dragged.
inline void ShowDragCursor() {
  if (HCURSOR c = ::LoadCursor(nullptr, MAKEINTRESOURCE(8000))) ::SetCursor(c);
}

// Row target alone (-1: none) carries the drop highlight; skip is left as it is.
inline void MarkDropRow(CListCtrl& list, int target, int skip) {
  for (int r = 0, n = list.GetItemCount(); r < n; ++r) {
    if (r == skip) continue;
    bool has = (list.GetItemState(r, LVIS_DROPHILITED) & LVIS_DROPHILITED) != 0;
    if (r == target && !has) list.SetItemState(r, LVIS_DROPHILITED, LVIS_DROPHILITED);
    if (r != target && has) list.SetItemState(r, 0, LVIS_DROPHILITED);
  }
}

// Whether w is the target window or one of its children.
inline bool WithinWindow(HWND w, HWND target) { return w && target && (w == target || ::IsChild(target, w)); }

inline void PostToWindow(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (w && ::IsWindow(w)) ::PostMessage(w, msg, wp, lp);
}

// Paints each cell of a row with the list's own painter for its type (the
// background left transparent). A list without a painter for check boxes
// followed by a number leaves those cells blank; an image cell whose first
// image is -1 is left blank too.
template <class List>
void DrawCells(List& list, int row, _ITEM_FIELD& f, int columns, CDC* dc) {
  int old_mode = dc->SetBkMode(TRANSPARENT);
  for (int i = 0; i < columns && i < f.cell_count; ++i) {
    _CELL& c = f.cells[i];
    if (!c.value) continue;
    switch (c.type) {
      case CELLTYPE_NUMBER: list.DrawNum(row, i, *static_cast<int*>(c.value), dc); break;
      case CELLTYPE_TEXT: list.DrawTextA(row, i, *static_cast<CString*>(c.value), dc); break;
      case CELLTYPE_TEXT_BTN: list.DrawTextBtn(row, i, static_cast<_CELL_TEXT_BTN*>(c.value), dc); break;
      case CELLTYPE_TEXT_DOUBLE_BTN:
        list.DrawTextDoubleBtn(row, i, static_cast<_CELL_TEXT_DOUBLE_BTN*>(c.value), dc);
        break;
      case CELLTYPE_IMAGE:
        if (static_cast<_CELL_IMAGE*>(c.value)->status != -1)
          list.DrawImage(row, i, static_cast<_CELL_IMAGE*>(c.value), dc);
        break;
      case CELLTYPE_IMAGE_NUM:
        if (static_cast<_CELL_IMAGE_NUM*>(c.value)->marker != -1)
          list.DrawImageNum(row, i, static_cast<_CELL_IMAGE_NUM*>(c.value), dc);
        break;
      case CELLTYPE_IMAGE_TEXT:
        if (static_cast<_CELL_IMAGE_TEXT*>(c.value)->status != -1)
          list.DrawImageText(row, i, static_cast<_CELL_IMAGE_TEXT*>(c.value), dc);
        break;
      case CELLTYPE_DOUBLE_IMAGE:
        if (static_cast<_CELL_DOUBLE_IMAGE*>(c.value)->status1 != -1)
          list.DrawDoubleImage(row, i, static_cast<_CELL_DOUBLE_IMAGE*>(c.value), dc);
        break;
      case CELLTYPE_CHECKBOX: list.DrawCheckBox(row, i, static_cast<_CELL_CHECKBOX*>(c.value), dc); break;
      case CELLTYPE_NUMCHECKBOX: list.DrawNumCheckBox(row, i, static_cast<_CELL_NUMCHECKBOX*>(c.value), dc); break;
      case CELLTYPE_CHECKBOXNUM:
        if constexpr (requires(_CELL_CHECKBOXNUM* v) { list.DrawCheckBoxNum(row, i, v, dc); })
          list.DrawCheckBoxNum(row, i, static_cast<_CELL_CHECKBOXNUM*>(c.value), dc);
        break;
      case CELLTYPE_BUTTON: list.DrawBtn(row, i, static_cast<_CELL_BUTTON*>(c.value), dc); break;
      default: break;
    }
  }
  dc->SetBkMode(old_mode);
}

// Whether a point lies in a rectangle (right and bottom edges outside).
inline bool InRect(const RECT& r, const POINT& p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// A press at p on a cell's buttons or images: flips the button pressed
// (a disabled one stays), sets which of a pair was hit (0, 1, -1 for
// neither) and says 1 when the press met a button or an image.
int PressCellButton(_CELL& c, POINT p, int& pair_index);

// A header item's title (into text), format and order.
inline HDITEM ReadHeaderItem(CHeaderCtrl& header, int i, char (&text)[256]) {
  HDITEM hd{};
  hd.mask = HDI_TEXT | HDI_FORMAT | HDI_ORDER;
  hd.pszText = text;
  hd.cchTextMax = 255;
  header.GetItem(i, &hd);
  return hd;
}

// The header's own drawing of item i in r on dc.
inline void OwnerDrawHeaderItem(CHeaderCtrl& header, int i, HDC dc, const RECT& r) {
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_HEADER;
  dis.itemID = static_cast<UINT>(i);
  dis.itemAction = ODA_DRAWENTIRE;
  dis.hwndItem = header.m_hWnd;
  dis.hDC = dc;
  dis.rcItem = r;
  header.DrawItem(&dis);
}

// A header title centred in its item's rectangle, in the font given, over
// what is drawn there; the text colour is the caller's.
inline void DrawHeaderTitle(CDC& dc, CFont* font, const char* text, const RECT& r) {
  HGDIOBJ old_font = dc.SelectObject(font);
  int old_mode = dc.SetBkMode(TRANSPARENT);
  CRect t(r.left + 2, r.top + 3, r.right - 2, r.bottom - 2);
  dc.DrawText(text, -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  dc.SetBkMode(old_mode);
  dc.SelectObject(old_font);
}

inline int CenterY(const RECT& r, int h) { return r.top + (r.bottom - r.top - h) / 2; }
inline int CenterX(const RECT& r, int w) { return r.left + (r.right - r.left - w) / 2; }

}  // namespace QMZ::Controls::list_detail
