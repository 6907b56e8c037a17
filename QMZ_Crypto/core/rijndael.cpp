/*
 * Enciphers and deciphers single blocks of Rijndael with table lookups. The tables are computed at
 * compile time from arithmetic in GF(2^8). SetKey expands the stretched key into one set of round
 * keys for encryption and derives a second for decryption; EncryptBlock and DecryptBlock then only
 * read them and pick the Cipher instance for the column count. SetKey has to come first, as it
 * sets the column and round counts.
 */
#include "core/rijndael.h"

#include <cstring>
#include "core/byte_order.h"

namespace qmz_crypto {
namespace {

// Multiplies by 2 in GF(2^8): a bit shifted out of the top is folded back with 0x1B, so 0x80 gives
// 0x1B.
constexpr std::uint8_t XTime(std::uint8_t x) {
  return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0x00));
}

// Shift-and-add multiplication with exclusive-or as the addition; for b = 3 the result is a ^
// XTime(a).
constexpr std::uint8_t Mul(std::uint8_t a, std::uint8_t b) {
  std::uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return r;
}

struct Tables {
  std::uint8_t sbox[256];
  std::uint8_t inv_sbox[256];
  std::uint32_t te[4][256];  // SubBytes + MixColumns, one table per byte position
  std::uint32_t td[4][256];  // InvSubBytes + InvMixColumns
  std::uint32_t rcon[30];
};

constexpr Tables MakeTables() {
  Tables t{};
  // S-box: multiplicative inverse in GF(2^8) (through powers of the
  // generator 3) followed by the affine map.
  std::uint8_t exp[256] = {};
  std::uint8_t log[256] = {};
  std::uint8_t p = 1;
  for (int i = 0; i < 255; ++i) {
    exp[i] = p;
    log[p] = static_cast<std::uint8_t>(i);
    p = Mul(p, 3);
  }
  for (int x = 0; x < 256; ++x) {
    // Zero has no inverse and stays 0. The modulo matters for x = 1: its log is 0, and index 255
    // of exp is never filled, while index 0 holds the right answer 1.
    const std::uint8_t inv = x == 0 ? 0 : exp[(255 - log[x]) % 255];
    std::uint8_t s = inv;
    std::uint8_t r = inv;
    for (int k = 0; k < 4; ++k) {
      r = static_cast<std::uint8_t>((r << 1) | (r >> 7));
      s ^= r;
    }
    s ^= 0x63;
    t.sbox[x] = s;
    t.inv_sbox[s] = static_cast<std::uint8_t>(x);
  }
  for (int x = 0; x < 256; ++x) {
    const std::uint8_t s = t.sbox[x];
    const std::uint32_t e = std::uint32_t{Mul(s, 2)} << 24 | std::uint32_t{s} << 16 |
                            std::uint32_t{s} << 8 | Mul(s, 3);
    const std::uint8_t v = t.inv_sbox[x];
    const std::uint32_t d = std::uint32_t{Mul(v, 14)} << 24 | std::uint32_t{Mul(v, 9)} << 16 |
                            std::uint32_t{Mul(v, 13)} << 8 | Mul(v, 11);
    for (int k = 0; k < 4; ++k) {
      t.te[k][x] = k == 0 ? e : (e >> (8 * k)) | (e << (32 - 8 * k));
      t.td[k][x] = k == 0 ? d : (d >> (8 * k)) | (d << (32 - 8 * k));
    }
  }
  std::uint8_t rc = 1;
  for (int i = 0; i < 30; ++i) {
    t.rcon[i] = std::uint32_t{rc} << 24;
    rc = XTime(rc);
  }
  return t;
}

constexpr Tables kT = MakeTables();

std::uint32_t SubWord(std::uint32_t w) {
  return std::uint32_t{kT.sbox[w >> 24]} << 24 | std::uint32_t{kT.sbox[(w >> 16) & 0xFF]} << 16 |
         std::uint32_t{kT.sbox[(w >> 8) & 0xFF]} << 8 | kT.sbox[w & 0xFF];
}

// InvMixColumns of one column word.
std::uint32_t InvMix(std::uint32_t w) {
  // td undoes the S-box before mixing, so looking up sbox[x] cancels that step and leaves the
  // mixing alone.
  return kT.td[0][kT.sbox[w >> 24]] ^ kT.td[1][kT.sbox[(w >> 16) & 0xFF]] ^
         kT.td[2][kT.sbox[(w >> 8) & 0xFF]] ^ kT.td[3][kT.sbox[w & 0xFF]];
}

