/*
 * Shows the shell namespace as a tree whose nodes are filled when they are opened.
 * EnumerateChildren lists one folder through its shell interface, InsertShellNode adds each entry
 * with its own data, and the siblings are then sorted by the folder's own order. Every node owns a
 * reference to its parent folder and a full id list, both released when the tree deletes the node.
 * Paths, icons and attributes are derived from that data on request.
 */
#include <algorithm>
#include <cstring>

#include "QMZ_ShellTreeCtrl.h"
#include "plat/file.h"
#include "plat/path.h"

namespace QMZ::Main {

namespace {

constexpr int kTextMax = 260;

// The overlay bits of an item state (INDEXTOOVERLAYMASK).
constexpr UINT OverlayState(UINT overlay) { return overlay << 8; }

}  // namespace

BEGIN_MESSAGE_MAP(QMZ_ShellTreeCtrl, QMZ_LoadingTreeCtrl)
  ON_WM_LBUTTONDOWN()
  ON_NOTIFY_REFLECT(TVN_GETDISPINFO, &QMZ_ShellTreeCtrl::OnGetDispInfo)
  ON_NOTIFY_REFLECT(TVN_DELETEITEM, &QMZ_ShellTreeCtrl::OnDeleteItem)
END_MESSAGE_MAP()

QMZ_ShellTreeCtrl::QMZ_ShellTreeCtrl() { SHGetDesktopFolder(&m_pDesktop); }

QMZ_ShellTreeCtrl::~QMZ_ShellTreeCtrl() {
  // The nodes' data goes with the window (TVN_DELETEITEM); a tree still up
  // here is taken down first so that no data is left behind.
  if (GetSafeHwnd()) DestroyWindow();
  if (m_pDesktop) m_pDesktop->Release();
}

// Called both when the control is created and when it takes over an existing window, so the icons
// are attached either way.
void QMZ_ShellTreeCtrl::PreSubclassWindow() {
  QMZ_LoadingTreeCtrl::PreSubclassWindow();
  AttachSystemImageList();
}

void QMZ_ShellTreeCtrl::AttachSystemImageList() {
  if (!GetSafeHwnd()) return;
  LPITEMIDLIST desktop = nullptr;
  // The desktop serves only as an item that is sure to exist; the call is made for the system
  // image list it returns. That list belongs to the system and is not destroyed here.
  if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop))) return;
  SHFILEINFO info{};
  auto list = static_cast<HIMAGELIST>(reinterpret_cast<void*>(SHGetFileInfo(
      reinterpret_cast<const char*>(desktop), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_PIDL | SHGFI_SMALLICON)));
  ILFree(desktop);
  // Posted, so the tree receives it only after the window setup in progress has finished.
  if (list) PostMessage(TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(list));
}

// TVI_ROOT is a marker and not a real item, so it must not be asked for item data.
const QMZ_ShellNodeData* QMZ_ShellTreeCtrl::DataOf(HTREEITEM node) const {
  if (!node || node == TVI_ROOT) return nullptr;
  return reinterpret_cast<const QMZ_ShellNodeData*>(GetItemData(node));
}

// Returns a copy that the caller must release with ILFree, unlike PeekNodeIdList.
LPITEMIDLIST QMZ_ShellTreeCtrl::GetNodeIdList(HTREEITEM node) const {
  const QMZ_ShellNodeData* d = DataOf(node);
  return d ? ILClone(d->idlist) : nullptr;
}

// The list still belongs to the node and is valid only until that node is deleted.
LPCITEMIDLIST QMZ_ShellTreeCtrl::PeekNodeIdList(HTREEITEM node) const {
  const QMZ_ShellNodeData* d = DataOf(node);
  return d ? d->idlist : nullptr;
}

std::string QMZ_ShellTreeCtrl::GetIdListPath(LPCITEMIDLIST list) { return list ? plat::PathFromIDList(list) : ""; }

std::string QMZ_ShellTreeCtrl::GetNodePath(HTREEITEM node) const { return GetIdListPath(PeekNodeIdList(node)); }

int QMZ_ShellTreeCtrl::GetIconIndex(LPCITEMIDLIST list, UINT flags) {
  SHFILEINFO info{};
  if (!SHGetFileInfo(reinterpret_cast<const char*>(list), 0, &info, sizeof info,
                     SHGFI_SYSICONINDEX | SHGFI_PIDL | flags))
    return -1;
  return info.iIcon;
}

char QMZ_ShellTreeCtrl::GetNodeCdLetter(HTREEITEM node) const {
  return plat::CdLetterFromIDList(PeekNodeIdList(node));
}

