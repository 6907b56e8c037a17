// The main window's menus: the command-to-menu map, the enabling rules of
// the drop-downs and the tray menu, and the leaving out of items whose work
// is not there. The rules are functions of a snapshot of the window's state
// (QMZ_MenuState), so they can be asked without the panes.
//
// To grey an item is to disable and grey it (MF_GRAYED | MF_DISABLED).
// Threads: any; a menu must not be changed by two threads at once.
#pragma once
#include <functional>
#include <unordered_map>
#include "plat/framework.h"

namespace QMZ::Main {

// What the rules look at.
struct QMZ_MenuState {
  int edition = 1;                 // 1 international, 0 Korean
  bool pc_view = true;             // the contents pane shows the PC library (not the store)
  int focus_pane = -1;             // 0 folder tree, 1 playlist tree, 2 library list, 3 device pane
  bool playlist_shown = false;     // the list shows a playlist (not a folder)
  int rows_selected = 0;
  bool selected_has_entry = false; // the selected row has a library entry
  bool selected_is_wav = false;    // ... whose file ends in ".wav"
  bool selection_has_video_or_picture = false;  // a selected row of kind 18, 19 or 20
  int playlists_selected = 0;
  int clip_mode = -1;              // -1 empty, 0 cut, 1 copy
  bool device_connected = false;
  bool device_has_song_db = false; // the player's attribute has bit 8
  bool muted = false;
  enum PlayMode { kNoMode, kShuffle, kRepeatOne, kRepeatAll };
  PlayMode play_mode = kNoMode;
  bool play_mode_on = false;
  bool playing = false;
  bool store_has_selection = false;
  bool store_logged_in = false;
};

// The 20 pairs command -> drop-down number (1 file, 2 edit, 3 player, 5 device).
std::unordered_map<UINT, int> MakeCommandToMenuMap();

// The rules of one drop-down, by the menu-bar button that opens it.
void ApplyFileRules(HMENU menu, const QMZ_MenuState& s);
void ApplyEditRules(HMENU menu, const QMZ_MenuState& s);
void ApplyPlayerRules(HMENU menu, const QMZ_MenuState& s, UINT mute_text_id_when_muted = 1229,
                      UINT mute_text_id = 1228);
void ApplyStoreRules(HMENU menu, const QMZ_MenuState& s);
void ApplyDeviceRules(HMENU menu, const QMZ_MenuState& s);
void ApplyLyricsRules(HMENU menu, const QMZ_MenuState& s);
// The rules of drop-down number 1 file, 4 store, 5 device, 6 lyrics (the
// accelerator check); other numbers have none.
void ApplyRulesOfMenuNumber(int number, HMENU menu, const QMZ_MenuState& s);

// Whether the item is disabled and greyed in the menu (recursing into
// sub-menus); false when the menu does not hold it.
bool IsGreyed(HMENU menu, UINT id);

// Removes every item available() refuses, then the separators left first,
// last or doubled, and the sub-menus left empty. Recurses.
void RemoveUnavailable(HMENU menu, const std::function<bool(UINT)>& available);

}  // namespace QMZ::Main
