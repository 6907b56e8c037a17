// Help: the HTML help file of the edition and language in the program
// folder, opened with the desktop's handler.
#include <cstdio>

#include "QMZ_MainFrame.h"
#include "QMZ_Library/QMZ_Ini.h"
#include "QMZ_UserLastInfo.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/shell.h"

namespace QMZ::Main {

std::string QMZ_MainFrame::HelpFilePath(int edition, LANGID lang) {
  const std::string folder = plat::ProgramFolder();
  if (edition == 0) return plat::Join(folder, "Quil Studio.html");
  char name[64];
  std::snprintf(name, sizeof name, "BMS_Help(%d).html", static_cast<int>(lang));
  const std::string by_language = plat::Join(folder, name);
  if (plat::FileExists(by_language)) return by_language;
  return plat::Join(folder, "Brantel Media Studio.html");
}

void QMZ_MainFrame::OpenHelp() {
  LANGID lang = QMZ::Util::GetUserDefaultLangID();
  QMZ_UserLastInfo info;
  if (info.nMODE != 0) lang = static_cast<LANGID>(info.nLANGID);
  const std::string file = HelpFilePath(m_nEdition, lang);
  // A missing file or no handler: nothing happens, as with no help viewer.
  if (plat::Status opened = plat::ShellOpen(file, 1000); !opened)
    plat::LogF(plat::LogLevel::Warn, "main", "cannot open the help file %s: %s", file.c_str(),
               opened.error().message.c_str());
}

}  // namespace QMZ::Main
