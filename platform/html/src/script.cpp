// The one kind of script the views understand: a page closing its window.
#include <cctype>
#include <regex>
#include "html_internal.h"
#include "plat/text.h"

namespace plat::html {
namespace {

std::string Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

// Strips a leading "javascript:", the HTML comment marks and line comments. The line break after a
// "//" comment is kept, because IsCloseScript uses it as the end of a statement.
std::string ScriptBody(std::string_view script) {
  std::string s = Trim(script);
  if (s.size() >= 11 && EqualsNoCaseAscii(std::string_view(s).substr(0, 11), "javascript:")) s = Trim(s.substr(11));
  // Old pages hide their scripts in comments: "<!-- ... //-->".
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s.compare(i, 4, "<!--") == 0) {
      i += 4;
    } else if (s.compare(i, 3, "-->") == 0) {
      i += 3;
    } else if (s.compare(i, 2, "//") == 0) {
      std::size_t nl = s.find('\n', i);
      i = nl == std::string::npos ? s.size() : nl;
    } else {
      out.push_back(s[i++]);
    }
  }
  return Trim(out);
}

// True only if the script closes the window and does nothing else. "window.close(); return false"
// passes: the first statement matches close_call, the second no_op. "return false" alone fails, as
// nothing closes.
bool IsCloseScript(std::string_view script) {
  static const std::regex close_call(R"(^((window|self|top|parent)\s*\.\s*)?close\s*\(\s*\)$)");
  static const std::regex no_op(R"(^return\s+(false|true)$)");
  std::string body = ScriptBody(script);
  bool closes = false;
  std::size_t start = 0;
  // The start may equal the size: after a trailing ";" one last, empty statement is read and
  // skipped.
  while (start <= body.size()) {
    std::size_t end = body.find_first_of(";\n", start);
    std::string stmt = Trim(std::string_view(body).substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (!stmt.empty()) {
      if (std::regex_match(stmt, close_call)) {
        closes = true;
      } else if (!std::regex_match(stmt, no_op)) {
        // One unknown statement rejects the whole script, even if a close call came before it.
        return false;
      }
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return closes;
}

}  // namespace plat::html
