/*
 * Picks a Windows language number from the locale variables: the first non-empty one decides, and
 * 1033 stands when no row matches.
 */
#include "plat/locale.h"
#include <cstdlib>
#include <string>
#include "plat/text.h"

namespace plat {

LANGID UserDefaultLangID() {
  std::string loc;
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* s = std::getenv(var);
    if (s && *s) {
      loc = s;
      break;
    }
  }
  const std::string lang = ToLowerAscii(loc.substr(0, loc.find_first_of(".@")));
  struct Row {
    const char* prefix;
    LANGID id;
  };
  // The first matching prefix wins, so "zh" must follow the longer rows: "zh_TW.UTF-8" becomes
  // "zh_tw" and gives 1028.
  static const Row kRows[] = {{"ko", 1042}, {"ja", 1041}, {"fr", 1036},   {"de", 1031},
                              {"zh_tw", 1028}, {"zh_hk", 1028}, {"zh", 2052}, {"en", 1033}};
  for (const Row& r : kRows)
    if (lang.rfind(r.prefix, 0) == 0) return r.id;
  return 1033;
}

}  // namespace plat
