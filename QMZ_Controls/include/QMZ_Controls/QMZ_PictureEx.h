// A static control that shows a picture and plays animated GIF files on a
// thread of its own: the GIF is split into its frames (our own block
// reader, every block and sub-block length checked against the data), each
// frame kept as a picture with its offset, size, delay and disposal, and
// composed into an off-screen bitmap that the window copies when it paints.
// The store shows its loading animation with it.
//
// Threads: the control is used on its window's thread. The animation thread
// draws into the off-screen bitmap under m_csDraw, the lock the paint
// handler takes to copy it; Stop (and so UnLoad and the destructor) waits
// until the thread has ended before anything it uses is freed.
#pragma once
#include <atomic>
#include <memory>
#include <vector>
#include "plat/framework.h"
#include "plat/picture.h"
#include "plat/thread.h"

namespace QMZ::Controls {

class QMZ_PictureEx : public CStatic {
 public:
  // Block kinds of a GIF, told by the bytes at the read offset.
  enum GIFBlockTypes {
    BLOCK_UNKNOWN = 0,
    BLOCK_APPEXT = 1,
    BLOCK_COMMEXT = 2,
    BLOCK_CONTROLEXT = 3,
    BLOCK_PLAINTEXT = 4,
    BLOCK_IMAGE = 5,
    BLOCK_TRAILER = 6,
  };

  // One frame of an animated GIF.
  struct TFrame {
    IPicture* m_pPicture = nullptr;  // one reference
    SIZE m_frameSize;
    SIZE m_frameOffset;              // left, top
    UINT m_nDelay = 0;               // hundredths of a second
    UINT m_nDisposal = 0;            // 0 none, 1 keep, 2 background, 3 previous
  };

  // The delay of a frame without a graphic control extension.
  static constexpr UINT kNoDelay = 0xFFFFFFFFu;

  QMZ_PictureEx();
  ~QMZ_PictureEx() override;

  BOOL Load(HGLOBAL data, DWORD size);
  // The whole file (opened for reading); 0 when it cannot be read.
  BOOL Load(const char* path);
  // A resource of that name and type of the current resource module; 0 when missing.
  BOOL Load(const char* name, const char* type);
  // 0 when not initialised. An animated GIF starts its thread (when none
  // runs) and answers 0; any other picture is drawn into the off-screen
  // bitmap, the window repainted and 1 answered.
  BOOL Draw();
  void Stop();
  void UnLoad();

  void SetBkColor(COLORREF c);
  COLORREF GetBkColor() const { return m_clrBackground; }
  BOOL SetPaintRect(const RECT* r);
  BOOL GetPaintRect(RECT* r) const;
  SIZE GetSize() const { return m_PictureSize; }
  BOOL IsGIF() const { return m_bIsGIF; }
  BOOL IsPlaying() const { return m_bIsPlaying; }
  BOOL IsAnimatedGIF() const { return m_bIsGIF && m_arrFrames.size() > 1; }
  int GetFrameCount() const { return IsAnimatedGIF() ? static_cast<int>(m_arrFrames.size()) : 0; }

  // How long a frame of this delay (hundredths) stays: 100 ms below 5 and
  // for a frame without a graphic control extension, else 10 × delay.
  static DWORD FrameWaitMs(UINT delay);

 protected:
  BOOL PrepareDC(int w, int h);
  // The GIF reader. Each reads at m_nCurrOffset and never past m_nDataSize.
  GIFBlockTypes GetNextBlock() const;
  int GetNextBlockLen() const;
  // The total length of the sub-blocks starting at offset (each length
  // byte plus its bytes, plus the terminator); 0 when they run past the data.
  int GetSubBlocksLen(UINT offset) const;
  BOOL SkipNextBlock();
  BOOL SkipNextGraphicBlock();
  // A stand-alone GIF (fixed global memory the caller frees) of the next
  // graphic block, with its frame facts; null when there is none.
  HGLOBAL GetNextGraphicBlock(UINT* size, UINT* delay, SIZE* frame_size, SIZE* frame_offset, UINT* disposal);
  void ResetDataPointer();
  void ThreadAnimation();

  // The steps of the animation, each under the drawing lock.
  void CleanupFrame(UINT index);  // the frame's area after it, by its disposal
  bool DrawFrame(UINT index);     // saves the area for disposal 3, renders the frame
  void AdvanceFrame();            // to the next frame; after the last, the background again

  afx_msg void OnPaint();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  RECT m_PaintRect{};
  SIZE m_PictureSize{};
  COLORREF m_clrBackground = 0xFFFFFF;

  BOOL m_bIsGIF = FALSE;
  int m_nGlobalCTSize = 0;
  UINT m_nCurrOffset = 0;
  UINT m_nDataSize = 0;
  const unsigned char* m_pRawData = nullptr;  // the locked data while loading

  UINT m_nCurrFrame = 0;
  std::atomic<BOOL> m_bIsPlaying{FALSE};
  std::atomic<BOOL> m_bExitThread{FALSE};
  std::unique_ptr<plat::Thread> m_hThread;
  plat::Event m_hExitEvent{true, false};

  BOOL m_bIsInitialized = FALSE;
  HDC m_hMemDC = nullptr;
  HBITMAP m_hBitmap = nullptr;
  HGDIOBJ m_hOldBitmap = nullptr;
  HDC m_hDispMemDC = nullptr;  // the area saved for disposal 3
  HBITMAP m_hDispMemBM = nullptr;
  HGDIOBJ m_hDispOldBM = nullptr;

  IPicture* m_pPicture = nullptr;
  std::vector<TFrame> m_arrFrames;

  // Guards the off-screen DCs and bitmaps between the animation thread and painting.
  plat::CriticalSection m_csDraw;
};

}  // namespace QMZ::Controls
