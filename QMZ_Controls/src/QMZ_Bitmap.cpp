/*
 * Loads a bitmap by skin id or from a file, draws it plain, stretched, tiled or with one colour
 * left out, and scans its pixels to build a region. Loading by id or from a file clears the cached
 * width and height, and the next size query or draw reads them from the GDI object through Update.
 * The draw methods then hold the bitmap in a short-lived memory DC and blit from there. Drawing
 * with a key colour goes through GdiTransparentBlt and its one-bit mask, while both region methods
 * start from BitmapToRegion, which collects runs of pixels outside the key range.
 */
#include "QMZ_Controls/QMZ_Bitmap.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace QMZ::Controls {

namespace {
// Holds a bitmap selected in a memory DC compatible with a target for one drawing.
class Selected {
 public:
  // GDI lets a bitmap be selected into only one DC at a time, so it must not be held in another DC
  // while this object lives.
  Selected(HDC target, HBITMAP bm) : dc_(CreateCompatibleDC(target)) {
    if (dc_) old_ = SelectObject(dc_, bm);
  }
  ~Selected() {
    if (dc_) {
      // The old object goes back first: a bitmap still selected in a DC cannot be deleted by its
      // owner later.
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

int QMZ_Bitmap::LoadBitmapA(UINT id) {
  // The id is kept even when the load fails, so Reload can try it again.
  m_nResID = id;
  m_nWidth = m_nHeight = 0;  // a new picture: its size is read afresh
  return m_SkinLoader.GetBitmap(id, static_cast<CBitmap&>(*this)) == S_OK ? 1 : 0;
}

int QMZ_Bitmap::LoadBitmap_DLL(QMZ::Skin::QMZ_SkinLoader* loader, UINT id) {
  if (!loader) return static_cast<int>(E_FAIL);
  return LoadBitmapA(id);
}

int QMZ_Bitmap::LoadBitmapFromFile(const char* path) {
  if (!path) return 0;
  // Attach needs a wrapper that holds no handle, so the former bitmap goes first; after a failed
  // load there is no bitmap at all.
  DeleteObject();
  m_nWidth = m_nHeight = 0;
  auto* bm = static_cast<HBITMAP>(
      LoadImage(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE | LR_CREATEDIBSECTION));
  return bm && Attach(bm) ? 1 : 0;
}

long QMZ_Bitmap::Reload() {
  // Success here is S_OK, which is 0, whereas LoadBitmapA answers 1. An id of 0 counts as nothing
  // to reload.
  if (m_nResID == 0) return E_FAIL;
  return m_SkinLoader.GetBitmap(m_nResID, static_cast<CBitmap&>(*this)) == S_OK ? S_OK : E_FAIL;
}

int QMZ_Bitmap::Update() {
  BITMAP bm;
  // Without a readable bitmap the cached size stays as it was.
  if (!m_hObject || GetBitmap(&bm) == 0) return 0;
  m_nWidth = bm.bmWidth;
  m_nHeight = bm.bmHeight;
  return m_nWidth > 0 && m_nHeight > 0 ? 1 : 0;
}

bool QMZ_Bitmap::EnsureSize() {
  // The draw methods call this first because they blit, scale or step by these two values.
  if (m_nWidth > 0 && m_nHeight > 0) return true;
  return Update() == 1;
}

int QMZ_Bitmap::GetWidth() {
  if (m_nWidth == 0 || m_nHeight == 0) Update();
  return m_nWidth;
}

int QMZ_Bitmap::GetHeight() {
  if (m_nWidth == 0 || m_nHeight == 0) Update();
  return m_nHeight;
}

int QMZ_Bitmap::GetSize(int& width, int& height) {
  if (m_nWidth <= 0 || m_nHeight <= 0) Update();
  width = m_nWidth;
  height = m_nHeight;
  return m_nWidth > 0 && m_nHeight > 0 ? 1 : 0;
}

int QMZ_Bitmap::GetSize(SIZE& size) {
  int w, h;
  // w and h need no start value, since the int form writes both on failure too.
  int ok = GetSize(w, h);
  size = SIZE{w, h};
  return ok;
}

SIZE QMZ_Bitmap::GetSize() {
  SIZE s;
  GetSize(s);
  return s;
}

// An answer of 1 means that the size was known; it does not report the result of the blit.
int QMZ_Bitmap::Draw(HDC dc, int x, int y) {
  if (!EnsureSize()) return 0;
  Selected src(dc, *this);
  BitBlt(dc, x, y, m_nWidth, m_nHeight, src.dc(), 0, 0, SRCCOPY);
  return 1;
}

int QMZ_Bitmap::Draw(HDC dc, int x, int y, int w, int h) {
  if (!EnsureSize()) return 0;
  Selected src(dc, *this);
  StretchBlt(dc, x, y, w, h, src.dc(), 0, 0, m_nWidth, m_nHeight, SRCCOPY);
  return 1;
}

int QMZ_Bitmap::Draw(HDC dc, const RECT* r) {
  if (!r) return 0;
  // Right and bottom are exclusive: {10, 20, 110, 70} gives a target of 100 by 50.
  return Draw(dc, r->left, r->top, r->right - r->left, r->bottom - r->top);
}

int QMZ_Bitmap::Draw(HDC dc, int x, int y, int w, int h, int xs, int ys, int ws, int hs, DWORD rop) {
  if (!EnsureSize()) return 0;
  Selected src(dc, *this);
  StretchBlt(dc, x, y, w, h, src.dc(), xs, ys, ws, hs, rop);
  return 1;
}

int QMZ_Bitmap::Draw(HDC dc, const RECT* d, const RECT* s, DWORD rop) {
  if (!d || !s) return 0;
  return Draw(dc, d->left, d->top, d->right - d->left, d->bottom - d->top, s->left, s->top, s->right - s->left,
              s->bottom - s->top, rop);
}

int QMZ_Bitmap::DrawTransparent(HDC dc, int x, int y, COLORREF key) {
  if (!EnsureSize()) return 0;
  Selected src(dc, *this);
  GdiTransparentBlt(dc, x, y, m_nWidth, m_nHeight, src.dc(), 0, 0, m_nWidth, m_nHeight, key);
  return 1;
}

int QMZ_Bitmap::DrawTransparent(HDC dc, const RECT* r, COLORREF key) {
  if (!r || !EnsureSize()) return 0;
  Selected src(dc, *this);
  GdiTransparentBlt(dc, r->left, r->top, r->right - r->left, r->bottom - r->top, src.dc(), 0, 0, m_nWidth,
                    m_nHeight, key);
  return 1;
}

int QMZ_Bitmap::DrawTransparent(HDC dc, int x, int y, int w, int h, int xs, int ys, int ws, int hs, COLORREF key) {
  if (!EnsureSize()) return 1;  // this form answers 1 whatever happened
  Selected src(dc, *this);
  GdiTransparentBlt(dc, x, y, w, h, src.dc(), xs, ys, ws, hs, key);
  return 1;
}

int QMZ_Bitmap::DrawTransparent(HDC dc, const RECT* d, const RECT* s, COLORREF key) {
  if (!d || !s) return 1;
  return DrawTransparent(dc, d->left, d->top, d->right - d->left, d->bottom - d->top, s->left, s->top,
                         s->right - s->left, s->bottom - s->top, key);
}

int QMZ_Bitmap::DrawTransparent(HDC dc, int x, int y) {
  if (!EnsureSize()) return 0;
  return DrawTransparent(dc, x, y, m_clrTransDraw);
}

int QMZ_Bitmap::DrawTiles(HDC dc, int w, int h) {
  if (!EnsureSize()) return 0;
  // EnsureSize has made both steps positive, without which these loops would not end. Tiles are
  // not cut at the edge: with w = 100 and a width of 30 they start at 0, 30, 60 and 90, and the
  // last reaches 120.
  for (int y = 0; y < h; y += m_nHeight)
    for (int x = 0; x < w; x += m_nWidth) Draw(dc, x, y);
  return 1;
}

HRGN QMZ_Bitmap::GetBitmapRegion(COLORREF key, COLORREF tolerance) {
  return BitmapToRegion(GetBitmapHandle(), key, tolerance);
}

HRGN QMZ_Bitmap::GetBitmapRegion(int w, int h, COLORREF key, COLORREF tolerance) {
  if (w <= 0 || h <= 0 || !EnsureSize()) return nullptr;
  HRGN plain = BitmapToRegion(GetBitmapHandle(), key, tolerance);
  if (!plain) return nullptr;
  // The factors are target size over bitmap size: a 50 by 20 bitmap asked for at 100 by 10 uses
  // 2.0 and 0.5. The unscaled region is only a step on the way and is deleted here.
  HRGN scaled = CreateStretchRgn(plain, static_cast<float>(w) / static_cast<float>(m_nWidth),
                                 static_cast<float>(h) / static_cast<float>(m_nHeight), 0, 0);
  ::DeleteObject(plain);
  return scaled;
}

namespace {
// Turns the collected rectangles into a region and ORs it into *result.
bool Flush(std::vector<char>& block, DWORD capacity, HRGN* result) {
  // The block is laid out as RGNDATA: the header, then the rectangles back to back.
  auto* hdr = reinterpret_cast<RGNDATAHEADER*>(block.data());
  HRGN part = ExtCreateRegion(nullptr, static_cast<DWORD>(sizeof(RGNDATAHEADER) + sizeof(RECT) * capacity),
                              reinterpret_cast<const RGNDATA*>(block.data()));
  // Count and bounds are reset whether or not a region came out, so the caller can fill the block
  // again from its start.
  hdr->nCount = 0;
  hdr->rcBound = RECT{0x7FFFFFFF, 0x7FFFFFFF, 0, 0};
  if (!part) return false;
  // The first part becomes the result itself; a later one is merged into it and then deleted, as
  // CombineRgn copies what it needs.
  if (*result) {
    CombineRgn(*result, *result, part, RGN_OR);
    ::DeleteObject(part);
  } else {
    *result = part;
  }
  return true;
}
}  // namespace

HRGN QMZ_Bitmap::BitmapToRegion(HBITMAP bitmap, COLORREF key, COLORREF tolerance) {
  if (!bitmap) return nullptr;
  BITMAP info;
  if (::GetObject(bitmap, sizeof info, &info) == 0) return nullptr;
  HDC dib_dc = CreateCompatibleDC(nullptr);
  if (!dib_dc) return nullptr;
  BITMAPINFO bi{};
  // Copying into a 32-bit DIB gives four bytes a pixel whatever the depth of the source, so the
  // scan below needs just one pixel layout.
  bi.bmiHeader.biWidth = info.bmWidth;
  bi.bmiHeader.biHeight = info.bmHeight;  // bottom-up rows
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(dib_dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib) {
    DeleteDC(dib_dc);
    return nullptr;
  }
  HGDIOBJ old_dib = SelectObject(dib_dc, dib);
  HDC src_dc = CreateCompatibleDC(dib_dc);
  HRGN result = nullptr;
  if (src_dc) {
    HGDIOBJ old_src = SelectObject(src_dc, bitmap);
    BitBlt(dib_dc, 0, 0, info.bmWidth, info.bmHeight, src_dc, 0, 0, SRCCOPY);
    const int lr = GetRValue(key), lg = GetGValue(key), lb = GetBValue(key);
    // The tolerance widens the range upwards only, capped at 255: a red key of 250 with a
    // tolerance of 16 matches 250 to 255, and a green key of 0 matches 0 to 16.
    const int hr = std::min(lr + GetRValue(tolerance), 255), hg = std::min(lg + GetGValue(tolerance), 255),
              hb = std::min(lb + GetBValue(tolerance), 255);
    DWORD capacity = 100;
    std::vector<char> block(sizeof(RGNDATAHEADER) + sizeof(RECT) * capacity);
    // The header is looked up afresh at each use because resize may move the block.
    auto header = [&] { return reinterpret_cast<RGNDATAHEADER*>(block.data()); };
    *header() = RGNDATAHEADER{};
    // These start values lose against the first rectangle in every min and max below.
    header()->rcBound = RECT{0x7FFFFFFF, 0x7FFFFFFF, 0, 0};
    const std::size_t stride = ((static_cast<std::size_t>(info.bmWidth) * 32 + 31) / 32) * 4;
    auto transparent = [&](const std::uint8_t* p) {
      // A 32-bit DIB stores its pixels as blue, green, red, whereas a COLORREF has red in its
      // lowest byte.
      int b = p[0], g = p[1], r = p[2];
      return r >= lr && r <= hr && g >= lg && g <= hg && b >= lb && b <= hb;
    };
    for (int y = 0; y < info.bmHeight; ++y) {
      // Row y from the top lies at the bottom-up position height - 1 - y.
      const auto* row = static_cast<const std::uint8_t*>(bits) + stride * (info.bmHeight - 1 - y);
      for (int x = 0; x < info.bmWidth; ++x) {
        // x0 marks the start of a run and x stops just past its end. In a row of 6 with
        // transparent pixels at 0 and 3, the runs are 1 to 3 and 4 to 6, ends exclusive. The outer
        // ++x then skips the pixel that ended the run.
        int x0 = x;
        while (x < info.bmWidth && !transparent(row + 4 * x)) ++x;
        if (x > x0) {
          // Growth comes before the write and before the bounds reference is taken, which a later
          // resize could leave dangling.
          if (header()->nCount >= capacity) {
            capacity += 100;
            block.resize(sizeof(RGNDATAHEADER) + sizeof(RECT) * capacity);
          }
          RECT r{x0, y, x, y + 1};
          std::memcpy(block.data() + sizeof(RGNDATAHEADER) + sizeof(RECT) * header()->nCount, &r, sizeof r);
          RECT& bound = header()->rcBound;
          bound.left = std::min<LONG>(bound.left, x0);
          bound.top = std::min<LONG>(bound.top, y);
          bound.right = std::max<LONG>(bound.right, x);
          bound.bottom = std::max<LONG>(bound.bottom, y + 1);
          ++header()->nCount;
          // Flushing at 2000 empties the block, so the capacity grows from 100 to 2000 and no
          // further.
          if (header()->nCount == 2000) Flush(block, capacity, &result);
        }
      }
    }
    // Hands over the rectangles gathered since the last flush.
    Flush(block, capacity, &result);
    SelectObject(src_dc, old_src);
    DeleteDC(src_dc);
  }
  SelectObject(dib_dc, old_dib);
  ::DeleteObject(dib);
  DeleteDC(dib_dc);
  return result;
}

HRGN QMZ_Bitmap::CreateStretchRgn(HRGN region, float sx, float sy, int dx, int dy) {
  // The first call only asks for the size in bytes; the second must fill exactly that many.
  DWORD size = GetRegionData(region, 0, nullptr);
  if (size == 0) return nullptr;
  std::vector<char> data(size);
  if (GetRegionData(region, size, reinterpret_cast<RGNDATA*>(data.data())) != size) return nullptr;
  XFORM xf;
  xf.eM11 = sx;
  xf.eM22 = sy;
  HRGN out = ExtCreateRegion(&xf, size, reinterpret_cast<const RGNDATA*>(data.data()));
  // The shift follows the scaling, so dx and dy count in target pixels.
  if (out) OffsetRgn(out, dx, dy);
  return out;
}

// Scales the source into a private image, derives a one-bit mask from the key colour, then
// combines both with the target by AND and OR. Only pixels exactly equal to the key after scaling
// are left out. Negative extents are refused, so this cannot mirror.
int QMZ_Bitmap::GdiTransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs,
                                  UINT key) {
  if (w < 0 || h < 0 || ws < 0 || hs < 0) return 0;
  // When a one-bit mask is blitted to the target, its 1 bits take the background colour and its 0
  // bits the text colour, so these two settings decide what the AND below keeps.
  COLORREF old_bk = SetBkColor(dst, RGB(255, 255, 255));
  COLORREF old_text = SetTextColor(dst, RGB(0, 0, 0));
  int result = 0;
  HDC image_dc = CreateCompatibleDC(dst);
  HBITMAP image = ::CreateCompatibleBitmap(dst, w, h);
  HGDIOBJ old_image = image_dc && image ? SelectObject(image_dc, image) : nullptr;
  if (old_image && StretchBlt(image_dc, 0, 0, w, h, src, xs, ys, ws, hs, SRCCOPY)) {
    // A blit from colour to one bit sets the pixels that equal the source DC's background colour,
    // so key pixels become 1 and the others 0.
    SetBkColor(image_dc, key);
    HDC mask_dc = CreateCompatibleDC(dst);
    HBITMAP mask = ::CreateBitmap(w, h, 1, 1, nullptr);
    HGDIOBJ old_mask = mask_dc && mask ? SelectObject(mask_dc, mask) : nullptr;
    if (old_mask) {
      bool ok = BitBlt(mask_dc, 0, 0, w, h, image_dc, 0, 0, SRCCOPY);
      // With the colours swapped, the AND turns key pixels of the image black and keeps the rest.
      SetBkColor(image_dc, RGB(0, 0, 0));
      SetTextColor(image_dc, RGB(255, 255, 255));
      ok = BitBlt(image_dc, 0, 0, w, h, mask_dc, 0, 0, SRCAND) && ok;
      // The target is blackened where the image is opaque and kept where the key was; the OR that
      // follows then fills in the image.
      ok = BitBlt(dst, x, y, w, h, mask_dc, 0, 0, SRCAND) && ok;
      ok = BitBlt(dst, x, y, w, h, image_dc, 0, 0, SRCPAINT) && ok;
      result = ok ? 1 : 0;
      SelectObject(mask_dc, old_mask);
    }
    if (mask_dc) DeleteDC(mask_dc);
    if (mask) ::DeleteObject(mask);
  }
  if (old_image) SelectObject(image_dc, old_image);
  if (image_dc) DeleteDC(image_dc);
  if (image) ::DeleteObject(image);
  SetBkColor(dst, old_bk);
  SetTextColor(dst, old_text);
  return result;
}

int QMZ_Bitmap::TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs,
                               UINT key) {
  // This platform answers as the NT family, which has the system blit.
  return ::TransparentBlt(dst, x, y, w, h, src, xs, ys, ws, hs, key) ? 1 : 0;
}

}  // namespace QMZ::Controls
