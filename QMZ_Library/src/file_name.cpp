// The suite's file-name character map and names made from outside text.
#include "QMZ_Library/QMZ_FileName.h"

#include <cstring>
#include <vector>

namespace QMZ::Library {
namespace {

// The byte a character of a file name becomes (itself when allowed).
char MapByte(unsigned char c, int mode) {
  if (c < 0x20 || c == 0x7F) return '_';
  switch (c) {
    case '\\':
    case '/':
      return mode == 1 ? static_cast<char>(c) : '_';
    case ':':
      return mode == 1 ? ':' : ';';
    case '*':
    case '?':
    case '|':
      return '_';
    case '"':
      return '\'';
    case '<':
      return '(';
    case '>':
      return ')';
    default:
      return static_cast<char>(c);
  }
}

// The length of the UTF-8 character at text[i], or 0 when the bytes there
// do not form one (a stray continuation byte, a cut or overlong sequence, a
// surrogate, a code point above U+10FFFF).
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t n;
  unsigned cp;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

bool IsTrimmed(char c) { return c == ' ' || c == '.'; }

}  // namespace

int SanitizeFileName(char* text, int mode) {
  if (!text) return 0;
  if (std::strstr(text, "://")) return 0;
  for (char* p = text; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x80) *p = MapByte(c, mode);
  }
  return 1;
}

std::string SafeFileName(std::string_view prefix, std::string_view text, std::string_view fallback,
                         std::string_view suffix) {
  // Mapped, one whole character after the other, so that cutting later
  // never splits one.
  std::string safe;
  safe.reserve(text.size());
  std::vector<std::size_t> starts;  // where each character begins in safe
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8Length(text, i);
    starts.push_back(safe.size());
    if (n == 0) {
      safe += '_';
      ++i;
    } else if (n == 1) {
      safe += MapByte(static_cast<unsigned char>(text[i]), 0);
      ++i;
    } else {
      safe.append(text.substr(i, n));
      i += n;
    }
  }
  const std::size_t budget =
      prefix.size() + suffix.size() < kMaxFileNameBytes ? kMaxFileNameBytes - prefix.size() - suffix.size() : 0;
  // Leading dots and blanks go first; then the text is cut to the budget on
  // a character boundary, and trailing dots and blanks go last (a cut may
  // leave some at the end).
  std::size_t from = 0;
  while (from < safe.size() && IsTrimmed(safe[from])) ++from;
  std::size_t to = safe.size();
  if (to - from > budget) {
    to = from;
    for (std::size_t s : starts)
      if (s > from && s - from <= budget) to = s;
  }
  while (to > from && IsTrimmed(safe[to - 1])) --to;
  std::string name(prefix);
  if (to > from)
    name.append(safe, from, to - from);
  else
    name.append(fallback);
  name.append(suffix);
  return name;
}

}  // namespace QMZ::Library
