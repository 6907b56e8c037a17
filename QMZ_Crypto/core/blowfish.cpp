/*
 * Implements a 16-round block cipher on 8-byte blocks. SetKey checks its arguments, stretches the
 * key and derives the tables p_ and s_ by running EncryptWords on its own partly built tables.
 * After that, EncryptBlock and DecryptBlock only read those tables, and the base class supplies
 * chaining, padding and file handling around them.
 */
#include "core/blowfish.h"

#include <cstring>
#include <utility>
#include "core/byte_order.h"

namespace qmz_crypto {
namespace {

constexpr int kKeySize = 56;

}  // namespace

std::uint32_t Crypto_BlowFish::F(std::uint32_t x) const {
  return ((s_[0][x >> 24] + s_[1][(x >> 16) & 0xFF]) ^ s_[2][(x >> 8) & 0xFF]) + s_[3][x & 0xFF];
}

// Each pass does two rounds with the roles of a and b exchanged, so no swap is needed inside the
// loop; the crossed assignment at the end completes the last round.
void Crypto_BlowFish::EncryptWords(std::uint32_t& l, std::uint32_t& r) const {
  std::uint32_t a = l, b = r;
  for (int i = 0; i < 16; i += 2) {
    a ^= p_[i];
    b ^= F(a);
    b ^= p_[i + 1];
    a ^= F(b);
  }
  l = b ^ p_[17];
  r = a ^ p_[16];
}

// Same network with p_ taken from 17 down to 0, which undoes EncryptWords.
void Crypto_BlowFish::DecryptWords(std::uint32_t& l, std::uint32_t& r) const {
  std::uint32_t a = l, b = r;
  for (int i = 17; i > 1; i -= 2) {
    a ^= p_[i];
    b ^= F(a);
    b ^= p_[i - 1];
    a ^= F(b);
  }
  l = b ^ p_[0];
  r = a ^ p_[1];
}

void Crypto_BlowFish::SetKey(const std::uint8_t* key, int len, const std::uint8_t* initial_chain,
                             int mode, int padding) {
  // Both checks precede the first assignment, so a rejected argument leaves the earlier keying
  // intact.
  CheckKeyData(key, len);
  CheckModeAndPadding(mode, padding);
  mode_ = mode;
  padding_ = padding;
  key_size_ = kKeySize;
  block_size_ = 8;
  key_ = StretchKey(key, len, kKeySize);
  // SetChain copies block_size_ bytes, so the size must be set before this.
  SetChain(initial_chain);

  std::memcpy(s_, kBlowfishInitS, sizeof s_);
  for (int i = 0; i < 18; ++i) {
    std::uint32_t w = 0;
    // Word 14 starts at byte 4 * 14 % 56 = 0, so the last four words reuse the first 16 key bytes.
    for (int k = 0; k < 4; ++k) w = (w << 8) | key_[(4 * i + k) % kKeySize];
    p_[i] = kBlowfishInitP[i] ^ w;
  }
  // l and r carry on from p_ into s_, and each result is stored before the next call uses the
  // tables; another order gives different tables.
  std::uint32_t l = 0, r = 0;
  for (int i = 0; i < 18; i += 2) {
    EncryptWords(l, r);
    p_[i] = l;
    p_[i + 1] = r;
  }
  for (auto& box : s_)
    for (int i = 0; i < 256; i += 2) {
      EncryptWords(l, r);
      box[i] = l;
      box[i + 1] = r;
    }
  keyed_ = true;
}

void Crypto_BlowFish::ComputeSignature(std::uint8_t signature[32]) const {
  RequireKeyed();
  SignText("Crypto_BlowFish", key_, Decimals({mode_, padding_}), signature);
}

void Crypto_BlowFish::EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
  std::uint32_t l = LoadBE32(in), r = LoadBE32(in + 4);
  EncryptWords(l, r);
  StoreBE32(l, out);
  StoreBE32(r, out + 4);
}

void Crypto_BlowFish::DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
  std::uint32_t l = LoadBE32(in), r = LoadBE32(in + 4);
  DecryptWords(l, r);
  StoreBE32(l, out);
  StoreBE32(r, out + 4);
}

}  // namespace qmz_crypto
