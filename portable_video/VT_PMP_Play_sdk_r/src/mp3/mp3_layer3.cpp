/*
 * Unpacks the coded part of a Layer III frame and undoes joint stereo. ReadSideInfo comes first
 * and sets the band and region limits that the later steps rely on. For each channel a
 * scale-factor reader then leaves the bit reader at the Huffman data, where DecodeSpectrum goes on
 * with the same reader. Lines are decoded in stream order and placed through LineMap into the
 * layout of the filter bank. JointStereo runs last, on both finished spectra, and uses the right
 * channel's scale factors as intensity positions.
 */
#include "mp3/mp3_layer3.h"

#include <cmath>
#include <cstring>

#include "mp3/mp3_standard_tables.h"

namespace mp3 {

// In bytes. MPEG-1 stereo has 9 + 3 + 8 common bits and 59 for each granule and channel: 20 + 4 *
// 59 = 256 bits, or 32 bytes.
int SideInfoSize(const FrameLayout& f) {
  if (f.mpeg1) return f.channels == 1 ? 17 : 32;
  return f.channels == 1 ? 9 : 17;
}

// The order of the get() calls is the bit layout of the stream, so none may be moved or dropped,
// even where the value is ignored.
void ReadSideInfo(const FrameLayout& f, const uint8_t* p, const RateTables& rt, SideInfo* si) {
  BitReader br(p, 0);
  auto get = [&br](int n) {
    br.Refill();
    return static_cast<int>(br.Get(n));
  };
  const int granules = f.mpeg1 ? 2 : 1;
  if (f.mpeg1) {
    si->main_data_begin = get(9);
    get(f.channels == 1 ? 5 : 3);  // private bits
    for (int ch = 0; ch < f.channels; ++ch) si->scfsi[ch] = get(4);
  } else {
    si->main_data_begin = get(8);
    get(f.channels == 1 ? 1 : 2);
    si->scfsi[0] = si->scfsi[1] = 0;
  }
  for (int gr = 0; gr < granules; ++gr) {
    for (int ch = 0; ch < f.channels; ++ch) {
      GranuleInfo& g = si->gr[gr][ch];
      // Starts from the defaults, because the branches below set only some of the fields.
      g = GranuleInfo();
      g.part2_3_length = get(12);
      g.big_values = get(9);
      if (g.big_values > 288) g.big_values = 288;  // more would run past the spectrum
      g.global_gain = get(8);
      g.scalefac_compress = get(f.mpeg1 ? 4 : 9);
      const bool window_switching = get(1) != 0;
      int region0_count = 0, region1_count = 0;
      if (window_switching) {
        g.block_type = get(2);
        g.mixed = get(1) != 0;
        g.table_select[0] = get(5);
        g.table_select[1] = get(5);
        for (int w = 0; w < 3; ++w) g.subblock_gain[w] = get(3);
        if (g.block_type == 2)
          g.region1_start = f.rate_index == 8 ? 72 : 36;
        else
          g.region1_start = f.rate_index <= 2 ? 36 : f.rate_index == 8 ? 108 : 54;
        // Window switching leaves only two regions: this value is cut to the end of the big values
        // below, so region 2 is empty.
        g.region2_start = 576;
      } else {
        for (int r = 0; r < 3; ++r) g.table_select[r] = get(5);
        region0_count = get(4);
        region1_count = get(3);
        g.region1_start = rt.long_start[region0_count + 1];
        // The counts are stored less one each. Counts 7 and 5 start region 1 at band 8 and region
        // 2 at band 14. The sum can reach 24, past the table's last entry, hence the cap at 22.
        const int r2 = region0_count + region1_count + 2;
        g.region2_start = rt.long_start[r2 < 22 ? r2 : 22];
      }
      // The MPEG-2 layouts have no such bit; ReadScalefactorsLsf may set the flag later.
      if (f.mpeg1) g.preflag = get(1);
      g.scalefac_scale = get(1);
      g.count1table_select = get(1);
      const int big_end = g.big_values * 2;
      // Cutting both starts to the big-value range keeps the regions in order and stops decoding
      // from running past it.
      if (g.region1_start > big_end) g.region1_start = big_end;
      if (g.region2_start > big_end) g.region2_start = big_end;
      if (g.block_type == 2) {
        // Mixed blocks: the first 36 lines (72 at 8000 Hz) in long bands.
        g.long_end = g.mixed ? (f.rate_index <= 2 ? 8 : 6) : 0;
        g.short_start = g.mixed ? 3 : 0;
      } else {
        // A short start of 13 makes the loops over short bands empty for long blocks.
        g.long_end = 22;
        g.short_start = 13;
      }
    }
  }
}

// The first bands use slen1 bits per factor and the rest slen2; a length of 0 reads nothing and
// gives 0. Lengths are stored next to the factors.
void ReadScalefactorsMpeg1(BitReader& br, const GranuleInfo& g, int scfsi, bool reuse, const Scalefactors& first,
                           Scalefactors* out) {
  const int slen1 = kSlen[0][g.scalefac_compress];
  const int slen2 = kSlen[1][g.scalefac_compress];
  uint8_t* sf = out->sf;
  int j = 0;
  if (g.block_type == 2) {
    // Short blocks have 6 bands of 3 windows here, 18 factors; mixed blocks have 8 long bands and
    // 3 short ones, 8 + 9 = 17. The next 18 are short bands 6 to 11 in both cases.
    const int n1 = g.mixed ? 17 : 18;
    for (int i = 0; i < n1; ++i, ++j) {
      br.Refill();
      sf[j] = static_cast<uint8_t>(br.Get(slen1));
      out->slen[j] = static_cast<uint8_t>(slen1);
    }
    for (int i = 0; i < 18; ++i, ++j) {
      br.Refill();
      sf[j] = static_cast<uint8_t>(br.Get(slen2));
      out->slen[j] = static_cast<uint8_t>(slen2);
    }
  } else {
    // Long bands 0-5, 6-10, 11-15 and 16-20. The top bit of scfsi belongs to the first group, so
    // scfsi 8 copies bands 0 to 5 only.
    static constexpr int kGroup[4] = {6, 5, 5, 5};
    for (int k = 0; k < 4; ++k) {
      const int slen = k < 2 ? slen1 : slen2;
      // scfsi: the second granule takes this group from the first.
      const bool copy = reuse && (scfsi & (8 >> k));
      for (int i = 0; i < kGroup[k]; ++i, ++j) {
        if (copy) {
          sf[j] = first.sf[j];
          out->slen[j] = first.slen[j];
        } else {
          br.Refill();
          sf[j] = static_cast<uint8_t>(br.Get(slen));
          out->slen[j] = static_cast<uint8_t>(slen);
        }
      }
    }
  }
  // The top band has no factor in the stream, but BuildSegments still reads its entry, so it must
  // be zero and not left from an earlier frame.
  for (; j < 40; ++j) sf[j] = out->slen[j] = 0;
}

// Splits scalefac_compress into four bit lengths and a choice of count table, then reads the
// factors. It can also set the preflag in g, so it must run before DecodeSpectrum.
void ReadScalefactorsLsf(BitReader& br, GranuleInfo& g, bool intensity_right, Scalefactors* out) {
  const int kind = g.block_type == 2 ? (g.mixed ? 2 : 1) : 0;
  int slen[4] = {};
  int table = 0;
  int sfc = g.scalefac_compress;
  if (intensity_right) {
    // The lowest bit is the intensity scale, which JointStereo reads for itself.
    sfc >>= 1;
    if (sfc < 180) {
      // For example, 100 splits into lengths 2, 4 and 4, with the fourth group at 0.
      slen[0] = sfc / 36;
      slen[1] = sfc % 36 / 6;
      slen[2] = sfc % 6;
      table = 3;
    } else if (sfc < 244) {
      sfc -= 180;
      slen[0] = sfc >> 4;
      slen[1] = (sfc >> 2) & 3;
      slen[2] = sfc & 3;
      table = 4;
    } else {
      sfc -= 244;
      slen[0] = sfc / 3;
      slen[1] = sfc % 3;
      table = 5;
    }
  } else if (sfc < 400) {
    // For example, 200 has 12 above its low four bits, giving 2 and 2; the low bits, 8, give 2 and
    // 0.
    slen[0] = (sfc >> 4) / 5;
    slen[1] = (sfc >> 4) % 5;
    slen[2] = (sfc & 15) >> 2;
    slen[3] = sfc & 3;
  } else if (sfc < 500) {
    sfc -= 400;
    slen[0] = (sfc >> 2) / 5;
    slen[1] = (sfc >> 2) % 5;
    slen[2] = sfc & 3;
    table = 1;
  } else {
    sfc -= 500;
    slen[0] = sfc / 3;
    slen[1] = sfc % 3;
    table = 2;
    g.preflag = 1;
  }
  int j = 0;
  for (int k = 0; k < 4; ++k) {
    const int n = kLsfScalefactorCounts[table][kind][k];
    for (int i = 0; i < n && j < 40; ++i, ++j) {
      br.Refill();
      out->sf[j] = static_cast<uint8_t>(br.Get(slen[k]));
      out->slen[j] = static_cast<uint8_t>(slen[k]);
    }
  }
  for (; j < 40; ++j) out->sf[j] = out->slen[j] = 0;
}

// JointStereo also compares the returned pointers to tell whether both channels share one line
// order, so equal layouts must return the same table.
const uint16_t* LineMap(const RateTables& rt, const GranuleInfo& g) {
  if (g.block_type != 2) return rt.map_long;
  return g.mixed ? rt.map_mixed : rt.map_short;
}

namespace {

// A stretch of lines in decode order that shares one scale.
struct Segment {
  int end;                // first line past the segment
  int exponent;           // E, quarter powers of two
  const int32_t* small;   // requantised values of -15..15 at E, at index value + 15
};

// The clamp keeps the index inside small_lines, whatever gains the stream holds.
Segment MakeSegment(const Tables& t, int end, int exponent) {
  if (exponent < kMinExponent) exponent = kMinExponent;
  if (exponent > kMaxExponent) exponent = kMaxExponent;
  return Segment{end, exponent, t.small_lines[exponent - kMinExponent]};
}

// Lists the bands in decode order with rising ends, so DecodeSpectrum can step through them with
// one pointer. Exponents are in quarter powers of two: global gain 180 and factor 3 at scale 0
// give 180 - 210 - (3 << 1) = -36, a scale of 2^-9.
void BuildSegments(const RateTables& rt, const GranuleInfo& g, const Scalefactors& sf, int gain_adjust,
                   const Tables& t, Segment* segs) {
  const int gain = g.global_gain + gain_adjust - 210;
  const int shift = 1 + g.scalefac_scale;
  int n = 0;
  for (int b = 0; b < g.long_end; ++b) {
    const int pre = g.preflag ? kPretab[b] : 0;
    segs[n++] = MakeSegment(t, rt.long_start[b + 1], gain - ((sf.sf[b] + pre) << shift));
  }
  // Short factors follow the long ones in sf, three to a band, so a mixed block's start at index
  // long_end.
  int k = g.long_end;
  for (int b = g.short_start; b < 13; ++b) {
    const int width = rt.short_start[b + 1] - rt.short_start[b];
    for (int w = 0; w < 3; ++w, ++k)
      segs[n++] = MakeSegment(t, 3 * rt.short_start[b] + (w + 1) * width,
                              gain - 8 * g.subblock_gain[w] - (sf.sf[k] << shift));
  }
  // Its end lies beyond any line, so the loops that advance seg stop without a bounds check.
  segs[n] = MakeSegment(t, 1 << 20, 0);  // sentinel
}

// The large values that escape bits can produce are outside the small table and are computed one
// at a time.
inline int32_t Line(const Tables& t, uint32_t x, const Segment& s) {
  return x < 16 ? s.small[x + 15] : RequantiseLine(t, x, s.exponent);
}

}  // namespace

// The reader must stand just after the scale factors. Returns how many leading subbands may hold
// nonzero lines, 0 for a silent channel; the later stages skip work with it.
int DecodeSpectrum(const Tables& t, const RateTables& rt, BitReader& reader, int end_bit, const GranuleInfo& g,
                   const Scalefactors& sf, int gain_adjust, int32_t* xr) {
  // Only nonzero lines are written below, so the rest must be cleared first.
  std::memset(xr, 0, sizeof(int32_t) * kXrSize);
  Segment segs[48];  // at most 39 bands and windows, and the sentinel
  BuildSegments(rt, g, sf, gain_adjust, t, segs);
  // A local copy: its state stays in registers while xr is written.
  BitReader br = reader;
  const uint16_t* map = LineMap(rt, g);
  const Segment* seg = segs;
  int last = -1;  // last line written
  int i = 0;
  const int region_end[3] = {g.region1_start, g.region2_start, g.big_values * 2};
  bool out_of_bits = false;
  for (int r = 0; r < 3 && !out_of_bits; ++r) {
    const int end = region_end[r];
    if (i >= end) continue;
    const PairLookup pl = t.pairs[g.table_select[r]];
    if (pl.bits == 0) {  // table 0: all zero
      i = end;
      continue;
    }
    const uint32_t* huff = t.huff + pl.first;
    const uint32_t* fast = t.pair_fast[pl.fast];
    const int linbits = pl.linbits;
    for (; i < end; i += 2) {
      // Tested before each pair; once the data is used up, the remaining lines stay zero and the
      // count1 region is skipped.
      if (br.Position() >= end_bit) {
        out_of_bits = true;
        break;
      }
      // A pair takes at most 47 bits (code, two escapes, two signs); a pair
      // from the fast table at most 10, so most pairs need no refill.
      if (br.Available() < 48) br.Refill();
      // A fast entry holds the bits to skip, signs included, in its low five bits, and the two
      // signed values in the bytes above bit 8 and bit 16.
      const uint32_t f = fast[br.Peek(kPairFastBits)];
      if (!(f & kPairSlow)) {
        // Common case: code and signs in one lookup.
        br.Skip(static_cast<int>(f & 31));
        // A zero pair needs no write and leaves last alone, which keeps the returned limit low.
        if ((f >> 8) == 0) continue;
        while (i >= seg->end) ++seg;
        const int x = static_cast<int8_t>(f >> 8), y = static_cast<int8_t>(f >> 16);
        xr[map[i]] = seg->small[x + 15];
        xr[map[i + 1]] = seg->small[y + 15];
        last = i + 1;
        continue;
      }
      // Codes longer than the first index go through linked tables: a pointer entry gives the
      // width of the next index and where that table starts. The final entry counts only the bits
      // used at its own level, since each pointer level has skipped its own.
      uint32_t e = huff[br.Peek(pl.bits)];
      if (e & kHuffPointer) {
        br.Skip(pl.bits);
        do {
          const int sub = static_cast<int>((e >> 24) & 0x7F);
          e = t.huff[(e & 0xFFFFFFu) + br.Peek(sub)];
          if (e & kHuffPointer) br.Skip(sub);
        } while (e & kHuffPointer);
      }
      br.Skip(static_cast<int>(e >> 16));
      uint32_t x = (e >> 4) & 15, y = e & 15;
      if ((x | y) == 0) continue;
      while (i >= seg->end) ++seg;
      // The stream holds the extra bits of x, its sign, the extra bits of y, then its sign, so x
      // must be finished before y is touched. A zero has no sign bit.
      if (x) {
        if (x == 15 && linbits) x += br.Get(linbits);
        const int32_t v = Line(t, x, *seg);
        xr[map[i]] = br.Bit() ? -v : v;
        last = i;
      }
      if (y) {
        if (y == 15 && linbits) y += br.Get(linbits);
        const int32_t v = Line(t, y, *seg);
        xr[map[i + 1]] = br.Bit() ? -v : v;
        last = i + 1;
      }
    }
  }
  if (!out_of_bits) {
    // Count1 region: quadruples of 0/1 magnitudes until the bits run out.
    for (; i <= 572; i += 4) {
      if (br.Position() >= end_bit) break;
      br.Refill();
      uint32_t v;
      if (g.count1table_select) {
        // This table is a plain 4-bit code, inverted: reading 13 gives v = 2, so only the third of
        // the four lines is nonzero.
        v = 15 - br.Get(4);
      } else {
        const uint32_t e = t.quad_a[br.Peek(6)];
        br.Skip(static_cast<int>(e >> 16));
        v = e & 15;
      }
      if (v == 0) continue;
      int32_t q[4];
      // The top bit of v is the first line; sign bits follow in line order, for nonzero lines
      // only.
      for (int k = 0; k < 4; ++k) q[k] = (v >> (3 - k)) & 1 ? (br.Bit() ? -1 : 1) : 0;
      // A quadruple that ends past the granule's data was not meant: drop it.
      if (br.Position() > end_bit) break;
      for (int k = 0; k < 4; ++k) {
        if (!q[k]) continue;
        while (i + k >= seg->end) ++seg;
        xr[map[i + k]] = seg->small[q[k] + 15];
        last = i + k;
      }
    }
  }
  reader = br;
  if (last < 0) return 0;
  // Long lines run in subband order, 18 to each: last = 100 gives 100 / 18 + 1 = 6, subbands 0 to
  // 5. Short lines are spread by the reordering, so their limit comes from a table.
  if (g.block_type != 2 || last < (g.mixed ? rt.mixed_boundary : 0)) return last / 18 + 1;
  return rt.short_limit[last];
}

namespace {

inline int32_t MulQ30(int32_t v, int32_t c) { return static_cast<int32_t>((static_cast<int64_t>(v) * c) >> 30); }

// Rounds to nearest; 1.0 becomes 2^30 and 0.5 becomes 2^29.
int32_t Q30Const(double v) { return static_cast<int32_t>(v * 1073741824.0 + (v >= 0 ? 0.5 : -0.5)); }

// Left and right factors of an intensity position: MPEG-1 tan-based ratios,
// MPEG-2 powers of 2^(-1/4) (intensity_scale 0) or 2^(-1/2) (scale 1).
struct RatioTables {
  int32_t mpeg1[2][7];
  int32_t lsf[2][2][32];  // [intensity_scale][left/right][position]; positions have up to 5 bits
};

// Built on the first call; the language makes that first call thread-safe for a local static.
const RatioTables& Ratios() {
  static const RatioTables kTables = [] {
    RatioTables r{};
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < 7; ++i) {
      // The tangent has no finite value at position 6, so the limit of the ratio, 1, is put in
      // directly. Position 3 gives 0.5 on both sides, and the right table is the left one
      // reversed.
      const double v = i == 6 ? 1.0 : std::tan(i * pi / 12) / (1.0 + std::tan(i * pi / 12));
      r.mpeg1[0][i] = Q30Const(v);
      r.mpeg1[1][6 - i] = Q30Const(v);
    }
    for (int scale = 0; scale < 2; ++scale)
      for (int i = 0; i < 32; ++i) {
        // Odd positions weaken the left channel and even ones the right, while the other side
        // keeps 1.0. Position 3 at scale 0 gives the left 2^(-2/4), about 0.707; position 0 leaves
        // both at 1.
        const double f = std::exp2(-(scale + 1) * ((i + 1) >> 1) / 4.0);
        r.lsf[scale][(i & 1) ^ 1][i] = Q30Const(f);
        r.lsf[scale][i & 1][i] = Q30Const(1.0);
      }
    return r;
  }();
  return kTables;
}

}  // namespace

