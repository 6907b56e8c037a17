// Menus and accelerator tables.
//
// A menu is a list of items (text, command id, state, an optional
// sub-menu, item data). Menus come from the resource libraries (menus.txt;
// LoadMenu) or are built in code. There are no menu bars: a window draws
// its own and opens its drop-downs with TrackPopupMenu.
//
// TrackPopupMenu shows the menu as windows of class "#32768", one per open
// level, owned by the owner window; thread hooks (plat/winsys.h) see them:
// WH_CALLWNDPROC gets WM_CREATE and MN_SIZEWINDOW of each, and every
// message the window layer sends them. The owner gets WM_ENTERMENULOOP,
// WM_INITMENU, WM_INITMENUPOPUP (before each level shows), WM_MEASUREITEM
// and WM_DRAWITEM (ODT_MENU) for owner-drawn items, WM_MENUSELECT,
// WM_MENUCHAR for a key no item's mnemonic answers (and for every key of a
// menu of owner-drawn items), WM_UNINITMENUPOPUP and WM_EXITMENULOOP. The
// loop runs on the calling thread, which must own the owner window; it
// keeps serving sent, posted and paint messages. A button pressed outside
// the menu closes it and stays in the queue for the window under the
// pointer. WH_MOUSE hooks see the mouse messages the loop takes.
//
// Menu handles may be used from any thread; one menu must not be changed
// by two threads at once. Failures answer 0/FALSE/nullptr (-1 where a
// position or state is asked for) and set plat::GetLastError().
#pragma once
#include "plat/winuser.h"
#include "plat/resource.h"

struct HACCEL__;
using HACCEL = HACCEL__*;

// Flags of AppendMenu, InsertMenu, ModifyMenu, GetMenuState and friends.
constexpr UINT MF_INSERT = 0x0000;
constexpr UINT MF_CHANGE = 0x0080;
constexpr UINT MF_APPEND = 0x0100;
constexpr UINT MF_DELETE = 0x0200;
constexpr UINT MF_REMOVE = 0x1000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_USECHECKBITMAPS = 0x0200;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_BITMAP = 0x0004;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_MENUBARBREAK = 0x0020;
constexpr UINT MF_MENUBREAK = 0x0040;
constexpr UINT MF_UNHILITE = 0x0000;
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_DEFAULT = 0x1000;
constexpr UINT MF_SYSMENU = 0x2000;
constexpr UINT MF_HELP = 0x4000;
constexpr UINT MF_RIGHTJUSTIFY = 0x4000;
constexpr UINT MF_MOUSESELECT = 0x8000;

constexpr UINT MFT_STRING = MF_STRING;
constexpr UINT MFT_BITMAP = MF_BITMAP;
constexpr UINT MFT_MENUBARBREAK = MF_MENUBARBREAK;
constexpr UINT MFT_MENUBREAK = MF_MENUBREAK;
constexpr UINT MFT_OWNERDRAW = MF_OWNERDRAW;
constexpr UINT MFT_RADIOCHECK = 0x0200;
constexpr UINT MFT_SEPARATOR = MF_SEPARATOR;
constexpr UINT MFT_RIGHTORDER = 0x2000;
constexpr UINT MFT_RIGHTJUSTIFY = MF_RIGHTJUSTIFY;
constexpr UINT MFS_GRAYED = 0x0003;
constexpr UINT MFS_DISABLED = MFS_GRAYED;
constexpr UINT MFS_CHECKED = MF_CHECKED;
constexpr UINT MFS_HILITE = MF_HILITE;
constexpr UINT MFS_ENABLED = MF_ENABLED;
constexpr UINT MFS_UNCHECKED = MF_UNCHECKED;
constexpr UINT MFS_UNHILITE = MF_UNHILITE;
constexpr UINT MFS_DEFAULT = MF_DEFAULT;

constexpr UINT MIIM_STATE = 0x0001;
constexpr UINT MIIM_ID = 0x0002;
constexpr UINT MIIM_SUBMENU = 0x0004;
constexpr UINT MIIM_CHECKMARKS = 0x0008;
constexpr UINT MIIM_TYPE = 0x0010;
constexpr UINT MIIM_DATA = 0x0020;
constexpr UINT MIIM_STRING = 0x0040;
constexpr UINT MIIM_BITMAP = 0x0080;
constexpr UINT MIIM_FTYPE = 0x0100;

constexpr UINT GMDI_USEDISABLED = 0x0001;
constexpr UINT GMDI_GOINTOPOPUPS = 0x0002;

constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_HORIZONTAL = 0x0000;
constexpr UINT TPM_VERTICAL = 0x0040;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

// WM_MENUCHAR answers (high word).
constexpr WORD MNC_IGNORE = 0;
constexpr WORD MNC_CLOSE = 1;
constexpr WORD MNC_EXECUTE = 2;
constexpr WORD MNC_SELECT = 3;
constexpr LRESULT MAKELRESULT(WORD lo, WORD hi) { return static_cast<LRESULT>(MAKELONG(lo, hi)); }

