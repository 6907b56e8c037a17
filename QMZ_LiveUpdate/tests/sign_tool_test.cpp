// The publisher's tool, run as a program: keys, hashes, signatures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "config.h"
#include "plat/file.h"
#include "plat/path.h"
#include "signature.h"

namespace {

using namespace QMZ::LiveUpdate;

// The status stays -1 when the shell could not be started or the command was ended by a signal.
// The tests expect only 0, 1 or 2, so a crash cannot pass for a refusal.
struct Outcome {
  int status = -1;
  std::string output;
};

// The arguments go through the shell unquoted, so paths given here must hold no spaces or shell
// characters. Standard error is merged into the output because the tool prints its failures there
// and the tests search for them.
Outcome Tool(const std::string& args) {
  Outcome o;
  FILE* p = ::popen((std::string(QMZ_UPDATE_SIGN_TOOL) + " " + args + " 2>&1").c_str(), "r");
  if (!p) return o;
  std::array<char, 512> buf;
  while (std::fgets(buf.data(), buf.size(), p)) o.output += buf.data();
  // The pipe is read to its end first; pclose then waits for the command and gives a wait status,
  // from which the exit code still has to be taken.
  const int st = ::pclose(p);
  o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return o;
}

class UpdateSign : public testing::Test {
 protected:
  void SetUp() override {
    // Each test works in a folder of its own, so the fixed names key.pem and update.lst cannot
    // clash between tests.
    auto dir = plat::UniqueTempFolder("lusign");
    ASSERT_TRUE(dir);
    dir_ = *dir;
    ASSERT_TRUE(plat::CreateFolders(Path("files")));
  }
  void TearDown() override { (void)plat::DeleteFolderTree(dir_); }
  std::string Path(const std::string& name) const { return plat::Join(dir_, name); }
  std::string dir_;
};

TEST_F(UpdateSign, MakesAKeyPairAndNeverReplacesAPrivateKey) {
  Outcome o = Tool("keygen " + Path("key.pem") + " " + Path("key.pub"));
  ASSERT_EQ(o.status, 0) << o.output;
  struct stat st {};
  ASSERT_EQ(::stat(Path("key.pem").c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions: read and write for the owner,
  // nothing for group and others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto priv = plat::ReadFile(Path("key.pem"));
  auto pub = plat::ReadFile(Path("key.pub"));
  ASSERT_TRUE(priv && pub);
  // The public half can be computed from the private key, so equality shows that the two files
  // belong together.
  auto derived = PublicKeyOf(*priv);
  ASSERT_TRUE(derived);
  EXPECT_EQ(*derived, *pub);

  // The tool opens the private key with O_EXCL and writes the public key only afterwards, so an
  // existing key.pem ends the run before other.pub is made.
  o = Tool("keygen " + Path("key.pem") + " " + Path("other.pub"));
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.output.find("cannot create"), std::string::npos) << o.output;
  EXPECT_EQ(*plat::ReadFile(Path("key.pem")), *priv);
  EXPECT_FALSE(plat::FileExists(Path("other.pub")));
  // One path too few makes argc 3 instead of 4, which is wrong use and not a failed operation.
  EXPECT_EQ(Tool("keygen only-one").status, 2);
}

TEST_F(UpdateSign, HashesItemsAndKeepsEveryOtherLine) {
  ASSERT_TRUE(plat::WriteFileAtomic(Path("files/a.bin"), "alpha"));
  ASSERT_TRUE(plat::WriteFileAtomic(Path("files/b.bin"), std::string(3000, 'b')));
  // Item A already has both lines, so its stale values are replaced in place; item B has neither,
  // so they are appended to its block. The CRLF endings must survive both ways.
  const std::string list =
      "// the publisher's list\r\n"
      "[GENERAL]\r\nVERSION = 1.0.0.2\r\n\r\n"
      "[A] // first\r\nName = A\r\nRealFileName = a.bin\r\nRealFileSize = 1 // stale\r\nSha256 = 00\r\n"
      "TargetFolder = %TARGETDIR%\r\n\r\n"
      "[B]\r\nName = B\r\nRealFileName = b.bin\r\nSourceLocation = http://h/b.bin";  // no final line feed
  ASSERT_TRUE(plat::WriteFileAtomic(Path("update.lst"), list));
  Outcome o = Tool("hash " + Path("update.lst") + " " + Path("files"));
  ASSERT_EQ(o.status, 0) << o.output;
  auto text = plat::ReadFile(Path("update.lst"));
  ASSERT_TRUE(text);
  // A find from the end limited to position 0 is a prefix test: it gives 0 only if the text starts
  // with these lines unchanged, comments included.
  EXPECT_EQ(text->rfind("// the publisher's list\r\n[GENERAL]\r\nVERSION = 1.0.0.2\r\n\r\n[A] // first\r\n", 0), 0u)
      << *text;
  EXPECT_NE(text->find("TargetFolder = %TARGETDIR%\r\n"), std::string::npos);
  // This line had no ending; it takes that of the list's first line, or the appended RealFileSize
  // would run into it.
  EXPECT_NE(text->find("SourceLocation = http://h/b.bin\r\n"), std::string::npos);

  QMZ_LiveUpdateList parsed;
  ASSERT_EQ(QMZ_LiveUpdateConfig::ReadText(*text, &parsed), S_OK);
  ASSERT_EQ(parsed.Items().size(), 2u) << "the last block is closed now";
  // "alpha" has 5 bytes, which replaces the stale 1 along with the comment behind it.
  EXPECT_EQ(parsed.Items()[0].m_nRealFileSize, 5u);
  EXPECT_EQ(parsed.Items()[0].m_sSha256, Sha256Hex("alpha"));
  EXPECT_EQ(parsed.Items()[1].m_nRealFileSize, 3000u);
  EXPECT_EQ(parsed.Items()[1].m_sSha256, Sha256Hex(std::string(3000, 'b')));

  // A missing file stops the tool and leaves the list alone.
  ASSERT_TRUE(plat::DeleteFile(Path("files/b.bin")));
  // Item A is hashed without trouble before b.bin is missed. The list is written only after the
  // last block, so no half-updated list can appear.
  o = Tool("hash " + Path("update.lst") + " " + Path("files"));
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.output.find("b.bin"), std::string::npos) << o.output;
  EXPECT_EQ(*plat::ReadFile(Path("update.lst")), *text);
}

TEST_F(UpdateSign, SignsOnlyWholeListsAndVerifies) {
  ASSERT_EQ(Tool("keygen " + Path("key.pem") + " " + Path("key.pub")).status, 0);
  ASSERT_EQ(Tool("keygen " + Path("other.pem") + " " + Path("other.pub")).status, 0);
  ASSERT_TRUE(plat::WriteFileAtomic(Path("files/a.bin"), "alpha"));
  const std::string item = "[A]\nName = A\nRealFileName = a.bin\n\n";

  // The block is well formed and closed, so the missing VERSION alone is the reason for the
  // refusal.
  ASSERT_TRUE(plat::WriteFileAtomic(Path("no_version.lst"), "[GENERAL]\nDATE = x\n\n"));
  Outcome o = Tool("sign " + Path("no_version.lst") + " " + Path("key.pem"));
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.output.find("VERSION"), std::string::npos) << o.output;

