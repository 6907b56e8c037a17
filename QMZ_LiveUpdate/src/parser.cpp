/*
 * Turns the text lines of an update list into names, numbers, lists and versions. The typed
 * readers all go through ReadValue, which splits the line at "=" and compares the key, so a line
 * with another key is E_FAIL and a caller can try one key after another. E_INVALIDARG stands for a
 * missing output, an empty key or an empty line. No state is kept between calls, and on failure
 * the output stays as it was, except in ReadVersionRecord.
 */
#include "parser.h"

#include "QMZ_Version/QMZ_Version.h"
#include "plat/text.h"

namespace QMZ::LiveUpdate {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Empty parts are dropped, so "a||b" gives a and b, and empty text gives no parts. The parts are
// views into the text, which must outlive them.
std::vector<std::string_view> SplitAt(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find(sep, pos);
    if (end == std::string_view::npos) end = text.size();
    if (end > pos) parts.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return parts;
}

}  // namespace

// Unpacks a version held in one number: 0x00012345 gives 1, 0x23 and 4, that is 1.35.4.0. The top
// byte and the lowest four bits are not used.
QWORD QMZ_LiveUpdateVersion::VersionOfValue(DWORD x) {
  return QMZ::Version::QMZ_Version::MakeVersion(static_cast<WORD>(x >> 16 & 0xFF), static_cast<WORD>(x >> 8 & 0xFF),
                                                static_cast<WORD>(x >> 4 & 0xF), 0)
      .QuadPart;
}

// Gives 1, 0 or -1, or -2 when both records have the same type but hold neither a version nor a
// number. Test for -2 before reading a negative answer as "older". For mixed types the number is
// first unpacked into a version.
int QMZ_LiveUpdateVersion::Compare(const QMZ_LiveUpdateVersion& a, const QMZ_LiveUpdateVersion& b) {
  auto cmp = [](QWORD x, QWORD y) { return x > y ? 1 : (x < y ? -1 : 0); };
  if (a.type == b.type) {
    if (a.type == Version) return cmp(a.version, b.version);
    if (a.type == UInt32) return cmp(a.value, b.value);
    return -2;
  }
  const QWORD x = a.type == Version ? a.version : VersionOfValue(a.value);
  const QWORD y = b.type == Version ? b.version : VersionOfValue(b.value);
  return cmp(x, y);
}

std::string QMZ_LiveUpdateParser::TrimBlanks(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

// Unlike TrimBlanks, leaves tabs in place.
std::string QMZ_LiveUpdateParser::TrimSpaces(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  return std::string(text.substr(b, e - b));
}

std::string QMZ_LiveUpdateParser::StripComment(std::string_view line) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = line.find("//", from);
    if (at == std::string_view::npos) break;
    if (at > 0 && line[at - 1] == ':') {  // the slashes of "://"
      from = at + 2;
      continue;
    }
    line = line.substr(0, at);
    break;
  }
  return TrimBlanks(line);
}

HRESULT QMZ_LiveUpdateParser::SplitKeyValue(std::string_view line, std::string* key, std::string* value) {
  if (!key || !value) return E_INVALIDARG;
  const std::string text = TrimBlanks(line);
  if (text.empty()) return E_INVALIDARG;
  const std::vector<std::string_view> parts = SplitAt(text, '=');
  // Exactly two non-empty parts are needed. "Key =" has one and "a=b=c" has three, so both fail; a
  // value cannot contain "=".
  if (parts.size() != 2) return E_FAIL;
  *key = TrimBlanks(parts[0]);
  *value = TrimBlanks(parts[1]);
  return S_OK;
}

HRESULT QMZ_LiveUpdateParser::ReadValue(std::string_view line, std::string_view key, std::string* value) {
  if (!value || key.empty()) return E_INVALIDARG;
  std::string k, v;
  if (const HRESULT r = SplitKeyValue(line, &k, &v); r != S_OK) return r;
  if (!plat::EqualsNoCaseAscii(k, key)) return E_FAIL;
  *value = std::move(v);
  return S_OK;
}

HRESULT QMZ_LiveUpdateParser::ReadInteger(std::string_view line, std::string_view key, QWORD* value) {
  if (!value) return E_INVALIDARG;
  std::string v;
  if (const HRESULT r = ReadValue(line, key, &v); r != S_OK) return r;
  QWORD n = 0;
  for (char c : v) {
    // Commas are skipped as digit grouping, and reading ends at any other character: "1,234 bytes"
    // gives 1234. A value without leading digits gives 0 and still counts as read.
    if (c == ',') continue;
    if (!IsDigit(c)) break;
    n = n * 10 + static_cast<QWORD>(c - '0');
  }
  *value = n;
  return S_OK;
}