// Checks the node and then each of its ancestors, so a folder deep inside a removable drive counts
// as well. Nodes whose attributes cannot be read are passed over.
bool QMZ_ShellTreeCtrl::IsOnRemovable(HTREEITEM node) const {
  for (HTREEITEM n = node; n && n != TVI_ROOT; n = GetParentItem(n)) {
    const QMZ_ShellNodeData* d = DataOf(n);
    if (!d || !d->folder) continue;
    LPCITEMIDLIST last = ILFindLastID(d->idlist);
    // The desktop's own id list is empty, so there is no last element to ask about.
    if (!last || ILIsEmpty(last)) continue;
    // Goes in as the question and comes back as the answer: only the attributes asked for are
    // reported.
    ULONG attrs = SFGAO_REMOVABLE;
    if (SUCCEEDED(d->folder->GetAttributesOf(1, &last, &attrs)) && (attrs & SFGAO_REMOVABLE)) return true;
  }
  return false;
}

// A bare drive such as "C:" or "C:\" counts as existing without a look at the disk. Otherwise a
// file matches as well as a folder, so CreateSubFolder also refuses a name that a file already
// uses.
bool QMZ_ShellTreeCtrl::FolderExists(const std::string& raw) {
  std::string path = raw;
  if (!path.empty() && (path.back() == '\\' || path.back() == '/') && path.size() > 1) path.pop_back();
  if (path.empty()) return false;
  if (path.size() == 2 && path[1] == ':') return true;
  return plat::GetFileAttributes(path) != plat::INVALID_FILE_ATTRIBUTES;
}

// Takes its own reference to folder and builds its own id list, so the caller keeps and releases
// what it passed in. Once inserted, the data belongs to the node and OnDeleteItem frees it; on
// failure it is freed here.
HTREEITEM QMZ_ShellTreeCtrl::InsertShellNode(HTREEITEM parent, IShellFolder* folder, LPCITEMIDLIST parentList,
                                             LPCITEMIDLIST childList, int flags) {
  auto* data = new QMZ_ShellNodeData;
  data->folder = folder;
  folder->AddRef();
  data->idlist = ILCombine(parentList, childList);
  data->flags = flags;
  if (!data->idlist) {
    folder->Release();
    delete data;
    return nullptr;
  }
  char text[kTextMax] = {};
  TVINSERTSTRUCT ins{};
  ins.hParent = parent;
  ins.hInsertAfter = TVI_LAST;
  // The mask tells FillDisplayInfo which fields to work out.
  ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_CHILDREN | TVIF_PARAM;
  FillDisplayInfo(*data, &ins.item, text, sizeof text);
  ins.item.pszText = text;
  ins.item.lParam = reinterpret_cast<LPARAM>(data);
  HTREEITEM node = InsertItem(&ins);
  if (!node) {
    folder->Release();
    ILFree(data->idlist);
    delete data;
  }
  return node;
}

// Used for new nodes and for TVN_GETDISPINFO. Fills only what item->mask asks for, adding the
// state when text or an image is wanted. With text, pszText ends up pointing at buf, so buf must
// outlive the use of item.
void QMZ_ShellTreeCtrl::FillDisplayInfo(const QMZ_ShellNodeData& data, TVITEM* item, char* buf, int bufLen) const {
  LPCITEMIDLIST last = ILFindLastID(data.idlist);
  if (item->mask & TVIF_TEXT) {
    buf[0] = 0;
    STRRET name{};
    if (SUCCEEDED(data.folder->GetDisplayNameOf(last, SHGDN_INFOLDER | SHGDN_INCLUDE_NONFILESYS, &name)))
      StrRetToBuf(&name, last, buf, static_cast<UINT>(bufLen));
    item->pszText = buf;
  }
  ULONG attrs = SFGAO_FOLDER | SFGAO_SHARE | SFGAO_LINK | SFGAO_GHOSTED | SFGAO_REMOVABLE | SFGAO_HASSUBFOLDER;
  // Without attributes the node is shown as a plain item: no overlay, no open icon and no expand
  // button.
  if (FAILED(data.folder->GetAttributesOf(1, &last, &attrs))) attrs = 0;
  if (item->mask & (TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE)) {
    item->mask |= TVIF_STATE;
    item->stateMask |= TVIS_CUT | TVIS_OVERLAYMASK;
    if (attrs & SFGAO_GHOSTED) item->state |= TVIS_CUT;
    // An item has room for one overlay, so a shared link shows the share mark.
    if (attrs & SFGAO_SHARE)
      item->state |= OverlayState(1);
    else if (attrs & SFGAO_LINK)
      item->state |= OverlayState(2);
  }
  if (item->mask & TVIF_IMAGE) item->iImage = GetIconIndex(data.idlist, SHGFI_SMALLICON);
  if (item->mask & TVIF_SELECTEDIMAGE) {
    item->iSelectedImage = (attrs & SFGAO_FOLDER) ? GetIconIndex(data.idlist, SHGFI_SMALLICON | SHGFI_OPENICON)
                                                   : GetIconIndex(data.idlist, SHGFI_SMALLICON);
  }
  // A removable folder gets its expand button without proof of subfolders, since its medium may
  // come later. Other folders need SFGAO_HASSUBFOLDER, and items that are not folders never get
  // one.
  if (item->mask & TVIF_CHILDREN) {
    if (!(attrs & SFGAO_FOLDER))
      item->cChildren = 0;
    else
      item->cChildren = (attrs & (SFGAO_REMOVABLE | SFGAO_HASSUBFOLDER)) ? 1 : 0;
  }
}

