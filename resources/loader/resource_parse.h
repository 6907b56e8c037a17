// Reading the text sources of a resource library (formats in plat/resource.h).
#pragma once
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include "plat/resource.h"
#include "plat/result.h"

namespace plat::res {

struct Sources {
  std::map<UINT, std::string> strings;
  std::map<UINT, MenuTemplate> menus;
  std::map<UINT, std::vector<Accelerator>> accels;
  std::map<UINT, DialogTemplate> dialogs;
  std::map<UINT, std::vector<RECT>> regions;
  std::set<UINT> empty_regions;
};

// Reads strings.txt, colors.txt, menus.txt, accelerators.txt, dialogs.txt
// and regions.txt of a folder (each optional) into *out; entries replace
// earlier ones with the same id.
Status ReadSources(const std::string& folder, Sources* out);

// Splits a line into words; "quoted text" is one word with the escapes
// backslash-n, backslash-t, backslash-quote and double backslash.
// False with *why set for an unterminated quote.
bool Tokenize(std::string_view line, std::vector<std::string>* words, std::string* why);
// Whole-word number: decimal, or hexadecimal with 0x.
bool ParseNumber(std::string_view word, long long* out);
// A key combination such as "Ctrl+Shift+F5" as an accelerator.
bool ParseKeys(std::string_view keys, Accelerator* out);

}  // namespace plat::res
