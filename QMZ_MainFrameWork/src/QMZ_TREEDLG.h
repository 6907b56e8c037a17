// The folder panel of the left pane: a header of skin bitmaps with a refresh
// button (12022), the folder tree below it (control id 2), the path of the
// selected folder, a context menu of folder operations (sub-menu 5 of menu
// 133, commands 32107-32113 routed through the main window to the contents
// pane), and the folder operations themselves (move, copy, delete into the
// trash, rename) with our own confirmation, progress and error messages.
//
// Messages to the parent (the left pane), posted:
//   WM_QMZ_SHOW_FOLDER (11224): a new node was selected (not while the tree
//     is rebuilt after a rename), or a node without children was refreshed;
//   WM_QMZ_FOLDER_RECLICK (11724, wParam the node): the selected node's label
//     was clicked again.
// To the main window (AfxGetMainWnd), sent: WM_QMZ_PANE_FOCUS (11026, 0, 0)
// on a selection and on a click on a node.
//
// Paths: the selected folder path is the node's file-system path, "" for a
// virtual folder (Desktop when it has no folder, Computer). A CD drive's own
// node gives its drive-table root "E:\" (so that the CD view finds its drive
// and builds "E:\Track01.cda"); GetFolderListingPath maps that root to where
// the disc is mounted. Paths of any length are handled; none is cut.
//
// Threads: the user-interface thread only. RunShellOperation runs the
// operation on a worker under the common progress dialog and returns when it
// has ended.
#pragma once
#include <string>
#include <vector>

#include "QMZ_Controls/QMZ_ButtonEx.h"
#include "QMZ_MainMessages.h"
#include "QMZ_ShellTreeCtrl.h"
#include "plat/framework.h"

namespace QMZ::Main {

class QMZ_FolderOpUi;

constexpr UINT WM_QMZ_SHOW_FOLDER = 11224;
constexpr UINT WM_QMZ_FOLDER_RECLICK = 11724;

// Folder operation kinds (the shell's operation codes) and flags.
constexpr int QMZ_FO_NONE = 0;
constexpr int QMZ_FO_MOVE = 1;
constexpr int QMZ_FO_COPY = 2;
constexpr int QMZ_FO_DELETE = 3;
constexpr int QMZ_FO_RENAME = 4;
constexpr int QMZ_FOF_SILENT = 0x0004;            // no progress dialog
constexpr int QMZ_FOF_RENAMEONCOLLISION = 0x0008; // a taken target name gets " (2)", ...
constexpr int QMZ_FOF_NOCONFIRMATION = 0x0010;    // no question before a delete
constexpr int QMZ_FOF_ALLOWUNDO = 0x0040;         // delete into the trash
constexpr int QMZ_FOF_NOERRORUI = 0x0400;         // no error message

// Command ids of the context menu.
constexpr UINT ID_FOLDER_NEW = 32108;
constexpr UINT ID_FOLDER_RENAME = 32107;
constexpr UINT ID_FOLDER_CUT = 32109;
constexpr UINT ID_FOLDER_COPY = 32110;
constexpr UINT ID_FOLDER_PASTE = 32111;
constexpr UINT ID_FOLDER_DELETE = 32112;
constexpr UINT ID_FOLDER_REFRESH = 32113;
constexpr UINT IDC_FOLDER_REFRESH_BUTTON = 12022;

class QMZ_TREEDLG : public CWnd {
 public:
  QMZ_TREEDLG();
  ~QMZ_TREEDLG() override;

  // A visible child of parent with the id; korean picks the Korean
  // edition's header. FALSE when the window, the header bitmaps, the refresh
  // button or the tree cannot be made.
  BOOL Create(CWnd* parent, UINT id, bool korean);

  const std::string& GetSelectedFolderPath() const { return m_sSelectedPath; }
  // For a CD drive root "E:\": where its disc is mounted ("" without one);
  // any other path unchanged.
  static std::string GetFolderListingPath(const std::string& path);
  // Item height 20; the tree is filled from the desktop and its top node
  // expanded. Also after device changes.
  void FillFolderTree();
  int CreateSubFolder(const char* name) { return m_Tree.CreateSubFolder(name); }
  // 1 move (the selected node becomes the source node), 2 copy, 0 none.
  void SetPendingOperation(int kind);
  int GetPendingOperation() const { return m_nPendingKind; }
  HTREEITEM GetSelectedNode() const { return m_Tree.GetSelectedItem(); }
  QMZ_ShellTreeCtrl& GetTree() { return m_Tree; }

  // Runs a folder operation (kind QMZ_FO_*, flags QMZ_FOF_*): from the path
  // to a destination folder (move, copy), to the new path (rename), or
  // nothing (delete). Asks first for a delete (unless NOCONFIRMATION), and
  // before deleting for good where no trash can take the folder; shows
  // progress (unless SILENT) and the failure (unless NOERRORUI). Then
  // rebuilds the nodes the operation changed. TRUE when it was aborted
  // (declined, cancelled or failed); the source node and the rename mark are
  // cleared either way.
  BOOL RunShellOperation(CWnd* owner, int kind, int flags, const std::string& from, const std::string& to,
                         const std::string& title);
  // The questions, progress and messages of the operations: skinned boxes
  // and the common progress dialog unless another is set (null: those).
  void SetOperationUi(QMZ_FolderOpUi* ui) { m_pUi = ui; }

  // The contents pane's helpers over this tree (it forwards to them).
  // Node texts from the root to the selected node joined by "/".
  std::string GetFolderTreePath() const;
  // Node texts below the root down to node joined by " > ".
  std::string GetFolderNodeCaption(HTREEITEM node) const;
  // Re-selects a stored path (parts[0] is the root's text, not compared).
  // When a part is missing, the node of parts[1] under the root is taken and
  // *fell_back set (the caller then clears the main window's device-change
  // flag). The node selected, null when none.
  HTREEITEM SelectFolderTreePath(const std::vector<std::string>& parts, bool* fell_back = nullptr);
  // The child whose text equals name ignoring case; each child looked at is
  // expanded (so that it fills) and collapsed again unless it matches;
  // floppy drives ("(A:)") are passed over.
  HTREEITEM FindFolderChild(HTREEITEM parent, const std::string& name);
  // The first child whose text contains text after its first character.
  HTREEITEM FindFolderChildContaining(HTREEITEM parent, const std::string& text);

  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnRefresh();
  afx_msg void OnSelChanged(NMHDR* nm, LRESULT* result);
  afx_msg LRESULT OnTreeReclick(WPARAM wp, LPARAM lp);
  afx_msg LRESULT OnFolderTreeSelect(WPARAM wp, LPARAM lp);
  DECLARE_MESSAGE_MAP()

 private:
  void ShowContextMenu(CPoint screen);
  void RefreshNode(HTREEITEM node);
  std::string PathOfNode(HTREEITEM node) const;
  void NotifyPaneFocus();

  HTREEITEM m_hSourceNode = nullptr;
  int m_nPendingKind = QMZ_FO_NONE;
  int m_bBitmapsLoaded = 0;
  int m_bRenameRefresh = 0;
  bool m_bKorean = false;
  HBITMAP m_hTopBand = nullptr;     // 21230 (21215 Korean)
  HBITMAP m_hTopCentre = nullptr;   // 21231, international only
  HBITMAP m_hSecondBand = nullptr;  // 21206
  QMZ::Controls::QMZ_ButtonEx m_RefreshButton;
  std::string m_sSelectedPath;
  QMZ_FolderOpUi* m_pUi = nullptr;
  QMZ_ShellTreeCtrl m_Tree;
};

}  // namespace QMZ::Main
