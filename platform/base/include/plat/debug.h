// Debug output and the suite's one log channel.
//   OutputDebugString: the text goes to stderr when QMZ_DEBUG is set, and is
//     always kept in a small in-memory ring that tests can read.
//   Log: component-named lines with levels; written to stderr at or above
//     the level in QMZ_LOG (error, warn, info, debug; default warn) and to
//     StateFolder()/quil-studio.log when QMZ_LOG_FILE=1. Never pass secrets.
// Thread-safe.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace plat {

void OutputDebugString(std::string_view text);
// The last texts given to OutputDebugString (at most 256), oldest first.
std::vector<std::string> RecentDebugOutput();
void ClearDebugOutput();

enum class LogLevel { Error = 0, Warn = 1, Info = 2, Debug = 3 };
void Log(LogLevel level, std::string_view component, std::string_view message);
void LogF(LogLevel level, const char* component, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

}  // namespace plat
