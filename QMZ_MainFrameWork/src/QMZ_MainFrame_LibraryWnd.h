// The library list pane: the right-hand child of the contents pane (id
// 4000). It holds the list control that shows the shown playlist or the
// folder view, the caption above it and the main footer below it; turns the
// list's notices into calls of the contents pane, builds the list's context
// menu, and holds the item clipboard.
//
// Threads: the user-interface thread only.
#pragma once
#include <string>

#include "QMZ_Controls/QMZ_ListCtrl.h"
#include "QMZ_Controls/QMZ_MemBm.h"
#include "QMZ_Library/QMZ_Library.h"
#include "QMZ_LibraryRules.h"
#include "QMZ_MainFrame_FooterWnd.h"
#include "plat/framework.h"

namespace QMZ::Main {

class QMZ_MainFrame_ContentsWnd;

class QMZ_MainFrame_LibraryWnd : public CWnd {
 public:
  QMZ_MainFrame_LibraryWnd();
  ~QMZ_MainFrame_LibraryWnd() override;

  // Makes the pane in the contents pane; FALSE when the list or the footer
  // cannot be made.
  BOOL CreatePane(QMZ_MainFrame_ContentsWnd* contents, UINT id, int edition);
  void SetLibraryManager(QMZ::Library::QMZ_Manager* manager) { m_pManager = manager; }

  QMZ::Controls::QMZ_ListCtrl& GetListCtrl() { return m_List; }
  QMZ_MainFrame_FooterWnd& GetFooter() { return m_Footer; }
  QMZ_ItemClipboard& GetClipboard() { return m_Clipboard; }
  // The user clicked into the list since the last play started.
  bool IsTouched() const { return m_bTouched; }
  void SetTouched(bool on) { m_bTouched = on; }
  // Prepares the context menu of the list (sub-menu 1, 2 or 3 of menu 133,
  // items greyed as the rows ask); null when no menu shows. The caller
  // destroys the returned menu's owner (*owner).
  HMENU PrepareContextMenu(HMENU* owner);

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT message, WPARAM wp, LPARAM lp) override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnLButtonDown(UINT flags, CPoint p);
  afx_msg LRESULT OnBtnClick(WPARAM, LPARAM);
  afx_msg LRESULT OnImgClick(WPARAM, LPARAM);
  afx_msg LRESULT OnDblClick(WPARAM, LPARAM);
  afx_msg LRESULT OnDeleteKey(WPARAM, LPARAM);
  afx_msg LRESULT OnRowClick(WPARAM, LPARAM);
  afx_msg LRESULT OnRButtonDownInList(WPARAM, LPARAM);
  afx_msg LRESULT OnCheckClick(WPARAM, LPARAM);
  afx_msg LRESULT OnActivate(WPARAM, LPARAM);
  afx_msg LRESULT OnContextMenu(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  void DrawCaption(HDC dc, const CRect& client);
  QMZ_FooterFigures Figures() const;
  void SendPaneFocus();

  QMZ_MainFrame_ContentsWnd* m_pContents = nullptr;
  QMZ::Library::QMZ_Manager* m_pManager = nullptr;
  bool m_bTouched = false;
  int m_nEdition = 1;
  QMZ::Controls::QMZ_ListCtrl m_List;
  QMZ::Controls::QMZ_MemBm m_Icon;
  QMZ_MainFrame_FooterWnd m_Footer;
  QMZ_ItemClipboard m_Clipboard;
};

}  // namespace QMZ::Main
