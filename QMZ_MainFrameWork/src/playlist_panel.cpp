// The playlist panel.
#include "QMZ_Controls/QMZ_MessageBox.h"
#include "window_class.h"
#include "QMZ_LibraryMessages.h"
#include "QMZ_List_Dlg.h"
#include "QMZ_MainFrame_ContentsWnd.h"
#include "QMZ_MainMessages.h"
#include "QMZ_Skin/QMZ_SkinLoader.h"

namespace QMZ::Main {
namespace {

constexpr char kPanelClass[] = "QMZ MainFramework Playlist Panel Class";
constexpr UINT kTreeId = 1;

// Ties a button to its effect: id arrives in OnCommand when the button is clicked, and command is
// then posted to the main window. The vertical position is not kept here because it depends on the
// edition.
struct ButtonSpec {
  UINT id, bitmap, tooltip;
  int x;
  UINT command;
};
// The order matters: m_Buttons uses the same indexes, and EnableSendToPlayerButton relies on the
// player button being the last entry.
constexpr ButtonSpec kButtons[3] = {
    {12024, 21229, 1265, 3, 31005},
    {12025, 21203, 1266, 46, 32902},
    {12023, 21210, 1268, 89, 32800},
};

// Gives nullptr as soon as one level of the window chain is missing, so callers test the result
// before they send anything. Another nesting of the panes would make this return the wrong window.
CWnd* MainWindowOf(CWnd* panel) {
  // panel -> left pane -> contents pane -> main window
  CWnd* left = panel->GetParent();
  CWnd* contents = left ? left->GetParent() : nullptr;
  return contents ? contents->GetParent() : nullptr;
}

}  // namespace

BEGIN_MESSAGE_MAP(QMZ_PlaylistTreeCtrl, CTreeCtrl)
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void QMZ_PlaylistTreeCtrl::OnLButtonDown(UINT flags, CPoint p) {
  UINT where = 0;
  HTREEITEM hit = HitTest(p, &where);
  // Clicking the node that is already selected raises no TVN_SELCHANGED, so this message reports
  // it instead. The comparison has to come before the base class call, which may move the
  // selection to the clicked node.
  if (hit && hit == GetSelectedItem() && GetParent())
    GetParent()->PostMessage(WM_QMZ_PLAYLISTTREE_RECLICK, reinterpret_cast<WPARAM>(hit), 0);
  CTreeCtrl::OnLButtonDown(flags, p);
}

BEGIN_MESSAGE_MAP(QMZ_List_Dlg, CWnd)
  ON_WM_SIZE()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_NOTIFY(TVN_SELCHANGED, kTreeId, &QMZ_List_Dlg::OnSelChanged)
  ON_NOTIFY(TVN_BEGINLABELEDIT, kTreeId, &QMZ_List_Dlg::OnBeginLabelEdit)
  ON_NOTIFY(TVN_ENDLABELEDIT, kTreeId, &QMZ_List_Dlg::OnEndLabelEdit)
  ON_MESSAGE(WM_QMZ_PLAYLISTTREE_RECLICK, &QMZ_List_Dlg::OnTreeReclick)
  ON_MESSAGE(WM_QMZ_LIST_DROP_TREE, &QMZ_List_Dlg::OnDropTree)
END_MESSAGE_MAP()

QMZ_List_Dlg::QMZ_List_Dlg() = default;

// Destroys the window while the tree, buttons and other members still exist, since messages sent
// during destruction can still reach them.
QMZ_List_Dlg::~QMZ_List_Dlg() {
  if (m_hWnd) DestroyWindow();
}

// Returns FALSE only when the window class, the panel or the tree cannot be created. Missing
// bitmaps do not fail it: the backgrounds are then not painted, or a button is left out. parent
// must not be null.
BOOL QMZ_List_Dlg::CreatePanel(CWnd* parent, UINT id, QMZ_MainFrame_ContentsWnd* contents, int edition) {
  m_pContents = contents;
  // Stored before the window is created because OnSize can run during creation and reads the
  // edition.
  m_nEdition = edition;
  // Registration runs once per process and its result is kept, so a failed first attempt makes
  // every later CreatePanel fail too.
  static const bool registered = RegisterWindowClass(kPanelClass);
  if (!registered) return FALSE;
  if (!CreateEx(0, kPanelClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, parent->m_hWnd,
                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id))))
    return FALSE;
  if (!m_Tree.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_HSCROLL | WS_VSCROLL | TVS_EDITLABELS | TVS_SHOWSELALWAYS,
                     CRect(0, 0, 0, 0), this, kTreeId))
    return FALSE;
  QMZ::Skin::QMZ_SkinLoader loader;
  const UINT back_ids[3] = {21208, 21207, 21211};
  // A single background that fails to load clears this flag, and OnPaint then draws none of the
  // three.
  m_bLoaded = true;
  for (int i = 0; i < 3; ++i) {
    HBITMAP bm = nullptr;
    if (loader.GetBitmap(back_ids[i], bm) != S_OK || !m_Back[i].Create_DLL(bm)) m_bLoaded = false;
  }
  // Has to agree with the tree's top edge in OnSize: buttons at 34 go with a tree at 56, buttons
  // at 22 with a tree at 48.
  const int y = edition == 0 ? 34 : 22;
  for (int i = 0; i < 3; ++i) {
    const ButtonSpec& b = kButtons[i];
    // A button without its bitmap never gets a window, which is why the tooltip code and
    // EnableSendToPlayerButton check m_hWnd first.
    if (m_Buttons[i].SetBitmap_DLL(b.bitmap))
      m_Buttons[i].CreateButtonEx(b.id, b.x, y, this, QMZ::Controls::QMZ_ButtonEx::QMZ_BUTTONEX_5IMG_HOVER,
                                  QMZ::Controls::QMZ_Control::QMZ_IMG_HORZ);
    if (m_Buttons[i].m_hWnd)
      m_Buttons[i].SetTooltipText(QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(b.tooltip).c_str(), 1);
  }
  EnableSendToPlayerButton(FALSE);
  // Each image is 25 pixels wide, and magenta marks the transparent parts.
  if (m_Images.Create(21209, 25, 0, RGB(255, 0, 255))) m_Tree.SetImageList(&m_Images, TVSIL_NORMAL);
  m_Tree.SetItemHeight(20);
  return TRUE;
}

