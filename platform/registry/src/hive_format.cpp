/*
 * Turns the text of a registry hive into a tree of Key nodes and back, and gives the lookups and
 * edits on that tree. ParseHive runs a Parser line by line: a key line selects the current key,
 * and the value lines after it go into that key. The first bad line ends the parse with an error
 * and the partial tree is dropped. SerializeHive walks the tree from parent to children and writes
 * the form the parser reads. Names are matched as FoldName returns them, so parser and lookups
 * must both go through it.
 */
#include "hive_format.h"

#include <cstring>
#include "plat/registry.h"
#include "plat/text.h"

namespace plat::reg {

namespace {

constexpr std::string_view kMagic = "#QMZ-HIVE 1";
constexpr char kHex[] = "0123456789abcdef";

void AppendHexByte(std::string& out, unsigned char c) {
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// Bytes >= 0x80 stay as they are when the whole text is valid UTF-8, so that
// names and texts in any language stay readable; otherwise they are escaped.
std::string EscapeKeyName(std::string_view name) {
  const bool utf8 = IsValidUtf8(name);
  std::string out;
  for (char ch : name) {
    auto c = static_cast<unsigned char>(ch);
    // '\' separates the parts of a path and '%' starts an escape, so both are escaped inside a
    // name: "a\b" becomes "a%5cb" and "50%" becomes "50%25".
    if (c < 0x20 || c == 0x7f || c == '%' || c == '[' || c == ']' || c == '\\' ||
        (c >= 0x80 && !utf8)) {
      out += '%';
      AppendHexByte(out, c);
    } else {
      out += ch;
    }
  }
  return out;
}

// Line breaks in the text must be escaped because the parser splits at '\n' before it looks at
// quotes; a raw one would cut the value in two.
std::string Quote(std::string_view text) {
  const bool utf8 = IsValidUtf8(text);
  std::string out = "\"";
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7f || (c >= 0x80 && !utf8)) {
      out += "\\x";
      AppendHexByte(out, c);
    } else {
      out += ch;
    }
  }
  out += '"';
  return out;
}

void AppendHexBytes(std::string& out, std::string_view data) {
  for (size_t i = 0; i < data.size(); ++i) {
    if (i) out += ',';
    AppendHexByte(out, static_cast<unsigned char>(data[i]));
  }
}

void SerializeValue(std::string& out, const Value& v) {
  if (v.name.empty()) {
    out += '@';
  } else {
    out += Quote(v.name);
  }
  out += '=';
  const std::string_view d = v.data;
  // The quoted form implies a final zero, so it fits only data that has one: "ab" with its zero
  // becomes sz:"ab", without it hex(1):61,62. Empty data also goes to the hex form, and must be
  // ruled out before back() is called.
  if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && !d.empty() && d.back() == '\0') {
    out += v.type == REG_SZ ? "sz:" : "expand_sz:";
    out += Quote(d.substr(0, d.size() - 1));
  } else if (v.type == REG_DWORD && d.size() == 4) {
    std::uint32_t x;
    // Copied in the machine's byte order, as the parser does in reverse. On a little-endian
    // machine the bytes 32 00 00 00 become dword:00000032.
    std::memcpy(&x, d.data(), 4);
    out += Format("dword:%08x", x);
  } else if (v.type == REG_QWORD && d.size() == 8) {
    std::uint64_t x;
    std::memcpy(&x, d.data(), 8);
    out += Format("qword:%016llx", static_cast<unsigned long long>(x));
  } else if (v.type == REG_BINARY) {
    out += "hex:";
    AppendHexBytes(out, d);
  } else {
    out += Format("hex(%x):", v.type);
    AppendHexBytes(out, d);
  }
  out += '\n';
}

