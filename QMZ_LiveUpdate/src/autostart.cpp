/*
 * Keeps one desktop-entry file in the user's autostart folder. There is no shared state: each call
 * works the path out afresh from the environment. Write puts the whole text together before
 * replacing the file, and ReadCommand hands the command back still escaped, in the form CommandFor
 * gives for the same path.
 */
#include "autostart.h"

#include <cstdlib>

#include "plat/debug.h"
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/path.h"

namespace QMZ::LiveUpdate {

std::string QMZ_LiveUpdateAutostart::Folder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // The XDG base directory rules accept absolute paths only, so an empty or relative value falls
  // through to the home folder.
  if (config && *config == '/') return plat::Join(config, "autostart");
  return plat::Join(plat::HomeFolder(), ".config/autostart");
}

std::string QMZ_LiveUpdateAutostart::EntryPath() { return plat::Join(Folder(), std::string(kName) + ".desktop"); }

std::string QMZ_LiveUpdateAutostart::CommandFor(const std::string& program_path) {
  // A quoted argument escapes ", `, $ and \ with a backslash and writes % as
  // %%; the value as a whole then escapes backslashes and control
  // characters as every desktop-entry string does.
  std::string arg = "\"";
  // The path /opt/a$b% becomes "/opt/a\$b%%" here, and the second pass below doubles the
  // backslash: "/opt/a\\$b%%". A backslash in the path itself ends up as four.
  for (char c : program_path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') arg += '\\';
    if (c == '%') arg += '%';
    arg += c;
  }
  arg += "\" /continue";
  std::string value;
  for (char c : arg) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      default: value += c;
    }
  }
  return value;
}

HRESULT QMZ_LiveUpdateAutostart::Write(const std::string& program_path) {
  const std::string text = std::string("[Desktop Entry]\n") + "Type=Application\n" + "Name=" + kName + "\n" +
                           "Exec=" + CommandFor(program_path) + "\n" + "NoDisplay=true\n" +
                           "X-GNOME-Autostart-enabled=true\n";
  if (auto s = plat::CreateFolders(Folder()); !s) {
    plat::Log(plat::LogLevel::Error, "liveupdate", s.error().message);
    return E_FAIL;
  }
  if (auto s = plat::WriteFileAtomic(EntryPath(), text); !s) {
    plat::Log(plat::LogLevel::Error, "liveupdate", s.error().message);
    return E_FAIL;
  }
  return S_OK;
}

std::string QMZ_LiveUpdateAutostart::ReadCommand() {
  auto text = plat::ReadFile(EntryPath());
  if (!text) return {};
  std::size_t pos = 0;
  bool in_entry = false;
  while (pos < text->size()) {
    std::size_t end = text->find('\n', pos);
    // A last line without a line feed is still read.
    if (end == std::string::npos) end = text->size();
    const std::string line = text->substr(pos, end - pos);
    pos = end + 1;
    // Another group's header ends the entry, so the Exec line of a desktop action is not taken for
    // the program's.
    if (!line.empty() && line[0] == '[') in_entry = line == "[Desktop Entry]";
    if (in_entry && line.rfind("Exec=", 0) == 0) return line.substr(5);
  }
  return {};
}

HRESULT QMZ_LiveUpdateAutostart::Delete() {
  const std::string path = EntryPath();
  if (!plat::FileExists(path)) return S_OK;
  return plat::DeleteFile(path) ? S_OK : E_FAIL;
}

}  // namespace QMZ::LiveUpdate
