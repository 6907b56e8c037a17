/*
 * Turns texts into hexadecimal ciphertext and back with a cipher chosen by number. SelectMethod
 * obtains a keyed cipher from MakeMethod and owns it; EncryptText and DecryptText restart its
 * chain, run it over a whole buffer and convert with ToHex or FromHex. Cipher exceptions leave
 * SelectMethod but become a false result in the two text methods. SimpleEncrypt and SimpleDecrypt
 * need no object and apply only an exclusive-or.
 */
#include "core/string_cipher.h"

#include <cstring>

#include "core/blowfish.h"
#include "core/rijndael.h"
#include "core/xor256.h"
#include "core/xtea.h"

namespace qmz_crypto {
namespace {

// Initial chain blocks of the chained modes. The string forms use no
// chaining, so no ciphertext depends on them; they only enter the cipher
// state and must stay fixed.
constexpr std::uint8_t kChainRijndael[16] = {0x51, 0x4D, 0x5A, 0x5F, 0x43, 0x72, 0x79, 0x70,
                                             0x74, 0x6F, 0x5F, 0x49, 0x56, 0x5F, 0x30, 0x30};
constexpr std::uint8_t kChainBlowFish[8] = {0, 0, 0, 0, 0, 0, 0, 0};
constexpr std::uint8_t kChainTEA[8] = {0x54, 0x45, 0x41, 0x5F, 0x49, 0x56, 0x5F, 0x32};
constexpr std::uint8_t kChainXOR256[16] = {0x58, 0x4F, 0x52, 0x32, 0x35, 0x36, 0x5F, 0x42,
                                           0x6C, 0x6F, 0x63, 0x6B, 0x5F, 0x49, 0x56, 0x33};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::unique_ptr<Crypto_Method> MakeMethod(int number, std::string_view key, int mode, int padding) {
  // Every stretched key byte is taken from the key text itself: byte i is
  // key[i mod length], also where the text is longer than the key size.
  const auto* data = reinterpret_cast<const std::uint8_t*>(key.data());
  const int len = static_cast<int>(key.size());
  static const std::uint8_t kNone = 0;
  // An empty key may come with a null data pointer; the cipher then gets a valid address with
  // length 0.
  const std::uint8_t* k = data != nullptr ? data : &kNone;
  switch (number) {
    case kMethodRijndael: {
      auto m = std::make_unique<Crypto_Rijndael>();
      m->SetKey(k, len, kChainRijndael, 16, 16, mode, padding);
      return m;
    }
    case kMethodBlowFish: {
      auto m = std::make_unique<Crypto_BlowFish>();
      m->SetKey(k, len, kChainBlowFish, mode, padding);
      return m;
    }
    case kMethodTEA: {
      auto m = std::make_unique<Crypto_TEA>();
      m->SetKey(k, len, kChainTEA, mode, padding);
      return m;
    }
    case kMethodXOR256Block: {
      auto m = std::make_unique<Crypto_XOR256Block>();
      // Blocks of 16 bytes, 4 external and 4 internal rounds: each of the two tables gets 16 * 4 *
      // 4 = 256 entries.
      m->SetKey(k, len, kChainXOR256, 16, 4, 4, mode, padding);
      return m;
    }
    case kMethodXOR256Stream: {
      auto m = std::make_unique<Crypto_XOR256Stream>();
      m->SetKey(k, len, 4);
      return m;
    }
    default:
      return nullptr;
  }
}

bool Crypto_StringCipher::SelectMethod(int number, std::string_view key, int mode, int padding) {
  method_.reset();
  method_ = MakeMethod(number, key, mode, padding);
  return method_ != nullptr;
}

bool Crypto_StringCipher::EncryptText(std::string_view text, std::string* hex) {
  if (!method_) return false;
  if (text.empty()) text = kEmptyTextMarker;
  try {
    const int b = method_->GetBlockSize();
    std::size_t len = text.size();
    // Rounds up to whole blocks: 13 bytes with b = 8 become 16, while 16 stay 16. The stream
    // cipher sets its block size to -1, so its text keeps its length.
    if (b > 0 && len % static_cast<std::size_t>(b) != 0) len += b - len % static_cast<std::size_t>(b);
    Bytes buffer(len, 0);
    std::memcpy(buffer.data(), text.data(), text.size());
    // Every text starts from the initial state; otherwise the stream cipher would go on from the
    // previous text's carry and generator position, and decryption would not match.
    method_->RestartChain();
    if (b > 0) method_->PadBuffer(buffer.data(), static_cast<int>(text.size()));
    Bytes out(len);
    method_->EncryptBlocks(buffer.data(), out.data(), len);
    *hex = ToHex(out.data(), out.size());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool Crypto_StringCipher::DecryptText(std::string_view hex, std::string* text) {
  if (!method_ || hex.empty()) return false;
  Bytes in;
  if (!FromHex(hex, &in)) return false;
  try {
    Bytes out(in.size());
    method_->RestartChain();
    method_->DecryptBlocks(in.data(), out.data(), in.size());
    // Zero padding is cut off here: a 13-byte text padded to 16 gives n = 13. A text that filled
    // its blocks has no padding, and the scan stops at the end of out.
    std::size_t n = 0;
    while (n < out.size() && out[n] != 0) ++n;
    text->assign(reinterpret_cast<const char*>(out.data()), n);
    if (*text == kEmptyTextMarker) text->clear();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string ToHex(const std::uint8_t* data, std::size_t n) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s(2 * n, '0');
  for (std::size_t i = 0; i < n; ++i) {
    s[2 * i] = kDigits[data[i] >> 4];
    s[2 * i + 1] = kDigits[data[i] & 0x0F];
  }
  return s;
}

bool FromHex(std::string_view hex, Bytes* out) {
  out->clear();
  out->reserve(hex.size() / 2);
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int hi = HexDigit(hex[i]);
    const int lo = HexDigit(hex[i + 1]);
    // After a bad pair out still holds the bytes decoded before it.
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return true;
}

std::string SimpleEncrypt(std::string_view text, std::string_view key) {
  std::string bytes(text);
  // The key repeats over the text; 'A' (0x41) with key byte 'k' (0x6B) gives 0x2A, written as 2A.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= key[i % key.size()];
  return ToHex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

bool SimpleDecrypt(std::string_view hex, std::string_view key, std::string* text) {
  Bytes bytes;
  if (!FromHex(hex, &bytes)) return false;
  // text is changed only once all of hex has been decoded.
  text->resize(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i)
    (*text)[i] = static_cast<char>(bytes[i] ^ static_cast<std::uint8_t>(key[i % key.size()]));
  return true;
}

}  // namespace qmz_crypto
