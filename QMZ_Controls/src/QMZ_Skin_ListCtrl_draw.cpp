// The skinned report list's drawing: each visible row on the list view's
// owner-draw request, its background first, then every cell by the
// renderer of its type. Renderers record where they drew buttons, images
// and check boxes in the cell's value, for the hit tests of the clicks.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include "QMZ_Controls/QMZ_Skin_ListCtrl.h"
#include "list_common.h"

namespace QMZ::Controls {

using namespace list_detail;

namespace {

// The strips of a column, their frame counts from the column item's entries.
std::vector<Strip> StripsOf(const _FIELD_ATTR* attr, const QMZ_Skin_ListCtrl_ColumnItem& item) {
  std::vector<Strip> out;
  if (!attr) return out;
  // Stops at the shorter of the two lists, so a column item and an attribute that disagree cannot
  // lead past the end of either.
  for (std::size_t i = 0; i < item.images.size() && i < attr->bitmaps.size(); ++i) {
    Strip s;
    s.bm = attr->bitmaps[i];
    s.count = item.images[i].frames;
    // The frames lie side by side: a bitmap 70 pixels wide with 5 frames gives a frame width of
    // 14. A bitmap that failed to load is still pushed, so that strip numbers match the item's
    // image numbers; the renderers test ok() before they draw.
    if (s.bm && s.bm->GetSafeHandle() && s.count > 0) {
      s.w = s.bm->GetWidth() / s.count;
      s.h = s.bm->GetHeight();
    }
    out.push_back(s);
  }
  return out;
}

}  // namespace

// Bringing the bars up to date after a row is drawn also covers scrolling by keyboard, for which
// OnKeyDown() does nothing about the bars.
void QMZ_Skin_ListCtrl::DrawItem(LPDRAWITEMSTRUCT dis) {
  if (!dis) return;
  DrawItem(CDC::FromHandle(dis->hDC), dis);
  UpdateScrollBarPosition(0);
}

// Columns made by hand beyond the layout's draw as columns without an entry.
QMZC_SKINLIST_COLUMNTYPE QMZ_Skin_ListCtrl::DrawnType(int column) const {
  // Returns 0, a number no row of the type table uses, where GetColTypeFromColIndex() would throw.
  // Drawing must not fail on an unknown column.
  if (m_nSkinListType < 0 || m_nSkinListType >= QMZC_SKINLIST_NONE) return 0;
  const auto& cols = m_vecColumnTypes[m_nSkinListType];
  return column >= 0 && column < static_cast<int>(cols.size()) ? cols[static_cast<std::size_t>(column)] : 0;
}

QMZ_Skin_ListCtrl_ColumnItem QMZ_Skin_ListCtrl::DrawnItem(int column) const {
  auto it = m_mapColumnItem.find(DrawnType(column));
  return it != m_mapColumnItem.end() ? it->second : QMZ_Skin_ListCtrl_ColumnItem();
}

// While a row is being drawn, the answer comes from what DrawItem() noted, so its cells agree and
// the list view is not asked again for each. The test for row >= 0 keeps a row of -1 from matching
// the resting value of m_nDrawRow.
bool QMZ_Skin_ListCtrl::RowSelected(int row) const {
  if (row >= 0 && row == m_nDrawRow) return m_bDrawSelected;
  return m_hWnd && (GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

CRect QMZ_Skin_ListCtrl::LabelRect(int row, int column) const {
  CRect r;
  // LVIR_LABEL confines column 0 to its own cell, where LVIR_BOUNDS would return the whole row.
  // The cast is needed because GetSubItemRect() is not a const method.
  const_cast<QMZ_Skin_ListCtrl*>(this)->GetSubItemRect(row, column, LVIR_LABEL, r);
  return r;
}

void QMZ_Skin_ListCtrl::DrawItem(CDC* dc, LPDRAWITEMSTRUCT dis) {
  if (!dc || !dis) return;
  int row = static_cast<int>(dis->itemID);
  int selected = m_hWnd && (GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) ? 1 : 0;
  // m_nDrawRow and m_bDrawSelected hold for the length of this call. Both ways out below must
  // reset m_nDrawRow to -1, or RowSelected() would go on giving the noted state after the
  // selection has changed.
  m_nDrawRow = row;
  m_bDrawSelected = selected != 0;
  DrawSelectItem(row, selected, dc);
  _ITEM_FIELD* f = row < 0 ? nullptr : GetItemField(static_cast<UINT>(row));
  if (!f) {
    m_nDrawRow = -1;
    return;
  }
  DrawCells(*this, row, *f, m_nFieldCount, dc);
  m_nDrawRow = -1;
}

void QMZ_Skin_ListCtrl::DrawSelectItem(int row, int selected, CDC* dc) {
  if (!dc || !m_hWnd) return;
  CRect bounds, client;
  GetClientRect(&client);
  if (GetItemRect(row, &bounds, LVIR_BOUNDS)) {
    // The row colour runs to the right edge of the client area, beyond the last column, while the
    // selection colour covers just the columns. Row 0 counts as even.
    dc->FillSolidRect(CRect(0, bounds.top, client.right, bounds.bottom), row % 2 == 0 ? c_clrEven : c_clrOdd);
    if (selected) dc->FillSolidRect(&bounds, c_clrSelect);
  }
  UpdateBtnState();
}

// Fills odd rows alone, and just as wide as their columns; even rows keep what is already there.
// The range includes a row cut off at the bottom, and the item count ends it in a short list.
void QMZ_Skin_ListCtrl::DrawFill(CDC* dc) {
  if (!dc || !m_hWnd) return;
  int top = GetTopIndex(), last = top + GetCountPerPage();
  for (int r = top; r <= last && r < GetItemCount(); ++r) {
    CRect b;
    if (r % 2 == 1 && GetItemRect(r, &b, LVIR_BOUNDS)) dc->FillSolidRect(&b, c_clrOdd);
  }
}

// A selected row overrides the column's colour. Otherwise column types 5, 17 and 20 take c_clrText
// and the rest c_clrTextTitle.
long QMZ_Skin_ListCtrl::SetItemTextColor(int row, int column, CDC* dc) {
  if (!dc) return E_INVALIDARG;
  COLORREF c = c_clrTextTitle;
  if (RowSelected(row)) {
    c = c_clrTextHighlight;
  } else if (column >= 0 && column < m_nFieldCount) {
    QMZC_SKINLIST_COLUMNTYPE t = DrawnType(column);
    if (t == 5 || t == 17 || t == 20) c = c_clrText;
  }
  dc->SetTextColor(c);
  return 0;
}

void QMZ_Skin_ListCtrl::DrawNum(int row, int column, int number, CDC* dc) {
  CRect r = LabelRect(row, column);
  SetItemTextColor(row, column, dc);
  DrawNumberIn(dc, r, number);
}

// Like the other renderers that read m_pFieldAttr, this one does not check column, which must lie
// from 0 to m_nFieldCount - 1. DrawItem() hands DrawCells() that count as the limit.
void QMZ_Skin_ListCtrl::DrawTextA(int row, int column, CString& text, CDC* dc) {
  CRect r = LabelRect(row, column);
  SetItemTextColor(row, column, dc);
  DrawAlignedText(dc, r, text, m_pFieldAttr[column].align);
}

void QMZ_Skin_ListCtrl::DrawTextBtn(int row, int column, _CELL_TEXT_BTN* v, CDC* dc) {
  QMZ_Skin_ListCtrl_ColumnItem item = DrawnItem(column);
  auto strips = StripsOf(&m_pFieldAttr[column], item);
  // Without a usable strip the cell stays blank, text included.
  if (item.type != SKINLIST_CELL_TEXT_BTN || strips.empty() || !strips[0].ok()) return;
  const Strip& s = strips[0];
  CRect label = LabelRect(row, column), r = label;
  UINT flags = kLeft;
  if (m_pFieldAttr[column].align == TEXT_ALIGN_CENTER) {
    flags = kCenter;
  } else {
    // Leaves 4 pixels between text and button and 5 to the right of the button. For a label from
    // 100 to 195 and a button 14 wide, the text has 105 to 172 and the button 176 to 190.
    r = CRect(label.left + 5, label.top, label.right - s.w - 9, label.bottom);
    if (m_pFieldAttr[column].align == TEXT_ALIGN_RIGHT) flags = kRight;
  }
  // The measured text stops short of the button (it ends in an ellipsis there).
  FitTextRect(dc, r, v->text, flags, label, r.right);
  SetItemTextColor(row, column, dc);
  dc->DrawText(v->text, &r, flags);
  // In a strip of five frames a disabled button shows frame 4, a button in a selected row frame 3
  // and any other frame 0. In other strips the status itself is the frame number.
  int k = s.count == 5 ? (v->btn_status == SKINLIST_BTN_DISABLED ? 4 : RowSelected(row) ? 3 : 0) : v->btn_status;
  v->rc_btn = s.Draw(dc, k, label.right - s.w - 5, CenterY(label, s.h));
}

void QMZ_Skin_ListCtrl::DrawTextDoubleBtn(int row, int column, _CELL_TEXT_DOUBLE_BTN* v, CDC* dc) {
  QMZ_Skin_ListCtrl_ColumnItem item = DrawnItem(column);
  auto strips = StripsOf(&m_pFieldAttr[column], item);
  if (item.type != SKINLIST_CELL_TEXT_DOUBLE_BTN || strips.size() < 2 || !strips[0].ok() || !strips[1].ok()) return;
  const Strip &s1 = strips[0], &s2 = strips[1];
  CRect label = LabelRect(row, column), r = label;
  UINT flags = kLeft;
  if (m_pFieldAttr[column].align == TEXT_ALIGN_CENTER) {
    flags = kCenter;
  } else if (m_pFieldAttr[column].align == TEXT_ALIGN_RIGHT) {
    // Makes room for both buttons: with a label from 0 to 100 and buttons 10 wide, the text ends
    // at 67. If the fitting keeps that edge, the buttons stand at 71 to 81 and 85 to 95, which
    // leaves 5 pixels on the right.
    r = CRect(label.left + 5, label.top, label.right - s1.w - s2.w - 13, label.bottom);
    flags = kRight;
  }
  FitTextRect(dc, r, v->text, flags, label, r.right);
  SetItemTextColor(row, column, dc);
  dc->DrawText(v->text, &r, flags);
  bool sel = RowSelected(row);
  // Here a selected row uses frame 1 of a five-frame strip, not frame 3 as in DrawTextBtn().
  int k1 = s1.count == 5 ? (sel ? 1 : 0) : v->btn1_status;
  int k2 = s2.count == 5 ? (sel ? 1 : 0) : v->btn2_status;
  int y = CenterY(label, s1.h);
  // Both buttons are placed from the right edge of the fitted text, so they follow a short text
  // and do not stick to the cell's edge. They share one top, taken from the height of the first.
  v->rc_btn1 = s1.Draw(dc, k1, r.right + 4, y);
  v->rc_btn2 = s2.Draw(dc, k2, r.right + s1.w + 8, y);
}

void QMZ_Skin_ListCtrl::DrawImage(int row, int column, _CELL_IMAGE* v, CDC* dc) {
  QMZ_Skin_ListCtrl_ColumnItem item = DrawnItem(column);
  auto strips = StripsOf(&m_pFieldAttr[column], item);
  int s = v->status;
  if (item.type != SKINLIST_CELL_IMAGE || s < 0 || strips.empty() || s >= strips[0].count) return;
  QMZC_SKINLIST_COLUMNTYPE t = DrawnType(column);
  bool sel = RowSelected(row);
  const Strip* strip = &strips[0];
  int k = sel ? 1 : 0;
  // For type 2 a status above 1 is its own frame, selected or not: status 5 draws frame 5. Status
  // 0 and 1 give way to the selection, so status 0 in a selected row draws frame 1. Types 14 and
  // 15 use the status to choose the strip, and the selection to choose frame 0 or 3.
  if (t == 2) {
    k = s > 1 ? s : (sel ? 1 : 0);
  } else if (t == 14 || t == 15) {
    if (s >= static_cast<int>(strips.size())) return;
    strip = &strips[static_cast<std::size_t>(s)];
    k = sel ? 3 : 0;
  }
  if (!strip->ok()) return;
  CRect label = LabelRect(row, column);
  v->rc_image = strip->Draw(dc, k, CenterX(label, strip->w), CenterY(label, strip->h));
}

void QMZ_Skin_ListCtrl::DrawImageNum(int row, int column, _CELL_IMAGE_NUM* v, CDC* dc) {
  QMZ_Skin_ListCtrl_ColumnItem item = DrawnItem(column);
  auto strips = StripsOf(&m_pFieldAttr[column], item);
  if (item.type != SKINLIST_CELL_IMAGE_NUM || DrawnType(column) != 4 || strips.empty() ||
      !strips[0].ok())
    return;
  const Strip& s = strips[0];
  bool sel = RowSelected(row);
  int n = v->number;
  // The sign is shown by the picture: frames 0 and 1 are for zero and above, 2 and 3 for negative
  // numbers, the odd ones for a selected row. A -3 in a selected row draws frame 3 followed by the
  // text "3".
  int k = sel ? (n < 0 ? 3 : 1) : (n < 0 ? 2 : 0);
  CRect label = LabelRect(row, column);
  s.Draw(dc, k, label.left + 8, label.top + (label.Height() - s.h) / s.count);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", n < 0 ? -n : n);
  CRect r(label.left + 8 + s.w + 5, label.top, label.right, label.bottom);
  SetItemTextColor(row, column, dc);
  dc->DrawText(buf, -1, &r, kPlain);
}

void QMZ_Skin_ListCtrl::DrawImageText(int row, int column, _CELL_IMAGE_TEXT* v, CDC* dc) {
  QMZ_Skin_ListCtrl_ColumnItem item = DrawnItem(column);
  auto strips = StripsOf(&m_pFieldAttr[column], item);
  if (item.type != SKINLIST_CELL_IMAGE_TEXT || DrawnType(column) != 17 || strips.empty() ||
      !strips[0].ok())
    return;
  const Strip& s = strips[0];
  CRect label = LabelRect(row, column);
  // The selection adds 1 and a status above 1 adds 2, so status 2 in a selected row draws frame 3.
  int k = (RowSelected(row) ? 1 : 0) + (v->status > 1 ? 2 : 0);
  s.Draw(dc, k, label.left, CenterY(label, s.h));
  CRect r(label.left + s.w + 4, label.top, label.right, label.bottom);
  SetItemTextColor(row, column, dc);
  dc->DrawText(v->text, &r, kWords);
}

void QMZ_Skin_ListCtrl::DrawDoubleImage(int row, int column, _CELL_DOUBLE_IMAGE* v, CDC* dc) {
  QMZ_Skin_ListCtrl_ColumnItem item = DrawnItem(column);
  auto strips = StripsOf(&m_pFieldAttr[column], item);
  if (item.type != SKINLIST_CELL_DOUBLE_IMAGE || strips.size() < 2 || !strips[0].ok()) return;
  const Strip &s1 = strips[0], &s2 = strips[1];
  CRect label = LabelRect(row, column);
  int k = v->status1;
  // In type 3 the states 0 and 1 are replaced by the selection; higher states keep their own
  // frame.
  if (DrawnType(column) == 3 && (k == 0 || k == 1)) k = RowSelected(row) ? 1 : 0;
  // The first image is centred on its own and the second is hung 2 pixels to its right, so the
  // first does not shift when the second appears. In a label from 0 to 50 with a first image 14
  // wide, they start at 18 and 34.
  int x = label.left + (label.Width() - s1.w) / 2;
  v->rc_image1 = s1.Draw(dc, k, x, CenterY(label, s1.h));
  if (v->status2 != -1 && s2.ok()) v->rc_image2 = s2.Draw(dc, 0, x + s1.w + 2, CenterY(label, s2.h));
}

void QMZ_Skin_ListCtrl::DrawCheckBox(int row, int column, _CELL_CHECKBOX* v, CDC* dc) {
  const _FIELD_ATTR& a = m_pFieldAttr[column];
  // The selection decides: whatever the flag held is overwritten at each drawing. This is why
  // OnLButtonDown() changes the row's selection along with the flag.
  v->check = RowSelected(row) ? 1 : 0;
  // The two states are separate bitmaps, the unchecked box at index 0 and the checked one at 1,
  // not frames of one strip.
  QMZ_Bitmap* bm = a.bitmaps.size() > static_cast<std::size_t>(v->check) ? a.bitmaps[v->check] : nullptr;
  if (!bm || !bm->GetSafeHandle()) return;
  CRect label = LabelRect(row, column);
  int w = bm->GetWidth(), h = bm->GetHeight();
  int x = CenterX(label, w), y = CenterY(label, h);
  bm->DrawTransparent(dc->GetSafeHdc(), x, y, w, h, 0, 0, w, h, c_clrTransparent);
  v->rc_box = RECT{x, y, x + w, y + h};
}

void QMZ_Skin_ListCtrl::DrawNumCheckBox(int row, int column, _CELL_NUMCHECKBOX* v, CDC* dc) {
  QMZ_Skin_ListCtrl_ColumnItem item = DrawnItem(column);
  auto strips = StripsOf(&m_pFieldAttr[column], item);
  if (item.type != SKINLIST_CELL_NUMCHECKBOX || strips.empty() || !strips[0].ok()) return;
  const Strip& s = strips[0];
  v->check = RowSelected(row) ? 1 : 0;
  CRect label = LabelRect(row, column), in = label;
  in.DeflateRect(1, 1);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%2d", v->number);
  // The number ends 5 pixels before the box. In a label from 0 to 45 with a box 13 wide, the
  // number ends at 23 and the box covers 28 to 41.
  CRect r(in.left, in.top, label.right - s.w - 9, in.bottom);
  SetItemTextColor(row, column, dc);
  dc->DrawText(buf, -1, &r, kRight);
  v->rc_box = s.Draw(dc, v->check, label.right - s.w - 4, in.top + (in.Height() - s.h) / s.count);
}

void QMZ_Skin_ListCtrl::DrawBtn(int row, int column, _CELL_BUTTON* v, CDC* dc) {
  const _FIELD_ATTR& a = m_pFieldAttr[column];
  if (a.bitmaps.empty() || !a.bitmaps[0] || !a.bitmaps[0]->GetSafeHandle()) return;
  Strip s;
  s.bm = a.bitmaps[0];
  // Button strips have a fixed count of five frames and do not go through DrawnItem(), so a button
  // column set up by hand, with no entry in the column items, is drawn too. Any status other than
  // 0 shows frame 2.
  s.count = 5;
  s.w = s.bm->GetWidth() / 5;
  s.h = s.bm->GetHeight();
  CRect label = LabelRect(row, column);
  v->rc_btn = s.Draw(dc, v->btn_status != 0 ? 2 : 0, CenterX(label, s.w), CenterY(label, s.h));
}

}  // namespace QMZ::Controls
