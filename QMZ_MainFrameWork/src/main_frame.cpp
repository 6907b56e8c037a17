// The main window: creation, teardown, commands and messages.
#include <cstdlib>
#include <cstring>

#include "QMZ_Controls/QMZ_MessageBox.h"
#include "window_class.h"
#include "QMZ_Library/QMZ_Ini.h"
#include "QMZ_MainFrame.h"
#include "QMZ_MainFrame_ContentsWnd.h"
#include "QMZ_ShellHelpers.h"
#include "QMZ_TREEDLG.h"
#include "QMZ_TreeTabMenuWnd.h"
#include "QMZ_MenuRules.h"
#include "QMZ_UserLastInfo.h"
#include "XPMenu.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/resource.h"

namespace QMZ::Main {
namespace {

UINT g_MainFrameMessage = RegisterWindowMessage(kMainFrameMessage);
UINT g_QueryCancelAutoPlay = RegisterWindowMessage(kQueryCancelAutoPlay);

// Commands of the window itself whose work this build has.
constexpr UINT kOwnCommands[] = {12000, 12001, 12002, 12003, 12004, 12005, 12006,
                                 30200, 31009, 32115, 32701, 32950};

// A disc put in or taken out (wParam the drive letter, lParam 1 when in),
// posted by the CD layer's watch and turned into a volume notice.
constexpr UINT WM_QMZ_CD_MEDIA = WM_APP + 0x14;

std::string ResString(UINT id) { return QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(id); }

}  // namespace

BEGIN_MESSAGE_MAP(QMZ_MainFrame, CWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_WM_GETMINMAXINFO()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_SYSCOMMAND()
  ON_WM_COPYDATA()
  ON_WM_INITMENUPOPUP()
  ON_WM_MEASUREITEM()
  ON_WM_DRAWITEM()
  ON_WM_MENUCHAR()
  ON_WM_DEVICECHANGE()
  ON_MESSAGE(WM_QMZ_QUERY_DEVICESTATE, &QMZ_MainFrame::OnQueryDeviceState)
  ON_MESSAGE(WM_QMZ_QUERY_DEVICEMODEL, &QMZ_MainFrame::OnQueryDeviceModel)
  ON_MESSAGE(WM_QMZ_QUERY_DEVICEVIDEO, &QMZ_MainFrame::OnQueryZero)
  ON_MESSAGE(WM_QMZ_QUERY_DEVICEVIDEOIDX, &QMZ_MainFrame::OnQueryZero)
  ON_MESSAGE(WM_QMZ_GET_VIDEO_CONVERTER, &QMZ_MainFrame::OnQueryZero)
  ON_MESSAGE(WM_QMZ_PANE_FOCUS, &QMZ_MainFrame::OnPaneFocus)
  ON_MESSAGE(WM_QMZ_SPLITTER_MOVED, &QMZ_MainFrame::OnSplitterMoved)
  ON_MESSAGE(WM_QMZ_TRAY_NOTIFY, &QMZ_MainFrame::OnTrayNotify)
  ON_REGISTERED_MESSAGE(g_MainFrameMessage, &QMZ_MainFrame::OnMainFrameMessage)
  ON_REGISTERED_MESSAGE(g_QueryCancelAutoPlay, &QMZ_MainFrame::OnQueryCancelAutoPlay)
  // Playback.
  ON_MESSAGE(WM_QMZ_PLAY_ERROR, &QMZ_MainFrame::OnPlayError)
  ON_MESSAGE(WM_QMZ_PLAY_MEDIA, &QMZ_MainFrame::OnPlayMedia)
  ON_MESSAGE(WM_QMZ_NOWPLAYING_CHANGED, &QMZ_MainFrame::OnNowPlayingChanged)
  ON_MESSAGE(WM_QMZ_SHOW_SELECTED_SONG, &QMZ_MainFrame::OnShowSelectedSong)
  ON_MESSAGE(WM_QMZ_SEARCH, &QMZ_MainFrame::OnSearch)
  ON_MESSAGE(QMZ::Controls::WM_QMZ_COMBO_SELCHANGE, &QMZ_MainFrame::OnScopeChanged)
  ON_MESSAGE(WM_QMZ_CD_MEDIA, &QMZ_MainFrame::OnCdMedia)
  ON_MESSAGE(WM_QMZ_DEVICE_CHANGED, &QMZ_MainFrame::OnDeviceChanged)
END_MESSAGE_MAP()

QMZ_MainFrame::QMZ_MainFrame() = default;

QMZ_MainFrame::~QMZ_MainFrame() {
  if (m_hWnd) DestroyWindow();
  if (m_hBackground) DeleteObject(m_hBackground);
}

bool QMZ_MainFrame::IsCommandAvailable(UINT id) {
  for (UINT own : kOwnCommands)
    if (own == id) return true;
  return IsPlayCommand(id) || QMZ_MainFrame_ContentsWnd::IsPaneCommand(id);
}

BOOL QMZ_MainFrame::CreateMainWindow(int edition) {
  m_nEdition = edition;
  static const bool registered = RegisterWindowClass(kMainWindowClass, false);
  if (!registered) return FALSE;
  return CreateEx(0, kMainWindowClass, "MainFramework", WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                  0, 0, 0, 0, nullptr, nullptr);
}

BOOL QMZ_MainFrame::PreCreateWindow(CREATESTRUCT& cs) {
  cs.lpszClass = kMainWindowClass;
  return CWnd::PreCreateWindow(cs);
}

int QMZ_MainFrame::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  SetForegroundWindow();
  // The edition: the application's, unless the test section of the
  // last-state file overrides it.
  {
    QMZ_UserLastInfo info;
    if (info.nMODE != 0) m_nEdition = info.nENG == 1 ? 1 : 0;
  }
  SetWindowText(m_nEdition == 0 ? "Quil Studio" : "Brantel Media Studio");
  ModifyStyle(WS_OVERLAPPEDWINDOW, WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  m_Splitter.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, m_hWnd, reinterpret_cast<HMENU>(4545));
  m_Splitter.EnableWindow(FALSE);

  // The menu bar's drop-downs are loaded as they open (main_frame_buttons.cpp).
  m_CommandToMenu = MakeCommandToMenuMap();
  XPMenu::EnableForWindow(m_hWnd, true);

  LOGFONT lf{};
  lf.lfHeight = -12;  // 9 points
  lf.lfCharSet = DEFAULT_CHARSET;
  ResString(1240).substr(0, 31).copy(lf.lfFaceName, sizeof lf.lfFaceName - 1);
  m_Font.CreateFontIndirect(&lf);

  MoveWindow(0, 0, kMinWidth, kMinHeight, FALSE);
  CenterWindow();
  CreateCaptionButtons();
  CreateMenuBarButtons();
  LoadShapes();
  m_nCompact = 0;
  SetShapeTooltip();
  if (m_bShapes) {
    CRgn copy;
    copy.CreateRectRgn(0, 0, 0, 0);
    copy.CopyRgn(m_Shape[0]);
    SetWindowRgn(static_cast<HRGN>(copy.Detach()), FALSE);
  }
  m_bFrameLoaded = LoadFrameBitmaps();

  // ==== The children of the window, in the order of creation ====
  // (the player bar, the device pane and the contents pane attach here)
  CreatePlayerButtons();
  // The player bar at the top, between the menu band's ends.
  CreatePlayerBar();
  m_bPlayerReady = IsPlayerAvailable();
  CreateSearchScope();
  m_SearchEdit.CreateSkinEdit(797, 48, this, 20503, 1601);
  // ==== end of the children ====

  // The default data folders of the interface language.
  {
    LANGID lang = QMZ::Util::GetUserDefaultLangID();
    QMZ_UserLastInfo info;
    if (info.nMODE != 0) lang = static_cast<LANGID>(info.nLANGID);
    for (const std::string& folder : DefaultDataFolders(lang))
      if (!plat::DirectoryExists(folder)) CreateFolderPath(folder);
  }

  GetClientRect(&m_rcClient);
  m_Zones = MakeResizeZones(m_rcClient.Width(), m_rcClient.Height());
  // The library panes: a failing contents pane fails the window.
  m_pContents = std::make_unique<QMZ_MainFrame_ContentsWnd>();
  if (!m_pContents->CreatePane(this, CRect(0, 0, 0, 0), m_nEdition)) return -1;
  // The play road between the contents pane and the player bar.
  m_pContents->SetPlayRoadHost(this);
  m_pContents->SetDeviceEventFlags(&m_DeviceFlags);
  SetPlayRoadPane(m_pContents.get());
  LayoutPanes();
  m_pContents->RestoreLastView();
  RebuildShapes();
  // Players come and go as device notices from the device layer's watch,
  // discs as volume notices from the CD layer's.
  HWND self = m_hWnd;
  m_pDeviceMonitor = plat::device::TheBackend().Watch([self](plat::device::Change c) {
    ::PostMessage(self, WM_DEVICECHANGE,
                c == plat::device::Change::Arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE, 0);
  });
  m_pCdMonitor = plat::cd::TheBackend().WatchMedia([self](char letter, bool present) {
    ::PostMessage(self, WM_QMZ_CD_MEDIA, static_cast<WPARAM>(static_cast<unsigned char>(letter)), present ? 1 : 0);
  });
  m_bCreated = true;
  // Without a running playback engine the player buttons stay disabled.
  if (!m_bPlayerReady)
    for (auto& b : m_PlayerButtons)
      if (b.m_hWnd) b.EnableWindow(FALSE);
  CRect placed;
  GetWindowRect(&placed);
  plat::LogF(plat::LogLevel::Info, "main", "main window created at %d,%d %dx%d", placed.left, placed.top,
             placed.Width(), placed.Height());
  return 0;
}

void QMZ_MainFrame::OnDestroy() {
  m_pDeviceMonitor.reset();
  if (m_pContents && m_pContents->m_hWnd) {
    m_pContents->SaveLastView();
    m_pContents->DestroyWindow();
  }
  // The player bar's notices after this find no pane.
  SetPlayRoadPane(nullptr);
  m_pCdMonitor.reset();
  CWnd::OnDestroy();
  // The player bar hears its own WM_DESTROY after this window (it keeps its
  // volume then); the object goes with this one.
  if (m_hBackground) {
    DeleteObject(m_hBackground);
    m_hBackground = nullptr;
  }
  for (CRgn& r : m_Shape) r.DeleteObject();
  if (m_Outline.m_hWnd) m_Outline.DestroyWindow();
  if (AfxGetApp() && AfxGetApp()->m_pMainWnd == this) PostQuitMessage(0);
}

BOOL QMZ_MainFrame::PreTranslateMessage(MSG* msg) {
  QMZ_SkinEdit::UpdateDeleteMark(msg);
  return CWnd::PreTranslateMessage(msg);
}

void QMZ_MainFrame::SwitchShape() {
  if (m_bMaximized) return;
  m_nCompact = m_nCompact ? 0 : 1;
  ApplyShape();
  SetShapeTooltip();
}

BOOL QMZ_MainFrame::OnCommand(WPARAM wp, LPARAM lp) {
  const UINT id = LOWORD(wp);
  switch (id) {
    case 12000: SwitchShape(); return TRUE;
    case 12002:
      m_bMaximized = false;
      ShowWindow(SW_MINIMIZE);
      return TRUE;
    case 12003:
      m_bMaximized = true;
      SetWindowRgn(nullptr, FALSE);
      ShowWindow(SW_MAXIMIZE);
      return TRUE;
    case 12005:
      m_bMaximized = false;
      ShowWindow(SW_RESTORE);
      return TRUE;
    case 12004: case 31009: case 32115:
      SendMessage(WM_CLOSE);
      return TRUE;
    case 30200: PostMessage(WM_COMMAND, 12000); return TRUE;
    case 32950: ShowWindow(SW_RESTORE); return TRUE;
    case 12001: case 32701: OpenHelp(); return TRUE;
    case 12006: Search(); return TRUE;
    case 12029: case 12030: case 12031: case 12032: case 12033:
    case 32301: case 32302: case 32303: case 32304: case 32306:
      RoutePlayerCommand(id);
      return TRUE;
    default: break;
  }
  if (m_pContents && m_pContents->m_hWnd && m_pContents->OnPaneCommand(id, m_nFocusPane)) return TRUE;
  if (OnPlayCommand(id)) return TRUE;
  if (id >= 12009 && id <= 12015) {
    OpenMenuBarDropDown(id);
    return TRUE;
  }
  if (id >= 33004 && id <= 33010) {
    // The menu-bar keys open the drop-down of their button in the full shape.
    if (!m_nCompact) OpenMenuBarDropDown(12009 + (id - 33004));
    return TRUE;
  }
  return CWnd::OnCommand(wp, lp);
}

BOOL QMZ_MainFrame::OnCopyData(CWnd*, COPYDATASTRUCT* cds) {
  if (!cds || cds->dwData != kCopyDataCommandLine || cds->cbData > kMaxCommandLine) return FALSE;
  const char* p = static_cast<const char*>(cds->lpData);
  m_sCommandLine.assign(p ? p : "", p ? cds->cbData : 0);
  if (auto nul = m_sCommandLine.find('\0'); nul != std::string::npos) m_sCommandLine.resize(nul);
  plat::LogF(plat::LogLevel::Info, "main", "command line from a second start: %s", m_sCommandLine.c_str());
  // "/PlayCD" (exactly) opens the audio CD's view: the folder panel selects
  // the drive with an audio CD.
  if (IsPlayCdCommandLine(m_sCommandLine) && m_pContents && m_pContents->m_hWnd) {
    m_pContents->ShowView(1);
    m_pContents->PostMessage(WM_QMZ_FOOTER_OPENCD);
  }
  return TRUE;
}

void QMZ_MainFrame::OnInitMenuPopup(CMenu* menu, UINT, BOOL sys) {
  if (!menu || sys) return;
  XPMenu::PrepareMenu(m_hWnd, menu->m_hMenu, XPMenu::IsEnabledForWindow(m_hWnd), false);
}

void QMZ_MainFrame::OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis) {
  if (mis && mis->CtlType == ODT_MENU) {
    XPMenu::MeasureItem(mis);
    return;
  }
  (void)id;
  Default();
}