int QMZ_ShellTreeCtrl::CompareNodes(LPARAM a, LPARAM b, LPARAM) {
  const auto* da = reinterpret_cast<const QMZ_ShellNodeData*>(a);
  const auto* db = reinterpret_cast<const QMZ_ShellNodeData*>(b);
  if (!da || !db || !da->folder) return 0;
  HRESULT hr = da->folder->CompareIDs(0, ILFindLastID(da->idlist), ILFindLastID(db->idlist));
  if (FAILED(hr)) return 0;
  // CompareIDs returns its order as a signed number in the low 16 bits: 0xFFFF becomes -1, so a
  // sorts before b. A failed comparison counts as equal.
  const auto code = static_cast<short>(hr & 0xFFFF);
  return code < 0 ? -1 : code > 0 ? 1 : 0;
}

// Returns false only when the folder cannot be opened; an empty folder still gives true. list must
// not be null.
bool QMZ_ShellTreeCtrl::EnumerateChildren(HTREEITEM node, LPCITEMIDLIST list, int flags) {
  IShellFolder* folder = nullptr;
  if (!m_pDesktop) return false;
  // An empty list means the desktop itself, which cannot be reached by binding from the desktop.
  // The extra reference balances the Release at the end.
  if (ILIsEmpty(list)) {
    folder = m_pDesktop;
    folder->AddRef();
  } else if (FAILED(m_pDesktop->BindToObject(list, nullptr, &folder)) || !folder) {
    return false;
  }
  DWORD what = SHCONTF_FOLDERS;
  // Bit 0 of flags adds files and bit 1 adds hidden items, so 3 lists both. The children receive
  // the same flags, and deeper levels are therefore listed alike.
  if (flags & 1) what |= SHCONTF_NONFOLDERS;
  if (flags & 2) what |= SHCONTF_INCLUDEHIDDEN;
  IEnumIDList* items = nullptr;
  int added = 0;
  if (SUCCEEDED(folder->EnumObjects(GetSafeHwnd(), what, &items)) && items) {
    SetProgress(0, 0);
    LPITEMIDLIST child = nullptr;
    ULONG got = 0;
    while (items->Next(1, &child, &got) == S_OK && got == 1) {
      if (InsertShellNode(node, folder, list, child, flags & 0xF)) ++added;
      // The node holds a combined copy, so the enumerated element is freed whether or not the
      // insert succeeded.
      ILFree(child);
      AddProgress(1);
    }
    items->Release();
  }
  // Sorted once after all children are in, instead of finding the right place for each insert.
  if (added > 0) {
    TVSORTCB sort{};
    sort.hParent = node;
    sort.lpfnCompare = &QMZ_ShellTreeCtrl::CompareNodes;
    sort.lParam = reinterpret_cast<LPARAM>(this);
    SortChildrenCB(&sort);
  }
  folder->Release();
  SetProgress(1, 1);
  return true;
}

bool QMZ_ShellTreeCtrl::PopulateItem(HTREEITEM item) {
  const QMZ_ShellNodeData* d = DataOf(item);
  if (!d) return true;
  if (!EnumerateChildren(item, d->idlist, d->flags)) return true;
  // A removable volume or a CD drive keeps its expand button even when
  // nothing was found: a disc or a stick can come later.
  return !IsOnRemovable(item);
}

