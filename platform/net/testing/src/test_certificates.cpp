// Certificates for TLS tests, made with Debian's openssl command line.
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "plat/file.h"
#include "plat/loopback_server.h"
#include "plat/path.h"

// Makes two certificate authorities and three server certificates in a folder by running the
// openssl program, and hands back the paths a TLS test needs. Both authorities come first, because
// signing a leaf reads the .pem and .key that its authority left in the folder. Run turns a failed
// start, a non-zero exit or a death by signal into an error Status, which ends the sequence at
// that step.
extern char** environ;

namespace plat::net::testing {

namespace {

Status Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return MakeError(ERROR_FILE_NOT_FOUND, "cannot run openssl");
  int status = 0;
  // A signal can end waitpid before the child does, so EINTR waits again and status is read after
  // the exit.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string line;
    for (const std::string& a : args) line += a + " ";
    return MakeError(ERROR_INVALID_DATA, "openssl failed: " + line);
  }
  return {};
}

// With -nodes the key has no passphrase, so signing with it later never stops at a prompt.
Status MakeCa(const std::string& dir, const std::string& name, const std::string& cn) {
  return Run({"openssl", "req", "-x509", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
              "-nodes", "-keyout", Join(dir, name + ".key"), "-out", Join(dir, name + ".pem"), "-days", "3",
              "-subj", "/CN=" + cn, "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
              "keyUsage=critical,keyCertSign,cRLSign"});
}

Status MakeLeaf(const std::string& dir, const std::string& name, const std::string& ca, const std::string& cn,
                const std::string& san, int serial) {
  const std::string ext = Join(dir, name + ".ext");
  PLAT_TRY(WriteFileAtomic(ext, "subjectAltName=" + san +
                                    "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n"
                                    "extendedKeyUsage=serverAuth\n"));
  PLAT_TRY(Run({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", Join(dir, name + ".key"), "-out", Join(dir, name + ".csr"), "-subj", "/CN=" + cn}));
  return Run({"openssl", "x509", "-req", "-in", Join(dir, name + ".csr"), "-CA", Join(dir, ca + ".pem"), "-CAkey",
              Join(dir, ca + ".key"), "-set_serial", std::to_string(serial), "-out", Join(dir, name + ".pem"),
              "-days", "3", "-extfile", ext});
}

}  // namespace

Result<TestCertificates> MakeTestCertificates(const std::string& folder) {
  PLAT_TRY(CreateFolders(folder));
  PLAT_TRY(MakeCa(folder, "ca", "QMZ Test CA"));
  PLAT_TRY(MakeCa(folder, "other-ca", "Untrusted Test CA"));
  PLAT_TRY(MakeLeaf(folder, "server", "ca", "127.0.0.1", "IP:127.0.0.1,DNS:localhost", 1001));
  PLAT_TRY(MakeLeaf(folder, "wrong-host", "ca", "other.invalid", "DNS:other.invalid", 1002));
  // Carries the same names as the server certificate, so a refusal must come from its issuer. The
  // wrong-host one is the reverse: the right issuer, another name.
  PLAT_TRY(MakeLeaf(folder, "untrusted", "other-ca", "127.0.0.1", "IP:127.0.0.1,DNS:localhost", 1003));
  TestCertificates c;
  c.ca_file = Join(folder, "ca.pem");
  c.cert_file = Join(folder, "server.pem");
  c.key_file = Join(folder, "server.key");
  c.wrong_host_cert = Join(folder, "wrong-host.pem");
  c.wrong_host_key = Join(folder, "wrong-host.key");
  c.untrusted_cert = Join(folder, "untrusted.pem");
  c.untrusted_key = Join(folder, "untrusted.key");
  return c;
}

}  // namespace plat::net::testing
