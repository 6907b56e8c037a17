/*
 * Keeps one IPicture with its size in pixels and draws it scaled to a rectangle. A file is read
 * into a memory stream, which LoadFromIStream decodes and measures; Draw then renders the result
 * and does nothing while no picture is held. Copies share the IPicture by reference count, so each
 * object gives back its one reference in Reset.
 */
#include "QMZ_Controls/QMZ_Picture.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "plat/file.h"

namespace QMZ::Controls {

QMZ_Picture::~QMZ_Picture() { Reset(); }

QMZ_Picture::QMZ_Picture(const QMZ_Picture& other)
    : m_pPicture(other.m_pPicture), m_nWidth(other.m_nWidth), m_nHeight(other.m_nHeight) {
  if (m_pPicture) m_pPicture->AddRef();
}

QMZ_Picture& QMZ_Picture::operator=(const QMZ_Picture& other) {
  if (this == &other) return *this;
  // Taking the new reference before Reset drops the old one keeps a picture that both objects
  // share alive throughout.
  if (other.m_pPicture) other.m_pPicture->AddRef();
  Reset();
  m_pPicture = other.m_pPicture;
  m_nWidth = other.m_nWidth;
  m_nHeight = other.m_nHeight;
  return *this;
}

void QMZ_Picture::Reset() {
  if (m_pPicture) m_pPicture->Release();
  m_pPicture = nullptr;
  m_nWidth = 0;
  m_nHeight = 0;
}

long QMZ_Picture::LoadFromFile(const char* path) {
  Reset();
  // A null path or a missing file yields S_OK with an empty picture, so success alone does not
  // mean there is something to draw.
  if (!path || plat::GetFileAttributes(path) == plat::INVALID_FILE_ATTRIBUTES) return S_OK;
  IStream* stream = nullptr;
  long size = 0;
  long hr = CreateStreamOnFile(path, &stream, &size);
  if (SUCCEEDED(hr)) hr = LoadFromIStream(stream, size);
  if (stream) stream->Release();
  return hr;
}

long QMZ_Picture::LoadFromIStream(IStream* stream, long size) {
  Reset();
  HRESULT hr = OleLoadPicture(stream, size, TRUE, &m_pPicture);
  if (FAILED(hr)) return hr;
  LONG hmw = 0, hmh = 0;
  m_pPicture->get_Width(&hmw);
  m_pPicture->get_Height(&hmh);
  HDC screen = GetDC(nullptr);
  // Extents come in HIMETRIC, 2540 to the inch: 1270 at 96 dpi gives 1270 * 96 / 2540 = 48 pixels.
  m_nWidth = static_cast<UINT>(MulDiv(hmw, GetDeviceCaps(screen, LOGPIXELSX), 2540));
  m_nHeight = static_cast<UINT>(MulDiv(hmh, GetDeviceCaps(screen, LOGPIXELSY), 2540));
  ReleaseDC(nullptr, screen);
  return S_OK;
}

long QMZ_Picture::CreateStreamOnFile(const char* path, IStream** stream, long* size) {
  *stream = nullptr;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return E_ACCESSDENIED;
  struct stat st {};
  // Regular files only, of a size the stream's length can carry.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 0x7FFFFFFF) {
    ::close(fd);
    return E_ACCESSDENIED;
  }
  std::size_t n = static_cast<std::size_t>(st.st_size);
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, n);
  if (!mem) {
    ::close(fd);
    return E_OUTOFMEMORY;
  }
  auto* p = static_cast<char*>(GlobalLock(mem));
  std::size_t got = 0;
  // A read may deliver less than asked; an early end or an error leaves got below n, which fails
  // the load.
  while (got < n) {
    ssize_t r = ::read(fd, p + got, n - got);
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  GlobalUnlock(mem);
  ::close(fd);
  if (got < n) {
    GlobalFree(mem);
    return E_FAIL;
  }
  // TRUE hands the block to the stream, whose last Release frees it; after a failure it is still
  // ours to free.
  HRESULT hr = CreateStreamOnHGlobal(mem, TRUE, stream);
  if (FAILED(hr)) {
    GlobalFree(mem);
    return hr;
  }
  if (size) *size = static_cast<long>(n);
  return S_OK;
}

void QMZ_Picture::Draw(CDC* dc, UINT x, UINT y, UINT w, UINT h) {
  if (!m_pPicture || !dc) return;
  if (w == 0) w = m_nWidth;
  if (h == 0) h = m_nHeight;
  LONG hmw = 0, hmh = 0;
  m_pPicture->get_Width(&hmw);
  m_pPicture->get_Height(&hmh);
  RECT bounds{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + w), static_cast<LONG>(y + h)};
  // HIMETRIC y runs upwards, so the source starts at the far edge with a negative height to land
  // upright.
  m_pPicture->Render(dc->GetSafeHdc(), static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(w),
                     static_cast<LONG>(h), 0, hmh - 1, hmw, -hmh, &bounds);
}

void QMZ_Picture::Draw(CDC* dc, const RECT* r) {
  if (!r) return;
  Draw(dc, static_cast<UINT>(r->left), static_cast<UINT>(r->top), static_cast<UINT>(r->right - r->left),
       static_cast<UINT>(r->bottom - r->top));
}

}  // namespace QMZ::Controls
