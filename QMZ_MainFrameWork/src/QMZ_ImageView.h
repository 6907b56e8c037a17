// The image viewer: a modal skinned dialog ("Image Viewer", template 4203)
// holding one scroll view that shows a picture at its natural size,
// centred when smaller than the view and scrollable when larger. Pictures
// (JPEG, PNG, GIF, BMP) are decoded by the drawing layer's picture loading
// through CPicture.
//
// Threads: the user-interface thread.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QMZ_Controls/QMZ_ScrollBarHosts.h"
#include "QMZ_Controls/QMZ_Skin_Popup.h"
#include "plat/picture.h"

namespace QMZ::Main {

// One decoded picture. Failures are reported in an English error box
// captioned "CPicture Error" (through the error handler) and leave no
// picture.
class CPicture {
 public:
  // Files larger than this are refused before they are read.
  static constexpr long long kMaxFileBytes = 256ll << 20;
  // The most pixels a compressed file can describe per byte it holds; a
  // header that claims more is refused before any pixel buffer exists.
  static constexpr long long kMaxPixelsPerByte = 4096;

  CPicture() = default;
  ~CPicture();
  CPicture(const CPicture&) = delete;
  CPicture& operator=(const CPicture&) = delete;

  bool Load(const std::string& path);
  bool LoadFromBuffer(const unsigned char* bytes, long long length);
  // Renders the whole picture into the rectangle; false without a DC or a
  // picture.
  bool Draw(HDC dc, int left, int top, int right, int bottom);

  int GetWidth() const { return m_nWidth; }
  int GetHeight() const { return m_nHeight; }
  long long GetFileSize() const { return m_nFileSize; }
  bool HasPicture() const { return m_pPicture != nullptr; }

  // Where the error texts go; the default shows the error box. Tests catch
  // them here (null restores the box).
  using ErrorHandler = std::function<void(const std::string& text)>;
  static void SetErrorHandler(ErrorHandler handler);
  static void ReportError(const std::string& text);

  // The width and height a picture's header states, read without decoding;
  // false when the bytes are no picture header this reads.
  static bool HeaderSize(const unsigned char* bytes, long long length, long long& width, long long& height);

 private:
  void Release();
  IPicture* m_pPicture = nullptr;
  int m_nHeight = 0;
  long long m_nFileSize = 0;
  int m_nWidth = 0;
};

class CImageScrollView : public QMZ::Controls::QMZ_ScrollViewScrollBar {
 public:
  explicit CImageScrollView(std::vector<std::string> paths) : m_Paths(std::move(paths)) {}
  // Loads the shown path's picture (an empty list loads nothing).
  bool LoadShown();
  CPicture& GetPicture() { return m_Picture; }
  // Where the picture is drawn for a client size: centred when smaller.
  POINT PictureOrigin(int client_width, int client_height) const;

 protected:
  void OnDraw(CDC* dc) override;
  void PostNcDestroy() override {}

 private:
  CPicture m_Picture;
  std::vector<std::string> m_Paths;
  std::size_t m_nShown = 0;
  CSize m_szScroll{-1, -1};
};

class CImageViewDlg : public QMZ::Controls::QMZ_Skin_PopupDialog {
 public:
  static constexpr UINT kTemplate = 4203;
  static constexpr UINT kViewId = 1025;

  explicit CImageViewDlg(CWnd* parent);
  ~CImageViewDlg() override;
  void AddPath(const std::string& path) { m_Paths.push_back(path); }
  CImageScrollView* GetView() const { return m_pView.get(); }
  CRect GetWheelArea() const { return m_rcWheel; }

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO* mmi);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint p);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void PlaceView();
  std::vector<std::string> m_Paths;
  std::size_t m_nShown = 0;
  std::unique_ptr<CImageScrollView> m_pView;
  CRect m_rcWheel;
};

}  // namespace QMZ::Main
