// The skinned scroll bars of a window given to a plain object.
#include "QMZ_Controls/QMZ_ScrollBarHelper.h"
#include <algorithm>
#include "plat/resource.h"
#include "plat/window.h"

namespace QMZ::Controls {

namespace {

// Applies one scroll code, then limits the result to 0 .. max - page + 1. With max 100 and page 10
// the last position is 91, so a page down from 85 gives 95 and is cut to 91, as is the 99 of
// SB_BOTTOM. Other codes, such as SB_ENDSCROLL, return pos as it came.
int Move(int pos, UINT code, UINT given, int line, int page, int max) {
  switch (code) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = static_cast<int>(given); break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = max - 1; break;
    default: return pos;
  }
  if (pos < 0) pos = 0;
  if (pos > max - page + 1) pos = max - page + 1;
  return pos;
}

}  // namespace

QMZ_ScrollBarHelper::QMZ_ScrollBarHelper(const QMZ_ScrollBarHelper& other) { *this = other; }

// The copy serves the same window as the original, since m_hServed is copied as a handle. A new
// data member must be added to this list, which the copy constructor relies on too.
QMZ_ScrollBarHelper& QMZ_ScrollBarHelper::operator=(const QMZ_ScrollBarHelper& other) {
  if (this == &other) return *this;
  m_Skin = other.m_Skin;  // a surface of its own
  m_nVMax = other.m_nVMax;
  m_nVPos = other.m_nVPos;
  m_nVPage = other.m_nVPage;
  m_nHMax = other.m_nHMax;
  m_nHPos = other.m_nHPos;
  m_nHPage = other.m_nHPage;
  m_nVLine = other.m_nVLine;
  m_nHLine = other.m_nHLine;
  m_nBarsKind = other.m_nBarsKind;
  m_hServed = other.m_hServed;
  m_Control = other.m_Control;
  return *this;
}

QMZ_ScrollBarHelper::~QMZ_ScrollBarHelper() { m_Skin.Release(); }

// The kind is 0 for the horizontal bar, 1 for the vertical and 3 for both. Another value gives
// E_FAIL, but by then the fields are stored and InitializeCoolSB has run. The window and kind must
// be stored before SetupScrollSkin, which passes them to SetBarSizes.
long QMZ_ScrollBarHelper::InitScrollBars(HWND hwnd, int h_line, int v_line, int kind) {
  m_nBarsKind = kind;
  m_hServed = hwnd;
  m_nHLine = h_line;
  m_nVLine = v_line;
  InitializeCoolSB(hwnd);
  if (kind != 0 && kind != 1 && kind != 3) return E_FAIL;
  // A range of 0 .. 0 with a page of 100 leaves nothing to scroll until SetupScrollBars supplies
  // real values.
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 100, 0, 0};
  if (kind != 1) CoolSB_SetScrollInfo(hwnd, SB_HORZ, &si, TRUE);
  if (kind != 0) CoolSB_SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
  CoolSB_SetStyle(hwnd, kind == 3 ? SB_BOTH : kind, CSBS_FLAT);
  tagQMZ_SCROLL_SKIN_RESOURCE record = QMZ_ScrollSkin::DefaultRecord();
  SetupScrollSkin(&record);
  return 0;
}

long QMZ_ScrollBarHelper::SetupScrollSkin(tagQMZ_SCROLL_SKIN_RESOURCE* record) {
  if (!record) return 0;
  m_Skin.m_bSkinSet = TRUE;
  m_Skin.m_nStateCount = static_cast<int>(record->nStateCount);
  for (int i = 0; i < kScrollSkinPieces; ++i) SetSkinDC(i, m_Skin.OffsetOf(i), record->nResID[i]);
  m_Skin.SetBarSizes(m_hServed, m_nBarsKind);
  return 0;
}

// Loads the same pieces again from the ids SetSkinDC recorded. They are read after Release and
// ClearPieces, so those two must leave m_nResIDs alone.
long QMZ_ScrollBarHelper::Reload() {
  if (!m_Skin.m_bSkinSet) return 0;
  m_Skin.Release();
  m_Skin.ClearPieces();
  UINT ids[kScrollSkinPieces];
  std::copy(std::begin(m_Skin.m_nResIDs), std::end(m_Skin.m_nResIDs), ids);
  for (int i = 0; i < kScrollSkinPieces; ++i) SetSkinDC(i, m_Skin.OffsetOf(i), ids[i]);
  m_Skin.SetBarSizes(m_hServed, m_nBarsKind);
  return 0;
}

void QMZ_ScrollBarHelper::SetSkinDC(int index, int y, UINT id) {
  if (index < 0 || index >= kScrollSkinPieces) return;
  // The id is recorded before the load, even when it is 0 or the bitmap is missing, so Reload can
  // repeat the attempt.
  m_Skin.m_nResIDs[index] = id;
  if (!id) return;
  const char* name = MAKEINTRESOURCE(id);
  HBITMAP bm = plat::LoadBitmap(plat::FindResourceHandle(name, RT_BITMAP), name);
  m_Skin.PlacePiece(index, y, bm);
  // The bitmap loaded here is deleted here, so PlacePiece must not keep the handle.
  if (bm) DeleteObject(bm);
}

