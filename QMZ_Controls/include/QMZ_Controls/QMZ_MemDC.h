// An off-screen drawing surface: a memory DC compatible with a target DC,
// holding a compatible bitmap of a rectangle's size. Drawing uses the
// target's coordinates (the rectangle's top-left corner is the bitmap's
// origin); when the object is destroyed its contents are copied to the
// target at that rectangle and the bitmap is freed.
//
// Without a rectangle the target's clip box is used. When the memory DC or
// its bitmap cannot be made, the object draws straight on the target (it
// then wraps the target's handle and copies nothing). Threads: the thread
// that owns the target DC.
#pragma once
#include "plat/framework.h"

namespace QMZ::Controls {

class QMZ_MemDC : public CDC {
 public:
  explicit QMZ_MemDC(CDC* target, const RECT* rect = nullptr);
  QMZ_MemDC(HDC target, const RECT* rect = nullptr);
  ~QMZ_MemDC() override;
  QMZ_MemDC(const QMZ_MemDC&) = delete;
  QMZ_MemDC& operator=(const QMZ_MemDC&) = delete;

  // True when drawing goes to the off-screen bitmap.
  bool IsMemDC() const { return m_bMemDC; }
  const CRect& GetRect() const { return m_rect; }

 private:
  void Init(HDC target, const RECT* rect);

  HDC m_hTarget = nullptr;
  CBitmap m_bitmap;
  HGDIOBJ m_hOldBitmap = nullptr;
  CRect m_rect;
  bool m_bMemDC = false;
};

}  // namespace QMZ::Controls
