/*
 * Owns one bitmap handle, draws it through GDI and turns it into a region. The size is read from
 * the handle when first needed and kept until Attach changes the handle, so the drawing methods
 * pass through EnsureSize and fail without a bitmap. Each drawing selects the bitmap into a memory
 * DC that lives only for that call. The region code works on its own 32-bit copy of the pixels and
 * leaves the cached size alone.
 */
#include "bitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "plat/resource.h"

namespace QMZ::LiveUpdate {

namespace {

// A bitmap selected into a memory DC for one drawing.
class Selected {
 public:
  Selected(HDC target, HBITMAP bm) : dc_(CreateCompatibleDC(target)) {
    if (dc_) old_ = SelectObject(dc_, bm);
  }
  ~Selected() {
    if (dc_) {
      // The DC gets its first object back before it is deleted, so the bitmap is no longer
      // selected anywhere and can be drawn again or deleted.
      SelectObject(dc_, old_);
      DeleteDC(dc_);
    }
  }
  HDC dc() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ old_ = nullptr;
};

}  // namespace

QMZ_Bitmap::~QMZ_Bitmap() { Attach(nullptr); }

bool QMZ_Bitmap::Load(HINSTANCE resources, UINT id) {
  Attach(resources ? plat::LoadBitmap(resources, MAKEINTRESOURCE(id)) : nullptr);
  return m_hBitmap != nullptr;
}

void QMZ_Bitmap::Attach(HBITMAP bitmap) {
  if (m_hBitmap) DeleteObject(m_hBitmap);
  m_hBitmap = bitmap;
  // A size of zero means not measured yet; without this reset the new bitmap would be drawn with
  // the old one's size.
  m_nWidth = m_nHeight = 0;
}

bool QMZ_Bitmap::EnsureSize() {
  if (m_nWidth > 0 && m_nHeight > 0) return true;
  BITMAP bm;
  if (!m_hBitmap || GetObject(m_hBitmap, sizeof bm, &bm) == 0) return false;
  m_nWidth = bm.bmWidth;
  m_nHeight = bm.bmHeight;
  return m_nWidth > 0 && m_nHeight > 0;
}

int QMZ_Bitmap::GetWidth() { return EnsureSize() ? m_nWidth : 0; }
int QMZ_Bitmap::GetHeight() { return EnsureSize() ? m_nHeight : 0; }

bool QMZ_Bitmap::Draw(HDC dc, int x, int y) {
  if (!EnsureSize()) return false;
  Selected src(dc, m_hBitmap);
  return BitBlt(dc, x, y, m_nWidth, m_nHeight, src.dc(), 0, 0, SRCCOPY) != FALSE;
}

bool QMZ_Bitmap::Draw(HDC dc, const RECT& r) {
  if (!EnsureSize()) return false;
  return Draw(dc, r, RECT{0, 0, m_nWidth, m_nHeight}, SRCCOPY);
}

bool QMZ_Bitmap::Draw(HDC dc, const RECT& dest, const RECT& s, DWORD rop) {
  if (!EnsureSize()) return false;
  Selected src(dc, m_hBitmap);
  // The right and bottom edges are exclusive, so the differences are the width and height.
  return StretchBlt(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, src.dc(), s.left, s.top,
                    s.right - s.left, s.bottom - s.top, rop) != FALSE;
}

bool QMZ_Bitmap::DrawTransparent(HDC dc, const RECT& dest, const RECT& s, COLORREF key) {
  if (!EnsureSize()) return false;
  Selected src(dc, m_hBitmap);
  return TransparentBlt(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, src.dc(), s.left,
                        s.top, s.right - s.left, s.bottom - s.top, key) != FALSE;
}

HRGN QMZ_Bitmap::GetBitmapRegion(COLORREF key, COLORREF tolerance) { return BitmapToRegion(m_hBitmap, key, tolerance); }

HRGN QMZ_Bitmap::BitmapToRegion(HBITMAP bitmap, COLORREF key, COLORREF tolerance) {
  BITMAP bm;
  if (!bitmap || GetObject(bitmap, sizeof bm, &bm) == 0 || bm.bmWidth <= 0 || bm.bmHeight <= 0) return nullptr;
  const int w = bm.bmWidth, h = bm.bmHeight;
  BITMAPINFO info{};
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // Rows of 32-bit pixels need no padding, so w * h values hold the whole picture.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  HDC dc = CreateCompatibleDC(nullptr);
  const int lines = GetDIBits(dc, bitmap, 0, static_cast<UINT>(h), pixels.data(), &info, DIB_RGB_COLORS);
  DeleteDC(dc);
  if (lines != h) return nullptr;
  auto top = [](int v, int t) { return std::min(255, v + t); };
  const int r0 = GetRValue(key), g0 = GetGValue(key), b0 = GetBValue(key);
  // The key is the lower bound of each channel, not the middle. Key (255, 0, 255) with tolerance
  // (16, 16, 16) matches red 255, green 0 to 16 and blue 255.
  const int r1 = top(r0, GetRValue(tolerance)), g1 = top(g0, GetGValue(tolerance)), b1 = top(b0, GetBValue(tolerance));
  auto is_key = [&](std::uint32_t p) {  // bytes in memory: blue, green, red
    const int b = static_cast<int>(p & 0xFF), g = static_cast<int>(p >> 8 & 0xFF), r = static_cast<int>(p >> 16 & 0xFF);
    return r >= r0 && r <= r1 && g >= g0 && g <= g1 && b >= b0 && b <= b1;
  };
  // One rectangle, a pixel high, for each unbroken run of pixels to keep. In a row K K P P P K,
  // with K a key pixel, the run starts at 2 and ends before 5, giving {2, y, 5, y + 1}.
  std::vector<RECT> runs;
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* row = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    for (int x = 0; x < w;) {
      while (x < w && is_key(row[x])) ++x;
      const int start = x;
      while (x < w && !is_key(row[x])) ++x;
      // A row that ends in key pixels leaves start equal to x, and no empty rectangle is added.
      if (x > start) runs.push_back(RECT{start, y, x, y + 1});
    }
  }
  // Region data is one block: the header, then the rectangles straight behind it.
  std::vector<char> block(sizeof(RGNDATAHEADER) + runs.size() * sizeof(RECT));
  auto* data = reinterpret_cast<RGNDATA*>(block.data());
  data->rdh = RGNDATAHEADER{};
  data->rdh.nCount = static_cast<DWORD>(runs.size());
  data->rdh.nRgnSize = static_cast<DWORD>(runs.size() * sizeof(RECT));
  data->rdh.rcBound = RECT{0, 0, w, h};
  // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
  if (!runs.empty()) std::memcpy(block.data() + sizeof(RGNDATAHEADER), runs.data(), runs.size() * sizeof(RECT));
  return ExtCreateRegion(nullptr, static_cast<DWORD>(block.size()), data);
}

}  // namespace QMZ::LiveUpdate
