// Message numbers of the main window and its helpers. The numbers reach
// other modules and processes as they stand.
#pragma once
#include "plat/winuser.h"

namespace QMZ::Main {

// The registered messages ("QMZ_MAINFRAMEWORK_MESSAGE_20050415" asks for the
// main window's handle with wParam 4096; "QueryCancelAutoPlay" answers 1).
constexpr char kMainFrameMessage[] = "QMZ_MAINFRAMEWORK_MESSAGE_20050415";
constexpr WPARAM kMainFrameMessageGetHandle = 4096;
constexpr char kQueryCancelAutoPlay[] = "QueryCancelAutoPlay";

constexpr char kMainWindowClass[] = "QMZ_MAINFRAMEWORK_CLASSNAME_20050415";
constexpr char kMainMutex[] = "QMZ_QUIL_MAINFRAMEWORK_MUTEX";
constexpr char kAgentMutex[] = "QMZ_QUIL_AGENT_MUTEX";

constexpr UINT WM_QMZ_PLAY_ERROR = 3134;
constexpr UINT WM_QMZ_STORE_LOGINSTATE = 5035;
constexpr UINT WM_QMZ_QUERY_DEVICESTATE = 5429;
constexpr UINT WM_QMZ_TRANSFER_FILE = 5432;
constexpr UINT WM_QMZ_STORE_PURCHASEEND = 5434;
constexpr UINT WM_QMZ_STORE_CASHCHANGED = 5436;
constexpr UINT WM_QMZ_QUERY_DEVICEMODEL = 5437;
constexpr UINT WM_QMZ_RELOAD_LIBRARY_VIEW = 5438;
constexpr UINT WM_QMZ_QUERY_DEVICEVIDEO = 5439;
constexpr UINT WM_QMZ_QUERY_DEVICEVIDEOIDX = 5440;
constexpr UINT WM_QMZ_GET_VIDEO_CONVERTER = 5442;
constexpr UINT WM_QMZ_STORE_PLAYVIDEO = 5451;
constexpr UINT WM_QMZ_PLAY_VIDEOFILES = 5452;
constexpr UINT WM_QMZ_VIDEOPOPUP_CLOSE = 5453;
constexpr UINT WM_QMZ_TRAY_NOTIFY = 11025;
constexpr UINT WM_QMZ_PANE_FOCUS = 11026;
constexpr UINT WM_QMZ_FOOTER_OPENCD = 11027;
constexpr UINT WM_QMZ_PLAY_MEDIA = 11424;
constexpr UINT WM_QMZ_NOWPLAYING_CHANGED = 11425;
constexpr UINT WM_QMZ_SHOW_SELECTED_SONG = 11426;
constexpr UINT WM_QMZ_BUY_SELECTED_SONGS = 11625;
constexpr UINT WM_QMZ_DEVICE_CHANGED = 11934;
constexpr UINT WM_QMZ_DEVICE_NOTIFY = 11935;
constexpr UINT WM_STOPTRANSCODEING = 0x8003;

// The record a second start hands the running copy (WM_COPYDATA, dwData
// kCopyDataCommandLine): its command line after the program name, the
// arguments joined by blanks, at most kMaxCommandLine bytes, UTF-8.
constexpr ULONG_PTR kCopyDataCommandLine = 0x514D5A31;  // "QMZ1"
constexpr DWORD kMaxCommandLine = 32 * 1024;

// Device notices (WM_DEVICECHANGE).
constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr DWORD DBT_DEVTYP_VOLUME = 0x00000002;
constexpr WORD DBTF_MEDIA = 0x0001;
struct DEV_BROADCAST_HDR {
  DWORD dbch_size;
  DWORD dbch_devicetype;
  DWORD dbch_reserved;
};
struct DEV_BROADCAST_VOLUME {
  DWORD dbcv_size;
  DWORD dbcv_devicetype;
  DWORD dbcv_reserved;
  DWORD dbcv_unitmask;  // bit n: drive 'A' + n
  WORD dbcv_flags;
};

}  // namespace QMZ::Main