void QMZ_List_Dlg::EnableSendToPlayerButton(BOOL on) {
  if (m_Buttons[2].m_hWnd) m_Buttons[2].EnableWindow(on);
}

int QMZ_List_Dlg::CountSelectedNodes() const {
  int n = 0;
  for (HTREEITEM i = GetFirstSelectedNode(); i; i = GetNextSelectedNode(i)) ++n;
  return n;
}

// Looks at the top-level nodes only; a selected node deeper in the tree is not found. Together
// with GetNextSelectedNode it forms the loop that CountSelectedNodes runs.
HTREEITEM QMZ_List_Dlg::GetFirstSelectedNode() const {
  for (HTREEITEM n = m_Tree.GetRootItem(); n; n = m_Tree.GetNextSiblingItem(n))
    if (m_Tree.GetItemState(n, TVIS_SELECTED) & TVIS_SELECTED) return n;
  return nullptr;
}

// Starts after node, so passing the previous result continues the walk. A null node ends it at
// once.
HTREEITEM QMZ_List_Dlg::GetNextSelectedNode(HTREEITEM node) const {
  for (HTREEITEM n = node ? m_Tree.GetNextSiblingItem(node) : nullptr; n; n = m_Tree.GetNextSiblingItem(n))
    if (m_Tree.GetItemState(n, TVIS_SELECTED) & TVIS_SELECTED) return n;
  return nullptr;
}

void QMZ_List_Dlg::SetNodeImage(HTREEITEM node, int image) {
  if (node) m_Tree.SetItemImage(node, image, image);
}

// Matches by caption text, and the last match wins: with nodes A, B, A, the caption A gives the
// third node. An empty caption matches nothing.
HTREEITEM QMZ_List_Dlg::FindPlayingNode(const std::string& caption) const {
  HTREEITEM found = nullptr;
  if (caption.empty()) return nullptr;
  for (HTREEITEM n = m_Tree.GetRootItem(); n; n = m_Tree.GetNextSiblingItem(n))
    if (std::string(m_Tree.GetItemText(n)) == caption) found = n;
  return found;
}

void QMZ_List_Dlg::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  const int top = m_nEdition == 0 ? 56 : 48;
  // The tree may not exist yet when the first size message arrives. Its height is kept from going
  // negative: in edition 0 a panel 300 high gives 244, and one 40 high gives 0.
  if (m_Tree.m_hWnd) m_Tree.MoveWindow(0, top, cx, cy - top > 0 ? cy - top : 0, TRUE);
}

// Skips the erase so that the background does not flash before OnPaint draws over it.
BOOL QMZ_List_Dlg::OnEraseBkgnd(CDC*) { return FALSE; }

void QMZ_List_Dlg::OnPaint() {
  CPaintDC dc(this);
  if (!m_bLoaded) return;
  CRect c;
  GetClientRect(&c);
  HDC h = dc.GetSafeHdc();
  // The first picture is stretched across the full width, the second is centred over it with
  // magenta left out, and the third fills the strip below the first. A 200 pixel picture in a 300
  // pixel panel starts at x = 50.
  m_Back[0].Draw(h, 0, 0, c.Width(), m_Back[0].GetHeight(), SRCCOPY, COLORONCOLOR);
  m_Back[1].DrawTrans(h, (c.Width() - m_Back[1].GetWidth()) / 2, 0, m_Back[1].GetWidth(), m_Back[1].GetHeight(),
                      0xFF00FF);
  m_Back[2].Draw(h, 0, m_Back[0].GetHeight(), c.Width(), m_Back[2].GetHeight(), SRCCOPY, COLORONCOLOR);
}