// A position of -1 asks for the values of the window's own bar, if m_nBarsKind includes that bar.
// A page of 0 then becomes the client height or width. The fields keep the full page, while the
// kit gets one cut to the range.
void QMZ_ScrollBarHelper::SetupScrollBars(int h_pos, int h_page, int h_max, int v_pos, int v_page, int v_max,
                                          BOOL disable_no_scroll) {
  HWND h = m_hServed;
  auto own = [&](int bar, int& pos, int& page, int& max) {
    SCROLLINFO si{sizeof si, SIF_POS | SIF_PAGE | SIF_RANGE, 0, 0, 0, 0, 0};
    if (!h || !::GetScrollInfo(h, bar, &si)) return;
    pos = si.nPos;
    page = static_cast<int>(si.nPage);
    // A bar without a page counts as having nothing to scroll. In a client area 200 high, the page
    // then becomes 200 and the maximum 0, and page_of hands the kit a page of 1.
    max = si.nPage == 0 ? 0 : si.nMax;
  };
  if (v_pos == -1 && (m_nBarsKind == 1 || m_nBarsKind == 3)) own(SB_VERT, v_pos, v_page, v_max);
  if (h_pos == -1 && (m_nBarsKind == 0 || m_nBarsKind == 3)) own(SB_HORZ, h_pos, h_page, h_max);
  RECT rc{};
  if (h) ::GetClientRect(h, &rc);
  m_nVPos = v_pos;
  m_nVPage = v_page == 0 ? rc.bottom - rc.top : v_page;
  m_nVMax = v_max;
  m_nHPos = h_pos;
  m_nHPage = h_page == 0 ? rc.right - rc.left : h_page;
  m_nHMax = h_max;
  UINT mask = SIF_POS | SIF_PAGE | SIF_RANGE | (disable_no_scroll ? SIF_DISABLENOSCROLL : 0);
  auto page_of = [](int page, int max) {
    // The range 0 .. max holds max + 1 positions, so a larger page is cut to that. The sum is made
    // in long long because max + 1 would overflow an int at its largest value, and a negative page
    // becomes 0 before the cast to unsigned.
    long long p = std::min<long long>(page, static_cast<long long>(max) + 1);
    return static_cast<UINT>(std::max<long long>(p, 0));
  };
  SCROLLINFO v{sizeof v, mask, 0, m_nVMax, page_of(m_nVPage, m_nVMax), m_nVPos, 0};
  SCROLLINFO hz{sizeof hz, mask, 0, m_nHMax, page_of(m_nHPage, m_nHMax), m_nHPos, 0};
  CoolSB_SetScrollInfo(h, SB_VERT, &v, TRUE);
  CoolSB_SetScrollInfo(h, SB_HORZ, &hz, TRUE);
}

// Moves the kept position and the kit's thumb; the window's content is not scrolled here.
void QMZ_ScrollBarHelper::HandleVScroll(UINT code, UINT pos) {
  m_nVPos = Move(m_nVPos, code, pos, m_nVLine, m_nVPage, m_nVMax);
  CoolSB_SetScrollPos(m_hServed, SB_VERT, m_nVPos, TRUE);
}

void QMZ_ScrollBarHelper::HandleHScroll(UINT code, UINT pos) {
  m_nHPos = Move(m_nHPos, code, pos, 1, m_nHPage, m_nHMax);
  CoolSB_SetScrollPos(m_hServed, SB_HORZ, m_nHPos, TRUE);
}

// Takes three line steps per message, using the sign of delta and not its size. With m_nVLine 8, a
// delta of -120 moves 24 down, limited to the range at each step. The horizontal bar moves when
// the vertical one is not visible.
void QMZ_ScrollBarHelper::HandleMouseWheel(short delta) {
  if (!CoolSB_IsCoolScrollEnabled(m_hServed)) return;
  bool vertical = CoolSB_IsScrollBarVisible(m_hServed, SB_VERT);
  for (int i = 0; i < 3; ++i) {
    if (vertical) {
      m_nVPos += delta < 0 ? m_nVLine : -m_nVLine;
      if (m_nVPos < 0) m_nVPos = 0;
      if (m_nVPos > m_nVMax - m_nVPage + 1) m_nVPos = m_nVMax - m_nVPage + 1;
      CoolSB_SetScrollPos(m_hServed, SB_VERT, m_nVPos, TRUE);
    } else {
      m_nHPos += delta < 0 ? 1 : -1;
      if (m_nHPos < 0) m_nHPos = 0;
      if (m_nHPos > m_nHMax - m_nHPage + 1) m_nHPos = m_nHMax - m_nHPage + 1;
      CoolSB_SetScrollPos(m_hServed, SB_HORZ, m_nHPos, TRUE);
    }
  }
}

long QMZ_ScrollBarHelper::HandleCustomDraw(UINT, NMCSBCUSTOMDRAW* nm) {
  return m_Skin.CustomDraw(nm, m_hServed && !IsWindowEnabled(m_hServed));
}

}  // namespace QMZ::Controls