  ASSERT_TRUE(plat::WriteFileAtomic(Path("update.lst"), "[GENERAL]\nVERSION = 2.0\n\n" + item));
  // The item has neither Sha256 nor RealFileSize yet; the message names the step to run first, and
  // no .sig file may be left behind.
  o = Tool("sign " + Path("update.lst") + " " + Path("key.pem"));
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.output.find("hash"), std::string::npos) << o.output;
  EXPECT_FALSE(plat::FileExists(Path("update.lst.sig")));

  ASSERT_EQ(Tool("hash " + Path("update.lst") + " " + Path("files")).status, 0);
  o = Tool("sign " + Path("update.lst") + " " + Path("key.pem"));
  ASSERT_EQ(o.status, 0) << o.output;
  EXPECT_EQ(plat::FileSize(Path("update.lst.sig")).value(), kSignatureSize);
  // A second implementation checks the .sig file as it lies on disk, which shows that it holds a
  // plain signature of the list's bytes. The test needs openssl on the PATH.
  EXPECT_EQ(std::system(("openssl pkeyutl -verify -rawin -pubin -inkey " + Path("key.pub") + " -in " +
                         Path("update.lst") + " -sigfile " + Path("update.lst.sig") + " >/dev/null 2>&1")
                            .c_str()),
            0);

  EXPECT_EQ(Tool("verify " + Path("update.lst") + " " + Path("key.pub")).status, 0);
  // The other key is a valid one, so the refusal comes from the signature check and not from
  // reading the key.
  o = Tool("verify " + Path("update.lst") + " " + Path("other.pub"));
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.output.find("does not match"), std::string::npos) << o.output;
  auto text = plat::ReadFile(Path("update.lst"));
  // An extra line feed adds no item or value, but the signature covers the exact bytes, so the old
  // .sig no longer fits.
  ASSERT_TRUE(plat::WriteFileAtomic(Path("update.lst"), *text + "\n"));
  EXPECT_EQ(Tool("verify " + Path("update.lst") + " " + Path("key.pub")).status, 1) << "one byte more";
}

}  // namespace
