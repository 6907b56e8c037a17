// Tables the decoder derives from the standard's data once per process:
// Huffman lookup tables, |x|^(4/3), the spectral-line maps of each sample
// rate and the fixed-point constants of the filter bank. Read-only after
// GetTables() returns; safe to share between threads and decoders.
#pragma once
#include <cstdint>

namespace mp3 {

// The spectrum of one granule and channel is kept as 18 rows of subband
// columns: line k of subband sb (after short-block reordering) sits at
// k * kXrStride + sb. The columns past 31 are padding for the alias kernel.
inline constexpr int kXrStride = 40;
inline constexpr int kXrSize = 18 * kXrStride;
// Largest value a requantised line may take (a few hundred times full scale;
// only damaged streams reach it). Keeps every later sum inside 32 bits.
inline constexpr int32_t kMaxLine = (1 << 28) - 1;

// Range of the requantisation exponent E (in quarter powers of two):
// global_gain 0..255, less 210, the mid/side gain step, subblock gains and
// scale factors of up to 5 bits with pre-emphasis.
inline constexpr int kMinExponent = -400;
inline constexpr int kMaxExponent = 48;
inline constexpr int kExponentRows = kMaxExponent - kMinExponent + 1;

// Huffman lookup entries: a leaf is (length << 16) | symbol, a pointer to a
// further level is kHuffPointer | (bits << 24) | first entry.
inline constexpr uint32_t kHuffPointer = 0x80000000u;

struct PairLookup {
  int first;  // index of the first-level table in Tables::huff
  int bits;   // bits of the first level
  int linbits;
  int fast;   // index in Tables::pair_fast
};

// A 10-bit lookup that decodes a whole pair with its sign bits when they fit:
// (total length) | (signed x << 8) | (signed y << 16), as 8-bit fields. Entries
// with kPairSlow set need the general tables (long codes, escapes).
inline constexpr int kPairFastBits = 10;
inline constexpr uint32_t kPairSlow = 0x80000000u;

// Per sample rate: band boundaries and the position of every decoded line in
// the row/column layout for long blocks and for short blocks.
struct RateTables {
  int16_t long_start[23];   // first line of each long band; [22] = 576
  int16_t short_start[14];  // first line (per window) of each short band; [13] = 192
  uint16_t map_long[576];
  uint16_t map_short[576];  // decode order (band, window, line) to position
  uint16_t map_mixed[576];  // long below mixed_boundary, short above
  int16_t mixed_boundary;   // first line of short band 3
  uint8_t short_limit[576];  // 1 + the highest subband any of lines 0..i of map_short reaches
};

// Q30 constants of the hybrid filter bank and the synthesis.
struct FilterConstants {
  int32_t alias_cs[8][kXrStride];  // per column; columns 31.. keep their values
  int32_t alias_ca[8][kXrStride];
  int32_t imdct36_pre[18];         // 2 cos(pi (2k+1) / 72)
  int32_t imdct36_mid[9];          // 2 cos(pi (2k+1) / 36)
  int32_t cos_deg[9];              // cos(10 d degrees), d = 0..8
  int32_t window_long[4][36];      // by block type (2 unused); sign of the output folded in
  int8_t  window_long_src[36];     // which of the 18 DCT-IV outputs each output takes
  int32_t imdct12_pre[6];          // 2 cos(pi (2k+1) / 24)
  int32_t imdct12_mid[3];          // 2 cos(pi (2k+1) / 12)
  int32_t window_short[12];        // sign folded in
  int8_t  window_short_src[12];
  int32_t cos_pi_6;                // cos(pi / 6)
  int32_t cos_pi_4;                // cos(pi / 4)
  int32_t dct_twiddle[5][16];      // [log2 M][k] = 2 cos(pi (2k+1) / (4M)), M = 1..16
  // Synthesis window with the signs of the matrixing folded in: output j of a
  // slot is the sum over i of even[i][j] * X[even_src[j]](t - 2i) and
  // odd[i][j] * X[odd_src[j]](t - 2i - 1), in units of 2^-16.
  int32_t synth_even[8][32];
  int32_t synth_odd[8][32];
  int8_t synth_even_src[32];
  int8_t synth_odd_src[32];
};

struct Tables {
  uint32_t huff[8192];
  int huff_size;
  PairLookup pairs[32];  // by table_select; bits 0 means the table codes nothing
  uint32_t quad_a[64];   // 6-bit lookup: (length << 16) | value
  uint32_t pow43_mant[8207];  // |x|^(4/3) = mant * 2^(exp - 30), mant in [2^30, 2^31)
  int8_t pow43_exp[8207];
  uint32_t frac_q30[4];       // 2^(q / 4) in Q30
  uint32_t pair_fast[16][1 << kPairFastBits];
  // sign(x) |x|^(4/3) * 2^(E/4) in units of 2^-23 at index x + 15, for
  // |x| < 16 and every exponent E the side information can give: row
  // E - kMinExponent.
  int32_t small_lines[kExponentRows][32];
  RateTables rates[9];
  FilterConstants filter;
};

// Builds the tables on first use; later calls return the same object.
const Tables& GetTables();

// |x|^(4/3) * 2^(e/4) in units of 2^-23, rounded, at most kMaxLine; a nonzero
// x never gives 0. x up to 8206.
int32_t RequantiseLine(const Tables& t, uint32_t x, int e);

}  // namespace mp3
