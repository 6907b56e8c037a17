/*
 * Turns data into SHA-256 hex text and makes, checks and converts Ed25519 keys and signatures with
 * libcrypto. A key arrives as PEM text and becomes an owned EVP_PKEY through one of two readers,
 * which turn away oversized, unparsable or non-Ed25519 input before a signing or verifying context
 * sees it. OpenSSL objects sit in unique_ptr wrappers, so an early error return releases them,
 * while the file hash closes its descriptor by hand on each way out.
 */
#include "signature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

namespace QMZ::LiveUpdate {

namespace {

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Bio = std::unique_ptr<BIO, BioFree>;
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// The BIO reads straight from text's memory without copying it, so that memory must stay alive as
// long as the BIO. The cast to int relies on the callers capping the size first.
Bio MemoryBio(std::string_view text) { return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size()))); }

// Copies the bytes out, because BIO_get_mem_data only lends a pointer into the BIO's own buffer,
// which goes away with the BIO.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  return n > 0 ? std::string(data, static_cast<std::size_t>(n)) : std::string();
}

plat::Result<Key> ReadPublicKey(std::string_view pem) {
  // Checked before MemoryBio, so the length always fits its int; exactly 16384 bytes still pass.
  if (pem.size() > 16384) return plat::MakeError(ERROR_INVALID_DATA, "the public key file is too large");
  Bio bio = MemoryBio(pem);
  Key key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!key) return plat::MakeError(ERROR_INVALID_DATA, "the public key is not a PEM public key");
  // A PEM public key may just as well be RSA or EC. Without this test such a key would reach
  // VerifySignature, which assumes the Ed25519 signature size and passes no digest.
  if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
    return plat::MakeError(ERROR_INVALID_DATA, "the public key is not an Ed25519 key");
  return key;
}

plat::Result<Key> ReadPrivateKey(std::string_view pem) {
  if (pem.size() > 16384) return plat::MakeError(ERROR_INVALID_DATA, "the private key file is too large");
  Bio bio = MemoryBio(pem);
  Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!key) return plat::MakeError(ERROR_INVALID_DATA, "the private key is not a PEM private key");
  if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
    return plat::MakeError(ERROR_INVALID_DATA, "the private key is not an Ed25519 key");
  return key;
}

// Writes the high half of each byte first: 0xAF gives 'a' (10) and then 'f' (15), so n bytes
// become 2n characters.
std::string Hex(const unsigned char* digest, unsigned int n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (unsigned int i = 0; i < n; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

}  // namespace

std::string Sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // Failure shows only as an empty string; a real digest is never empty, since even empty data
  // hashes to 64 digits.
  if (EVP_Digest(data.data(), data.size(), digest, &n, EVP_sha256(), nullptr) != 1) return {};
  return Hex(digest, n);
}

// Feeds the file through one digest context block by block, so memory use does not grow with the
// file. An empty file gives the hash of no data, not an error.
plat::Result<std::string> FileSha256Hex(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return plat::MakeError(plat::Win32ErrorFromErrno(errno), "cannot read '" + path + "': " + std::strerror(errno));
  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    ::close(fd);
    return plat::MakeError(ERROR_NOT_ENOUGH_MEMORY, "no SHA-256 context");
  }
  std::vector<char> buf(1 << 20);
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    // A signal can interrupt the read before any data arrives; trying again loses nothing.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved before close, which may overwrite errno and so change the reported reason.
      const int e = errno;
      ::close(fd);
      return plat::MakeError(plat::Win32ErrorFromErrno(e), "cannot read '" + path + "': " + std::strerror(e));
    }
    if (n == 0) break;
    // Only the n bytes just read count; a short read leaves older data in the rest of the buffer.
    EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &n);
  return Hex(digest, n);
}

// Checks run from key to signature length to the signature itself, so the message names the first
// thing that is wrong.
plat::Status VerifySignature(std::string_view public_key_pem, std::string_view data, std::string_view signature) {
  auto key = ReadPublicKey(public_key_pem);
  if (!key) return key.take_error();
  if (signature.size() != kSignatureSize)
    return plat::MakeError(ERROR_INVALID_DATA, "the signature has " + std::to_string(signature.size()) +
                                                   " bytes, an Ed25519 signature has 64");
  MdCtx ctx(EVP_MD_CTX_new());
  // The digest argument stays null because Ed25519 does its own hashing; naming one makes the init
  // fail. For the same reason the data goes in with a single EVP_DigestVerify call rather than in
  // pieces.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key->get()) != 1)
    return plat::MakeError(ERROR_NOT_ENOUGH_MEMORY, "no verification context");
  const int ok = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                  signature.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size());
  // Only 1 means a match. 0 is a mismatch and a negative value another failure, so testing for
  // non-zero would accept errors.
  if (ok != 1) return plat::MakeError(ERROR_INVALID_DATA, "the signature does not match the publisher's key");
  return {};
}

// Both texts are written to memory first and handed over only when both succeeded, so a failure
// leaves the caller's strings untouched. Neither pointer may be null.
plat::Status GenerateKeyPair(std::string* private_pem, std::string* public_pem) {
  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (!key) return plat::MakeError(ERROR_NOT_ENOUGH_MEMORY, "no Ed25519 key could be made");
  Bio priv(BIO_new(BIO_s_mem()));
  Bio pub(BIO_new(BIO_s_mem()));
  // The null cipher and passphrase arguments leave the private key's PEM unencrypted; keeping it
  // secret is up to the caller.
  if (!priv || !pub || PEM_write_bio_PrivateKey(priv.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      PEM_write_bio_PUBKEY(pub.get(), key.get()) != 1)
    return plat::MakeError(ERROR_NOT_ENOUGH_MEMORY, "the key pair could not be written");
  *private_pem = BioText(priv.get());
  *public_pem = BioText(pub.get());
  return {};
}

plat::Result<std::string> SignData(std::string_view private_pem, std::string_view data) {
  auto key = ReadPrivateKey(private_pem);
  if (!key) return key.take_error();
  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key->get()) != 1)
    return plat::MakeError(ERROR_NOT_ENOUGH_MEMORY, "no signing context");
  std::string sig(kSignatureSize, '\0');
  // Goes in as the buffer's capacity and comes back as the length written, which is then checked
  // against kSignatureSize.
  std::size_t n = sig.size();
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &n,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1 ||
      n != kSignatureSize)
    return plat::MakeError(ERROR_INVALID_DATA, "the data could not be signed");
  return sig;
}

// The private key object also holds its public half, so writing it with the PUBKEY writer is
// enough to derive the public key.
plat::Result<std::string> PublicKeyOf(std::string_view private_pem) {
  auto key = ReadPrivateKey(private_pem);
  if (!key) return key.take_error();
  Bio pub(BIO_new(BIO_s_mem()));
  if (!pub || PEM_write_bio_PUBKEY(pub.get(), key->get()) != 1)
    return plat::MakeError(ERROR_NOT_ENOUGH_MEMORY, "the public key could not be written");
  return BioText(pub.get());
}

}  // namespace QMZ::LiveUpdate
