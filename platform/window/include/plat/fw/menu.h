// CMenu: a framework object around a menu (plat/winmenu.h). A CMenu made
// with CreateMenu/CreatePopupMenu/LoadMenu owns its menu and destroys it
// with itself unless it is detached first; Attach takes a handle over,
// FromHandle answers the attached object or a temporary one that lives
// until the thread's message loop is next idle (do not keep it).
//
// Owner-drawn items of an attached CMenu are drawn by its DrawItem and
// measured by its MeasureItem: CWnd's WM_DRAWITEM/WM_MEASUREITEM handlers
// find the object (by the menu handle, or by the item's command id among
// the attached menus) and call it. Threads: one CMenu is used by one
// thread at a time; FromHandlePermanent may be asked from any thread.
#pragma once
#include "plat/fw/string.h"
#include "plat/fw/geometry.h"
#include "plat/fw/object.h"
#include "plat/winctrl.h"
#include "plat/winmenu.h"

class CWnd;

class CMenu : public CObject {
  DECLARE_DYNCREATE(CMenu)

 public:
  CMenu() = default;
  ~CMenu() override;
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  HMENU m_hMenu = nullptr;
  operator HMENU() const { return m_hMenu; }  // NOLINT
  HMENU GetSafeHmenu() const { return m_hMenu; }

  static CMenu* FromHandle(HMENU menu);
  static CMenu* FromHandlePermanent(HMENU menu);
  static void DeleteTempMap();
  BOOL Attach(HMENU menu);
  HMENU Detach();

  BOOL CreateMenu();
  BOOL CreatePopupMenu();
  BOOL LoadMenu(LPCSTR name);
  BOOL LoadMenu(UINT id) { return LoadMenu(MAKEINTRESOURCE(id)); }
  BOOL DestroyMenu();

  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCSTR text = nullptr) { return ::AppendMenu(m_hMenu, flags, id, text); }
  BOOL InsertMenu(UINT item, UINT flags, UINT_PTR id = 0, LPCSTR text = nullptr) { return ::InsertMenu(m_hMenu, item, flags, id, text); }
  BOOL ModifyMenu(UINT item, UINT flags, UINT_PTR id = 0, LPCSTR text = nullptr) { return ::ModifyMenu(m_hMenu, item, flags, id, text); }
  BOOL RemoveMenu(UINT item, UINT flags) { return ::RemoveMenu(m_hMenu, item, flags); }
  BOOL DeleteMenu(UINT item, UINT flags) { return ::DeleteMenu(m_hMenu, item, flags); }
  UINT EnableMenuItem(UINT item, UINT flags) { return static_cast<UINT>(::EnableMenuItem(m_hMenu, item, flags)); }
  UINT CheckMenuItem(UINT item, UINT flags) { return static_cast<UINT>(::CheckMenuItem(m_hMenu, item, flags)); }
  BOOL CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags) { return ::CheckMenuRadioItem(m_hMenu, first, last, item, flags); }
  BOOL SetDefaultItem(UINT item, BOOL by_position = FALSE) { return ::SetMenuDefaultItem(m_hMenu, item, static_cast<UINT>(by_position)); }
  UINT GetDefaultItem(UINT flags, BOOL by_position = FALSE) { return ::GetMenuDefaultItem(m_hMenu, static_cast<UINT>(by_position), flags); }
  UINT GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }
  UINT GetMenuItemID(int pos) const { return ::GetMenuItemID(m_hMenu, pos); }
  UINT GetMenuState(UINT item, UINT flags) const { return ::GetMenuState(m_hMenu, item, flags); }
  int GetMenuString(UINT item, LPSTR buf, int max, UINT flags) const { return ::GetMenuString(m_hMenu, item, buf, max, flags); }
  int GetMenuString(UINT item, CString& text, UINT flags) const;
  BOOL GetMenuItemInfo(UINT item, LPMENUITEMINFO info, BOOL by_position = FALSE) { return ::GetMenuItemInfo(m_hMenu, item, by_position, info); }
  BOOL SetMenuItemInfo(UINT item, LPCMENUITEMINFO info, BOOL by_position = FALSE) { return ::SetMenuItemInfo(m_hMenu, item, by_position, info); }
  BOOL InsertMenuItem(UINT item, LPCMENUITEMINFO info, BOOL by_position = FALSE) { return ::InsertMenuItem(m_hMenu, item, by_position, info); }
  // A temporary object for the sub-menu at pos (nullptr for none).
  CMenu* GetSubMenu(int pos) const { return FromHandle(::GetSubMenu(m_hMenu, pos)); }
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect = nullptr);

  // Owner-drawn items of this menu.
  virtual void DrawItem(LPDRAWITEMSTRUCT dis);
  virtual void MeasureItem(LPMEASUREITEMSTRUCT mis);

 private:
  bool owned_ = false;
};
