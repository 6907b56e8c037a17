/*
 * Shows a still picture or an animated GIF in a static control. Loading turns the data into either
 * one picture or a list of frames, then PrepareDC builds an off-screen bitmap of the picture's
 * size. Draw renders a still picture into that bitmap, or starts a thread that composes frame
 * after frame in it, and OnPaint only copies the bitmap to the window. The bitmap and the frames
 * are shared between the window's thread and the animation thread under m_csDraw. Stop has to join
 * the thread before anything it draws with is freed, which is why UnLoad begins with it.
 */
#include "QMZ_Controls/QMZ_PictureEx.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <mutex>
#include "plat/resource.h"

namespace QMZ::Controls {

namespace {

// Loads bytes of a memory block through a stream: one that owns the block
// (frames) or one that does not (the caller's data).
IPicture* LoadPicture(HGLOBAL mem, DWORD size, bool owns) {
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(mem, owns ? TRUE : FALSE, &stream))) return nullptr;
  IPicture* pic = nullptr;
  if (FAILED(OleLoadPicture(stream, static_cast<LONG>(size), owns ? FALSE : TRUE, &pic))) pic = nullptr;
  stream->Release();
  return pic;
}

void FillArea(HDC dc, int x, int y, int w, int h, COLORREF c) {
  // A RECT's right and bottom edges are exclusive, so this covers exactly w by h pixels.
  RECT r{x, y, x + w, y + h};
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

}  // namespace

BEGIN_MESSAGE_MAP(QMZ_PictureEx, CStatic)
  ON_WM_PAINT()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

QMZ_PictureEx::QMZ_PictureEx() = default;

// UnLoad also joins the animation thread, whose lambda uses this object.
QMZ_PictureEx::~QMZ_PictureEx() { UnLoad(); }

DWORD QMZ_PictureEx::FrameWaitMs(UINT delay) {
  // A frame without a graphic control extension would otherwise wait
  // 10 × 0xFFFFFFFF ms (wrapped), freezing the animation on it.
  if (delay == kNoDelay || delay < 5) return 100;
  // GIF delays count hundredths of a second: 10 gives 100 ms and 5 gives 50 ms, while anything
  // below 5 has already become 100 ms. The cap stays under 0xFFFFFFFF, the Win32 value for an
  // endless wait.
  return static_cast<DWORD>(std::min<std::uint64_t>(std::uint64_t{delay} * 10, 0xFFFFFFFEu));
}

// ---- loading --------------------------------------------------------------------

