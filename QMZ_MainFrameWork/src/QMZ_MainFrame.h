// The main program's one top-level window: a captionless window that draws
// its own frame from the language library's skin bitmaps, gives itself one
// of two shapes, lays out its panes, moves and resizes itself with an
// outline, and is the meeting point of the program's messages.
//
// What this window holds is built as far as the parts it needs exist: the
// player bar, the contents pane, the device pane and the store are not part
// of it yet, and the answers that need them are the "none" answers (no
// player connected, no converter). The player control buttons stay disabled
// while no playback engine runs.
//
// Threads: the user-interface thread only.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "QMZ_Controls/QMZ_ButtonEx.h"
#include "QMZ_Controls/QMZ_ComboBox.h"
#include "QMZ_Controls/QMZ_MemBm.h"
#include "QMZ_MainLayout.h"
#include "QMZ_MainMessages.h"
#include "QMZ_PlayRoad.h"
#include "QMZ_PlayerWnd.h"
#include "QMZ_SkinEdit.h"
#include "QMZ_SplitterCtrl.h"
#include "plat/cd.h"
#include "plat/device.h"
#include "plat/framework.h"

namespace QMZ::Main {

class QMZ_MainFrame_ContentsWnd;

// The dotted outline of a window being resized: a topmost window shaped as
// a 2-pixel frame, so that nothing is drawn into other windows.
class QMZ_OutlineWnd : public CWnd {
 public:
  void ShowAt(const CRect& screen_rect);
  void HideOutline();

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()
};

class QMZ_MainFrame : public CWnd, public QMZ_PlayRoadHost, public QMZ_PlayerBarHost {
 public:
  QMZ_MainFrame();
  ~QMZ_MainFrame() override;

  // Creates the window as the application does: the class
  // "QMZ_MAINFRAMEWORK_CLASSNAME_20050415" (double clicks, no cursor or
  // background, icon 0x80 of the language library), no caption.
  // edition: 1 international, 0 Korean (the last-state file may change it).
  BOOL CreateMainWindow(int edition);

  bool IsCompactShape() const { return m_nCompact != 0; }
  bool IsMaximizedFlag() const { return m_bMaximized; }
  bool AreFrameBitmapsLoaded() const { return m_bFrameLoaded; }
  bool HasShapes() const { return m_bShapes; }
  const QMZ_PaneLayout& GetLayout() const { return m_Layout; }
  const QMZ_ResizeZones& GetZones() const { return m_Zones; }
  // The last command line handed over by a second start.
  const std::string& GetLastCommandLine() const { return m_sCommandLine; }
  // Whether the command line asks for the audio CD ("/PlayCD" exactly).
  static bool IsPlayCdCommandLine(const std::string& line) { return line == "/PlayCD"; }

  // The drives a device notice names ("E:"), one per set bit of a volume
  // notice's unit mask; none for other notices.
  static std::vector<std::string> DrivesOfNotice(const DEV_BROADCAST_HDR* notice);
  // The default data folders: <music, videos, pictures>/<product>, the
  // product by the interface language (1042: "QuilStudio").
  static std::vector<std::string> DefaultDataFolders(LANGID lang);
  const std::string& GetCdDrive() const { return m_sCdDrive; }
  bool IsCdArrival() const { return m_DeviceFlags.cdArrival; }
  bool IsDeviceChange() const { return m_DeviceFlags.deviceChange; }

  // Switches between the two shapes (caption button 12000's work).
  void SwitchShape();
  // Opens the drop-down of a menu-bar button (12009-12015) below it, with
  // the rules of that drop-down; returns when it closes.
  void OpenMenuBarDropDown(UINT id);
  // Whether a command's work exists in this build (the menus keep only those).
  static bool IsCommandAvailable(UINT id);
  // The library side of the window (null before creation).
  QMZ_MainFrame_ContentsWnd* GetContentsWnd() const { return m_pContents.get(); }

