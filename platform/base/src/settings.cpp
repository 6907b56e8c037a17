/*
 * Looks up settings in an ini file of the same name in two folders, where the first folder that
 * has the key wins.
 */
#include "plat/settings.h"

#include <cstdint>
#include <cstdlib>

#include "plat/ini.h"
#include "plat/locations.h"
#include "plat/path.h"

namespace plat {

std::string SuiteSetting(std::string_view section, std::string_view key, std::string_view def) {
  for (const std::string& folder : {ConfigFolder(), ProgramFolder()}) {
    IniFile ini;
    if (!ini.Load(Join(folder, kSuiteConfigFile))) continue;
    std::string value;
    if (ini.Get(section, key, &value)) return value;
  }
  return std::string(def);
}

// Missing, empty, non-numeric and out-of-range values give def. Text after the number is ignored,
// so "12px" gives 12.
int SuiteSettingInt(std::string_view section, std::string_view key, int def) {
  const std::string text = SuiteSetting(section, key);
  if (text.empty()) return def;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || v < INT32_MIN || v > INT32_MAX) return def;
  return static_cast<int>(v);
}

}  // namespace plat
