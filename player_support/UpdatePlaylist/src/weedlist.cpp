/*
 * Rewrites or converts the playlists of one player folder from the tracks that can still be
 * opened. UpdatePL checks the folder text, maps it to a local path and hands each matching file to
 * Prune or Convert. Both call Read, which recognises the format and keeps the entries that Exists
 * confirms; BplBytes or PlpBytes then build the new file from them. In between, an entry is a full
 * path with its drive, which Read puts in front and the writers cut off again.
 */
#include "Weedlist/Weedlist.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "plat/debug.h"
#include "plat/file.h"
#include "plat/path.h"
#include "plat/text.h"

#define WEEDLIST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum class Format { kBpl, kPlp };

const std::u16string kBplHeader1 = u"BPL PLAYLIST";
const std::u16string kBplHeader2 = u"VERSION 1.00";
const std::u16string kPlpHeader1 = u"PLP PLAYLIST";
const std::u16string kPlpHeader2 = u"VERSION 1.20";

// The file's UTF-16 little-endian lines, each with its line end.
std::vector<std::u16string> Lines(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::u16string> out;
  std::u16string line;
  // Bytes are taken in pairs, low byte first; an odd last byte is ignored, and an empty file gives
  // no lines.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    line += c;
    if (c == u'\n') {
      out.push_back(std::move(line));
      // A moved-from string has no specified content, so it is cleared before the next line is
      // gathered.
      line.clear();
    }
  }
  if (!line.empty()) out.push_back(std::move(line));
  return out;
}

// Only the start is compared, so the line end, or further text, after the header does not matter.
// One byte-order mark in front is passed over.
bool Begins(std::u16string_view line, const std::u16string& text) {
  if (!line.empty() && line[0] == 0xFEFF) line.remove_prefix(1);
  return line.substr(0, text.size()) == text;
}

std::u16string CutLineEnd(std::u16string s) {
  while (!s.empty() && (s.back() == u'\n' || s.back() == u'\r')) s.pop_back();
  return s;
}

