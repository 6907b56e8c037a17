// Skinned scroll bars for a framework control: the control keeps its own
// scrolling, the scroll-bar kit (CoolScrollbar.h) shows its bars, and this
// class keeps the kit's bars in step with the control, turns the kit's
// scroll messages into the control's own scrolling, and answers the kit's
// custom-draw requests (reflected to the control by its parent) from one
// skin surface (QMZ_ScrollSkin.h).
//
// Made for T = CListCtrl, CTreeCtrl and CRichEditCtrl; the three differ in
// how they keep the bars in step:
//  - list: the vertical bar counts rows (range 0 to count - 1, the page the
//    rows per page), the horizontal bar pixels; scroll messages move the
//    list with LVM_SCROLL;
//  - rich edit: both bars copy the control's own scroll information;
//    scroll messages are kept and then handled by the control;
//  - tree: both bars copy the control's own scroll information, which is
//    read again each time; scroll messages are the tree's own (a drag of
//    the kit's thumb hands the tree the kit's track position).
// A control made with Create gets both bars with the default skin at
// WM_CREATE; one subclassed from a dialog gets none until its owner calls
// InitScrollBars and SetupScrollSkin. Results are 0, or 0x80004005
// (E_FAIL) as each operation says.
//
// Threads: the control's own thread.
#pragma once
#include <type_traits>
#include "QMZ_Controls/QMZ_Control.h"
#include "QMZ_Controls/QMZ_ScrollSkin.h"
#include "plat/framework.h"

class CTreeCtrl;

namespace QMZ::Controls {

template <class T>
class QMZ_ScrollBarT : public T, public QMZ_Control {
 public:
  static constexpr bool kList = std::is_same_v<T, CListCtrl>;
  static constexpr bool kTree = std::is_same_v<T, CTreeCtrl>;
  static constexpr bool kRichEdit = std::is_same_v<T, CRichEditCtrl>;

  QMZ_ScrollBarT();
  ~QMZ_ScrollBarT() override;

  // Does nothing; 0.
  virtual long SetSkinLoader(QMZ::Skin::QMZ_SkinLoader* loader);
  // Builds the surface again from the kept ids (after a change of skin or
  // language); nothing before a record was applied. 0.
  virtual long Reload();
  // Attaches the kit (0 horizontal bar, 1 vertical, 3 both) and primes its
  // bars; E_FAIL for another kind (the kit stays attached).
  virtual long InitScrollBars(int kind);
  // Applies a skin record (copied); E_FAIL before the control has a window.
  virtual long SetupScrollSkin(tagQMZ_SCROLL_SKIN_RESOURCE* record);

  // Loads one piece through the mixin's skin loader at offset y.
  void SetSkinDC(int index, int y, UINT id);
  // Copies the control's scroll state to the kit's bars; E_FAIL without a window.
  long SetupScrollBars();
  // List: SetupScrollBars, then both positions from the control to the kit.
  long UpdateScrollBars();
  // List: LVM_ENSUREVISIBLE, then UpdateScrollBars; the control's answer.
  BOOL EnsureVisible(int item, BOOL partial_ok);
  // The answer to one custom-draw request of the kit.
  long HandleCustomDraw(UINT code, NMCSBCUSTOMDRAW* nm);

  int GetScrollBarsKind() const { return m_nBarsKind; }
  const QMZ_ScrollSkin& GetScrollSkin() const { return m_Skin; }

 protected:
  void PreSubclassWindow() override;
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnDestroy();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint p);
  afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
  afx_msg void OnCoolSbCustomDraw(NMHDR* nm, LRESULT* result);
  DECLARE_MESSAGE_MAP()

  // The kit's positions (and the kept ones of the list and rich edit) from
  // the control's own bars.
  void PositionsFromControl(bool horizontal, bool vertical);

  QMZ_ScrollSkin m_Skin;
  // Scroll state of the list (rows, pixels) and of the rich edit.
  int m_nVCount = 0;
  int m_nVPos = 0;
  int m_nVPage = 100;
  int m_nHMax = 0;
  int m_nHPos = 0;
  int m_nHPage = 100;
  int m_nBarsKind = 0;
};

// The rich edit's own bookkeeping.
template <>
long QMZ_ScrollBarT<CRichEditCtrl>::SetupScrollBars();
template <>
long QMZ_ScrollBarT<CRichEditCtrl>::UpdateScrollBars();
template <>
BOOL QMZ_ScrollBarT<CRichEditCtrl>::EnsureVisible(int item, BOOL partial_ok);
template <>
void QMZ_ScrollBarT<CRichEditCtrl>::OnVScroll(UINT code, UINT pos, CScrollBar* bar);
template <>
void QMZ_ScrollBarT<CRichEditCtrl>::OnHScroll(UINT code, UINT pos, CScrollBar* bar);
extern template class QMZ_ScrollBarT<CRichEditCtrl>;

// The list's own bookkeeping (rows vertically, pixels horizontally).
template <>
long QMZ_ScrollBarT<CListCtrl>::SetupScrollBars();
template <>
long QMZ_ScrollBarT<CListCtrl>::UpdateScrollBars();
template <>
BOOL QMZ_ScrollBarT<CListCtrl>::EnsureVisible(int item, BOOL partial_ok);
template <>
void QMZ_ScrollBarT<CListCtrl>::OnVScroll(UINT code, UINT pos, CScrollBar* bar);
template <>
void QMZ_ScrollBarT<CListCtrl>::OnHScroll(UINT code, UINT pos, CScrollBar* bar);
template <>
BOOL QMZ_ScrollBarT<CListCtrl>::OnMouseWheel(UINT flags, short delta, CPoint p);
extern template class QMZ_ScrollBarT<CListCtrl>;

// The tree's own bookkeeping (its own scroll information, read each time).
template <>
long QMZ_ScrollBarT<CTreeCtrl>::SetupScrollBars();
template <>
long QMZ_ScrollBarT<CTreeCtrl>::UpdateScrollBars();
template <>
BOOL QMZ_ScrollBarT<CTreeCtrl>::EnsureVisible(int item, BOOL partial_ok);
template <>
void QMZ_ScrollBarT<CTreeCtrl>::OnVScroll(UINT code, UINT pos, CScrollBar* bar);
template <>
void QMZ_ScrollBarT<CTreeCtrl>::OnHScroll(UINT code, UINT pos, CScrollBar* bar);
extern template class QMZ_ScrollBarT<CTreeCtrl>;

}  // namespace QMZ::Controls
