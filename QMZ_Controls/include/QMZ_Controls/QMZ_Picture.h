// A picture file (JPEG, PNG, GIF, BMP) held as a picture object with its
// size in pixels, drawn into any DC. The store draws album art with it.
// Results are HRESULTs. Threads: one thread at a time; copies share the
// picture, which is immutable.
#pragma once
#include "plat/framework.h"
#include "plat/picture.h"

namespace QMZ::Controls {

class QMZ_Picture {
 public:
  QMZ_Picture() = default;
  virtual ~QMZ_Picture();
  QMZ_Picture(const QMZ_Picture& other);
  QMZ_Picture& operator=(const QMZ_Picture& other);

  // Releases the current picture; a path that does not exist gives S_OK with
  // nothing loaded. Otherwise the file is read into a stream and loaded;
  // their failure codes are passed on.
  long LoadFromFile(const char* path);
  // Loads size bytes of the stream (OleLoadPicture's codes on failure); the
  // size comes from the picture's HIMETRIC size at the screen's resolution.
  long LoadFromIStream(IStream* stream, long size);
  // Draws the whole picture into (x, y, w, h); w or h 0 is the picture's
  // own width or height. Nothing without a picture.
  void Draw(CDC* dc, UINT x, UINT y, UINT w = 0, UINT h = 0);
  void Draw(CDC* dc, const RECT* r);
  void Reset();
  UINT Width() const { return m_nWidth; }
  UINT Height() const { return m_nHeight; }

 private:
  // The whole file in movable global memory owned by the new stream:
  // E_ACCESSDENIED when it cannot be opened or its size is unknown,
  // E_OUTOFMEMORY without memory, E_FAIL for a short read.
  long CreateStreamOnFile(const char* path, IStream** stream, long* size);

  IPicture* m_pPicture = nullptr;
  UINT m_nWidth = 0;
  UINT m_nHeight = 0;
};

}  // namespace QMZ::Controls
