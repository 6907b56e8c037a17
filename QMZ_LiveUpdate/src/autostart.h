// The entry that brings the live-update program back with "/continue" at
// the user's next login: an XDG autostart entry "QMZUpdateStart.desktop" in
// $XDG_CONFIG_HOME/autostart (else ~/.config/autostart), whose Exec line is
// the program's path in double quotes followed by " /continue".
// Threads: any.
#pragma once
#include <string>

#include "plat/types.h"

namespace QMZ::LiveUpdate {

class QMZ_LiveUpdateAutostart {
 public:
  static constexpr char kName[] = "QMZUpdateStart";

  // The folder and the entry's path.
  static std::string Folder();
  static std::string EntryPath();
  // The Exec text for a program path: "\"<path>\" /continue", with the
  // characters the desktop-entry format reserves escaped.
  static std::string CommandFor(const std::string& program_path);
  // Writes the entry (atomically): 0 or E_FAIL.
  static HRESULT Write(const std::string& program_path);
  // The Exec text of the entry; "" when there is none.
  static std::string ReadCommand();
  // Deletes the entry; 0 also when there was none.
  static HRESULT Delete();
};

}  // namespace QMZ::LiveUpdate
