/*
 * Turns a bitmap into an 8-bit indexed one with a palette of at most 256 colours. The source is
 * first converted to 24-bit RGB; if its distinct colours fit the limit, they become the palette
 * and nothing is lost. Otherwise a histogram of coarse colour bins is cut into boxes, and the mean
 * colour of each box becomes a palette entry. Pixels then go to their nearest entry through a
 * cache, either directly or with the rounding error spread to neighbouring pixels.
 */
#include "picture_tools/palette.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace pqz {
namespace {

constexpr int kBins = 32 * 32 * 32;
// Keeps the top five bits of each channel. Red 255, green 128, blue 7 gives 31 << 10 | 16 << 5 | 0
// = 32256.
inline int Bin(int r, int g, int b) { return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3); }

// The sums keep the full 8-bit values, so a mean is finer than the 5-bit bins.
struct Histogram {
  std::vector<std::uint32_t> count = std::vector<std::uint32_t>(kBins, 0);
  std::vector<std::array<std::uint64_t, 3>> sum = std::vector<std::array<std::uint64_t, 3>>(kBins, {0, 0, 0});
};

struct Box {
  int lo[3], hi[3];  // inclusive, in 5-bit units
  std::uint64_t pixels = 0;
};

// Pulls the box in to its occupied bins and recounts its pixels, so that empty space does not
// lengthen a side and sway the next split. A box without pixels keeps its bounds.
void Shrink(const Histogram& h, Box& b) {
  int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
  std::uint64_t n = 0;
  for (int r = b.lo[0]; r <= b.hi[0]; ++r)
    for (int g = b.lo[1]; g <= b.hi[1]; ++g)
      for (int bl = b.lo[2]; bl <= b.hi[2]; ++bl) {
        const std::uint32_t c = h.count[static_cast<std::size_t>(r << 10 | g << 5 | bl)];
        if (!c) continue;
        n += c;
        lo[0] = std::min(lo[0], r), hi[0] = std::max(hi[0], r);
        lo[1] = std::min(lo[1], g), hi[1] = std::max(hi[1], g);
        lo[2] = std::min(lo[2], bl), hi[2] = std::max(hi[2], bl);
      }
  b.pixels = n;
  if (n) {
    for (int i = 0; i < 3; ++i) b.lo[i] = lo[i], b.hi[i] = hi[i];
  }
}

// Splits the box at the median of its longest side; false when it holds a
// single bin.
bool Split(const Histogram& h, Box& b, Box& other) {
  int axis = 0;
  // On a tie the earlier axis stays: red, then green, then blue.
  for (int i = 1; i < 3; ++i)
    if (b.hi[i] - b.lo[i] > b.hi[axis] - b.lo[axis]) axis = i;
  if (b.hi[axis] == b.lo[axis]) return false;
  std::vector<std::uint64_t> plane(32, 0);
  for (int r = b.lo[0]; r <= b.hi[0]; ++r)
    for (int g = b.lo[1]; g <= b.hi[1]; ++g)
      for (int bl = b.lo[2]; bl <= b.hi[2]; ++bl) {
        const int v[3] = {r, g, bl};
        plane[static_cast<std::size_t>(v[axis])] += h.count[static_cast<std::size_t>(r << 10 | g << 5 | bl)];
      }
  std::uint64_t half = b.pixels / 2, acc = 0;
  int cut = b.lo[axis];
  // Stops short of the last plane so the upper part keeps at least one. With planes of 1, 1 and 10
  // pixels, half is 6 and is never reached; the cut falls after the second plane. As the box was
  // shrunk, both end planes hold pixels and neither part comes out empty.
  for (int v = b.lo[axis]; v < b.hi[axis]; ++v) {
    acc += plane[static_cast<std::size_t>(v)];
    cut = v;
    if (acc >= half) break;
  }
  // Copied before b is narrowed, so other keeps the old upper bound.
  other = b;
  b.hi[axis] = cut;
  other.lo[axis] = cut + 1;
  Shrink(h, b);
  Shrink(h, other);
  return true;
}

