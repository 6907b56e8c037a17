// Macroblock decoding of I- and P-VOPs (ISO/IEC 14496-2, 6.2.6 to 6.2.8 and
// 7.4 to 7.6): coded block patterns, intra DC and AC prediction, motion
// vectors, transform coefficients, H.263 dequantisation, prediction and
// reconstruction.
#include <cstdlib>
#include <cstring>

#include "decoder_state.h"
#include "mp4v/Mp4vDecoderControl.h"
#include "scan_tables.h"
#include "vlc.h"

namespace mp4v {
namespace {

// Coefficient positions in the first row or column, which intra prediction
// keeps as quantised levels until the prediction is applied.
constexpr bool IsBorder(int pos) { return pos < 8 || (pos & 7) == 0; }

inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

struct Context {
  DecoderState& s;
  BitReader& br;
  const Vop& vop;
  const Dsp& dsp;
  Stores& st;
  int quant = 1;
  int16_t* block;
};

// Reads transform coefficients into ctx.block from scan position `i` on.
// kIntra: the intra table; levels at border positions are stored as they
// are (quantised), the others dequantised. Otherwise the inter table, all
// dequantised. Sets bit v of *mask for each row v written. Returns false on
// a stream error (an invalid code or a run past the last coefficient).
template <bool kIntra>
bool ReadCoefficients(Context& c, int i, const uint8_t* scan, unsigned* mask) {
  BitReader& br = c.br;
  const VlcTable& table = kIntra ? kTcoefIntra : kTcoefInter;
  const TcoefLimits& limits = kIntra ? kTcoefIntraLimits : kTcoefInterLimits;
  int16_t* blk = c.block;
  unsigned rows = *mask;
  for (;;) {
    br.Refill();
    int v = DecodeVlc(br, table);
    if (v < 0) return false;
    int last, run, level;
    bool negative;
    if (v != kTcoefEscape) {
      last = v >> 11;
      run = v >> 5 & 63;
      level = v & 31;
      negative = br.Peek(1);
      br.Skip(1);
    } else if (!br.Peek(1)) {  // escape 1: the level continues past the table's largest
      br.Skip(1);
      v = DecodeVlc(br, table);
      if (v < 0 || v == kTcoefEscape) return false;
      last = v >> 11;
      run = v >> 5 & 63;
      level = (v & 31) + limits.max_level[last][run];
      negative = br.Peek(1);
      br.Skip(1);
    } else if (!(br.Peek(2) & 1)) {  // escape 2: the run continues past the table's longest
      br.Skip(2);
      v = DecodeVlc(br, table);
      if (v < 0 || v == kTcoefEscape) return false;
      last = v >> 11;
      level = v & 31;
      run = (v >> 5 & 63) + limits.max_run[last][level] + 1;
      negative = br.Peek(1);
      br.Skip(1);
    } else {  // escape 3: last, run and a 12-bit level written out, with markers
      br.Skip(2);
      const uint32_t bits = br.Peek(21);
      br.Skip(21);
      last = static_cast<int>(bits >> 20);
      run = static_cast<int>(bits >> 14 & 63);
      const int raw = static_cast<int>(bits >> 1 & 0xFFF);
      const int signed_level = raw >= 2048 ? raw - 4096 : raw;
      negative = signed_level < 0;
      level = negative ? -signed_level : signed_level;
    }
    i += run;
    if (i > 63) return false;
    const int pos = scan[i];
    const int signed_level = negative ? -level : level;
    blk[pos] = static_cast<int16_t>(kIntra && IsBorder(pos) ? signed_level : Dequantise(signed_level, c.quant));
    rows |= 1u << (pos >> 3);
    if (last) break;
    ++i;
  }
  *mask = rows;
  return true;
}

// (level * from) // to, rounding half away from zero.
inline int Rescale(int level, int from, int to) {
  if (from == to || level == 0) return level;
  const int p = level * from;
  return p >= 0 ? (p + to / 2) / to : -((-p + to / 2) / to);
}

// One intra block: DC (coded with its own size code or as the first
// coefficient), DC and AC prediction from the left or upper block, the
// coefficients, dequantisation and the inverse transform into dst.
bool DecodeIntraBlock(Context& c, bool luma, bool coded, bool ac_pred, bool dc_vlc, BlockPrediction* self,
                      ptrdiff_t pred_stride, uint8_t* dst, ptrdiff_t stride) {
  BitReader& br = c.br;
  int16_t* blk = c.block;
  int dc_diff = 0;
  if (dc_vlc) {
    br.Refill();
    const int size = DecodeVlc(br, luma ? kDcSizeLuma : kDcSizeChroma);
    if (size < 0) return false;
    if (size) {
      const int bits = static_cast<int>(br.Read(size));
      dc_diff = bits >> (size - 1) ? bits : bits - (1 << size) + 1;
      if (size > 8) br.Read(1);  // marker
    }
  }
  const BlockPrediction* left = self - 1;
  const BlockPrediction* above = self - pred_stride;
  const BlockPrediction* above_left = above - 1;
  const bool from_above = std::abs(left->dc - above_left->dc) < std::abs(above_left->dc - above->dc);
  const BlockPrediction* p = from_above ? above : left;
  const uint8_t* scan = !ac_pred ? kZigzagScan : from_above ? kAlternateHorizontalScan : kAlternateVerticalScan;

  unsigned mask = 0;
  if (coded && !ReadCoefficients<true>(c, dc_vlc ? 1 : 0, scan, &mask)) return false;
  if (!dc_vlc) {
    dc_diff = blk[0];
    blk[0] = 0;
  }

  const int q = c.quant;
  const int scaler = DcScaler(q, luma);
  const int dc = Clamp(((p->dc + scaler / 2) / scaler + dc_diff) * scaler, 0, 2047);
  // The first row and column: predicted levels, kept for the blocks to come,
  // then dequantised.
  if (ac_pred) {
    if (p->quant != q) {
      for (int i = 0; i < 7; ++i) {
        if (from_above ? p->row[i] : p->col[i]) {
          ++c.s.stats.ac_rescaled;
          break;
        }
      }
    }
    if (from_above) {
      for (int i = 1; i < 8; ++i)
        blk[i] = static_cast<int16_t>(Clamp(blk[i] + Rescale(p->row[i - 1], p->quant, q), -2048, 2047));
    } else {
      for (int i = 1; i < 8; ++i)
        blk[8 * i] = static_cast<int16_t>(Clamp(blk[8 * i] + Rescale(p->col[i - 1], p->quant, q), -2048, 2047));
    }
  }
  self->dc = static_cast<int16_t>(dc);
  self->quant = static_cast<int16_t>(q);
  bool ac = (mask & ~1u) != 0;
  for (int i = 1; i < 8; ++i) {
    const int r = blk[i], col = blk[8 * i];
    self->row[i - 1] = static_cast<int16_t>(r);
    self->col[i - 1] = static_cast<int16_t>(col);
    if (r) ac = true;
    if (col) {
      ac = true;
      mask |= 1u << i;
    }
    blk[i] = static_cast<int16_t>(Dequantise(r, q));
    blk[8 * i] = static_cast<int16_t>(Dequantise(col, q));
  }
  if (!ac) {
    c.dsp.dc_put(dst, stride, IdctDcValue(dc));
    return true;
  }
  blk[0] = static_cast<int16_t>(dc);
  c.dsp.idct_put(dst, stride, blk, mask | 1u);
  return true;
}

// One coded inter block: coefficients, then their inverse transform added to
// the prediction already in dst.
bool DecodeInterBlock(Context& c, uint8_t* dst, ptrdiff_t stride) {
  unsigned mask = 0;
  if (!ReadCoefficients<false>(c, 0, kZigzagScan, &mask)) return false;
  int16_t* blk = c.block;
  if (mask == 1) {
    bool dc_only = true;
    for (int i = 1; i < 8; ++i) dc_only &= blk[i] == 0;
    if (dc_only) {
      const int dc = blk[0];
      blk[0] = 0;
      c.dsp.dc_add(dst, stride, IdctDcValue(dc));
      return true;
    }
  }
  c.dsp.idct_add(dst, stride, blk, mask);
  return true;
}

// The blocks of a macroblock that is not intra count as "not intra" for the
// intra prediction of the blocks after them.
void ResetMacroblockPrediction(Stores& st, int mx, int my) {
  const BlockPrediction reset{1024, 1, {}, {}};
  BlockPrediction* luma = st.pred_luma + (2 * my + 1) * st.pred_luma_stride + 2 * mx + 1;
  luma[0] = luma[1] = luma[st.pred_luma_stride] = luma[st.pred_luma_stride + 1] = reset;
  const ptrdiff_t ci = (my + 1) * st.pred_chroma_stride + mx + 1;
  st.pred_cb[ci] = st.pred_cr[ci] = reset;
}

bool DecodeIntraMacroblock(Context& c, int mx, int my, int cbp, bool ac_pred, bool dc_vlc) {
  Stores& st = c.st;
  const Picture& cur = st.current;
  const ptrdiff_t ls = cur.y.stride;
  uint8_t* y = cur.y.data + 16 * my * ls + 16 * mx;
  BlockPrediction* luma = st.pred_luma + (2 * my + 1) * st.pred_luma_stride + 2 * mx + 1;
  for (int k = 0; k < 4; ++k) {
    BlockPrediction* self = luma + (k >> 1) * st.pred_luma_stride + (k & 1);
    uint8_t* dst = y + 8 * (k >> 1) * ls + 8 * (k & 1);
    if (!DecodeIntraBlock(c, true, cbp >> (5 - k) & 1, ac_pred, dc_vlc, self, st.pred_luma_stride, dst, ls))
      return false;
  }
  const ptrdiff_t cs = cur.cb.stride;
  const ptrdiff_t ci = (my + 1) * st.pred_chroma_stride + mx + 1;
  if (!DecodeIntraBlock(c, false, cbp >> 1 & 1, ac_pred, dc_vlc, st.pred_cb + ci, st.pred_chroma_stride,
                        cur.cb.data + 8 * my * cs + 8 * mx, cs))
    return false;
  return DecodeIntraBlock(c, false, cbp & 1, ac_pred, dc_vlc, st.pred_cr + ci, st.pred_chroma_stride,
                          cur.cr.data + 8 * my * cs + 8 * mx, cs);
}

// The motion vector predictor of luma block k (0-3) of macroblock (mx, my):
// the median of the left, upper and upper-right candidates of 7.6.5, with
// the standard's rules for candidates outside the picture.
MotionVector PredictVector(const Stores& st, int mx, int my, int k) {
  const int cols = 2 * st.mb_cols;
  const int bx = 2 * mx + (k & 1), by = 2 * my + (k >> 1);
  static constexpr int kUpperRight[4] = {2, 1, 1, -1};
  const int px[3] = {bx - 1, bx, bx + kUpperRight[k]};
  const int py[3] = {by, by - 1, by - 1};
  MotionVector cand[3];
  int valid = 0, last_valid = 0;
  for (int i = 0; i < 3; ++i) {
    if (px[i] >= 0 && px[i] < cols && py[i] >= 0) {
      cand[i] = st.mv[py[i] * cols + px[i]];
      ++valid;
      last_valid = i;
    } else {
      cand[i] = MotionVector{0, 0};
    }
  }
  if (valid == 1) return cand[last_valid];
  const auto median = [](int a, int b, int c) {
    const int lo = a < b ? a : b, hi = a < b ? b : a;
    return c < lo ? lo : c > hi ? hi : c;
  };
  return MotionVector{static_cast<int16_t>(median(cand[0].x, cand[1].x, cand[2].x)),
                      static_cast<int16_t>(median(cand[0].y, cand[1].y, cand[2].y))};
}

// One motion vector component: the coded difference added to the predictor
// and wrapped into the range of the f_code. Returns false on an invalid code.
bool ReadVectorComponent(BitReader& br, int fcode, int pred, int16_t* out) {
  const int code = DecodeVlc(br, kMvd);
  if (code < 0) return false;
  int diff = 0;
  if (code) {
    const bool negative = br.Read(1);
    const int shift = fcode - 1;
    diff = shift ? ((code - 1) << shift) + static_cast<int>(br.Read(shift)) + 1 : code;
    if (negative) diff = -diff;
  }
  const int range = 64 << (fcode - 1);
  int v = pred + diff;
  if (v < -(range >> 1))
    v += range;
  else if (v > (range >> 1) - 1)
    v -= range;
  *out = static_cast<int16_t>(v);
  return true;
}

// Predicts a bs x bs block at (x, y) of plane `ref` moved by (vx, vy) half
// samples into dst. The reference is the decoded area extended by copies of
// its border samples; source positions are clamped into the margin, which
// gives the same samples as any position further out.
inline void Predict(const Dsp& dsp, int size_index, int rounding, uint8_t* dst, ptrdiff_t dst_stride, const Plane& ref,
                    int x, int y, int vx, int vy, int bs) {
  const int sx = Clamp(x + (vx >> 1), -(bs + 1), ref.coded_width);
  const int sy = Clamp(y + (vy >> 1), -(bs + 1), ref.coded_height);
  const int mode = (vx & 1) | (vy & 1) << 1;
  dsp.pred[size_index][rounding][mode](dst, dst_stride, ref.data + sy * ref.stride + sx, ref.stride, bs);
}

// Chroma vector component from the sum of four luma components (7.6.6).
inline int ChromaFromSum(int s) {
  static constexpr int kRound[16] = {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2};
  const int a = s < 0 ? -s : s;
  const int v = 2 * (a >> 4) + kRound[a & 15];
  return s < 0 ? -v : v;
}

bool DecodeInterMacroblock(Context& c, int mx, int my, int type, int cbp) {
  Stores& st = c.st;
  BitReader& br = c.br;
  const int cols = 2 * st.mb_cols;
  MotionVector* mv = st.mv + 2 * my * cols + 2 * mx;
  const int fcode = c.vop.fcode;
  if (type == 2) {
    for (int k = 0; k < 4; ++k) {
      const MotionVector pred = PredictVector(st, mx, my, k);
      MotionVector v;
      br.Refill();
      if (!ReadVectorComponent(br, fcode, pred.x, &v.x) || !ReadVectorComponent(br, fcode, pred.y, &v.y)) return false;
      mv[(k >> 1) * cols + (k & 1)] = v;
    }
  } else {
    const MotionVector pred = PredictVector(st, mx, my, 0);
    MotionVector v;
    br.Refill();
    if (!ReadVectorComponent(br, fcode, pred.x, &v.x) || !ReadVectorComponent(br, fcode, pred.y, &v.y)) return false;
    mv[0] = mv[1] = mv[cols] = mv[cols + 1] = v;
  }

  const Dsp& dsp = c.dsp;
  const int rnd = c.vop.rounding;
  const Picture& cur = st.current;
  const Picture& ref = st.reference;
  const ptrdiff_t ls = cur.y.stride, cs = cur.cb.stride;
  uint8_t* y = cur.y.data + 16 * my * ls + 16 * mx;
  uint8_t* cb = cur.cb.data + 8 * my * cs + 8 * mx;
  uint8_t* cr = cur.cr.data + 8 * my * cs + 8 * mx;
  int cvx, cvy;
  if (type == 2) {
    int sx = 0, sy = 0;
    for (int k = 0; k < 4; ++k) {
      const MotionVector v = mv[(k >> 1) * cols + (k & 1)];
      Predict(dsp, 1, rnd, y + 8 * (k >> 1) * ls + 8 * (k & 1), ls, ref.y, 16 * mx + 8 * (k & 1),
              16 * my + 8 * (k >> 1), v.x, v.y, 8);
      sx += v.x;
      sy += v.y;
    }
    cvx = ChromaFromSum(sx);
    cvy = ChromaFromSum(sy);
  } else {
    const MotionVector v = mv[0];
    Predict(dsp, 0, rnd, y, ls, ref.y, 16 * mx, 16 * my, v.x, v.y, 16);
    cvx = (v.x >> 1) | (v.x & 1);
    cvy = (v.y >> 1) | (v.y & 1);
  }
  Predict(dsp, 1, rnd, cb, cs, ref.cb, 8 * mx, 8 * my, cvx, cvy, 8);
  Predict(dsp, 1, rnd, cr, cs, ref.cr, 8 * mx, 8 * my, cvx, cvy, 8);

  for (int k = 0; k < 4; ++k)
    if (cbp >> (5 - k) & 1 && !DecodeInterBlock(c, y + 8 * (k >> 1) * ls + 8 * (k & 1), ls)) return false;
  if (cbp >> 1 & 1 && !DecodeInterBlock(c, cb, cs)) return false;
  if (cbp & 1 && !DecodeInterBlock(c, cr, cs)) return false;
  return true;
}

void SkipMacroblock(Context& c, int mx, int my) {
  Stores& st = c.st;
  const int cols = 2 * st.mb_cols;
  MotionVector* mv = st.mv + 2 * my * cols + 2 * mx;
  mv[0] = mv[1] = mv[cols] = mv[cols + 1] = MotionVector{0, 0};
  const Picture& cur = st.current;
  const Picture& ref = st.reference;
  const ptrdiff_t ls = cur.y.stride, cs = cur.cb.stride;
  c.dsp.pred[0][0][0](cur.y.data + 16 * my * ls + 16 * mx, ls, ref.y.data + 16 * my * ls + 16 * mx, ls, 16);
  c.dsp.pred[1][0][0](cur.cb.data + 8 * my * cs + 8 * mx, cs, ref.cb.data + 8 * my * cs + 8 * mx, cs, 8);
  c.dsp.pred[1][0][0](cur.cr.data + 8 * my * cs + 8 * mx, cs, ref.cr.data + 8 * my * cs + 8 * mx, cs, 8);
}

// Whether a resync marker (or a start code) follows at the next byte
// boundary after the stuffing: 0 and then 1 bits to the boundary, then at
// least 16 zero bits. Sets *start_code when 23 zeros follow.
bool MarkerAhead(BitReader& br, bool* start_code) {
  br.Refill();
  const int n = br.misalignment() ? br.misalignment() : 8;
  const uint64_t bits = br.cache();
  const uint64_t stuffing = bits >> (64 - n);
  if (stuffing != (uint64_t{1} << (n - 1)) - 1) return false;
  const uint64_t after = bits << n;
  if (after >> 48) return false;
  *start_code = (after >> 41) == 0;
  return true;
}

constexpr int kDquant[4] = {-1, -2, 1, 2};

int Damaged(DecoderState& s) {
  s.why = "the macroblock data is damaged or cut short";
  return MP4VDEC_E_CORRUPT;
}

}  // namespace

int DecodeMacroblocks(DecoderState& s, BitReader& br, const Vop& vop) {
  // A block left half read by a refused VOP must not leak into this one.
  std::memset(s.block, 0, sizeof s.block);
  Context c{s, br, vop, *s.dsp, s.stores, vop.quant, s.block};
  Stores& st = s.stores;
  const bool intra_vop = vop.coding_type == 0;
  const bool markers = !s.vol.resync_marker_disable;
  for (int my = 0; my < st.mb_rows; ++my) {
    for (int mx = 0; mx < st.mb_cols; ++mx) {
      bool start_code = false;
      if (markers && (mx | my) && MarkerAhead(br, &start_code)) {
        s.why = start_code ? "a start code before the last macroblock" : "a resync marker (video packets)";
        return start_code ? MP4VDEC_E_CORRUPT : MP4VDEC_E_UNSUPPORTED;
      }
      int mcbpc;
      for (;;) {
        br.Refill();
        if (!intra_vop && br.Bit()) {  // not_coded
          mcbpc = -1;
          break;
        }
        mcbpc = DecodeVlc(br, intra_vop ? kMcbpcIntra : kMcbpcInter);
        if (mcbpc < 0) return Damaged(s);
        if (mcbpc != kMcbpcStuffing) break;
      }
      if (mcbpc < 0) {
        ++s.stats.skipped;
        SkipMacroblock(c, mx, my);
        ResetMacroblockPrediction(st, mx, my);
        st.mb_quant[my * st.mb_cols + mx] = static_cast<uint8_t>(c.quant);
        continue;
      }
      const int type = mcbpc >> 2;
      const bool intra = type >= 3;
      const bool ac_pred = intra && br.Bit();
      s.stats.ac_predicted += ac_pred;
      int cbpy = DecodeVlc(br, kCbpy);
      if (cbpy < 0) return Damaged(s);
      if (!intra) cbpy ^= 15;
      const int cbp = cbpy << 2 | (mcbpc & 3);
      // intra_dc_vlc_thr compares the running quantiser: the one in force
      // before this macroblock's change.
      const bool dc_vlc = c.quant < kIntraDcVlcLimit[vop.intra_dc_threshold];
      if (type == 1 || type == 4) {
        c.quant = Clamp(c.quant + kDquant[br.Read(2)], 1, 31);
        ++s.stats.quantiser_changes;
      }
      st.mb_quant[my * st.mb_cols + mx] = static_cast<uint8_t>(c.quant);
      if (s.vol.quant_type && (intra || cbp)) {
        s.why = "the VOL's quant_type is 1 (matrix quantisation)";
        return MP4VDEC_E_UNSUPPORTED;
      }
      if (intra) {
        if (!intra_vop) {
          ++s.stats.intra_in_p;
          MotionVector* mv = st.mv + 2 * my * 2 * st.mb_cols + 2 * mx;
          mv[0] = mv[1] = mv[2 * st.mb_cols] = mv[2 * st.mb_cols + 1] = MotionVector{0, 0};
        }
        if (!DecodeIntraMacroblock(c, mx, my, cbp, ac_pred, dc_vlc)) return Damaged(s);
      } else {
        if (type == 2) ++s.stats.four_vectors;
        ResetMacroblockPrediction(st, mx, my);
        if (!DecodeInterMacroblock(c, mx, my, type, cbp)) return Damaged(s);
      }
    }
  }
  return br.overran() ? Damaged(s) : MP4VDEC_OK;
}

}  // namespace mp4v