// Reads decimal or 0x numbers up to the first character that does not fit, and gives 0 when there
// is no number. After "0x" a decimal digit must come first: "0x0A00" is 2560, but "0xA00" is 0.
DWORD QMZ_LiveUpdateParser::ReadNumber(std::string_view text) {
  const std::string t = TrimBlanks(text);
  if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    const std::string_view rest = std::string_view(t).substr(2);
    if (rest.empty() || !IsDigit(rest[0])) return 0;
    DWORD n = 0;
    for (char c : rest) {
      const int d = plat::HexDigitValue(c);
      if (d < 0) break;
      n = (n << 4) | static_cast<DWORD>(d);
    }
    return n;
  }
  if (t.empty() || !IsDigit(t[0])) return 0;
  DWORD n = 0;
  for (char c : t) {
    if (!IsDigit(c)) break;
    n = n * 10 + static_cast<DWORD>(c - '0');
  }
  return n;
}

HRESULT QMZ_LiveUpdateParser::ReadNumberList(std::string_view line, std::string_view key,
                                             std::vector<DWORD>* values) {
  if (!values) return E_INVALIDARG;
  std::string v;
  if (const HRESULT r = ReadValue(line, key, &v); r != S_OK) return r;
  std::vector<DWORD> out;
  for (std::string_view part : SplitAt(v, '|')) out.push_back(ReadNumber(TrimSpaces(part)));
  // Reached with no parts when the value consists of separators only, such as "|". A part that is
  // not a number does not fail; it enters the list as 0.
  if (out.empty()) return E_FAIL;
  *values = std::move(out);
  return S_OK;
}

HRESULT QMZ_LiveUpdateParser::ReadTextList(std::string_view line, std::string_view key,
                                           std::vector<std::string>* values) {
  if (!values) return E_INVALIDARG;
  std::string v;
  if (const HRESULT r = ReadValue(line, key, &v); r != S_OK) return r;
  std::vector<std::string> out;
  // The parts are not trimmed: "a | b" gives "a " and " b", which matters to whoever compares them
  // as whole strings.
  for (std::string_view part : SplitAt(v, '|')) out.emplace_back(part);
  if (out.empty()) return E_FAIL;
  *values = std::move(out);
  return S_OK;
}

// Packs up to four parts into one number, filling missing ones with 0: "1.2.3" is 1.2.3.0. Since
// empty parts are dropped, ".5" is 5.0.0.0. The answer 0 means that there is no usable version,
// for example with five parts or a leading letter.
QWORD QMZ_LiveUpdateParser::ReadVersion(std::string_view text) {
  const std::string t = TrimBlanks(text);
  if (t.empty() || !(IsDigit(t[0]) || t[0] == '.' || t[0] == ' ')) return 0;
  const std::vector<std::string_view> parts = SplitAt(t, '.');
  if (parts.size() > 4) return 0;
  WORD w[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < parts.size(); ++i) w[i] = static_cast<WORD>(ReadNumber(parts[i]));
  return QMZ::Version::QMZ_Version::MakeVersion(w[0], w[1], w[2], w[3]).QuadPart;
}

HRESULT QMZ_LiveUpdateParser::ReadVersionRecord(std::string_view line, std::string_view key,
                                                QMZ_LiveUpdateVersion* record) {
  if (!record) return E_INVALIDARG;
  std::string v;
  if (const HRESULT r = ReadValue(line, key, &v); r != S_OK) return r;
  v = TrimSpaces(v);
  QMZ_LiveUpdateVersion out;
  // The form of the value picks the type: with 0x it is kept as a number, and even 0 is accepted;
  // otherwise it must be a dotted version.
  if (v.size() >= 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    out.type = QMZ_LiveUpdateVersion::UInt32;
    out.value = ReadNumber(v);
  } else {
    out.type = QMZ_LiveUpdateVersion::Version;
    out.version = ReadVersion(v);
    if (out.version == 0) {
      // A version of 0 also wipes what the record held, so an earlier value cannot pass for this
      // line's.
      record->Clear();
      return E_FAIL;
    }
  }
  *record = out;
  return S_OK;
}

HRESULT QMZ_LiveUpdateParser::ReadSetupOption(std::string_view line, std::string_view key, int* option) {
  if (!option) return E_INVALIDARG;
  std::string v;
  if (const HRESULT r = ReadValue(line, key, &v); r != S_OK) return r;
  v = TrimBlanks(v);
  struct Name {
    const char* text;
    int option;
  };
  // The numbers are those of QMZ_LiveUpdateSetupOption and must change together with it. Text that
  // is no name here is read as a number: "3" gives 3, and an unknown word gives 0, which is a
  // plain copy. A number outside the enum is passed on as it is.
  static constexpr Name kNames[] = {
      {"EXECUTE", 2}, {"COPY", 0}, {"COPYNOTEXIST", 1}, {"REGIST", 3}, {"SHELLEXECUTE", 4}};
  for (const Name& n : kNames) {
    if (plat::EqualsNoCaseAscii(v, n.text)) {
      *option = n.option;
      return S_OK;
    }
  }
  *option = static_cast<int>(ReadNumber(v));
  return S_OK;
}

}  // namespace QMZ::LiveUpdate
