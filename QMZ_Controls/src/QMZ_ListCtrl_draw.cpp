// The report list's drawing: each visible row is painted on the list view's
// owner-draw request, its background first, then every cell by the renderer
// of its type. Renderers record where they drew buttons, images and check
// boxes in the cell's value, for the hit tests of the clicks.
#include <cstdio>
#include "QMZ_Controls/QMZ_ListCtrl.h"
#include "list_common.h"

namespace QMZ::Controls {

using namespace list_detail;

// The strips of a column as its table entry counts them.
static std::vector<Strip> StripsOf(const _FIELD_ATTR* attr, const QMZ_ListCtrl::QMZ_ListCtrl_ColumnItem& item) {
  // Pairs the loaded bitmaps with the table's image counts by position and stops at the shorter of
  // the two.
  std::vector<Strip> out;
  if (!attr) return out;
  for (std::size_t i = 0; i < item.images.size() && i < attr->bitmaps.size(); ++i) {
    Strip s;
    s.bm = attr->bitmaps[i];
    s.count = item.images[i].count;
    if (s.bm && s.bm->GetSafeHandle() && s.count > 0) {
      // Images lie side by side, so one image's width is the whole divided by the count: 100
      // pixels with 5 images give 20.
      s.w = s.bm->GetWidth() / s.count;
      s.h = s.bm->GetHeight();
    }
    // An entry without a usable bitmap is added too, so that index i still means the table's image
    // i; the renderers test ok() before drawing.
    out.push_back(s);
  }
  return out;
}

long QMZ_ListCtrl::Init_Colors() {
  m_SkinLoader.GetColor(8600, m_clrOdd);
  m_SkinLoader.GetColor(8601, m_clrEven);
  m_SkinLoader.GetColor(8602, m_clrSelect);
  m_SkinLoader.GetColor(8603, m_clrOther);
  return 0;
}

// Colours, header, scroll bars and column bitmaps are reloaded in turn. The bitmap objects are
// kept and reloaded in place, so the pointers in m_pFieldAttr stay valid.
long QMZ_ListCtrl::Reload() {
  Init_Colors();
  m_Header.Reload();
  QMZ_ScrollBarT<CListCtrl>::Reload();
  for (int i = 0; i < m_nFieldCount; ++i)
    for (QMZ_Bitmap* b : m_pFieldAttr[i].bitmaps) b->Reload();
  return 0;
}

void QMZ_ListCtrl::DrawItem(LPDRAWITEMSTRUCT dis) {
  if (!dis) return;
  CDC* dc = CDC::FromHandle(dis->hDC);
  DrawItem(dc, dis);
}

bool QMZ_ListCtrl::RowSelected(int row) const {
  // During DrawItem the state read once for the row is reused by every cell. The test for row >= 0
  // matters because m_draw.row is -1 between paints, and a row of -1 would otherwise match it.
  if (row >= 0 && row == m_draw.row) return m_draw.selected;
  return m_hWnd && (GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

// Gives the label in client coordinates. Cached rectangles are relative to the row, so a label at
// (50,0)-(240,18) in a row whose bounds start at (-30,54) becomes (20,54)-(210,72). Outside the
// row being drawn the control is asked instead.
CRect QMZ_ListCtrl::LabelRect(int row, int column) const {
  if (row >= 0 && row == m_draw.row && m_draw.columns_valid && column >= 0 &&
      column < static_cast<int>(m_draw.labels.size())) {
    CRect r = m_draw.labels[static_cast<std::size_t>(column)];
    r.OffsetRect(m_draw.bounds.left, m_draw.bounds.top);
    return r;
  }
  CRect r;
  const_cast<QMZ_ListCtrl*>(this)->GetSubItemRect(row, column, LVIR_LABEL, r);
  return r;
}

// Throws std::out_of_range when the column is past the layout or its type is not in the table.
const QMZ_ListCtrl::QMZ_ListCtrl_ColumnItem& QMZ_ListCtrl::ColumnEntry(int column) const {
  return m_mapColType.at(GetColTypeFromColIndex(column));
}

// Messages that can move or resize columns drop the cached label rectangles. WM_NOTIFY is among
// them because the header control reports its changes to the list that way. The flag falls before
// the base class handles the message, so a paint during the handling measures again.
LRESULT QMZ_ListCtrl::WindowProc(UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case LVM_INSERTCOLUMN:
    case LVM_DELETECOLUMN:
    case LVM_SETCOLUMN:
    case LVM_SETCOLUMNWIDTH:
    case LVM_SETCOLUMNORDERARRAY:
    case WM_NOTIFY:
    case WM_SIZE:
    case WM_SETFONT: m_draw.columns_valid = false; break;
    default: break;
  }
  return QMZ_ScrollBarT<CListCtrl>::WindowProc(message, wp, lp);
}

void QMZ_ListCtrl::DrawItem(CDC* dc, LPDRAWITEMSTRUCT dis) {
  if (!dc || !dis) return;
  int row = static_cast<int>(dis->itemID);
  // Cleared before RowSelected is called, so the selection comes from the control and not from the
  // cache.
  m_draw.row = -1;
  int selected = RowSelected(row) ? 1 : 0;
  CRect bounds;
  if (m_hWnd && GetItemRect(row, &bounds, LVIR_BOUNDS)) {
    // Column rectangles are measured once and reused while the columns
    // (their total width included) stay as they are.
    if (!m_draw.columns_valid || m_draw.width != bounds.Width() ||
        static_cast<int>(m_draw.labels.size()) != m_nFieldCount) {
      m_draw.labels.assign(static_cast<std::size_t>(m_nFieldCount), CRect());
      for (int i = 0; i < m_nFieldCount; ++i) {
        CRect r;
        GetSubItemRect(row, i, LVIR_LABEL, r);
        // Stored relative to the row's corner, the rectangles hold for any row and any horizontal
        // scroll position.
        r.OffsetRect(-bounds.left, -bounds.top);
        m_draw.labels[static_cast<std::size_t>(i)] = r;
      }
      m_draw.width = bounds.Width();
      m_draw.columns_valid = true;
    }
    m_draw.bounds = bounds;
    m_draw.selected = selected != 0;
    // The row number is set last, once bounds and selection are filled in. If the row could not be
    // measured it stays -1 and the renderers query the control.
    m_draw.row = row;
  }
  DrawSelectItem(row, selected, dc);
  // A row without a model entry gets its background but no cells.
  _ITEM_FIELD* f = row < 0 ? nullptr : GetItemField(static_cast<UINT>(row));
  if (!f) {
    m_draw.row = -1;
    return;
  }
  DrawCells(*this, row, *f, m_nFieldCount, dc);
  m_draw.row = -1;
}

// The stripe spans the client width from x = 0, while the selection colour covers only the row's
// bounds, so space to the right of the last column keeps the stripe. Row 0 takes the even colour.
void QMZ_ListCtrl::DrawSelectItem(int row, int selected, CDC* dc) {
  if (!dc || !m_hWnd) return;
  CRect bounds, client;
  GetClientRect(&client);
  // For the row being drawn the comma expression copies the cached bounds and yields true; any
  // other row is measured.
  bool have = row == m_draw.row ? (bounds = m_draw.bounds, true) : GetItemRect(row, &bounds, LVIR_BOUNDS) != FALSE;
  if (have) {
    dc->FillSolidRect(CRect(0, bounds.top, client.right, bounds.bottom), row % 2 == 0 ? m_clrEven : m_clrOdd);
    if (selected) dc->FillSolidRect(&bounds, m_clrSelect);
  }
  UpdateBtnState();
}

// Only reports whether the layout is one of those listed and changes no state; DrawSelectItem
// ignores the result.
long QMZ_ListCtrl::UpdateBtnState() {
  switch (m_nListType) {
    case QMZ_LIST_LIBRARY:
    case QMZ_LIST_DEVICE:
    case QMZ_LIST_MS_ALBUM:
    case QMZ_LIST_MS_SONGS:
    case QMZ_LIST_MS_BASKETSONGS:
    case QMZ_LIST_MS_FAVORATESONGS:
    case QMZ_LIST_MS_CHARGEDSONGS: return 0;
    default: return E_FAIL;
  }
}

// Selection wins over everything else, so a disabled row that is selected still gets the highlight
// colour. Among unselected cells only type 37 looks at the row's enabled flag.
long QMZ_ListCtrl::SetItemTextColor(int row, int column, CDC* dc) {
  if (!dc) return E_INVALIDARG;
  _ITEM_FIELD* f = row < 0 ? nullptr : GetItemField(static_cast<UINT>(row));
  if (!f) return E_FAIL;
  COLORREF c = c_clrTextTitle;
  if (RowSelected(row)) {
    c = c_clrTextHighlight;
  } else {
    // An invalid column counts as type 0 and takes the title colour, where the lookup itself could
    // throw.
    switch (column >= 0 && column < m_nFieldCount ? GetColTypeFromColIndex(column) : 0) {
      case 5:
      case 21:
      case 24:
      case 33:
      case 35:
      case 39: c = c_clrText; break;
      case 37: c = f->enabled ? c_clrText : c_clrTextDisabled; break;
      default: break;
    }
  }
  dc->SetTextColor(c);
  return 0;
}

void QMZ_ListCtrl::DrawNum(int row, int column, int number, CDC* dc) {
  CRect r = LabelRect(row, column);
  SetItemTextColor(row, column, dc);
  DrawNumberIn(dc, r, number);
}

void QMZ_ListCtrl::DrawTextA(int row, int column, CString& text, CDC* dc) {
  CRect r = LabelRect(row, column);
  SetItemTextColor(row, column, dc);
  // The column indexes m_pFieldAttr without a check, so callers must pass an existing column.
  DrawAlignedText(dc, r, text, m_pFieldAttr[column].align);
}

// Puts the button at the label's right edge and the text in what remains. It draws nothing if the
// column's table type differs or its strip is not usable.
void QMZ_ListCtrl::DrawTextBtn(int row, int column, _CELL_TEXT_BTN* v, CDC* dc) {
  const auto& item = ColumnEntry(column);
  auto strips = StripsOf(&m_pFieldAttr[column], item);
  if (item.type != CELLTYPE_TEXT_BTN || strips.empty() || !strips[0].ok()) return;
  const Strip& s = strips[0];
  CRect label = LabelRect(row, column), r = label;
  UINT flags = kLeft;
  switch (m_pFieldAttr[column].align) {
    case TEXT_ALIGN_LEFT:
    case TEXT_ALIGN_RIGHT:
      // The 9 pixels are the button's margin of 5 plus a gap of 4. With a label from 0 to 100 and
      // a button 20 wide, the text may use 5 to 71 and the button starts at 75.
      r = CRect(label.left + 5, label.top, label.right - s.w - 9, label.bottom);
      flags = m_pFieldAttr[column].align == TEXT_ALIGN_LEFT ? kLeft : kRight;
      break;
    case TEXT_ALIGN_CENTER: flags = kCenter; break;
  }
  FitTextRect(dc, r, v->text, flags, label);
  SetItemTextColor(row, column, dc);
  dc->DrawText(v->text, &r, flags);
  bool sel = RowSelected(row);
  // In a five-image strip, status 4 picks image 4, otherwise a selected row picks 3 and an
  // unselected one 0. With any other count the status is itself the image index.
  int k = s.count == 5 ? (v->btn_status == 4 ? 4 : sel ? 3 : 0) : v->btn_status;
  v->rc_btn = s.Draw(dc, k, label.right - s.w - 5, CenterY(label, s.h));
}

// Unlike DrawTextBtn, the buttons are placed after the right edge of the text rectangle as
// FitTextRect leaves it, so that call has to come before them.
void QMZ_ListCtrl::DrawTextDoubleBtn(int row, int column, _CELL_TEXT_DOUBLE_BTN* v, CDC* dc) {
  const auto& item = ColumnEntry(column);
  auto strips = StripsOf(&m_pFieldAttr[column], item);
  if (item.type != CELLTYPE_TEXT_DOUBLE_BTN || strips.size() < 2 || !strips[0].ok() || !strips[1].ok()) return;
  const Strip &s1 = strips[0], &s2 = strips[1];
  CRect label = LabelRect(row, column), r = label;
  UINT flags = kLeft;
  if (m_pFieldAttr[column].align == TEXT_ALIGN_CENTER) {
    flags = kCenter;
  } else if (m_pFieldAttr[column].align == TEXT_ALIGN_RIGHT) {
    // Reserves both buttons, a gap of 4 before each and 5 at the end. With a label from 0 to 100
    // and buttons 16 wide, the text ends at 55 and the buttons start at 59 and 79, provided the
    // fitting keeps that edge.
    r = CRect(label.left + 5, label.top, label.right - s2.w - s1.w - 13, label.bottom);
    flags = kRight;
  }
  FitTextRect(dc, r, v->text, flags, label);
  SetItemTextColor(row, column, dc);
  dc->DrawText(v->text, &r, flags);
  bool sel = RowSelected(row);
  int k1 = s1.count == 5 ? (sel ? 1 : 0) : v->btn1_status;
  int k2 = s2.count == 5 ? (sel ? 1 : 0) : v->btn2_status;
  v->rc_btn1 = s1.Draw(dc, k1, r.right + 4, CenterY(label, s1.h));
  v->rc_btn2 = s2.Draw(dc, k2, r.right + s1.w + 8, CenterY(label, s2.h));
}

// The status has a different meaning by column type: for type 2 it is the image index, for 9 to 11
// only the value 4 matters, and for 17 and 18 it chooses the strip. Other types ignore it apart
// from the range check and show image 1 when selected, 0 when not.
void QMZ_ListCtrl::DrawImage(int row, int column, _CELL_IMAGE* v, CDC* dc) {
  const auto& item = ColumnEntry(column);
  auto strips = StripsOf(&m_pFieldAttr[column], item);
  int s = v->status;
  // A negative status means no image, and one at or above the first strip's count is refused
  // before it can serve as an index.
  if (item.type != CELLTYPE_IMAGE || s < 0 || strips.empty() || strips[0].count <= 0 || s >= strips[0].count) return;
  QMZ_LIST_COLUMNTYPE t = GetColTypeFromColIndex(column);
  bool sel = RowSelected(row);
  const Strip* strip = &strips[0];
  int k = sel ? 1 : 0;
  if (t == 2) {
    k = s;
  } else if (t == 9 || t == 10 || t == 11) {
    k = s == 4 ? 4 : sel ? 3 : 0;
  } else if (t == 17 || t == 18) {
    // The strip count bounds the status too: type 17 has two strips in the table, so status 2
    // draws nothing there, while type 18 has a third.
    if (s >= static_cast<int>(strips.size())) return;
    strip = &strips[static_cast<std::size_t>(s)];
    k = sel ? 3 : 0;
  }
  if (!strip->ok()) return;
  CRect label = LabelRect(row, column);
  v->rc_image = strip->Draw(dc, k, CenterX(label, strip->w), CenterY(label, strip->h));
}

void QMZ_ListCtrl::DrawImageNum(int row, int column, _CELL_IMAGE_NUM* v, CDC* dc) {
  const auto& item = ColumnEntry(column);
  auto strips = StripsOf(&m_pFieldAttr[column], item);
  if (item.type != CELLTYPE_IMAGE_NUM || GetColTypeFromColIndex(column) != 4 || strips.empty() || !strips[0].ok())
    return;
  const Strip& s = strips[0];
  bool sel = RowSelected(row);
  int n = v->number;
  // A number of 3 uses image 0, or 1 when selected; -3 uses 2 or 3; zero uses 4 in both cases. The
  // image carries the sign, and the text beside it shows the number without one.
  int k = n > 0 ? (sel ? 1 : 0) : n < 0 ? (sel ? 3 : 2) : 4;
  CRect label = LabelRect(row, column);
  s.Draw(dc, k, label.left + 8, CenterY(label, s.h));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", n < 0 ? -n : n);
  CRect r(label.left + 8 + s.w + 5, label.top, label.right, label.bottom);
  SetItemTextColor(row, column, dc);
  dc->DrawText(buf, -1, &r, kPlain);
}

void QMZ_ListCtrl::DrawImageText(int row, int column, _CELL_IMAGE_TEXT* v, CDC* dc) {
  const auto& item = ColumnEntry(column);
  auto strips = StripsOf(&m_pFieldAttr[column], item);
  if (item.type != CELLTYPE_IMAGE_TEXT || GetColTypeFromColIndex(column) != 21 || strips.empty() || !strips[0].ok())
    return;
  const Strip& s = strips[0];
  CRect label = LabelRect(row, column);
  // Selection adds 1 and a status of 2 or more adds 2, so a selected cell with status 2 shows
  // image 3, the last of the four in the table.
  int k = (RowSelected(row) ? 1 : 0) + (v->status >= 2 ? 2 : 0);
  s.Draw(dc, k, label.left, CenterY(label, s.h));
  CRect r(label.left + s.w + 4, label.top, label.right, label.bottom);
  SetItemTextColor(row, column, dc);
  dc->DrawText(v->text, &r, kWords);
}

// The first image alone is centred and the second follows 2 pixels to its right, so the first does
// not move when the second appears. A status2 of -1 leaves the second out.
void QMZ_ListCtrl::DrawDoubleImage(int row, int column, _CELL_DOUBLE_IMAGE* v, CDC* dc) {
  const auto& item = ColumnEntry(column);
  auto strips = StripsOf(&m_pFieldAttr[column], item);
  if (item.type != CELLTYPE_DOUBLE_IMAGE || strips.size() < 2 || !strips[0].ok()) return;
  const Strip &s1 = strips[0], &s2 = strips[1];
  CRect label = LabelRect(row, column);
  int x = CenterX(label, s1.w);
  v->rc_image1 = s1.Draw(dc, v->status1, x, CenterY(label, s1.h));
  if (v->status2 != -1 && s2.ok()) v->rc_image2 = s2.Draw(dc, 0, x + s1.w + 2, CenterY(label, s2.h));
}

// The y of a check box: centred in the label by the strip's image count.
static int BoxY(const CRect& label, int h, int count) {
  // With the table's two-image strips this halves the spare height: a label from 0 to 20 and a box
  // 12 high give 1 + (19 - 1 - 12) / 2 = 4. A count of zero or less divides by 1.
  return label.top + 1 + (label.bottom - 1 - (label.top + 1) - h) / (count > 0 ? count : 1);
}

void QMZ_ListCtrl::DrawCheckBox(int row, int column, _CELL_CHECKBOX* v, CDC* dc) {
  const auto& item = ColumnEntry(column);
  auto strips = StripsOf(&m_pFieldAttr[column], item);
  if (item.type != CELLTYPE_CHECKBOX || strips.empty() || !strips[0].ok()) return;
  const Strip& s = strips[0];
  // The check mirrors the row's selection and is rewritten at each paint, so a value stored
  // through SetCell lasts only until the cell is drawn. The other two check box renderers do the
  // same.
  v->check = RowSelected(row) ? 1 : 0;
  CRect label = LabelRect(row, column);
  v->rc_box = s.Draw(dc, v->check == 1 ? 1 : 0, label.left + 1, BoxY(label, s.h, s.count));
}

void QMZ_ListCtrl::DrawNumCheckBox(int row, int column, _CELL_NUMCHECKBOX* v, CDC* dc) {
  const auto& item = ColumnEntry(column);
  auto strips = StripsOf(&m_pFieldAttr[column], item);
  if (item.type != CELLTYPE_NUMCHECKBOX || strips.empty() || !strips[0].ok()) return;
  const Strip& s = strips[0];
  v->check = RowSelected(row) ? 1 : 0;
  CRect label = LabelRect(row, column);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%2d", v->number);
  // The number is right-aligned and ends 5 pixels before the box, which itself leaves 4 pixels to
  // the label's edge.
  CRect r(label.left + 1, label.top + 1, label.right - s.w - 9, label.bottom - 1);
  SetItemTextColor(row, column, dc);
  dc->DrawText(buf, -1, &r, kRight);
  v->rc_box = s.Draw(dc, v->check, label.right - s.w - 4, BoxY(label, s.h, s.count));
}

// The mirror of DrawNumCheckBox: the box comes first, and the number follows 3 pixels after it,
// aligned left.
void QMZ_ListCtrl::DrawCheckBoxNum(int row, int column, _CELL_CHECKBOXNUM* v, CDC* dc) {
  const auto& item = ColumnEntry(column);
  auto strips = StripsOf(&m_pFieldAttr[column], item);
  if (item.type != CELLTYPE_CHECKBOXNUM || strips.empty() || !strips[0].ok()) return;
  const Strip& s = strips[0];
  v->check = RowSelected(row) ? 1 : 0;
  CRect label = LabelRect(row, column);
  v->rc_box = s.Draw(dc, v->check, label.left + 1, BoxY(label, s.h, s.count));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%2d", v->number);
  CRect r(label.left + 1 + s.w + 3, label.top + 1, label.right - 1, label.bottom - 1);
  SetItemTextColor(row, column, dc);
  dc->DrawText(buf, -1, &r, kLeft);
}

void QMZ_ListCtrl::DrawBtn(int row, int column, _CELL_BUTTON* v, CDC* dc) {
  const auto& item = ColumnEntry(column);
  auto strips = StripsOf(&m_pFieldAttr[column], item);
  if (item.type != CELLTYPE_BUTTON || strips.empty() || !strips[0].bm || !strips[0].bm->GetSafeHandle()) return;
  Strip s = strips[0];
  // The strip is cut into five images whatever count the table gives, so the width is computed
  // again and only the bitmap is checked above. A status other than zero shows image 2.
  s.count = 5;
  s.w = s.bm->GetWidth() / 5;
  CRect label = LabelRect(row, column);
  v->rc_btn = s.Draw(dc, v->btn_status != 0 ? 2 : 0, CenterX(label, s.w), CenterY(label, s.h));
}

void QMZ_ListCtrl::DrawFill(CDC* dc) {
  if (!dc || !m_hWnd) return;
  // The end is inclusive, one past the number of whole rows on a page, so that a partly visible
  // last row is painted as well.
  int top = GetTopIndex(), last = top + GetCountPerPage();
  for (int r = top; r <= last && r < GetItemCount(); ++r) {
    CRect b;
    if (r % 2 == 1 && GetItemRect(r, &b, LVIR_BOUNDS)) dc->FillSolidRect(&b, RGB(0xF7, 0xF7, 0xF7));
  }
}

// Stretches the row's rectangle across the client width, as DrawSelectItem does for the stripe,
// and returns 0 with the output untouched if the row cannot be measured.
int QMZ_ListCtrl::GetItemEntireRect(int row, RECT* out) {
  CRect b, client;
  if (!out || !m_hWnd || !GetItemRect(row, &b, LVIR_BOUNDS)) return 0;
  GetClientRect(&client);
  *out = RECT{0, b.top, client.right, b.bottom};
  return 1;
}

// The order of the tests sets the priority: disabled first, then the cursor over the button, then
// toggled. A toggled button under the cursor therefore reports over or pressed, not checked. The
// rectangle must be in client coordinates.
QMZ_LIST_BTN_STATUS QMZ_ListCtrl::GetButtonStatus(CRect button, int toggled, int disabled) {
  if (!m_hWnd) return QMZ_LIST_BTN_NORMAL;
  if (disabled) return QMZ_LIST_BTN_DISABLED;
  POINT p{};
  ::GetCursorPos(&p);
  ScreenToClient(&p);
  if (button.PtInRect(p)) return m_bLButtonDown ? QMZ_LIST_BTN_PRESSED : QMZ_LIST_BTN_OVER;
  return toggled ? QMZ_LIST_BTN_CHECKED : QMZ_LIST_BTN_NORMAL;
}

}  // namespace QMZ::Controls
