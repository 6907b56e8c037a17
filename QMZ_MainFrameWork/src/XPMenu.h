// Owner-drawn menus in a flat, light look: a pale background, a light-blue
// selection box, a bold default item, a framed check box and, where the
// system has no menu shadows of its own (GetOsVersionCode below 8, always
// here), a soft 4-pixel drop shadow the program draws under each popup.
//
// A thread hook (WH_CALLWNDPROC) subclasses the popup-menu windows (class
// "#32768") while they exist, as long as the foreground window has asked for
// the look (EnableForWindow). The owner of the menus forwards four messages:
// WM_INITMENUPOPUP (after its default handling) to PrepareMenu, which turns
// the items owner-drawn; WM_MEASUREITEM and WM_DRAWITEM to MeasureItem and
// DrawItem; WM_MENUCHAR to MenuChar when HasOwnerDrawItems. There are no
// menu bars on this platform (windows draw their own), so every menu
// handled here is a popup, and no toolbar lends it images.
//
// Item data of a prepared popup item: bits 0-7 the item height, bits 8-15
// the width of the menu's widest shortcut (low 8 bits), bits 16-31 the width
// of its widest label; a separator's is its height alone.
//
// Threads: the user-interface thread only (module state is unlocked).
#pragma once
#include <string>
#include "plat/framework.h"

namespace QMZ::Main {

class XPMenu {
 public:
  static constexpr char kPropMenuXP[] = "XPWndProp_MenuXP";
  static constexpr char kPropOldProc[] = "XPWndProp_OldProc";

  // The first install sets the hook for the calling thread; each install
  // counts. The last remove gives every subclassed popup its procedure
  // back and removes the hook.
  static void InstallHook();
  static void RemoveHook();
  static bool IsHookInstalled();

  static void EnableForWindow(HWND wnd, bool on);
  static bool IsEnabledForWindow(HWND wnd);
  // Nothing to do here: windows have no menu bars on this platform.
  static void PrepareMenuBar(HWND wnd);
  // Makes every item of the popup owner-drawn, records the labels and
  // writes the measures into the item data. Nothing when not enabled.
  static void PrepareMenu(HWND wnd, HMENU menu, bool enabled, bool is_menu_bar);
  static void MeasureItem(MEASUREITEMSTRUCT* mis);
  // false for anything but ODT_MENU: the owner draws that itself.
  static bool DrawItem(DRAWITEMSTRUCT* dis, HWND owner);
  static bool HasOwnerDrawItems(HMENU menu);
  // MAKELRESULT(index, MNC_EXECUTE) of the first item whose label has
  // "&" + ch (case ignored, "&&" not an accelerator); 0 when none, or for
  // the system menu.
  static LRESULT MenuChar(HMENU menu, UINT ch, UINT flags);
  // The label recorded for a command (or a popup), "" when none.
  static std::string LabelOf(UINT id);
  // Items drawn so far (the paint counter).
  static unsigned PaintCount();
};

// The colour transform of the menu look: the colour's luminance and
// saturation each moved by a percentage (towards 255 for a positive one,
// towards 0 for a negative one) in the hue-luminance-saturation space.
COLORREF HLSTransform(COLORREF color, int luminance_percent, int saturation_percent);
// HLS packed as three bytes: hue (0..255 for 0..360 degrees), luminance and
// saturation (0..255), in the places of red, green and blue.
COLORREF RGBtoHLS(COLORREF rgb);
COLORREF HLStoRGB(COLORREF hls);

}  // namespace QMZ::Main
