/*
 * Collects debug text in memory and writes log lines to stderr. The two streams share one mutex
 * but not their data: debug text goes into a ring that can be copied out or cleared, while log
 * messages are filtered by level, formatted before the lock is taken and then written. The
 * environment is read at each call, so a changed setting takes effect at once.
 */
#include "plat/debug.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "plat/locations.h"
#include "plat/path.h"
#include "plat/text.h"

namespace plat {

namespace {

std::mutex g_mutex;
std::deque<std::string>& Ring() {
  static auto* ring = new std::deque<std::string>();  // kept until exit; any thread may log late
  return *ring;
}

// An unset variable, "warn" and an unknown word such as "INFO" all give Warn; the comparison is
// case-sensitive.
LogLevel Threshold() {
  const char* v = std::getenv("QMZ_LOG");
  if (!v) return LogLevel::Warn;
  if (!std::strcmp(v, "error")) return LogLevel::Error;
  if (!std::strcmp(v, "info")) return LogLevel::Info;
  if (!std::strcmp(v, "debug")) return LogLevel::Debug;
  return LogLevel::Warn;
}

const char* LevelName(LogLevel l) {
  switch (l) {
    case LogLevel::Error: return "error";
    case LogLevel::Warn: return "warn";
    case LogLevel::Info: return "info";
    case LogLevel::Debug: return "debug";
  }
  return "?";
}

}  // namespace

void OutputDebugString(std::string_view text) {
  std::lock_guard lock(g_mutex);
  auto& ring = Ring();
  ring.emplace_back(text);
  // One entry comes in per call, so dropping one is enough to hold the ring at 256.
  if (ring.size() > 256) ring.pop_front();
  if (std::getenv("QMZ_DEBUG")) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
}

std::vector<std::string> RecentDebugOutput() {
  std::lock_guard lock(g_mutex);
  return {Ring().begin(), Ring().end()};
}

void ClearDebugOutput() {
  std::lock_guard lock(g_mutex);
  Ring().clear();
}

void Log(LogLevel level, std::string_view component, std::string_view message) {
  if (static_cast<int>(level) > static_cast<int>(Threshold())) return;
  std::string line = Format("[%s] %.*s: %.*s\n", LevelName(level), static_cast<int>(component.size()),
                            component.data(), static_cast<int>(message.size()), message.data());
  std::lock_guard lock(g_mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  const char* to_file = std::getenv("QMZ_LOG_FILE");
  if (to_file && !std::strcmp(to_file, "1")) {
    // Opened and closed for each line with the mutex held, so lines from several threads do not
    // mix.
    if (FILE* f = std::fopen(Join(StateFolder(), "quil-studio.log").c_str(), "a")) {
      std::fwrite(line.data(), 1, line.size(), f);
      std::fclose(f);
    }
  }
}

void LogF(LogLevel level, const char* component, const char* fmt, ...) {
  if (static_cast<int>(level) > static_cast<int>(Threshold())) return;
  va_list ap;
  va_start(ap, fmt);
  char buf[2048];
  // Longer text is cut to 2047 bytes plus the terminator.
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  Log(level, component, buf);
}

}  // namespace plat
