/*
 * Shows picture files in a resizable dialog with a scrolling view. CPicture reads a file into
 * memory, checks the size its header claims, and only then hands the bytes to the system's picture
 * decoder. The scroll view draws the result centred or scrolled, and the dialog owns the view,
 * keeps it fitted to its contents area and passes wheel messages to it. Load failures reported by
 * CPicture go to an installed handler or, without one, to a message box.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "QMZ_ImageView.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/windlg.h"

namespace QMZ::Main {

// ---- CPicture ----

namespace {

// Guards the handler returned by Handler(), so that function is called with this mutex held.
std::mutex g_handler_mutex;
CPicture::ErrorHandler& Handler() {
  static CPicture::ErrorHandler* handler = new CPicture::ErrorHandler;  // lives for the whole process
  return *handler;
}

unsigned Be16(const unsigned char* p) { return (unsigned(p[0]) << 8) | p[1]; }
unsigned Be32(const unsigned char* p) { return (Be16(p) << 16) | Be16(p + 2); }
unsigned Le16(const unsigned char* p) { return unsigned(p[0]) | (unsigned(p[1]) << 8); }
// Read as signed 32-bit, so FF FF FF FF is -1. Bitmap heights need this, as a negative height
// marks rows stored from the top down.
long Le32(const unsigned char* p) { return static_cast<std::int32_t>(Le16(p) | (Le16(p + 2) << 16)); }

}  // namespace

void CPicture::SetErrorHandler(ErrorHandler handler) {
  std::lock_guard lock(g_handler_mutex);
  Handler() = std::move(handler);
}

// The handler is copied under the lock and called after it is released, so it may itself call
// SetErrorHandler without a deadlock. An installed handler replaces the message box, but the log
// entry is written either way.
void CPicture::ReportError(const std::string& text) {
  ErrorHandler handler;
  {
    std::lock_guard lock(g_handler_mutex);
    handler = Handler();
  }
  plat::LogF(plat::LogLevel::Warn, "imageview", "%s", text.c_str());
  if (handler) {
    handler(text);
    return;
  }
  CWnd* main = AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr;
  plat::MessageBox(main ? main->m_hWnd : nullptr, text.c_str(), "CPicture Error", MB_OK | MB_ICONERROR);
}

// Reads width and height from PNG, GIF, BMP or JPEG headers without decoding. False means the size
// was not found, and LoadFromBuffer then leaves the data to the decoder without a size check. Each
// minimum length covers the last byte read: a PNG's height ends at byte 23, hence 24.
bool CPicture::HeaderSize(const unsigned char* b, long long n, long long& w, long long& h) {
  if (n >= 24 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) {
    w = Be32(b + 16);
    h = Be32(b + 20);
    return true;
  }
  if (n >= 10 && std::memcmp(b, "GIF", 3) == 0) {
    w = Le16(b + 6);
    h = Le16(b + 8);
    return true;
  }
  if (n >= 26 && b[0] == 'B' && b[1] == 'M') {
    w = std::labs(Le32(b + 18));
    h = std::labs(Le32(b + 22));
    return true;
  }
  if (n >= 4 && b[0] == 0xFF && b[1] == 0xD8) {
    // The first start-of-frame marker holds the size.
    long long i = 2;
    while (i + 9 < n) {
      if (b[i] != 0xFF) return false;
      const unsigned marker = b[i + 1];
      // Any number of FF fill bytes may precede a marker, so step over one and look again.
      if (marker == 0xFF) {
        ++i;
        continue;
      }
      const unsigned length = Be16(b + i + 2);
      // C4, C8 and CC lie in the same range but are not frame headers, so they are skipped like
      // other segments.
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
        h = Be16(b + i + 5);
        w = Be16(b + i + 7);
        return true;
      }
      // The length counts its own two bytes but not the marker's two. A segment at 2 with length
      // 16 puts the next marker at 20.
      i += 2 + length;
    }
  }
  return false;
}

CPicture::~CPicture() { Release(); }

void CPicture::Release() {
  if (m_pPicture) m_pPicture->Release();
  m_pPicture = nullptr;
}

// The old picture and its sizes are cleared first, so a failed load leaves no picture behind. True
// means a decoded picture is held.
bool CPicture::Load(const std::string& path) {
  Release();
  m_nWidth = m_nHeight = 0;
  m_nFileSize = 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    ReportError(std::strerror(errno));
    return false;
  }
  std::fseek(f, 0, SEEK_END);
  const long long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  // A negative size means ftell failed; it must be caught before the cast to an unsigned size
  // below.
  if (size < 0 || size > kMaxFileBytes) {
    std::fclose(f);
    ReportError("Can not allocate enough memory\t");
    return false;
  }
  std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
  const std::size_t got = size ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
  std::fclose(f);
  if (got != bytes.size()) {
    ReportError("The file could not be read to its end.");
    return false;
  }
  m_nFileSize = size;
  LoadFromBuffer(bytes.data(), size);
  // LoadFromBuffer also returns true when the decoder rejects the data, so the pointer is what
  // tells success.
  if (!m_pPicture) return false;
  LONG hw = 0, hh = 0;
  m_pPicture->get_Width(&hw);
  m_pPicture->get_Height(&hh);
  m_nWidth = plat::gdi::HimetricToPixels(hw);
  m_nHeight = plat::gdi::HimetricToPixels(hh);
  return true;
}

bool CPicture::LoadFromBuffer(const unsigned char* bytes, long long length) {
  Release();
  // What the header claims is checked before memory is taken for it.
  long long w = 0, h = 0;
  if (bytes && length > 0 && HeaderSize(bytes, length, w, h)) {
    const bool bmp = bytes[0] == 'B';
    // An uncompressed bitmap needs at least one bit per pixel, so 100 bytes can hold no more than
    // 800 pixels. The side checks below come first, so the product is formed only for sides within
    // kMaxSide.
    const long long limit_by_file = bmp ? length * 8 : length * kMaxPixelsPerByte;
    if (w > plat::gdi::Picture::kMaxSide || h > plat::gdi::Picture::kMaxSide ||
        static_cast<unsigned long long>(w * h) > plat::gdi::Picture::kMaxPixels || w * h > limit_by_file) {
      ReportError("Can not allocate enough memory\t");
      return false;
    }
  }
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, static_cast<std::size_t>(length > 0 ? length : 0));
  if (!mem) {
    ReportError("Can not allocate enough memory\t");
    return false;
  }
  if (length > 0) std::memcpy(GlobalLock(mem), bytes, static_cast<std::size_t>(length));
  GlobalUnlock(mem);
  IStream* stream = nullptr;
  // TRUE makes the stream own the memory and free it on its last release, so GlobalFree is called
  // only when no stream was made.
  if (FAILED(CreateStreamOnHGlobal(mem, TRUE, &stream)) || !stream) {
    GlobalFree(mem);
    return false;
  }
  const HRESULT hr = OleLoadPicture(stream, static_cast<LONG>(length), FALSE, &m_pPicture);
  stream->Release();
  if (hr == E_NOINTERFACE) {
    ReportError("IPicture interface is not supported\t");
    return false;
  }
  if (FAILED(hr)) m_pPicture = nullptr;
  return true;
}

bool CPicture::Draw(HDC dc, int left, int top, int right, int bottom) {
  if (!dc || !m_pPicture) return false;
  LONG hw = 0, hh = 0;
  m_pPicture->get_Width(&hw);
  m_pPicture->get_Height(&hh);
  // Picture coordinates run upwards from the bottom, so the source starts at full height and
  // extends by -hh; otherwise the image would be upside down.
  if (FAILED(m_pPicture->Render(dc, left, top, right - left, bottom - top, 0, hh, hw, -hh, nullptr))) {
    ReportError("Can not allocate enough memory\t");
    return false;
  }
  return true;
}

// ---- the view ----

bool CImageScrollView::LoadShown() {
  if (m_nShown >= m_Paths.size() || m_Paths[m_nShown].empty()) return false;
  return m_Picture.Load(m_Paths[m_nShown]);
}

// A picture smaller than the view is centred, 100 in 400 starting at 150. In a direction where it
// is larger the origin is 0 and scrolling takes over.
POINT CImageScrollView::PictureOrigin(int cw, int ch) const {
  const int w = m_Picture.GetWidth(), h = m_Picture.GetHeight();
  return POINT{w < cw ? (cw - w) / 2 : 0, h < ch ? (ch - h) / 2 : 0};
}

void CImageScrollView::OnDraw(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  const POINT at = PictureOrigin(client.Width(), client.Height());
  // The scroll sizes follow the picture; set again only when they change, as
  // setting them repaints the view.
  const CSize size(m_Picture.GetWidth(), m_Picture.GetHeight());
  if (size != m_szScroll) {
    m_szScroll = size;
    SetScrollSizes(MM_TEXT, size);
    SetupScrollBars();
  }
  if (m_nShown >= m_Paths.size() || m_Paths[m_nShown].empty()) return;
  m_Picture.Draw(dc->GetSafeHdc(), at.x, at.y, at.x + m_Picture.GetWidth(), at.y + m_Picture.GetHeight());
}

// ---- the dialog ----

BEGIN_MESSAGE_MAP(CImageViewDlg, QMZ::Controls::QMZ_Skin_PopupDialog)
  ON_WM_SIZE()
  ON_WM_GETMINMAXINFO()
  ON_WM_MOUSEWHEEL()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CImageViewDlg::CImageViewDlg(CWnd* parent) : QMZ_Skin_PopupDialog(kTemplate, parent) {}

CImageViewDlg::~CImageViewDlg() = default;

BOOL CImageViewDlg::OnInitDialog() {
  QMZ_Skin_PopupDialog::OnInitDialog();
  SetTitle("Image Viewer", true);
  ReplaceWithSkinButton(IDCANCEL);
  m_rcWheel = GetContentsRect();
  m_pView = std::make_unique<CImageScrollView>(m_Paths);
  // Created hidden and shown only once it is loaded and placed. If creation fails the dialog stays
  // open without a view, which is why the other handlers test m_pView.
  if (!m_pView->Create(nullptr, "", WS_CHILD, GetContentsRect(), this, kViewId)) {
    m_pView.reset();
    return TRUE;
  }
  m_pView->LoadShown();
  // A scroll view needs its mapping mode and sizes before its first paint. These are provisional,
  // as OnDraw sets the picture's own size.
  m_pView->SetScrollSizes(MM_TEXT, CSize(100, 100));
  PlaceView();
  m_pView->ShowWindow(SW_SHOW);
  return TRUE;
}

void CImageViewDlg::PlaceView() {
  if (!m_pView || !m_pView->m_hWnd) return;
  const CRect r = GetContentsRect();
  m_pView->SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER);
}

void CImageViewDlg::OnSize(UINT type, int cx, int cy) {
  QMZ_Skin_PopupDialog::OnSize(type, cx, cy);
  PlaceView();
}

// The window cannot be dragged smaller than the picture. This message can arrive before
// OnInitDialog has made the view, and 160 x 160 applies then.
void CImageViewDlg::OnGetMinMaxInfo(MINMAXINFO* mmi) {
  if (m_pView) {
    mmi->ptMinTrackSize = POINT{m_pView->GetPicture().GetWidth(), m_pView->GetPicture().GetHeight()};
  } else {
    mmi->ptMinTrackSize = POINT{160, 160};
  }
  Default();
}

// The point arrives in screen coordinates and is converted only for the hit test; the view gets
// the original. The cast to WORD keeps the sign bits of a backward turn, -120 travelling as
// 0xFF88.
BOOL CImageViewDlg::OnMouseWheel(UINT flags, short delta, CPoint p) {
  CPoint client = p;
  ScreenToClient(&client);
  if (m_pView && m_pView->m_hWnd && m_rcWheel.PtInRect(client))
    return static_cast<BOOL>(m_pView->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(flags, static_cast<WORD>(delta)),
                                                  MAKELPARAM(p.x, p.y)));
  return static_cast<BOOL>(Default());
}

void CImageViewDlg::OnDestroy() {
  QMZ_Skin_PopupDialog::OnDestroy();
  if (m_pView && m_pView->m_hWnd) m_pView->DestroyWindow();
  m_pView.reset();
}

}  // namespace QMZ::Main
