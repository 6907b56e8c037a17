/*
 * Turns the text files of a resource folder into the maps of Sources. ReadSources calls one reader
 * per format. Each reader gets its lines from ReadLines, cuts them into words with Tokenize
 * (strings do so only for quoted text), checks ids with Id and other numbers with ParseNumber, and
 * reports trouble through Bad with path and line. A menu, table or dialog is built in a local
 * variable and copied into the map at its closing 'end', so a block that fails halfway is not
 * stored, but entries finished before the bad line stay in *out.
 */
#include "resource_parse.h"
#include <cctype>
#include <cstdlib>
#include "plat/file.h"
#include "plat/path.h"
#include "plat/text.h"

namespace plat::res {
namespace {

// The number counts from 1 and includes the skipped comment and blank lines, so that messages
// match what an editor shows.
struct Line {
  int number;
  std::string text;
};

// The lines of a file without comments and blank lines; a missing file has none.
Result<std::vector<Line>> ReadLines(const std::string& path, bool* exists) {
  std::vector<Line> out;
  *exists = FileExists(path);
  if (!*exists) return out;
  auto content = ReadFile(path);
  if (!content) return content.take_error();
  // The whole file is refused here, before a reader sees its first line.
  if (!IsValidUtf8(*content)) return MakeError(ERROR_INVALID_DATA, path + ": not UTF-8 text");
  std::size_t pos = 0;
  int n = 0;
  // The test is <= so that an empty file, or the empty rest after a final newline, gets one last
  // turn; there find returns npos and the loop ends.
  while (pos <= content->size()) {
    std::size_t nl = content->find('\n', pos);
    std::string line = content->substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    ++n;
    // Files with CRLF line ends read the same as files with LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t first = line.find_first_not_of(" \t");
    // A '#' starts a comment only as the first non-blank character, so "8600 #FFFFFF" keeps its
    // value. The line is stored with its indentation.
    if (first != std::string::npos && line[first] != '#') out.push_back(Line{n, line});
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return out;
}

Error Bad(const std::string& path, int line, const std::string& what) {
  return MakeError(ERROR_INVALID_DATA, path + ":" + std::to_string(line) + ": " + what);
}

// Accepts 0 to 65535 in the forms ParseNumber knows, so "0x81" gives 129. On failure *out is left
// as it was.
bool Id(const std::string& w, UINT* out) {
  long long v;
  if (!ParseNumber(w, &v) || v < 0 || v > 0xFFFF) return false;
  *out = static_cast<UINT>(v);
  return true;
}

// Handles unquoted text with the same escapes as Tokenize: an unknown escape gives the character
// itself, and a lone backslash at the end is kept.
std::string Unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      out.push_back(c == 'n' ? '\n' : c == 't' ? '\t' : c);
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Serves both strings.txt and colors.txt. They fill the same map, so ids must differ between the
// two files or the colour, read later, replaces the string.
Status ReadStrings(const std::string& path, Sources* out) {
  bool exists;
  auto lines = ReadLines(path, &exists);
  if (!lines) return lines.take_error();
  for (const Line& l : *lines) {
    std::string_view t = l.text;
    std::size_t a = t.find_first_not_of(" \t");
    // The search starts at a, which exists because ReadLines drops blank lines. For "1240 DejaVu
    // Sans" a is 0 and b is 4: the id is "1240" and the rest becomes "DejaVu Sans".
    std::size_t b = t.find_first_of(" \t", a);
    UINT id;
    if (!Id(std::string(t.substr(a, b == std::string_view::npos ? std::string_view::npos : b - a)), &id))
      return Bad(path, l.number, "expected a string id (0 to 65535) at the start of the line");
    // An id with nothing after it is allowed and stores an empty text.
    std::string_view rest = b == std::string_view::npos ? std::string_view() : t.substr(b);
    std::size_t c = rest.find_first_not_of(" \t");
    rest = c == std::string_view::npos ? std::string_view() : rest.substr(c);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
    std::string text;
    // Quotes are the way to keep blanks at either end of a text, since the code above has trimmed
    // the unquoted form.
    if (!rest.empty() && rest.front() == '"') {
      std::vector<std::string> words;
      std::string why;
      if (!Tokenize(rest, &words, &why) || words.size() != 1)
        return Bad(path, l.number, "expected one quoted text after the id" + (why.empty() ? "" : ": " + why));
      text = words[0];
    } else {
      text = Unescape(rest);
    }
    out->strings[id] = text;
  }
  return Status();
}

// Keeps the low 32 bits, so styles with the top bit set fit whether written in hexadecimal or as a
// negative number: -1 becomes 0xFFFFFFFF.
DWORD ToDword(long long v) { return static_cast<DWORD>(v & 0xFFFFFFFFll); }

// Nested popups are followed with a stack of open item lists. New items go to the list on top, and
// 'end' closes the innermost one.
Status ReadMenus(const std::string& path, Sources* out) {
  bool exists;
  auto lines = ReadLines(path, &exists);
  if (!lines) return lines.take_error();
  MenuTemplate cur;
  bool in_menu = false;
  // These pointers lead into vectors nested in cur. They stay valid because only the top list
  // grows: a parent list gets no new item, and so cannot move its elements, while a child of it is
  // open.
  std::vector<std::vector<MenuItem>*> stack;
  for (const Line& l : *lines) {
    std::vector<std::string> w;
    std::string why;
    if (!Tokenize(l.text, &w, &why)) return Bad(path, l.number, why);
    // Tokenize fails on a line without words, so w[0] exists here.
    const std::string& k = w[0];
    if (k == "menu") {
      if (in_menu || w.size() != 2 || !Id(w[1], &cur.id)) return Bad(path, l.number, "expected 'menu <id>' outside a menu");
      // cur is reused from menu to menu; without this the items of the last menu would appear in
      // the next.
      cur.items.clear();
      stack = {&cur.items};
      in_menu = true;
    } else if (!in_menu) {
      return Bad(path, l.number, "'" + k + "' outside 'menu <id>' ... 'end'");
    } else if (k == "popup") {
      if (w.size() != 2) return Bad(path, l.number, "expected 'popup \"text\"'");
      MenuItem it;
      it.text = w[1];
      it.is_popup = true;
      stack.back()->push_back(it);
      // The address is taken after the push, from the copy in the list; the children of the local
      // 'it' would be gone at the end of this branch.
      stack.push_back(&stack.back()->back().children);
    } else if (k == "item") {
      MenuItem it;
      if (w.size() < 3 || !Id(w[1], &it.id)) return Bad(path, l.number, "expected 'item <command> \"text\" [grayed] [checked]'");
      it.text = w[2];
      for (std::size_t i = 3; i < w.size(); ++i) {
        if (w[i] == "grayed") it.grayed = true;
        else if (w[i] == "checked") it.checked = true;
        else return Bad(path, l.number, "unknown item flag '" + w[i] + "'");
      }
      stack.back()->push_back(it);
    } else if (k == "separator") {
      MenuItem it;
      it.separator = true;
      stack.back()->push_back(it);
    } else if (k == "end") {
      stack.pop_back();
      // Only the 'end' that empties the stack closes the menu itself. With "menu 1", "popup",
      // "end" the stack still holds one list, so the file ends with the menu open and is refused.
      if (stack.empty()) {
        out->menus[cur.id] = cur;
        in_menu = false;
      }
    } else {
      return Bad(path, l.number, "unknown menu word '" + k + "'");
    }
  }
  if (in_menu) return Bad(path, 0, "menu " + std::to_string(cur.id) + " has no closing 'end'");
  return Status();
}

Status ReadAccels(const std::string& path, Sources* out) {
  bool exists;
  auto lines = ReadLines(path, &exists);
  if (!lines) return lines.take_error();
  UINT table = 0;
  bool in_table = false;
  std::vector<Accelerator> cur;
  for (const Line& l : *lines) {
    std::vector<std::string> w;
    std::string why;
    if (!Tokenize(l.text, &w, &why)) return Bad(path, l.number, why);
    if (w[0] == "accel") {
      if (in_table || w.size() != 2 || !Id(w[1], &table)) return Bad(path, l.number, "expected 'accel <id>'");
      in_table = true;
      cur.clear();
    } else if (w[0] == "end" && in_table) {
      out->accels[table] = cur;
      in_table = false;
    } else if (in_table) {
      UINT cmd;
      Accelerator a;
      if (w.size() != 2 || !Id(w[0], &cmd) || !ParseKeys(w[1], &a))
        return Bad(path, l.number, "expected '<command> <keys>' such as '33004 Ctrl+Right'");
      // The cast loses nothing, as Id has limited cmd to 65535.
      a.cmd = static_cast<WORD>(cmd);
      cur.push_back(a);
    } else {
      return Bad(path, l.number, "expected 'accel <id>'");
    }
  }
  if (in_table) return Bad(path, 0, "accelerator table " + std::to_string(table) + " has no closing 'end'");
  return Status();
}

Status ReadDialogs(const std::string& path, Sources* out) {
  bool exists;
  auto lines = ReadLines(path, &exists);
  if (!lines) return lines.take_error();
  DialogTemplate cur;
  bool in_dialog = false;
  for (const Line& l : *lines) {
    std::vector<std::string> w;
    std::string why;
    if (!Tokenize(l.text, &w, &why)) return Bad(path, l.number, why);
    long long v[5];
    if (w[0] == "dialog") {
      cur = DialogTemplate{};
      // ok is tested before each later step, so the words are indexed only once their number is
      // known to suffice. A 'dialog' inside an open dialog also fails here.
      bool ok = !in_dialog && w.size() >= 8 && Id(w[1], &cur.id);
      for (int i = 0; ok && i < 5; ++i) ok = ParseNumber(w[2 + i], &v[i]);
      if (!ok) return Bad(path, l.number, "expected 'dialog <id> <x> <y> <w> <h> <style> \"caption\" [font <size> \"face\"]'");
      cur.x = static_cast<int>(v[0]);
      cur.y = static_cast<int>(v[1]);
      cur.cx = static_cast<int>(v[2]);
      cur.cy = static_cast<int>(v[3]);
      cur.style = ToDword(v[4]);
      cur.caption = w[7];
      // v[0] is used again for the font size, which works because x has been copied out of it
      // above. A heading has either 8 words or, with the font, 11.
      if (w.size() == 11 && w[8] == "font" && ParseNumber(w[9], &v[0])) {
        cur.font_size = static_cast<int>(v[0]);
        cur.font_face = w[10];
      } else if (w.size() != 8) {
        return Bad(path, l.number, "expected 'font <size> \"face\"' after the caption");
      }
      in_dialog = true;
    } else if (w[0] == "control" && in_dialog) {
      DialogControl c;
      bool ok = w.size() == 9 && Id(w[1], &c.id);
      // The kind is stored as written and not compared with a list of known kinds here.
      c.kind = ok ? w[2] : "";
      for (int i = 0; ok && i < 5; ++i) ok = ParseNumber(w[3 + i], &v[i]);
      if (!ok) return Bad(path, l.number, "expected 'control <id> <kind> <x> <y> <w> <h> <style> \"text\"'");
      c.x = static_cast<int>(v[0]);
      c.y = static_cast<int>(v[1]);
      c.cx = static_cast<int>(v[2]);
      c.cy = static_cast<int>(v[3]);
      c.style = ToDword(v[4]);
      c.text = w[8];
      cur.controls.push_back(c);
    } else if (w[0] == "end" && in_dialog) {
      out->dialogs[cur.id] = cur;
      in_dialog = false;
    } else {
      return Bad(path, l.number, "unexpected '" + w[0] + "'");
    }
  }
  if (in_dialog) return Bad(path, 0, "dialog " + std::to_string(cur.id) + " has no closing 'end'");
  return Status();
}

// Semicolons are turned into blanks first, so they only help the reader; what counts is that the
// numbers come in fours. "5 0 0 10 10; 10 0 20 10" has 9 words, thus 8 numbers and two rectangles.
Status ReadRegions(const std::string& path, Sources* out) {
  bool exists;
  auto lines = ReadLines(path, &exists);
  if (!lines) return lines.take_error();
  for (const Line& l : *lines) {
    std::string text = l.text;
    for (char& c : text)
      if (c == ';') c = ' ';
    std::vector<std::string> w;
    std::string why;
    UINT id;
    if (!Tokenize(text, &w, &why) || !Id(w[0], &id)) return Bad(path, l.number, "expected a region id");
    if (w.size() == 2 && w[1] == "empty") {
      // The id gets an empty list in regions and a mark in empty_regions. The two are kept in
      // step: a later line with rectangles for the same id removes the mark.
      out->regions[id].clear();
      out->empty_regions.insert(id);
      continue;
    }
    if ((w.size() - 1) % 4 != 0 || w.size() == 1)
      return Bad(path, l.number, "expected rectangles '<l> <t> <r> <b>' separated by ';', or 'empty'");
    std::vector<RECT> rects;
    for (std::size_t i = 1; i < w.size(); i += 4) {
      long long v[4];
      for (int k = 0; k < 4; ++k)
        if (!ParseNumber(w[i + k], &v[k])) return Bad(path, l.number, "'" + w[i + k] + "' is not a number");
      // Right must be greater than left and bottom greater than top; "5 10 0 0 10" fails because 0
      // <= 10.
      if (v[2] <= v[0] || v[3] <= v[1]) return Bad(path, l.number, "empty or inverted rectangle");
      rects.push_back(RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[2]),
                           static_cast<LONG>(v[3])});
    }
    out->regions[id] = rects;
    out->empty_regions.erase(id);
  }
  return Status();
}

}  // namespace