BOOL QMZ_PictureEx::Load(HGLOBAL data, DWORD size) {
  // The previous picture is gone even if the new data turns out bad. The block stays the caller's
  // on every path; after a failure m_bIsInitialized remains FALSE, so Draw and OnPaint leave the
  // bitmap alone.
  UnLoad();
  auto* bytes = static_cast<const unsigned char*>(GlobalLock(data));
  if (!bytes) return FALSE;
  // The size given never reaches past the block.
  m_nDataSize = static_cast<UINT>(std::min<std::size_t>(size, GlobalSize(data)));
  m_pRawData = bytes;
  bool gif = m_nDataSize >= 3 && std::memcmp(bytes, "GIF", 3) == 0;
  if (gif) {
    m_bIsGIF = TRUE;
    // The 6-byte signature and the 7-byte logical screen descriptor must both be present before
    // their fields are read.
    if (m_nDataSize < 13) {
      m_pRawData = nullptr;
      GlobalUnlock(data);
      return FALSE;
    }
    // Sizes are stored low byte first: 0x40, 0x01 reads as 0x40 + 0x100 = 320.
    m_PictureSize.cx = bytes[6] | (bytes[7] << 8);
    m_PictureSize.cy = bytes[8] | (bytes[9] << 8);
    BYTE packed = bytes[10];
    // The low three bits give the table's size as a power of two, at 3 bytes a colour: 0x80 means
    // 2 colours or 6 bytes, 0x87 means 256 colours or 768 bytes.
    m_nGlobalCTSize = (packed & 0x80) ? 3 * (1 << ((packed & 7) + 1)) : 0;
    // GetNextGraphicBlock copies the header and this table without checking again, so both must
    // lie inside the data.
    if (13u + static_cast<UINT>(m_nGlobalCTSize) > m_nDataSize) {
      m_pRawData = nullptr;
      GlobalUnlock(data);
      return FALSE;
    }
    // The first pass only counts graphic blocks. With more than one, the cursor is rewound and a
    // second pass cuts out the frames; a single block is loaded as an ordinary picture from the
    // whole data.
    ResetDataPointer();
    int blocks = 0;
    while (SkipNextGraphicBlock()) ++blocks;
    if (blocks == 0) {
      m_pRawData = nullptr;
      GlobalUnlock(data);
      return FALSE;
    }
    if (blocks > 1) {
      ResetDataPointer();
      for (int i = 0; i < blocks; ++i) {
        TFrame f;
        UINT bsize = 0;
        HGLOBAL block = GetNextGraphicBlock(&bsize, &f.m_nDelay, &f.m_frameSize, &f.m_frameOffset, &f.m_nDisposal);
        if (!block) break;
        IStream* stream = nullptr;
        if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
          // The stream was never made, so nobody else will free the block.
          GlobalFree(block);
          continue;
        }
        IPicture* pic = nullptr;
        if (SUCCEEDED(OleLoadPicture(stream, static_cast<LONG>(bsize), FALSE, &pic))) {
          // The frame list now holds this reference until UnLoad releases it. A block that does
          // not decode is left out, and the animation runs with the remaining frames.
          f.m_pPicture = pic;
          m_arrFrames.push_back(f);
        }
        stream->Release();  // frees the block
      }
      m_pRawData = nullptr;
      GlobalUnlock(data);
      if (m_arrFrames.empty()) return FALSE;
    } else {
      m_pRawData = nullptr;
      GlobalUnlock(data);
      m_pPicture = LoadPicture(data, m_nDataSize, false);
      if (!m_pPicture) return FALSE;
    }
    // A logical screen of size 0: the picture's own extent.
    if (m_PictureSize.cx <= 0 || m_PictureSize.cy <= 0) {
      std::shared_ptr<const plat::gdi::Picture> p =
          m_pPicture ? m_pPicture->picture() : m_arrFrames.front().m_pPicture->picture();
      m_PictureSize.cx = p->width();
      m_PictureSize.cy = p->height();
    }
  } else {
    m_pRawData = nullptr;
    GlobalUnlock(data);
    m_pPicture = LoadPicture(data, m_nDataSize, false);
    if (!m_pPicture) return FALSE;
    LONG hmw = 0, hmh = 0;
    m_pPicture->get_Width(&hmw);
    m_pPicture->get_Height(&hmh);
    HDC dc = ::GetDC(m_hWnd);
    // HIMETRIC to pixels, as 2540 units make an inch: 2540 at 96 dpi becomes 96 pixels.
    m_PictureSize.cx = MulDiv(hmw, GetDeviceCaps(dc, LOGPIXELSX), 2540);
    m_PictureSize.cy = MulDiv(hmh, GetDeviceCaps(dc, LOGPIXELSY), 2540);
    ::ReleaseDC(m_hWnd, dc);
  }
  return PrepareDC(m_PictureSize.cx, m_PictureSize.cy);
}

BOOL QMZ_PictureEx::Load(const char* path) {
  if (!path) return FALSE;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FALSE;
  struct stat st {};
  // The limit keeps the size within the signed 32-bit length that OleLoadPicture takes.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 0x7FFFFFFF) {
    ::close(fd);
    return FALSE;
  }
  std::size_t n = static_cast<std::size_t>(st.st_size);
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, n);
  if (!mem) {
    ::close(fd);
    return FALSE;
  }
  auto* p = static_cast<char*>(GlobalLock(mem));
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, p + got, n - got);
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  GlobalUnlock(mem);
  ::close(fd);
  // A file that could not be read in full never reaches the other Load, so the picture already
  // loaded stays in place.
  BOOL ok = got == n ? Load(mem, static_cast<DWORD>(n)) : FALSE;
  // The block goes away whether or not loading worked, so nothing may keep a pointer into it; Load
  // clears m_pRawData for that reason.
  GlobalFree(mem);
  return ok;
}

