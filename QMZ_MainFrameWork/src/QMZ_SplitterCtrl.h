// Splitter bars.
//
// QMZ_SplitterCtrl: a bar dragged with an inverted line on the screen,
// limited to a range in its parent's client coordinates; on release it
// moves itself there and tells its owner (else its parent) the distance by
// WM_NOTIFY {NMHDR from the bar, its id, code 1025; delta}. Its skinned
// forms draw a stretched background and a grip from skin bitmaps.
//
// QMZ_FrameSplitBar: the main window's bar between the contents pane and
// the device pane (id 4545). Dragged with a thick inverted line inside the
// parent less 450 pixels at the left and 225 at the right; on release after
// a move it sends WM_QMZ_SPLITTER_MOVED (11125; wParam 0, lParam the x in
// the parent's client coordinates) to the parent.
//
// Threads: the user-interface thread.
#pragma once
#include "QMZ_Controls/QMZ_MemBm.h"
#include "plat/framework.h"

namespace QMZ::Main {

constexpr UINT WM_QMZ_SPLITTER_MOVED = 11125;
constexpr UINT kSplitterNotifyCode = 1025;

struct QMZ_SPLITTER_NOTIFY {
  NMHDR hdr;
  int delta;  // end - start along the bar's axis, in pixels
};

class QMZ_SplitterCtrl : public CWnd {
 public:
  enum { ORIENT_VERT = 1, ORIENT_HORZ = 2 };

  QMZ_SplitterCtrl();
  ~QMZ_SplitterCtrl() override;

  // Vertical when rect is narrower than tall. The range is then the bar's
  // own centre (SetRange(0, 0, -1)).
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // root < 0: the bar's centre along its axis; root 0: [sub, add];
  // otherwise [root - sub, root + add].
  void SetRange(int sub, int add, int root);
  void Enable(bool on) { m_bEnabled = on ? 1 : 0; }
  int GetOrientation() const { return m_nOrientation; }
  int GetRangeMin() const { return m_nMin; }
  int GetRangeMax() const { return m_nMax; }
  bool IsDragging() const { return m_bDragging != 0; }

  // For the owners' handlers of code 1025: side 1 right += delta, 2 left
  // -= delta (ResizeWidth); 3 bottom += delta, 4 top -= delta (ResizeHeight).
  static void ResizeWidth(CWnd* wnd, int delta, int side);
  static void ResizeHeight(CWnd* wnd, int delta, int side);

 protected:
  virtual void DrawBar(CDC* dc);
  virtual void DrawDragLine(CDC* dc, int x, int y);
  void MoveBar(POINT centre_in_parent);

  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint p);
  afx_msg void OnMouseMove(UINT flags, CPoint p);
  afx_msg void OnLButtonUp(UINT flags, CPoint p);
  DECLARE_MESSAGE_MAP()

  int m_bEnabled = 1;
  int m_bDragging = 0;
  int m_nOrientation = ORIENT_VERT;
  POINT m_ptDrag{};  // screen
  int m_nMin = -1;
  int m_nMax = -1;
  int m_nStart = 0;
  POINT m_ptLast{};  // client

 private:
  void DrawLineOnScreen();
};

class QMZ_VertSplitteBar : public QMZ_SplitterCtrl {
 public:
  // Background 21228, grip 21227; true when both loaded.
  bool LoadSkinImages();

 protected:
  void DrawBar(CDC* dc) override;

 private:
  QMZ::Controls::QMZ_MemBm m_Back, m_Grip;
  bool m_bLoaded = false;
};

class QMZ_HorzSplitteBar : public QMZ_SplitterCtrl {
 public:
  // Background 21217, grip 21216; true when both loaded.
  bool LoadSkinImages();

 protected:
  void DrawBar(CDC* dc) override;

 private:
  QMZ::Controls::QMZ_MemBm m_Back, m_Grip;
  bool m_bLoaded = false;
};

class QMZ_FrameSplitBar : public CWnd {
 public:
  // The limits of a drag: this far from the parent's left and right edges.
  static constexpr int kLeftMargin = 450;
  static constexpr int kRightMargin = 225;
  static constexpr int kLineTop = 112;

  bool IsDragging() const { return m_bDragging; }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint p);
  afx_msg void OnMouseMove(UINT flags, CPoint p);
  afx_msg void OnLButtonUp(UINT flags, CPoint p);
  DECLARE_MESSAGE_MAP()

 private:
  void DrawLine(HDC dc, int x);

  bool m_bDragging = false;
  bool m_bMoved = false;
  bool m_bFirstMove = false;
  POINT m_ptDown{};
  int m_nLastX = 0;
  int m_nClientHeight = 0;
  HCURSOR m_hCursor = nullptr;
};

}  // namespace QMZ::Main