// Whether a track path on the player ("E:\MUSIC\a.mp3") names a file that
// can be read.
bool Exists(const std::u16string& windows_path) {
  auto utf8 = plat::Utf16ToUtf8(windows_path);
  if (!utf8) return false;
  auto local = plat::FromWindows(*utf8);
  if (!local || local->empty()) return false;
  // Opening proves that the file can be read, not just that it is there. Without O_NONBLOCK,
  // opening a named pipe would wait for a writer; the fstat check then turns away whatever is not
  // a regular file.
  const int fd = ::open(local->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular;
}

struct Playlist {
  Format format;
  std::vector<std::u16string> kept;  // full paths on the player: "X:\..."
};

// Reads a playlist of either format (only BPL when bpl_only); false when
// the file cannot be read or has no known header.
bool Read(const std::string& local, const std::u16string& drive, bool bpl_only, Playlist* out) {
  auto bytes = plat::ReadFileBytes(local);
  if (!bytes) return false;
  const auto lines = Lines(*bytes);
  auto header = [&](const std::u16string& h1, const std::u16string& h2) {
    return lines.size() >= 2 && Begins(lines[0], h1) && Begins(lines[1], h2);
  };
  if (header(kBplHeader1, kBplHeader2))
    out->format = Format::kBpl;
  else if (!bpl_only && header(kPlpHeader1, kPlpHeader2))
    out->format = Format::kPlp;
  else
    return false;
  // The line after the header (the empty one) is skipped unread.
  for (size_t i = 3; i < lines.size(); ++i) {
    const std::u16string& line = lines[i];
    // The length includes the line end, so "a\r\n" (3) stops the reading. So does the blank line
    // (2) before "END PLAYLIST", which keeps that trailer from being taken for a track.
    if (line.size() < 4) break;
    std::u16string full;
    if (out->format == Format::kBpl) {
      // A BPL entry brings its own leading backslash: "\MUSIC\a.mp3" on "E:" becomes
      // "E:\MUSIC\a.mp3". A PLP entry has none, so the next branch adds it.
      full = drive + CutLineEnd(line);
    } else if (line.compare(0, 5, u"HDD, ") == 0) {
      full = drive + u"\\" + CutLineEnd(line.substr(5));
    } else {
      continue;  // keeps its line end, so it names no file
    }
    if (Exists(full)) out->kept.push_back(std::move(full));
  }
  return true;
}

void Put(std::string* bytes, const std::u16string& text) {
  for (char16_t c : text) {
    bytes->push_back(static_cast<char>(c & 0xFF));
    bytes->push_back(static_cast<char>(c >> 8));
  }
}

std::string BplBytes(const std::vector<std::u16string>& kept) {
  std::string b = "\xFF\xFE";
  Put(&b, kBplHeader1 + u"\r\n" + kBplHeader2 + u"\r\n\r\n");
  for (const auto& full : kept) Put(&b, full.substr(2) + u"\r\n");
  // The blank line in front is what ends the list when Read meets this file again.
  Put(&b, u"\r\nEND PLAYLIST\r\n");
  return b;
}

std::string PlpBytes(const std::vector<std::u16string>& kept) {
  std::string b;
  Put(&b, kPlpHeader1 + u"\r\n" + kPlpHeader2 + u"\r\n\r\n");
  // Dropping three characters turns "E:\MUSIC\a.mp3" into "MUSIC\a.mp3". The size test is needed
  // because substr throws when the start lies past the end.
  for (const auto& full : kept) Put(&b, u"HDD, " + (full.size() > 3 ? full.substr(3) : std::u16string()) + u"\r\n");
  return b;
}

void Prune(const std::string& local, const std::u16string& drive) {
  Playlist p;
  if (!Read(local, drive, false, &p)) return;
  // Reached only with a known header, so an unreadable or foreign file is never deleted for having
  // no tracks.
  if (p.kept.empty()) {
    (void)plat::DeleteFile(local);
    return;
  }
  const std::string bytes = p.format == Format::kBpl ? BplBytes(p.kept) : PlpBytes(p.kept);
  if (auto st = plat::WriteFileAtomic(local, bytes); !st) plat::Log(plat::LogLevel::Warn, "weedlist", st.error().message);
}

void Convert(const std::string& local, const std::u16string& drive) {
  Playlist p;
  if (!Read(local, drive, true, &p)) return;
  if (!p.kept.empty()) {
    // The caller has matched the last three letters, so only these are replaced and the dot stays:
    // "Best.bpl" becomes "Best.plp".
    const std::string plp = local.substr(0, local.size() - 3) + "plp";
    // The new playlist is in place before the old one goes.
    if (auto st = plat::WriteFileAtomic(plp, PlpBytes(p.kept)); !st) {
      plat::Log(plat::LogLevel::Warn, "weedlist", st.error().message);
      return;
    }
  }
  (void)plat::DeleteFile(local);
}

bool EndsNoCase(const std::string& name, const char* tail) {
  return name.size() >= 3 && plat::EqualsNoCaseAscii(name.substr(name.size() - 3), tail);
}

}  // namespace

WEEDLIST_EXPORT void UpdatePL(const char* folder) {
  if (!folder) return;
  std::string win = folder;
  // At least three characters are needed for the drive, the colon and the substr(3) below; "E:\"
  // passes with an empty tail.
  if (win.size() < 3 || win[1] != ':') return;
  std::string tail = win.substr(3);
  while (!tail.empty() && tail.back() == '\\') tail.pop_back();
  const bool system = plat::EqualsNoCaseAscii(tail, "system\\playlist");
  auto local = plat::FromWindows(win);
  if (!local) return;
  auto list = plat::ListFolder(*local, "*.*");
  if (!list) return;
  const std::u16string drive = plat::Utf8ToUtf16Lossy(win.substr(0, 2));
  for (const auto& e : *list) {
    if (e.is_directory()) continue;
    const bool bpl = EndsNoCase(e.name, "bpl");
    if (!bpl && !EndsNoCase(e.name, "plp")) continue;
    if (system && bpl)
      Convert(e.path, drive);
    else
      Prune(e.path, drive);
  }
}
