// CString: the framework's text, a UTF-8 string with the framework's
// operations. Indices and lengths count bytes, as the suite's "ANSI" texts
// do. Not shared between threads without a lock.
#pragma once
#include <cstdarg>
#include <cstring>
#include <string>
#include <string_view>
#include "plat/types.h"

class CString {
 public:
  CString() = default;
  CString(const char* s) : s_(s ? s : "") {}  // NOLINT: converts as the framework's does
  CString(const char* s, int n) : s_(s ? std::string(s, static_cast<std::size_t>(n < 0 ? 0 : n)) : std::string()) {}
  CString(std::string s) : s_(std::move(s)) {}  // NOLINT
  CString(std::string_view s) : s_(s) {}        // NOLINT
  CString(char c, int count = 1) : s_(static_cast<std::size_t>(count < 0 ? 0 : count), c) {}

  int GetLength() const { return static_cast<int>(s_.size()); }
  bool IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  char GetAt(int i) const { return s_[static_cast<std::size_t>(i)]; }
  void SetAt(int i, char c) { s_[static_cast<std::size_t>(i)] = c; }
  char operator[](int i) const { return GetAt(i); }
  operator const char*() const { return s_.c_str(); }  // NOLINT
  const char* GetString() const { return s_.c_str(); }
  const std::string& str() const { return s_; }
  std::string& str() { return s_; }

  CString& operator=(const char* s) {
    s_ = s ? s : "";
    return *this;
  }
  CString& operator=(const std::string& s) {
    s_ = s;
    return *this;
  }
  CString& operator=(char c) {
    s_.assign(1, c);
    return *this;
  }
  CString& operator+=(const CString& o) {
    s_ += o.s_;
    return *this;
  }
  CString& operator+=(const char* s) {
    if (s) s_ += s;
    return *this;
  }
  CString& operator+=(char c) {
    s_ += c;
    return *this;
  }
  void Append(const char* s) { *this += s; }
  void AppendChar(char c) { s_ += c; }

  int Compare(const char* o) const { return std::strcmp(s_.c_str(), o ? o : ""); }
  int CompareNoCase(const char* o) const;
  int Collate(const char* o) const { return Compare(o); }

  CString Mid(int first) const { return Mid(first, GetLength()); }
  CString Mid(int first, int count) const;
  CString Left(int count) const { return Mid(0, count); }
  CString Right(int count) const;
  CString SpanIncluding(const char* set) const;
  CString SpanExcluding(const char* set) const;

  // ASCII letters only change case (other bytes of UTF-8 stay as they are).
  CString& MakeUpper();
  CString& MakeLower();
  CString& MakeReverse();
  int Replace(char from, char to);
  int Replace(const char* from, const char* to);
  int Remove(char c);
  int Insert(int index, char c);
  int Insert(int index, const char* s);
  int Delete(int index, int count = 1);
  CString& TrimLeft();
  CString& TrimLeft(char c);
  CString& TrimLeft(const char* set);
  CString& TrimRight();
  CString& TrimRight(char c);
  CString& TrimRight(const char* set);
  CString& Trim() { return TrimLeft().TrimRight(); }
  CString& Trim(char c) { return TrimLeft(c).TrimRight(c); }
  CString& Trim(const char* set) { return TrimLeft(set).TrimRight(set); }

  int Find(char c, int start = 0) const;
  int Find(const char* s, int start = 0) const;
  int ReverseFind(char c) const;
  int FindOneOf(const char* set) const;
  // The next token of characters not in delims from pos; pos becomes -1 at the end.
  CString Tokenize(const char* delims, int& pos) const;

  void Format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void AppendFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* fmt, va_list args);

  // A writable buffer of at least min_len bytes (plus the terminating zero);
  // ReleaseBuffer takes the length (-1: up to the first zero byte).
  char* GetBuffer(int min_len = 0);
  char* GetBufferSetLength(int len);
  void ReleaseBuffer(int new_len = -1);

  // The string of the resource chain's string table (plat/resource.h);
  // FALSE, and empty, when it is missing.
  BOOL LoadString(UINT id);

  friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
  friend bool operator==(const CString& a, const char* b) { return a.s_ == (b ? b : ""); }
  friend bool operator==(const char* a, const CString& b) { return b == a; }
  friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
  friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
  friend bool operator!=(const char* a, const CString& b) { return !(b == a); }
  friend bool operator<(const CString& a, const CString& b) { return a.s_ < b.s_; }
  friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
  friend CString operator+(const CString& a, const char* b) { return CString(a.s_ + (b ? b : "")); }
  friend CString operator+(const char* a, const CString& b) { return CString((a ? a : "") + b.s_); }
  friend CString operator+(const CString& a, char c) { return CString(a.s_ + c); }
  friend CString operator+(char c, const CString& a) { return CString(std::string(1, c) + a.s_); }

 private:
  std::string s_;
};

template <>
struct std::hash<CString> {
  std::size_t operator()(const CString& s) const noexcept { return std::hash<std::string>()(s.str()); }
};
