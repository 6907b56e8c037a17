// Signatures and digests against the openssl command line: what it signs we
// verify, what we sign it verifies, and nothing else passes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "plat/file.h"
#include "plat/path.h"
#include "signature.h"

namespace {

using namespace QMZ::LiveUpdate;

class LiveUpdateSignature : public testing::Test {
 protected:
  void SetUp() override {
    auto dir = plat::UniqueTempFolder("lusig");
    ASSERT_TRUE(dir);
    dir_ = *dir;
  }
  void TearDown() override { (void)plat::DeleteFolderTree(dir_); }
  std::string Path(const char* name) const { return plat::Join(dir_, name); }
  // The result is the raw wait status of the shell, not an exit code, so compare it only with 0. A
  // missing openssl also gives a nonzero value.
  static int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }
  std::string dir_;
};

TEST_F(LiveUpdateSignature, AgreesWithTheOpensslCommandLine) {
  const std::string data = "[GENERAL]\nVERSION = 1.0\n\n[A]\nName = A\n\n";
  ASSERT_TRUE(plat::WriteFileAtomic(Path("list"), data));

  // openssl signs with its key, we verify.
  ASSERT_EQ(Run("openssl genpkey -algorithm ed25519 -out " + Path("ossl.key")), 0);
  ASSERT_EQ(Run("openssl pkey -in " + Path("ossl.key") + " -pubout -out " + Path("ossl.pub")), 0);
  // With -rawin openssl takes the file as the message itself and not as a ready digest, so its
  // signature covers the same bytes as the data held in memory.
  ASSERT_EQ(Run("openssl pkeyutl -sign -rawin -inkey " + Path("ossl.key") + " -in " + Path("list") + " -out " +
                Path("list.sig")),
            0);
  auto pub = plat::ReadFile(Path("ossl.pub"));
  auto sig = plat::ReadFile(Path("list.sig"));
  ASSERT_TRUE(pub && sig);
  EXPECT_TRUE(VerifySignature(*pub, data, *sig));

  // We sign with our key, openssl verifies.
  std::string priv, mine;
  ASSERT_TRUE(GenerateKeyPair(&priv, &mine));
  ASSERT_TRUE(plat::WriteFileAtomic(Path("mine.pub"), mine));
  auto ours = SignData(priv, data);
  ASSERT_TRUE(ours);
  ASSERT_TRUE(plat::WriteFileAtomic(Path("ours.sig"), *ours));
  // The reverse direction also shows that openssl can read the PEM text GenerateKeyPair makes.
  EXPECT_EQ(Run("openssl pkeyutl -verify -rawin -pubin -inkey " + Path("mine.pub") + " -in " + Path("list") +
                " -sigfile " + Path("ours.sig")),
            0);
  auto derived = PublicKeyOf(priv);
  ASSERT_TRUE(derived);
  EXPECT_EQ(*derived, mine);

  // The digest matches sha256sum.
  ASSERT_EQ(std::system(("sha256sum " + Path("list") + " > " + Path("sum")).c_str()), 0);
  auto sum = plat::ReadFile(Path("sum"));
  ASSERT_TRUE(sum);
  // sha256sum prints 64 lower-case hex digits and then the file name, so only the first 64
  // characters count, and Sha256Hex has to use lower case too.
  EXPECT_EQ(sum->substr(0, 64), Sha256Hex(data));
  // Hashing the file and hashing the text in memory must agree, as a list or item may be checked
  // either way.
  auto file_sum = FileSha256Hex(Path("list"));
  ASSERT_TRUE(file_sum);
  EXPECT_EQ(*file_sum, Sha256Hex(data));
}

TEST_F(LiveUpdateSignature, RefusesEveryOtherKeyDataAndSignature) {
  std::string priv, pub, other_priv, other_pub;
  ASSERT_TRUE(GenerateKeyPair(&priv, &pub));
  ASSERT_TRUE(GenerateKeyPair(&other_priv, &other_pub));
  const std::string data = "VERSION = 1.0\n";
  auto sig = SignData(priv, data);
  ASSERT_TRUE(sig);
  // The untouched key, data and signature pass first, so each refusal below is due to the part
  // that its case changes.
  ASSERT_TRUE(VerifySignature(pub, data, *sig));

  std::string flipped = *sig;
  // One bit changes and the length stays the same, so this case gets past the length check to the
  // real comparison.
  flipped[10] ^= 1;
  // An RSA key is no Ed25519 key.
  ASSERT_EQ(Run("openssl genpkey -algorithm rsa -pkeyopt rsa_keygen_bits:1024 -out " + Path("rsa.key")), 0);
  ASSERT_EQ(Run("openssl pkey -in " + Path("rsa.key") + " -pubout -out " + Path("rsa.pub")), 0);
  auto rsa = plat::ReadFile(Path("rsa.pub"));
  ASSERT_TRUE(rsa);

  // The reason is part of the expected message. Without it a case could pass by failing at the
  // wrong check, such as a short signature reported as a mismatch.
  struct Case {
    const char* what;
    std::string key, data, sig;
    const char* reason;
  } cases[] = {
      {"other key", other_pub, data, *sig, "does not match"},
      {"changed data", pub, data + " ", *sig, "does not match"},
      {"changed signature", pub, data, flipped, "does not match"},
      {"short signature", pub, data, sig->substr(0, 63), "63 bytes"},
      {"empty signature", pub, data, "", "0 bytes"},
      {"no key", "", data, *sig, "not a PEM public key"},
      {"garbage key", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n", data, *sig,
       "not a PEM public key"},
      {"rsa key", *rsa, data, *sig, "not an Ed25519 key"},
      {"private key given", priv, data, *sig, "not a PEM public key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = VerifySignature(c.key, c.data, c.sig);
    // This has to stop the test on success, because the next line reads the error, which exists
    // only after a refusal.
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find(c.reason), std::string::npos) << r.error().message;
  }
  // The public key is valid PEM, but it lacks the secret half that signing needs.
  EXPECT_FALSE(SignData(pub, data)) << "a public key cannot sign";
}

}  // namespace
