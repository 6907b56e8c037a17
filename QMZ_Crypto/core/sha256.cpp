/*
 * Computes SHA-256 over a message that arrives in pieces. AddData collects bytes in a 64-byte
 * block and runs Compress whenever it is full; FinalDigest appends the padding and the bit length,
 * writes out the state and calls Reset. The state words, the bit count and the partly filled block
 * carry over from one AddData to the next.
 */
#include "core/sha256.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace qmz_crypto {
namespace {

constexpr std::uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n has to lie in 1..31, since a shift by 32 would be undefined.
constexpr std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

void CCrypto_SHA::Reset() {
  static constexpr std::uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::memcpy(h_, kInit, sizeof h_);
  length_low_ = length_high_ = 0;
  block_used_ = 0;
  has_data_ = false;
}

void CCrypto_SHA::Compress(const std::uint8_t block[64]) {
  std::uint32_t w[64];
  for (int t = 0; t < 16; ++t)
    w[t] = std::uint32_t{block[4 * t]} << 24 | std::uint32_t{block[4 * t + 1]} << 16 |
           std::uint32_t{block[4 * t + 2]} << 8 | block[4 * t + 3];
  // Expands the 16 message words to 64; each new word depends on those 2, 7, 15 and 16 places
  // back.
  for (int t = 16; t < 64; ++t) {
    const std::uint32_t s0 = Rotr(w[t - 15], 7) ^ Rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
    const std::uint32_t s1 = Rotr(w[t - 2], 17) ^ Rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6],
                h = h_[7];
  for (int t = 0; t < 64; ++t) {
    const std::uint32_t t1 =
        h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kK[t] + w[t];
    const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // The variables move down from h to a so that each takes its neighbour's old value; e has to
    // read d before d is overwritten.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h_[0] += a;
  h_[1] += b;
  h_[2] += c;
  h_[3] += d;
  h_[4] += e;
  h_[5] += f;
  h_[6] += g;
  h_[7] += h;
}

void CCrypto_SHA::AddData(const std::uint8_t* data, int len) {
  if (len <= 0)
    throw std::runtime_error("FileCrypt ERROR: in CCrypto_SHA::AddData(), Data Length should be > 0!");
  // The length is widened before the multiplication, because len * 8 would overflow an int from
  // 2^28 bytes on. The 64-bit sum carries into the high word: 0xFFFFFFF8 bits plus one byte gives
  // low 0, high 1.
  const std::uint64_t bits =
      (std::uint64_t{length_high_} << 32 | length_low_) + std::uint64_t(len) * 8u;
  length_low_ = static_cast<std::uint32_t>(bits);
  length_high_ = static_cast<std::uint32_t>(bits >> 32);
  auto n = static_cast<unsigned>(len);
  while (n > 0) {
    const unsigned take = std::min(64u - block_used_, n);
    std::memcpy(block_ + block_used_, data, take);
    block_used_ += take;
    data += take;
    n -= take;
    // Compressing at once when full keeps block_used_ in 0..63 between calls, so FinalDigest has
    // room for its 0x80 byte.
    if (block_used_ == 64) {
      Compress(block_);
      block_used_ = 0;
    }
  }
  has_data_ = true;
}

void CCrypto_SHA::FinalDigest(std::uint8_t digest[32]) {
  if (!has_data_)
    throw std::runtime_error(
        "FileCrypt ERROR: in CCrypto_SHA::FinalDigest(), No data Added before call!");
  const std::uint32_t high = length_high_, low = length_low_;
  block_[block_used_++] = 0x80;
  // The length needs the last 8 bytes. After 55 message bytes block_used_ is 56 and one block is
  // enough; after 56 it is 57, so this block is filled with zeros and the length goes into
  // another.
  if (block_used_ > 56) {
    std::memset(block_ + block_used_, 0, 64 - block_used_);
    Compress(block_);
    block_used_ = 0;
  }
  std::memset(block_ + block_used_, 0, 56 - block_used_);
  for (int i = 0; i < 4; ++i) {
    block_[56 + i] = static_cast<std::uint8_t>(high >> (24 - 8 * i));
    block_[60 + i] = static_cast<std::uint8_t>(low >> (24 - 8 * i));
  }
  Compress(block_);
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 4; ++k) digest[4 * i + k] = static_cast<std::uint8_t>(h_[i] >> (24 - 8 * k));
  Reset();
}

}  // namespace qmz_crypto
