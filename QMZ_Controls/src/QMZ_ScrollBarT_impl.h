// The members of QMZ_ScrollBarT that the three controls share, and those of
// the rich edit and the tree. Included by the files that make the
// instances; the list's own members live in QMZ_ScrollBarT_list.cpp.
#pragma once
#include <algorithm>
#include "QMZ_Controls/QMZ_ScrollBarT.h"

namespace QMZ::Controls {

template <class T>
QMZ_ScrollBarT<T>::QMZ_ScrollBarT() = default;

// Release also runs in OnDestroy and PreSubclassWindow, so it must bear being called more than
// once.
template <class T>
QMZ_ScrollBarT<T>::~QMZ_ScrollBarT() {
  m_Skin.Release();
}

template <class T>
const AFX_MSGMAP* QMZ_ScrollBarT<T>::GetMessageMap() const {
  return GetThisMessageMap();
}

// Message map written out by hand for a class template. The ON_WM macros refer to ThisClass, so
// the alias must keep that name. The all-zero entry ends the table, and messages not found in it
// go on to the map of T.
template <class T>
const AFX_MSGMAP* QMZ_ScrollBarT<T>::GetThisMessageMap() {
  using ThisClass = QMZ_ScrollBarT<T>;
  static const AFX_MSGMAP_ENTRY entries[] = {
      ON_WM_CREATE()
      ON_WM_DESTROY()
      ON_WM_ERASEBKGND()
      ON_WM_HSCROLL()
      ON_WM_VSCROLL()
      ON_WM_MOUSEWHEEL()
      ON_WM_KEYDOWN()
      ON_WM_SETCURSOR()
      ON_NOTIFY_REFLECT(NM_COOLSB_CUSTOMDRAW, &ThisClass::OnCoolSbCustomDraw)
      {0, 0, 0, 0, nullptr, nullptr}};
  static const AFX_MSGMAP map = {&T::GetThisMessageMap, entries};
  return &map;
}

template <class T>
long QMZ_ScrollBarT<T>::SetSkinLoader(QMZ::Skin::QMZ_SkinLoader*) {
  return 0;
}

// Puts the skin back to an empty state before the control is attached. With m_bSkinSet FALSE,
// Reload does nothing until SetupScrollSkin has run.
template <class T>
void QMZ_ScrollBarT<T>::PreSubclassWindow() {
  m_Skin.Release();
  m_Skin.m_nStateCount = 1;
  m_Skin.ClearPieces();
  std::fill(std::begin(m_Skin.m_nResIDs), std::end(m_Skin.m_nResIDs), 0u);
  m_Skin.m_bSkinSet = FALSE;
  T::PreSubclassWindow();
}

// Stores the kind first, since SetupScrollBars decides by it which bars to fill. A kind other than
// 0, 1 or 3 gives E_FAIL after the kit has already been initialised.
template <class T>
long QMZ_ScrollBarT<T>::InitScrollBars(int kind) {
  m_nBarsKind = kind;
  HWND h = this->m_hWnd;
  InitializeCoolSB(h);
  if (kind != 0 && kind != 1 && kind != 3) return E_FAIL;
  // The tree gets no placeholder range; its first values come from SetupScrollBars below. The
  // others start with 0 .. 100 and a page of 10.
  if constexpr (!kTree) {
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 100, 10, 0, 0};
    if (kind != 1) CoolSB_SetScrollInfo(h, SB_HORZ, &si, TRUE);
    if (kind != 0) CoolSB_SetScrollInfo(h, SB_VERT, &si, TRUE);
  }
  CoolSB_SetStyle(h, kind == 3 ? SB_BOTH : kind, CSBS_HOTTRACKED);
  SetupScrollBars();
  return 0;
}

template <class T>
long QMZ_ScrollBarT<T>::SetupScrollSkin(tagQMZ_SCROLL_SKIN_RESOURCE* record) {
  if (!this->m_hWnd || !record) return E_FAIL;
  m_Skin.m_bSkinSet = TRUE;
  m_Skin.m_nStateCount = static_cast<int>(record->nStateCount);
  // The list stores its ids and lets Reload place the pieces and set the bar sizes. Reload returns
  // at once unless m_bSkinSet is TRUE, so the flag has to be set above.
  if constexpr (kList) {
    std::copy(std::begin(record->nResID), std::end(record->nResID), m_Skin.m_nResIDs);
    Reload();
    return 0;
  }
  for (int i = 0; i < kScrollSkinPieces; ++i) SetSkinDC(i, m_Skin.OffsetOf(i), record->nResID[i]);
  m_Skin.SetBarSizes(this->m_hWnd, m_nBarsKind);
  return 0;
}

template <class T>
long QMZ_ScrollBarT<T>::Reload() {
  if (!m_Skin.m_bSkinSet) return 0;
  m_Skin.Release();
  m_Skin.ClearPieces();
  UINT ids[kScrollSkinPieces];
  // SetSkinDC writes to m_nResIDs during the loop, so the loop reads from a copy.
  std::copy(std::begin(m_Skin.m_nResIDs), std::end(m_Skin.m_nResIDs), ids);
  for (int i = 0; i < kScrollSkinPieces; ++i) SetSkinDC(i, m_Skin.OffsetOf(i), ids[i]);
  if constexpr (kList) m_Skin.SetBarSizes(this->m_hWnd, m_nBarsKind);
  return 0;
}

