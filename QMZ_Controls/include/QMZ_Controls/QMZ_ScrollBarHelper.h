// The skinned scroll bars of a window given to a plain object: the
// scroll-bar kit bound to that window, the skin surface, and the window's
// scroll state, which the host class keeps in step (QMZ_ScrollViewScrollBar,
// QMZ_TreeCtrlSB, QMZ_ListBoxSB, QMZ_ListCtrlSB and the HTML views hold
// one). The host hands the kit's custom-draw request, reflected to it by
// its parent, to HandleCustomDraw.
//
// A copy owns a skin surface of its own with the same pixels, so copies
// may live and die independently. The kit stays bound to the window; it
// detaches itself when the window is destroyed.
//
// Threads: the served window's thread.
#pragma once
#include "QMZ_Controls/QMZ_Control.h"
#include "QMZ_Controls/QMZ_ScrollSkin.h"

namespace QMZ::Controls {

class QMZ_ScrollBarHelper {
 public:
  QMZ_ScrollBarHelper() = default;
  QMZ_ScrollBarHelper(const QMZ_ScrollBarHelper& other);
  QMZ_ScrollBarHelper& operator=(const QMZ_ScrollBarHelper& other);
  virtual ~QMZ_ScrollBarHelper();

  // Binds the kit to the window (bars kind 0 horizontal, 1 vertical, 3
  // both; flat style) and applies the default skin record; E_FAIL for
  // another kind (the kit stays bound). The line sizes are kept; the
  // vertical one is the vertical step.
  long InitScrollBars(HWND hwnd, int h_line, int v_line, int kind);
  // Applies a skin record (copied); also before a window is known. 0.
  long SetupScrollSkin(tagQMZ_SCROLL_SKIN_RESOURCE* record);
  // Builds the surface and the bar sizes again from the kept ids. 0.
  long Reload();
  // Loads one piece from the resource chain at offset y.
  void SetSkinDC(int index, int y, UINT id);
  // Sets both kit bars. A position of -1 on a bar of the kind takes that
  // bar's position, page and maximum from the window's own bar when it can
  // be read. A page of 0 becomes the client height (width).
  void SetupScrollBars(int h_pos, int h_page, int h_max, int v_pos, int v_page, int v_max, BOOL disable_no_scroll);
  // One scroll message's effect on the kept position and the kit's bar.
  void HandleHScroll(UINT code, UINT pos);
  void HandleVScroll(UINT code, UINT pos);
  // Three steps of the wheel on the vertical bar when the kit shows it,
  // else on the horizontal bar; nothing without the kit.
  void HandleMouseWheel(short delta);
  long HandleCustomDraw(UINT code, NMCSBCUSTOMDRAW* nm);
  int GetHScrollPos() const { return m_nHPos; }
  int GetVScrollPos() const { return m_nVPos; }
  int GetScrollBarsType() const { return m_nBarsKind; }
  HWND GetServedWindow() const { return m_hServed; }
  const QMZ_ScrollSkin& GetScrollSkin() const { return m_Skin; }

 protected:
  QMZ_ScrollSkin m_Skin;
  int m_nVMax = 0;
  int m_nVPos = 0;
  int m_nVPage = 100;
  int m_nHMax = 0;
  int m_nHPos = 0;
  int m_nHPage = 100;
  int m_nVLine = 0;
  int m_nHLine = 0;
  int m_nBarsKind = 0;
  HWND m_hServed = nullptr;
  QMZ_Control m_Control;
};

}  // namespace QMZ::Controls
