// BSTR: an owned UTF-16 string as COM interfaces pass it. The pointer points
// at the first character; the 32-bit length in bytes (without the
// terminator) sits just before it, and a zero character follows the text,
// which may itself hold zeros. A null BSTR counts as the empty string.
// Allocated and freed only by these functions (any module of the suite may
// free a BSTR another module allocated). Thread-safe.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include "plat/types.h"

using OLECHAR = WCHAR;
using BSTR = WCHAR*;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

namespace plat {

// A copy of a zero-terminated string; null for a null source or no memory.
BSTR SysAllocString(const OLECHAR* text);
// len characters copied from text (zeros included), or zero-filled when text
// is null.
BSTR SysAllocStringLen(const OLECHAR* text, UINT len);
// bytes copied from data (or zero-filled when data is null) as the string's
// content; an odd count is kept (SysStringByteLen reports it).
BSTR SysAllocStringByteLen(const char* data, UINT bytes);
// Replaces *bstr with a copy of text; FALSE (and *bstr unchanged) on failure.
BOOL SysReAllocString(BSTR* bstr, const OLECHAR* text);
void SysFreeString(BSTR bstr);  // null is fine
UINT SysStringLen(BSTR bstr);      // characters; 0 for null
UINT SysStringByteLen(BSTR bstr);  // bytes; 0 for null

// Owns one BSTR (frees it on destruction).
class ComBstr {
 public:
  ComBstr() = default;
  explicit ComBstr(std::u16string_view text) : s_(SysAllocStringLen(text.empty() ? u"" : text.data(), static_cast<UINT>(text.size()))) {}
  ~ComBstr() { SysFreeString(s_); }
  ComBstr(const ComBstr& o) : s_(o.s_ ? SysAllocStringByteLen(reinterpret_cast<const char*>(o.s_), SysStringByteLen(o.s_)) : nullptr) {}
  ComBstr(ComBstr&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
  ComBstr& operator=(ComBstr o) noexcept {
    std::swap(s_, o.s_);
    return *this;
  }

  // Invalid UTF-8 gives an empty holder (null).
  static ComBstr FromUtf8(std::string_view text);
  // The text in UTF-8; unpaired surrogates become U+FFFD.
  std::string ToUtf8() const;
  std::u16string_view view() const { return s_ ? std::u16string_view(s_, SysStringLen(s_)) : std::u16string_view(); }

  BSTR get() const { return s_; }
  UINT length() const { return SysStringLen(s_); }
  bool empty() const { return length() == 0; }
  // Frees the current string and gives the slot for a callee to fill.
  BSTR* Receive() {
    SysFreeString(s_);
    s_ = nullptr;
    return &s_;
  }
  void Attach(BSTR s) {
    SysFreeString(s_);
    s_ = s;
  }
  BSTR Detach() { return std::exchange(s_, nullptr); }
  // A new BSTR the caller owns (for out parameters).
  BSTR Copy() const { return ComBstr(*this).Detach(); }

 private:
  BSTR s_ = nullptr;
};

}  // namespace plat
