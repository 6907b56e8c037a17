// The skinned popup: a borderless dialog drawn from seventeen skin bitmaps
// (the outer frame, the in-frame box around the contents, the inner area),
// with a title, a close button (id 4201, which cancels), a white contents
// area, a window region cut from the frame's corner bitmaps, and dragging by
// any point of the frame (every point of the region answers HTCAPTION).
// QMZ_Skin_PopupDialog builds on it for dialogs laid out in templates.
//
// Layout of a popup of width W and height H with in-frame margins T (top)
// and B (bottom): contents (15, T + 47)-(W - 15, H - B - 18), title
// (23, 15)-(W - 23, 28), close button (W - 30, 15)-(W - 17, 29).
//
// Operations answer S_OK, E_FAIL or E_INVALIDARG. A missing skin bitmap
// makes LoadSkinImages answer E_FAIL; the dialog still opens, and layout and
// region building then answer E_FAIL and keep what they had. Threads: the
// window's thread.
#pragma once
#include <vector>
#include "QMZ_Controls/QMZ_Bitmap.h"
#include "QMZ_Controls/QMZ_Skin_Button.h"
#include "plat/framework.h"

namespace QMZ::Controls {

class QMZ_Skin_Popup : public CDialog {
  DECLARE_DYNAMIC(QMZ_Skin_Popup)

 public:
  static constexpr int c_InframeTopMargin = 6;
  static constexpr int c_InframeBottomMargin = 0;
  static constexpr UINT c_CloseButtonID = 4201;
  static constexpr UINT c_DefaultTemplate = 4200;
  static constexpr int c_PieceCount = 17;
  // The frame pieces' bitmap ids by index (0 for the inner area, which is
  // filled with 0xF1F1F1).
  static const UINT s_PieceID[c_PieceCount];

  explicit QMZ_Skin_Popup(CWnd* parent = nullptr);
  QMZ_Skin_Popup(UINT template_id, CWnd* parent);
  ~QMZ_Skin_Popup() override;

  virtual long InitFont();
  virtual long InitControl();
  virtual long FinalControl();
  // HTCAPTION (2) when the screen point lies in the window region, else 0.
  virtual UINT HitTest(CPoint screen);
  // The popup rectangle (screen coordinates); with keep_position the
  // window's current top-left corner (or (0, 0) without a window) replaces
  // the rectangle's. An existing window is moved there and repainted.
  virtual long SetPopupRect(CRect rect, bool keep_position);
  // SetPopupRect with (left - 15, top - T - 47, right + 15, bottom + B + 18).
  virtual long SetPopupRectFromContentsRect(CRect contents, bool keep_position);
  virtual long SetTitle(const char* title, bool repaint);
  virtual long LoadSkinImages();
  virtual long UpdateDrawRect(CRect window);
  virtual long UpdateDrawRegion();
  // E_INVALIDARG below 1 or above the maximum; E_FAIL without a window (the
  // value is kept and used once the window lays out).
  virtual long SetInframeTopMargin(int margin);
  virtual long SetInframeBottomMargin(int margin);

  // What the layout gave (client coordinates; the popup rectangle in screen
  // coordinates).
  CRect GetPopupRect() const { return CRect(m_rcPopup); }
  CRect GetContentsRect() const { return CRect(m_rcContents); }
  CRect GetTitleRect() const { return CRect(m_rcTitle); }
  CRect GetCloseRect() const { return CRect(m_rcClose); }
  CRect GetPieceRect(int index) const { return CRect(m_rcPiece[index]); }
  const CString& GetTitle() const { return m_strTitle; }
  int GetInframeTopMargin() const { return m_nInframeTopMargin; }
  int GetInframeBottomMargin() const { return m_nInframeBottomMargin; }
  QMZ_Skin_Button* GetCloseButton() const { return m_pCloseButton; }

 protected:
  virtual int GetMaxInframeTopMargin();
  virtual int GetMaxInframeBottomMargin();
  virtual long Draw(CDC* dc);
  virtual long DrawBackground(CDC* dc);
  virtual long DrawContentsBackground(CDC* dc);
  virtual long DrawTitle(CDC* dc);
  virtual long SendMessageToParent(UINT msg, WPARAM wp, LPARAM lp);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange*) override {}

  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg LRESULT OnNcHitTest(CPoint p);
  afx_msg void OnDestroy();
  afx_msg void OnCloseButton();
  DECLARE_MESSAGE_MAP()

  // The sum of the heights of pieces 0, 6, 9 and 12.
  int FrameHeights();

  QMZ_Bitmap m_Piece[c_PieceCount];
  RECT m_rcPiece[c_PieceCount] = {};
  RECT m_rcPopup = {0, 0, 600, 400};
  RECT m_rcContents = {};
  RECT m_rcContentsDraw = {};
  HRGN m_hRgn = nullptr;
  int m_nInframeTopMargin = c_InframeTopMargin;
  int m_nInframeBottomMargin = c_InframeBottomMargin;
  QMZ_Skin_Button* m_pCloseButton = nullptr;
  RECT m_rcClose = {};
  CString m_strTitle;
  RECT m_rcTitle = {};
  LOGFONT m_lfTitle{};
  bool m_bKeepPosition = false;
};

class QMZ_Skin_PopupDialog : public QMZ_Skin_Popup {
  DECLARE_DYNAMIC(QMZ_Skin_PopupDialog)

 public:
  explicit QMZ_Skin_PopupDialog(CWnd* parent = nullptr);
  QMZ_Skin_PopupDialog(UINT template_id, CWnd* parent);
  ~QMZ_Skin_PopupDialog() override;

  static constexpr COLORREF c_clrEditDisabled = 0xE3E3E5;
  static constexpr COLORREF c_clrEditReadOnly = 0xE3E3E5;

 protected:
  // Grey backgrounds for read-only and disabled edits.
  void ChangeEditBoxColor(int on) { m_bEditColor = on; }
  // Replaces the template button with that id by a skinned caption button
  // (strips 23106, 23107, 23108, key colour magenta) at its top-left corner,
  // with its text; nothing when there is no such item.
  void ReplaceWithSkinButton(UINT id);
  // The resize area under a client point (corners before edges), or -1.
  int GetResizeID(CPoint client);
  void SetResizeRect();
  // Moves every child window of parent but except by offset, repainting.
  void MoveChildWindow(CWnd* parent, CSize offset, CWnd* except);
  void DrawSizeRect(CDC* dc, CRect rect);

  BOOL OnInitDialog() override;
  void PostNcDestroy() override;
  void DoDataExchange(CDataExchange*) override {}

  afx_msg LRESULT OnNcHitTest(CPoint p);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnMouseMove(UINT flags, CPoint p);
  afx_msg void OnLButtonDown(UINT flags, CPoint p);
  afx_msg void OnLButtonUp(UINT flags, CPoint p);
  DECLARE_MESSAGE_MAP()

  CBrush m_brWhite;
  CBrush m_brDisabled;
  CBrush m_brReadOnly;
  int m_bEditColor = 0;
  int m_bResizable = 0;
  bool m_bResizing = false;
  CRect m_rcResize[8];
  int m_nResizeID = -1;
  int m_nMinWidth = 100;
  int m_nMinHeight = 100;
  CRect m_rcWindow;
  bool m_bTemplate = false;
  std::vector<QMZ_Skin_Button*> m_SkinButtons;

 private:
  static LPCSTR CursorOf(int area);
};

}  // namespace QMZ::Controls