void QMZ_MainFrame::OnDrawItem(int id, LPDRAWITEMSTRUCT dis) {
  if (dis && dis->CtlType == ODT_MENU && XPMenu::DrawItem(dis, m_hWnd)) return;
  (void)id;
  Default();
}

LRESULT QMZ_MainFrame::OnMenuChar(UINT ch, UINT flags, CMenu* menu) {
  if (menu && XPMenu::HasOwnerDrawItems(menu->m_hMenu)) return XPMenu::MenuChar(menu->m_hMenu, ch, flags);
  return Default();
}

std::vector<std::string> QMZ_MainFrame::DrivesOfNotice(const DEV_BROADCAST_HDR* notice) {
  std::vector<std::string> drives;
  if (!notice || notice->dbch_devicetype != DBT_DEVTYP_VOLUME) return drives;
  const auto* vol = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(notice);
  for (int bit = 0; bit < 26; ++bit)
    if (vol->dbcv_unitmask & (1u << bit)) drives.push_back(std::string(1, static_cast<char>('A' + bit)) + ":");
  return drives;
}

BOOL QMZ_MainFrame::OnDeviceChange(UINT event, DWORD_PTR data) {
  // Each drive of a notice is taken on its own (a mask of several drives
  // is not drive A).
  m_DeviceFlags.cdArrival = false;
  const auto* hdr = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
  const bool media = hdr && hdr->dbch_devicetype == DBT_DEVTYP_VOLUME &&
                     (reinterpret_cast<const DEV_BROADCAST_VOLUME*>(data)->dbcv_flags & DBTF_MEDIA);
  const std::vector<std::string> drives = media ? DrivesOfNotice(hdr) : std::vector<std::string>{};
  if (event == DBT_DEVICEARRIVAL || event == DBT_DEVICEREMOVECOMPLETE) {
    if (!drives.empty()) {
      for (const std::string& drive : drives) {
        plat::LogF(plat::LogLevel::Info, "main", "media %s in %s", event == DBT_DEVICEARRIVAL ? "arrived" : "left",
                   drive.c_str());
        m_sCdDrive = event == DBT_DEVICEARRIVAL ? drive : std::string();
      }
      m_DeviceFlags.cdArrival = true;
      m_DeviceFlags.deviceChange = false;
      if (event == DBT_DEVICEARRIVAL) {
        SetForegroundWindow();
        // The folder tree lists the disc anew, then selects the audio CD.
        if (m_pContents && m_pContents->m_hWnd) {
          m_pContents->ShowView(1);
          if (QMZ_TREEDLG* folders = m_pContents->GetTreeTabMenuWnd().GetFolderPanel()) folders->FillFolderTree();
          m_pContents->PostMessage(WM_QMZ_FOOTER_OPENCD);
        }
      } else {
        PostMessage(WM_QMZ_DEVICE_CHANGED, DBT_DEVICEREMOVECOMPLETE, 2);
      }
    } else {
      m_sCdDrive.clear();
      m_DeviceFlags.deviceChange = true;
      PostMessage(WM_QMZ_DEVICE_CHANGED, event, 2);
    }
  } else {
    m_DeviceFlags.deviceChange = true;
  }
  return TRUE;
}

