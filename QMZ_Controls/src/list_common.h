// What the two report lists (QMZ_ListCtrl and QMZ_Skin_ListCtrl) share
// inside the library: cell values, the sort keys of cells, and the image
// strips of a column as the renderers draw them.
#pragma once
#include <cstdint>
#include <string>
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

// Whether w is the target window or one of its children.
inline bool WithinWindow(HWND w, HWND target) { return w && target && (w == target || ::IsChild(target, w)); }

inline void PostToWindow(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (w && ::IsWindow(w)) ::PostMessage(w, msg, wp, lp);
}

inline int CenterY(const RECT& r, int h) { return r.top + (r.bottom - r.top - h) / 2; }
inline int CenterX(const RECT& r, int w) { return r.left + (r.right - r.left - w) / 2; }

}  // namespace QMZ::Controls::list_detail
