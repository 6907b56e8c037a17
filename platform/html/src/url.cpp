// Addresses: schemes, RFC 3986 resolution, percent coding and form encoding.
#include <cctype>
#include "html_internal.h"
#include "plat/resource.h"
#include "plat/text.h"

namespace plat::html {

// Returns the scheme in lower case, or an empty string for a relative address. The scan stops at
// the first character a scheme cannot hold, so "a/b:c" has none. A drive letter counts as one:
// "C:\x" gives "c".
std::string SchemeOf(std::string_view url) {
  std::size_t i = 0;
  if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return "";
  while (i < url.size() && (std::isalnum(static_cast<unsigned char>(url[i])) || url[i] == '+' || url[i] == '-' ||
                            url[i] == '.'))
    ++i;
  if (i >= url.size() || url[i] != ':') return "";
  return ToLowerAscii(url.substr(0, i));
}

// Cuts an address into its parts; the has_ flags tell an empty part from a missing one, as in "a?"
// and "a".
UrlParts SplitUrl(std::string_view url) {
  UrlParts p;
  std::string_view rest = url;
  std::string scheme = SchemeOf(url);
  if (!scheme.empty()) {
    p.scheme = scheme;
    p.has_scheme = true;
    rest.remove_prefix(scheme.size() + 1);
  }
  if (std::size_t h = rest.find('#'); h != std::string_view::npos) {
    p.fragment = std::string(rest.substr(h + 1));
    p.has_fragment = true;
    rest = rest.substr(0, h);
  }
  if (std::size_t q = rest.find('?'); q != std::string_view::npos) {
    p.query = std::string(rest.substr(q + 1));
    p.has_query = true;
    rest = rest.substr(0, q);
  }
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    std::size_t slash = rest.find('/');
    p.authority = std::string(rest.substr(0, slash));
    p.has_authority = true;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  p.path = std::string(rest);
  return p;
}

// Puts back what SplitUrl took apart, empty parts with their marks included.
std::string JoinUrl(const UrlParts& p) {
  std::string out;
  if (p.has_scheme) out += p.scheme + ":";
  if (p.has_authority) out += "//" + p.authority;
  out += p.path;
  if (p.has_query) out += "?" + p.query;
  if (p.has_fragment) out += "#" + p.fragment;
  return out;
}

namespace {

// RFC 3986 5.2.4.
std::string RemoveDotSegments(std::string_view in) {
  std::string out;
  std::string input(in);
  while (!input.empty()) {
    if (input.rfind("../", 0) == 0) {
      input.erase(0, 3);
    } else if (input.rfind("./", 0) == 0) {
      input.erase(0, 2);
    } else if (input.rfind("/./", 0) == 0) {
      input.replace(0, 3, "/");
    } else if (input == "/.") {
      input = "/";
    } else if (input.rfind("/../", 0) == 0 || input == "/..") {
      input = input.size() == 3 ? "/" : input.substr(3);
      std::size_t cut = out.rfind('/');
      out.erase(cut == std::string::npos ? 0 : cut);
    } else if (input == "." || input == "..") {
      input.clear();
    } else {
      // A leading slash belongs to the segment, so the search for the next one starts behind it.
      std::size_t next = input.find('/', input[0] == '/' ? 1 : 0);
      out += input.substr(0, next);
      input.erase(0, next == std::string::npos ? input.size() : next);
    }
  }
  return out;
}

}  // namespace

std::string ResolveUrl(std::string_view base, std::string_view reference) {
  // Blanks around an address in an attribute carry no meaning.
  while (!reference.empty() && std::isspace(static_cast<unsigned char>(reference.front()))) reference.remove_prefix(1);
  while (!reference.empty() && std::isspace(static_cast<unsigned char>(reference.back()))) reference.remove_suffix(1);
  UrlParts r = SplitUrl(reference);
  if (r.has_scheme) {
    r.path = RemoveDotSegments(r.path);
    return JoinUrl(r);
  }
  UrlParts b = SplitUrl(base);
  UrlParts t;
  t.scheme = b.scheme;
  t.has_scheme = b.has_scheme;
  if (r.has_authority) {
    t.authority = r.authority;
    t.has_authority = true;
    t.path = RemoveDotSegments(r.path);
    t.query = r.query;
    t.has_query = r.has_query;
  } else {
    t.authority = b.authority;
    t.has_authority = b.has_authority;
    if (r.path.empty()) {
      t.path = b.path;
      t.query = r.has_query ? r.query : b.query;
      t.has_query = r.has_query || b.has_query;
    } else {
      if (r.path[0] == '/') {
        t.path = RemoveDotSegments(r.path);
      } else {
        std::string merged;
        if (b.has_authority && b.path.empty()) {
          merged = "/" + r.path;
        } else {
          // Everything after the last slash of the base path is its file name, which the reference
          // replaces.
          std::size_t slash = b.path.rfind('/');
          merged = (slash == std::string::npos ? std::string() : b.path.substr(0, slash + 1)) + r.path;
        }
        t.path = RemoveDotSegments(merged);
      }
      t.query = r.query;
      t.has_query = r.has_query;
    }
  }
  // The fragment comes from the reference alone; that of the base is not passed on.
  t.fragment = r.fragment;
  t.has_fragment = r.has_fragment;
  return JoinUrl(t);
}

std::string PercentDecode(std::string_view s, bool plus_is_space) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // A percent sign without two hex digits after it is copied as it is, so "100%" stays "100%".
    if (c == '%' && i + 2 < s.size()) {
      int hi = HexDigitValue(s[i + 1]), lo = HexDigitValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(plus_is_space && c == '+' ? ' ' : c);
  }
  return out;
}

// Encodes byte by byte, so a UTF-8 character becomes several codes. Slashes and backslashes pass
// unchanged. "%" itself is encoded: otherwise a name such as "a%41" would decode to something
// else.
std::string PercentEncodePath(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (c <= 0x20 || c >= 0x7F || c == '%' || c == '#' || c == '?' || c == '"') {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Encodes pairs as a form body or query: the name q with the value "a b&c" gives "q=a+b%26c".
// Order and duplicate names are kept.
std::string FormUrlEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
  static const char* hex = "0123456789ABCDEF";
  auto enc = [](std::string_view s, std::string* out) {
    for (unsigned char c : s) {
      if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
        out->push_back(static_cast<char>(c));
      } else if (c == ' ') {
        out->push_back('+');
      } else {
        out->push_back('%');
        out->push_back(hex[c >> 4]);
        out->push_back(hex[c & 15]);
      }
    }
  };
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out.push_back('&');
    // Line breaks travel as CR LF, as browsers send them.
    std::string v;
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') {
        v += "\r\n";
        ++i;
      } else if (value[i] == '\n' || value[i] == '\r') {
        v += "\r\n";
      } else {
        v.push_back(value[i]);
      }
    }
    enc(name, &out);
    out.push_back('=');
    enc(v, &out);
  }
  return out;
}

std::string ResourceUrl(HINSTANCE library, UINT id) { return ResourceUrl(library, std::to_string(id)); }

// Names a resource of a library as a res: address. Returns an empty string if the library's folder
// cannot be found, so callers must check for it.
std::string ResourceUrl(HINSTANCE library, std::string_view name) {
  std::string folder = ResourceLibraryFolder(library);
  if (folder.empty()) return "";
  return "res://" + PercentEncodePath(folder) + "/" + PercentEncodePath(name);
}

}  // namespace plat::html
