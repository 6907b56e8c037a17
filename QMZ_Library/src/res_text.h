// The library's visible texts: resource strings of the language library,
// and their "%d" and "%s" places filled in order.
#pragma once
#include <initializer_list>
#include <string>
#include <variant>

#include "plat/types.h"

namespace QMZ::Library {

using ResArg = std::variant<long long, std::string>;

// The string resource; "" when the library lacks it.
std::string ResString(UINT id);

// The text with each "%d" and "%s" (flags and widths allowed, as "%02d")
// replaced by the next argument, "%%" by "%". The texts are data: a place
// without an argument, or of the other kind, is filled as well as it can be
// and never reads past the arguments.
std::string ResFormat(const std::string& format, std::initializer_list<ResArg> args);
std::string ResFormat(UINT id, std::initializer_list<ResArg> args);

}  // namespace QMZ::Library
