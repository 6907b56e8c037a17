// The stand-alone skinned scroll bar: a child window that looks like a
// scroll bar drawn from skin bitmaps and drives another window, its
// message window, by messages. It scrolls nothing itself; it keeps its own
// range, page size and position.
//
// What it sends the message window (nothing while none is set):
//  - a line or wheel step: WM_HSCROLL / WM_VSCROLL posted, wParam 1 forward,
//    0 backward, once per step whatever its size;
//  - a page step: WM_HSCROLL / WM_VSCROLL sent with SB_PAGELEFT/SB_PAGEUP or
//    SB_PAGERIGHT/SB_PAGEDOWN; the bar then takes the window's own scroll
//    position (and a vertical bar posts WM_QMZ_SCROLLBAR_REDRAWITEMS);
//  - the thumb dragged past an end: SB_LEFT/SB_TOP or SB_RIGHT/SB_BOTTOM sent;
//  - the thumb dragged inside the channel: LVM_SCROLL sent with the
//    distance to the dragged position (vertically in rows times the height
//    of item 0); a vertical drag over a window that is not a list view sends
//    WM_VSCROLL line steps until the window's position reaches the dragged
//    one; a drag over an empty range sends nothing. The tree variant sends
//    SB_THUMBPOSITION horizontally and one line step vertically instead;
//  - after every release: WM_QMZ_SCROLLBAR_REDRAWITEMS posted.
// Presses on the arrows and the channel repeat every s_sbElaspTime ms
// while the button is held (timers 0 to 3).
//
// Threads: the window's own thread.
#pragma once
#include "QMZ_Controls/QMZ_MemBm.h"
#include "plat/framework.h"

namespace QMZ::Controls {

class QMZ_Skin_ListCtrl;

constexpr UINT WM_QMZ_SCROLLBAR_REDRAWITEMS = 38064;

enum SCROLLBAR_CONTROL_INDEX { sbciSpan = 0, sbciBegin = 1, sbciEnd = 2, sbciThumb = 3, sbciNone = 4 };
enum SCROLLBAR_TIMER_INDEX { sbtiLinePrev = 0, sbtiLineNext = 1, sbtiPagePrev = 2, sbtiPageNext = 3 };

namespace detail {

// The members, drawing and mouse handling both bars share; kTree picks the
// tree variant's drag messages.
template <bool kTree>
class SkinScrollBarBase : public CStatic {
 public:
  static constexpr int s_sbElaspTime = 100;

  SkinScrollBarBase();
  ~SkinScrollBarBase() override;

  // nType 0 horizontal, 1 vertical; all rectangles in the parent's client
  // coordinates. Creates the window unless it exists (an existing window is
  // neither created again nor moved). 0 for another type, else 1.
  virtual int CreateScrollBar(int nType, UINT nID, CWnd* pParent, CRect rcWnd, CRect rcSpan, CRect rcBegin,
                              CRect rcEnd, CRect rcThumb);
  // From bitmap files. 0 without a window, for a null or empty path or a
  // file that does not load (earlier pieces stay loaded).
  virtual int LoadThumbImages(const char* path1, const char* path2, const char* path3);
  virtual int LoadImages(const char* span, const char* begin, const char* end, const char* piece1,
                         const char* piece2, const char* piece3);
  virtual int LoadImageA(SCROLLBAR_CONTROL_INDEX index, const char* path);
  // From the language resource library. A thumb-piece id that is not there
  // is skipped (the piece keeps its image); a missing channel or arrow id
  // fails LoadImages_Dll.
  virtual int LoadThumbImages_Dll(UINT id1, UINT id2, UINT id3);
  virtual int LoadImages_Dll(UINT span, UINT begin, UINT end, UINT piece1, UINT piece2, UINT piece3);
  virtual int CreateEntireImage();
  virtual void Draw(CDC* dc);
  virtual void DrawScrollBar(CDC* dc);
  virtual void DrawHorz(CDC* dc);
  virtual void DrawVert(CDC* dc);
  // The element at a point in screen coordinates.
  virtual int HitTest(CPoint screen);
  virtual void MoveScrollBar(CRect rcWnd, CRect rcSpan, CRect rcBegin, CRect rcEnd, CRect rcThumb);
  virtual void EnableService(bool enable);
  virtual int PointToPos(CPoint client);
  virtual CPoint PosToPoint(int pos);
  virtual CRect PosToThumbRect(int pos);
  virtual int ThumbRectToPos(CRect rc);
  virtual CRect GetMinThumbRect();
  virtual CRect GetMaxThumbRect();
  virtual int SetRange(int min, int max, int bRedraw);
  virtual int SetRangeMax(int max, int bRedraw);
  virtual int SetRangeMin(int min, int bRedraw);
  virtual int SetPageSize(int size);
  virtual void SetPos(int pos);

