// What the owner-drawn button classes share: the owner-draw switch at
// subclassing, keeping the size on WM_SIZE, the tooltip made and fed before
// each message is translated (with the double click turned into a press),
// and the tooltip setters.
#pragma once
#include "plat/framework.h"

namespace QMZ::Controls::detail {

// Adds the owner-draw button style (the type bits become BS_OWNERDRAW, so a
// radio type does not turn into an undefined one) and hides a button that is
// disabled at this moment.
void MakeOwnerDrawn(CWnd* button);
// Sets the window back to the size of its stored rectangle (no move, no
// change of z-order).
void KeepSize(CWnd* button, const RECT& rect);
// Makes the tooltip if it does not exist (deactivated, tips at most 400
// pixels wide), relays the message to it, and turns a left double click
// into a left press so that it acts as two clicks.
void PreTranslateForTooltip(CWnd* button, CToolTipCtrl& tip, MSG* msg);
// E_INVALIDARG for a null text; tool 1 (the button's client rectangle) is
// added when the tooltip has no tool yet; S_OK.
long SetTooltipText(CWnd* button, CToolTipCtrl& tip, const char* text, int activate);
// E_FAIL when the tooltip has no tool; S_OK.
long ActivateTooltip(CToolTipCtrl& tip, int activate);
// Asks for hover and leave notices with a hover time of 1 ms; the answer.
BOOL TrackHoverAndLeave(CWnd* button);

}  // namespace QMZ::Controls::detail
