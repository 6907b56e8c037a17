// A second process for the registry tests. The hive folder comes from
// QMZ_CONFIG_DIR, as for every program of the suite.
//   reg_test_tool write <key> <prefix> <count>   sets <prefix><i> = i (REG_DWORD)
//   reg_test_tool get <key> <name>               prints the REG_SZ text; exit 1 when missing
//   reg_test_tool set <key> <name> <text>        sets a REG_SZ value
#include <cstdio>
#include <cstring>
#include <string>
#include "plat/registry.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string cmd = argv[1];
  HKEY key;
  if (plat::RegCreateKeyEx(HKEY_CURRENT_USER, argv[2], 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                           nullptr) != 0)
    return 3;
  if (cmd == "write" && argc == 5) {
    const int count = std::atoi(argv[4]);
    for (int i = 0; i < count; ++i) {
      std::string name = std::string(argv[3]) + std::to_string(i);
      DWORD v = static_cast<DWORD>(i);
      LONG r = plat::RegSetValueEx(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
      if (r != 0) {
        std::fprintf(stderr, "write %s failed: %d\n", name.c_str(), static_cast<int>(r));
        return 4;
      }
    }
    return 0;
  }
  if (cmd == "get") {
    char buf[512];
    DWORD size = sizeof buf, type = 0;
    if (plat::RegQueryValueEx(key, argv[3], nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != 0)
      return 1;
    if (type != REG_SZ || size == 0) return 5;
    std::fwrite(buf, 1, size - 1, stdout);
    return 0;
  }
  if (cmd == "set" && argc == 5) {
    return plat::RegSetValueEx(key, argv[3], 0, REG_SZ, reinterpret_cast<const BYTE*>(argv[4]),
                               static_cast<DWORD>(std::strlen(argv[4]) + 1)) == 0 ? 0 : 4;
  }
  return 2;
}