// On success there is at least one word, which the callers rely on when they read the first one. A
// pair of quotes with nothing between them counts as a word.
bool Tokenize(std::string_view line, std::vector<std::string>* words, std::string* why) {
  words->clear();
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    if (line[i] == '"') {
      std::string w;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\' && i < line.size()) {
          char e = line[i++];
          w.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
        } else {
          w.push_back(c);
        }
      }
      if (!closed) {
        *why = "unterminated quoted text";
        return false;
      }
      // A word ends at its closing quote even if no blank follows, so "a"b gives the two words a
      // and b. A quote in the middle of an unquoted word is an ordinary character.
      words->push_back(w);
      continue;
    }
    std::size_t j = line.find_first_of(" \t", i);
    if (j == std::string_view::npos) j = line.size();
    words->emplace_back(line.substr(i, j - i));
    i = j;
  }
  if (words->empty()) {
    *why = "empty line";
    return false;
  }
  return true;
}

// Signs are accepted, and a leading zero does not mean octal: "010" is 10. "0x" alone fails, since
// base 10 stops at the x.
bool ParseNumber(std::string_view w, long long* out) {
  if (w.empty()) return false;
  std::string s(w);
  char* end = nullptr;
  int base = (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) ? 16 : 10;
  long long v = std::strtoll(s.c_str(), &end, base);
  // The first test refuses trailing characters such as "12px", the second a word in which no
  // digits were found.
  if (*end != '\0' || end == s.c_str()) return false;
  *out = v;
  return true;
}

