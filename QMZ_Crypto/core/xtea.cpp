/*
 * Enciphers and deciphers single 8-byte blocks with XTEA. SetKey stretches the key to 16 bytes and
 * keeps it as four words, which EncryptBlock and DecryptBlock read without changing; DecryptBlock
 * undoes the half-rounds in reverse order. These two methods do no chaining.
 */
#include "core/xtea.h"

#include "core/byte_order.h"

namespace qmz_crypto {
namespace {

constexpr std::uint32_t kDelta = 0x9E3779B9u;
constexpr int kCycles = 32;
constexpr int kKeySize = 16;

}  // namespace

void Crypto_TEA::SetKey(const std::uint8_t* key, int len, const std::uint8_t* initial_chain,
                        int mode, int padding) {
  // Both checks run before a member changes, so a refused call leaves the earlier key working.
  CheckKeyData(key, len);
  CheckModeAndPadding(mode, padding);
  mode_ = mode;
  padding_ = padding;
  key_size_ = kKeySize;
  block_size_ = 8;
  key_ = StretchKey(key, len, kKeySize);
  for (int i = 0; i < 4; ++i) k_[i] = LoadBE32(&key_[4 * i]);
  SetChain(initial_chain);
  keyed_ = true;
}

void Crypto_TEA::ComputeSignature(std::uint8_t signature[32]) const {
  RequireKeyed();
  SignText("Crypto_TEA", key_, Decimals({mode_, padding_}), signature);
}

void Crypto_TEA::EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
  std::uint32_t l = LoadBE32(in), r = LoadBE32(in + 4), sum = 0;
  for (int i = 0; i < kCycles; ++i) {
    l += (((r << 4) ^ (r >> 5)) + r) ^ (sum + k_[sum & 3]);
    sum += kDelta;
    r += (((l << 4) ^ (l >> 5)) + l) ^ (sum + k_[(sum >> 11) & 3]);
  }
  StoreBE32(l, out);
  StoreBE32(r, out + 4);
}

void Crypto_TEA::DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
  // The sum starts where encryption ends: 32 times kDelta, wrapped to 32 bits, is 0xC6EF3720.
  std::uint32_t l = LoadBE32(in), r = LoadBE32(in + 4), sum = kDelta * kCycles;
  for (int i = 0; i < kCycles; ++i) {
    r -= (((l << 4) ^ (l >> 5)) + l) ^ (sum + k_[(sum >> 11) & 3]);
    sum -= kDelta;
    l -= (((r << 4) ^ (r >> 5)) + r) ^ (sum + k_[sum & 3]);
  }
  StoreBE32(l, out);
  StoreBE32(r, out + 4);
}

}  // namespace qmz_crypto