// Without a list the tree gets one root node, the desktop itself. With a list, the children of
// that folder become the top level and the folder has no node of its own.
void QMZ_ShellTreeCtrl::FillFromDesktop(LPCITEMIDLIST list, int flags) {
  DeleteAllItems();
  if (!m_pDesktop) return;
  if (!list) {
    LPITEMIDLIST desktop = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop))) return;
    InsertShellNode(TVI_ROOT, m_pDesktop, nullptr, desktop, flags);
    ILFree(desktop);
    return;
  }
  // Drawing is off while the nodes are added, so the tree is repainted once at the end and not for
  // each insert.
  SendMessage(WM_SETREDRAW, FALSE);
  EnumerateChildren(TVI_ROOT, list, flags);
  SendMessage(WM_SETREDRAW, TRUE);
  Invalidate();
}

// Creates the folder below the selected node and returns 1, or 0 if nothing was created. A name
// with "/" or a dot name is refused, because it could lead outside that folder.
int QMZ_ShellTreeCtrl::CreateSubFolder(const char* name) {
  HTREEITEM node = GetSelectedItem();
  if (!node || !name || !*name) return 0;
  const std::string n = name;
  if (n == "." || n == ".." || n.find('/') != std::string::npos) return 0;
  std::string base = GetNodePath(node);
  // Nodes that exist only in the shell have no file path, so nothing can be created in them.
  if (base.empty()) return 0;
  while (base.size() > 1 && (base.back() == '/' || base.back() == '\\')) base.pop_back();
  const std::string path = plat::Join(base, n);
  if (FolderExists(path) || !plat::CreateFolders(path).ok()) return 0;
  SendMessage(WM_SETREDRAW, FALSE);
  // The old children are dropped and listed again, so the new folder appears in its sorted place
  // and none is shown twice.
  DeleteChildItems(node);
  BeginPopulate(node);
  Populate(node);
  SendMessage(WM_SETREDRAW, TRUE);
  Invalidate();
  return 1;
}

void QMZ_ShellTreeCtrl::OnLButtonDown(UINT flags, CPoint point) {
  UINT where = 0;
  HTREEITEM node = HitTest(point, &where);
  // Tested before the base class can change the selection. Clicks on the icon or left of it count
  // too, but not those right of the text: with the label ending at 120, a click at 150 is ignored.
  if (node && node == GetSelectedItem()) {
    CRect label;
    if (GetItemRect(node, &label, TRUE) && point.x <= label.right) {
      if (CWnd* parent = GetParent())
        parent->PostMessage(WM_QMZ_TREE_RECLICK, reinterpret_cast<WPARAM>(node), 0);
    }
  }
  QMZ_LoadingTreeCtrl::OnLButtonDown(flags, point);
}

void QMZ_ShellTreeCtrl::OnGetDispInfo(NMHDR* nm, LRESULT* result) {
  auto* di = reinterpret_cast<NMTVDISPINFO*>(nm);
  const auto* data = reinterpret_cast<const QMZ_ShellNodeData*>(di->item.lParam);
  if (data) {
    char buf[kTextMax];
    const bool text = (di->item.mask & TVIF_TEXT) && di->item.pszText && di->item.cchTextMax > 0;
    const UINT asked = di->item.mask;
    if (!text) di->item.mask &= ~TVIF_TEXT;
    FillDisplayInfo(*data, &di->item, buf, sizeof buf);
    if (text) {
      std::snprintf(di->item.pszText, static_cast<std::size_t>(di->item.cchTextMax), "%s", buf);
    }
    di->item.mask |= asked & TVIF_TEXT;
  }
  *result = 0;
}

// The counterpart of InsertShellNode: it runs for each node the tree removes, including when the
// window is destroyed, and releases the folder reference and the id list.
void QMZ_ShellTreeCtrl::OnDeleteItem(NMHDR* nm, LRESULT* result) {
  auto* tv = reinterpret_cast<NMTREEVIEW*>(nm);
  auto* data = reinterpret_cast<QMZ_ShellNodeData*>(tv->itemOld.lParam);
  if (data) {
    if (data->folder) data->folder->Release();
    ILFree(data->idlist);
    delete data;
  }
  *result = 0;
}

BOOL QMZ_ShellTreeCtrl::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_F5) {
    // F5 is consumed even with no node selected, so it does not reach the base class.
    if (HTREEITEM node = GetSelectedItem()) RefreshItem(node, true);
    return TRUE;
  }
  return QMZ_LoadingTreeCtrl::PreTranslateMessage(msg);
}

}  // namespace QMZ::Main