// Translates a button id into its main window command, for example 12025 into 32902. The button
// counts as handled even if no main window is found; other ids go to the base class.
BOOL QMZ_List_Dlg::OnCommand(WPARAM wp, LPARAM lp) {
  const UINT id = LOWORD(wp);
  for (const ButtonSpec& b : kButtons) {
    if (b.id != id) continue;
    if (CWnd* main = MainWindowOf(this)) main->PostMessage(WM_COMMAND, b.command, 0);
    return TRUE;
  }
  return CWnd::OnCommand(wp, lp);
}

void QMZ_List_Dlg::OnSelChanged(NMHDR* nm, LRESULT* result) {
  *result = 0;
  const auto* tv = reinterpret_cast<const NMTREEVIEW*>(nm);
  // A selection that is only being cleared, as when the tree is emptied, has no new item and is
  // not reported.
  if (!tv->itemNew.hItem) return;
  if (m_pContents) m_hPlayingNode = FindPlayingNode(m_pContents->GetPlayingCaption());
  if (GetParent()) GetParent()->PostMessage(WM_QMZ_PLAYLIST_SELECTED, reinterpret_cast<WPARAM>(tv->itemNew.hItem), 0);
}

// Keeps the name from before the edit, because OnEndLabelEdit hands both the old and the new name
// to the contents pane.
void QMZ_List_Dlg::OnBeginLabelEdit(NMHDR* nm, LRESULT* result) {
  const auto* di = reinterpret_cast<const NMTVDISPINFO*>(nm);
  m_sStartName = std::string(m_Tree.GetItemText(di->item.hItem));
  *result = 0;
}

void QMZ_List_Dlg::OnEndLabelEdit(NMHDR* nm, LRESULT* result) {
  const auto* di = reinterpret_cast<const NMTVDISPINFO*>(nm);
  // The edit is always answered as rejected: a rename reaches the tree
  // through the rebuild.
  *result = FALSE;
  if (m_pContents) m_pContents->OnPlaylistRenamed(di->item.hItem, m_sStartName, di->item.pszText);
}

LRESULT QMZ_List_Dlg::OnTreeReclick(WPARAM wp, LPARAM lp) {
  if (GetParent()) GetParent()->PostMessage(WM_QMZ_PLAYLIST_RECLICK, wp, lp);
  return 0;
}

LRESULT QMZ_List_Dlg::OnDropTree(WPARAM wp, LPARAM lp) {
  if (GetParent()) GetParent()->PostMessage(WM_QMZ_DROP_ON_PLAYLIST, wp, lp);
  return 0;
}

BOOL QMZ_List_Dlg::PreTranslateMessage(MSG* msg) {
  // Enter, Esc and Delete skip the base class translation and go straight to the focused control,
  // so that a label being edited receives them.
  if (msg->message == WM_KEYDOWN && (msg->wParam == 13 || msg->wParam == 27 || msg->wParam == 46)) return FALSE;
  const bool inside = msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd);
  if (inside && (msg->message == WM_LBUTTONDOWN || msg->message == WM_RBUTTONDOWN)) {
    // Sent rather than posted, so the main window has dealt with the focus change before the click
    // itself is handled.
    if (CWnd* main = MainWindowOf(this)) main->SendMessage(WM_QMZ_PANE_FOCUS, 1, 0);
    if (msg->message == WM_RBUTTONDOWN && msg->hwnd == m_Tree.m_hWnd) {
      POINT at{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
      m_Tree.ClientToScreen(&at);
      ShowContextMenu(at);
      // Swallows the right click, so the tree does not start its own handling after the menu has
      // closed.
      return TRUE;
    }
  }
  return CWnd::PreTranslateMessage(msg);
}

// The point is converted to client coordinates for the hit test only; the menu needs it in screen
// coordinates. A click beside the nodes shows no menu.
void QMZ_List_Dlg::ShowContextMenu(POINT screen) {
  POINT p = screen;
  m_Tree.ScreenToClient(&p);
  HTREEITEM hit = m_Tree.HitTest(CPoint(p), nullptr);
  if (!hit) return;
  // Selects the node under the pointer first, so that the chosen command applies to the node the
  // user clicked.
  m_Tree.SelectItem(hit);
  HMENU menu = LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(133));
  if (!menu) return;
  if (HMENU sub = GetSubMenu(menu, 0)) {
    EnableMenuItem(sub, 32800, MF_BYCOMMAND | MF_GRAYED);  // no player is connected
    CWnd* main = MainWindowOf(this);
    TrackPopupMenu(sub, TPM_LEFTBUTTON, screen.x, screen.y, 0, main ? main->m_hWnd : m_hWnd, nullptr);
  }
  // A menu shown this way belongs to no window, so it must be destroyed here; the submenu goes
  // with it.
  DestroyMenu(menu);
}

}  // namespace QMZ::Main
