// The suite's configuration: "QuilStudio.ini". The copy in the user's
// configuration folder (ConfigFolder()) overrides, key by key, the default
// shipped in the program folder (ProgramFolder()). Settings that name
// servers, time-outs and similar installation choices live here; per-user
// preferences stay in the registry. Each call reads the files afresh (tests
// change them). Thread-safe.
#pragma once
#include <string>
#include <string_view>

namespace plat {

constexpr char kSuiteConfigFile[] = "QuilStudio.ini";

// The value of [section] key: the user's file first, then the shipped one,
// then def. Values are trimmed of surrounding blanks.
std::string SuiteSetting(std::string_view section, std::string_view key, std::string_view def = {});
// The value read as a decimal integer; def when missing or not a number.
int SuiteSettingInt(std::string_view section, std::string_view key, int def);

}  // namespace plat