BOOL QMZ_PictureEx::Load(const char* name, const char* type) {
  HINSTANCE module = AfxGetResourceHandle();
  HRSRC res = FindResource(module, name, type);
  if (!res) return FALSE;
  HGLOBAL loaded = LoadResource(module, res);
  DWORD size = SizeofResource(module, res);
  const void* bytes = LockResource(loaded);
  if (!bytes || size == 0) return FALSE;
  // The resource's bytes are copied into a global block because the common Load locks its input
  // and asks for its size through an HGLOBAL.
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!mem) return FALSE;
  std::memcpy(GlobalLock(mem), bytes, size);
  GlobalUnlock(mem);
  BOOL ok = Load(mem, size);
  GlobalFree(mem);
  return ok;
}

BOOL QMZ_PictureEx::PrepareDC(int w, int h) {
  if (m_hWnd) SetWindowPos(nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER);
  // Without a window this is the screen's DC, so a picture can be loaded before the control is
  // created.
  HDC win = ::GetDC(m_hWnd);
  std::lock_guard lock(m_csDraw);
  m_hMemDC = CreateCompatibleDC(win);
  // The bitmap is made from the window's DC because a new memory DC holds a monochrome bitmap, and
  // one compatible with that would lose the colours.
  if (m_hMemDC) m_hBitmap = CreateCompatibleBitmap(win, w, h);
  ::ReleaseDC(m_hWnd, win);
  if (!m_hMemDC || !m_hBitmap) {
    if (m_hMemDC) DeleteDC(m_hMemDC);
    m_hMemDC = nullptr;
    m_hBitmap = nullptr;
    return FALSE;
  }
  // The original bitmap is kept so that UnLoad can select it back; a bitmap still selected into a
  // DC cannot be deleted.
  m_hOldBitmap = SelectObject(m_hMemDC, m_hBitmap);
  m_clrBackground = GetSysColor(COLOR_BTNFACE);
  RECT r{0, 0, w, h};
  FillRect(m_hMemDC, &r, GetSysColorBrush(COLOR_MENU));
  m_bIsInitialized = TRUE;
  return TRUE;
}

// ---- the GIF reader -----------------------------------------------------------------

void QMZ_PictureEx::ResetDataPointer() { m_nCurrOffset = 13u + static_cast<UINT>(m_nGlobalCTSize); }

// Only peeks at the cursor. Running out of data gives BLOCK_UNKNOWN, just as an unfamiliar byte
// does, so the walkers stop on either.
QMZ_PictureEx::GIFBlockTypes QMZ_PictureEx::GetNextBlock() const {
  if (!m_pRawData || m_nCurrOffset >= m_nDataSize) return BLOCK_UNKNOWN;
  switch (m_pRawData[m_nCurrOffset]) {
    case 0x21:
      if (m_nCurrOffset + 1 >= m_nDataSize) return BLOCK_UNKNOWN;
      switch (m_pRawData[m_nCurrOffset + 1]) {
        case 0xFF: return BLOCK_APPEXT;
        case 0xFE: return BLOCK_COMMEXT;
        case 0xF9: return BLOCK_CONTROLEXT;
        case 0x01: return BLOCK_PLAINTEXT;
        default: return BLOCK_UNKNOWN;
      }
    case 0x2C: return BLOCK_IMAGE;
    case 0x3B: return BLOCK_TRAILER;
    default: return BLOCK_UNKNOWN;
  }
}

// Sums a chain of sub-blocks, each a length byte and that many bytes, ended by a zero length: 02
// AA BB 00 gives 3 + 1 = 4. A chain that is cut off gives 0, and the 64-bit sums cannot wrap on
// the way.
int QMZ_PictureEx::GetSubBlocksLen(UINT offset) const {
  std::uint64_t at = offset, total = 0;
  for (;;) {
    if (at >= m_nDataSize) return 0;  // runs past the data
    unsigned len = m_pRawData[at];
    total += len + 1u;
    at += len + 1u;
    if (len == 0) return total > 0x7FFFFFFF ? 0 : static_cast<int>(total);
  }
}