void SerializeKey(std::string& out, const Key& key, const std::string& path) {
  // The root has no name, so its line is "[]", written only when it has values to hold. Other keys
  // get a line even when empty, or they would be lost on reading.
  if (!path.empty() || !key.values.empty()) {
    out += '[';
    out += path;
    out += "]\n";
  }
  for (const Value& v : key.values) SerializeValue(out, v);
  for (const auto& [folded, child] : key.subkeys) {
    // Only the child's own name is escaped, since path already is; escaping it again would turn
    // "%5b" into "%255b".
    std::string child_path = path.empty() ? EscapeKeyName(child->name)
                                          : path + '\\' + EscapeKeyName(child->name);
    SerializeKey(out, *child, child_path);
  }
}

class Parser {
 public:
  Parser(std::string_view text, std::string_view file) : text_(text), file_(file) {}

  Result<std::unique_ptr<Key>> Run() {
    auto root = std::make_unique<Key>();
    // An empty file is an empty hive; without this test it would fail the check of the first line.
    if (text_.empty()) return root;
    Key* current = root.get();
    size_t pos = 0;
    while (pos <= text_.size()) {
      size_t end = text_.find('\n', pos);
      if (end == std::string_view::npos) end = text_.size();
      std::string_view line = text_.substr(pos, end - pos);
      pos = end + 1;
      ++line_no_;
      // Drops the '\r' of CRLF files and trailing blanks left by an editor. Spaces at the end of a
      // quoted text survive because the closing quote follows them.
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
      // Checked before comments are skipped, because the required line itself starts with '#'.
      if (line_no_ == 1) {
        if (line != kMagic) return Fail(line, std::string("the first line \"") + std::string(kMagic) + "\"");
        continue;
      }
      if (line.empty() || line[0] == '#' || line[0] == ';') continue;
      if (line[0] == '[') {
        auto k = ParseKeyLine(line, root.get());
        if (!k) return k.take_error();
        current = *k;
      } else if (line[0] == '@' || line[0] == '"') {
        PLAT_TRY(ParseValueLine(line, current));
      } else {
        return Fail(line, "a key line \"[path]\", a value line '\"name\"=type:data' or '@=type:data', or a comment");
      }
      if (end == text_.size()) break;
    }
    return root;
  }

 private:
  Error Fail(std::string_view found, const std::string& expected) const {
    std::string shown(found.substr(0, 60));
    for (char& c : shown)
      if (static_cast<unsigned char>(c) < 0x20) c = '?';
    if (found.size() > 60) shown += "...";
    return MakeError(ERROR_BADDB, Format("registry hive %.*s, line %d: found \"%s\", expected %s",
                                         static_cast<int>(file_.size()), file_.data(), line_no_,
                                         shown.c_str(), expected.c_str()));
  }

