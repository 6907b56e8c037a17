// Registered window messages. A name's number is a stable hash of the
// lower-cased name into 0xC000..0xFFFF, so unrelated processes agree without
// talking. Two names that hash alike are told apart by the table file
// "window-messages" in the runtime folder: each line is "<hex number> <name>",
// read and appended under an exclusive flock, and a name whose hash slot is
// taken by another name gets the next free slot. The first process to
// register a name fixes its number for every process of the user.
#include <unistd.h>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include "plat/locations.h"
#include "plat/thread.h"
#include "plat/window.h"
#include "state.h"

namespace plat {
namespace {

constexpr UINT kSlots = WM_REGISTERED_LAST - WM_REGISTERED_FIRST + 1;

UINT HashSlot(const std::string& lower) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : lower) {
    h ^= c;
    h *= 16777619u;
  }
  return h % kSlots;
}

std::mutex& CacheLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::map<std::string, UINT>& Cache() {
  static auto* c = new std::map<std::string, UINT>;
  return *c;
}

// Reads the whole table; fd is open and locked.
std::map<UINT, std::string> ReadTable(int fd) {
  std::map<UINT, std::string> table;
  std::string data;
  char buf[4096];
  lseek(fd, 0, SEEK_SET);
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  std::size_t pos = 0;
  while (pos < data.size()) {
    std::size_t end = data.find('\n', pos);
    if (end == std::string::npos) break;  // a torn last line is ignored
    std::string line = data.substr(pos, end - pos);
    pos = end + 1;
    std::size_t sp = line.find(' ');
    if (sp == std::string::npos) continue;
    unsigned long num = std::strtoul(line.substr(0, sp).c_str(), nullptr, 16);
    if (num < WM_REGISTERED_FIRST || num > WM_REGISTERED_LAST) continue;
    table.emplace(static_cast<UINT>(num), win::Lower(line.substr(sp + 1)));
  }
  return table;
}

}  // namespace

UINT RegisterWindowMessage(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string lower = win::Lower(name);
  if (lower.size() > 255 || lower.find('\n') != std::string::npos || lower.find('\r') != std::string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard lk(CacheLock());
  if (auto it = Cache().find(lower); it != Cache().end()) return it->second;
  UINT slot = HashSlot(lower);
  std::string path = RuntimeFolder() + "/window-messages";
  LockFile table_file;
  if (table_file.Open(path) != 0) {
    // No shared table: the hash alone still agrees across processes.
    UINT num = WM_REGISTERED_FIRST + slot;
    Cache()[lower] = num;
    return num;
  }
  table_file.Lock();
  const int fd = table_file.fd();
  auto table = ReadTable(fd);
  UINT num = 0;
  for (auto& [n, nm] : table)
    if (nm == lower) num = n;
  if (!num) {
    for (UINT i = 0; i < kSlots; ++i) {
      UINT cand = WM_REGISTERED_FIRST + (slot + i) % kSlots;
      if (!table.count(cand)) {
        num = cand;
        break;
      }
    }
    if (num) {
      char head[16];
      std::snprintf(head, sizeof head, "%04X ", num);
      std::string line = head + lower + "\n";
      lseek(fd, 0, SEEK_END);
      if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        // The number still holds for this process; others will hash alike.
      }
    }
  }
  table_file.Close();
  if (!num) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return 0;
  }
  Cache()[lower] = num;
  return num;
}

}  // namespace plat
