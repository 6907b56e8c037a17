/*
 * Builds the folder pane: a directory tree under skin bands that carry a refresh button. A
 * selection change stores the node's path in m_sSelectedPath and then posts a notice to the
 * parent, so the path is ready when the notice is handled. SetPendingOperation remembers what
 * waits to be pasted, and RunShellOperation carries out a file operation and reloads the tree
 * branches it touched. The remaining methods translate between nodes and text: they join captions
 * from the root down, or walk a list of captions back to a node and select it.
 */
#include <algorithm>

#include "QMZ_CdFacts.h"
#include "window_class.h"
#include "QMZ_FolderOperation.h"
#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_Skin/QMZ_SkinLoader.h"
#include "QMZ_TREEDLG.h"
#include "plat/file.h"
#include "plat/gdi.h"
#include "plat/shell_folder.h"

namespace QMZ::Main {

namespace {

constexpr char kPanelClass[] = "QMZ Folder Panel Class";
constexpr UINT kTreeId = 2;
constexpr UINT kBitmapTopBand = 21230, kBitmapTopCentre = 21231, kBitmapSecondBand = 21206;
constexpr UINT kBitmapTopBandKorean = 21215;
constexpr UINT kBitmapRefresh = 21205;
constexpr UINT kTooltipRefresh = 1267;
constexpr UINT kMenuResource = 133;
constexpr int kFolderSubMenu = 5;

// A null or unreadable bitmap gives 0 x 0, which Stretch takes as a reason to draw nothing.
SIZE BitmapSize(HBITMAP bm) {
  BITMAP info{};
  if (!bm || !GetObject(bm, sizeof info, &info)) return SIZE{0, 0};
  return SIZE{info.bmWidth, info.bmHeight};
}

void Stretch(HDC dc, HBITMAP bm, int x, int y, int w, int h) {
  const SIZE s = BitmapSize(bm);
  if (s.cx <= 0 || s.cy <= 0 || w <= 0 || h <= 0) return;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bm);
  StretchBlt(dc, x, y, w, h, mem, 0, 0, s.cx, s.cy, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

// Text equality ignoring ASCII case, as the node search compares.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The search starts at the second character, so "Floppy (A:)" contains "(A:)" but a text that is
// just "(A:)" does not.
bool ContainsAfterFirst(const std::string& text, const std::string& part) {
  return text.size() > 1 && text.find(part, 1) != std::string::npos;
}

}  // namespace

BEGIN_MESSAGE_MAP(QMZ_TREEDLG, CWnd)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_BN_CLICKED(IDC_FOLDER_REFRESH_BUTTON, &QMZ_TREEDLG::OnRefresh)
  ON_NOTIFY(TVN_SELCHANGED, kTreeId, &QMZ_TREEDLG::OnSelChanged)
  ON_MESSAGE(WM_QMZ_TREE_RECLICK, &QMZ_TREEDLG::OnTreeReclick)
  ON_MESSAGE(WM_QMZ_FOLDERTREE_SELECT, &QMZ_TREEDLG::OnFolderTreeSelect)
END_MESSAGE_MAP()

QMZ_TREEDLG::QMZ_TREEDLG() = default;

QMZ_TREEDLG::~QMZ_TREEDLG() {
  // The window goes first, while the bitmaps its paint handler uses still exist and messages still
  // reach this class.
  if (GetSafeHwnd()) DestroyWindow();
  for (HBITMAP bm : {m_hTopBand, m_hTopCentre, m_hSecondBand})
    if (bm) DeleteObject(bm);
}

BOOL QMZ_TREEDLG::Create(CWnd* parent, UINT id, bool korean) {
  static const bool registered = RegisterWindowClass(kPanelClass);
  if (!registered || !parent) return FALSE;
  // WM_CREATE is handled inside CreateEx, and OnCreate picks bitmaps and the button position by
  // this flag, so it must be set before that call.
  m_bKorean = korean;
  return CreateEx(0, kPanelClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, parent->GetSafeHwnd(),
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)));
}