// Adding n / 2 rounds to nearest: a sum of 10 over 4 pixels gives 12 / 4 = 3.
Rgb Mean(const Histogram& h, const Box& b) {
  std::uint64_t s[3] = {0, 0, 0}, n = 0;
  for (int r = b.lo[0]; r <= b.hi[0]; ++r)
    for (int g = b.lo[1]; g <= b.hi[1]; ++g)
      for (int bl = b.lo[2]; bl <= b.hi[2]; ++bl) {
        const auto i = static_cast<std::size_t>(r << 10 | g << 5 | bl);
        n += h.count[i];
        for (int c = 0; c < 3; ++c) s[c] += h.sum[i][static_cast<std::size_t>(c)];
      }
  if (!n) return Rgb{};
  return Rgb{static_cast<std::uint8_t>((s[0] + n / 2) / n), static_cast<std::uint8_t>((s[1] + n / 2) / n),
             static_cast<std::uint8_t>((s[2] + n / 2) / n)};
}

Palette MedianCut(const Bitmap& rgb, int max_colors) {
  Histogram h;
  for (int y = 0; y < rgb.height(); ++y) {
    const std::uint8_t* p = rgb.Row(y);
    for (int x = 0; x < rgb.width(); ++x, p += 3) {
      const auto i = static_cast<std::size_t>(Bin(p[0], p[1], p[2]));
      ++h.count[i];
      h.sum[i][0] += p[0], h.sum[i][1] += p[1], h.sum[i][2] += p[2];
    }
  }
  std::vector<Box> boxes(1, Box{{0, 0, 0}, {31, 31, 31}, 0});
  Shrink(h, boxes[0]);
  while (static_cast<int>(boxes.size()) < max_colors) {
    // The box with the most pixels times its longest side splits next.
    int best = -1;
    std::uint64_t best_score = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const Box& b = boxes[i];
      const int side = std::max({b.hi[0] - b.lo[0], b.hi[1] - b.lo[1], b.hi[2] - b.lo[2]});
      // 300 pixels over a side of 10 score 3000 and go before 1000 pixels over a side of 2. A box
      // of a single bin scores 0 and is never picked; when only such boxes remain, the palette
      // ends up smaller than asked.
      const std::uint64_t score = b.pixels * static_cast<std::uint64_t>(side);
      if (side > 0 && score > best_score) best = static_cast<int>(i), best_score = score;
    }
    if (best < 0) break;
    Box other{};
    if (!Split(h, boxes[static_cast<std::size_t>(best)], other)) break;
    // Pushed only after Split has returned, since growing the vector can move the box Split works
    // on.
    boxes.push_back(other);
  }
  Palette p;
  for (const Box& b : boxes)
    if (b.pixels) p.push_back(Mean(h, b));
  if (p.empty()) p.push_back(Rgb{});
  return p;
}

// Nearest palette entry, cached per 6-bit colour cell.
class Mapper {
 public:
  // Three 6-bit parts make 18 bits of key; -1 marks a cell not yet looked up.
  explicit Mapper(const Palette& p) : p_(p), cache_(1 << 18, -1) {}
  int Nearest(int r, int g, int b) {
    const std::size_t key = static_cast<std::size_t>((r >> 2) << 12 | (g >> 2) << 6 | (b >> 2));
    // The first colour to reach a cell decides for the whole cell: 100 and 103 both shift down to
    // 25, so they share an answer.
    std::int16_t& c = cache_[key];
    if (c < 0) {
      int best = 0, best_d = 1 << 30;
      for (std::size_t i = 0; i < p_.size(); ++i) {
        const int dr = r - p_[i].r, dg = g - p_[i].g, db = b - p_[i].b;
        // Squared distance weighted 3, 4, 2, so a green difference counts most. Its maximum, 9 *
        // 255 * 255, stays far below the starting 1 << 30.
        const int d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
        if (d < best_d) best_d = d, best = static_cast<int>(i);
      }
      c = static_cast<std::int16_t>(best);
    }
    return c;
  }

 private:
  // Held by reference: the palette must outlive the mapper and stay unchanged, or cached indices
  // would no longer match it.
  const Palette& p_;
  std::vector<std::int16_t> cache_;
};

