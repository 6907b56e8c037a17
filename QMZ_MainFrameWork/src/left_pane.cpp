// The left pane of the contents pane.
#include "QMZ_LibraryMessages.h"
#include "window_class.h"
#include "QMZ_MainFrame_ContentsWnd.h"
#include "QMZ_TreeTabMenuWnd.h"

namespace QMZ::Main {
namespace {
constexpr char kLeftClass[] = "QMZ MainFramework Left Pane Class";
constexpr UINT kPlaylistPanelId = 2;
constexpr UINT kFolderPanelId = 1;
}  // namespace

BEGIN_MESSAGE_MAP(QMZ_TreeTabMenuWnd, CWnd)
  ON_WM_SIZE()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_NCHITTEST()
  ON_MESSAGE(WM_QMZ_PLAYLIST_SELECTED, &QMZ_TreeTabMenuWnd::OnPlaylistSelected)
  ON_MESSAGE(WM_QMZ_PLAYLIST_RECLICK, &QMZ_TreeTabMenuWnd::OnPlaylistSelected)
  ON_MESSAGE(WM_QMZ_DROP_ON_PLAYLIST, &QMZ_TreeTabMenuWnd::OnDropOnPlaylist)
  ON_MESSAGE(WM_QMZ_SHOW_FOLDER, &QMZ_TreeTabMenuWnd::OnShowFolder)
  ON_MESSAGE(WM_QMZ_FOLDER_RECLICK, &QMZ_TreeTabMenuWnd::OnFolderReclick)
  ON_NOTIFY(kSplitterNotifyCode, kLeftSplitterId, &QMZ_TreeTabMenuWnd::OnSplitterMoved)
END_MESSAGE_MAP()

QMZ_TreeTabMenuWnd::QMZ_TreeTabMenuWnd() = default;

QMZ_TreeTabMenuWnd::~QMZ_TreeTabMenuWnd() {
  // The window goes while this object is still whole, so messages sent during destruction still
  // reach this class's handlers.
  if (m_hWnd) DestroyWindow();
}

// The function-local static registers the class once per process. A failed registration is
// remembered too, so each later creation is refused.
BOOL QMZ_TreeTabMenuWnd::PreCreateWindow(CREATESTRUCT& cs) {
  static const bool registered = RegisterWindowClass(kLeftClass);
  if (!registered) return FALSE;
  cs.lpszClass = kLeftClass;
  return CWnd::PreCreateWindow(cs);
}

// Builds the playlist panel, then the folder panel, then the splitter, and stops at the first
// panel that fails while still returning TRUE. The window itself is the one part whose failure
// gives FALSE. m_pFolderPanel is set after the folder panel exists, so the handlers test that
// pointer rather than the member m_Folders.
BOOL QMZ_TreeTabMenuWnd::CreatePane(QMZ_MainFrame_ContentsWnd* contents, UINT id, int edition) {
  m_pContents = contents;
  if (!CreateEx(0, kLeftClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, contents->m_hWnd,
                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id))))
    return FALSE;
  // A panel that cannot be made leaves the pane without it.
  if (!m_Playlists.CreatePanel(this, kPlaylistPanelId, contents, edition)) return TRUE;
  if (!m_Folders.Create(this, kFolderPanelId, edition == 0)) return TRUE;
  m_pFolderPanel = &m_Folders;
  if (m_Splitter.Create(WS_CHILD | WS_VISIBLE, CRect(0, 257, 100, 263), this, kLeftSplitterId))
    m_Splitter.LoadSkinImages();
  return TRUE;
}

void QMZ_TreeTabMenuWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  if ((cx == 0 && cy == 0) || !m_Splitter.m_hWnd) return;
  // The folder panel lies on top, the 6-pixel splitter under it and the playlists below. With cy =
  // 600 the limit y is 472; a splitter at 257 keeps its place, the folder panel gets rows 0 to 257
  // and the playlists start at 263 with height 337.
  int y = cy - 128;
  m_Splitter.SetRange(132, y, 0);
  CRect s;
  m_Splitter.GetWindowRect(&s);
  ScreenToClient(&s);
  // The old position holds while it is above the limit. Shrinking to cy = 300 pulls the splitter
  // up to 172, and growing the pane again leaves it there.
  if (s.top < y) y = s.top;
  m_rcFolder = CRect(0, 0, cx, y);
  if (m_pFolderPanel && m_pFolderPanel->m_hWnd) m_pFolderPanel->MoveWindow(0, 0, cx, y, TRUE);
  if (m_Playlists.m_hWnd) m_Playlists.MoveWindow(0, y + 6, cx, cy - y - 6, TRUE);
  m_Splitter.MoveWindow(0, y, cx, 6, TRUE);
  Invalidate(FALSE);
}

// The two panels get opposite changes, so together they keep the same height: a delta of 10 gives
// the folder panel 10 rows and takes 10 from the playlists. m_rcFolder has to follow, since
// OnPaint uses it.
void QMZ_TreeTabMenuWnd::OnSplitterMoved(NMHDR* nm, LRESULT* result) {
  const int d = reinterpret_cast<QMZ_SPLITTER_NOTIFY*>(nm)->delta;
  m_rcFolder.bottom += d;
  if (m_pFolderPanel) QMZ_SplitterCtrl::ResizeHeight(m_pFolderPanel, d, 3);
  QMZ_SplitterCtrl::ResizeHeight(&m_Playlists, -d, 4);
  Invalidate(FALSE);
  *result = 0;
}

// Claiming the background as erased avoids a flash of colour under the children.
BOOL QMZ_TreeTabMenuWnd::OnEraseBkgnd(CDC*) { return TRUE; }
LRESULT QMZ_TreeTabMenuWnd::OnNcHitTest(CPoint) { return HTCLIENT; }

void QMZ_TreeTabMenuWnd::OnPaint() {
  CPaintDC dc(this);
  // The children cover the pane; the folder panel's place is white when
  // it could not be made.
  if (!m_pFolderPanel && !m_rcFolder.IsRectEmpty()) {
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc.GetSafeHdc(), &m_rcFolder, white);
    DeleteObject(white);
  }
}

// Serves a new selection and a second click on the same playlist alike; both messages are mapped
// here.
LRESULT QMZ_TreeTabMenuWnd::OnPlaylistSelected(WPARAM, LPARAM) {
  if (m_pContents) m_pContents->ShowSelectedPlaylist();
  return 0;
}

LRESULT QMZ_TreeTabMenuWnd::OnShowFolder(WPARAM, LPARAM) {
  if (m_pContents && m_pFolderPanel) m_pContents->ShowFolder(m_pFolderPanel->GetSelectedFolderPath(), FALSE);
  return 0;
}

LRESULT QMZ_TreeTabMenuWnd::OnFolderReclick(WPARAM wp, LPARAM) {
  if (!m_pContents || !m_pFolderPanel) return 0;
  // The message carries the clicked node. ShowFolder gets TRUE when it is also the selected one,
  // whereas OnShowFolder passes FALSE.
  const bool same = reinterpret_cast<HTREEITEM>(wp) == m_pFolderPanel->GetSelectedNode();
  m_pContents->ShowFolder(m_pFolderPanel->GetSelectedFolderPath(), same ? TRUE : FALSE);
  return 0;
}

LRESULT QMZ_TreeTabMenuWnd::OnDropOnPlaylist(WPARAM wp, LPARAM) {
  // The rows dragged are the list's selected rows.
  if (m_pContents) m_pContents->OnDropOnPlaylist(reinterpret_cast<HTREEITEM>(wp), m_pContents->GetSelectedKeys());
  return 0;
}

}  // namespace QMZ::Main
