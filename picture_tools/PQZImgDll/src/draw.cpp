/*
 * Shrinks pictures to a rectangle by averaging blocks of source samples, band by band or, for
 * 1-bit pictures, in one pass that counts black samples. DrawBanded sets the run flag and DrawIdle
 * around RunBands, which copies a strip of source rows into a work bitmap, averages it into the
 * matching destination rows and blits them when there is a canvas. The averaging loop tests the
 * run flag at each row, so a handler run by PumpMessages can end the draw by clearing it.
 * ShrinkToBitmap tries StretchDraw first for other pictures and takes the banded path when that
 * fails.
 */
#include "draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gdi_bridge.h"
#include "helpers.h"
#include "module_state.h"
#include "picture_ops.h"
#include "plat/gdi.h"

namespace pqzimg {
namespace {

int g_draw_depth = 0;  // banded draws running on the stack (under the export lock)

// The sample range of block index i for a ratio (source units per
// destination unit): [first, last], or a single sample when ratio is 1.
void Block(int i, float ratio, int limit, int* first, int* last) {
  // With ratio 2.5, block 0 covers samples 0 to 1 and block 1 covers 2 to 4. Below 1 a block can
  // come out empty: at 0.5, block 0 gives first 0 and last -1, which BoxAverage notices as a count
  // of 0.
  if (ratio != 1.0f) {
    *first = static_cast<int>(static_cast<float>(i) * ratio);
    *last = static_cast<int>(ratio * static_cast<float>(i + 1)) - 1;
  } else {
    *first = *last = static_cast<int>(static_cast<float>(i) * ratio);
  }
  *last = std::min(*last, limit - 1);
}

// Rows are numbered from 0 within the band and written from first_row on. The caller passes the
// row ratio ry, while the column ratio is derived here from the two widths.
template <int kBytes>
void BoxAverage(const pqz::Bitmap& work, pqz::Bitmap& dest, int first_row, int step, const std::uint8_t* run, int rows,
                float ry) {
  const int dw = std::min(dest.width(), 0xFFFF);
  if (dw == 0 || rows <= 0 || work.empty()) return;
  const int sw = work.width(), hw = work.height();
  const float cx = static_cast<float>(sw) / static_cast<float>(dw);
  if (step < 1) step = 1;
  for (int r = 0; *run && r < rows; ++r) {
    const int dy = first_row + r;
    if (dy < 0 || dy >= dest.height()) return;
    int y0, y1;
    Block(r, ry, hw, &y0, &y1);
    std::uint8_t* o = dest.Row(dy);
    for (int i = 0; i < dw; ++i) {
      int x0, x1;
      Block(i, cx, sw, &x0, &x1);
      unsigned sum[kBytes] = {};
      unsigned count = 0;
      // Stepping starts at the block's first sample, so a non-empty block gives at least one: a 4
      // by 4 block uses 4 samples with step 3 and one with step 5.
      for (int y = y0; y <= y1; y += step) {
        const std::uint8_t* s = work.Row(y);
        for (int x = x0; x <= x1; x += step) {
          for (int b = 0; b < kBytes; ++b) sum[b] += s[kBytes * x + b];
          ++count;
        }
      }
      if (count == 0) return;  // an enlargement: nothing to average
      for (int b = 0; b < kBytes; ++b) o[kBytes * i + b] = static_cast<std::uint8_t>(sum[b] / count);
    }
  }
}

// Copies source rows [first, first + count) into work (already sized), in
// work's format.
void CopyRows(const pqz::Bitmap& source, int first, int count, pqz::Bitmap& work) {
  const bool gray = work.format() == pqz::PixelFormat::Gray8;
  for (int y = 0; y < count; ++y) {
    std::uint8_t* o = work.Row(y);
    const int sy = first + y;
    if (gray && source.format() == pqz::PixelFormat::Gray8) {
      // Copying a whole stride relies on equal widths as well as equal formats; RunBands creates
      // work with the source's width.
      std::memcpy(o, source.Row(sy), work.stride());
    } else if (!gray && source.format() == pqz::PixelFormat::Rgb24) {
      std::memcpy(o, source.Row(sy), work.stride());
    } else {
      for (int x = 0; x < source.width(); ++x) {
        const pqz::Rgb c = source.ColorAt(x, sy);
        if (gray) o[x] = pqz::Luma(c.r, c.g, c.b);
        else o[3 * x] = c.r, o[3 * x + 1] = c.g, o[3 * x + 2] = c.b;
      }
    }
  }
}

void Reduce(bool gray, const pqz::Bitmap& work, pqz::Bitmap& dest, int first, std::uint8_t step, const std::uint8_t* run,
            int rows) {
  if (gray) BoxAverageRows8(work, dest, static_cast<std::uint16_t>(first), step, run, static_cast<std::uint16_t>(rows));
  else BoxAverageRows24(work, dest, static_cast<std::int16_t>(first), step, run, static_cast<std::int16_t>(rows));
}

void Band(HDC canvas, const RECT& rect, const pqz::Bitmap& dest, int first, int rows) {
  if (!canvas) return;
  rows = std::min(rows, dest.height() - first);
  if (rows > 0) BlitRows(canvas, rect.left, rect.top + first, dest, first, rows);
}

void RunBands(HDC canvas, const pqz::Bitmap& source, pqz::Bitmap& dest, std::uint8_t step, bool pump, bool gray,
              std::uint8_t* run, RECT rect) {
  const pqz::PixelFormat wf = gray ? pqz::PixelFormat::Gray8 : pqz::PixelFormat::Rgb24;
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (!dest.Create(w, h, wf)) return;
  std::fill(dest.data(), dest.data() + dest.stride() * static_cast<std::size_t>(dest.height()), std::uint8_t{255});
  const int dh = dest.height(), sh = source.height();
  if (dh <= 0) return;
  const double ratio = static_cast<double>(dh) / sh;
  // cy is a band's height in the destination and q its height in the source. For 1000 source rows
  // drawn to 333, cy is 13, n is 25 and q is 39: the loop turns 975 source rows into 325, and the
  // last band reduces the remaining 25 to 8.
  const int cy = static_cast<int>(std::nearbyint(ratio * 40));
  if (cy == 0) return;  // a reduction by 80 or more
  // 300 bands wrap to 44 here, and the step after the loop reduces all the remaining rows at once.
  const int n = (dh / cy) & 0xFF;  // the band count is kept in 8 bits
  const int q = static_cast<int>(cy / ratio);
  if (q <= 0) return;
  pqz::Bitmap work;
  if (!work.Create(source.width(), q, wf)) return;
  for (int c = 1; c <= n && *run; ++c) {
    CopyRows(source, (c - 1) * q, q, work);
    Reduce(gray, work, dest, cy * (c - 1), step, run, cy);
    Band(canvas, rect, dest, cy * (c - 1), cy);
    if (pump) PumpMessages();
  }
  // Source rows past the last full band (and past 255 bands) go into one
  // last band.
  if (*run && n * q < sh) {
    const int left = sh - n * q;
    if (!work.Create(source.width(), left, wf)) return;
    CopyRows(source, n * q, left, work);
    Reduce(gray, work, dest, cy * n, step, run, h - cy * n);
    Band(canvas, rect, dest, cy * n, h - cy * n);
  }
}

}  // namespace

void BoxAverageRows24(const pqz::Bitmap& work, pqz::Bitmap& dest, std::int16_t first_row, std::uint8_t step,
                      const std::uint8_t* run, std::int16_t rows) {
  if (work.format() != pqz::PixelFormat::Rgb24 || dest.format() != pqz::PixelFormat::Rgb24 || rows <= 0) return;
  const float ry = static_cast<float>(work.height()) / static_cast<float>(rows);
  BoxAverage<3>(work, dest, first_row, step, run, rows, ry);
}

void BoxAverageRows8(const pqz::Bitmap& work, pqz::Bitmap& dest, std::uint16_t first_row, std::uint8_t step,
                     const std::uint8_t* run, std::uint16_t rows) {
  if (work.format() != pqz::PixelFormat::Gray8 || dest.format() != pqz::PixelFormat::Gray8 || rows == 0) return;
  const float ry = static_cast<float>(work.height() - 1) / static_cast<float>(rows);
  BoxAverage<1>(work, dest, first_row, step, run, rows, ry);
}

void DrawBanded(HDC canvas, const pqz::Bitmap& source, pqz::Bitmap& dest, std::uint8_t step, bool pump, bool gray,
                std::uint8_t* run, RECT rect) {
  if (source.height() == 0 || !run) return;
  if (*run) {
    // A draw is running below us (or the flag was left set): ask it to
    // stop. It can only go on once we return, and then it finds the flag
    // cleared.
    *run = 0;
    PumpMessages();
  }
  *run = 1;
  DrawIdle = 0;
  ++g_draw_depth;
  try {
    // Gray needs IsWinNT() as well, so dest can be Rgb24 although gray was asked for.
    RunBands(canvas, source, dest, step, pump, gray && IsWinNT(), run, rect);
  } catch (...) {
    // A failing step ends the draw; the flags are reset below.
  }
  // Reached after an exception too. A run flag left at 1 would make the next draw behave as if it
  // had interrupted another.
  --g_draw_depth;
  *run = 0;
  DrawIdle = 1;
}

// The result tells which path ran, not whether it worked: a picture that cannot be converted gives
// false with dest merely sized.
bool ShrinkToBitmap(pqz::Picture& source, pqz::Bitmap& dest, RECT rect, std::uint16_t quality) {
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  // A quality of 450 gives step 3, and 201 to 299 still give 1. The largest 16-bit value gives
  // 436, hence the cap at 255 for DrawBanded's 8-bit parameter.
  const int step = quality > 200 ? quality / 150 : 1;
  const bool one_bit = source.kind() != pqz::GraphicKind::Jpeg && source.bitmap().format() == pqz::PixelFormat::Index1;
  if (!one_bit) {
    pqz::Bitmap drawn;
    if (!PictureToBitmap(source, drawn, {})) {
      (void)dest.Create(w, h, pqz::PixelFormat::Rgb24);
      return false;
    }
    auto stretched = StretchDraw(drawn, w, h);
    if (stretched) {
      dest = std::move(stretched.value());
      if (drawn.format() == pqz::PixelFormat::Gray8) (void)pqz::ConvertInPlace(dest, pqz::PixelFormat::Gray8);
      return false;
    }
    DrawBusy = 0;
    const int bits = drawn.bits_per_pixel();
    DrawBanded(nullptr, drawn, dest, static_cast<std::uint8_t>(std::min(step, 255)), false, bits <= 8, &DrawBusy,
               RECT{0, 0, w, h});
    DrawBusy = 0;
    return false;
  }
  const pqz::Bitmap& src = source.bitmap();
  if (!dest.Create(w, h, pqz::PixelFormat::Gray8) || dest.empty()) return true;
  // Blocks the counting leaves alone stay white, as a freshly sized bitmap
  // of the framework is.
  std::fill(dest.data(), dest.data() + dest.stride() * static_cast<std::size_t>(h), std::uint8_t{255});
  const int sw = src.width(), sh = src.height();
  const float cx = static_cast<float>(sw) / static_cast<float>(w);
  const float ry = static_cast<float>(sh) / static_cast<float>(h);
  for (int k = 0; k < h; ++k) {
    const int y0 = static_cast<int>(static_cast<float>(k) * ry);
    const int y1 = k == h - 1 ? sh - 1 : static_cast<int>(static_cast<float>(k + 1) * ry);
    std::uint8_t* o = dest.Row(k);
    for (int i = 0; i < w; ++i) {
      const int x0 = static_cast<int>(static_cast<float>(i) * cx);
      const int x1 = i == w - 1 ? sw - 1 : static_cast<int>(static_cast<float>(i + 1) * cx);
      int total = 0, black = 0;
      for (int y = y0; y < std::min(y1, sh); y += step) {
        const std::uint8_t* row = src.Row(y);
        for (int x = x0; x < std::min(x1, sw); x += step) {
          ++total;
          // The leftmost pixel sits in the highest bit: x = 10 reads bit 5 of byte 1. A 0 bit
          // counts as black.
          if (!((row[x >> 3] >> (7 - (x & 7))) & 1)) ++black;
        }
      }
      // Black or white making up less than an eighth of the samples is dropped. Of 16 samples, 1
      // black stays white, 15 black give 0, and 4 black give 12 * 255 / 16 = 191. Below 8 samples
      // the threshold is 0 and has no effect. A cell without samples also leaves here, so the
      // division below never meets a total of 0.
      if (black == 0 || black < total / 8) continue;
      if (total == black || total - black < total / 8) o[i] = 0;
      else o[i] = static_cast<std::uint8_t>((total - black) * 255 / total);
    }
  }
  return true;
}

}  // namespace pqzimg
