/*
 * Keeps a bitmap selected into a memory DC of its own and draws it onto other DCs plainly,
 * stretched, with a transparent colour, with alpha or as a fill pattern. The bitmap can be a copy
 * of a DC's area or of another object, be made from raw bits, or be loaded from a file or
 * resource. The Create overloads return true without doing anything once a bitmap is held, so
 * Cleanup must come before a new one is made. The object owns both handles and frees them in its
 * destructor.
 */
#include "QMZ_Controls/QMZ_MemBm.h"
#include "plat/path.h"
#include "plat/resource.h"

namespace QMZ::Controls {

QMZ_MemBm::QMZ_MemBm() { Initialize(); }

QMZ_MemBm::QMZ_MemBm(HDC dc, HBITMAP source, int x, int y, int cx, int cy, DWORD rop) {
  Initialize();
  Create(dc, source, x, y, cx, cy, rop);
}

QMZ_MemBm::QMZ_MemBm(const QMZ_MemBm& other, DWORD rop) {
  Initialize();
  Create(other, rop);
}

// Makes a real copy of the pixels. Sharing the handles would make two destructors free the same
// bitmap and DC.
QMZ_MemBm::QMZ_MemBm(const QMZ_MemBm& other) : QMZ_MemBm(other, SRCCOPY) {}

QMZ_MemBm::QMZ_MemBm(HDC dc, int width, int height, UINT planes, UINT bpp, const void* bits) {
  Initialize();
  Create(dc, width, height, planes, bpp, bits);
}

QMZ_MemBm::QMZ_MemBm(HINSTANCE module, const char* file_name) {
  Initialize();
  Create(module, file_name);
}

QMZ_MemBm::QMZ_MemBm(HINSTANCE module, UINT id) {
  Initialize();
  Create(module, id);
}

QMZ_MemBm::~QMZ_MemBm() { Cleanup(); }

// Only forgets the handles and frees nothing. Constructors must run it before Create, which reads
// m_bCreated and m_hDC.
void QMZ_MemBm::Initialize() {
  m_hOldObject = nullptr;
  m_hBitmap = nullptr;
  m_hDC = nullptr;
  m_nWidth = m_nHeight = m_nPlanes = m_nBpp = 0;
  m_bCreated = false;
}

// The order matters: a bitmap cannot be deleted while it is selected into a DC, so the old object
// goes back first, then the DC and the bitmap are freed. The final reset makes a second call
// harmless.
void QMZ_MemBm::Cleanup() {
  if (m_hDC) {
    if (m_hOldObject) SelectObject(m_hDC, m_hOldObject);
    DeleteDC(m_hDC);
  }
  if (m_hBitmap) DeleteObject(m_hBitmap);
  Initialize();
}

// Copies an area of dc, or of source if one is given, into a new bitmap. With a null dc it works
// on a temporary screen DC.
bool QMZ_MemBm::Create(HDC dc, HBITMAP source, int x, int y, int cx, int cy, DWORD rop) {
  if (m_bCreated) return true;
  if (m_hDC) Cleanup();  // a DC left from a failed attempt
  HDC screen = nullptr;
  if (!dc) dc = screen = CreateScreenDC();
  bool ok = false;
  m_hDC = CreateCompatibleDC(dc);
  // Made compatible with dc and not with m_hDC, because a fresh memory DC holds a monochrome
  // bitmap and would yield another monochrome one.
  if (m_hDC) m_hBitmap = CreateCompatibleBitmap(dc, cx, cy);
  if (m_hDC && m_hBitmap) {
    m_hOldObject = SelectObject(m_hDC, m_hBitmap);
    HGDIOBJ previous = nullptr;
    // A bitmap can be selected into only one DC at a time, so source is selected only if dc does
    // not hold it already. Copying another QMZ_MemBm takes the path without selection, since its
    // DC already holds its bitmap.
    if (source && GetCurrentObject(dc, OBJ_BITMAP) != static_cast<HGDIOBJ>(source))
      previous = SelectObject(dc, source);
    BitBlt(m_hDC, 0, 0, cx, cy, dc, x, y, rop);
    if (previous) SelectObject(dc, previous);
    BITMAP bm;
    GetObject(m_hBitmap, sizeof bm, &bm);
    m_nWidth = cx;
    m_nHeight = cy;
    m_nPlanes = bm.bmPlanes;
    m_nBpp = bm.bmBitsPixel;
    m_bCreated = ok = true;
  }
  // Only the DC made here is deleted; one passed in stays with the caller.
  if (screen) DeleteDC(screen);
  return ok;
}

// Uses the exact planes and depth asked for, whatever dc's format; DrawTrans_Cal gets its one-bit
// mask this way. With null bits the pixels are undefined until something is drawn.
bool QMZ_MemBm::Create(HDC dc, int width, int height, UINT planes, UINT bpp, const void* bits) {
  if (m_bCreated) return true;
  if (m_hDC) Cleanup();  // a DC left from a failed attempt
  m_hDC = CreateCompatibleDC(dc);
  if (!m_hDC) return false;
  m_hBitmap = CreateBitmap(width, height, planes, bpp, bits);
  if (!m_hBitmap) return false;
  m_hOldObject = SelectObject(m_hDC, m_hBitmap);
  m_nWidth = width;
  m_nHeight = height;
  m_nPlanes = static_cast<int>(planes);
  m_nBpp = static_cast<int>(bpp);
  m_bCreated = true;
  return true;
}

bool QMZ_MemBm::Create(HINSTANCE, const char* file_name) {
  if (m_bCreated) return true;
  if (!file_name) return false;
  // The module is ignored: the picture comes from a file, whose name is first made absolute.
  std::string full = plat::Absolute(file_name);
  auto* bm = static_cast<HBITMAP>(LoadImage(nullptr, full.c_str(), IMAGE_BITMAP, 0, 0,
                                            LR_LOADFROMFILE | LR_DEFAULTSIZE | LR_CREATEDIBSECTION));
  if (!bm) return false;
  return CreateAttachBitmap(nullptr, bm);
}

bool QMZ_MemBm::Create(HINSTANCE module, UINT id) {
  if (m_bCreated) return true;
  HBITMAP bm = plat::LoadBitmap(module, MAKEINTRESOURCE(id));
  return bm ? Create_DLL(bm) : false;
}

bool QMZ_MemBm::Create(const QMZ_MemBm& other, DWORD rop) {
  if (m_bCreated) return true;
  // Copying an empty object succeeds and leaves this one empty as well.
  if (!other.m_hBitmap) {
    Cleanup();  // also frees a partly made DC, which Initialize alone would leak
    return true;
  }
  return Create(other.m_hDC, other.m_hBitmap, 0, 0, other.m_nWidth, other.m_nHeight, rop);
}

bool QMZ_MemBm::Create_DLL(HBITMAP bitmap) {
  if (m_bCreated) return true;
  if (!bitmap) return false;
  return CreateAttachBitmap(nullptr, bitmap);
}

// On success the object owns the bitmap and Cleanup will delete it, so the caller must not free it
// or keep it selected in another DC.
bool QMZ_MemBm::CreateAttachBitmap(HDC dc, HBITMAP bitmap) {
  if (m_bCreated) return true;
  if (!m_hDC) m_hDC = CreateCompatibleDC(dc);
  if (!m_hDC || !bitmap) return false;
  BITMAP bm;
  // The handle is checked before it is stored, so one that is not a bitmap is never taken over.
  if (GetObject(bitmap, sizeof bm, &bm) == 0) return false;
  m_hBitmap = bitmap;
  m_hOldObject = SelectObject(m_hDC, m_hBitmap);
  m_nWidth = bm.bmWidth;
  m_nHeight = bm.bmHeight;
  m_nPlanes = bm.bmPlanes;
  m_nBpp = bm.bmBitsPixel;
  m_bCreated = true;
  return true;
}

QMZ_MemBm& QMZ_MemBm::operator=(const QMZ_MemBm& other) {
  if (this == &other) return *this;  // cleaning up first would destroy the source
  Cleanup();
  Create(other, SRCCOPY);
  return *this;
}

void QMZ_MemBm::Draw(HDC dc, int x, int y, DWORD rop) {
  if (!m_bCreated) return;
  BitBlt(dc, x, y, m_nWidth, m_nHeight, m_hDC, 0, 0, rop);
}

void QMZ_MemBm::Draw(HDC dc, int x, int y, int w, int h, DWORD rop, int stretch_mode) {
  if (!m_bCreated) return;
  if (!RequireStretch(w, h)) {
    BitBlt(dc, x, y, w, h, m_hDC, 0, 0, rop);
    return;
  }
  // The stretch mode belongs to the caller's DC and is put back after drawing.
  int old = SetStretchBltMode(dc, stretch_mode);
  StretchBlt(dc, x, y, w, h, m_hDC, 0, 0, m_nWidth, m_nHeight, rop);
  SetStretchBltMode(dc, old);
}

void QMZ_MemBm::StretchDraw(HDC dc, int x, int y, int w, int h, int xs, int ys, int ws, int hs, DWORD rop) {
  StretchBlt(dc, x, y, w, h, m_hDC, xs, ys, ws, hs, rop);
}

void QMZ_MemBm::DrawTrans(HDC dc, int x, int y, int w, int h, COLORREF key) {
  if (!m_bCreated) return;
  ::TransparentBlt(dc, x, y, w, h, m_hDC, 0, 0, m_nWidth, m_nHeight, key);
}

void QMZ_MemBm::DrawTrans(HDC dc, int x, int y, int w, int h, int xs, int ys, int ws, int hs, COLORREF key) {
  if (!m_bCreated) return;
  // Without scaling a single TransparentBlt is enough; with scaling the picture is put together
  // through a mask.
  if (w == ws && h == hs) {
    ::TransparentBlt(dc, x, y, w, h, m_hDC, xs, ys, ws, hs, key);
  } else {
    DrawTrans_Cal(dc, x, y, w, h, xs, ys, ws, hs, key);
  }
}

// Draws with transparency through a mask and an off-screen copy of the target. At a key pixel the
// target B is kept by the AND, the image is 0, and B XOR 0 = B. At any other pixel the AND leaves
// 0, and 0 XOR P = P, the image's colour.
void QMZ_MemBm::DrawTrans_Cal(HDC dc, int x, int y, int w, int h, int xs, int ys, int ws, int hs, COLORREF key) {
  if (!m_bCreated) return;
  // When a colour bitmap is copied to a monochrome one, pixels equal to the source DC's background
  // colour become 1 and the others 0. This setting therefore makes the mask and must precede the
  // first StretchBlt.
  COLORREF old_bk = SetBkColor(m_hDC, key);
  // Mask of the destination size: key-coloured pixels 1, others 0.
  QMZ_MemBm mask;
  bool have_mask = mask.Create(m_hDC, w, h, 1, 1, nullptr);
  if (have_mask) StretchBlt(mask.m_hDC, 0, 0, w, h, m_hDC, xs, ys, ws, hs, SRCCOPY);
  // Image: the whole bitmap with the key-coloured pixels of the part blacked out.
  QMZ_MemBm image;
  // The blacking out is done on a copy, so this object's own pixels stay intact for later drawing.
  bool have_image = image.Create(*this, SRCCOPY);
  if (have_mask && have_image && !!image) {
    StretchBlt(image.m_hDC, xs, ys, ws, hs, mask.m_hDC, 0, 0, w, h, DSTANDNOTSRC);
    QMZ_MemBm background(dc, nullptr, x, y, w, h, SRCCOPY);
    if (!!background) {
      BitBlt(background.m_hDC, 0, 0, w, h, mask.m_hDC, 0, 0, SRCAND);
      StretchBlt(background.m_hDC, 0, 0, w, h, image.m_hDC, xs, ys, ws, hs, SRCINVERT);
      // The target is touched once, with the finished picture, so no half-made state shows on it.
      BitBlt(dc, x, y, w, h, background.m_hDC, 0, 0, SRCCOPY);
    }
  }
  SetBkColor(m_hDC, old_bk);
}

void QMZ_MemBm::DrawAlpha(HDC dc, int x, int y, int w, int h, const BLENDFUNCTION& blend) {
  AlphaBlend(dc, x, y, w, h, m_hDC, 0, 0, m_nWidth, m_nHeight, blend);
}

// Tiles the area with the bitmap. With align the pattern starts at x, y; otherwise it follows the
// brush origin already set in dc.
void QMZ_MemBm::Fill(HDC dc, int x, int y, int w, int h, bool align, DWORD rop) {
  if (!m_bCreated) return;
  HBRUSH brush = CreatePatternBrush(m_hBitmap);
  if (!brush) return;
  POINT old_org{};
  if (align) {
    UnrealizeObject(brush);
    SetBrushOrgEx(dc, x, y, &old_org);
  }
  HGDIOBJ old = SelectObject(dc, brush);
  PatBlt(dc, x, y, w, h, rop);
  // The brush must leave the DC before it can be deleted.
  SelectObject(dc, old);
  if (align) SetBrushOrgEx(dc, old_org.x, old_org.y, nullptr);
  DeleteObject(brush);
}

long QMZ_MemBm::GetOSVersion(DWORD* out, UINT size) {
  if (size == 0 || !out) return E_INVALIDARG;
  *out = 0x80000000u;  // this platform answers as the NT family (major 6 or later)
  return S_OK;
}

}  // namespace QMZ::Controls