  // ---- playback (main_frame_play.cpp) ----
  // The play road (QMZ_PlayRoadHost).
  void SetPlayRoadPane(QMZ_PlayRoadPane* pane) override { m_pPlayPane = pane; }
  bool IsPlayerAvailable() override;
  void OnStop() override;
  void PlayMediaList(MediaItems& list, QMZ::Media::QMZ_Media* current) override;
  void SetNewMediaList(MediaItems& list, QMZ::Media::QMZ_Media* current) override;
  QMZ::Media::QMZ_Media* GetPlayingMedia() override;
  int GetPlayState() override;
  bool IsNowPlaying(const std::string& path) override;
  bool IsPlayFromTop() override { return m_bPlayFromTop; }
  void SetPlayFromTop(bool on) override { m_bPlayFromTop = on; }
  bool IsDevicePlay() override { return m_bDevicePlay; }
  void SetDevicePlay(bool on) override { m_bDevicePlay = on; }
  int GetLastTree() override { return m_nLastTree; }
  int GetFocusPane() override { return m_nFocusPane; }
  // What the player bar asks (QMZ_PlayerBarHost).
  void UpdatePlayButtons(int state) override;
  bool IsStoreViewActive() override;
  bool IsStoreLoggedIn() override { return m_bStoreLogin; }
  int GetEdition() override { return m_nEdition; }
  QMZ_PlayRoadPane* GetPlayRoadPane() override { return m_pPlayPane; }
  // The player bar, null when it could not be made.
  QMZ_PlayerWnd* GetPlayerWnd() const { return m_pPlayerWnd.get(); }
  void InvalidatePlayerBar();
  // The contents pane switched to the store view (1) or the library view (0).
  void SetPlayerStoreMode(int flag) {
    if (m_pPlayerWnd) m_pPlayerWnd->SyncPlayModeWithView(flag != 0);
  }
  // Plays one file of a connected player by its kind.
  void OpenDeviceFile(const char* path, int id);
  // The player commands this window carries out; true when id is one.
  bool OnPlayCommand(UINT id);
  static bool IsPlayCommand(UINT id);
  // The skinned buttons (main_frame_buttons.cpp). A button by control id:
  // caption 12000-12006, menu bar 12009-12015 (the edition's set), player
  // 12029-12033; nullptr for one not created.
  QMZ::Controls::QMZ_ButtonEx* GetSkinButton(UINT id);
  // The search scope: 1 artist, 2 title, 3 the third entry.
  int GetSearchScope() const { return m_nSearchScope; }
  // The drop-down index of a menu-bar button for the edition (12013 is index
  // 3 in the international edition, which has no 12012); -1 for none.
  static int MenuBarIndex(UINT id, int edition);
  // Whether a drop-down of the menu bar is open, and which.
  bool IsMenuMode() const { return m_bMenuMode; }
  int GetMenuBarIndex() const { return m_nMenuBarIndex; }
  // The help file in the program folder for the edition and interface
  // language: "BMS_Help(<language>).html", else "Brantel Media Studio.html";
  // "Quil Studio.html" in the Korean edition.
  static std::string HelpFilePath(int edition, LANGID lang);

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  BOOL OnCommand(WPARAM wp, LPARAM lp) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void PostNcDestroy() override {}

  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnDestroy();
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO* mmi);
  afx_msg void OnLButtonDown(UINT flags, CPoint p);
  afx_msg void OnLButtonUp(UINT flags, CPoint p);
  afx_msg void OnMouseMove(UINT flags, CPoint p);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint p);
  afx_msg void OnSysCommand(UINT id, LPARAM lp);
  afx_msg BOOL OnCopyData(CWnd* from, COPYDATASTRUCT* cds);
  afx_msg void OnInitMenuPopup(CMenu* menu, UINT index, BOOL sys);
  afx_msg void OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis);
  afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT dis);
  afx_msg LRESULT OnMenuChar(UINT ch, UINT flags, CMenu* menu);
  afx_msg BOOL OnDeviceChange(UINT event, DWORD_PTR data);
  afx_msg LRESULT OnQueryDeviceState(WPARAM, LPARAM);
  afx_msg LRESULT OnQueryDeviceModel(WPARAM, LPARAM);
  afx_msg LRESULT OnQueryZero(WPARAM, LPARAM);
  afx_msg LRESULT OnPaneFocus(WPARAM, LPARAM);
  afx_msg LRESULT OnSplitterMoved(WPARAM, LPARAM);
  afx_msg LRESULT OnTrayNotify(WPARAM, LPARAM);
  afx_msg LRESULT OnMainFrameMessage(WPARAM, LPARAM);
  afx_msg LRESULT OnQueryCancelAutoPlay(WPARAM, LPARAM);
  // Playback messages (main_frame_play.cpp).
  afx_msg LRESULT OnPlayError(WPARAM, LPARAM);
  afx_msg LRESULT OnPlayMedia(WPARAM, LPARAM);
  afx_msg LRESULT OnNowPlayingChanged(WPARAM, LPARAM);
  afx_msg LRESULT OnShowSelectedSong(WPARAM, LPARAM);
  afx_msg LRESULT OnSearch(WPARAM, LPARAM);
  afx_msg LRESULT OnScopeChanged(WPARAM, LPARAM);
  afx_msg LRESULT OnCdMedia(WPARAM, LPARAM);
  afx_msg LRESULT OnDeviceChanged(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  // Skin (main_frame_skin.cpp).
  bool LoadFrameBitmaps();
  void DrawFrame(HDC dc, int w, int h, bool fillers);
  void BuildBackground();
  void LoadShapes();
  void RebuildShapes();
  void ApplyShape();
  void LayoutPanes();
  void SizeMinMax(MINMAXINFO* mmi);
  // Buttons, scope box and menu bar (main_frame_buttons.cpp).
  void CreateCaptionButtons();
  void CreateMenuBarButtons();
  void CreatePlayerButtons();
  void CreateSearchScope();
  void UpdateSizeButtons();
  void MoveRightHandControls(int dx);
  void SetShapeTooltip();
  int MenuBarButtonAt(POINT screen) const;
  static LRESULT MenuBarMouseHook(int code, WPARAM wp, LPARAM lp);
  void Search();
  void OpenHelp();
  // Player commands go to the player bar; false while there is none.
  bool RoutePlayerCommand(UINT id);

  int m_nEdition = 1;
  bool m_bCreated = false;
  bool m_bMaximized = false;
  bool m_bFrameLoaded = false;
  bool m_bShapes = false;
  bool m_bDeviceShown = false;
  int m_nCompact = 0;
  int m_nSplitterDistance = 0;
  int m_nFocusPane = -1;
  int m_nLastTree = -1;
  std::string m_sCommandLine;
  std::string m_sCdDrive;
  // What the last device event was; the contents pane's folder view reads
  // and sets it too.
  QMZ_DeviceEventFlags m_DeviceFlags;
  std::unordered_map<UINT, int> m_CommandToMenu;

  CRect m_rcClient;
  CSize m_szDelta;
  QMZ_PaneLayout m_Layout;
  QMZ_ResizeZones m_Zones{};
  int m_nZone = -1;
  bool m_bDragging = false;
  CPoint m_ptDragFrom;
  CRect m_rcDragStart, m_rcDrag;
  QMZ_OutlineWnd m_Outline;

  // 0-2 top band, 3-5 frame top, 6-8 second row, 9 upper filler, 10 lower
  // filler, 11-13 bottom.
  std::array<QMZ::Controls::QMZ_MemBm, 14> m_Frame;
  HBITMAP m_hBackground = nullptr;
  CRgn m_Shape[2];
  bool m_bCorners = false;
  CRgn m_Corner[7];  // top-left, top-right, bottom-left, bottom-right 7x7, the 7x31 left and right pieces
  int m_nCornerWidth = 0;
  int m_nCornerHeight = 0;

  QMZ_FrameSplitBar m_Splitter;
  QMZ_SkinEdit m_SearchEdit;
  QMZ::Controls::QMZ_ComboBox m_SearchScope;
  int m_nSearchScope = 1;
  std::array<QMZ::Controls::QMZ_ButtonEx, 7> m_CaptionButtons;
  std::array<QMZ::Controls::QMZ_ButtonEx, 7> m_MenuBarButtons;  // by index 0-6 of the edition's set
  std::array<UINT, 7> m_MenuBarIds{};                          // 0 where none was created
  std::array<QMZ::Controls::QMZ_ButtonEx, 5> m_PlayerButtons;
  // Whether the player bar's engine runs: the player buttons are enabled then.
  bool m_bPlayerReady = false;
  int m_nMenuBarPrev = -1;
  int m_nMenuBarIndex = -1;
  bool m_bMenuMode = false;
  HHOOK m_hMenuHook = nullptr;
  // CD media coming and going, as volume notices (WM_DEVICECHANGE).
  std::unique_ptr<plat::cd::MediaMonitor> m_pCdMonitor;
  CFont m_Font;
  HICON m_hIcon = nullptr;
  // Players plugged and unplugged arrive as WM_DEVICECHANGE.
  std::unique_ptr<plat::device::Monitor> m_pDeviceMonitor;
  // The library panes.
  std::unique_ptr<QMZ_MainFrame_ContentsWnd> m_pContents;

  // Playback (main_frame_play.cpp).
  void CreatePlayerBar();
  void PlaySelection();
  void ShowPictures(const std::vector<std::string>& paths);
  std::unique_ptr<QMZ_PlayerWnd> m_pPlayerWnd;
  QMZ_PlayRoadPane* m_pPlayPane = nullptr;
  unsigned m_nLastPlayMediaId = 0;
  bool m_bPlayFromTop = false;
  bool m_bDevicePlay = false;
  bool m_bStoreLogin = false;
  std::string m_sNowPlayingCaption;
};

}  // namespace QMZ::Main
