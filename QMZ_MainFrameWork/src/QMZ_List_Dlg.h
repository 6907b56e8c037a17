// The playlist panel: the lower half of the left pane. A header with three
// image buttons (new playlist, delete playlists, send to player) over the
// tree of the user's playlists: one top-level node per playlist 1 to n - 1
// (item data: the playlist index), sorted by name ignoring case. The node
// of the playlist that plays carries image 1. The contents pane fills the
// tree; selections, label edits and drops go to it through the left pane.
//
// Threads: the user-interface thread only.
#pragma once
#include <string>

#include "QMZ_Controls/QMZ_ButtonEx.h"
#include "QMZ_Controls/QMZ_MemBm.h"
#include "plat/framework.h"

namespace QMZ::Main {

class QMZ_MainFrame_ContentsWnd;

// The tree of the panel: a click on the selected node's label tells the
// panel (WM_QMZ_PLAYLISTTREE_RECLICK) before the click's own work.
class QMZ_PlaylistTreeCtrl : public CTreeCtrl {
 protected:
  afx_msg void OnLButtonDown(UINT flags, CPoint p);
  DECLARE_MESSAGE_MAP()
};

class QMZ_List_Dlg : public CWnd {
 public:
  QMZ_List_Dlg();
  ~QMZ_List_Dlg() override;

  BOOL CreatePanel(CWnd* parent, UINT id, QMZ_MainFrame_ContentsWnd* contents, int edition);
  CTreeCtrl& GetTreeCtrl() { return m_Tree; }
  void EnableSendToPlayerButton(BOOL on);
  int CountSelectedNodes() const;
  HTREEITEM GetFirstSelectedNode() const;
  HTREEITEM GetNextSelectedNode(HTREEITEM node) const;
  HTREEITEM GetPlayingNode() const { return m_hPlayingNode; }
  void SetPlayingNode(HTREEITEM node) { m_hPlayingNode = node; }
  // Sets a node's image and selected image.
  void SetNodeImage(HTREEITEM node, int image);
  // The top-level node whose text is the playing caption (the last such).
  HTREEITEM FindPlayingNode(const std::string& caption) const;
  bool AreBitmapsLoaded() const { return m_bLoaded; }

 protected:
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnCommand(WPARAM wp, LPARAM lp) override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSelChanged(NMHDR* nm, LRESULT* result);
  afx_msg void OnBeginLabelEdit(NMHDR* nm, LRESULT* result);
  afx_msg void OnEndLabelEdit(NMHDR* nm, LRESULT* result);
  afx_msg LRESULT OnTreeReclick(WPARAM, LPARAM);
  afx_msg LRESULT OnDropTree(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  void ShowContextMenu(POINT screen);

  QMZ_MainFrame_ContentsWnd* m_pContents = nullptr;
  HTREEITEM m_hPlayingNode = nullptr;
  QMZ::Controls::QMZ_MemBm m_Back[3];
  bool m_bLoaded = false;
  QMZ::Controls::QMZ_ButtonEx m_Buttons[3];
  CImageList m_Images;
  std::string m_sStartName;
  int m_nEdition = 1;
  QMZ_PlaylistTreeCtrl m_Tree;
};

}  // namespace QMZ::Main