struct MENUITEMINFO {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPSTR dwTypeData;  // the text (MFT_STRING), or the bitmap (MFT_BITMAP)
  UINT cch;
  HBITMAP hbmpItem;
};
using LPMENUITEMINFO = MENUITEMINFO*;
using LPCMENUITEMINFO = const MENUITEMINFO*;

struct TPMPARAMS {
  UINT cbSize;
  RECT rcExclude;
};

// Accelerators. fVirt: FVIRTKEY (key is a virtual key), FSHIFT, FCONTROL,
// FALT; without FVIRTKEY, key is a character (matched against WM_CHAR).
using plat::FALT;
using plat::FCONTROL;
using plat::FSHIFT;
using plat::FVIRTKEY;
constexpr BYTE FNOINVERT = 0x02;
struct ACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
};

namespace plat {

HMENU CreateMenu();
HMENU CreatePopupMenu();
// A menu from a resource library (inst; nullptr: the resource chain). The
// template's top level is a menu whose items are its popups.
HMENU LoadMenu(HINSTANCE inst, LPCSTR name);
// Destroys the menu and its sub-menus.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// item is a command id (recursing into sub-menus) or, with MF_BYPOSITION, a
// position. With MF_POPUP, id_or_sub is the sub-menu; with MF_OWNERDRAW,
// text is the item data.
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id_or_sub, LPCSTR text);
BOOL InsertMenu(HMENU menu, UINT item, UINT flags, UINT_PTR id_or_sub, LPCSTR text);
BOOL ModifyMenu(HMENU menu, UINT item, UINT flags, UINT_PTR id_or_sub, LPCSTR text);
// Takes the item out (its sub-menu lives on) / destroys it with its sub-menu.
BOOL RemoveMenu(HMENU menu, UINT item, UINT flags);
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
// The previous state (MF_ENABLED/MF_GRAYED/MF_DISABLED), -1 when not found.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
// The previous check state (MF_CHECKED or MF_UNCHECKED), -1 when not found.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
// Checks item (with a radio mark) and unchecks the others of first..last.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
int GetMenuItemCount(HMENU menu);
// The command id at pos; -1 for a sub-menu or a bad position.
UINT GetMenuItemID(HMENU menu, int pos);
HMENU GetSubMenu(HMENU menu, int pos);
// MF_* flags of the item; for a sub-menu the item count in the high byte
// and MF_POPUP; -1 when not found.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuString(HMENU menu, UINT item, LPSTR buf, int max, UINT flags);
BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL by_position, MENUITEMINFO* info);
BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL by_position, const MENUITEMINFO* info);
BOOL InsertMenuItem(HMENU menu, UINT item, BOOL by_position, const MENUITEMINFO* info);
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT by_position);
UINT GetMenuDefaultItem(HMENU menu, UINT by_position, UINT flags);
// Shows the menu at (x, y) (screen coordinates) and runs its loop. With
// TPM_RETURNCMD the chosen command (0 for none); otherwise the command is
// posted to the owner as WM_COMMAND and the answer is TRUE when one was
// chosen.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* reserved_rect);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS* params);
// Closes the menu open on the calling thread.
BOOL EndMenu();
// The screen rectangle of the item at pos of a menu that is open now (on
// any thread); FALSE when the menu is not shown. The window is unused.
BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT pos, RECT* out);

HACCEL LoadAccelerators(HINSTANCE inst, LPCSTR name);
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
int CopyAcceleratorTable(HACCEL table, ACCEL* out, int max);
// A WM_KEYDOWN/WM_SYSKEYDOWN (or WM_CHAR/WM_SYSCHAR) that matches an entry
// sends WM_COMMAND (command, 1) to hwnd; TRUE when it matched.
int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg);

}  // namespace plat

using plat::AppendMenu;
using plat::CheckMenuItem;
using plat::CheckMenuRadioItem;
using plat::CopyAcceleratorTable;
using plat::CreateAcceleratorTable;
using plat::CreateMenu;
using plat::CreatePopupMenu;
using plat::DeleteMenu;
using plat::DestroyAcceleratorTable;
using plat::DestroyMenu;
using plat::EnableMenuItem;
using plat::EndMenu;
using plat::GetMenuDefaultItem;
using plat::GetMenuItemCount;
using plat::GetMenuItemID;
using plat::GetMenuItemInfo;
using plat::GetMenuItemRect;
using plat::GetMenuState;
using plat::GetMenuString;
using plat::GetSubMenu;
using plat::InsertMenu;
using plat::InsertMenuItem;
using plat::IsMenu;
using plat::LoadAccelerators;
using plat::LoadMenu;
using plat::ModifyMenu;
using plat::RemoveMenu;
using plat::SetMenuDefaultItem;
using plat::SetMenuItemInfo;
using plat::TrackPopupMenu;
using plat::TrackPopupMenuEx;
using plat::TranslateAccelerator;
