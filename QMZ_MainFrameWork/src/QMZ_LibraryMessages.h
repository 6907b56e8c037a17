// Message numbers of the library panes (the contents pane, the library
// list pane, the playlist panel and the left pane). The numbers are the
// panes' own and reach no other process.
#pragma once
#include "plat/winuser.h"

namespace QMZ::Main {

// From the list control (its notices to the library list pane).
constexpr UINT WM_QMZ_LIST_BTNCLICK = 38024;
constexpr UINT WM_QMZ_LIST_DBLCLICK = 38025;
constexpr UINT WM_QMZ_LIST_CHECKCLICK = 38026;
constexpr UINT WM_QMZ_LIST_IMGCLICK = 38027;
constexpr UINT WM_QMZ_LIST_ROWCLICK = 38028;
constexpr UINT WM_QMZ_LIST_RBUTTONDOWN = 38032;
constexpr UINT WM_QMZ_LIST_DROP_TREE = 38035;
constexpr UINT WM_QMZ_LIST_DELETEKEY = 38044;
constexpr UINT WM_QMZ_LIST_CONTEXTMENU = 38054;
constexpr UINT WM_QMZ_LIST_ACTIVATE = 40224;

// Between the panes.
constexpr UINT WM_QMZ_LIST_PLAY = 11324;
constexpr UINT WM_QMZ_LIST_DELETE = 11624;
constexpr UINT WM_QMZ_DROP_ON_PLAYLIST = 11325;
constexpr UINT WM_QMZ_PLAYLIST_SELECTED = 11326;
constexpr UINT WM_QMZ_PLAYLIST_RECLICK = 11327;
// A click on the playlist tree's selected node (the trees' own message).
constexpr UINT WM_QMZ_PLAYLISTTREE_RECLICK = 1280;
constexpr UINT WM_QMZ_LIBRARY_NOTIFY = 4025;
// The contents pane to the rip dialog it serves: the ripping window's
// progress (wParam 11) and finished files (wParam 12), relayed.
constexpr UINT WM_QMZ_RIP_PROGRESS = 5435;
// The contents pane to itself: tell the user what the start found.
constexpr UINT WM_QMZ_LIBRARY_STARTNOTICE = WM_APP + 0x2101;

// Control ids.
constexpr UINT kContentsPaneId = 3000;
constexpr UINT kLibraryPaneId = 4000;
constexpr UINT kLeftPaneId = 1;
constexpr UINT kContentsSplitterId = 2503;
constexpr UINT kLeftSplitterId = 2502;
constexpr UINT kFooterId = 10046;

}  // namespace QMZ::Main
