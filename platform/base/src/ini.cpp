/*
 * Reads and edits INI text while keeping the lines it does not interpret. Parse cuts the text into
 * sections of lines, each line holding its raw text beside the key and value read from it; lookups
 * use the key and value, Serialize writes the raw text, so comments and spacing survive an edit
 * made elsewhere. The profile functions at the end load the file afresh on each call and keep
 * nothing between calls. The writing one holds a FileLock from load to save, since two writers
 * starting from the same text would otherwise lose one of the changes.
 */
#include "plat/ini.h"

#include <cstdlib>
#include <mutex>

#include "plat/file.h"
#include "plat/path.h"
#include "plat/text.h"
#include "plat/thread.h"

namespace plat {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Serialises writers of one file: within the process by a mutex, across
// processes by an flock on a hidden lock file beside it.
class FileLock {
 public:
  // The lock file's name comes from the data file's: /x/app.ini is guarded by /x/.app.ini.lock.
  // Parent gives an empty string for a bare file name, which stands for the current folder.
  explicit FileLock(std::string_view file) : guard_(Mutex()) {
    std::string folder = Parent(file);
    if (folder.empty()) folder = ".";
    const std::string lock = Join(folder, "." + FileName(file) + ".lock");
    if (file_.Open(lock) == 0) file_.Lock();
  }

 private:
  // One mutex serves every file, so writers of different files in this process also wait for each
  // other. It is never destroyed, so it can still be used while static objects are torn down.
  static std::mutex& Mutex() {
    static auto* m = new std::mutex();
    return *m;
  }
  // Declared before file_ on purpose: members are built in this order and destroyed in reverse, so
  // the mutex is taken before the lock file is opened and let go after file_ is gone.
  std::lock_guard<std::mutex> guard_;
  LockFile file_;
};

}  // namespace

// Replaces whatever was held before. Line ends are dropped here and written back as a plain
// newline, so CRLF text comes out of Serialize with LF.
void IniFile::Parse(std::string_view text) {
  sections_.clear();
  bom_ = text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF";
  if (bom_) text.remove_prefix(3);
  // The first section has neither name nor header and takes the lines before the first bracket. It
  // also means sections_.back() below always exists.
  sections_.push_back(Section{});
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    pos = end + 1;
    const std::string_view t = Trim(raw);
    if (!t.empty() && t.front() == '[') {
      const size_t close = t.find(']');
      Section s;
      // For "[Main]" the bracket closes at 5, so 4 characters from index 1 give "Main". Without a
      // closing bracket the rest of the line is the name.
      s.name = std::string(Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
      // The header is kept as written, so text after the bracket survives. It also tells a section
      // written as "[]" from the unnamed first one, as both have an empty name.
      s.header = std::string(raw);
      sections_.push_back(std::move(s));
      continue;
    }
    Line line;
    line.raw = std::string(raw);
    // Blank lines, comments and lines without "=" keep an empty key, which the lookups skip; only
    // their raw text matters. The split is at the first "=", so "a=b=c" gives key "a" and value
    // "b=c".
    if (!t.empty() && t.front() != ';' && t.front() != '#') {
      const size_t eq = t.find('=');
      if (eq != std::string_view::npos) {
        line.key = std::string(Trim(t.substr(0, eq)));
        line.value = std::string(Trim(t.substr(eq + 1)));
        // A value in matching quotes loses them, as the profile functions do.
        if (line.value.size() >= 2 && ((line.value.front() == '"' && line.value.back() == '"') ||
                                       (line.value.front() == '\'' && line.value.back() == '\''))) {
          line.value = line.value.substr(1, line.value.size() - 2);
        }
      }
    }
    sections_.back().lines.push_back(std::move(line));
  }
}

// A missing file or folder counts as an empty file, so a first write can create it. Other errors
// are passed on, which lets a caller tell an unreadable file from an empty one.
Status IniFile::Load(std::string_view path) {
  auto text = ReadFile(path);
  if (!text) {
    if (text.error().code == ERROR_FILE_NOT_FOUND || text.error().code == ERROR_PATH_NOT_FOUND) {
      Parse("");
      return {};
    }
    return text.take_error();
  }
  Parse(*text);
  return {};
}

std::string IniFile::Serialize() const {
  std::string out;
  if (bom_) out = "\xEF\xBB\xBF";
  for (const auto& s : sections_) {
    // The unnamed first section writes no header line. A section added by Set has a name but no
    // header text, so its header is built from the name.
    if (!s.name.empty() || !s.header.empty()) out += (s.header.empty() ? "[" + s.name + "]" : s.header) + "\n";
    for (const auto& l : s.lines) out += l.raw + "\n";
  }
  return out;
}

Status IniFile::Save(std::string_view path) const { return WriteFileAtomic(path, Serialize()); }

// Returns the first match, ignoring ASCII case, so a later section of the same name is not looked
// at. The unnamed first section is passed over. The pointer is into sections_ and ends with the
// next change to that vector.
IniFile::Section* IniFile::FindSection(std::string_view name) {
  for (auto& s : sections_) {
    if ((!s.name.empty() || !s.header.empty()) && EqualsNoCaseAscii(s.name, name)) return &s;
  }
  return nullptr;
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
  // The cast only shares the search: the other overload changes nothing, and the result is const
  // again.
  return const_cast<IniFile*>(this)->FindSection(name);
}

