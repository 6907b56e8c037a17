#include "start.h"

#include "autostart.h"
#include "context.h"
#include "plat/text.h"
#include "signature.h"

namespace QMZ::LiveUpdate {

int StartModeOf(std::string_view command_line, const std::string& program_path) {
  if (plat::EqualsNoCaseAscii(command_line, "/run")) {
    // The entry this program writes for itself names its own path; paths
    // are case-sensitive here, so the command is compared exactly.
    const std::string entry = QMZ_LiveUpdateAutostart::ReadCommand();
    return !entry.empty() && entry == QMZ_LiveUpdateAutostart::CommandFor(program_path)
               ? qmz_liveupdate_appmode_Continue
               : qmz_liveupdate_appmode_First;
  }
  if (plat::EqualsNoCaseAscii(command_line, "/start")) return qmz_liveupdate_appmode_First;
  if (plat::EqualsNoCaseAscii(command_line, "/continue")) return qmz_liveupdate_appmode_Continue;
  return qmz_liveupdate_appmode_Normal;
}

std::string CommandLineOf(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

std::string InstanceMutexName(const std::string& program_path) {
  return "QMZ_LiveUpdate-" + Sha256Hex(program_path).substr(0, 32);
}

}  // namespace QMZ::LiveUpdate
