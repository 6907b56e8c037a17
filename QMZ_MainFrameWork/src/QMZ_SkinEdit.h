// The search box of the main window: a frame bitmap from the skin with a
// borderless edit field (id 9000) inside it. Return in the field posts
// WM_QMZ_SEARCH (11124) to the application's main window and still reaches
// the field. Every Delete key-down the field gets is marked, so that the
// main window's key handling does not also delete rows (the mark holds
// until a message other than a key-down of Return, Escape or Delete).
//
// Threads: the user-interface thread.
#pragma once
#include <string>
#include "QMZ_Controls/QMZ_MemBm.h"
#include "plat/framework.h"

namespace QMZ::Main {

constexpr UINT WM_QMZ_SEARCH = 11124;

class QMZ_SkinEdit : public CStatic {
 public:
  static constexpr UINT kEditId = 9000;
  static constexpr COLORREF kBackColor = RGB(208, 215, 227);

  QMZ_SkinEdit();
  ~QMZ_SkinEdit() override;

  // false (and the bitmap dropped) when the frame bitmap is missing; else
  // the control sized to the bitmap at (x, y), text "SkinEdit", visible.
  bool CreateSkinEdit(int x, int y, CWnd* parent, UINT frame_bitmap_id, UINT id);
  std::string GetText() const;
  CEdit& GetEdit() { return m_Edit; }

  BOOL PreTranslateMessage(MSG* msg) override;

  // The Delete mark (see above), for the main window's key handling.
  static bool IsDeleteMarked() { return s_bDeleteMarked; }
  // Clears the mark unless msg is a key-down of Return, Escape or Delete.
  static void UpdateDeleteMark(const MSG* msg);

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnPaint();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color);
  DECLARE_MESSAGE_MAP()

 private:
  CEdit m_Edit;
  CFont m_Font;
  QMZ::Controls::QMZ_MemBm m_Frame;
  HBRUSH m_hBack = nullptr;
  CRect m_rcCtrl;
  static inline bool s_bDeleteMarked = false;
};

}  // namespace QMZ::Main