// Gives the length of the block at the cursor, 0 if it is cut short and -1 if it is unknown;
// SkipNextBlock rejects both. The head is the fixed part before the first sub-block, such as 14
// for an application extension: 2 bytes of introducer and label, 1 of size, 11 of data.
int QMZ_PictureEx::GetNextBlockLen() const {
  auto with_subblocks = [this](UINT head) -> int {
    std::uint64_t start = std::uint64_t{m_nCurrOffset} + head;
    if (start >= m_nDataSize) return 0;
    int sub = GetSubBlocksLen(static_cast<UINT>(start));
    return sub <= 0 ? 0 : static_cast<int>(head) + sub;
  };
  switch (GetNextBlock()) {
    case BLOCK_APPEXT: return with_subblocks(14);
    case BLOCK_COMMEXT: return with_subblocks(2);
    case BLOCK_CONTROLEXT: return 8;
    case BLOCK_PLAINTEXT: return with_subblocks(15);
    case BLOCK_IMAGE: {
      if (std::uint64_t{m_nCurrOffset} + 9 >= m_nDataSize) return 0;
      BYTE packed = m_pRawData[m_nCurrOffset + 9];
      UINT table = (packed & 0x80) ? 3u * (1u << ((packed & 7) + 1)) : 0u;
      // The 11 are the 10-byte image descriptor and the code size byte that follows the local
      // colour table. With packed 0x81 the table takes 3 * 4 = 12 bytes, so the head is 23.
      return with_subblocks(11 + table);
    }
    case BLOCK_TRAILER: return 1;
    case BLOCK_UNKNOWN: break;
  }
  return -1;
}

BOOL QMZ_PictureEx::SkipNextBlock() {
  int len = GetNextBlockLen();
  // A failed skip leaves the cursor where it was, and a good one never moves it past m_nDataSize.
  // The control extension's fixed 8 bytes are checked against the data only here.
  if (len <= 0 || std::uint64_t{m_nCurrOffset} + static_cast<unsigned>(len) > m_nDataSize) return FALSE;
  m_nCurrOffset += static_cast<UINT>(len);
  return TRUE;
}

// One graphic block is an image or plain text together with the control extension before it, if
// there is one. This must group blocks just as GetNextGraphicBlock does, because Load uses the
// count from here to drive the extraction.
BOOL QMZ_PictureEx::SkipNextGraphicBlock() {
  for (;;) {
    switch (GetNextBlock()) {
      case BLOCK_APPEXT:
      case BLOCK_COMMEXT:
        if (!SkipNextBlock()) return FALSE;
        continue;
      case BLOCK_PLAINTEXT:
      case BLOCK_IMAGE: return SkipNextBlock();
      case BLOCK_CONTROLEXT:
        if (!SkipNextBlock()) return FALSE;
        // Everything up to the image (or a plain text) the extension governs.
        for (;;) {
          switch (GetNextBlock()) {
            case BLOCK_IMAGE:
            case BLOCK_PLAINTEXT: return SkipNextBlock();
            case BLOCK_TRAILER:
            case BLOCK_UNKNOWN: return FALSE;
            default:
              if (!SkipNextBlock()) return FALSE;
          }
        }
      case BLOCK_TRAILER:
      case BLOCK_UNKNOWN: return FALSE;
    }
  }
}

