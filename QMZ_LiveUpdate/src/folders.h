// The folders update items name with macros, and the registry keys of the
// live-update state.
//
// On this platform three macros resolve:
//   %TARGETDIR%   the install tree: the "Folder" value of the domain's
//                 General key; when it is missing or empty, %CURRENTDIR%,
//                 which is then written into it.
//   %SUPPORTDIR%  the update folder, where downloads go: %CURRENTDIR%/update;
//                 in start mode 2 %CURRENTDIR% itself when the program runs
//                 from an update folder (a handed-over copy), so that a
//                 download never lands on an installed file.
//   %CURRENTDIR%  the folder of the program file.
// The Windows folders of the other macros do not exist here: they resolve to
// "" and an item that names one is refused.
// Threads: any (the registry and the context are locked).
#pragma once
#include <string>
#include <string_view>

#include "plat/types.h"

namespace QMZ::LiveUpdate {

class QMZ_LiveUpdateFolder {
 public:
  enum Kind {
    kWinDir = 0,
    kWinSysDir = 1,
    kProgramFiles = 2,
    kCommonFiles = 3,
    kDesktopDir = 4,
    kDocumentDir = 5,
    kFontDir = 6,
    kTargetDir = 7,
    kSupportDir = 8,
    kCurrentDir = 9,
    kScriptHost = 10,
  };
  // The folder of a kind; "" for kinds this platform does not have.
  static std::string Get(int kind);
  // The kind of a macro ("%TARGETDIR%", letter case ignored); -1 for none.
  static int KindOfMacro(std::string_view macro);
};

// Registry keys under HKEY_LOCAL_MACHINE (stored in the user's own hive).
// "Software\Korvel\QMZ_LiveUpdate\<domain>\General", or without the domain
// part while the domain is empty.
std::string GeneralKey(std::string_view domain);
// "Software\Korvel\QMZ_LiveUpdate\<domain>" + "\Required" or "\Update".
std::string ListKey(std::string_view domain, int list_type);

}  // namespace QMZ::LiveUpdate
