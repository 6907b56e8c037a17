// String and file-name helpers of the media item model. Narrow strings are
// UTF-8 (the system code page here); wide strings are UTF-16.
// All functions are thread-safe and never throw except for allocation failure.
#pragma once
#include <string>
#include <vector>

#include "QMZ_Media/QMZ_Media.h"

namespace QMZ::Media {

// The extension of a path: lower-cased (A-Z only), trimmed of blanks and
// tabs, the text after the last "." of the file name. A path without a "."
// answers its whole text; a "." inside a folder name never counts, so such a
// path answers its whole text too.
QMZ_MEDIA_API std::string GetFileExtension(const char* path);
// The default title of a path: lower-cased (A-Z), trimmed, "/" turned into
// "\", the text after the last "\"; empty when there is none.
QMZ_MEDIA_API std::string GetLowerFileName(const char* path);
// 0 for a local path; 1 for an http address of a known kind other than PLS,
// 4 for another http address, 2 for mms and rtsp addresses.
QMZ_MEDIA_API int GetStreamKind(const char* path);

QMZ_MEDIA_API std::string TrimString(std::string text, const char* chars);
QMZ_MEDIA_API int CountString(const std::string& text, const char* pattern);
QMZ_MEDIA_API std::string ReplaceString(std::string text, const char* from, const char* to);
// printf-style; at most 2,047 characters are kept.
QMZ_MEDIA_API std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// True when every character is an ASCII digit (true for the empty text).
QMZ_MEDIA_API bool IsDigitString(std::string text);

// Converters: a new array made with new[] in *out, released by the caller
// with delete[]. E_INVALIDARG for a null argument; the HRESULT of
// ERROR_NO_UNICODE_TRANSLATION for text that is not valid in its encoding
// (*out stays null). wchar_t of the Windows forms is char16_t (UTF-16) here.
QMZ_MEDIA_API HRESULT AnsiToWide(const char* text, char16_t** out);
QMZ_MEDIA_API HRESULT WideToAnsi(const char16_t* text, char** out);
QMZ_MEDIA_API HRESULT AnsiToUtf8(const char* text, char** out);
QMZ_MEDIA_API HRESULT Utf8ToAnsi(const char* text, char** out);

class QMZ_MEDIA_API StringSplitter {
 public:
  StringSplitter() = default;
  virtual ~StringSplitter() = default;
  // Replaces the kept pieces by the pieces of text between delimiter
  // characters; answers their number. Null arguments answer 0 and keep the list.
  int Split(const char* text, const char* delimiters, bool skipEmpty);
  // Piece index, or the empty text when out of range.
  std::string GetAt(int index) const;
  int GetCount() const { return static_cast<int>(m_pieces.size()); }

 private:
  std::vector<std::string> m_pieces;
};

}  // namespace QMZ::Media