// Works in place on both spectra. Bands and intensity positions follow the right channel, since
// its silent upper part marks where intensity coding applies.
void JointStereo(const Tables& t, const FrameLayout& f, const GranuleInfo g[2], const Scalefactors& right_sf,
                 int32_t* xr0, int32_t* xr1, int limit[2]) {
  const bool ms = f.mode_extension & 2;
  const bool intensity = f.mode_extension & 1;
  const RateTables& rt = t.rates[f.rate_index];
  const uint16_t* map0 = LineMap(rt, g[0]);
  const uint16_t* map1 = LineMap(rt, g[1]);
  // Mixing can make a line nonzero in both channels when it was nonzero in one, so both take the
  // larger limit.
  const int both = limit[0] > limit[1] ? limit[0] : limit[1];
  if (!intensity) {
    if (!ms) return;
    // Mid/side only; the 1/sqrt(2) went into the global gain.
    if (map0 == map1) {
      // With the same line order on both sides the stored positions match, so the loop can ignore
      // decode order and stop at the common limit.
      for (int k = 0; k < 18; ++k)
        for (int sb = 0; sb < both; ++sb) {
          const int p = k * kXrStride + sb;
          const int32_t m = xr0[p], s = xr1[p];
          xr0[p] = m + s;
          xr1[p] = m - s;
        }
    } else {
      // With different block types the same decode index lies at different positions, so each
      // channel goes through its own map, over all lines.
      for (int i = 0; i < 576; ++i) {
        const int32_t m = xr0[map0[i]], s = xr1[map1[i]];
        xr0[map0[i]] = m + s;
        xr1[map1[i]] = m - s;
      }
    }
    limit[0] = limit[1] = both;
    return;
  }
  const RatioTables& ratios = Ratios();
  // With intensity on, DecodeGranules leaves the gain alone, because intensity bands must not get
  // this factor; mid/side bands apply it here.
  const int32_t kInvSqrt2 = Q30Const(0.70710678118654752440);
  const int32_t* left_tab;
  const int32_t* right_tab;
  if (f.mpeg1) {
    left_tab = ratios.mpeg1[0];
    right_tab = ratios.mpeg1[1];
  } else {
    const int scale = g[1].scalefac_compress & 1;
    left_tab = ratios.lsf[scale][0];
    right_tab = ratios.lsf[scale][1];
  }
  // One band of lines [from, from + len) in decode order: intensity when the
  // right channel is silent there from this band up, else mid/side if on.
  auto band = [&](int from, int len, bool use_intensity, int position) {
    for (int i = from; i < from + len; ++i) {
      const int p0 = map0[i], p1 = map1[i];
      if (use_intensity) {
        // The left channel carries the shared signal; both outputs are scaled copies of it.
        const int32_t v = xr0[p0];
        xr0[p0] = MulQ30(v, left_tab[position]);
        xr1[p1] = MulQ30(v, right_tab[position]);
      } else if (ms) {
        const int32_t m = xr0[p0], s = xr1[p1];
        xr0[p0] = MulQ30(m + s, kInvSqrt2);
        xr1[p1] = MulQ30(m - s, kInvSqrt2);
      }
    }
  };
  auto silent = [&](int from, int len) {
    for (int i = from; i < from + len; ++i)
      if (xr1[map1[i]] != 0) return false;
    return true;
  };
  // An intensity position is unusable when it is 7 (MPEG-1) or the largest
  // value its scale-factor length can code (MPEG-2).
  auto usable = [&](int k) {
    const int pos = right_sf.sf[k];
    if (f.mpeg1) return pos < 7;
    // A 3-bit position of 7 is unusable. With length 0 the only value is 0, which equals (1 << 0)
    // - 1, so such bands are unusable as well.
    return pos != (1 << right_sf.slen[k]) - 1;
  };
  const GranuleInfo& r = g[1];
  bool found_short[3] = {false, false, false};
  // Short bands from the top; the last band takes the factors of the one below.
  int k = (13 - r.short_start) * 3 + r.long_end - 3;
  for (int b = 12; b >= r.short_start; --b) {
    // For pure short blocks k starts at 36; band 12 lowers it to 33, the factors of band 11, and
    // band 11 keeps 33. Band 10 then goes to 30.
    if (b != 11) k -= 3;
    const int width = rt.short_start[b + 1] - rt.short_start[b];
    for (int w = 2; w >= 0; --w) {
      const int from = 3 * rt.short_start[b] + w * width;
      // Each window keeps its own flag: once a nonzero band is met from the top, all lower bands
      // of that window are not intensity coded. The test must come before band(), which writes to
      // the right channel.
      if (!found_short[w] && !silent(from, width)) found_short[w] = true;
      const bool use = !found_short[w] && usable(k + w);
      band(from, width, use, right_sf.sf[k + w]);
    }
  }
  // In a mixed block the long bands lie below the short ones, so content in any window rules out
  // intensity for them. For long blocks all three flags are still false.
  bool found = found_short[0] || found_short[1] || found_short[2];
  for (int b = r.long_end - 1; b >= 0; --b) {
    const int from = rt.long_start[b];
    const int width = rt.long_start[b + 1] - from;
    if (!found && !silent(from, width)) found = true;
    // Band 21 has no factor of its own in the stream and takes the position of band 20.
    const int kb = b == 21 ? 20 : b;
    const bool use = !found && usable(kb);
    band(from, width, use, right_sf.sf[kb]);
  }
  limit[0] = limit[1] = both;
}

}  // namespace mp3
