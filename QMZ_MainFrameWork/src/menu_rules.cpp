/*
 * Sets the state of menu items from a QMZ_MenuState snapshot. The edit and device rules grey their
 * items and then enable what applies, while the file, store and lyrics rules only grey, so they
 * count on a menu whose items start out enabled. RemoveUnavailable is separate: it deletes items
 * and tidies the separators left behind.
 */
#include <algorithm>
#include <initializer_list>

#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_MenuRules.h"

namespace QMZ::Main {
namespace {

// Both flags are set together, and IsGreyed reports true only when it finds both.
constexpr UINT kGrey = MF_BYCOMMAND | MF_GRAYED | MF_DISABLED;
constexpr UINT kEnable = MF_BYCOMMAND | MF_ENABLED;
constexpr UINT kFileItems[] = {31005, 31015, 31003, 31002, 31007, 31008};
constexpr UINT kEditItems[] = {32003, 32001, 32004, 32002};
constexpr UINT kDeviceItems[] = {32206, 32208, 32201, 32205};
constexpr UINT kLyricsItems[] = {32106, 32105, 32104, 32103};

void Grey(HMENU m, UINT id) { EnableMenuItem(m, id, kGrey); }
void Enable(HMENU m, UINT id) { EnableMenuItem(m, id, kEnable); }
template <class C>
void GreyAll(HMENU m, const C& ids) {
  for (UINT id : ids) Grey(m, id);
}

void SetText(HMENU m, UINT id, const std::string& text) {
  MENUITEMINFO mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_STRING;
  // The structure wants a writable pointer, so a copy is passed; the menu keeps its own text after
  // the call.
  std::string copy = text;
  mi.dwTypeData = copy.data();
  SetMenuItemInfo(m, id, FALSE, &mi);
}

}  // namespace

std::unordered_map<UINT, int> MakeCommandToMenuMap() {
  std::unordered_map<UINT, int> map(17);
  for (UINT id : {31005u, 31015u, 31003u, 31002u, 31007u, 31008u}) map[id] = 1;
  for (UINT id : {32001u, 32003u, 32002u, 32004u}) map[id] = 2;
  for (UINT id : {32303u, 32304u, 32306u, 32301u, 32302u, 32308u, 32307u}) map[id] = 3;
  for (UINT id : {32206u, 32208u, 32205u}) map[id] = 5;
  return map;
}

void ApplyFileRules(HMENU m, const QMZ_MenuState& s) {
  if (s.pc_view && s.rows_selected > 0) {
    // This return also skips the focus test at the end.
    if (!s.selected_has_entry) return;
    if (s.selected_is_wav) Grey(m, 31007);
  } else if (s.pc_view) {
    Grey(m, 31007);
    Grey(m, 31008);
  } else {
    GreyAll(m, kFileItems);
  }
  if (s.focus_pane == 0) GreyAll(m, kFileItems);
}

void ApplyEditRules(HMENU m, const QMZ_MenuState& s) {
  GreyAll(m, kEditItems);
  // Everything is already grey here, so leaving early means no edit command is available.
  if (s.edition == 0 && !s.pc_view) return;
  const bool rows = s.rows_selected > 0;
  switch (s.focus_pane) {
    case 1:
      if (s.playlists_selected > 0) Enable(m, 32004);
      break;
    case 2:
      // In a playlist, 32002 depends on clip_mode being 0 or 1. With another value, selected rows
      // enable only the other three items; with 1 and no rows, 32002 alone is enabled.
      if (s.playlist_shown) {
        if (s.clip_mode == 1 || s.clip_mode == 0) {
          if (rows) {
            for (UINT id : kEditItems) Enable(m, id);
          } else if (s.clip_mode == 1) {
            Enable(m, 32002);
          } else {
            Enable(m, 32002);  // a cut waits: paste is all there is to do
          }
        } else if (rows) {
          Enable(m, 32003);
          Enable(m, 32001);
          Enable(m, 32004);
        }
      } else if (rows) {
        if (!s.selection_has_video_or_picture) Enable(m, 32003);
        Enable(m, 32004);
      }
      break;
    default: break;  // the folder tree, the device pane, nothing focused
  }
}

void ApplyPlayerRules(HMENU m, const QMZ_MenuState& s, UINT muted_text, UINT mute_text) {
  SetText(m, 32305, "   " + QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(s.muted ? muted_text : mute_text));
  const UINT mode_item = s.play_mode == QMZ_MenuState::kShuffle     ? 32312
                         : s.play_mode == QMZ_MenuState::kRepeatOne ? 32310
                         : s.play_mode == QMZ_MenuState::kRepeatAll ? 32311
                                                                    : 0;
  // With no known mode the check marks stay as they are. For kRepeatOne, 32310 is checked if
  // play_mode_on is set and the other two are cleared; if it is not set, all three are cleared.
  if (mode_item) {
    for (UINT id : {32312u, 32310u, 32311u})
      CheckMenuItem(m, id, MF_BYCOMMAND | (id == mode_item && s.play_mode_on ? MF_CHECKED : MF_UNCHECKED));
  }
  Grey(m, s.playing ? 32303 : 32304);
}

void ApplyStoreRules(HMENU m, const QMZ_MenuState& s) {
  if (s.pc_view) {
    for (UINT id : {32501u, 32502u, 32503u, 32504u}) Grey(m, id);
    return;
  }
  if (!s.store_has_selection) {
    Grey(m, 32505);
    Grey(m, 32507);
  }
  if (s.store_logged_in) {
    Grey(m, 32505);
  } else {
    Grey(m, 32508);
    Grey(m, 32509);
  }
}

void ApplyDeviceRules(HMENU m, const QMZ_MenuState& s) {
  GreyAll(m, kDeviceItems);
  if (s.device_connected) {
    Enable(m, 32206);
    Enable(m, 32208);
    if (s.device_has_song_db) Enable(m, 32201);
    Enable(m, 32205);
  } else {
    Grey(m, 32205);
  }
}

void ApplyLyricsRules(HMENU m, const QMZ_MenuState& s) {
  if (!(s.pc_view && s.focus_pane == 2 && s.rows_selected > 0)) GreyAll(m, kLyricsItems);
  if (s.edition == 0 && GetMenuItemCount(m) > 0) {
    // GetMenuState returns -1 for a missing item, which has all bits set and would pass the flag
    // test, so it is ruled out first.
    const UINT state = GetMenuState(m, 0, MF_BYPOSITION);
    if (state != static_cast<UINT>(-1) && (state & (MF_SEPARATOR | MF_POPUP))) RemoveMenu(m, 0, MF_BYPOSITION);
  }
}

void ApplyRulesOfMenuNumber(int number, HMENU m, const QMZ_MenuState& s) {
  switch (number) {
    case 1: ApplyFileRules(m, s); break;
    case 4: ApplyStoreRules(m, s); break;
    case 5: ApplyDeviceRules(m, s); break;
    case 6: ApplyLyricsRules(m, s); break;
    // The edit and player rules are not reached through this function; they have to be called
    // directly.
    default: break;
  }
}

bool IsGreyed(HMENU m, UINT id) {
  const UINT state = GetMenuState(m, id, MF_BYCOMMAND);
  return state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED)) == (MF_GRAYED | MF_DISABLED);
}

