// The left pane of the contents pane: the folder panel above, the playlist
// panel below, a horizontal splitter between them. It turns the panels'
// messages into calls of the contents pane.
//
// Threads: the user-interface thread only.
#pragma once
#include "QMZ_List_Dlg.h"
#include "QMZ_SplitterCtrl.h"
#include "QMZ_TREEDLG.h"
#include "plat/framework.h"

namespace QMZ::Main {

class QMZ_MainFrame_ContentsWnd;

class QMZ_TreeTabMenuWnd : public CWnd {
 public:
  QMZ_TreeTabMenuWnd();
  ~QMZ_TreeTabMenuWnd() override;

  BOOL CreatePane(QMZ_MainFrame_ContentsWnd* contents, UINT id, int edition);
  QMZ_List_Dlg& GetPlaylistPanel() { return m_Playlists; }
  // The folder panel, null when it could not be made.
  QMZ_TREEDLG* GetFolderPanel() { return m_pFolderPanel; }
  // Where the folder panel goes (client coordinates).
  const CRect& GetFolderRect() const { return m_rcFolder; }

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg LRESULT OnNcHitTest(CPoint p);
  afx_msg LRESULT OnPlaylistSelected(WPARAM, LPARAM);
  afx_msg LRESULT OnDropOnPlaylist(WPARAM, LPARAM);
  afx_msg LRESULT OnShowFolder(WPARAM, LPARAM);
  afx_msg LRESULT OnFolderReclick(WPARAM, LPARAM);
  afx_msg void OnSplitterMoved(NMHDR* nm, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  QMZ_MainFrame_ContentsWnd* m_pContents = nullptr;
  QMZ_List_Dlg m_Playlists;
  QMZ_TREEDLG m_Folders;
  QMZ_TREEDLG* m_pFolderPanel = nullptr;
  CRect m_rcFolder;
  QMZ_HorzSplitteBar m_Splitter;
};

}  // namespace QMZ::Main
