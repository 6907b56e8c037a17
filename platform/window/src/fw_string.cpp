// CString's operations.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include "plat/fw/string.h"
#include "plat/resource.h"
#include "plat/text.h"

// Carries out comparison, slicing, searching, trimming, tokenizing and formatting on one
// std::string member, s_, with int positions and lengths. Slicing and inserting clamp bad
// positions into range, while searching answers -1 and deleting changes nothing. Edits work in
// place and return the object, a count or the new length; slices are new strings. GetBuffer and
// GetBufferSetLength hand out the storage of s_ itself, so ReleaseBuffer has to follow a raw write
// to set the length again.
int CString::CompareNoCase(const char* o) const { return plat::CompareNoCase(s_, o ? o : ""); }

// Clamping first against the length and then count against what is left keeps substr from
// throwing: on "hello", Mid(3, 10) has n = 5 and count cut to 2, giving "lo".
CString CString::Mid(int first, int count) const {
  int n = GetLength();
  first = std::clamp(first, 0, n);
  count = std::clamp(count, 0, n - first);
  return CString(s_.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

CString CString::Right(int count) const {
  int n = GetLength();
  count = std::clamp(count, 0, n);
  return CString(s_.substr(static_cast<std::size_t>(n - count)));
}

CString CString::SpanIncluding(const char* set) const {
  std::size_t n = s_.find_first_not_of(set ? set : "");
  // When the whole string matches, n is npos and substr takes everything.
  return CString(s_.substr(0, n));
}

CString CString::SpanExcluding(const char* set) const {
  std::size_t n = s_.find_first_of(set ? set : "");
  return CString(s_.substr(0, n));
}

// Works on ASCII letters alone, whatever the locale: 'a' (97) becomes 65, and bytes outside a to z
// stay as they are.
CString& CString::MakeUpper() {
  for (char& c : s_)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return *this;
}

CString& CString::MakeLower() {
  for (char& c : s_)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return *this;
}

CString& CString::MakeReverse() {
  std::reverse(s_.begin(), s_.end());
  return *this;
}

int CString::Replace(char from, char to) {
  int n = 0;
  for (char& c : s_)
    if (c == from) {
      c = to;
      ++n;
    }
  return n;
}

int CString::Replace(const char* from, const char* to) {
  // An empty pattern would match at every position and keep the loop from ending.
  if (!from || !*from) return 0;
  // Copies, so that arguments pointing into s_ survive the edits below.
  std::string f(from), t(to ? to : "");
  int n = 0;
  // The search resumes after the inserted text, so a replacement holding the pattern is not
  // replaced again: "a" to "aa" turns "aba" into "aabaa" and returns 2.
  for (std::size_t at = s_.find(f); at != std::string::npos; at = s_.find(f, at + t.size())) {
    s_.replace(at, f.size(), t);
    ++n;
  }
  return n;
}

int CString::Remove(char c) {
  auto before = s_.size();
  s_.erase(std::remove(s_.begin(), s_.end(), c), s_.end());
  return static_cast<int>(before - s_.size());
}

int CString::Insert(int index, char c) {
  // A negative index inserts at the front, one past the end appends.
  index = std::clamp(index, 0, GetLength());
  s_.insert(static_cast<std::size_t>(index), 1, c);
  return GetLength();
}

int CString::Insert(int index, const char* s) {
  index = std::clamp(index, 0, GetLength());
  s_.insert(static_cast<std::size_t>(index), s ? s : "");
  return GetLength();
}

int CString::Delete(int index, int count) {
  // A bad index or count leaves the text alone; a count reaching past the end is cut short by
  // erase.
  if (index < 0 || index >= GetLength() || count <= 0) return GetLength();
  s_.erase(static_cast<std::size_t>(index), static_cast<std::size_t>(count));
  return GetLength();
}

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
}  // namespace

CString& CString::TrimLeft() {
  std::size_t i = 0;
  while (i < s_.size() && IsBlank(s_[i])) ++i;
  s_.erase(0, i);
  return *this;
}

CString& CString::TrimLeft(char c) {
  std::size_t i = 0;
  while (i < s_.size() && s_[i] == c) ++i;
  s_.erase(0, i);
  return *this;
}

CString& CString::TrimLeft(const char* set) {
  // If every character is in the set the search gives npos, and min turns that into the full
  // length, emptying the string.
  s_.erase(0, std::min(s_.size(), s_.find_first_not_of(set ? set : "")));
  return *this;
}

CString& CString::TrimRight() {
  while (!s_.empty() && IsBlank(s_.back())) s_.pop_back();
  return *this;
}

CString& CString::TrimRight(char c) {
  while (!s_.empty() && s_.back() == c) s_.pop_back();
  return *this;
}

CString& CString::TrimRight(const char* set) {
  std::size_t n = s_.find_last_not_of(set ? set : "");
  // npos means nothing is to be kept; otherwise n is the last kept index, so the length is n + 1.
  s_.resize(n == std::string::npos ? 0 : n + 1);
  return *this;
}

int CString::Find(char c, int start) const {
  // A start equal to the length is accepted and simply leaves nothing to scan.
  if (start < 0 || start > GetLength()) return -1;
  std::size_t at = s_.find(c, static_cast<std::size_t>(start));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const char* s, int start) const {
  if (!s || start < 0 || start > GetLength()) return -1;
  std::size_t at = s_.find(s, static_cast<std::size_t>(start));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char c) const {
  std::size_t at = s_.rfind(c);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(const char* set) const {
  std::size_t at = s_.find_first_of(set ? set : "");
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

// Start with pos at 0 and call until pos is -1. On "a,b" with "," the calls return "a" (pos 2),
// then "b" (pos 3), then an empty string with pos -1. Runs of delimiters are skipped, so no empty
// token comes from between them.
CString CString::Tokenize(const char* delims, int& pos) const {
  std::string d = delims ? delims : "";
  if (pos < 0 || pos >= GetLength()) {
    pos = -1;
    return CString();
  }
  std::size_t start = s_.find_first_not_of(d, static_cast<std::size_t>(pos));
  if (start == std::string::npos) {
    pos = -1;
    return CString();
  }
  std::size_t end = s_.find_first_of(d, start);
  if (end == std::string::npos) end = s_.size();
  // Steps over the one delimiter that ended the token, unless the token ran to the end.
  pos = static_cast<int>(end + (end < s_.size() ? 1 : 0));
  return CString(s_.substr(start, end - start));
}

void CString::FormatV(const char* fmt, va_list args) {
  if (!fmt) {
    s_.clear();
    return;
  }
  va_list copy;
  // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
  // second pass.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n < 0) {
    s_.clear();
    return;
  }
  // One more than the length, for the terminator vsnprintf writes; the resize below drops it.
  // Formatting into a separate string also lets arguments point into s_.
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), fmt, args);
  out.resize(static_cast<std::size_t>(n));
  s_ = std::move(out);
}

