// The variable-length codes of ISO/IEC 14496-2 Annex B, written as the
// standard lists them (code bits, then what they stand for), turned into
// lookup tables at compile time. The builder rejects a table whose codes are
// not prefix-free, so a mistyped code fails the build.
#include <array>
#include <cstddef>
#include <string_view>

#include "vlc.h"

namespace mp4v {
namespace {

// One row of a code table: the code as text, first bit leftmost, and the number that reading it
// yields. Leading zeros count, since 1, 01 and 001 are three different codes. TableSize works out
// how many entries a list of rows needs, BuildTable spreads each row over them, and the VlcTable
// constants at the end pair each result with the width of its primary index.
struct Code {
  std::string_view bits;
  // BuildTable narrows this to int16_t, so it has to fit there. The largest packed transform
  // triple in the tables below is 3329.
  int value;
};

// Last, run and level stay apart here because two things are derived from a row: TcoefCodes packs
// them into one lookup value, while Limits needs them separately to find the maxima.
struct Tcoef {
  std::string_view bits;
  int last, run, level;
};

// Level takes bits 0-4, run bits 5-10 and last bit 11. The rows below stay inside these fields
// (level up to 27, run up to 40); a level of 32 would spill into the run. Last 1, run 40, level 1
// gives 2048 + 1280 + 1 = 3329.
constexpr int TcoefValue(int last, int run, int level) { return last << 11 | run << 5 | level; }

// Entries a two-level table needs: the primary table plus, per primary slot
// that longer codes share, a sub-table as wide as the longest of them.
template <size_t N>
constexpr size_t TableSize(const std::array<Code, N>& codes, int bits) {
  // Worked for kMvdCodes with 9 bits: the primary table takes 512 entries. Slot 0 is shared by
  // codes of up to 12 bits and adds 8, slot 1 by 11-bit codes and adds 4, and slots 2 to 8 by
  // 10-bit codes and add 2 each, so the result is 512 + 8 + 4 + 14 = 538.
  size_t size = size_t{1} << bits;
  for (size_t slot = 0; slot < (size_t{1} << bits); ++slot) {
    int longest = 0;
    for (const Code& c : codes) {
      const int len = static_cast<int>(c.bits.size());
      // A code of exactly `bits` digits still fits the primary table, so it asks for no extra
      // room.
      if (len <= bits) continue;
      size_t prefix = 0;
      for (int i = 0; i < bits; ++i) prefix = prefix << 1 | static_cast<size_t>(c.bits[i] - '0');
      if (prefix == slot && len - bits > longest) longest = len - bits;
    }
    if (longest) size += size_t{1} << longest;
  }
  return size;
}

// An entry with a positive len is a finished code: its value and its full length in bits. A
// negative len marks a primary slot that leads to a sub-table: value is the index where the
// sub-table starts and -len is the number of further bits that index it. Size has to come from
// TableSize for the same codes and width, because the sub-tables are packed one after another
// without spare room.
template <size_t Size, size_t N>
constexpr std::array<VlcEntry, Size> BuildTable(const std::array<Code, N>& codes, int bits) {
  // Entries start with len 0 and keep it where no code leads, so a bit pattern outside the table
  // can be told from a real code.
  std::array<VlcEntry, Size> t{};
  size_t next = size_t{1} << bits;
  // A code shorter than the index owns every entry that begins with its bits, whatever follows, so
  // it is written to a whole run of neighbouring entries.
  auto fill = [&](size_t first, size_t count, int value, int len) {
    for (size_t i = first; i < first + count; ++i) {
      // Reaching a throw while a constexpr variable is being initialised is a compile error. A
      // nonzero len, negative ones included, means that another code or a sub-table already owns
      // the entry, so a short code that begins a longer one is caught here as well as a duplicate.
      if (t[i].len != 0) throw "codes are not prefix-free";
      t[i] = VlcEntry{static_cast<int16_t>(value), static_cast<int8_t>(len)};
    }
  };
  // Sub-tables first, so that their primary slots are known.
  for (size_t slot = 0; slot < (size_t{1} << bits); ++slot) {
    // This search for the longest code in a slot has to stay the same as the one in TableSize; if
    // the two disagreed, the sub-tables would no longer match the space reserved for them.
    int longest = 0;
    for (const Code& c : codes) {
      const int len = static_cast<int>(c.bits.size());
      if (len <= bits) continue;
      size_t prefix = 0;
      for (int i = 0; i < bits; ++i) prefix = prefix << 1 | static_cast<size_t>(c.bits[i] - '0');
      if (prefix == slot && len - bits > longest) longest = len - bits;
    }
    if (!longest) continue;
    // This assignment does not look at what the slot held before. It relies on running before the
    // short codes are placed, so that their fill finds the slot taken and reports the clash.
    t[slot] = VlcEntry{static_cast<int16_t>(next), static_cast<int8_t>(-longest)};
    for (const Code& c : codes) {
      const int len = static_cast<int>(c.bits.size());
      if (len <= bits) continue;
      size_t prefix = 0, rest = 0;
      for (int i = 0; i < bits; ++i) prefix = prefix << 1 | static_cast<size_t>(c.bits[i] - '0');
      if (prefix != slot) continue;
      for (int i = bits; i < len; ++i) rest = rest << 1 | static_cast<size_t>(c.bits[i] - '0');
      const int extra = len - bits;
      // In kMvdCodes slot 0 has a 3-bit sub-table at 512. The 11-bit code 00000000011 leaves rest
      // = 3 and extra = 2, so it fills two entries from 512 + (3 << 1), which are 518 and 519. The
      // length stored is the full 11, not the 2 bits left after the primary index.
      fill(next + (rest << (longest - extra)), size_t{1} << (longest - extra), c.value, len);
    }
    next += size_t{1} << longest;
  }
  for (const Code& c : codes) {
    const int len = static_cast<int>(c.bits.size());
    if (len > bits) continue;
    size_t code = 0;
    for (char ch : c.bits) {
      if (ch != '0' && ch != '1') throw "not a code";
      code = code << 1 | static_cast<size_t>(ch - '0');
    }
    // Shifting left puts the code at the top of the index, and the free low bits span the run.
    // With 9 bits, 001 in kMvdCodes has code = 1 and fills 64 entries from 1 << 6, that is 64 to
    // 127.
    fill(code << (bits - len), size_t{1} << (bits - len), c.value, len);
  }
  return t;
}

template <size_t N>
constexpr std::array<Code, N + 1> TcoefCodes(const std::array<Tcoef, N>& rows) {
  std::array<Code, N + 1> codes{};
  for (size_t i = 0; i < N; ++i) codes[i] = Code{rows[i].bits, TcoefValue(rows[i].last, rows[i].run, rows[i].level)};
  // The escape code is in neither list of rows, so it is added in the extra last element. It goes
  // through the same builder and is therefore checked against the 102 ordinary codes too.
  codes[N] = Code{"0000011", kTcoefEscape};
  return codes;
}

template <size_t N>
constexpr TcoefLimits Limits(const std::array<Tcoef, N>& rows) {
  // Combinations that have no row keep 0. The maxima are taken from the rows and not from the
  // packed codes, so the escape, which is no last/run/level triple, cannot disturb them.
  TcoefLimits l{};
  for (const Tcoef& r : rows) {
    // The intra rows with last 0 and run 1 go up to level 10, so max_level[0][1] becomes 10. The
    // next line asks the opposite question: with last 0 and level 1 the longest run is 14, so
    // max_run[0][1] becomes 14.
    if (r.level > l.max_level[r.last][r.run]) l.max_level[r.last][r.run] = static_cast<uint8_t>(r.level);
    if (r.run > l.max_run[r.last][r.level]) l.max_run[r.last][r.level] = static_cast<uint8_t>(r.run);
  }
  return l;
}

// Table B-6: MCBPC for I-VOPs.
constexpr std::array<Code, 9> kMcbpcIntraCodes{{
    {"1", 3 * 4 + 0}, {"001", 3 * 4 + 1}, {"010", 3 * 4 + 2}, {"011", 3 * 4 + 3},
    {"0001", 4 * 4 + 0}, {"000001", 4 * 4 + 1}, {"000010", 4 * 4 + 2}, {"000011", 4 * 4 + 3},
    {"000000001", kMcbpcStuffing},
}};

// Table B-7: MCBPC for P-VOPs.
constexpr std::array<Code, 21> kMcbpcInterCodes{{
    {"1", 0 * 4 + 0}, {"0011", 0 * 4 + 1}, {"0010", 0 * 4 + 2}, {"000101", 0 * 4 + 3},
    {"011", 1 * 4 + 0}, {"0000111", 1 * 4 + 1}, {"0000110", 1 * 4 + 2}, {"000000101", 1 * 4 + 3},
    {"010", 2 * 4 + 0}, {"0000101", 2 * 4 + 1}, {"0000100", 2 * 4 + 2}, {"00000101", 2 * 4 + 3},
    {"00011", 3 * 4 + 0}, {"00000100", 3 * 4 + 1}, {"00000011", 3 * 4 + 2}, {"0000011", 3 * 4 + 3},
    {"000100", 4 * 4 + 0}, {"000000100", 4 * 4 + 1}, {"000000011", 4 * 4 + 2}, {"000000010", 4 * 4 + 3},
    {"000000001", kMcbpcStuffing},
}};

// Table B-8: CBPY (the pattern as intra macroblocks read it).
constexpr std::array<Code, 16> kCbpyCodes{{
    {"0011", 0}, {"00101", 1}, {"00100", 2}, {"1001", 3},
    {"00011", 4}, {"0111", 5}, {"000010", 6}, {"1011", 7},
    {"00010", 8}, {"000011", 9}, {"0101", 10}, {"1010", 11},
    {"0100", 12}, {"1000", 13}, {"0110", 14}, {"11", 15},
}};

// Table B-12: motion vector data by magnitude in half samples (the sign bit follows).
constexpr std::array<Code, 33> kMvdCodes{{
    {"1", 0}, {"01", 1}, {"001", 2}, {"0001", 3},
    {"000011", 4}, {"0000101", 5}, {"0000100", 6}, {"0000011", 7},
    {"000001011", 8}, {"000001010", 9}, {"000001001", 10}, {"0000010001", 11},
    {"0000010000", 12}, {"0000001111", 13}, {"0000001110", 14}, {"0000001101", 15},
    {"0000001100", 16}, {"0000001011", 17}, {"0000001010", 18}, {"0000001001", 19},
    {"0000001000", 20}, {"0000000111", 21}, {"0000000110", 22}, {"0000000101", 23},
    {"0000000100", 24}, {"00000000111", 25}, {"00000000110", 26}, {"00000000101", 27},
    {"00000000100", 28}, {"00000000011", 29}, {"00000000010", 30}, {"000000000011", 31},
    {"000000000010", 32},
}};

// Tables B-13 and B-14: dct_dc_size for luminance and chrominance.
constexpr std::array<Code, 13> kDcSizeLumaCodes{{
    {"011", 0}, {"11", 1}, {"10", 2}, {"010", 3}, {"001", 4}, {"0001", 5}, {"00001", 6},
    {"000001", 7}, {"0000001", 8}, {"00000001", 9}, {"000000001", 10}, {"0000000001", 11},
    {"00000000001", 12},
}};
// The same bits mean different sizes in the two tables: 0001 is size 5 for luminance but 4 for
// chrominance. Using the wrong table therefore gives a wrong size and not an invalid code.
constexpr std::array<Code, 13> kDcSizeChromaCodes{{
    {"11", 0}, {"10", 1}, {"01", 2}, {"001", 3}, {"0001", 4}, {"00001", 5}, {"000001", 6},
    {"0000001", 7}, {"00000001", 8}, {"000000001", 9}, {"0000000001", 10}, {"00000000001", 11},
    {"000000000001", 12},
}};

// Table B-16: intra transform coefficients (code, last, run, level).
constexpr std::array<Tcoef, 102> kTcoefIntraRows{{
    {"10", 0, 0, 1},
    {"110", 0, 0, 2},
    {"1111", 0, 0, 3},
    {"01101", 0, 0, 4},
    {"01100", 0, 0, 5},
    {"010101", 0, 0, 6},
    {"010011", 0, 0, 7},
    {"010010", 0, 0, 8},
    {"0010111", 0, 0, 9},
    {"00011111", 0, 0, 10},
    {"00011110", 0, 0, 11},
    {"00011101", 0, 0, 12},
    {"000100101", 0, 0, 13},
    {"000100100", 0, 0, 14},
    {"000100011", 0, 0, 15},
    {"000100001", 0, 0, 16},
    {"0000100001", 0, 0, 17},
    {"0000100000", 0, 0, 18},
    {"0000001111", 0, 0, 19},
    {"0000001110", 0, 0, 20},
    {"00000000111", 0, 0, 21},
    {"00000000110", 0, 0, 22},
    {"00000100000", 0, 0, 23},
    {"00000100001", 0, 0, 24},
    {"000001010000", 0, 0, 25},
    {"000001010001", 0, 0, 26},
    {"000001010010", 0, 0, 27},
    {"1110", 0, 1, 1},
    {"010100", 0, 1, 2},
    {"0010110", 0, 1, 3},
    {"00011100", 0, 1, 4},
    {"000100000", 0, 1, 5},
    {"000011111", 0, 1, 6},
    {"0000001101", 0, 1, 7},
    {"00000100010", 0, 1, 8},
    {"000001010011", 0, 1, 9},
    {"000001010101", 0, 1, 10},
    {"01011", 0, 2, 1},
    {"0010101", 0, 2, 2},
    {"000011110", 0, 2, 3},
    {"0000001100", 0, 2, 4},
    {"000001010110", 0, 2, 5},
    {"010001", 0, 3, 1},
    {"00011011", 0, 3, 2},
    {"000011101", 0, 3, 3},
    {"0000001011", 0, 3, 4},
    {"010000", 0, 4, 1},
    {"000100010", 0, 4, 2},
    {"0000001010", 0, 4, 3},
    {"001101", 0, 5, 1},
    {"000011100", 0, 5, 2},
    {"0000001000", 0, 5, 3},
    {"0010010", 0, 6, 1},
    {"000011011", 0, 6, 2},
    {"000001010100", 0, 6, 3},
    {"0010100", 0, 7, 1},
    {"000011010", 0, 7, 2},
    {"000001010111", 0, 7, 3},
    {"00011001", 0, 8, 1},
    {"0000001001", 0, 8, 2},
    {"00011000", 0, 9, 1},
    {"00000100011", 0, 9, 2},
    {"00010111", 0, 10, 1},
    {"000011001", 0, 11, 1},
    {"000011000", 0, 12, 1},
    {"0000000111", 0, 13, 1},
    {"000001011000", 0, 14, 1},
    {"0111", 1, 0, 1},
    {"001100", 1, 0, 2},
    {"00010110", 1, 0, 3},
    {"000010111", 1, 0, 4},
    {"0000000110", 1, 0, 5},
    {"00000000101", 1, 0, 6},
    {"00000000100", 1, 0, 7},
    {"000001011001", 1, 0, 8},
    {"001111", 1, 1, 1},
    {"000010110", 1, 1, 2},
    {"0000000101", 1, 1, 3},
    {"001110", 1, 2, 1},
    {"0000000100", 1, 2, 2},
    {"0010001", 1, 3, 1},
    {"00000100100", 1, 3, 2},
    {"0010000", 1, 4, 1},
    {"00000100101", 1, 4, 2},
    {"0010011", 1, 5, 1},
    {"000001011010", 1, 5, 2},
    {"00010101", 1, 6, 1},
    {"000001011011", 1, 6, 2},
    {"00010100", 1, 7, 1},
    {"00010011", 1, 8, 1},
    {"00011010", 1, 9, 1},
    {"000010101", 1, 10, 1},
    {"000010100", 1, 11, 1},
    {"000010011", 1, 12, 1},
    {"000010010", 1, 13, 1},
    {"000010001", 1, 14, 1},
    {"00000100110", 1, 15, 1},
    {"00000100111", 1, 16, 1},
    {"000001011100", 1, 17, 1},
    {"000001011101", 1, 18, 1},
    {"000001011110", 1, 19, 1},
    {"000001011111", 1, 20, 1},
}};

// Table B-17: inter transform coefficients.
constexpr std::array<Tcoef, 102> kTcoefInterRows{{
    {"10", 0, 0, 1},
    {"1111", 0, 0, 2},
    {"010101", 0, 0, 3},
    {"0010111", 0, 0, 4},
    {"00011111", 0, 0, 5},
    {"000100101", 0, 0, 6},
    {"000100100", 0, 0, 7},
    {"0000100001", 0, 0, 8},
    {"0000100000", 0, 0, 9},
    {"00000000111", 0, 0, 10},
    {"00000000110", 0, 0, 11},
    {"00000100000", 0, 0, 12},
    {"110", 0, 1, 1},
    {"010100", 0, 1, 2},
    {"00011110", 0, 1, 3},
    {"0000001111", 0, 1, 4},
    {"00000100001", 0, 1, 5},
    {"000001010000", 0, 1, 6},
    {"1110", 0, 2, 1},
    {"00011101", 0, 2, 2},
    {"0000001110", 0, 2, 3},
    {"000001010001", 0, 2, 4},
    {"01101", 0, 3, 1},
    {"000100011", 0, 3, 2},
    {"0000001101", 0, 3, 3},
    {"01100", 0, 4, 1},
    {"000100010", 0, 4, 2},
    {"000001010010", 0, 4, 3},
    {"01011", 0, 5, 1},
    {"0000001100", 0, 5, 2},
    {"000001010011", 0, 5, 3},
    {"010011", 0, 6, 1},
    {"0000001011", 0, 6, 2},
    {"000001010100", 0, 6, 3},
    {"010010", 0, 7, 1},
    {"0000001010", 0, 7, 2},
    {"010001", 0, 8, 1},
    {"0000001001", 0, 8, 2},
    {"010000", 0, 9, 1},
    {"0000001000", 0, 9, 2},
    {"0010110", 0, 10, 1},
    {"000001010101", 0, 10, 2},
    {"0010101", 0, 11, 1},
    {"0010100", 0, 12, 1},
    {"00011100", 0, 13, 1},
    {"00011011", 0, 14, 1},
    {"000100001", 0, 15, 1},
    {"000100000", 0, 16, 1},
    {"000011111", 0, 17, 1},
    {"000011110", 0, 18, 1},
    {"000011101", 0, 19, 1},
    {"000011100", 0, 20, 1},
    {"000011011", 0, 21, 1},
    {"000011010", 0, 22, 1},
    {"00000100010", 0, 23, 1},
    {"00000100011", 0, 24, 1},
    {"000001010110", 0, 25, 1},
    {"000001010111", 0, 26, 1},
    {"0111", 1, 0, 1},
    {"000011001", 1, 0, 2},
    {"00000000101", 1, 0, 3},
    {"001111", 1, 1, 1},
    {"00000000100", 1, 1, 2},
    {"001110", 1, 2, 1},
    {"001101", 1, 3, 1},
    {"001100", 1, 4, 1},
    {"0010011", 1, 5, 1},
    {"0010010", 1, 6, 1},
    {"0010001", 1, 7, 1},
    {"0010000", 1, 8, 1},
    {"00011010", 1, 9, 1},
    {"00011001", 1, 10, 1},
    {"00011000", 1, 11, 1},
    {"00010111", 1, 12, 1},
    {"00010110", 1, 13, 1},
    {"00010101", 1, 14, 1},
    {"00010100", 1, 15, 1},
    {"00010011", 1, 16, 1},
    {"000011000", 1, 17, 1},
    {"000010111", 1, 18, 1},
    {"000010110", 1, 19, 1},
    {"000010101", 1, 20, 1},
    {"000010100", 1, 21, 1},
    {"000010011", 1, 22, 1},
    {"000010010", 1, 23, 1},
    {"000010001", 1, 24, 1},
    {"0000000111", 1, 25, 1},
    {"0000000110", 1, 26, 1},
    {"0000000101", 1, 27, 1},
    {"0000000100", 1, 28, 1},
    {"00000100100", 1, 29, 1},
    {"00000100101", 1, 30, 1},
    {"00000100110", 1, 31, 1},
    {"00000100111", 1, 32, 1},
    {"000001011000", 1, 33, 1},
    {"000001011001", 1, 34, 1},
    {"000001011010", 1, 35, 1},
    {"000001011011", 1, 36, 1},
    {"000001011100", 1, 37, 1},
    {"000001011101", 1, 38, 1},
    {"000001011110", 1, 39, 1},
    {"000001011111", 1, 40, 1},
}};

// The longest codes here have 12 bits, so with 9 in the primary index a sub-table needs at most 3
// more and a lookup ends after two steps.
constexpr int kPrimaryBits = 9;
// The codes and the width appear twice because the array size must be a template argument, which a
// function cannot take from its own parameters. Both pairs have to agree. No MCBPC code is longer
// than 9 bits, so this table has no sub-tables.
constexpr auto kMcbpcIntraArr = BuildTable<TableSize(kMcbpcIntraCodes, kPrimaryBits)>(kMcbpcIntraCodes, kPrimaryBits);
constexpr auto kMcbpcInterArr = BuildTable<TableSize(kMcbpcInterCodes, kPrimaryBits)>(kMcbpcInterCodes, kPrimaryBits);
// The longest CBPY code has 6 bits, so a 6-bit index covers them all with 64 entries and no
// sub-table.
constexpr auto kCbpyArr = BuildTable<TableSize(kCbpyCodes, 6)>(kCbpyCodes, 6);
constexpr auto kMvdArr = BuildTable<TableSize(kMvdCodes, kPrimaryBits)>(kMvdCodes, kPrimaryBits);
constexpr auto kDcSizeLumaArr = BuildTable<TableSize(kDcSizeLumaCodes, kPrimaryBits)>(kDcSizeLumaCodes, kPrimaryBits);
// Sizes 10, 11 and 12 have codes longer than 9 bits and share slot 0, whose 3-bit sub-table makes
// 520 entries in all. Entry 512, reached by twelve zero bits, stays empty.
constexpr auto kDcSizeChromaArr =
    BuildTable<TableSize(kDcSizeChromaCodes, kPrimaryBits)>(kDcSizeChromaCodes, kPrimaryBits);
constexpr auto kTcoefIntraCodes = TcoefCodes(kTcoefIntraRows);
constexpr auto kTcoefInterCodes = TcoefCodes(kTcoefInterRows);
// Code 000001011000 (last 0, run 14, level 1) shows both levels: entry 11 holds value 544 and len
// -3, and entry 544 holds value 14 << 5 | 1 = 449 with len 12.
constexpr auto kTcoefIntraArr = BuildTable<TableSize(kTcoefIntraCodes, kPrimaryBits)>(kTcoefIntraCodes, kPrimaryBits);
constexpr auto kTcoefInterArr = BuildTable<TableSize(kTcoefInterCodes, kPrimaryBits)>(kTcoefInterCodes, kPrimaryBits);

}  // namespace

// The table keeps a bare pointer, which stays valid because the array behind it has static
// storage.
const VlcTable kMcbpcIntra{kMcbpcIntraArr.data(), kPrimaryBits};
const VlcTable kMcbpcInter{kMcbpcInterArr.data(), kPrimaryBits};
// This 6 must match the width kCbpyArr was built with, since the width decides where each code
// lies in the array.
const VlcTable kCbpy{kCbpyArr.data(), 6};
const VlcTable kMvd{kMvdArr.data(), kPrimaryBits};
const VlcTable kDcSizeLuma{kDcSizeLumaArr.data(), kPrimaryBits};
const VlcTable kDcSizeChroma{kDcSizeChromaArr.data(), kPrimaryBits};
const VlcTable kTcoefIntra{kTcoefIntraArr.data(), kPrimaryBits};
const VlcTable kTcoefInter{kTcoefInterArr.data(), kPrimaryBits};
// With constinit the limits are worked out at compile time or the build fails, so code that runs
// during static initialisation cannot see them still zero.
constinit const TcoefLimits kTcoefIntraLimits = Limits(kTcoefIntraRows);
constinit const TcoefLimits kTcoefInterLimits = Limits(kTcoefInterRows);

}  // namespace mp4v
