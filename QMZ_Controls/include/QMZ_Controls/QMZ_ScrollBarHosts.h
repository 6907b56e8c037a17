// Framework windows whose scroll bars a QMZ_ScrollBarHelper skins: a
// scroll view (the helper as second base), and a tree, a list box and a
// list control (the helper as a member; exported, though no program of the
// suite makes them). Each answers the kit's custom-draw request that its
// parent reflects back to it, attaches the kit for both bars when its
// window is made, and copies its own scroll state to the kit's bars when
// it is resized or erased.
//
// Threads: the window's own thread.
#pragma once
#include "QMZ_Controls/QMZ_Control.h"
#include "QMZ_Controls/QMZ_ScrollBarHelper.h"
#include "plat/framework.h"

namespace QMZ::Controls {

// A scroll view with skinned bars. It scrolls itself as a scroll view does;
// SetupScrollBars (called after each resize, and by the owner after it
// changes the scroll sizes or draws) copies its positions to the kit.
class QMZ_ScrollViewScrollBar : public CScrollView, public QMZ_ScrollBarHelper {
  DECLARE_DYNAMIC(QMZ_ScrollViewScrollBar)

 public:
  QMZ_ScrollViewScrollBar() = default;
  ~QMZ_ScrollViewScrollBar() override = default;
  using QMZ_ScrollBarHelper::SetupScrollBars;
  // The view's scroll position and size on both bars (the page the client
  // size); E_FAIL without a window.
  long SetupScrollBars();

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnCoolSbCustomDraw(NMHDR* nm, LRESULT* result);
  DECLARE_MESSAGE_MAP()
};

// A list box with skinned bars; its horizontal extent follows its widest text.
class QMZ_ListBoxSB : public CListBox {
  DECLARE_DYNAMIC(QMZ_ListBoxSB)

 public:
  // Sets the horizontal extent to the widest item's text, then copies the
  // list box's own bars to the kit.
  void SetupScrollBars();
  QMZ_ScrollBarHelper& Helper() { return m_ScrollBar; }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint p);
  afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnCoolSbCustomDraw(NMHDR* nm, LRESULT* result);
  DECLARE_MESSAGE_MAP()

  QMZ_ScrollBarHelper m_ScrollBar;
};

// A list control with skinned bars that copy the control's own.
class QMZ_ListCtrlSB : public CListCtrl, public QMZ_Control {
  DECLARE_DYNAMIC(QMZ_ListCtrlSB)

 public:
  // Does nothing: E_FAIL.
  virtual long Reload();
  void SetupScrollBars();
  QMZ_ScrollBarHelper& Helper() { return m_ScrollBar; }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint p);
  afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnCoolSbCustomDraw(NMHDR* nm, LRESULT* result);
  DECLARE_MESSAGE_MAP()

  QMZ_ScrollBarHelper m_ScrollBar;
};

// A tree with skinned bars that copy the tree's own. The tree scrolls
// itself; a drag of the kit's thumb hands the tree the kit's track position.
class QMZ_TreeCtrlSB : public CTreeCtrl {
  DECLARE_DYNAMIC(QMZ_TreeCtrlSB)

 public:
  // Copies the tree's own bars to the kit; E_FAIL without a window.
  long SetupScrollBars();
  QMZ_ScrollBarHelper& Helper() { return m_ScrollBar; }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint p);
  afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnCoolSbCustomDraw(NMHDR* nm, LRESULT* result);
  DECLARE_MESSAGE_MAP()

  QMZ_ScrollBarHelper m_ScrollBar;
};

}  // namespace QMZ::Controls
