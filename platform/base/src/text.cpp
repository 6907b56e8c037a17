/*
 * Converts text between UTF-8, UTF-16 and CP949, and compares or changes the case of UTF-8
 * strings. UTF-8 and UTF-16 pass through decoders that yield one code point at a time and encoders
 * that append it, while CP949 goes through iconv with UTF-8 as the bridge. Both decoders leave the
 * index where it was on bad input, so the callers decide whether to fail, substitute or step over
 * one unit. The strict conversions return an error in a Result; the two functions in the Windows
 * style return 0 and set the last error.
 */
#include "plat/text.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace plat {

namespace {

// Decodes one UTF-8 sequence starting at s[i]. Returns the code point and
// advances i, or returns -1 for an invalid sequence (overlong forms,
// surrogates, values past U+10FFFF, truncated sequences).
long DecodeUtf8(std::string_view s, size_t& i) {
  const auto c0 = static_cast<unsigned char>(s[i]);
  if (c0 < 0x80) {
    ++i;
    return c0;
  }
  // n is the number of continuation bytes, and min is the smallest value that needs this length.
  // E2 82 AC starts with cp = 2 and n = 2, and the loop builds 0x20AC. C0 80 decodes to 0, which
  // is below min 0x80 and so is refused.
  int n;
  long cp;
  long min;
  if ((c0 & 0xE0) == 0xC0) {
    n = 1; cp = c0 & 0x1F; min = 0x80;
  } else if ((c0 & 0xF0) == 0xE0) {
    n = 2; cp = c0 & 0x0F; min = 0x800;
  } else if ((c0 & 0xF8) == 0xF0) {
    n = 3; cp = c0 & 0x07; min = 0x10000;
  } else {
    return -1;
  }
  // i + n is the index of the last byte of the sequence, so it must lie inside the text before the
  // loop reads it.
  if (i + static_cast<size_t>(n) >= s.size()) return -1;
  for (int k = 1; k <= n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  i += n + 1;
  return cp;
}

// Expects a valid code point. Surrogates and values past U+10FFFF are not checked here, because
// the decoders refuse them first.
void AppendUtf8(std::string& out, unsigned long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, unsigned long cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // The 20 bits left after the subtraction are split over two units. U+1F600 becomes 0xF600,
    // which gives D83D and DE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// Decodes one UTF-16 unit sequence; -1 for an unpaired surrogate.
long DecodeUtf16(std::u16string_view s, size_t& i) {
  const char16_t c = s[i];
  if (c < 0xD800 || c > 0xDFFF) {
    ++i;
    return c;
  }
  // A low surrogate may not come first, and a high one needs a unit after it.
  if (c >= 0xDC00 || i + 1 >= s.size()) return -1;
  const char16_t d = s[i + 1];
  if (d < 0xDC00 || d > 0xDFFF) return -1;
  i += 2;
  return 0x10000 + ((static_cast<long>(c) - 0xD800) << 10) + (d - 0xDC00);
}

Error BadText(const char* what) {
  return MakeError(ERROR_NO_UNICODE_TRANSLATION, std::string("invalid ") + what + " text");
}

// Converts the whole input in one call where it can, and grows the buffer and goes on where it
// cannot. The descriptor is closed on both ways out of the loop.
Result<std::string> Iconv(const char* to, const char* from, std::string_view in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    return MakeError(ERROR_INVALID_PARAMETER, std::string("no converter from ") + from + " to " + to);
  }
  std::string out;
  // CP949 to UTF-8 turns two bytes into three at worst, so doubling is normally enough. The extra
  // 16 keep the buffer from being empty for empty input, since doubling zero would never make
  // room.
  out.resize(in.size() * 2 + 16);
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  size_t done = 0;
  for (;;) {
    // The output pointer is worked out again on each pass because resize may move the buffer. src
    // and src_left are advanced by iconv itself, so a retry continues after the input already
    // converted.
    char* dst = out.data() + done;
    size_t dst_left = out.size() - done;
    const size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    done = out.size() - dst_left;
    if (r != static_cast<size_t>(-1)) {
      // Flush any shift state.
      dst = out.data() + done;
      dst_left = out.size() - done;
      iconv(cd, nullptr, nullptr, &dst, &dst_left);
      done = out.size() - dst_left;
      break;
    }
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    iconv_close(cd);
    return BadText(from);
  }
  iconv_close(cd);
  out.resize(done);
  return out;
}

// Created once on first use and kept for the life of the process. It is null if the system lacks
// this locale; callers then change the case of ASCII letters only.
locale_t Utf8Locale() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

unsigned long FoldCase(unsigned long cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  locale_t loc = Utf8Locale();
  if (!loc) return cp;
  return static_cast<unsigned long>(towlower_l(static_cast<wint_t>(cp), loc));
}

// Maps one code point to one code point, so a letter whose other case needs two letters can't
// grow. If any byte sequence is invalid, the whole input comes back unchanged, not partly mapped.
std::string MapCase(std::string_view s, bool upper) {
  locale_t loc = Utf8Locale();
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const long cp = DecodeUtf8(s, i);
    if (cp < 0) return std::string(s);
    unsigned long m = static_cast<unsigned long>(cp);
    if (cp < 0x80) {
      if (upper && cp >= 'a' && cp <= 'z') m = cp - 32;
      if (!upper && cp >= 'A' && cp <= 'Z') m = cp + 32;
    } else if (loc) {
      m = upper ? towupper_l(static_cast<wint_t>(cp), loc) : towlower_l(static_cast<wint_t>(cp), loc);
    }
    AppendUtf8(out, m);
  }
  return out;
}

}  // namespace