// Returning -1 makes the window creation fail. Bitmaps loaded before a failure stay in their
// members and are deleted by the destructor.
int QMZ_TREEDLG::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  constexpr DWORD kTreeStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_HSCROLL | WS_VSCROLL | TVS_HASBUTTONS |
                               TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
  if (!m_Tree.Create(kTreeStyle, CRect(0, 0, 0, 0), this, kTreeId)) return -1;
  QMZ::Skin::QMZ_SkinLoader skin;
  const bool top = skin.GetBitmap(m_bKorean ? kBitmapTopBandKorean : kBitmapTopBand, m_hTopBand) == S_OK;
  // The Korean layout has no centre image: the skin is not asked for one, m_hTopCentre stays as it
  // was, and this still counts as success.
  const bool centre = m_bKorean || skin.GetBitmap(kBitmapTopCentre, m_hTopCentre) == S_OK;
  const bool second = skin.GetBitmap(kBitmapSecondBand, m_hSecondBand) == S_OK;
  if (!top || !centre || !second) return -1;
  m_bBitmapsLoaded = 1;
  if (!m_RefreshButton.SetBitmap_DLL(kBitmapRefresh) ||
      !m_RefreshButton.CreateButtonEx(IDC_FOLDER_REFRESH_BUTTON, 6, m_bKorean ? 7 : 27, this,
                                      QMZ::Controls::QMZ_ButtonEx::QMZ_BUTTONEX_5IMG_HOVER,
                                      QMZ::Controls::QMZ_Control::QMZ_IMG_HORZ))
    return -1;
  m_RefreshButton.SetTooltipText(QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(kTooltipRefresh).c_str(), 1);
  FillFolderTree();
  m_Tree.AttachSystemImageList();
  return 0;
}

void QMZ_TREEDLG::FillFolderTree() {
  m_Tree.SetItemHeight(20);
  m_Tree.FillFromDesktop(nullptr, 0);
  if (HTREEITEM top = m_Tree.GetRootItem()) m_Tree.Expand(top, TVE_EXPAND);
}

void QMZ_TREEDLG::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  // The tree starts below the header, whose height depends on the layout. A pane 40 pixels high
  // with the 51-pixel header gives the tree height 0, not -11.
  const int top = m_bKorean ? 31 : 51;
  if (m_Tree.GetSafeHwnd()) m_Tree.MoveWindow(0, top, cx, std::max(0, cy - top));
}

BOOL QMZ_TREEDLG::OnEraseBkgnd(CDC*) { return FALSE; }

// The top band keeps its own height and is stretched to the pane's width, and the second band lies
// directly beneath it. The tree is a child window and WS_CLIPCHILDREN keeps this painting off it.
void QMZ_TREEDLG::OnPaint() {
  CPaintDC dc(this);
  if (!m_bBitmapsLoaded) return;
  CRect c;
  GetClientRect(&c);
  HDC h = dc.GetSafeHdc();
  const SIZE top = BitmapSize(m_hTopBand);
  Stretch(h, m_hTopBand, 0, 0, c.Width(), top.cy);
  if (!m_bKorean && m_hTopCentre) {
    const SIZE centre = BitmapSize(m_hTopCentre);
    HDC mem = CreateCompatibleDC(h);
    HGDIOBJ old = SelectObject(mem, m_hTopCentre);
    // Magenta pixels are left out, so the band shows through. The image is centred on the band: 80
    // pixels wide in a pane of 200, it starts at x = 60.
    TransparentBlt(h, (c.Width() - centre.cx) / 2, (top.cy - centre.cy) / 2, centre.cx, centre.cy, mem, 0, 0,
                   centre.cx, centre.cy, RGB(0xFF, 0x00, 0xFF));
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  const SIZE second = BitmapSize(m_hSecondBand);
  Stretch(h, m_hSecondBand, 0, top.cy, c.Width(), second.cy);
}

void QMZ_TREEDLG::OnRefresh() {
  if (HTREEITEM node = m_Tree.GetSelectedItem()) m_Tree.RefreshItem(node, true);
}

std::string QMZ_TREEDLG::PathOfNode(HTREEITEM node) const {
  // A CD drive's own node stands for its drive-table root, disc or not.
  if (const char letter = m_Tree.GetNodeCdLetter(node)) return CdDriveRoot(letter);
  return m_Tree.GetNodePath(node);
}

// Turns the bare root of a CD drive into the path where its files can be listed; other paths, and
// those longer than three characters, come back unchanged. It looks through the children of the
// shell's computer folder for the one with the same drive letter. The result is empty when the
// shell calls fail or no child matches, so callers must expect an empty string.
std::string QMZ_TREEDLG::GetFolderListingPath(const std::string& path) {
  const char letter = CdDriveLetterOf(path);
  if (!letter || path.size() > 3) return path;
  LPITEMIDLIST drives = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives))) return {};
  IShellFolder* desktop = nullptr;
  IShellFolder* computer = nullptr;
  std::string mount;
  if (SUCCEEDED(SHGetDesktopFolder(&desktop)) && SUCCEEDED(desktop->BindToObject(drives, nullptr, &computer))) {
    IEnumIDList* items = nullptr;
    if (SUCCEEDED(computer->EnumObjects(nullptr, SHCONTF_FOLDERS, &items)) && items) {
      LPITEMIDLIST child = nullptr;
      ULONG got = 0;
      // The loop ends at the first matching child that has a path; a match with an empty path does
      // not stop it. Next hands over each child list and ILCombine makes a new one, so both are
      // freed on every pass.
      while (mount.empty() && items->Next(1, &child, &got) == S_OK && got == 1) {
        LPITEMIDLIST full = ILCombine(drives, child);
        if (plat::CdLetterFromIDList(full) == letter) mount = plat::PathFromIDList(full);
        ILFree(full);
        ILFree(child);
      }
      items->Release();
    }
    computer->Release();
  }
  if (desktop) desktop->Release();
  ILFree(drives);
  return mount;
}

