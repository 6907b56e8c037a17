// The line parser of the configuration file and the update lists: comment
// stripping, "key = value" splitting and the typed value readers.
//
// Every reader takes one line, checks that it carries the wanted key (letter
// case ignored) and answers 0 with the value, E_FAIL when the line carries
// another key or no usable value, and E_INVALIDARG for an empty line or a
// missing output. Stateless; any thread.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "plat/types.h"
#include "version_record.h"

namespace QMZ::LiveUpdate {

class QMZ_LiveUpdateParser {
 public:
  // Cuts the line at the first "//" that is not the slashes of a "://", then
  // trims blanks and tabs at both ends.
  static std::string StripComment(std::string_view line);
  // Trims blanks and tabs; splits at "=" (a run of "=" is one separator,
  // leading and trailing ones are ignored); exactly two parts, each trimmed.
  static HRESULT SplitKeyValue(std::string_view line, std::string* key, std::string* value);
  // The value of the line when its key is `key`.
  static HRESULT ReadValue(std::string_view line, std::string_view key, std::string* value);

  // Every "," removed, then the leading decimal digits (none: 0).
  static HRESULT ReadInteger(std::string_view line, std::string_view key, QWORD* value);
  // "0x" followed by hexadecimal digits (the first must be a decimal digit,
  // else 0), or leading decimal digits; an unsigned 32-bit number.
  static DWORD ReadNumber(std::string_view text);
  // Numbers separated by "|" (empty parts dropped); none: E_FAIL.
  static HRESULT ReadNumberList(std::string_view line, std::string_view key, std::vector<DWORD>* values);
  // Texts separated by "|", kept exactly as written (empty parts dropped).
  static HRESULT ReadTextList(std::string_view line, std::string_view key, std::vector<std::string>* values);
  // A dotted version of at most four parts; 0 when it does not read.
  static QWORD ReadVersion(std::string_view text);
  // "0x..." gives a 32-bit value record, else a dotted version; a version of
  // 0 leaves the record empty and the key unread.
  static HRESULT ReadVersionRecord(std::string_view line, std::string_view key, QMZ_LiveUpdateVersion* record);
  // EXECUTE, COPY, COPYNOTEXIST, REGIST, SHELLEXECUTE, or a number.
  static HRESULT ReadSetupOption(std::string_view line, std::string_view key, int* option);

  static std::string TrimBlanks(std::string_view text);  // blanks and tabs
  static std::string TrimSpaces(std::string_view text);  // blanks only
};

}  // namespace QMZ::LiveUpdate