Result<std::u16string> Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // UTF-16 never needs more units than UTF-8 has bytes: four bytes become two units at most.
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const long cp = DecodeUtf8(utf8, i);
    if (cp < 0) return BadText("UTF-8");
    AppendUtf16(out, static_cast<unsigned long>(cp));
  }
  return out;
}

Result<std::string> Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  // One unit takes at most three bytes, and a surrogate pair takes four for its two units.
  out.reserve(utf16.size() * 3);
  size_t i = 0;
  while (i < utf16.size()) {
    const long cp = DecodeUtf16(utf16, i);
    if (cp < 0) return BadText("UTF-16");
    AppendUtf8(out, static_cast<unsigned long>(cp));
  }
  return out;
}

std::u16string Utf8ToUtf16Lossy(std::string_view utf8) {
  std::u16string out;
  size_t i = 0;
  while (i < utf8.size()) {
    long cp = DecodeUtf8(utf8, i);
    // The decoder did not move, so stepping over one byte is what keeps the loop going. A text cut
    // off after E2 82 gives two U+FFFD, one for each byte.
    if (cp < 0) {
      cp = 0xFFFD;
      ++i;
    }
    AppendUtf16(out, static_cast<unsigned long>(cp));
  }
  return out;
}

std::string Utf16ToUtf8Lossy(std::u16string_view utf16) {
  std::string out;
  size_t i = 0;
  while (i < utf16.size()) {
    long cp = DecodeUtf16(utf16, i);
    // Only the unpaired unit is replaced: D83D followed by 0041 gives U+FFFD and then "A".
    if (cp < 0) {
      cp = 0xFFFD;
      ++i;
    }
    AppendUtf8(out, static_cast<unsigned long>(cp));
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (DecodeUtf8(text, i) < 0) return false;
  }
  return true;
}

Result<std::string> Cp949ToUtf8(std::string_view cp949) { return Iconv("UTF-8", "CP949", cp949); }

Result<std::string> Utf8ToCp949(std::string_view utf8) {
  // Checking first holds the input to the strict rules of DecodeUtf8, whatever iconv would accept.
  if (!IsValidUtf8(utf8)) return BadText("UTF-8");
  return Iconv("CP949", "UTF-8", utf8);
}

size_t WideLength(const WCHAR* s) {
  size_t n = 0;
  if (s) {
    while (s[n]) ++n;
  }
  return n;
}

