#pragma once

// Reading of HKEY_CLASSES_ROOT shared by the parts of plat_com.

#include <optional>
#include <string>

namespace plat::com_detail {

// The text of a key's default value under HKEY_CLASSES_ROOT; with `expand`,
// %NAME% in a REG_EXPAND_SZ comes from the environment. nullopt when the key
// or value is missing or not a text.
std::optional<std::string> ReadClassesText(const std::string& key_path, bool expand);

}  // namespace plat::com_detail
