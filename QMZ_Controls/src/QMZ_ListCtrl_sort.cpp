// The report list's sorting: keys by cell type, the column-click sort, the
// search reordering and the renumbering of the first column.
//
// Each row's key is read once, then the rows are stably sorted, so a sort
// takes O(n log n) and rows with equal keys keep their order. Texts are
// compared by the number they start with (with its fraction and unit),
// then by the user's locale ignoring case, through collation keys made
// once per row.
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <langinfo.h>
#include <locale.h>
#include <string>
#include <unordered_map>
#include <wchar.h>
#include "QMZ_Controls/QMZ_ListCtrl.h"
#include "list_common.h"

namespace QMZ::Controls {

namespace {

// The user's locale for collation and case, read once from the environment;
// texts are UTF-8 whatever the locale's own encoding.
locale_t UserLocale() {
  // Built on the first call and kept for the life of the process, so callers must not free it. The
  // setup of a function-local static runs once even if several threads get here together.
  static locale_t loc = [] {
    locale_t l = newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    // newlocale fails when the environment names a locale that is not installed, and the plain C
    // locale then stands in.
    if (!l) l = newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    // Case is folded by Unicode rules even where the user's locale is not a UTF-8 one.
    if (l && std::strcmp(nl_langinfo_l(CODESET, l), "UTF-8") != 0)
      if (locale_t u = newlocale(LC_CTYPE_MASK, "C.UTF-8", l)) l = u;
    // A successful newlocale takes over the locale passed as its base, which is why l is replaced
    // by u. After a failure l is unchanged and still usable.
    return l;
  }();
  return loc;
}

// One row's sort key. The value decides first and the text breaks ties; for columns that are not
// text the text stays empty.
struct Keyed {
  void* row;
  std::int64_t value;
  std::wstring text;
};

}  // namespace

namespace list_detail {

// UTF-8 to wide characters, lower-cased; a malformed byte stands for itself.
std::wstring FoldedText(const char* s) {
  std::wstring out;
  locale_t loc = UserLocale();
  const auto* p = reinterpret_cast<const unsigned char*>(s ? s : "");
  while (*p) {
    char32_t c = *p;
    int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (c >= 0x80 && c < 0xC0) extra = 0;
    if (extra) {
      // The mask keeps the payload bits of the lead byte: five, four or three of them for one, two
      // or three following bytes. C3 89 gives 3, then (3 << 6) | 9 = 0xC9, which is folded to
      // 0xE9.
      char32_t v = c & (0x3F >> extra);
      int k = 1;
      // The terminating zero is not a continuation byte, so a sequence cut off by the end of the
      // string stops here without reading past it.
      for (; k <= extra && (p[k] & 0xC0) == 0x80; ++k) v = (v << 6) | (p[k] & 0x3F);
      // Only a complete sequence is taken as one character. Otherwise c is still the lead byte and
      // p moves on by one, so the bytes after it are read afresh.
      if (k == extra + 1) {
        c = v;
        p += extra;
      }
    }
    ++p;
    out.push_back(static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), loc)));
  }
  return out;
}

// Turns a text into a key whose plain element-by-element order equals the locale's collation
// order. The costly locale work is thus done once per row and not at each comparison.
std::wstring TextCollationKey(const char* s) {
  std::wstring f = FoldedText(s);
  locale_t loc = UserLocale();
  // With size 0 wcsxfrm_l writes nothing and returns the length needed, without the terminator.
  // The second call needs room for that terminator, and the resize drops it again.
  std::size_t n = wcsxfrm_l(nullptr, f.c_str(), 0, loc);
  std::wstring key(n + 1, L'\0');
  wcsxfrm_l(key.data(), f.c_str(), n + 1, loc);
  key.resize(n);
  return key;
}

// Must agree with the cases of CellTextOf: a type accepted here but not handled there would sort
// as an empty text.
bool IsTextType(int t) {
  return t == CELLTYPE_TEXT || t == CELLTYPE_TEXT_BTN || t == CELLTYPE_TEXT_DOUBLE_BTN || t == CELLTYPE_IMAGE_TEXT;
}