// Takes modifiers off the front until one key name is left. "Ctrl+Shift+F5" sets FCONTROL, then
// FSHIFT, and leaves "F5", which becomes 0x70 + 5 - 1 = 0x74. *out is written only on success.
bool ParseKeys(std::string_view keys, Accelerator* out) {
  Accelerator a;
  a.flags = FVIRTKEY;
  std::string rest(keys);
  while (true) {
    std::size_t plus = rest.find('+');
    // A '+' at either end is not a separator. "Ctrl++" leaves "+", which matches no key, so that
    // key has to be written as "plus".
    if (plus == std::string::npos || plus == 0 || plus + 1 == rest.size()) break;
    std::string mod = ToLowerAscii(rest.substr(0, plus));
    if (mod == "ctrl") a.flags |= FCONTROL;
    else if (mod == "shift") a.flags |= FSHIFT;
    else if (mod == "alt") a.flags |= FALT;
    else return false;
    rest = rest.substr(plus + 1);
  }
  std::string k = ToLowerAscii(rest);
  struct Named {
    const char* name;
    WORD vk;
  };
  static const Named kNamed[] = {{"space", 0x20}, {"enter", 0x0D}, {"return", 0x0D}, {"escape", 0x1B},
                                 {"esc", 0x1B},   {"tab", 0x09},   {"back", 0x08},   {"backspace", 0x08},
                                 {"delete", 0x2E}, {"del", 0x2E},  {"insert", 0x2D}, {"home", 0x24},
                                 {"end", 0x23},   {"pageup", 0x21}, {"pagedown", 0x22}, {"left", 0x25},
                                 {"up", 0x26},    {"right", 0x27}, {"down", 0x28},   {"plus", 0xBB},
                                 {"minus", 0xBD}, {"add", 0x6B},   {"subtract", 0x6D}};
  for (const Named& n : kNamed)
    if (k == n.name) a.key = n.vk;
  // Key 0 means that no name matched; this relies on a new Accelerator starting with key 0.
  if (!a.key) {
    // The virtual-key codes of letters and digits equal their upper-case ASCII codes. A single "f"
    // is taken here as the letter, before the function keys are tried.
    if (k.size() == 1 && std::isalnum(static_cast<unsigned char>(k[0]))) {
      a.key = static_cast<WORD>(std::toupper(static_cast<unsigned char>(k[0])));
    } else if (k.size() >= 2 && k[0] == 'f' && std::isdigit(static_cast<unsigned char>(k[1]))) {
      int n = std::atoi(k.c_str() + 1);
      if (n < 1 || n > 24) return false;
      a.key = static_cast<WORD>(0x70 + n - 1);
    } else {
      return false;
    }
  }
  *out = a;
  return true;
}

// The order matters only for strings.txt and colors.txt, which share a map; the other files fill
// maps of their own.
Status ReadSources(const std::string& folder, Sources* out) {
  PLAT_TRY(ReadStrings(Join(folder, "strings.txt"), out));
  PLAT_TRY(ReadStrings(Join(folder, "colors.txt"), out));
  PLAT_TRY(ReadMenus(Join(folder, "menus.txt"), out));
  PLAT_TRY(ReadAccels(Join(folder, "accelerators.txt"), out));
  PLAT_TRY(ReadDialogs(Join(folder, "dialogs.txt"), out));
  PLAT_TRY(ReadRegions(Join(folder, "regions.txt"), out));
  return Status();
}

}  // namespace plat::res
