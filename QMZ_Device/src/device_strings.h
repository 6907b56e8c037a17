// The library's visible texts: resource strings by id, and the formatting
// of resource strings that hold printf-style fields.
#pragma once
#include <initializer_list>
#include <string>
#include "plat/types.h"

namespace QMZ::Device {

std::string Str(UINT id);
// Replaces each printf-style field of fmt (%d, %s, %u, %I64d, ...) by the
// next argument's text, in order; "%%" is a percent sign. A field without
// an argument becomes empty, so no resource text can read past the
// arguments.
std::string FormatText(const std::string& fmt, std::initializer_list<std::string> args);
// A whole number with "," between groups of three digits.
std::string GroupDigits(std::uint64_t n);

}  // namespace QMZ::Device
