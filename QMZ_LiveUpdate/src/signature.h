// Ed25519 signatures and SHA-256 digests of the update lists and files,
// through OpenSSL's libcrypto. Shared by the live-update program (which only
// verifies) and the signing tool.
//
// Formats (what reaches disk and the wire):
//   public key   PEM "PUBLIC KEY" (SubjectPublicKeyInfo) of an Ed25519 key
//   private key  PEM "PRIVATE KEY" (PKCS #8) of an Ed25519 key
//   signature    the 64 raw bytes of the Ed25519 signature over the list's
//                exact bytes, in "<list>.sig"
// These are the forms `openssl pkeyutl -sign -rawin` reads and writes.
// Stateless; any thread.
#pragma once
#include <string>
#include <string_view>

#include "plat/result.h"

namespace QMZ::LiveUpdate {

// The public key's file; it ships in the program folder and is read from
// nowhere else.
constexpr char kPublicKeyFileName[] = "QMZ_LiveUpdate.pub";
constexpr std::size_t kSignatureSize = 64;
// The most bytes a signature file may have (it must have exactly 64).
constexpr std::size_t kMaxSignatureFile = 1024;

// 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view data);
// The same of a file's contents, read in blocks.
plat::Result<std::string> FileSha256Hex(const std::string& path);

// 0 when signature is public_key_pem's Ed25519 signature of data. Errors
// (ERROR_INVALID_DATA) say whether the key or the signature is at fault.
plat::Status VerifySignature(std::string_view public_key_pem, std::string_view data, std::string_view signature);

// A fresh key pair as PEM texts.
plat::Status GenerateKeyPair(std::string* private_pem, std::string* public_pem);
// The 64-byte signature of data.
plat::Result<std::string> SignData(std::string_view private_pem, std::string_view data);
// The public key of a private key, as PEM.
plat::Result<std::string> PublicKeyOf(std::string_view private_pem);

}  // namespace QMZ::LiveUpdate
