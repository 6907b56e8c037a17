/*
 * Paints a framed popup dialog from bitmap pieces and gives the window the outline of those
 * pieces. Layout runs in two steps whose order matters: UpdateDrawRect turns a client size into
 * piece, contents, title and close button rectangles, then UpdateDrawRegion builds the outline
 * from them. Both need the piece bitmaps, so OnInitDialog loads these first, and OnSize and the
 * margin setters repeat the two steps. Painting and hit testing then read only the stored
 * rectangles and region.
 */
#include "QMZ_Controls/QMZ_Skin_Popup.h"
#include <cstring>
#include "QMZ_Controls/QMZ_MemDC.h"
#include "QMZ_Controls/QMZ_MessageBox.h"

namespace QMZ::Controls {

namespace {
// Colour key for the corner outlines and the close button; magenta reads the same in RGB and BGR
// order.
constexpr COLORREF kKey = 0xFF00FF;
constexpr COLORREF kTolerance = 0x101010;
constexpr COLORREF kInner = 0xF1F1F1;
constexpr COLORREF kContents = 0xFFFFFF;
}  // namespace

// Indices 0 to 8 are the outer frame as a 3x3 grid, row by row. Index 4, its centre, has no bitmap
// and is filled with kInner. 9 to 11 are the top row of the inner frame, 12 to 14 its bottom row,
// 15 and 16 its left and right sides. UpdateDrawRect relies on this order.
const UINT QMZ_Skin_Popup::s_PieceID[c_PieceCount] = {23120, 23119, 23121, 23104, 0,     23105, 23102, 23101, 23103,
                                                      23117, 23116, 23118, 23112, 23111, 23113, 23114, 23115};

IMPLEMENT_DYNAMIC(QMZ_Skin_Popup, CDialog)

BEGIN_MESSAGE_MAP(QMZ_Skin_Popup, CDialog)
  ON_WM_SIZE()
  ON_WM_PAINT()
  ON_WM_NCHITTEST()
  ON_WM_DESTROY()
  ON_BN_CLICKED(4201, &QMZ_Skin_Popup::OnCloseButton)
END_MESSAGE_MAP()

QMZ_Skin_Popup::QMZ_Skin_Popup(CWnd* parent) : QMZ_Skin_Popup(c_DefaultTemplate, parent) {}

QMZ_Skin_Popup::QMZ_Skin_Popup(UINT template_id, CWnd* parent) : CDialog(template_id, parent) {
  QMZ_Skin_Popup::InitFont();
  QMZ_Skin_Popup::InitControl();
}

QMZ_Skin_Popup::~QMZ_Skin_Popup() {
  // m_hRgn is this object's own region, separate from the copy handed to the window, so it is
  // deleted here.
  if (m_hRgn) DeleteObject(m_hRgn);
  delete m_pCloseButton;
}

long QMZ_Skin_Popup::InitFont() {
  m_lfTitle = LOGFONT{};
  m_lfTitle.lfHeight = 13;
  m_lfTitle.lfWeight = 700;
  m_lfTitle.lfCharSet = DEFAULT_CHARSET;
  std::string face = QMZ_MessageBox::QMZ_GetResString(1240);
  // strncpy writes no terminator when the name has 31 or more characters, so the last byte is set
  // by hand.
  std::strncpy(m_lfTitle.lfFaceName, face.c_str(), 31);
  m_lfTitle.lfFaceName[31] = 0;
  return S_OK;
}

long QMZ_Skin_Popup::InitControl() {
  if (!m_pCloseButton) m_pCloseButton = new QMZ_Skin_Button;
  return S_OK;
}

// Clearing the pointer makes the delete in the destructor harmless after OnDestroy has run.
long QMZ_Skin_Popup::FinalControl() {
  delete m_pCloseButton;
  m_pCloseButton = nullptr;
  return S_OK;
}

// Answers with the code for a caption when the point lies inside the outline, so the popup can be
// dragged by its frame although it has no real title bar. m_hRgn is in client coordinates, hence
// the conversion.
UINT QMZ_Skin_Popup::HitTest(CPoint screen) {
  if (!m_hRgn || !m_hWnd) return 0;
  CPoint p = screen;
  ScreenToClient(&p);
  return PtInRegion(m_hRgn, p.x, p.y) ? 2 : 0;
}

// Takes only the size from rect when keep_position is set. With no window yet the corner stays at
// 0,0, and OnInitDialog replaces it with the place where the window was created.
long QMZ_Skin_Popup::SetPopupRect(CRect rect, bool keep_position) {
  m_bKeepPosition = keep_position;
  CPoint corner(rect.left, rect.top);
  if (keep_position) {
    corner = CPoint(0, 0);
    if (m_hWnd) {
      RECT wr;
      GetWindowRect(&wr);
      corner = CPoint(wr.left, wr.top);
    }
  }
  m_rcPopup = CRect(corner.x, corner.y, corner.x + rect.Width(), corner.y + rect.Height());
  if (m_hWnd) MoveWindow(&m_rcPopup, TRUE);
  return S_OK;
}

// Inverse of the m_rcContents line in UpdateDrawRect; change the numbers in both together. With
// both margins at 10, contents of 0,0,200,100 give a popup of -15,-57,215,128, which is 230 by
// 185. Laying that out puts the contents at 15,57,215,157, again 200 by 100.
long QMZ_Skin_Popup::SetPopupRectFromContentsRect(CRect c, bool keep_position) {
  return SetPopupRect(CRect(c.left - 15, c.top - m_nInframeTopMargin - 47, c.right + 15,
                            c.bottom + m_nInframeBottomMargin + 18),
                      keep_position);
}

long QMZ_Skin_Popup::SetTitle(const char* title, bool repaint) {
  if (!title) return E_INVALIDARG;
  m_strTitle = title;
  if (repaint && m_hWnd) Invalidate(FALSE);
  return S_OK;
}

int QMZ_Skin_Popup::FrameHeights() {
  return m_Piece[0].GetHeight() + m_Piece[6].GetHeight() + m_Piece[9].GetHeight() + m_Piece[12].GetHeight();
}

// The most the top margin can take: the popup height less the four fixed frame rows and the
// current bottom margin. The two limits depend on each other, so raising one margin lowers the
// limit of the other.
int QMZ_Skin_Popup::GetMaxInframeTopMargin() {
  return (m_rcPopup.bottom - m_rcPopup.top) - FrameHeights() - m_nInframeBottomMargin;
}

int QMZ_Skin_Popup::GetMaxInframeBottomMargin() {
  return (m_rcPopup.bottom - m_rcPopup.top) - FrameHeights() - m_nInframeTopMargin;
}

long QMZ_Skin_Popup::SetInframeTopMargin(int margin) {
  if (margin < 1 || margin > GetMaxInframeTopMargin()) return E_INVALIDARG;
  // The margin is stored before the window test: E_FAIL means that nothing was laid out yet, and
  // the next layout uses the new value.
  m_nInframeTopMargin = margin;
  if (!m_hWnd) return E_FAIL;
  CRect client;
  GetClientRect(&client);
  UpdateDrawRect(client);
  UpdateDrawRegion();
  Invalidate(FALSE);
  return S_OK;
}

long QMZ_Skin_Popup::SetInframeBottomMargin(int margin) {
  if (margin < 1 || margin > GetMaxInframeBottomMargin()) return E_INVALIDARG;
  m_nInframeBottomMargin = margin;
  if (!m_hWnd) return E_FAIL;
  CRect client;
  GetClientRect(&client);
  UpdateDrawRect(client);
  UpdateDrawRegion();
  Invalidate(FALSE);
  return S_OK;
}

long QMZ_Skin_Popup::LoadSkinImages() {
  for (int i = 0; i < c_PieceCount; ++i) {
    if (i == 4) continue;
    if (m_Piece[i].LoadBitmapA(s_PieceID[i]) != 1) return E_FAIL;
  }
  if (m_pCloseButton) {
    m_pCloseButton->SetTrans(kKey, 1);
    m_pCloseButton->SetBitmap_DLL(23109, 0, 0, QMZ_Skin_Button::BUTTON_STYLE_NORMAL);
  }
  return S_OK;
}

// Corners keep their bitmap size and the pieces between them stretch. In a client 300 wide with
// top corners 20 wide, piece 1 runs from 20 to 280. If a bitmap is missing, the old rectangles
// stay untouched, which covers a WM_SIZE that arrives before LoadSkinImages.
long QMZ_Skin_Popup::UpdateDrawRect(CRect win) {
  for (int i = 0; i < c_PieceCount; ++i)
    if (i != 4 && !m_Piece[i].GetBitmapHandle()) return E_FAIL;
  int W[c_PieceCount], H[c_PieceCount];
  for (int i = 0; i < c_PieceCount; ++i) {
    W[i] = i == 4 ? 0 : m_Piece[i].GetWidth();
    H[i] = i == 4 ? 0 : m_Piece[i].GetHeight();
  }
  const int x0 = win.left, y0 = win.top, x1 = win.right, y1 = win.bottom;
  const int T = m_nInframeTopMargin, B = m_nInframeBottomMargin;
  RECT* r = m_rcPiece;
  r[0] = {x0, y0, x0 + W[0], y0 + H[0]};
  r[1] = {x0 + W[0], y0, x1 - W[2], y0 + H[1]};
  r[2] = {x1 - W[2], y0, x1, y0 + H[2]};
  r[3] = {x0, y0 + H[0], x0 + W[3], y1 - H[6]};
  r[4] = {x0 + W[3], y0 + H[1], x1 - W[5], y1 - H[7]};
  r[5] = {x1 - W[5], y0 + H[2], x1, y1 - H[8]};
  r[6] = {x0, y1 - H[6], x0 + W[6], y1};
  r[7] = {x0 + W[6], y1 - H[7], x1 - W[8], y1};
  r[8] = {x1 - W[8], y1 - H[8], x1, y1};
  // The inner frame sits 8 in from the left, with its top pushed down by T and its bottom raised
  // by B.
  r[9] = {x0 + 8, y0 + H[0] + T, x0 + 8 + W[9], y0 + H[0] + T + H[9]};
  r[10] = {x0 + 8 + W[9], y0 + H[0] + T, x1 - W[5] - W[11], y0 + H[0] + T + H[10]};
  r[11] = {x1 - W[5] - W[11], y0 + H[2] + T, x1 - W[5], y0 + H[2] + T + H[11]};
  r[12] = {x0 + 8, y1 - B - H[12] - 10, x0 + 8 + W[12], y1 - B - 10};
  r[13] = {x0 + 8 + W[12], y1 - B - H[13] - 10, x1 - 8 - W[14], y1 - B - 10};
  r[14] = {x1 - 8 - W[14], y1 - B - H[14] - 10, x1 - 8, y1 - B - 10};
  // Pieces 15 and 16 fill the height left between the inner corners, so they shrink as either
  // margin grows.
  r[15] = {x0 + 8, y0 + H[0] + T + H[9], x0 + 8 + W[15], y1 - B - H[12] - 10};
  r[16] = {x1 - 8 - W[16], y0 + H[2] + T + H[11], x1 - 8, y1 - B - H[14] - 10};
  m_rcContents = {x0 + 15, y0 + T + 47, x1 - 15, y1 - B - 18};
  m_rcContentsDraw = m_rcContents;
  m_rcTitle = {x0 + 23, y0 + 15, x1 - 23, y0 + 28};
  m_rcClose = {x1 - 30, y0 + 15, x1 - 17, y0 + 29};
  return S_OK;
}

long QMZ_Skin_Popup::UpdateDrawRegion() {
  for (int i = 0; i <= 8; ++i)
    if (i != 4 && !m_Piece[i].GetBitmapHandle()) return E_FAIL;
  // The old region goes only after the bitmap check, so a failed call leaves the previous outline
  // in use.
  if (m_hRgn) {
    DeleteObject(m_hRgn);
    m_hRgn = nullptr;
  }
  HRGN all = CreateRectRgn(0, 0, 0, 0);
  // Only the corners are shaped by their bitmaps. Their regions start at 0,0 and must be shifted
  // to the laid out position before joining the rest; edges and centre count as full rectangles.
  for (int i : {0, 2, 6, 8}) {
    HRGN corner = m_Piece[i].GetBitmapRegion(kKey, kTolerance);
    if (!corner) continue;
    OffsetRgn(corner, m_rcPiece[i].left, m_rcPiece[i].top);
    CombineRgn(all, all, corner, RGN_OR);
    DeleteObject(corner);
  }
  for (int i : {1, 3, 4, 5, 7}) {
    HRGN part = CreateRectRgnIndirect(&m_rcPiece[i]);
    CombineRgn(all, all, part, RGN_OR);
    DeleteObject(part);
  }
  m_hRgn = all;
  if (m_hWnd) {
    // SetWindowRgn becomes the owner of the region it gets, while HitTest still needs m_hRgn.
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(copy, all, nullptr, RGN_COPY);
    SetWindowRgn(copy, TRUE);  // the window takes the copy over
  }
  return S_OK;
}

long QMZ_Skin_Popup::Draw(CDC* dc) {
  if (!dc) return E_INVALIDARG;
  CRect client;
  GetClientRect(&client);
  QMZ_MemDC mem(dc, &client);
  DrawBackground(&mem);
  DrawTitle(&mem);
  return S_OK;
}

long QMZ_Skin_Popup::DrawBackground(CDC* dc) {
  if (!dc) return E_INVALIDARG;
  // Fills go first and the pieces on top, so the frame bitmaps cover the borders of the filled
  // areas.
  dc->FillSolidRect(&m_rcPiece[4], kInner);
  DrawContentsBackground(dc);
  for (int i = 0; i < c_PieceCount; ++i)
    if (m_Piece[i].GetBitmapHandle()) m_Piece[i].Draw(*dc, &m_rcPiece[i]);
  return S_OK;
}

long QMZ_Skin_Popup::DrawContentsBackground(CDC* dc) {
  if (!dc) return E_INVALIDARG;
  dc->FillSolidRect(&m_rcContentsDraw, kContents);
  return S_OK;
}

long QMZ_Skin_Popup::DrawTitle(CDC* dc) {
  if (!dc) return E_INVALIDARG;
  CFont font;
  font.CreateFontIndirect(&m_lfTitle);
  HGDIOBJ old = dc->SelectObject(&font);
  COLORREF color = dc->SetTextColor(0xFFFFFF);
  int mode = dc->SetBkMode(TRANSPARENT);
  RECT r = m_rcTitle;
  // DT_NOPREFIX keeps an ampersand in the title as a plain character.
  dc->DrawText(m_strTitle, &r, DT_SINGLELINE | DT_NOPREFIX);
  dc->SetBkMode(mode);
  dc->SetTextColor(color);
  // The font must leave the dc before the local CFont is destroyed.
  dc->SelectObject(old);
  return S_OK;
}

// Waits for the parent's handler and returns its answer, or E_FAIL when there is no parent.
long QMZ_Skin_Popup::SendMessageToParent(UINT msg, WPARAM wp, LPARAM lp) {
  CWnd* parent = GetParent();
  if (!parent) return E_FAIL;
  return static_cast<long>(parent->SendMessage(msg, wp, lp));
}

BOOL QMZ_Skin_Popup::OnInitDialog() {
  CDialog::OnInitDialog();
  // Must precede MoveWindow, because the layout done in WM_SIZE reads the sizes of the pieces.
  LoadSkinImages();
  if (m_bKeepPosition) {
    RECT wr;
    GetWindowRect(&wr);
    // Keeps the size asked for but takes the corner from where the window stands now.
    m_rcPopup = CRect(wr.left, wr.top, wr.left + (m_rcPopup.right - m_rcPopup.left),
                      wr.top + (m_rcPopup.bottom - m_rcPopup.top));
  }
  MoveWindow(&m_rcPopup, TRUE);  // its WM_SIZE lays everything out
  // A window that already had the popup's size gets no WM_SIZE: lay out here.
  CRect client;
  GetClientRect(&client);
  UpdateDrawRect(client);
  UpdateDrawRegion();
  if (m_pCloseButton)
    m_pCloseButton->CreateSkinButton(c_CloseButtonID, m_rcClose.left, m_rcClose.top, this, QMZ_Control::QMZ_IMG_HORZ);
  return TRUE;
}

void QMZ_Skin_Popup::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  UpdateDrawRect(CRect(0, 0, cx, cy));
  UpdateDrawRegion();
  // No repaint here, as the Invalidate below covers the whole client area. The handle test skips
  // sizes that arrive before the button window exists.
  if (m_pCloseButton && m_pCloseButton->m_hWnd) m_pCloseButton->MoveWindow(&m_rcClose, FALSE);
  Invalidate(FALSE);
}

void QMZ_Skin_Popup::OnPaint() {
  CPaintDC dc(this);
  Draw(&dc);
}

LRESULT QMZ_Skin_Popup::OnNcHitTest(CPoint p) {
  UINT hit = HitTest(p);
  if (hit == 0) return CDialog::OnNcHitTest(p);
  return hit;
}

void QMZ_Skin_Popup::OnDestroy() {
  // Runs while the child windows still exist, since WM_DESTROY reaches a parent before its
  // children.
  FinalControl();
  CDialog::OnDestroy();
}

// Going through the virtual OnCancel lets a derived dialog handle the close button and the Escape
// key in one place.
void QMZ_Skin_Popup::OnCloseButton() { OnCancel(); }

}  // namespace QMZ::Controls