// The result points into the cell's own string, so it must be used before the cell changes or is
// freed. Missing cells and other types give an empty string, never null.
const char* CellTextOf(const _CELL* c) {
  if (!c || !c->value) return "";
  switch (c->type) {
    case CELLTYPE_TEXT: return static_cast<const CString*>(c->value)->GetString();
    case CELLTYPE_TEXT_BTN: return static_cast<const _CELL_TEXT_BTN*>(c->value)->text.GetString();
    case CELLTYPE_TEXT_DOUBLE_BTN: return static_cast<const _CELL_TEXT_DOUBLE_BTN*>(c->value)->text.GetString();
    case CELLTYPE_IMAGE_TEXT: return static_cast<const _CELL_IMAGE_TEXT*>(c->value)->text.GetString();
    default: return "";
  }
}

// The integer key of a cell that is not text.
std::int32_t CellIntKey(const _CELL* c) {
  if (!c || !c->value) return 0;
  switch (c->type) {
    case CELLTYPE_IMAGE: return static_cast<const _CELL_IMAGE*>(c->value)->status;
    case CELLTYPE_NUMCHECKBOX:
    case CELLTYPE_CHECKBOXNUM: return static_cast<const _CELL_NUMCHECKBOX*>(c->value)->number;
    case CELLTYPE_BUTTON: return static_cast<const _CELL_BUTTON*>(c->value)->btn_status;
    case CELLTYPE_IMAGE_NUM: {
      auto* v = static_cast<const _CELL_IMAGE_NUM*>(c->value);
      // Markers below 2 negate the number, so such rows run in reverse among themselves: with
      // marker 1 the numbers 3 and 5 become -3 and -5, and 5 comes first in ascending order.
      return v->marker >= 2 ? v->number : -v->number;
    }
    case CELLTYPE_DOUBLE_IMAGE: {
      auto* v = static_cast<const _CELL_DOUBLE_IMAGE*>(c->value);
      // The sum is made unsigned so that an overflow wraps around instead of being undefined.
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(v->status1) + static_cast<std::uint32_t>(v->status2));
    }
    default: return 0;
  }
}

}  // namespace list_detail

using namespace list_detail;

// Gives the leading number of a text as a whole value, scaled by its unit: "1.5 MB" gives 1572864,
// "-2 KB" gives -2048 and "abc" gives 0. Fractions are cut after scaling, so "1.2" and "1.7" both
// give 1 and SortList falls back on the collation key.
std::int64_t QMZ_ListCtrl::TextSortValue(const char* text) {
  const char* p = text ? text : "";
  while (*p == ' ' || *p == '\t') ++p;
  const char* start = p;
  if (*p == '-' || *p == '+') ++p;
  bool digits = false;
  while (*p >= '0' && *p <= '9') ++p, digits = true;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') ++p, digits = true;
  }
  if (!digits) return 0;
  // Only the characters accepted above are passed on, so strtod cannot read an exponent or a
  // hexadecimal number: "1e5" counts as 1.
  double number = std::strtod(std::string(start, p).c_str(), nullptr);
  while (*p == ' ' || *p == '\t') ++p;
  std::string unit;
  while (*p && *p != ' ' && *p != '\t' && unit.size() < 259) unit.push_back(*p++);
  double scale = 1;
  if (strcasecmp(unit.c_str(), "KB") == 0) scale = 1024.0;
  else if (strcasecmp(unit.c_str(), "MB") == 0) scale = 1048576.0;
  else if (strcasecmp(unit.c_str(), "GB") == 0) scale = 1073741824.0;
  double v = std::trunc(number * scale);
  // Converting a double outside the 64-bit range is undefined. The limit lies a little below 2^63,
  // about 9.223e18, and also catches an infinite result from a very long run of digits.
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return static_cast<std::int64_t>(v);
}

