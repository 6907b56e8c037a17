// Reconstruction filters and the two-pass separable stretch.
//
// The stretch computes in single precision exactly as its plain form does:
// for each destination pixel and byte, a sum over the contributor list in
// list order, each product and each sum rounded to single (no fused
// multiply-add), then clamped and rounded to the nearest byte, ties to even.
// The fast path vectorises across pixels (many independent sums side by
// side), never inside one sum, so it gives the same bytes.
// Thread-safe: no shared state.
#pragma once
#include <cstdint>
#include <vector>
#include "picture_tools/bitmap.h"
#include "plat/result.h"

namespace pqzimg {

using FilterFunction = float (*)(float);

float BoxFilter(float x);
float TriangleFilter(float x);
float HermiteFilter(float x);
float BellFilter(float x);
float BSplineFilter(float x);
float SinC(float x);
float Lanczos3Filter(float x);
float MitchellFilter(float x);

struct ResampleFilter {
  const char* name;
  FilterFunction filter;
  float support;
};
// Box, Triangle, Hermite, Bell, B-Spline, Lanczos3, Mitchell, in this order.
extern const ResampleFilter ResampleFilterTable[7];
constexpr int kLanczos3 = 5;

struct Contributor {
  std::int32_t pixel;
  float weight;
};
using ContributorList = std::vector<Contributor>;

// The contributor lists of one pass: one per destination column (or row),
// from a source of src_size pixels to dst_size. Indices are mirrored into
// the source and then clamped, so no list points outside it.
std::vector<ContributorList> BuildContributors(int dst_size, int src_size, FilterFunction filter, float support);

// Rounds a weighted sum to a byte: clamped to 0..255, nearest, ties to even.
inline std::uint8_t RoundToByte(float v) {
  if (v > 255.0f) return 255;
  if (!(v > 0.0f)) return 0;
  // Adding 2^23 leaves no fraction bits; the addition rounds to nearest even.
  const float t = v + 8388608.0f;
  return static_cast<std::uint8_t>(static_cast<int>(t - 8388608.0f));
}

// Scales source into destination, whose width and height the caller has set
// (its pixels are replaced). The source is switched to 24 bits a pixel in
// place; the destination becomes 24 bits. Fails for an empty source or
// destination, or without memory; the destination is then unchanged.
plat::Status StretchResample(pqz::Bitmap& source, pqz::Bitmap& destination, FilterFunction filter, float support);

}  // namespace pqzimg
