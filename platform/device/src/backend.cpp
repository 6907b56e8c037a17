// Chooses the process's player back end, and keeps the drive letters of
// mounted players in the drive table.
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "plat/cd.h"
#include "plat/device.h"
#include "plat/path.h"
#include "plat/text.h"

namespace plat::device {

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

struct Letters {
  std::mutex m;
  std::map<std::string, char> by_key;  // guarded by m
  int first = 0;                       // 0 until settled
};

Letters& TheLetters() {
  static auto* letters = new Letters();  // used from any thread until exit
  return *letters;
}

// The first letter players may take: after the CD drives.
char FirstLetter(Letters& l) {
  if (!l.first) {
    const std::string over = Env("QMZ_DEVICE_FIRST_LETTER");
    if (!over.empty() && std::isalpha(static_cast<unsigned char>(over[0]))) {
      l.first = std::toupper(static_cast<unsigned char>(over[0]));
    } else {
      const int cds = plat::cd::TheBackend().DriveCount();
      const char after = plat::cd::LetterOfDrive(cds);
      l.first = after ? after : 'Z' + 1;
    }
  }
  return static_cast<char>(l.first);
}

}  // namespace

char AssignLetter(const std::string& key, const std::string& mount_point) {
  Letters& l = TheLetters();
  std::lock_guard lock(l.m);
  auto it = l.by_key.find(key);
  if (it != l.by_key.end()) {
    plat::SetDrive(it->second, mount_point);  // the mount point may have moved
    return it->second;
  }
  for (int c = FirstLetter(l); c <= 'Z'; ++c) {
    const char letter = static_cast<char>(c);
    bool ours = false;
    for (const auto& [k, v] : l.by_key) ours |= v == letter;
    if (ours || plat::DriveFolder(letter)) continue;  // taken by a player or another drive
    l.by_key[key] = letter;
    plat::SetDrive(letter, mount_point);
    return letter;
  }
  return 0;
}

void ReleaseLettersExcept(const std::vector<std::string>& keys) {
  Letters& l = TheLetters();
  std::lock_guard lock(l.m);
  for (auto it = l.by_key.begin(); it != l.by_key.end();) {
    bool keep = false;
    for (const auto& k : keys) keep |= k == it->first;
    if (keep) {
      ++it;
    } else {
      plat::RemoveDrive(it->second);
      it = l.by_key.erase(it);
    }
  }
}

std::string CanonicalName(const UsbIdentity& usb, const std::string& key) {
  return plat::Format("usb#vid_%04x&pid_%04x#", usb.vendor, usb.product) + usb.serial + "#" + key;
}

bool StillMounted(char letter) {
  if (!letter) return false;
  const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (const auto& d : TheBackend().Disks())
    if (d.letter == up) return true;
  return false;
}

Backend& TheBackend() {
  static std::once_flag once;
  static Backend* backend = nullptr;  // lives for the whole process
  std::call_once(once, [] {
    const std::string kind = Env("QMZ_DEVICE_BACKEND");
    const std::string folder = Env("QMZ_DEVICE_FOLDER");
    if (kind == "folder" || (kind.empty() && !folder.empty()))
      backend = MakeFolderBackend(folder).release();
    else
      backend = MakeSystemBackend().release();
  });
  return *backend;
}

}  // namespace plat::device
