// Chooses the process's CD back end from the environment, once.
#include <cstdlib>
#include <mutex>
#include <string>
#include "plat/cd.h"

namespace plat::cd {

namespace {
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}
}  // namespace

char LetterOfDrive(int n) {
  std::string first = Env("QMZ_CD_FIRST_LETTER");
  char base = 'D';
  if (!first.empty() && std::isalpha(static_cast<unsigned char>(first[0])))
    base = static_cast<char>(std::toupper(static_cast<unsigned char>(first[0])));
  int letter = base + n;
  // With the default D, drive 2 is F and drive 22 is Z; past that there is no letter and the
  // result is 0.
  return letter <= 'Z' ? static_cast<char>(letter) : 0;
}

Backend& TheBackend() {
  static std::once_flag once;
  static Backend* backend = nullptr;  // lives for the whole process
  std::call_once(once, [] {
    std::string kind = Env("QMZ_CD_BACKEND");
    std::string images = Env("QMZ_CD_IMAGE");
    // An unset variable and an empty one count alike, as Env gives an empty string for both. A
    // non-empty QMZ_CD_BACKEND other than image selects the device back end, even when images are
    // listed.
    if (kind == "image" || (kind.empty() && !images.empty()))
      backend = MakeImageBackend(images).release();
    else
      backend = MakeDeviceBackend(Env("QMZ_CD_DRIVES")).release();
  });
  return *backend;
}

}  // namespace plat::cd
