#include "mp3/mp3_tables.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "mp3/mp3_standard_tables.h"

namespace mp3 {
namespace {

struct Code {
  int len;
  uint32_t code;
  uint32_t symbol;
};

int32_t Q30(double v) { return static_cast<int32_t>(std::llround(v * 1073741824.0)); }

// Builds one lookup level for codes that all share the prefix already
// consumed; returns the index of its first entry.
int BuildLevel(Tables& t, const std::vector<Code>& codes, int bits) {
  const int base = t.huff_size;
  t.huff_size += 1 << bits;
  if (t.huff_size > static_cast<int>(sizeof(t.huff) / sizeof(t.huff[0]))) std::abort();
  for (int i = 0; i < (1 << bits); ++i) t.huff[base + i] = (1u << 16);  // unreachable for complete codes
  std::vector<std::vector<Code>> longer(static_cast<size_t>(1) << bits);
  for (const Code& c : codes) {
    if (c.len <= bits) {
      const uint32_t first = c.code << (bits - c.len);
      for (uint32_t i = 0; i < (1u << (bits - c.len)); ++i)
        t.huff[base + first + i] = (static_cast<uint32_t>(c.len) << 16) | c.symbol;
    } else {
      const int rest = c.len - bits;
      longer[c.code >> rest].push_back(Code{rest, c.code & ((1u << rest) - 1), c.symbol});
    }
  }
  for (int p = 0; p < (1 << bits); ++p) {
    if (longer[p].empty()) continue;
    int max_len = 0;
    for (const Code& c : longer[p]) max_len = c.len > max_len ? c.len : max_len;
    const int sub_bits = max_len < 6 ? max_len : 6;
    const int sub = BuildLevel(t, longer[p], sub_bits);
    t.huff[base + p] = kHuffPointer | (static_cast<uint32_t>(sub_bits) << 24) | static_cast<uint32_t>(sub);
  }
  return base;
}

// The pair and its sign bits in one lookup where they fit in the first bits.
void BuildFastPairs(uint32_t* fast, const std::vector<Code>& codes, int linbits) {
  constexpr int kBits = kPairFastBits;
  for (int i = 0; i < (1 << kBits); ++i) fast[i] = kPairSlow;
  for (const Code& c : codes) {
    const int x = static_cast<int>(c.symbol >> 4), y = static_cast<int>(c.symbol & 15);
    if (linbits && (x == 15 || y == 15)) continue;
    const int signs = (x > 0) + (y > 0);
    const int total = c.len + signs;
    if (total > kBits) continue;
    for (int s = 0; s < (1 << signs); ++s) {
      // Sign bits follow the code, x's first; a set bit means negative.
      int sx = x, sy = y, bit = signs - 1;
      if (x > 0 && ((s >> bit--) & 1)) sx = -x;
      if (y > 0 && ((s >> bit) & 1)) sy = -y;
      const uint32_t first = ((c.code << signs) | static_cast<uint32_t>(s)) << (kBits - total);
      const uint32_t entry = static_cast<uint32_t>(total) | (static_cast<uint32_t>(sx & 0xFF) << 8) |
                             (static_cast<uint32_t>(sy & 0xFF) << 16);
      for (uint32_t i = 0; i < (1u << (kBits - total)); ++i) fast[first + i] = entry;
    }
  }
}

void BuildHuffman(Tables& t) {
  t.huff_size = 0;
  int first_of_table[32] = {};
  int bits_of_table[32] = {};
  int fast_of_table[32] = {};
  int fast_count = 0;
  for (int sel = 0; sel < 32; ++sel) {
    const PairCodeTable& src = kPairCodeTables[sel];
    t.pairs[sel] = PairLookup{0, 0, src.linbits, 0};
    if (!src.codes) continue;
    // Tables 16..23 and 24..31 share their codes; build each set once.
    const int shared = sel >= 24 ? 24 : sel >= 16 ? 16 : sel;
    if (shared != sel && bits_of_table[shared]) {
      t.pairs[sel].first = first_of_table[shared];
      t.pairs[sel].bits = bits_of_table[shared];
      t.pairs[sel].fast = fast_of_table[shared];
      continue;
    }
    std::vector<Code> codes;
    int max_len = 0;
    for (int x = 0; x < src.size; ++x)
      for (int y = 0; y < src.size; ++y) {
        const uint32_t e = src.codes[x * src.size + y];
        const int len = static_cast<int>(e >> 24);
        codes.push_back(Code{len, e & 0xFFFFFFu, static_cast<uint32_t>(x << 4 | y)});
        max_len = len > max_len ? len : max_len;
      }
    const int bits = max_len < 8 ? max_len : 8;
    first_of_table[sel] = BuildLevel(t, codes, bits);
    bits_of_table[sel] = bits;
    fast_of_table[sel] = fast_count;
    // Tables 16 and 24 always have linbits; their fast entries leave out 15.
    BuildFastPairs(t.pair_fast[fast_count++], codes, src.linbits);
    t.pairs[sel].first = first_of_table[sel];
    t.pairs[sel].bits = bits;
    t.pairs[sel].fast = fast_of_table[sel];
  }
  for (uint32_t i = 0; i < 64; ++i) t.quad_a[i] = 0;
  for (uint32_t v = 0; v < 16; ++v) {
    const int len = static_cast<int>(kQuadTableA[v] >> 24);
    const uint32_t code = kQuadTableA[v] & 0xFFFFFFu;
    const uint32_t first = code << (6 - len);
    for (uint32_t i = 0; i < (1u << (6 - len)); ++i)
      t.quad_a[first + i] = (static_cast<uint32_t>(len) << 16) | v;
  }
}

void BuildPow43(Tables& t) {
  t.pow43_mant[0] = 0;
  t.pow43_exp[0] = 0;
  for (int i = 1; i < 8207; ++i) {
    const long double v = std::pow(static_cast<long double>(i), 4.0L / 3.0L);
    int e = 0;
    const long double m = std::frexp(v, &e);  // v = m * 2^e, m in [0.5, 1)
    uint64_t mant = static_cast<uint64_t>(std::llroundl(m * 2147483648.0L));  // m * 2^31
    e -= 1;                                                                  // mant * 2^(e - 30)
    if (mant >= (1ull << 31)) {
      mant >>= 1;
      ++e;
    }
    t.pow43_mant[i] = static_cast<uint32_t>(mant);
    t.pow43_exp[i] = static_cast<int8_t>(e);
  }
  for (int q = 0; q < 4; ++q) t.frac_q30[q] = static_cast<uint32_t>(std::llround(std::exp2(q / 4.0) * 1073741824.0));
  for (int e = kMinExponent; e <= kMaxExponent; ++e) {
    int32_t* row = t.small_lines[e - kMinExponent];
    for (int x = -15; x <= 15; ++x) {
      const int32_t v = x ? RequantiseLine(t, static_cast<uint32_t>(x < 0 ? -x : x), e) : 0;
      row[x + 15] = x < 0 ? -v : v;
    }
    row[31] = 0;
  }
}

void BuildRates(Tables& t) {
  for (int r = 0; r < 9; ++r) {
    RateTables& rt = t.rates[r];
    int line = 0;
    for (int b = 0; b < 22; ++b) {
      rt.long_start[b] = static_cast<int16_t>(line);
      line += kLongBandWidths[r][b];
    }
    rt.long_start[22] = static_cast<int16_t>(line);
    int width_sum = 0;
    for (int b = 0; b < 13; ++b) {
      rt.short_start[b] = static_cast<int16_t>(width_sum);
      width_sum += kShortBandWidths[r][b];
    }
    rt.short_start[13] = static_cast<int16_t>(width_sum);
    if (line != 576 || width_sum != 192) std::abort();
    for (int i = 0; i < 576; ++i) rt.map_long[i] = static_cast<uint16_t>((i % 18) * kXrStride + i / 18);
    // Short blocks arrive band by band, each band as its three windows in
    // turn; reordered line r = 3 * (band start + j) + window.
    int i = 0;
    for (int b = 0; b < 13; ++b) {
      const int width = kShortBandWidths[r][b];
      for (int w = 0; w < 3; ++w)
        for (int j = 0; j < width; ++j, ++i) {
          const int reordered = 3 * (rt.short_start[b] + j) + w;
          rt.map_short[i] = static_cast<uint16_t>((reordered % 18) * kXrStride + reordered / 18);
        }
    }
    rt.mixed_boundary = static_cast<int16_t>(3 * rt.short_start[3]);
    int highest = 0;
    for (int k = 0; k < 576; ++k) {
      rt.map_mixed[k] = k < rt.mixed_boundary ? rt.map_long[k] : rt.map_short[k];
      const int sb = rt.map_short[k] % kXrStride;
      highest = sb + 1 > highest ? sb + 1 : highest;
      rt.short_limit[k] = static_cast<uint8_t>(highest);
    }
  }
}

void BuildFilter(FilterConstants& f) {
  const double pi = 3.14159265358979323846;
  static const double kAliasC[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
  for (int i = 0; i < 8; ++i) {
    const double cs = 1.0 / std::sqrt(1.0 + kAliasC[i] * kAliasC[i]);
    const double ca = kAliasC[i] * cs;
    for (int col = 0; col < kXrStride; ++col) {
      // Column 31 has no neighbour above it: its butterfly is the identity.
      const bool real = col < 31;
      f.alias_cs[i][col] = real ? Q30(cs) : Q30(1.0);
      f.alias_ca[i][col] = real ? Q30(ca) : 0;
    }
  }
  for (int k = 0; k < 18; ++k) f.imdct36_pre[k] = Q30(2 * std::cos(pi * (2 * k + 1) / 72));
  for (int k = 0; k < 9; ++k) f.imdct36_mid[k] = Q30(2 * std::cos(pi * (2 * k + 1) / 36));
  for (int d = 0; d < 9; ++d) f.cos_deg[d] = Q30(std::cos(pi * 10 * d / 180));
  // Long windows by block type: 0 normal, 1 start, 3 stop.
  double win[4][36] = {};
  for (int i = 0; i < 36; ++i) win[0][i] = std::sin(pi / 36 * (i + 0.5));
  for (int i = 0; i < 18; ++i) win[1][i] = std::sin(pi / 36 * (i + 0.5));
  for (int i = 18; i < 24; ++i) win[1][i] = 1.0;
  for (int i = 24; i < 30; ++i) win[1][i] = std::sin(pi / 12 * (i + 0.5 - 18));
  for (int i = 6; i < 12; ++i) win[3][i] = std::sin(pi / 12 * (i + 0.5 - 6));
  for (int i = 12; i < 18; ++i) win[3][i] = 1.0;
  for (int i = 18; i < 36; ++i) win[3][i] = std::sin(pi / 36 * (i + 0.5));
  // Output i of the 36-point IMDCT from the 18-point DCT-IV y: y[i + 9] for
  // i < 9, -y[26 - i] for i < 27, -y[i - 27] after.
  for (int i = 0; i < 36; ++i) {
    int src = 0;
    double sign = 1;
    if (i < 9) {
      src = i + 9;
    } else if (i < 27) {
      src = 26 - i;
      sign = -1;
    } else {
      src = i - 27;
      sign = -1;
    }
    f.window_long_src[i] = static_cast<int8_t>(src);
    for (int type = 0; type < 4; ++type) f.window_long[type][i] = Q30(sign * win[type][i]);
  }
  for (int k = 0; k < 6; ++k) f.imdct12_pre[k] = Q30(2 * std::cos(pi * (2 * k + 1) / 24));
  for (int k = 0; k < 3; ++k) f.imdct12_mid[k] = Q30(2 * std::cos(pi * (2 * k + 1) / 12));
  // 12-point IMDCT from the 6-point DCT-IV y: y[i + 3] for i < 3, -y[8 - i]
  // for i < 9, -y[i - 9] after.
  for (int i = 0; i < 12; ++i) {
    int src = 0;
    double sign = 1;
    if (i < 3) {
      src = i + 3;
    } else if (i < 9) {
      src = 8 - i;
      sign = -1;
    } else {
      src = i - 9;
      sign = -1;
    }
    f.window_short_src[i] = static_cast<int8_t>(src);
    f.window_short[i] = Q30(sign * std::sin(pi / 12 * (i + 0.5)));
  }
  f.cos_pi_6 = Q30(std::cos(pi / 6));
  f.cos_pi_4 = Q30(std::cos(pi / 4));
  for (int level = 0; level < 5; ++level) {
    const int m = 1 << level;
    for (int k = 0; k < 16; ++k) f.dct_twiddle[level][k] = k < m ? Q30(2 * std::cos(pi * (2 * k + 1) / (4.0 * m))) : 0;
  }
  // Matrixing gives V[i] = X[16 + i] (i < 16), 0 (i = 16), -X[48 - i]
  // (i < 49), -X[i - 48] (after); output j takes V[j] from the even taps and
  // V[32 + j] from the odd ones.
  for (int j = 0; j < 32; ++j) {
    int even_src = 0, odd_src = 0;
    double even_sign = 0;
    if (j < 16) {
      even_src = 16 + j;
      even_sign = 1;
    } else if (j > 16) {
      even_src = 48 - j;
      even_sign = -1;
    }
    odd_src = j <= 16 ? 16 - j : j - 16;
    f.synth_even_src[j] = static_cast<int8_t>(even_src);
    f.synth_odd_src[j] = static_cast<int8_t>(odd_src);
    for (int i = 0; i < 8; ++i) {
      f.synth_even[i][j] = static_cast<int32_t>(even_sign * kSynthesisWindow[64 * i + j]);
      f.synth_odd[i][j] = -kSynthesisWindow[64 * i + 32 + j];
    }
  }
}

Tables* g_tables = nullptr;
std::once_flag g_once;

}  // namespace

int32_t RequantiseLine(const Tables& t, uint32_t x, int e) {
  // mant * 2^(exp - 30) * frac * 2^-30 * 2^floor(e/4) * 2^23
  const uint64_t m = static_cast<uint64_t>(t.pow43_mant[x]) * t.frac_q30[e & 3];  // below 2^62
  const int shift = 37 - (e >> 2) - t.pow43_exp[x];                            // at least 9
  if (shift >= 62) return 1;
  const uint64_t v = (m + (uint64_t{1} << (shift - 1))) >> shift;
  // A coded nonzero value stays nonzero, however small: the intensity-stereo
  // bound depends on it.
  if (v == 0) return 1;
  return v > static_cast<uint64_t>(kMaxLine) ? kMaxLine : static_cast<int32_t>(v);
}

const Tables& GetTables() {
  std::call_once(g_once, [] {
    // Lives until the process ends: every decoder shares it.
    auto* t = new Tables();
    BuildHuffman(*t);
    BuildPow43(*t);
    BuildRates(*t);
    BuildFilter(t->filter);
    g_tables = t;
  });
  return *g_tables;
}

}  // namespace mp3
