/*
 * Offers independent helper functions for folders, files, names, text, CD track paths and registry
 * values, built on POSIX calls and the plat layer. They keep no state between calls. Failure is
 * reported differently from one to the next: as false, E_FAIL, -1 or an empty string.
 * CreateDirectoryRecursive and DeleteFolderTree do not report failed file operations at all, so a
 * caller who depends on the outcome must check the disk.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <dirent.h>
#include <vector>

#include "QMZ_ShellHelpers.h"
#include "plat/cd.h"
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/text.h"

namespace QMZ::Main {
namespace {

// Removes one separator at most: "a//" becomes "a/", and "/" becomes empty.
std::string DropTrailingSeparator(std::string path) {
  if (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

void DeleteEntry(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a symbolic link is itself removed and the folder it points to
  // stays untouched.
  if (::lstat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    ::unlink(path.c_str());
    return;
  }
  // A read-only folder cannot be emptied: make it writable by its owner.
  if ((st.st_mode & S_IWUSR) == 0) ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR | S_IXUSR);
  // The names are collected and the folder closed before anything is deleted. The listing is thus
  // not disturbed by the removals, and deep trees do not hold one open folder per level.
  std::vector<std::string> names;
  if (DIR* d = ::opendir(path.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string_view n = e->d_name;
      if (n != "." && n != "..") names.emplace_back(n);
    }
    ::closedir(d);
  }
  // Errors are not passed up: an entry that cannot be removed makes the rmdir below fail, and its
  // folder stays.
  for (const auto& n : names) DeleteEntry(plat::Join(path, n));
  ::rmdir(path.c_str());
}

}  // namespace

std::string GetSpecialFolder(int kind) {
  switch (kind) {
    case 0: {
      char buf[4096];
      return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
    }
    case 1: return plat::ProgramFolder();
    case 2: return plat::Join(plat::TempFolder(), "QMZ_Temp");
    default: return {};
  }
}

std::string GetTempFolder() { return GetSpecialFolder(2); }

// Creates the missing parents first by calling itself: "/a/b/c" leads to "/a", then "/a/b", then
// the folder itself. The result is 0 in every case.
int CreateDirectoryRecursive(const std::string& path) {
  const std::string p = DropTrailingSeparator(path);
  if (p.empty() || plat::DirectoryExists(p)) return 0;
  const auto slash = p.find_last_of('/');
  if (slash != std::string::npos && slash > 0) CreateDirectoryRecursive(p.substr(0, slash));
  ::mkdir(p.c_str(), 0777);
  return 0;
}

// Works from the front and stops at the first folder that cannot be made; those already created
// remain. Empty parts are skipped, so "a//b" creates "a" and "a/b".
bool CreateFolderPath(const std::string& path) {
  if (path.empty()) return false;
  std::string built = path[0] == '/' ? "/" : "";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    built = built.empty() || built.back() == '/' ? built + part : built + "/" + part;
    if (plat::DirectoryExists(built)) continue;
    // The second check accepts a folder that something else created between the test above and
    // mkdir.
    if (::mkdir(built.c_str(), 0777) != 0 && !plat::DirectoryExists(built)) return false;
  }
  return plat::DirectoryExists(path);
}

HRESULT DeleteFolderTree(const std::string& path) {
  const std::string p = DropTrailingSeparator(path);
  // Refuses very short paths such as "/", "C:" or "/a", so that a root is never emptied. S_OK only
  // means that the deletion was attempted.
  if (p.size() < 3) return E_FAIL;
  DeleteEntry(p);
  return S_OK;
}

// Gives -1 for anything missing, unreadable or not a regular file, which keeps it apart from the 0
// of an empty file.
std::int64_t GetFileSizeByName(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  if (::access(path.c_str(), R_OK) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

// Replaces characters that Windows forbids in file names. Mode 1 keeps separators and colons for
// whole paths: "a/b:c?" becomes "a/b:c_", and in other modes "a_b;c_". Text with "://" is left
// unchanged and gives 0.
int SanitizeFileName(std::string& text, int mode) {
  if (text.empty()) return 1;
  if (text.find("://") != std::string::npos) return 0;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // A whole UTF-8 sequence: its lead byte says how long it is; a stray
      // byte counts as one.
      std::size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
      // Counts only the continuation bytes really present, so a cut-off sequence does not hide a
      // forbidden character that follows it.
      std::size_t k = 1;
      while (k < len && i + k < text.size() && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80) ++k;
      i += k;
      continue;
    }
    char& ch = text[i];
    switch (ch) {
      case '\\':
      case '/':
        if (mode != 1) ch = '_';
        break;
      case ':':
        if (mode != 1) ch = ';';
        break;
      case '*':
      case '?':
      case '|': ch = '_'; break;
      case '"': ch = '\''; break;
      case '<': ch = '('; break;
      case '>': ch = ')'; break;
      default: break;
    }
    ++i;
  }
  return 1;
}

// Minutes are not carried into hours: 3725 seconds gives "62:05".
std::string FormatMinutesSeconds(int seconds) { return plat::Format("%02d:%02d", seconds / 60, seconds % 60); }

std::string FormatString(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  va_list copy;
  va_copy(copy, ap);
  // The first pass only measures the length. It uses up its argument list, so it works on the copy
  // and leaves ap for the second pass.
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, ap);
  va_end(ap);
  return out;
}

// Reads the drive letter at position 0 and two track digits at positions 8 and 9: "D:\Track03"
// gives track 2, counted from 0. The track is set even if the drive is then not found.
HRESULT ParseCdTrackPath(const std::string& path, int* drive, int* track) {
  if (drive) *drive = 0;
  if (track) *track = -1;
  const std::string up = plat::ToUpperAscii(path);
  if (up.size() < 10 || up[1] != ':') return E_FAIL;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (digit(up[8]) && digit(up[9]) && track) *track = (up[8] - '0') * 10 + (up[9] - '0') - 1;
  plat::cd::Backend& cds = plat::cd::TheBackend();
  int before = 0;
  for (int n = 0; n < cds.DriveCount() && n < 25; ++n) {
    auto info = cds.Info(n);
    if (!info) continue;
    if (info->letter == up[0]) {
      if (drive) *drive = before;
      return S_OK;
    }
    // Only drives that return information are counted, so *drive can be lower than the backend's
    // own index.
    ++before;
  }
  return E_FAIL;
}

// Writes a default value only when this call creates the key; an existing key is left as it is and
// still gives S_OK.
HRESULT WriteRegistryDwordOnCreate(HKEY root, const char* subkey, const char* name, DWORD value) {
  if (!subkey || !name) return S_OK;
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (plat::RegCreateKeyEx(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                           &disposition) != ERROR_SUCCESS)
    return E_FAIL;
  HRESULT hr = S_OK;
  if (disposition == REG_CREATED_NEW_KEY &&
      plat::RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) != ERROR_SUCCESS)
    hr = E_FAIL;
  plat::RegCloseKey(key);
  return hr;
}

int GetOsVersionCode() { return 5; }

}  // namespace QMZ::Main
