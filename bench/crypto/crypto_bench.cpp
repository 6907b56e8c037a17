// Our AES-128 (ECB, as the string forms use it) and SHA-256 against OpenSSL's
// libcrypto on the same buffers. Compare the bytes_per_second columns of each
// pair (Ours/Reference).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

#include "core/rijndael.h"
#include "core/sha256.h"
#include "core/xor256.h"

namespace {

using qmz_crypto::Bytes;

// Runs each cipher or hash over a repeatable buffer whose size is the benchmark's argument, and
// reports that size times the iteration count as bytes processed. Key setup and buffers come
// before the timed loop, so the loop holds only the encryption or digest calls. Both sides of a
// pair get the same bytes and, for AES, the same key. The fill is i * 37 + 11 cut to 8 bits: byte
// 6 is 233, byte 7 is 270 - 256 = 14.
Bytes Data(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return b;
}

const std::uint8_t kKey[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

void Aes128Ours(benchmark::State& state) {
  const Bytes in = Data(static_cast<std::size_t>(state.range(0)));
  Bytes out(in.size());
  qmz_crypto::Crypto_Rijndael aes;
  aes.SetKey(kKey, 16, nullptr, 16, 16, 0, 0);
  for (auto _ : state) {
    aes.EncryptBlocks(in.data(), out.data(), in.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void Aes128Reference(benchmark::State& state) {
  const Bytes in = Data(static_cast<std::size_t>(state.range(0)));
  // EVP_EncryptUpdate may in general write up to a block less one byte more than it is given,
  // hence the 16 spare bytes.
  Bytes out(in.size() + 16);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, kKey, nullptr);
  // Without padding the input must be whole 16-byte blocks. The sizes used, 64 and 4096, are 4 and
  // 256 blocks, so each update writes all its output and no final call is needed.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  for (auto _ : state) {
    int n = 0;
    EVP_EncryptUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size()));
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void Sha256Ours(benchmark::State& state) {
  const Bytes in = Data(static_cast<std::size_t>(state.range(0)));
  std::uint8_t digest[32];
  // One object serves all iterations, so a round hashes just its own buffer only if FinalDigest
  // leaves the object ready for a new message.
  qmz_crypto::CCrypto_SHA sha;
  for (auto _ : state) {
    sha.AddData(in.data(), static_cast<int>(in.size()));
    sha.FinalDigest(digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void Sha256Reference(benchmark::State& state) {
  const Bytes in = Data(static_cast<std::size_t>(state.range(0)));
  std::uint8_t digest[32];
  unsigned len = 0;
  for (auto _ : state) {
    // The one-shot call sets up, feeds and finishes a digest each time, so the reference's setup
    // cost is inside the timing.
    EVP_Digest(in.data(), in.size(), digest, &len, EVP_sha256(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// No reference exists for the service's own cipher; shown for scale.
void XOR256BlockOurs(benchmark::State& state) {
  const Bytes in = Data(static_cast<std::size_t>(state.range(0)));
  Bytes out(in.size());
  qmz_crypto::Crypto_XOR256Block x;
  x.SetKey(kKey, 16, nullptr, 16, 4, 4, 0, 0);
  for (auto _ : state) {
    x.EncryptBlocks(in.data(), out.data(), in.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(Aes128Ours)->Arg(64)->Arg(4096);
BENCHMARK(Aes128Reference)->Arg(64)->Arg(4096);
BENCHMARK(Sha256Ours)->Arg(64)->Arg(4096);
BENCHMARK(Sha256Reference)->Arg(64)->Arg(4096);
BENCHMARK(XOR256BlockOurs)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
