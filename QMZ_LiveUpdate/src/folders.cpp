/*
 * Resolves the folder macros of update items and builds the registry key names of a domain. An
 * item's macro goes through KindOfMacro to a number and through Get to a folder, where "" stands
 * for one that cannot be resolved. Get asks the shared context for program folder, start mode and
 * domain on each call, so its answers follow the context.
 */
#include "folders.h"

#include "QMZ_Version/QMZ_Version.h"
#include "context.h"
#include "plat/path.h"
#include "plat/text.h"

namespace QMZ::LiveUpdate {

namespace {
constexpr char kRoot[] = "Software\\Korvel\\QMZ_LiveUpdate";
}

std::string GeneralKey(std::string_view domain) {
  if (domain.empty()) return std::string(kRoot) + "\\General";
  return std::string(kRoot) + "\\" + std::string(domain) + "\\General";
}

std::string ListKey(std::string_view domain, int list_type) {
  std::string key = kRoot;
  if (!domain.empty()) key += "\\" + std::string(domain);
  // Any type other than 0 gives the "\Update" key.
  return key + (list_type == 0 ? "\\Required" : "\\Update");
}

int QMZ_LiveUpdateFolder::KindOfMacro(std::string_view macro) {
  // The order must match the Kind enum, because the index found is returned as the kind:
  // %TARGETDIR% is entry 7, kTargetDir.
  static constexpr const char* kMacros[] = {"%WINDIR%",      "%WINSYSDIR%",  "%PROGRAMFILES%", "%COMMONFILES%",
                                            "%DESKTOPDIR%",  "%DOCUMENTDIR%", "%FONTDIR%",     "%TARGETDIR%",
                                            "%SUPPORTDIR%", "%CURRENTDIR%"};
  for (int i = 0; i < static_cast<int>(std::size(kMacros)); ++i)
    if (plat::EqualsNoCaseAscii(macro, kMacros[i])) return i;
  return -1;
}

std::string QMZ_LiveUpdateFolder::Get(int kind) {
  QMZ_LiveUpdateContext& ctx = QMZ_LiveUpdateContext::Get();
  switch (kind) {
    case kCurrentDir:
      return ctx.GetProgramFolder();
    case kSupportDir: {
      const std::string current = ctx.GetProgramFolder();
      // Without this test a copy running in ".../update" would get ".../update/update".
      if (ctx.GetMode() == qmz_liveupdate_appmode_Continue &&
          plat::EqualsNoCaseAscii(plat::FileName(current), "update"))
        return current;
      return plat::Join(current, "update");
    }
    case kTargetDir: {
      const std::string key = GeneralKey(ctx.GetDomain());
      char buf[4096];
      if (QMZ::Version::QMZ_Version::SHRegReadString(HKEY_LOCAL_MACHINE, key.c_str(), "Folder", "", buf,
                                                     sizeof buf) >= 0 &&
          buf[0] != '\0')
        return buf;
      const std::string current = ctx.GetProgramFolder();
      // Recording the folder lets later calls find the same tree, even from a program that runs
      // elsewhere.
      QMZ::Version::QMZ_Version::SHRegWriteString(HKEY_LOCAL_MACHINE, key.c_str(), "Folder", current.c_str());
      return current;
    }
    default:
      return {};
  }
}

}  // namespace QMZ::LiveUpdate