// Returns the number of UTF-16 units, or 0 with the last error set on failure. A dst_len of 0 asks
// only for the size needed and writes nothing. Empty input with an explicit length of 0 also
// returns 0, without setting an error.
int MultiByteToWideChar(UINT code_page, const char* src, int src_len, WCHAR* dst, int dst_len) {
  if (!src || dst_len < 0 || (dst_len > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A negative length means the source ends in a NUL, which is then converted and counted too:
  // "AB" with -1 returns 3. With an explicit length no terminator is added to the output.
  const bool terminated = src_len < 0;
  std::string_view in(src, terminated ? std::strlen(src) + 1 : static_cast<size_t>(src_len));
  // Declared outside the branch because the view is pointed at it and must stay valid until the
  // UTF-16 conversion below.
  std::string utf8_holder;
  if (code_page == CP_949) {
    auto r = Cp949ToUtf8(in);
    if (!r) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    utf8_holder = std::move(*r);
    in = utf8_holder;
  } else if (code_page != CP_ACP && code_page != CP_UTF8) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto w = Utf8ToUtf16(in);
  if (!w) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  const int need = static_cast<int>(w->size());
  if (dst_len == 0) return need;
  if (need > dst_len) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, w->data(), w->size() * sizeof(WCHAR));
  return need;
}

// Mirrors MultiByteToWideChar, with the same rules for lengths and errors, but counts bytes. The
// text always becomes UTF-8 first and is turned into CP949 only if that page is asked for.
int WideCharToMultiByte(UINT code_page, const WCHAR* src, int src_len, char* dst, int dst_len) {
  if (!src || dst_len < 0 || (dst_len > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const bool terminated = src_len < 0;
  std::u16string_view in(src, terminated ? WideLength(src) + 1 : static_cast<size_t>(src_len));
  auto u = Utf16ToUtf8(in);
  if (!u) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  std::string out = std::move(*u);
  if (code_page == CP_949) {
    auto r = Utf8ToCp949(out);
    if (!r) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    out = std::move(*r);
  } else if (code_page != CP_ACP && code_page != CP_UTF8) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int need = static_cast<int>(out.size());
  if (dst_len == 0) return need;
  // The size is checked before the copy, so a buffer that is too small is left untouched instead
  // of being partly filled.
  if (need > dst_len) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, out.data(), out.size());
  return need;
}

// Letters are folded to lower case, which also sets the order: "_" (0x5F) sorts before all
// letters. When one text is the start of the other, the shorter comes first.
int CompareNoCaseAscii(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCaseAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareNoCaseAscii(a, b) == 0;
}

// Compares by folded code point, not by the rules of a language. Broken text still gets a result,
// since an invalid sequence is taken one byte at a time.
int CompareNoCase(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const size_t i0 = i, j0 = j;
    long x = DecodeUtf8(a, i);
    long y = DecodeUtf8(b, j);
    // Invalid bytes compare by their byte value.
    if (x < 0) { x = static_cast<unsigned char>(a[i0]); i = i0 + 1; }
    if (y < 0) { y = static_cast<unsigned char>(b[j0]); j = j0 + 1; }
    const unsigned long fx = FoldCase(static_cast<unsigned long>(x));
    const unsigned long fy = FoldCase(static_cast<unsigned long>(y));
    if (fx != fy) return fx < fy ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

// Bytes of multi-byte UTF-8 characters lie outside A to Z, so they pass through unchanged.
std::string ToLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::string ToUpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string ToLower(std::string_view s) { return MapCase(s, false); }
std::string ToUpper(std::string_view s) { return MapCase(s, true); }

std::string Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // The first vsnprintf uses up ap, so the second needs its own copy.
  va_list ap2;
  va_copy(ap2, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out;
  if (n > 0) {
    // n leaves out the terminating NUL, which vsnprintf also writes. A result of 4 characters
    // needs 5 bytes, and the last is cut off afterwards.
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, ap2);
    out.resize(static_cast<size_t>(n));
  }
  va_end(ap2);
  return out;
}

}  // namespace plat
