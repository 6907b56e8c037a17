// The footer under the library list: the counts and sizes of the list on
// the left ("selected / all    |    selected size / total size"), and the
// small buttons of the list on the right: remove, open audio CD and rip.
// Send to player and CD information come with the device pane and the CD
// database's window; until then they are not created.
//
// The list pane that owns the footer gives it its figures through a source
// function; without one (or with no list shown) the footer shows 0 rows
// and 0.00 MB.
//
// Threads: the user-interface thread.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "QMZ_Controls/QMZ_Skin_Button.h"
#include "plat/framework.h"

namespace QMZ::Main {

constexpr UINT WM_QMZ_FOOTER_DELETE = 11024;
constexpr UINT WM_QMZ_FOOTER_SENDTOPLAYER = 11026;
constexpr UINT WM_QMZ_FOOTER_RIPCD = 11028;
constexpr UINT WM_QMZ_FOOTER_CDINFO = 11029;

struct QMZ_FooterFigures {
  int selected_count = 0;
  int item_count = 0;
  // Bytes of the selected rows; none when no list is shown.
  std::optional<std::uint64_t> selected_size;
  std::string total_size_text;
};

// "1.00 GB" from 2^30 bytes up, else "%.2f MB".
std::string FooterSizeText(std::uint64_t bytes);
// The footer's line; count_format is string 1248 ("%d").
std::string FooterLine(const QMZ_FooterFigures& f, const std::string& count_format);

class QMZ_MainFrame_FooterWnd : public CWnd {
 public:
  QMZ_MainFrame_FooterWnd();
  ~QMZ_MainFrame_FooterWnd() override;

  // E_INVALIDARG without a parent, E_FAIL when the window cannot be made.
  HRESULT CreateFooter(UINT id, const RECT& rect, CWnd* parent, int edition = 1);
  void SetSource(std::function<QMZ_FooterFigures()> source) { m_Source = std::move(source); }

  // The buttons: E_FAIL for a button that was not created; the send
  // button's state is kept.
  HRESULT EnableRemoveButton(BOOL on);
  HRESULT EnableRipButton(BOOL on);
  HRESULT EnableCdButton(BOOL on);
  HRESULT EnableCdFilesButton(BOOL on);
  HRESULT EnableSendButton(BOOL on);
  void DisableListButtons();
  BOOL IsSendEnabled() const { return m_bSendEnabled; }
  const CRect& GetTextRect() const { return m_rcText; }
  // A button by control id (12047, 12049-12052); nullptr when not created.
  CWnd* GetButton(UINT id);

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  BOOL OnCommand(WPARAM wp, LPARAM lp) override;
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  void Layout();
  HRESULT EnableButton(UINT id, BOOL on);

  // Remove 12047, open CD 12050, rip 12051 (by this order in the table).
  QMZ::Controls::QMZ_Skin_Button m_Buttons[3];
  std::function<QMZ_FooterFigures()> m_Source;
  CRect m_rcText;
  BOOL m_bSendEnabled = FALSE;
  int m_nEdition = 1;
};

}  // namespace QMZ::Main
