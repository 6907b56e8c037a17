// Small surfaces for the drawing tests: a memory DC holding a bitmap of a
// given depth, filled from and compared against rows of letters.
#pragma once
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include "plat/gdi.h"
#include "plat/gdi_surface.h"

namespace gdi_test {

// A memory DC with its own bitmap; both freed at scope exit.
class Surface {
 public:
  Surface(int w, int h, int bpp = 32) : w_(w), h_(h) {
    dc_ = CreateCompatibleDC(nullptr);
    bm_ = bpp == 1 ? CreateBitmap(w, h, 1, 1, nullptr) : CreateBitmap(w, h, 1, bpp, nullptr);
    old_ = SelectObject(dc_, bm_);
  }
  ~Surface() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bm_);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bm_; }
  int width() const { return w_; }
  int height() const { return h_; }
  void Fill(COLORREF c) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) SetPixel(dc_, x, y, c);
  }
  // Paints rows of letters through the palette (one letter a pixel).
  void Paint(const std::vector<std::string>& rows, const std::map<char, COLORREF>& pal) {
    for (int y = 0; y < static_cast<int>(rows.size()); ++y)
      for (int x = 0; x < static_cast<int>(rows[y].size()); ++x) SetPixel(dc_, x, y, pal.at(rows[y][x]));
  }
  COLORREF At(int x, int y) const { return plat::gdi::BitmapPixel(bm_, x, y); }

 private:
  int w_, h_;
  HDC dc_;
  HBITMAP bm_;
  HGDIOBJ old_;
};

inline ::testing::AssertionResult PixelsAre(const Surface& s, const std::vector<std::string>& rows,
                                            const std::map<char, COLORREF>& pal) {
  std::string diff;
  for (int y = 0; y < static_cast<int>(rows.size()); ++y)
    for (int x = 0; x < static_cast<int>(rows[y].size()); ++x) {
      COLORREF want = pal.at(rows[y][x]), got = s.At(x, y);
      if (want != got) {
        char buf[96];
        snprintf(buf, sizeof buf, "(%d,%d) want %06X got %06X; ", x, y, want, got);
        diff += buf;
      }
    }
  if (diff.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << diff;
}

}  // namespace gdi_test