void CString::Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  FormatV(fmt, args);
  va_end(args);
}

void CString::AppendFormat(const char* fmt, ...) {
  CString more;
  va_list args;
  va_start(args, fmt);
  more.FormatV(fmt, args);
  va_end(args);
  s_ += more.s_;
}

// Growing pads with NULs that count towards the length until ReleaseBuffer. The pointer holds only
// until s_ is next changed.
char* CString::GetBuffer(int min_len) {
  if (min_len > GetLength()) s_.resize(static_cast<std::size_t>(min_len));
  return s_.data();
}

char* CString::GetBufferSetLength(int len) {
  s_.resize(static_cast<std::size_t>(std::max(len, 0)));
  return s_.data();
}

void CString::ReleaseBuffer(int new_len) {
  // A negative length means up to the first NUL: after GetBuffer(260) and writing "abc", the
  // length becomes 3. Larger values are capped, so this call cannot grow the string.
  if (new_len < 0) new_len = static_cast<int>(std::strlen(s_.c_str()));
  s_.resize(static_cast<std::size_t>(std::min(new_len, GetLength())));
}

BOOL CString::LoadString(UINT id) {
  // Cleared first, so a missing module leaves no old text behind.
  s_.clear();
  HINSTANCE lib = plat::FindResourceHandle(MAKEINTRESOURCE(id), RT_STRING);
  return lib && plat::LoadString(lib, id, &s_) > 0 ? TRUE : FALSE;
}
