// Menus' storage, shared by the menu calls and the menu loop.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "plat/winmenu.h"

namespace plat::win {

struct MenuEntry {
  UINT type = MFT_STRING;  // MFT_*
  UINT state = 0;          // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_HILITE, MF_DEFAULT
  UINT id = 0;
  HMENU sub = nullptr;
  ULONG_PTR data = 0;      // item data (owner-drawn items' value)
  std::string text;
  HBITMAP bitmap = nullptr;
  HBITMAP checked = nullptr, unchecked = nullptr;
};

struct Menu {
  bool popup = true;
  std::vector<MenuEntry> items;
};

// The lock of every menu; held only while menus are read or changed.
std::recursive_mutex& MenuLock();
// The menu of a handle; nullptr for one that is not a live menu. Caller
// holds MenuLock().
Menu* MenuOf(HMENU h);
// A copy of a menu's items, taken under the lock.
bool CopyItems(HMENU h, std::vector<MenuEntry>* out);
// The text of an item without its mnemonic marks, and its shortcut (after
// a tab).
void SplitLabel(const std::string& text, std::string* label, std::string* shortcut);
// The mnemonic of a label ("&x"), lower-cased; 0 when none.
char32_t MnemonicOf(const std::string& text);

}  // namespace plat::win