LRESULT QMZ_MainFrame::OnDeviceChanged(WPARAM, LPARAM) {
  // The folder tree is listed anew (a disc or a volume came or went) and the
  // view the user had comes back. No player pane reports a change.
  ShowWindow(m_bMaximized ? SW_MAXIMIZE : SW_RESTORE);
  if (!m_pContents || !m_pContents->m_hWnd) return 0;
  QMZ_TREEDLG* folders = m_pContents->GetTreeTabMenuWnd().GetFolderPanel();
  if (folders) folders->GetTree().ShowWindow(SW_HIDE);
  if (m_pContents->IsLibraryViewShown()) {
    m_pContents->SaveLastView();
    if (folders) folders->FillFolderTree();
    m_pContents->RestoreLastView();
  }
  if (folders) folders->GetTree().ShowWindow(SW_SHOW);
  return 0;
}

LRESULT QMZ_MainFrame::OnCdMedia(WPARAM wp, LPARAM lp) {
  const char letter = static_cast<char>(wp);
  if (letter < 'A' || letter > 'Z') return 0;
  DEV_BROADCAST_VOLUME vol{sizeof(DEV_BROADCAST_VOLUME), DBT_DEVTYP_VOLUME, 0, 1u << (letter - 'A'), DBTF_MEDIA};
  SendMessage(WM_DEVICECHANGE, lp ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&vol));
  return 0;
}