  // Walks the path from the root and creates the keys it does not find, so a parent without a line
  // of its own is accepted. A path that appears again, in any case, selects the existing key,
  // which keeps its first spelling.
  Result<Key*> ParseKeyLine(std::string_view line, Key* root) {
    if (line.size() < 2 || line.back() != ']') return Fail(line, "a key line ending in ']'");
    std::string_view body = line.substr(1, line.size() - 2);
    Key* key = root;
    if (body.empty()) return key;
    size_t start = 0;
    while (true) {
      // The path is split before escapes are decoded, so "%5c" yields a backslash inside a name
      // and not a new level.
      size_t sep = body.find('\\', start);
      std::string_view part = body.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start);
      std::string name;
      for (size_t i = 0; i < part.size(); ++i) {
        char c = part[i];
        if (c == '%') {
          if (i + 2 >= part.size()) return Fail(line, "%HH escapes in the key path");
          int a = HexDigitValue(part[i + 1]), b = HexDigitValue(part[i + 2]);
          if (a < 0 || b < 0) return Fail(line, "%HH escapes in the key path");
          name += static_cast<char>(a * 16 + b);
          i += 2;
        } else if (c == '[' || c == ']') {
          return Fail(line, "'[' and ']' in a key path escaped as %5b and %5d");
        } else {
          name += c;
        }
      }
      if (name.empty()) return Fail(line, "key names that are not empty");
      std::string folded = FoldName(name);
      auto it = key->subkeys.find(folded);
      if (it == key->subkeys.end()) {
        auto child = std::make_unique<Key>();
        child->name = std::move(name);
        it = key->subkeys.emplace(std::move(folded), std::move(child)).first;
      }
      key = it->second.get();
      if (sep == std::string_view::npos) break;
      start = sep + 1;
    }
    return key;
  }

  // Reads a quoted text at line[pos] ('"'); pos ends after the closing quote.
  Result<std::string> ParseQuoted(std::string_view line, size_t& pos) {
    std::string out;
    ++pos;
    while (pos < line.size()) {
      char c = line[pos++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos >= line.size()) break;
      char e = line[pos++];
      if (e == '\\' || e == '"') {
        out += e;
      } else if (e == 'x' && pos + 1 < line.size() && HexDigitValue(line[pos]) >= 0 &&
                 HexDigitValue(line[pos + 1]) >= 0) {
        out += static_cast<char>(HexDigitValue(line[pos]) * 16 + HexDigitValue(line[pos + 1]));
        pos += 2;
      } else {
        return Fail(line, "only \\\\, \\\" and \\xHH escapes in a quoted text");
      }
    }
    return Fail(line, "a closing '\"'");
  }

  // Takes "" as no bytes and "00,01" as two. A trailing comma fails, since two more digits must
  // follow it. line serves only the error message.
  Result<std::string> ParseHexBytes(std::string_view line, std::string_view hex) {
    std::string out;
    if (hex.empty()) return out;
    size_t i = 0;
    while (true) {
      if (i + 2 > hex.size() || HexDigitValue(hex[i]) < 0 || HexDigitValue(hex[i + 1]) < 0)
        return Fail(line, "bytes as two hex digits separated by ','");
      out += static_cast<char>(HexDigitValue(hex[i]) * 16 + HexDigitValue(hex[i + 1]));
      i += 2;
      if (i == hex.size()) return out;
      if (hex[i] != ',') return Fail(line, "bytes as two hex digits separated by ','");
      ++i;
    }
  }

  // Needs exactly the given number of digits. Callers pass at most 16, so the 64-bit result cannot
  // overflow.
  static bool ParseHexNumber(std::string_view s, size_t digits, std::uint64_t* out) {
    if (s.size() != digits) return false;
    std::uint64_t v = 0;
    for (char c : s) {
      int d = HexDigitValue(c);
      if (d < 0) return false;
      v = v * 16 + static_cast<unsigned>(d);
    }
    *out = v;
    return true;
  }

  Status ParseValueLine(std::string_view line, Key* key) {
    std::string name;
    size_t pos = 0;
    if (line[0] == '@') {
      pos = 1;
    } else {
      auto q = ParseQuoted(line, pos);
      if (!q) return q.take_error();
      name = std::move(*q);
      if (name.empty()) return Fail(line, "the default value written as @");
    }
    if (pos >= line.size() || line[pos] != '=') return Fail(line, "'=' after the value name");
    ++pos;
    // The search starts after '=', so a colon in the name is not taken for this one; later colons,
    // as in sz:"a:b", belong to the data.
    size_t colon = line.find(':', pos);
    if (colon == std::string_view::npos) return Fail(line, "type:data after '='");
    std::string_view type_word = line.substr(pos, colon - pos);
    std::string_view rest = line.substr(colon + 1);
    DWORD type = 0;
    std::string data;
    if (type_word == "sz" || type_word == "expand_sz") {
      type = type_word == "sz" ? REG_SZ : REG_EXPAND_SZ;
      if (rest.empty() || rest[0] != '"') return Fail(line, "a quoted text after sz: or expand_sz:");
      size_t qpos = colon + 1;
      auto q = ParseQuoted(line, qpos);
      if (!q) return q.take_error();
      if (qpos != line.size()) return Fail(line, "the end of the line after the closing '\"'");
      data = std::move(*q);
      // Puts back the zero that SerializeValue leaves out, so sz:"" is one zero byte and not empty
      // data.
      data += '\0';
    } else if (type_word == "dword") {
      std::uint64_t v;
      if (!ParseHexNumber(rest, 8, &v)) return Fail(line, "dword: with 8 hex digits");
      auto x = static_cast<std::uint32_t>(v);
      data.assign(reinterpret_cast<const char*>(&x), 4);
      type = REG_DWORD;
    } else if (type_word == "qword") {
      std::uint64_t v;
      if (!ParseHexNumber(rest, 16, &v)) return Fail(line, "qword: with 16 hex digits");
      data.assign(reinterpret_cast<const char*>(&v), 8);
      type = REG_QWORD;
    } else if (type_word == "hex") {
      auto b = ParseHexBytes(line, rest);
      if (!b) return b.take_error();
      data = std::move(*b);
      type = REG_BINARY;
    } else if (type_word.size() > 5 && type_word.substr(0, 4) == "hex(" && type_word.back() == ')' &&
               type_word.size() <= 4 + 8 + 1) {
      // The length limits above leave 1 to 8 digits here, which fit a DWORD: "hex(7)" has 6
      // characters and gives "7", while "hex()" is refused.
      std::string_view num = type_word.substr(4, type_word.size() - 5);
      std::uint64_t v;
      if (!ParseHexNumber(num, num.size(), &v)) return Fail(line, "hex(N) with N in hex");
      type = static_cast<DWORD>(v);
      auto b = ParseHexBytes(line, rest);
      if (!b) return b.take_error();
      data = std::move(*b);
    } else {
      return Fail(line, "a type sz, expand_sz, dword, qword, hex or hex(N)");
    }
    // SetValue would silently overwrite the earlier value. The comparison ignores case, so
    // "Volume" and "volume" under one key are an error.
    if (key->FindValue(name)) return Fail(line, "each value name once per key");
    key->SetValue(name, type, data);
    return {};
  }

  std::string_view text_;
  std::string_view file_;
  int line_no_ = 0;
};

}  // namespace

