/*
 * Gives button classes owner-draw style, a fixed size, a tooltip and mouse tracking. The functions
 * keep no state of their own: the caller passes its button and tooltip. PreTranslateForTooltip or
 * SetTooltipText creates the tooltip, whichever runs first, and ActivateTooltip needs the tool
 * that SetTooltipText adds.
 */
#include "button_common.h"

namespace QMZ::Controls::detail {

void MakeOwnerDrawn(CWnd* button) {
  HWND h = button->m_hWnd;
  DWORD style = static_cast<DWORD>(::GetWindowLong(h, GWL_STYLE));
  ::SetWindowLong(h, GWL_STYLE, static_cast<LONG>((style & ~BS_TYPEMASK) | BS_OWNERDRAW));
  if (style & WS_DISABLED) ::ShowWindow(h, SW_HIDE);
}

void KeepSize(CWnd* button, const RECT& rect) {
  if (!button->m_hWnd) return;
  ::SetWindowPos(button->m_hWnd, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void PreTranslateForTooltip(CWnd* button, CToolTipCtrl& tip, MSG* msg) {
  if (!tip.m_hWnd && button->m_hWnd) {
    if (tip.Create(button)) {
      tip.Activate(FALSE);
      tip.SetMaxTipWidth(400);
    }
  }
  // Relayed before the change below, so the tooltip sees the original message.
  if (tip.m_hWnd) tip.RelayEvent(msg);
  if (msg->message == WM_LBUTTONDBLCLK) msg->message = WM_LBUTTONDOWN;
}

long SetTooltipText(CWnd* button, CToolTipCtrl& tip, const char* text, int activate) {
  if (!text) return E_INVALIDARG;
  if (!tip.m_hWnd && button->m_hWnd) {
    if (tip.Create(button)) tip.SetMaxTipWidth(400);
  }
  if (!tip.m_hWnd) return E_FAIL;
  if (tip.GetToolCount() == 0) {
    RECT rc;
    button->GetClientRect(&rc);
    tip.AddTool(button, text, &rc, 1);
  }
  // Tool id 1 matches the one given to AddTool, so a later call replaces the text.
  tip.UpdateTipText(text, button, 1);
  tip.Activate(activate);
  return S_OK;
}

long ActivateTooltip(CToolTipCtrl& tip, int activate) {
  if (!tip.m_hWnd || tip.GetToolCount() == 0) return E_FAIL;
  tip.Activate(activate);
  return S_OK;
}

BOOL TrackHoverAndLeave(CWnd* button) {
  TRACKMOUSEEVENT tme{};
  tme.cbSize = sizeof tme;
  tme.dwFlags = TME_HOVER | TME_LEAVE;
  tme.hwndTrack = button->m_hWnd;
  tme.dwHoverTime = 1;
  // The request ends with the leave notice and must then be made again.
  return ::TrackMouseEvent(&tme);
}

}  // namespace QMZ::Controls::detail