std::vector<std::string> QMZ_MainFrame::DefaultDataFolders(LANGID lang) {
  const char* product = lang == 1042 ? "QuilStudio" : "BrantelMediaStudio";
  return {plat::Join(plat::UserFolder("XDG_MUSIC_DIR", "Music"), product),
          plat::Join(plat::UserFolder("XDG_VIDEOS_DIR", "Videos"), product),
          plat::Join(plat::UserFolder("XDG_PICTURES_DIR", "Pictures"), product)};
}

LRESULT QMZ_MainFrame::OnQueryDeviceState(WPARAM, LPARAM) { return 1; }  // no player connected
LRESULT QMZ_MainFrame::OnQueryDeviceModel(WPARAM, LPARAM) { return -1; }
LRESULT QMZ_MainFrame::OnQueryZero(WPARAM, LPARAM) { return 0; }

LRESULT QMZ_MainFrame::OnPaneFocus(WPARAM wp, LPARAM) {
  m_nFocusPane = static_cast<int>(wp);
  if (wp == 0 || wp == 1) m_nLastTree = static_cast<int>(wp);
  return 0;
}

LRESULT QMZ_MainFrame::OnSplitterMoved(WPARAM, LPARAM lp) {
  m_nSplitterDistance = m_rcClient.right - static_cast<int>(lp);
  LayoutPanes();
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  return 0;
}

LRESULT QMZ_MainFrame::OnTrayNotify(WPARAM, LPARAM lp) {
  if (lp == WM_LBUTTONDBLCLK) ShowWindow(SW_RESTORE);
  return 0;
}

LRESULT QMZ_MainFrame::OnMainFrameMessage(WPARAM wp, LPARAM lp) {
  if (wp != kMainFrameMessageGetHandle) return Default();
  // Only a window of this thread can hand a variable of its own.
  if (lp && InSendMessage() == FALSE) *reinterpret_cast<HWND*>(lp) = m_hWnd;
  return 0;
}

LRESULT QMZ_MainFrame::OnQueryCancelAutoPlay(WPARAM, LPARAM) { return 1; }

}  // namespace QMZ::Main
