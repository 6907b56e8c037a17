/*
 * Writes MPEG-4 video headers and intra pictures bit by bit, and plays whole streams through the
 * decoder. The Make functions each fill a fresh BitWriter in syntax order, stuff it to a byte and
 * return the bytes. A VOP carries no width for its time field, so it must be written with the
 * TimeBits value of the VOL it follows. DecodeStream hands over the VOL first, then the frames in
 * order.
 */
#include "handmade.h"

namespace mp4v_test {
namespace {

// Indexed by the bit length of the DC differential, 0 to 12, so a magnitude may not exceed 4095.
const char* const kDcLuma[13] = {"011",    "11",      "10",       "010",       "001",        "0001",       "00001",
                                 "000001", "0000001", "00000001", "000000001", "0000000001", "00000000001"};
const char* const kDcChroma[13] = {"11",         "10",          "01",          "001",      "0001",
                                   "00001",      "000001",      "0000001",     "00000001", "000000001",
                                   "0000000001", "00000000001", "000000000001"};

// Writes one event with fixed-length fields, so no code table is needed. The level is 12-bit two's
// complement: -3 becomes 0xFFD. The single 1 bits are markers the syntax requires.
void PutCoefficient(BitWriter& w, bool last, int run, int level) {
  w.PutBits("000001111");  // escape, third mode
  w.Put(last, 1);
  w.Put(static_cast<uint32_t>(run), 6);
  w.Put(1, 1);
  w.Put(static_cast<uint32_t>(level) & 0xFFF, 12);
  w.Put(1, 1);
}

void PutDc(BitWriter& w, bool luma, int diff) {
  int size = 0;
  for (int a = diff < 0 ? -diff : diff; a; a >>= 1) ++size;
  w.PutBits((luma ? kDcLuma : kDcChroma)[size]);
  if (!size) return;
  // A negative differential is stored as diff + 2^size - 1, which clears its top bit: with size 3,
  // 5 is written as 101 and -5 as 2, or 010.
  w.Put(static_cast<uint32_t>(diff > 0 ? diff : diff + (1 << size) - 1), size);
  if (size > 8) w.Put(1, 1);
}

}  // namespace

// The smallest width that holds 0 to resolution - 1, and at least one bit: 30 needs 5 bits, and 1
// still takes 1.
int TimeBits(int resolution) {
  int bits = 0;
  while ((1 << bits) < resolution) ++bits;
  return bits < 1 ? 1 : bits;
}

std::vector<uint8_t> MakeVol(const VolFields& f) {
  BitWriter w;
  w.Put(0x100, 32);
  w.Put(0x120, 32);
  w.Put(0, 1);
  w.Put(1, 8);
  if (f.verid) {
    w.Put(1, 1);
    w.Put(static_cast<uint32_t>(f.verid), 4);
    w.Put(1, 3);
  } else {
    w.Put(0, 1);
  }
  w.Put(static_cast<uint32_t>(f.aspect), 4);
  if (f.aspect == 15) {
    w.Put(static_cast<uint32_t>(f.par_width), 8);
    w.Put(static_cast<uint32_t>(f.par_height), 8);
  }
  w.Put(f.control, 1);
  if (f.control) {
    w.Put(1, 2);
    w.Put(1, 1);
    w.Put(f.vbv, 1);
    if (f.vbv) {
      // Long values are split into halves, each followed by a marker bit, so that their zeros
      // cannot imitate a start code.
      w.Put(123, 15), w.Put(1, 1), w.Put(4, 15), w.Put(1, 1);  // bit rate
      w.Put(77, 15), w.Put(1, 1), w.Put(2, 3);                 // buffer size
      w.Put(5, 11), w.Put(1, 1), w.Put(9, 15), w.Put(1, 1);    // occupancy
    }
  }
  w.Put(static_cast<uint32_t>(f.shape), 2);
  w.Put(1, 1);
  w.Put(static_cast<uint32_t>(f.resolution), 16);
  w.Put(1, 1);
  w.Put(f.fixed_rate, 1);
  if (f.fixed_rate) w.Put(1, TimeBits(f.resolution));
  w.Put(1, 1);
  w.Put(static_cast<uint32_t>(f.width), 13);
  w.Put(1, 1);
  w.Put(static_cast<uint32_t>(f.height), 13);
  w.Put(1, 1);
  w.Put(f.interlaced, 1);
  w.Put(f.obmc_disable, 1);
  // The sprite field grows from one bit to two from version 2 on, so verid must be settled before
  // this point.
  w.Put(static_cast<uint32_t>(f.sprite), f.verid > 1 ? 2 : 1);
  if (f.sprite == 1) {
    for (int i = 0; i < 4; ++i) w.Put(16, 13), w.Put(1, 1);
    w.Put(0, 6), w.Put(0, 2), w.Put(0, 1), w.Put(0, 1);
  }
  w.Put(0, 1);  // not_8_bit
  w.Put(static_cast<uint32_t>(f.quant_type), 1);
  if (f.quant_type) w.Put(0, 2);  // no matrices loaded
  if (f.verid > 1) w.Put(f.quarter_sample, 1);
  w.Put(f.estimation_disable, 1);
  w.Put(f.resync_disable, 1);
  w.Put(f.data_partitioned, 1);
  if (f.data_partitioned) w.Put(0, 1);
  if (f.verid > 1) {
    w.Put(f.newpred, 1);
    if (f.newpred) w.Put(0, 3);
    w.Put(f.reduced_resolution, 1);
  }
  w.Put(f.scalability, 1);
  w.Stuff();
  return w.bytes();
}

std::vector<uint8_t> MakeNotCodedVop(int coding_type, int time_bits) {
  BitWriter w;
  w.Put(0x1B6, 32);
  w.Put(static_cast<uint32_t>(coding_type), 2);
  w.Put(0, 1);  // modulo_time_base
  w.Put(1, 1);
  w.Put(1, time_bits);
  w.Put(1, 1);
  w.Put(0, 1);  // vop_coded
  w.Stuff();
  return w.bytes();
}

std::vector<uint8_t> MakeIntraVop(int time_bits, int quant, int dc_threshold, const std::vector<IntraMacroblock>& mbs) {
  // The DC code is used while the quantiser is below this limit. Threshold 0 always uses it, 7
  // never does, and 1 uses it at 12 but not at 13.
  static constexpr int kLimit[8] = {32, 13, 15, 17, 19, 21, 23, 0};
  static constexpr int kDquant[4] = {-1, -2, 1, 2};
  BitWriter w;
  w.Put(0x1B6, 32);
  w.Put(0, 2);
  w.Put(0, 1);
  w.Put(1, 1);
  w.Put(0, time_bits);
  w.Put(1, 1);
  w.Put(1, 1);
  w.Put(static_cast<uint32_t>(dc_threshold), 3);
  w.Put(static_cast<uint32_t>(quant), 5);
  int q = quant;
  for (const IntraMacroblock& mb : mbs) {
    w.PutBits(mb.dquant < 0 ? "011" : "000011");    // intra (+q), both chroma blocks coded
    w.Put(0, 1);                                    // ac_pred_flag
    w.PutBits("11");                                // all four luma blocks coded
    const bool dc_code = q < kLimit[dc_threshold];  // the quantiser before this macroblock's change
    if (mb.dquant >= 0) {
      w.Put(static_cast<uint32_t>(mb.dquant), 2);
      // The stream carries just the index; q is tracked here to choose the DC coding of the
      // macroblocks that follow.
      q += kDquant[mb.dquant];
    }
    for (int b = 0; b < 6; ++b) {
      const IntraBlock& blk = mb.blocks[b];
      if (dc_code)
        PutDc(w, b < 4, blk.dc_diff);
      else
        PutCoefficient(w, false, 0, blk.dc_diff);
      // The last pair carries the flag that ends the block, hence the need for at least one. Runs
      // count from the position after the DC in either coding.
      for (size_t i = 0; i < blk.ac.size(); ++i)
        PutCoefficient(w, i + 1 == blk.ac.size(), blk.ac[i].first, blk.ac[i].second);
    }
  }
  w.Stuff();
  return w.bytes();
}

Decoded DecodeStream(mp4v::Decoder& d, const Stream& s, int format) {
  Decoded out;
  Mp4vDecoderFrame vol{nullptr, s.vol.data(), static_cast<int32_t>(s.vol.size()), 1, s.width};
  out.vol_result = d.Decode(vol);
  // One buffer serves all frames, so a frame that writes no output shows up as a repeat of the
  // picture before it.
  std::vector<uint8_t> picture(OutputBytes(format, s.width, s.height), 0);
  for (const auto& f : s.frames) {
    Mp4vDecoderFrame frame{picture.data(), f.data(), static_cast<int32_t>(f.size()), 1, s.width};
    out.results.push_back(d.Decode(frame));
    out.pictures.push_back(picture);
  }
  return out;
}

// For 48 x 32 this gives 2304 bytes in format 1, 6144 in format 2, 4608 in format 3 and 3072 in
// the others.
size_t OutputBytes(int format, int w, int h) {
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  switch (format) {
    case 1:
      return n * 3 / 2;
    case 2:
      return n * 4;
    case 3:
      return n * 3;
    default:
      return n * 2;
  }
}

}  // namespace mp4v_test