// Cuts the next graphic block out as a complete GIF of its own, so that the ordinary picture
// loader can decode a single frame. The caller owns the returned block; null means no further
// frame could be read.
HGLOBAL QMZ_PictureEx::GetNextGraphicBlock(UINT* size, UINT* delay, SIZE* frame_size, SIZE* frame_offset,
                                           UINT* disposal) {
  *size = 0;
  *delay = kNoDelay;
  *disposal = 0;
  *frame_size = SIZE{};
  *frame_offset = SIZE{};
  UINT start = 0;
  bool found = false;
  // Walks as SkipNextGraphicBlock does, noting where the graphic block
  // starts and what its extension and image descriptor say.
  while (!found) {
    GIFBlockTypes t = GetNextBlock();
    switch (t) {
      case BLOCK_APPEXT:
      case BLOCK_COMMEXT:
        if (!SkipNextBlock()) return nullptr;
        break;
      case BLOCK_CONTROLEXT:
      case BLOCK_PLAINTEXT:
      case BLOCK_IMAGE:
        start = m_nCurrOffset;
        found = true;
        break;
      default: return nullptr;
    }
  }
  if (GetNextBlock() == BLOCK_CONTROLEXT) {
    if (!SkipNextBlock()) return nullptr;  // the data holds all 8 bytes
    // The cursor has moved on, so the extension is read from start. A packed byte of 0x0D gives
    // disposal (0x0D >> 2) & 7 = 3, and delay bytes 0A 00 give 10, or 100 ms.
    const unsigned char* gce = m_pRawData + start;
    *delay = gce[4] | (gce[5] << 8);
    *disposal = (gce[3] >> 2) & 7;
    for (bool done = false; !done;) {
      switch (GetNextBlock()) {
        case BLOCK_IMAGE:
        case BLOCK_PLAINTEXT: done = true; break;
        case BLOCK_TRAILER:
        case BLOCK_UNKNOWN: return nullptr;
        default:
          if (!SkipNextBlock()) return nullptr;
      }
    }
  }
  // Plain text has no image descriptor, so its frame keeps the zero size and offset set at the
  // top.
  if (GetNextBlock() == BLOCK_IMAGE) {
    const unsigned char* im = m_pRawData + m_nCurrOffset;
    if (std::uint64_t{m_nCurrOffset} + 9 >= m_nDataSize) return nullptr;
    frame_offset->cx = im[1] | (im[2] << 8);
    frame_offset->cy = im[3] | (im[4] << 8);
    frame_size->cx = im[5] | (im[6] << 8);
    frame_size->cy = im[7] | (im[8] << 8);
  }
  if (!SkipNextBlock()) return nullptr;
  UINT head = 13u + static_cast<UINT>(m_nGlobalCTSize);
  UINT body = m_nCurrOffset - start;
  // Header and global table, the block itself, and one trailer byte: 781 + 500 + 1 = 1282 for a
  // 256-colour table and a 500-byte block.
  UINT total = head + body + 1;
  HGLOBAL mem = GlobalAlloc(GMEM_FIXED, total);
  if (!mem) return nullptr;
  auto* out = static_cast<unsigned char*>(GlobalLock(mem));
  std::memcpy(out, m_pRawData, head);
  std::memcpy(out + head, m_pRawData + start, body);
  out[head + body] = 0x3B;
  GlobalUnlock(mem);
  *size = total;
  return mem;
}

// ---- drawing and the animation -------------------------------------------------------

BOOL QMZ_PictureEx::Draw() {
  if (!m_bIsInitialized) return FALSE;
  if (IsAnimatedGIF()) {
    // A finished thread object may be replaced, but a running one still uses the frames and the
    // bitmap.
    if (m_hThread && !m_hThread->finished()) return FALSE;  // one animation thread at a time
    m_hThread = std::make_unique<plat::Thread>();
    m_hThread->Create(
        [this]() -> DWORD {
          m_bIsPlaying = TRUE;
          ThreadAnimation();
          m_bIsPlaying = FALSE;
          return 0;
        },
        true);
    m_hThread->Resume();
    // FALSE is returned here although the animation has been started; TRUE is reported only for a
    // still picture that was rendered.
    return FALSE;
  }
  if (!m_pPicture) return FALSE;
  LONG hmw = 0, hmh = 0;
  m_pPicture->get_Width(&hmw);
  m_pPicture->get_Height(&hmh);
  HRESULT hr;
  {
    std::lock_guard lock(m_csDraw);
    hr = m_pPicture->Render(m_hMemDC, 0, 0, m_PictureSize.cx, m_PictureSize.cy, 0, hmh, hmw, -hmh, nullptr);
  }
  if (FAILED(hr)) return FALSE;
  // No erase is requested, because OnPaint copies the picture over the old pixels and erasing
  // first would flicker.
  if (m_hWnd) InvalidateRect(nullptr, FALSE);
  return TRUE;
}