// The message is sent, not posted, so the main window has dealt with it before the caller goes on.
// The pane never sends it to itself.
void QMZ_TREEDLG::NotifyPaneFocus() {
  if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd() && main != this)
    main->SendMessage(WM_QMZ_PANE_FOCUS, 0, 0);
}

void QMZ_TREEDLG::OnSelChanged(NMHDR* nm, LRESULT* result) {
  auto* tv = reinterpret_cast<NMTREEVIEW*>(nm);
  NotifyPaneFocus();
  // The path is set before the posted notice is read.
  m_sSelectedPath = PathOfNode(tv->itemNew.hItem);
  if (!m_bRenameRefresh)
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_QMZ_SHOW_FOLDER, 0, 0);
  *result = 0;
}

// Passes both parameters on by post, so the tree's own message handling finishes before the parent
// acts.
LRESULT QMZ_TREEDLG::OnTreeReclick(WPARAM wp, LPARAM lp) {
  if (CWnd* parent = GetParent()) parent->PostMessage(WM_QMZ_FOLDER_RECLICK, wp, lp);
  return 0;
}

// The node arrives in wp. Unlike OnSelChanged, this posts the notice even during a rename refresh
// and needs no change of selection.
LRESULT QMZ_TREEDLG::OnFolderTreeSelect(WPARAM wp, LPARAM) {
  m_sSelectedPath = PathOfNode(reinterpret_cast<HTREEITEM>(wp));
  if (CWnd* parent = GetParent()) parent->PostMessage(WM_QMZ_SHOW_FOLDER, 0, 0);
  return 0;
}

BOOL QMZ_TREEDLG::PreTranslateMessage(MSG* msg) {
  // Enter and Escape skip the base class's translation here and are reported as not handled.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return FALSE;
  if (msg->hwnd == m_Tree.GetSafeHwnd()) {
    if (msg->message == WM_LBUTTONDOWN) {
      UINT where = 0;
      if (m_Tree.HitTest(CPoint(GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)), &where)) NotifyPaneFocus();
    } else if (msg->message == WM_RBUTTONDOWN) {
      CPoint p(GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam));
      m_Tree.ClientToScreen(&p);
      ShowContextMenu(p);
      // Reporting the click as handled keeps it from the tree, whose own right-button handling
      // would otherwise follow the menu.
      return TRUE;
    }
  }
  return CWnd::PreTranslateMessage(msg);
}