// The exact colours of the picture when there are at most max of them.
bool ExactColors(const Bitmap& rgb, int max, Palette* out, std::unordered_map<std::uint32_t, int>* index) {
  for (int y = 0; y < rgb.height(); ++y) {
    const std::uint8_t* p = rgb.Row(y);
    for (int x = 0; x < rgb.width(); ++x, p += 3) {
      const std::uint32_t key = static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
      if (index->count(key)) continue;
      // One colour too many ends the scan and leaves out and index partly filled; the caller uses
      // neither after that.
      if (static_cast<int>(out->size()) == max) return false;
      (*index)[key] = static_cast<int>(out->size());
      out->push_back(Rgb{p[0], p[1], p[2]});
    }
  }
  return true;
}

inline std::uint8_t Clamp(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

plat::Result<Bitmap> ReduceColors(const Bitmap& src, int max_colors, Dither dither) {
  // The upper bound keeps every index within a byte.
  max_colors = std::clamp(max_colors, 2, 256);
  auto rgb_r = Converted(src, PixelFormat::Rgb24);
  if (!rgb_r) return rgb_r.take_error();
  const Bitmap& rgb = *rgb_r;
  Bitmap out;
  PLAT_TRY(out.Create(rgb.width(), rgb.height(), PixelFormat::Index8));
  if (rgb.empty()) return out;
  const int w = rgb.width(), h = rgb.height();

  Palette exact;
  std::unordered_map<std::uint32_t, int> index;
  if (ExactColors(rgb, max_colors, &exact, &index)) {
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* p = rgb.Row(y);
      std::uint8_t* o = out.Row(y);
      for (int x = 0; x < w; ++x, p += 3)
        o[x] = static_cast<std::uint8_t>(index[static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]]);
    }
    out.set_palette(std::move(exact));
    return out;
  }

  Palette palette = MedianCut(rgb, max_colors);
  Mapper map(palette);
  if (dither == Dither::None) {
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* p = rgb.Row(y);
      std::uint8_t* o = out.Row(y);
      for (int x = 0; x < w; ++x, p += 3) o[x] = static_cast<std::uint8_t>(map.Nearest(p[0], p[1], p[2]));
    }
  } else {
    // Burkes: 8 and 4 to the right on this row; 2 4 8 4 2 on the next, / 32.
    const std::size_t n = static_cast<std::size_t>(w + 4) * 3;
    // Errors for this row and the next, kept in 32nds. Two spare pixels at each end take what
    // falls outside the picture, so the edges need no tests.
    std::vector<int> cur(n, 0), next(n, 0);
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* p = rgb.Row(y);
      std::uint8_t* o = out.Row(y);
      for (int x = 0; x < w; ++x) {
        // Pixel x sits in slot x + 2, so at x = 0 the write to e - 6 lands on slot 0.
        const std::size_t e = static_cast<std::size_t>(x + 2) * 3;
        int v[3];
        // Dividing only here loses less to rounding: an error of 20 reaches the right neighbour as
        // 160 / 32 = 5. Clamping also keeps the value in the range Nearest needs for its cache
        // key.
        for (int c = 0; c < 3; ++c) v[c] = Clamp(p[3 * x + c] + cur[e + static_cast<std::size_t>(c)] / 32);
        const int i = map.Nearest(v[0], v[1], v[2]);
        o[x] = static_cast<std::uint8_t>(i);
        const Rgb q = palette[static_cast<std::size_t>(i)];
        // Measured from the clamped value, so the excess that was cut off is not passed on.
        const int err[3] = {v[0] - q.r, v[1] - q.g, v[2] - q.b};
        for (std::size_t c = 0; c < 3; ++c) {
          const int d = err[c];
          cur[e + 3 + c] += d * 8;
          cur[e + 6 + c] += d * 4;
          next[e - 6 + c] += d * 2;
          next[e - 3 + c] += d * 4;
          next[e + c] += d * 8;
          next[e + 3 + c] += d * 4;
          next[e + 6 + c] += d * 2;
        }
      }
      // The next row's errors become current; the used buffer must be cleared because the loop
      // only adds to it.
      cur.swap(next);
      std::fill(next.begin(), next.end(), 0);
    }
  }
  // Moved only after the last lookup, as the mapper reads this same palette.
  out.set_palette(std::move(palette));
  return out;
}

}  // namespace pqz