// Applies the disposal of the frame being left, so it has to run before AdvanceFrame changes the
// index. Method 2 fills the frame's area with the background, 3 puts back what was there before,
// and the others leave the pixels for the next frame to build on.
void QMZ_PictureEx::CleanupFrame(UINT index) {
  std::lock_guard lock(m_csDraw);
  if (index >= m_arrFrames.size() || !m_hMemDC) return;
  const TFrame& f = m_arrFrames[index];
  switch (f.m_nDisposal) {
    case 2:
      FillArea(m_hMemDC, f.m_frameOffset.cx, f.m_frameOffset.cy, f.m_frameSize.cx, f.m_frameSize.cy,
               m_clrBackground);
      break;
    case 3:
      if (m_hDispMemDC) {
        BitBlt(m_hMemDC, f.m_frameOffset.cx, f.m_frameOffset.cy, f.m_frameSize.cx, f.m_frameSize.cy, m_hDispMemDC, 0,
               0, SRCCOPY);
        // The saved copy is dropped once used, so the next frame with disposal 3 takes a fresh
        // one.
        SelectObject(m_hDispMemDC, m_hDispOldBM);
        DeleteDC(m_hDispMemDC);
        DeleteObject(m_hDispMemBM);
        m_hDispMemDC = nullptr;
        m_hDispMemBM = nullptr;
        m_hDispOldBM = nullptr;
      }
      break;
    default: break;
  }
}

bool QMZ_PictureEx::DrawFrame(UINT index) {
  std::lock_guard lock(m_csDraw);
  if (index >= m_arrFrames.size() || !m_hMemDC) return false;
  const TFrame& f = m_arrFrames[index];
  if (!f.m_pPicture) return false;
  // The area has to be saved before the frame covers it. The copy starts at 0, 0 in its own
  // bitmap: a 30 by 40 frame at 10, 20 is taken from there and later returned to the same place.
  if (f.m_nDisposal == 3 && !m_hDispMemDC) {
    m_hDispMemDC = CreateCompatibleDC(m_hMemDC);
    m_hDispMemBM = CreateCompatibleBitmap(m_hMemDC, f.m_frameSize.cx, f.m_frameSize.cy);
    m_hDispOldBM = SelectObject(m_hDispMemDC, m_hDispMemBM);
    BitBlt(m_hDispMemDC, 0, 0, f.m_frameSize.cx, f.m_frameSize.cy, m_hMemDC, f.m_frameOffset.cx, f.m_frameOffset.cy,
           SRCCOPY);
  }
  // The frame's picture is its whole logical screen; its own area is drawn.
  return f.m_pPicture->picture()->DrawPart(m_hMemDC, f.m_frameOffset.cx, f.m_frameOffset.cy, f.m_frameSize.cx,
                                           f.m_frameSize.cy, f.m_frameOffset.cx, f.m_frameOffset.cy,
                                           f.m_frameSize.cx, f.m_frameSize.cy) != FALSE;
}

void QMZ_PictureEx::AdvanceFrame() {
  std::lock_guard lock(m_csDraw);
  if (m_arrFrames.empty()) return;
  // Wrapping clears the whole bitmap, so the first frame does not start on top of the last one's
  // remains.
  if (++m_nCurrFrame >= m_arrFrames.size()) {
    m_nCurrFrame = 0;
    if (m_hMemDC) FillArea(m_hMemDC, 0, 0, m_PictureSize.cx, m_PictureSize.cy, m_clrBackground);
  }
}

