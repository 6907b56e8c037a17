/*
 * Works out where the program keeps and finds its files for the current user. A variable of the
 * program's own comes first where there is one, then the XDG variable, then a place under the home
 * folder. Most results pass through Ensure, which creates the folder; HomeFolder, UserFolder and
 * ProgramFolder only compute a path.
 */
#include "plat/locations.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "plat/file.h"
#include "plat/path.h"

namespace plat {

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : std::string();
}

// The mode is set only on a folder that was missing; one that exists keeps its own. chmod is used
// because it is not subject to the umask.
std::string Ensure(std::string folder, mode_t mode = 0700) {
  if (!DirectoryExists(folder)) {
    (void)CreateFolders(folder);
    ::chmod(folder.c_str(), mode);
  }
  return folder;
}

// The override is used as it is, while the XDG value gets a subfolder: /d becomes /d/quil-studio.
// A relative XDG value is ignored.
std::string XdgFolder(const char* override_var, const char* xdg_var, const char* home_rel) {
  std::string v = Env(override_var);
  if (!v.empty()) return Ensure(v);
  v = Env(xdg_var);
  if (!v.empty() && IsAbsolute(v)) return Ensure(Join(v, "quil-studio"));
  return Ensure(Join(Join(HomeFolder(), home_rel), "quil-studio"));
}

}  // namespace

std::string HomeFolder() {
  std::string h = Env("HOME");
  if (!h.empty()) return h;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

// Looks for a line such as XDG_MUSIC_DIR="$HOME/Music" and falls back to the usual name under the
// home folder.
std::string UserFolder(std::string_view xdg_name, std::string_view usual) {
  const std::string home = HomeFolder();
  const std::string config = Env("XDG_CONFIG_HOME");
  const std::string file = (config.empty() ? Join(home, ".config") : config) + "/user-dirs.dirs";
  std::ifstream in(file);
  std::string line;
  const std::string prefix = std::string(xdg_name) + "=\"";
  while (std::getline(in, line)) {
    // The prefix test runs first, so back() is not called on an empty line.
    if (line.compare(0, prefix.size(), prefix) != 0 || line.back() != '"') continue;
    std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
    if (!value.empty() && value[0] == '/') return Normalize(value);
  }
  return Join(home, usual);
}

std::string ProgramFolder() {
  std::string v = Env("QMZ_PROGRAM_DIR");
  if (!v.empty()) return v;
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  // readlink writes no terminator; one byte of the buffer was held back for it.
  buf[n] = 0;
  return Parent(buf);
}

std::string DataFolder() { return XdgFolder("QMZ_DATA_DIR", "XDG_DATA_HOME", ".local/share"); }
std::string ConfigFolder() { return XdgFolder("QMZ_CONFIG_DIR", "XDG_CONFIG_HOME", ".config"); }
std::string StateFolder() { return XdgFolder("QMZ_STATE_DIR", "XDG_STATE_HOME", ".local/state"); }

std::string RuntimeFolder() {
  std::string v = Env("QMZ_RUNTIME_DIR");
  if (!v.empty()) return Ensure(v);
  v = Env("XDG_RUNTIME_DIR");
  if (!v.empty() && DirectoryExists(v)) return Ensure(Join(v, "quil-studio"));
  // A shared /tmp name could have been made by someone else first: only a
  // folder that this user owns and nobody else can enter is used.
  std::string tmp = Ensure("/tmp/quil-studio-" + std::to_string(getuid()));
  struct stat st {};
  // lstat looks at the name itself, so a symbolic link there fails the folder test instead of
  // being followed.
  if (::lstat(tmp.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
      (st.st_mode & 077) == 0) {
    return tmp;
  }
  return Ensure(Join(HomeFolder(), ".cache/quil-studio-run"));
}

std::string TempFolder() {
  std::string v = Env("QMZ_TEMP_DIR");
  if (!v.empty()) return Ensure(v);
  return Ensure(Join(RuntimeFolder(), "tmp"));
}

}  // namespace plat