// Takes a screen position, since the popup is tracked in screen coordinates, and converts it only
// for the hit test. A click on no node shows no menu.
void QMZ_TREEDLG::ShowContextMenu(CPoint screen) {
  CPoint client = screen;
  m_Tree.ScreenToClient(&client);
  HTREEITEM node = m_Tree.HitTest(client);
  if (!node) return;
  // Selecting comes before the path is read: the tree sends its selection notice within this call,
  // and OnSelChanged stores the clicked node's path, which decides below whether Cut is enabled.
  m_Tree.SelectItem(node);
  CMenu menu;
  if (!menu.LoadMenu(kMenuResource)) return;
  CMenu* sub = menu.GetSubMenu(kFolderSubMenu);
  if (!sub) return;
  // A folder that is not the user's to move (a virtual folder, one whose
  // attributes cannot be read, the file system's root, a drive or volume
  // of the computer) cannot be cut.
  const std::string path = m_sSelectedPath;
  HTREEITEM parent = m_Tree.GetParentItem(node);
  const bool movable = !path.empty() && path != "/" && !CdDriveLetterOf(path) &&
                       plat::GetFileAttributes(path) != plat::INVALID_FILE_ATTRIBUTES && parent &&
                       !m_Tree.GetNodePath(parent).empty();
  sub->EnableMenuItem(ID_FOLDER_CUT, MF_BYCOMMAND | (movable ? MF_ENABLED : MF_GRAYED));
  sub->EnableMenuItem(ID_FOLDER_PASTE, MF_BYCOMMAND | (m_nPendingKind != QMZ_FO_NONE ? MF_ENABLED : MF_GRAYED));
  // Menu commands go to the main window, or to this pane when there is none.
  CWnd* owner = AfxGetMainWnd();
  sub->TrackPopupMenu(TPM_LEFTBUTTON, screen.x, screen.y, owner ? owner : this);
}

void QMZ_TREEDLG::SetPendingOperation(int kind) {
  m_nPendingKind = kind;
  // Only a move needs its source node, because a move also changes the folder the item came from.
  // The node is the one selected at the time of this call.
  m_hSourceNode = kind == QMZ_FO_MOVE ? m_Tree.GetSelectedItem() : nullptr;
}

void QMZ_TREEDLG::RefreshNode(HTREEITEM node) {
  if (node) m_Tree.RefreshItem(node, true);
}

// Returns TRUE when the operation did not complete and FALSE when it did. After success the
// affected branches are reloaded: the selected folder for a copy, the source's parent and the
// selected folder for a move, and the parent of the selected node for a delete or rename. An
// injected m_pUi takes the place of the window-based one.
BOOL QMZ_TREEDLG::RunShellOperation(CWnd* owner, int kind, int flags, const std::string& from,
                                    const std::string& to, const std::string& title) {
  QMZ_FolderOpWindowUi windows(owner);
  QMZ_FolderOpUi& ui = m_pUi ? *m_pUi : windows;
  const QMZ_FolderOpResult r = RunFolderOperation(ui, kind, flags, from, to, title);
  const bool aborted = r != QMZ_FolderOpResult::Done;
  if (!aborted) {
    // Taken before any refresh, so the move case can tell whether reloading the source's parent
    // changed the selection.
    HTREEITEM selected = m_Tree.GetSelectedItem();
    switch (kind) {
      case QMZ_FO_COPY: RefreshNode(selected); break;
      case QMZ_FO_MOVE: {
        HTREEITEM sourceParent = m_hSourceNode ? m_Tree.GetParentItem(m_hSourceNode) : nullptr;
        RefreshNode(sourceParent);
        // The source's parent may have held the selected node: it is looked up anew.
        RefreshNode(m_Tree.GetSelectedItem() == selected ? selected : m_Tree.GetSelectedItem());
        break;
      }
      case QMZ_FO_DELETE: RefreshNode(selected ? m_Tree.GetParentItem(selected) : nullptr); break;
      case QMZ_FO_RENAME:
        // Reloading the parent can change the selection. While this flag is set OnSelChanged still
        // updates the path but does not ask the parent to show the folder again.
        m_bRenameRefresh = 1;
        RefreshNode(selected ? m_Tree.GetParentItem(selected) : nullptr);
        break;
      default: break;
    }
  }
  // Both are reset whatever the outcome, since a refresh may have removed the source item and
  // later selection changes must post their notice again.
  m_hSourceNode = nullptr;
  m_bRenameRefresh = 0;
  return aborted ? TRUE : FALSE;
}