void RemoveUnavailable(HMENU m, const std::function<bool(UINT)>& available) {
  // Runs backwards so that a deletion does not shift the items still to be visited. Submenus are
  // cleaned first, and one left empty is deleted as well.
  for (int i = GetMenuItemCount(m) - 1; i >= 0; --i) {
    if (HMENU sub = GetSubMenu(m, i)) {
      RemoveUnavailable(sub, available);
      if (GetMenuItemCount(sub) == 0) DeleteMenu(m, static_cast<UINT>(i), MF_BYPOSITION);
      continue;
    }
    const UINT state = GetMenuState(m, static_cast<UINT>(i), MF_BYPOSITION);
    if (state & MF_SEPARATOR) continue;
    if (!available(GetMenuItemID(m, i))) DeleteMenu(m, static_cast<UINT>(i), MF_BYPOSITION);
  }
  // Separators: none first, none last, never two together.
  bool previous_separator = true;
  for (int i = 0; i < GetMenuItemCount(m);) {
    // For a submenu, GetMenuState puts the item count in the high byte, so 8 items give 0x800, the
    // value of MF_SEPARATOR. The GetSubMenu test keeps such a submenu from being taken for a
    // separator.
    const bool separator = (GetMenuState(m, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) != 0 &&
                           !GetSubMenu(m, i);
    if (separator && previous_separator) {
      DeleteMenu(m, static_cast<UINT>(i), MF_BYPOSITION);
      continue;
    }
    previous_separator = separator;
    ++i;
  }
  const int n = GetMenuItemCount(m);
  if (n > 0 && (GetMenuState(m, static_cast<UINT>(n - 1), MF_BYPOSITION) & MF_SEPARATOR) && !GetSubMenu(m, n - 1))
    DeleteMenu(m, static_cast<UINT>(n - 1), MF_BYPOSITION);
}

}  // namespace QMZ::Main