void QMZ_PictureEx::ThreadAnimation() {
  // Stop keeps m_nCurrFrame, so a restart resumes on the frame that was showing; its disposal is
  // applied first because it is about to be drawn again.
  CleanupFrame(m_nCurrFrame);
  while (!m_bExitThread) {
    if (DrawFrame(m_nCurrFrame) && m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
    if (m_bExitThread) break;
    // Waiting on the event instead of sleeping lets Stop end a long frame at once. The flag is
    // tested again afterwards so that no further drawing follows.
    m_hExitEvent.Wait(FrameWaitMs(m_arrFrames[m_nCurrFrame].m_nDelay));
    if (m_bExitThread) break;
    CleanupFrame(m_nCurrFrame);
    AdvanceFrame();
  }
}

// Must not be called with m_csDraw held: the thread takes that lock to draw, and Join would then
// wait forever.
void QMZ_PictureEx::Stop() {
  m_bIsPlaying = FALSE;
  // The flag is set before the event, so a thread woken by the event already sees it.
  m_bExitThread = TRUE;
  m_hExitEvent.Set();
  if (m_hThread) {
    // Until it has ended: the frames and DCs it draws with are freed next.
    m_hThread->Join();
    m_hThread.reset();
  }
  // Both signals are cleared after the join so that a later Draw can start a new thread.
  m_hExitEvent.Reset();
  m_bExitThread = FALSE;
}

void QMZ_PictureEx::UnLoad() {
  Stop();
  std::lock_guard lock(m_csDraw);
  if (m_pPicture) m_pPicture->Release();
  m_pPicture = nullptr;
  for (TFrame& f : m_arrFrames)
    if (f.m_pPicture) f.m_pPicture->Release();
  m_arrFrames.clear();
  if (m_hMemDC) {
    // The bitmap has to be out of the DC before it can be deleted.
    SelectObject(m_hMemDC, m_hOldBitmap);
    DeleteDC(m_hMemDC);
    DeleteObject(m_hBitmap);
  }
  m_hMemDC = nullptr;
  m_hBitmap = nullptr;
  m_hOldBitmap = nullptr;
  if (m_hDispMemDC) {
    SelectObject(m_hDispMemDC, m_hDispOldBM);
    DeleteDC(m_hDispMemDC);
    DeleteObject(m_hDispMemBM);
  }
  m_hDispMemDC = nullptr;
  m_hDispMemBM = nullptr;
  m_hDispOldBM = nullptr;
  // The paint rectangle does not survive a load, so SetPaintRect has to follow Load.
  SetRectEmpty(&m_PaintRect);
  m_bIsGIF = FALSE;
  m_bExitThread = FALSE;
  m_bIsInitialized = FALSE;
  m_nGlobalCTSize = 0;
  m_nCurrOffset = 0;
  m_nCurrFrame = 0;
  m_nDataSize = 0;
  m_pRawData = nullptr;
  m_clrBackground = 0xFFFFFF;
}

// Fills the whole bitmap, so a still picture is gone until Draw renders it again. PrepareDC sets
// the colour anew on each load, so the call belongs after Load.
void QMZ_PictureEx::SetBkColor(COLORREF c) {
  if (!m_bIsInitialized) return;
  std::lock_guard lock(m_csDraw);
  m_clrBackground = c;
  FillArea(m_hMemDC, 0, 0, m_PictureSize.cx, m_PictureSize.cy, c);
}

BOOL QMZ_PictureEx::SetPaintRect(const RECT* r) {
  if (!r) return FALSE;
  m_PaintRect = *r;
  return TRUE;
}

BOOL QMZ_PictureEx::GetPaintRect(RECT* r) const {
  if (!r) return FALSE;
  *r = m_PaintRect;
  return TRUE;
}

void QMZ_PictureEx::OnPaint() {
  if (!m_bIsInitialized) {
    CStatic::OnPaint();
    return;
  }
  // Constructed before the checks, because it marks the window as painted; without it the paint
  // message would keep coming back.
  CPaintDC dc(this);
  std::lock_guard lock(m_csDraw);
  if (!m_hMemDC) return;
  // The rectangle picks a part of the picture, which is shown at the window's origin: 10, 20, 60,
  // 50 copies 50 by 30 pixels from 10, 20. Without a width the whole picture is copied.
  if (m_PaintRect.right - m_PaintRect.left > 0)
    BitBlt(dc, 0, 0, m_PaintRect.right - m_PaintRect.left, m_PaintRect.bottom - m_PaintRect.top, m_hMemDC,
           m_PaintRect.left, m_PaintRect.top, SRCCOPY);
  else
    BitBlt(dc, 0, 0, m_PictureSize.cx, m_PictureSize.cy, m_hMemDC, 0, 0, SRCCOPY);
}

void QMZ_PictureEx::OnDestroy() {
  // The thread invalidates m_hWnd, so it has to end while the window still exists.
  Stop();
  CStatic::OnDestroy();
}

}  // namespace QMZ::Controls
