// The caption button: three image strips (centre, left cap, right cap) of
// five state cells each, stretched to fit a caption drawn over them, and a
// tooltip. The centre grows to the caption's width (measured with the
// screen DC's default font) while the caps keep theirs; the caption itself
// is drawn in the button's own font. Clicks reach the parent as BN_CLICKED;
// a double click acts as two clicks when the thread's loop pre-translates
// messages.
//
// Operations answer S_OK, E_FAIL or E_INVALIDARG. Threads: the window's
// thread.
#pragma once
#include "QMZ_Controls/QMZ_Bitmap.h"
#include "plat/framework.h"

namespace QMZ::Controls {

class QMZ_Skin_Button : public CButton, public QMZ_Control {
 public:
  enum BUTTON_IMG_INDEX { BUTTON_IMG_CENTER = 0, BUTTON_IMG_LEFT = 1, BUTTON_IMG_RIGHT = 2 };
  enum BUTTON_STYLE { BUTTON_STYLE_NORMAL = 0 };
  // Also the cell index in every strip.
  enum BUTTON_STATUS {
    BUTTON_STATUS_NORMAL = 0,
    BUTTON_STATUS_HOVER = 1,
    BUTTON_STATUS_PRESSED = 2,
    BUTTON_STATUS_SELECTED = 3,
    BUTTON_STATUS_DISABLED = 4,
  };
  static constexpr COLORREF c_FontColor = 0x393939;
  static constexpr int c_TitleFontHeightPixel = 12;
  static constexpr COLORREF c_TransColor = 0xFF00FF;
  static constexpr int c_offset_width = 1;
  static constexpr int c_offset_height = 1;
  static constexpr int c_LeftMargin = 0;
  static constexpr int c_RightMargin = 0;
  static const int s_ImgCount[1];

  QMZ_Skin_Button();
  ~QMZ_Skin_Button() override;

  // E_INVALIDARG when centre is 0; the caps are loaded only when non-zero.
  // S_OK even when a fetch fails (that strip then draws nothing).
  long SetBitmap_DLL(UINT centre, UINT left, UINT right, BUTTON_STYLE style);
  long SetBitmap(UINT centre, UINT left, UINT right, BUTTON_STYLE style);
  // E_INVALIDARG for a null or empty centre name; empty cap names are skipped.
  long SetBitmap(const char* centre, const char* left, const char* right, BUTTON_STYLE style);
  // E_FAIL without a centre bitmap or when the window cannot be made.
  long CreateSkinButton(UINT id, int x, int y, CWnd* parent, QMZ_IMG_OPTION option);
  // Lays out again: GetButtonRect changes, the window does not.
  long SetTitle(const char* title);
  long GetTitle(char* buffer, int size) const;
  long SetTitleColor(COLORREF color);
  long SetTitleBold(bool bold);
  long SetTitleUnderline(bool underline);
  long SetTitleHeightPixel(int height);
  long SetTitleFontFaceName(const char* face);
  // The selected flag (no repaint).
  long SetSelected(int selected);
  CRect GetButtonRect() const { return m_rcButton; }
  long SetTrans(COLORREF key, int enable);
  long SetTooltipText(const char* text, int activate);
  long ActivateTooltip(int activate);
  // Paints the current look into any DC (background, then caption).
  long Draw(CDC* dc, const RECT* rect);

  BOOL PreTranslateMessage(MSG* msg) override;
  void DrawItem(LPDRAWITEMSTRUCT dis) override;

  BUTTON_STATUS GetStatus() const { return m_Status; }

 protected:
  struct Strip {
    QMZ_Bitmap bitmap;
    CRect rcDraw;   // destination inside the button
    CRect rcImage;  // one cell: (0, 0, cell width, cell height)
    int nCount = 0;
  };

  long UpdateImageRect(QMZ_IMG_OPTION option);
  CRect GetImageRect(BUTTON_IMG_INDEX index, BUTTON_STATUS status, QMZ_IMG_OPTION option);
  long UpdateDrawRect();
  long UpdateStatus(UINT item_state);
  long DrawBackground(CDC* dc, const RECT* rect);
  long DrawTitle(CDC* dc, const RECT* rect);
  long InitFont();
  long InitTooltip();
  long CancelHover();
  long UpdateDrawRegion() { return 0; }

  void PreSubclassWindow() override;
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnMouseMove(UINT flags, CPoint p);
  afx_msg void OnMouseHover(UINT flags, CPoint p);
  afx_msg void OnMouseLeave();
  afx_msg void OnKillFocus(CWnd* next);
  afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
  DECLARE_MESSAGE_MAP()

  Strip m_Strip[3];
  int m_nX = 0;
  int m_nY = 0;
  CRect m_rcButton;
  CString m_strTitle;
  BUTTON_STYLE m_Style = BUTTON_STYLE_NORMAL;
  QMZ_IMG_OPTION m_ImgOption = QMZ_IMG_HORZ;
  BUTTON_STATUS m_Status = BUTTON_STATUS_NORMAL;
  BUTTON_STATUS m_PrevStatus = BUTTON_STATUS_NORMAL;
  int m_bSelected = 0;
  int m_bHover = 0;
  LOGFONT m_lfTitle{};
  COLORREF m_clrTitle = c_FontColor;
  CToolTipCtrl m_ToolTip;
};

}  // namespace QMZ::Controls