// Compares by locale alone, without the leading number that SortList puts first, and reduces the
// result to -1, 0 or 1.
int QMZ_ListCtrl::CompareTextNoCase(const char* a, const char* b) {
  std::wstring fa = FoldedText(a), fb = FoldedText(b);
  int r = wcscoll_l(fa.c_str(), fb.c_str(), UserLocale());
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Returns 0 for a null list or a type that is not sortable here, and 1 otherwise, even when no
// direction is set and the order stays as it was.
int QMZ_ListCtrl::SortList(CPtrList* rows, UINT column, _CELLTYPE type) {
  if (!rows || type == CELLTYPE_NUMBER || type == CELLTYPE_CHECKBOX || type < 1 || type > 11) return 0;
  int d = m_nSortType;
  const bool text = IsTextType(type);
  std::vector<Keyed> keyed;
  keyed.reserve(static_cast<std::size_t>(rows->GetCount()));
  for (POSITION p = rows->GetHeadPosition(); p;) {
    auto* f = static_cast<_ITEM_FIELD*>(rows->GetNext(p));
    // A row with too few cells gets a null cell, which yields key 0 or an empty text, so it is
    // sorted with the others and not dropped.
    const _CELL* c = f && column < static_cast<UINT>(f->cell_count) ? &f->cells[column] : nullptr;
    Keyed k{f, 0, {}};
    if (text) {
      const char* s = CellTextOf(c);
      k.value = TextSortValue(s);
      k.text = TextCollationKey(s);
    } else {
      k.value = CellIntKey(c);
    }
    keyed.push_back(std::move(k));
  }
  if (d != SORT_ASCENDING && d != SORT_DESCENDING) return 1;
  // Equal keys must compare as false in both directions; a stable sort relies on this to keep
  // their order.
  auto less = [](const Keyed& a, const Keyed& b) {
    if (a.value != b.value) return a.value < b.value;
    return a.text < b.text;
  };
  SortKeyedRows(rows, keyed, d == SORT_ASCENDING, less);
  return 1;
}

void QMZ_ListCtrl::Renumber() {
  if (m_nFieldCount <= 0) return;
  // A list type out of range or an empty layout gives 0, which matches none of the column types
  // numbered below.
  QMZ_LIST_COLUMNTYPE first = m_nListType >= 0 && m_nListType < QMZ_LIST_TYPE_COUNT && !m_vecLayout[m_nListType].empty()
                                  ? m_vecLayout[m_nListType][0]
                                  : 0;
  if (first != 1 && first != 28 && first != 32) return;
  NumberRows(m_listField);
}

// A click on the current column flips the direction. A new column starts ascending, except column
// 0, which starts descending: clicks on 3, 3 and 0 sort ascending, descending, descending.
int QMZ_ListCtrl::SortByColumn(int column) {
  if (column < 0 || column >= m_nFieldCount) return 0;
  if (column == m_nSortColumn) {
    m_nSortType = m_nSortType == SORT_ASCENDING ? SORT_DESCENDING : SORT_ASCENDING;
  } else {
    m_nSortType = column == 0 ? SORT_DESCENDING : SORT_ASCENDING;
    m_nSortColumn = column;
  }
  // Taken before the sort, while the selection still matches the old row order, and restored after
  // it.
  KeptSelection kept = KeptSelection::Take(*this, m_listField);
  _CELLTYPE type = m_pFieldAttr[column].type;
  if (!SortList(&m_listField, static_cast<UINT>(column), type)) return 0;
  if (type != CELLTYPE_NUMCHECKBOX && type != CELLTYPE_CHECKBOXNUM) Renumber();
  if (!m_hWnd) return 1;
  kept.Restore(*this, m_listField, LVIS_SELECTED | LVIS_FOCUSED);
  int top = GetTopIndex();
  // The last index is held to the final item: with top 10, 20 rows per page and 25 items it is
  // min(30, 24) = 24. An empty list gives 0, not -1.
  RedrawItems(top, std::min(top + GetCountPerPage(), std::max(0, GetItemCount() - 1)));
  return 1;
}

int QMZ_ListCtrl::SortSelectList(CPtrList* rows, UINT column, CString text) {
  if (!rows) return 1;
  // The search text is folded once here, before the rows are gone through.
  std::wstring needle = FoldedText(text);
  RewriteRows(rows, MatchesFirst(rows, column, needle));
  // Numbering, selection and redrawing concern only the control's own list; any other list is just
  // reordered.
  if (rows != &m_listField) return 1;
  Renumber();
  if (!m_hWnd) return 1;
  SelectFirstRows(*this, LVIS_SELECTED | LVIS_FOCUSED);
  int top = GetTopIndex();
  RedrawItems(top, std::min(top + GetCountPerPage(), std::max(0, GetItemCount() - 1)));
  return 1;
}

}  // namespace QMZ::Controls
