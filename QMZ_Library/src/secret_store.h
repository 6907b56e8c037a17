// Where the settings keep secrets (the login password): the desktop's secret
// service through libsecret when one answers, otherwise a file readable only
// by the user under ConfigFolder()/secrets (the folder mode 0700, the file
// 0600). Secrets are never logged.
//
// QMZ_SECRET_STORE chooses: "file" (the file only), "service" (the secret
// service only), anything else or unset: the service when it answers, else
// the file. Asking the service never waits long: without a session bus, or
// with no secret service running on it, the file is used at once, and a
// service that does not answer is given up after a few seconds.
//
// Thread-safe.
#pragma once
#include <string>

namespace QMZ::Util::secret {

enum class Found { Yes, No, Failed };

struct Lookup {
  Found found = Found::No;
  std::string value;
};

// The secret stored under (key, name): Yes with its value, No when none is
// stored, Failed when the store could not be read.
Lookup Load(const std::string& key, const std::string& name);
// Stores the value (an empty value removes the secret). false when it could
// not be stored; the previous secret is then unchanged.
bool Store(const std::string& key, const std::string& name, const std::string& value);

// The file that holds the secret when no service is used (for tests and the
// README).
std::string FilePath(const std::string& key, const std::string& name);

}  // namespace QMZ::Util::secret
