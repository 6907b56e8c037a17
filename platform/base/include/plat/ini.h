// INI files with the semantics of GetPrivateProfileString and friends:
// section and key names compare case-insensitively; a missing file, section
// or key gives the default; values are trimmed of surrounding blanks; lines
// starting with ';' or '#' are comments. Writes keep the file's other lines,
// comments and order, and replace the file atomically.
// Text is UTF-8; a UTF-8 byte-order mark at the start is skipped and kept.
// Functions are thread-safe and serialise writers of the same file across
// processes with a lock file beside it.
#pragma once
#include <string>
#include <string_view>
#include <vector>
#include "plat/result.h"
#include "plat/types.h"

namespace plat {

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view default_value, std::string_view file);
// Reads a decimal integer (leading blanks, sign, digits; trailing text ignored); default when none.
int GetPrivateProfileInt(std::string_view section, std::string_view key, int default_value,
                         std::string_view file);
// key null (empty optional) deletes the section; value null deletes the key.
// A line break in the section, key or value is ERROR_INVALID_PARAMETER.
Status WritePrivateProfileString(std::string_view section, const char* key, const char* value,
                                 std::string_view file);
std::vector<std::string> GetPrivateProfileSectionNames(std::string_view file);
std::vector<std::string> GetPrivateProfileKeys(std::string_view section, std::string_view file);

// In-memory INI document, for files that are read or written as a whole.
class IniFile {
 public:
  // A missing file is an empty document.
  Status Load(std::string_view path);
  void Parse(std::string_view text);
  std::string Serialize() const;
  Status Save(std::string_view path) const;  // atomic

  bool HasSection(std::string_view section) const;
  bool Get(std::string_view section, std::string_view key, std::string* value) const;
  std::string Get(std::string_view section, std::string_view key, std::string_view def = {}) const;
  void Set(std::string_view section, std::string_view key, std::string_view value);
  void Remove(std::string_view section, std::string_view key);
  void RemoveSection(std::string_view section);
  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(std::string_view section) const;

 private:
  struct Line {
    std::string raw;      // the text as read (comments, blank lines, keys)
    std::string key;      // empty for a comment or blank line
    std::string value;
  };
  struct Section {
    std::string name;     // empty for lines before the first section
    std::string header;   // the header line as read
    std::vector<Line> lines;
  };
  Section* FindSection(std::string_view name);
  const Section* FindSection(std::string_view name) const;
  std::vector<Section> sections_;
  bool bom_ = false;
};

}  // namespace plat