 protected:
  virtual void MovePos(int delta);
  virtual void MoveLinePrev();
  virtual void MoveLineNext();
  virtual void MoveWheelPrev();
  virtual void MoveWheelNext();
  virtual void MovePagePrev();
  virtual void MovePageNext();
  virtual int IsValidMovingStatus(SCROLLBAR_TIMER_INDEX index);
  virtual int GetThumbRectStatus(CRect rc);
  virtual long RedrawVisibleItems();

 public:
  virtual void GetRange(int& min, int& max);
  virtual int GetRangeMax();
  virtual int GetRangeMin();
  virtual int GetPageSize();
  virtual int GetPos();
  virtual CRect ParentToChild(CRect rc);
  virtual CPoint ParentToChild(CPoint p);
  virtual CRect ChildToParent(CRect rc);
  virtual CPoint ChildToParent(CPoint p);

  void SetMessageWnd(CWnd* wnd) { m_pMessageWnd = wnd; }
  CWnd* GetMessageWnd() const { return m_pMessageWnd; }
  void UpdateThumbsPos();
  BOOL PreTranslateMessage(MSG* msg) override;

  int GetType() const { return m_nType; }
  CRect GetThumbRect() const { return m_rcThumb; }
  CRect GetThumbPieceRect(int i) const { return m_rcThumbPiece[i]; }
  int GetStatus(int element) const { return m_nStatus[element]; }

 protected:
  void Init();
  void Final();
  void SetStatus(int span, int begin, int end, int thumb);
  void Repaint(bool window_dc);
  bool HasMessageWnd() const { return m_pMessageWnd && m_pMessageWnd->m_hWnd; }
  void DragTo(CPoint point);

  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnDestroy();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()

  CWnd* m_pMessageWnd = nullptr;
  int m_nType = 0;
  CRect m_rcSpan, m_rcBegin, m_rcEnd, m_rcThumb;
  CRect m_rcThumbPiece[3];
  QMZ_MemBm m_bmElement[4];
  QMZ_MemBm m_bmThumbPiece[3];
  int m_nStatus[4] = {0, 0, 0, 0};
  CRect m_rcWindow;
  CPoint m_ptLast;
  int m_nHitIndex = sbciNone;
  int m_nRangeMin = 0;
  int m_nRangeMax = 0;
  int m_nPageSize = 10;
  int m_nPos = 0;
  // Which bitmaps came from files (released when the window goes).
  bool m_bElementFromFile[4] = {false, false, false, false};
  bool m_bPieceFromFile[3] = {false, false, false};
};

extern template class SkinScrollBarBase<false>;
extern template class SkinScrollBarBase<true>;

}  // namespace detail

class QMZ_Skin_ScrollBar : public detail::SkinScrollBarBase<false> {
  DECLARE_DYNAMIC(QMZ_Skin_ScrollBar)

 public:
  QMZ_Skin_ScrollBar() = default;
  ~QMZ_Skin_ScrollBar() override = default;

 protected:
  DECLARE_MESSAGE_MAP()
  friend class QMZ_Skin_ListCtrl;
};

class QMZ_Skin_ScrollBarTree : public detail::SkinScrollBarBase<true> {
  DECLARE_DYNAMIC(QMZ_Skin_ScrollBarTree)

 public:
  QMZ_Skin_ScrollBarTree() = default;
  ~QMZ_Skin_ScrollBarTree() override = default;

  // Moves and lays out again, keeping the thumb rectangle.
  virtual void MoveScrollBar(CRect rcWnd, CRect rcSpan, CRect rcBegin, CRect rcEnd);
  using SkinScrollBarBase::MoveScrollBar;
  using SkinScrollBarBase::MovePos;
  using SkinScrollBarBase::MoveLinePrev;
  using SkinScrollBarBase::MoveLineNext;
  using SkinScrollBarBase::MoveWheelPrev;
  using SkinScrollBarBase::MoveWheelNext;
  using SkinScrollBarBase::MovePagePrev;
  using SkinScrollBarBase::MovePageNext;
  using SkinScrollBarBase::IsValidMovingStatus;
  using SkinScrollBarBase::GetThumbRectStatus;
  using SkinScrollBarBase::RedrawVisibleItems;

 protected:
  DECLARE_MESSAGE_MAP()
};

}  // namespace QMZ::Controls
