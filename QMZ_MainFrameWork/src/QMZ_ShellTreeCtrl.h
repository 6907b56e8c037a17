// The folder tree of the folder panel: the shell's namespace (Desktop; in it
// the home folder, the user folders, "Computer" and the desktop folder's own
// folders; in "Computer" the file system, the mounted volumes and the CD
// drives as "<label> (E:)") with the small icons of the system image list,
// one folder level at a time. It fills a node when the loading tree asks
// (first expansion, refresh), never ahead; only folders are listed, never
// files, and hidden folders never. Links to folders carry the link overlay,
// shared folders the share overlay, ghosted items are drawn dimmed.
// Removable volumes and CD drives keep their expand button when nothing was
// found in them, since a disc or stick can come later.
//
// Every node carries a QMZ_ShellNodeData as its item data, made when the
// node is inserted and released when the tree deletes the node; all display
// fields are computed at insertion.
//
// Messages sent: WM_QMZ_TREE_RECLICK (1280, wParam the node) is posted to
// the parent when the selected node's label (or icon) is clicked again;
// WM_QMZ_FOLDERTREE_SELECT (11225) comes from the loading tree. F5 rebuilds
// the selected node.
//
// Threads: the user-interface thread only (the loading tree's animation
// thread never calls in here).
#pragma once
#include <string>

#include "QMZ_LoadingTreeCtrl.h"
#include "plat/shell_folder.h"

namespace QMZ::Main {

constexpr UINT WM_QMZ_TREE_RECLICK = 1280;

// Item data of every node.
struct QMZ_ShellNodeData {
  IShellFolder* folder = nullptr;   // the parent folder, one reference held
  LPITEMIDLIST idlist = nullptr;    // absolute, the node's own
  int flags = 0;                    // bit 0: files too; bit 1: hidden too (0 throughout)
};

class QMZ_ShellTreeCtrl : public QMZ_LoadingTreeCtrl {
 public:
  QMZ_ShellTreeCtrl();
  ~QMZ_ShellTreeCtrl() override;

  // Null list: the desktop becomes the only top-level node (not yet
  // expanded). A list: the children of that folder become the top-level
  // nodes. Existing nodes are removed first.
  void FillFromDesktop(LPCITEMIDLIST list = nullptr, int flags = 0);
  // The system's small-icon image list becomes the tree's normal list.
  void AttachSystemImageList();
  // Makes the folder "name" in the selected node's folder and rebuilds the
  // node's children: 1 made, 0 not (no selection, a virtual folder, the
  // name taken, a name with "/" or "." / "..", or the folder cannot be made).
  int CreateSubFolder(const char* name);

  // A trailing "/" or "\" dropped: true for a bare drive ("E:") or a path
  // that exists; false for an empty path.
  static bool FolderExists(const std::string& path);
  // A copy of the node's absolute list (free it with ILFree); null when the
  // node has no data.
  LPITEMIDLIST GetNodeIdList(HTREEITEM node) const;
  // The node's absolute list, the tree's own (do not free); null without data.
  LPCITEMIDLIST PeekNodeIdList(HTREEITEM node) const;
  // The file-system path of a list, any length; "" for a virtual folder.
  static std::string GetIdListPath(LPCITEMIDLIST list);
  // The index of the list's icon in the system image list (flags: the
  // SHGFI_ flags besides SHGFI_SYSICONINDEX | SHGFI_PIDL); -1 on failure.
  static int GetIconIndex(LPCITEMIDLIST list, UINT flags);
  // The node's path ("" for a virtual folder or a node without data).
  std::string GetNodePath(HTREEITEM node) const;
  // The CD drive letter of the node when it is a CD drive's own node, else 0.
  char GetNodeCdLetter(HTREEITEM node) const;
  // Whether the node is, or lies on, a removable volume or CD drive.
  bool IsOnRemovable(HTREEITEM node) const;

  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  bool PopulateItem(HTREEITEM item) override;
  void PreSubclassWindow() override;

  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnGetDispInfo(NMHDR* nm, LRESULT* result);
  afx_msg void OnDeleteItem(NMHDR* nm, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  HTREEITEM InsertShellNode(HTREEITEM parent, IShellFolder* folder, LPCITEMIDLIST parentList,
                            LPCITEMIDLIST childList, int flags);
  // Fills the asked fields (TVIF_TEXT, TVIF_IMAGE, TVIF_SELECTEDIMAGE,
  // TVIF_STATE, TVIF_CHILDREN) of item from data; text into buf.
  void FillDisplayInfo(const QMZ_ShellNodeData& data, TVITEM* item, char* buf, int bufLen) const;
  bool EnumerateChildren(HTREEITEM node, LPCITEMIDLIST list, int flags);
  static int CompareNodes(LPARAM a, LPARAM b, LPARAM tree);
  const QMZ_ShellNodeData* DataOf(HTREEITEM node) const;

  IShellFolder* m_pDesktop = nullptr;  // held from construction to destruction
};

}  // namespace QMZ::Main