bool IniFile::HasSection(std::string_view section) const { return FindSection(section) != nullptr; }

// The first line with the key wins when it occurs twice. A null value pointer is allowed and makes
// this a test for existence; on false, *value is left alone.
bool IniFile::Get(std::string_view section, std::string_view key, std::string* value) const {
  const Section* s = FindSection(section);
  if (!s) return false;
  for (const auto& l : s->lines) {
    if (!l.key.empty() && EqualsNoCaseAscii(l.key, key)) {
      if (value) *value = l.value;
      return true;
    }
  }
  return false;
}

std::string IniFile::Get(std::string_view section, std::string_view key, std::string_view def) const {
  std::string v;
  return Get(section, key, &v) ? v : std::string(def);
}

// Changes the first line that has the key, the same one Get reads, or adds a new one. The changed
// line is rewritten whole, so "key = old" becomes "key=new".
void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  // An object that never parsed anything gets the unnamed first section too, as after Parse.
  if (sections_.empty()) sections_.push_back(Section{});
  Section* s = FindSection(section);
  if (!s) {
    Section n;
    n.name = std::string(section);
    sections_.push_back(std::move(n));
    // Taken after the push_back, which may move the whole vector.
    s = &sections_.back();
  }
  const std::string raw = std::string(key) + "=" + std::string(value);
  for (auto& l : s->lines) {
    if (!l.key.empty() && EqualsNoCaseAscii(l.key, key)) {
      l.value = std::string(value);
      l.raw = raw;
      return;
    }
  }
  // New keys go after the last key of the section, before trailing blank lines.
  auto it = s->lines.end();
  while (it != s->lines.begin() && Trim((it - 1)->raw).empty()) --it;
  // With the lines "a=1", "", "" the iterator stops just behind "a=1", so the new key joins the
  // block and the blank lines still part it from the next section.
  s->lines.insert(it, Line{raw, std::string(key), std::string(value)});
}

// Drops every line with the key, duplicates included, but only in the first section of that name.
// RemoveSection below takes out all sections that match.
void IniFile::Remove(std::string_view section, std::string_view key) {
  Section* s = FindSection(section);
  if (!s) return;
  std::erase_if(s->lines, [&](const Line& l) { return !l.key.empty() && EqualsNoCaseAscii(l.key, key); });
}

void IniFile::RemoveSection(std::string_view section) {
  std::erase_if(sections_, [&](const Section& s) {
    return (!s.name.empty() || !s.header.empty()) && EqualsNoCaseAscii(s.name, section);
  });
}

std::vector<std::string> IniFile::Sections() const {
  std::vector<std::string> out;
  for (const auto& s : sections_) {
    if (!s.name.empty() || !s.header.empty()) out.push_back(s.name);
  }
  return out;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
  std::vector<std::string> out;
  if (const Section* s = FindSection(section)) {
    for (const auto& l : s->lines) {
      if (!l.key.empty()) out.push_back(l.key);
    }
  }
  return out;
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view default_value, std::string_view file) {
  IniFile ini;
  // A file that cannot be loaded gives the default, just like a missing key.
  if (!ini.Load(file)) return std::string(default_value);
  return ini.Get(section, key, default_value);
}

// Reads the leading number and ignores what follows: "12px" gives 12 and "-5" gives -5. A missing
// key, "abc" or a lone "-" gives the default.
int GetPrivateProfileInt(std::string_view section, std::string_view key, int default_value,
                         std::string_view file) {
  const std::string v = GetPrivateProfileString(section, key, "", file);
  const char* p = v.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  const char* digits = p;
  if (*digits == '-' || *digits == '+') ++digits;
  // strtol returns 0 when it finds no number, which would look like a stored 0; hence the check
  // for a digit first.
  if (*digits < '0' || *digits > '9') return default_value;
  return static_cast<int>(std::strtol(p, nullptr, 10));
}

// A null key removes the whole section and a null value removes the key; an empty value is still
// written, as "key=".
Status WritePrivateProfileString(std::string_view section, const char* key, const char* value,
                                 std::string_view file) {
  // A line break would end the line early and start one of its own: a key or
  // a section that nobody wrote (a folder name may hold one on this system).
  auto breaks = [](std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; };
  if (breaks(section) || (key && breaks(key)) || (value && breaks(value))) {
    return MakeError(ERROR_INVALID_PARAMETER, "a line break in an INI section, key or value: '" + std::string(file) + "'");
  }
  // Taken before the load and held until Save has returned, so the text being changed cannot be
  // replaced meanwhile by another writer using this lock.
  FileLock lock(file);
  IniFile ini;
  PLAT_TRY(ini.Load(file));
  if (!key) {
    ini.RemoveSection(section);
  } else if (!value) {
    ini.Remove(section, key);
  } else {
    ini.Set(section, key, value);
  }
  return ini.Save(file);
}

std::vector<std::string> GetPrivateProfileSectionNames(std::string_view file) {
  IniFile ini;
  if (!ini.Load(file)) return {};
  return ini.Sections();
}

std::vector<std::string> GetPrivateProfileKeys(std::string_view section, std::string_view file) {
  IniFile ini;
  if (!ini.Load(file)) return {};
  return ini.Keys(section);
}

}  // namespace plat