// Records the id even if it is 0, then loads the bitmap through m_SkinLoader. A negative result
// passes a null handle to PlacePiece. The local CBitmap lasts until PlacePiece has returned, so
// the piece must be copied by then.
template <class T>
void QMZ_ScrollBarT<T>::SetSkinDC(int index, int y, UINT id) {
  if (index < 0 || index >= kScrollSkinPieces) return;
  m_Skin.m_nResIDs[index] = id;
  if (!id) return;
  CBitmap bm;
  HBITMAP loaded = m_SkinLoader.GetBitmap(id, bm) >= 0 ? static_cast<HBITMAP>(bm) : nullptr;
  m_Skin.PlacePiece(index, y, loaded);
}

template <class T>
long QMZ_ScrollBarT<T>::HandleCustomDraw(UINT, NMCSBCUSTOMDRAW* nm) {
  return m_Skin.CustomDraw(nm, this->m_hWnd && !IsWindowEnabled(this->m_hWnd));
}

template <class T>
void QMZ_ScrollBarT<T>::OnCoolSbCustomDraw(NMHDR* nm, LRESULT* result) {
  LRESULT r = HandleCustomDraw(nm->code, reinterpret_cast<NMCSBCUSTOMDRAW*>(nm));
  if (result) *result = r;
}

template <class T>
int QMZ_ScrollBarT<T>::OnCreate(LPCREATESTRUCT cs) {
  int r = T::OnCreate(cs);
  // A result of -1 means the window is not being created, so no bars or skin are set up for it.
  if (r == -1) return -1;
  InitScrollBars(3);
  tagQMZ_SCROLL_SKIN_RESOURCE record = QMZ_ScrollSkin::DefaultRecord();
  SetupScrollSkin(&record);
  // InitScrollBars has filled the bars once already; this repeats it with the skin and bar sizes
  // in place.
  SetupScrollBars();
  return r;
}

template <class T>
void QMZ_ScrollBarT<T>::OnDestroy() {
  T::OnDestroy();
  m_Skin.Release();
}

// The tree erases first and then refreshes its bars; the list and the rich edit refresh first.
template <class T>
BOOL QMZ_ScrollBarT<T>::OnEraseBkgnd(CDC* dc) {
  if constexpr (kTree) {
    BOOL r = T::OnEraseBkgnd(dc);
    SetupScrollBars();
    return r;
  }
  SetupScrollBars();
  return T::OnEraseBkgnd(dc);
}

// Copies the control's own positions to the kit. The list and the rich edit also keep them in
// m_nHPos and m_nVPos, from which their scroll handlers count the next step; the tree reads its
// own bar again instead.
template <class T>
void QMZ_ScrollBarT<T>::PositionsFromControl(bool horizontal, bool vertical) {
  HWND h = this->m_hWnd;
  if (horizontal) {
    int p = ::GetScrollPos(h, SB_HORZ);
    if constexpr (!kTree) m_nHPos = p;
    CoolSB_SetScrollPos(h, SB_HORZ, p, TRUE);
  }
  if (vertical) {
    int p = ::GetScrollPos(h, SB_VERT);
    if constexpr (!kTree) m_nVPos = p;
    CoolSB_SetScrollPos(h, SB_VERT, p, TRUE);
  }
}

// The tree copies both positions whatever the result. The rich edit copies just the vertical one,
// and only if the wheel was handled.
template <class T>
BOOL QMZ_ScrollBarT<T>::OnMouseWheel(UINT flags, short delta, CPoint p) {
  BOOL r = T::OnMouseWheel(flags, delta, p);
  if constexpr (kTree) {
    PositionsFromControl(true, true);
  } else if constexpr (kRichEdit) {
    if (r) PositionsFromControl(false, true);
  } else {
    if (r) PositionsFromControl(true, true);
  }
  return r;
}

template <class T>
void QMZ_ScrollBarT<T>::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
  T::OnKeyDown(ch, repeat, flags);
  PositionsFromControl(true, true);
}

template <class T>
BOOL QMZ_ScrollBarT<T>::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
  if constexpr (kTree) {
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    // TRUE ends the handling of the message, so the arrow set above is not replaced by the
    // control's own cursor.
    return TRUE;
  }
  return T::OnSetCursor(wnd, hit, message);
}

// ---- the rich edit and the tree: the control's own scroll information ----

namespace scrollbar_detail {

// The control's own (native) bar; zeros when it cannot be read.
inline SCROLLINFO NativeInfo(HWND h, int bar) {
  SCROLLINFO si{sizeof si, SIF_POS | SIF_PAGE | SIF_RANGE, 0, 0, 0, 0, 0};
  // A failed read is replaced by a whole new structure, so callers get an empty range and not
  // partly filled values.
  if (!::GetScrollInfo(h, bar, &si)) si = SCROLLINFO{sizeof si, SIF_POS | SIF_PAGE | SIF_RANGE, 0, 0, 0, 0, 0};
  si.fMask = SIF_POS | SIF_PAGE | SIF_RANGE;
  return si;
}

// Moves a kept position by a scroll code and keeps it within 0 .. count - page + 1.
inline int Step(int pos, UINT code, UINT given, int line, int page, int count) {
  // With count 100 and page 20 the last position is 81: a page down from 70 gives 90 and is cut to
  // 81. Codes not listed, SB_THUMBPOSITION among them, leave pos unmoved but still within the
  // limits.
  switch (code) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBTRACK: pos = static_cast<int>(given); break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = count - 1; break;
    default: break;
  }
  if (pos < 0) pos = 0;
  if (pos > count - page + 1) pos = count - page + 1;
  return pos;
}

}  // namespace scrollbar_detail

}  // namespace QMZ::Controls