// Joins the captions from the root to the selected node, the root included, as in
// "Desktop/Music/Album". Nodes are gathered upwards and so joined in reverse. No selection gives
// an empty string.
std::string QMZ_TREEDLG::GetFolderTreePath() const {
  std::vector<std::string> parts;
  for (HTREEITEM n = m_Tree.GetSelectedItem(); n; n = m_Tree.GetParentItem(n))
    parts.push_back(std::string(m_Tree.GetItemText(n)));
  std::string out;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) out += (out.empty() ? "" : "/") + *it;
  return out;
}

// Leaves out the root, so an album below Desktop and Music reads "Music > Album" and the root
// itself gives an empty string.
std::string QMZ_TREEDLG::GetFolderNodeCaption(HTREEITEM node) const {
  std::vector<std::string> parts;
  for (HTREEITEM n = node; n && m_Tree.GetParentItem(n); n = m_Tree.GetParentItem(n))
    parts.push_back(std::string(m_Tree.GetItemText(n)));
  std::string out;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) out += (out.empty() ? "" : " > ") + *it;
  return out;
}

// Returns the child with this caption, or null. Each child is expanded before it is compared and
// closed again if it does not match, so the one returned is left open for a search one level down.
// Looking for "Album" among "ALBUM" and "Album" keeps the first as a loose match, then closes it
// when the exact one turns up.
HTREEITEM QMZ_TREEDLG::FindFolderChild(HTREEITEM parent, const std::string& name) {
  // Closing a node that holds the selection would select the node (and
  // show its folder on the way): such a node stays open.
  auto close = [this](HTREEITEM node) {
    bool holdsSelection = false;
    for (HTREEITEM n = m_Tree.GetSelectedItem(); n && !holdsSelection; n = m_Tree.GetParentItem(n))
      holdsSelection = n == node;
    if (!holdsSelection) m_Tree.Expand(node, TVE_COLLAPSE);
  };
  // Names are matched ignoring case, but a folder's own name wins over a
  // sibling that differs from it only in case ("Album" and "ALBUM").
  HTREEITEM loose = nullptr;
  for (HTREEITEM child = m_Tree.GetChildItem(parent); child; child = m_Tree.GetNextSiblingItem(child)) {
    const std::string text(m_Tree.GetItemText(child));
    // Skipped before the Expand below, so a node labelled as drive A: is not opened by a search.
    if (ContainsAfterFirst(text, "(A:)")) continue;
    m_Tree.Expand(child, TVE_EXPAND);
    if (text == name) {
      if (loose) close(loose);
      return child;
    }
    if (!loose && SameText(text, name)) {
      loose = child;
      continue;
    }
    close(child);
  }
  return loose;
}

// Matches part of a caption from its second character on, with case respected, and returns the
// first hit. Nothing is expanded or closed.
HTREEITEM QMZ_TREEDLG::FindFolderChildContaining(HTREEITEM parent, const std::string& part) {
  for (HTREEITEM child = m_Tree.GetChildItem(parent); child; child = m_Tree.GetNextSiblingItem(child)) {
    const std::string text(m_Tree.GetItemText(child));
    if (ContainsAfterFirst(text, "(A:)")) continue;
    if (ContainsAfterFirst(text, part)) return child;
  }
  return nullptr;
}

// parts[0] stands for the root and is not compared, so an empty or one-element list selects the
// root. When a level is missing, the search falls back to the top-level folder parts[1], not to
// the deepest one found: Desktop, Music, A, Gone selects Music and sets fell_back. If parts[1] is
// missing too, nothing is selected and null is returned.
HTREEITEM QMZ_TREEDLG::SelectFolderTreePath(const std::vector<std::string>& parts, bool* fell_back) {
  if (fell_back) *fell_back = false;
  HTREEITEM root = m_Tree.GetRootItem();
  if (!root) return nullptr;
  HTREEITEM node = root;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    HTREEITEM found = FindFolderChild(node, parts[i]);
    if (!found) {
      node = parts.size() >= 2 ? FindFolderChild(root, parts[1]) : nullptr;
      if (fell_back) *fell_back = true;
      break;
    }
    node = found;
  }
  if (node) m_Tree.SelectItem(node);
  return node;
}

}  // namespace QMZ::Main
