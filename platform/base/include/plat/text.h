// Text and code pages. The system "ANSI code page" is UTF-8 on this platform;
// UTF-16 appears only where a file format or peer needs it; CP949 (Korean) is
// converted where it enters from old files or devices.
//
// All functions are thread-safe. Conversions reject invalid input (they never
// pass malformed bytes through): the Result carries ERROR_NO_UNICODE_TRANSLATION.
#pragma once
#include <string>
#include <string_view>
#include "plat/result.h"
#include "plat/types.h"

namespace plat {

using u16string = std::u16string;

Result<std::u16string> Utf8ToUtf16(std::string_view utf8);
Result<std::string> Utf16ToUtf8(std::u16string_view utf16);
Result<std::string> Cp949ToUtf8(std::string_view cp949);
Result<std::string> Utf8ToCp949(std::string_view utf8);

// Lossy forms for display only: invalid sequences become U+FFFD ('?' for CP949).
std::u16string Utf8ToUtf16Lossy(std::string_view utf8);
std::string Utf16ToUtf8Lossy(std::u16string_view utf16);

bool IsValidUtf8(std::string_view text);

// Code page numbers the suite uses.
constexpr UINT CP_ACP = 0;      // the system code page: UTF-8 here
constexpr UINT CP_UTF8 = 65001;
constexpr UINT CP_949 = 949;

// MultiByteToWideChar / WideCharToMultiByte with their needed-length
// semantics: with dst_len 0 the answer is the number of units needed
// (including the terminator when src_len is -1, i.e. a zero-terminated
// source); otherwise the number written, or 0 on failure with
// GetLastError() set to ERROR_INSUFFICIENT_BUFFER or
// ERROR_NO_UNICODE_TRANSLATION.
int MultiByteToWideChar(UINT code_page, const char* src, int src_len, WCHAR* dst, int dst_len);
int WideCharToMultiByte(UINT code_page, const WCHAR* src, int src_len, char* dst, int dst_len);

// Length of a zero-terminated UTF-16 string.
size_t WideLength(const WCHAR* s);

// Case-insensitive comparisons: <0, 0, >0 like strcmp.
int CompareNoCaseAscii(std::string_view a, std::string_view b);
// Folds the case of any letter (Unicode simple case folding through the C
// library's wide-character tables), for user-visible text in UTF-8.
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualsNoCaseAscii(std::string_view a, std::string_view b);

std::string ToLowerAscii(std::string_view s);
std::string ToUpperAscii(std::string_view s);
// Lower/upper case of every letter of UTF-8 text; invalid text is returned as is.
std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);

// The value of one hexadecimal digit (either case), or -1 for any other character.
int HexDigitValue(char c);

// printf-style formatting into a std::string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace plat