std::string FoldName(std::string_view name) {
  // Names that are not UTF-8 still compare without regard to ASCII case.
  return IsValidUtf8(name) ? ToLower(name) : ToLowerAscii(name);
}

Key* Key::Child(std::string_view name) const {
  auto it = subkeys.find(FoldName(name));
  return it == subkeys.end() ? nullptr : it->second.get();
}

// Returns null when there is no such value. Use the pointer only until values are next added or
// removed.
Value* Key::FindValue(std::string_view name) {
  std::string folded = FoldName(name);
  for (Value& v : values)
    if (v.folded == folded) return &v;
  return nullptr;
}

// Returns whether anything changed: setting the same type and data again gives false. An existing
// value keeps its place and the spelling of its name; a new one goes to the end, which preserves
// the order of first setting.
bool Key::SetValue(std::string_view name, DWORD type, std::string_view data) {
  if (Value* v = FindValue(name)) {
    if (v->type == type && v->data == data) return false;
    v->type = type;
    v->data.assign(data);
    return true;
  }
  values.push_back(Value{std::string(name), FoldName(name), type, std::string(data)});
  return true;
}

bool Key::RemoveValue(std::string_view name) {
  std::string folded = FoldName(name);
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (it->folded == folded) {
      values.erase(it);
      return true;
    }
  }
  return false;
}

// The parts are plain names, not escaped ones. An empty path gives root itself.
Key* FindKey(Key* root, const std::vector<std::string>& path) {
  Key* k = root;
  for (const std::string& part : path) {
    k = k->Child(part);
    if (!k) return nullptr;
  }
  return k;
}

Result<std::unique_ptr<Key>> ParseHive(std::string_view text, std::string_view file_name) {
  return Parser(text, file_name).Run();
}

// Even an empty tree yields the first line, so the result can be parsed again.
std::string SerializeHive(const Key& root) {
  std::string out(kMagic);
  out += "\n";
  SerializeKey(out, root, std::string());
  return out;
}

}  // namespace plat::reg