// One block with NB columns: the forward cipher, or the equivalent inverse
// cipher with the decryption round keys. Row r of output column c comes from
// column c + shift[r] (forward) or c - shift[r] (inverse).
template <int NB, bool kForward>
void Cipher(const std::uint32_t* rk, int rounds, const std::uint8_t* in, std::uint8_t* out) {
  constexpr int kS1 = 1, kS2 = NB == 8 ? 3 : 2, kS3 = NB == 8 ? 4 : 3;
  // The inverse shifts are taken as NB minus the forward ones to keep the index non-negative: with
  // NB 4, row 1 reads column c + 3, which is c - 1 modulo 4.
  constexpr int s1 = kForward ? kS1 : NB - kS1;
  constexpr int s2 = kForward ? kS2 : NB - kS2;
  constexpr int s3 = kForward ? kS3 : NB - kS3;
  const auto& t = kForward ? kT.te : kT.td;
  const std::uint8_t* box = kForward ? kT.sbox : kT.inv_sbox;
  std::uint32_t a[NB], b[NB];
  // The whole block is read into a before anything is written, so in and out may be the same
  // buffer.
  for (int c = 0; c < NB; ++c) a[c] = LoadBE32(in + 4 * c) ^ rk[c];
  for (int r = 1; r < rounds; ++r) {
    rk += NB;
#pragma GCC unroll 8
    for (int c = 0; c < NB; ++c)
      b[c] = t[0][a[c] >> 24] ^ t[1][(a[(c + s1) % NB] >> 16) & 0xFF] ^
             t[2][(a[(c + s2) % NB] >> 8) & 0xFF] ^ t[3][a[(c + s3) % NB] & 0xFF] ^ rk[c];
#pragma GCC unroll 8
    for (int c = 0; c < NB; ++c) a[c] = b[c];
  }
  rk += NB;
  for (int c = 0; c < NB; ++c) {
    const std::uint32_t w = std::uint32_t{box[a[c] >> 24]} << 24 |
                            std::uint32_t{box[(a[(c + s1) % NB] >> 16) & 0xFF]} << 16 |
                            std::uint32_t{box[(a[(c + s2) % NB] >> 8) & 0xFF]} << 8 |
                            box[a[(c + s3) % NB] & 0xFF];
    StoreBE32(w ^ rk[c], out + 4 * c);
  }
}

}  // namespace

void Crypto_Rijndael::SetKey(const std::uint8_t* key, int len, const std::uint8_t* initial_chain,
                             int key_size, int block_size, int mode, int padding) {
  CheckKeyData(key, len);
  if (key_size != 16 && key_size != 24 && key_size != 32)
    throw std::runtime_error(kErrIllegalKeyLength);
  if (block_size != 16 && block_size != 24 && block_size != 32)
    throw std::runtime_error(kErrIllegalBlockSize);
  CheckModeAndPadding(mode, padding);

  mode_ = mode;
  padding_ = padding;
  key_size_ = key_size;
  block_size_ = block_size;
  key_ = StretchKey(key, len, key_size);
  SetChain(initial_chain);

  const int nk = key_size / 4;
  nb_ = block_size / 4;
  // The longer of key and block decides: 16 and 16 bytes give 10 rounds, 32 bytes in either give
  // 14, which fills the key arrays when the block has 8 columns.
  rounds_ = (nk > nb_ ? nk : nb_) + 6;

  const int total = nb_ * (rounds_ + 1);
  std::uint32_t* w = enc_keys_;
  for (int i = 0; i < nk; ++i) w[i] = LoadBE32(&key_[4 * i]);
  // For nk = 4, w[4] is w[0] ^ SubWord(w[3] rotated left one byte) ^ rcon[0], while w[5] is just
  // w[1] ^ w[4]. Keys of 32 bytes get an extra SubWord in the middle of each group of eight.
  for (int i = nk; i < total; ++i) {
    std::uint32_t tmp = w[i - 1];
    if (i % nk == 0)
      tmp = SubWord((tmp << 8) | (tmp >> 24)) ^ kT.rcon[i / nk - 1];
    else if (nk > 6 && i % nk == 4)
      tmp = SubWord(tmp);
    w[i] = w[i - nk] ^ tmp;
  }
  // Equivalent inverse cipher: round keys in reverse order, the inner ones
  // passed through InvMixColumns.
  for (int r = 0; r <= rounds_; ++r)
    for (int c = 0; c < nb_; ++c) {
      const std::uint32_t k = enc_keys_[(rounds_ - r) * nb_ + c];
      // Decryption adds the round key after the inverse mixing, so inner keys need that mixing
      // too; the first and last additions have no mixing before them. With 10 rounds, decryption
      // round 1 takes encryption key 9.
      dec_keys_[r * nb_ + c] = (r == 0 || r == rounds_) ? k : InvMix(k);
    }
  keyed_ = true;
}

void Crypto_Rijndael::ComputeSignature(std::uint8_t signature[32]) const {
  RequireKeyed();
  SignText("Crypto_Rijndael", key_,
           Decimals({block_size_, key_size_, mode_, padding_}),
           signature);
}

void Crypto_Rijndael::EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
  switch (nb_) {
    case 4: return Cipher<4, true>(enc_keys_, rounds_, in, out);
    case 6: return Cipher<6, true>(enc_keys_, rounds_, in, out);
    default: return Cipher<8, true>(enc_keys_, rounds_, in, out);
  }
}

void Crypto_Rijndael::DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
  switch (nb_) {
    case 4: return Cipher<4, false>(dec_keys_, rounds_, in, out);
    case 6: return Cipher<6, false>(dec_keys_, rounds_, in, out);
    default: return Cipher<8, false>(dec_keys_, rounds_, in, out);
  }
}

}  // namespace qmz_crypto
