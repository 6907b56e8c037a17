// Coefficient scans, the DC scaler and dequantisation of ISO/IEC 14496-2
// (7.4.1 to 7.4.4).
#pragma once
#include <cstdint>

namespace mp4v {

inline constexpr uint8_t kZigzagScan[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
inline constexpr uint8_t kAlternateHorizontalScan[64] = {
    0,  1,  2,  3,  8,  9,  16, 17, 10, 11, 4,  5,  6,  7,  15, 14, 13, 12, 19, 18, 24, 25,
    32, 33, 26, 27, 20, 21, 22, 23, 28, 29, 30, 31, 34, 35, 40, 41, 48, 49, 42, 43, 36, 37,
    38, 39, 44, 45, 46, 47, 50, 51, 56, 57, 58, 59, 52, 53, 54, 55, 60, 61, 62, 63};
inline constexpr uint8_t kAlternateVerticalScan[64] = {
    0,  8,  16, 24, 1,  9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49, 41, 33, 26, 18, 3,  11,
    4,  12, 19, 27, 34, 42, 50, 58, 35, 43, 51, 59, 20, 28, 5,  13, 6,  14, 21, 29, 36, 44,
    52, 60, 37, 45, 53, 61, 22, 30, 7,  15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63};

// dc_scaler for quantiser q (1-31): luma 8 for 1-4, 2q for 5-8, q + 8 for
// 9-24, 2q - 16 for 25-31; chroma 8 for 1-4, (q + 13) / 2 for 5-24, q - 6 for 25-31.
constexpr int DcScaler(int q, bool luma) {
  if (q < 5) return 8;
  if (luma) return q < 9 ? 2 * q : q < 25 ? q + 8 : 2 * q - 16;
  return q < 25 ? (q + 13) / 2 : q - 6;
}

// H.263 dequantisation of a level L with quantiser q (not for the intra DC):
// sign(L) x (q x (2|L| + 1) - 1 if q is even), 0 for 0, saturated to the
// standard's -2048..2047.
constexpr int Dequantise(int level, int q) {
  if (level == 0) return 0;
  const int mag = (level < 0 ? -level : level) * 2 * q + ((q - 1) | 1);
  if (level < 0) return mag > 2048 ? -2048 : -mag;
  return mag > 2047 ? 2047 : mag;
}

// Quantisers below this use the intra DC code for intra_dc_vlc_thr 0-7;
// at or above it the DC is coded as the first coefficient.
inline constexpr int kIntraDcVlcLimit[8] = {32, 13, 15, 17, 19, 21, 23, 0};

}  // namespace mp4v
