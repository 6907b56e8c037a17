// The kit's lyrics search: the LRC files of the user's lyrics folder, found
// by artist and title.
//
// A file's artist and title are its "[ar:...]" and "[ti:...]" tags, or, for
// what the tags leave out, the parts of its name "Artist - Title.lrc". A
// search matches a file when each text given (trimmed, non-empty) occurs in
// the file's artist or title, ignoring case; an empty text matches all.
// Files whose artist or title hold the separator "@#" cannot be told apart
// in the answer and are left out, as are files without timed lines. Only regular files directly inside the
// folder count: links and subfolders are passed over, so viewing and
// marking, which look a candidate up by the same search, open nothing
// outside the folder.
//
// The search answer: the count, then artist and title of each candidate, all
// joined by "@#"; it holds as many whole candidates as fit the caller's
// buffer, and the count says how many it holds.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "id3v2_editor.h"
#include "ldb_import.h"
#include "ldb_kit.h"
#include "lrc_file.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/path.h"
#include "plat/text.h"

#define LDB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr std::string_view kSeparator = "@#";

struct Candidate {
  std::string artist, title, path;
  QMZ::Lyrics::LrcLyrics lyrics;
};

std::string Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// The longest prefix of text that fits size - 1 bytes and does not split a
// UTF-8 character, zero-terminated; nothing for a null or empty buffer.
void FitText(char* out, int size, std::string_view text) {
  if (!out || size <= 0) return;
  size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  if (n < text.size())
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

// Every readable LRC file of the folder with its artist and title, sorted
// by artist, then title, then name.
std::vector<Candidate> Candidates() {
  std::vector<Candidate> out;
  const std::string folder = QMZ::Lyrics::LyricsFolder();
  auto entries = plat::ListFolder(folder, "*.lrc");
  if (!entries.ok()) return out;
  for (const plat::FileInfo& entry : *entries) {
    struct stat st {};
    if (::lstat(entry.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::optional<QMZ::Lyrics::LrcLyrics> lyrics = QMZ::Lyrics::ReadLrcFile(entry.path);
    if (!lyrics || lyrics->lines.empty()) continue;  // nothing a song could take
    Candidate c;
    c.path = entry.path;
    const std::string stem = plat::StemName(entry.name);
    const size_t dash = stem.find(" - ");
    c.artist = Trim(lyrics->artist.empty() && dash != std::string::npos ? stem.substr(0, dash) : lyrics->artist);
    c.title = Trim(!lyrics->title.empty() ? lyrics->title : dash != std::string::npos ? stem.substr(dash + 3) : stem);
    if (c.title.empty() || c.artist.find(kSeparator) != std::string::npos ||
        c.title.find(kSeparator) != std::string::npos)
      continue;
    c.lyrics = std::move(*lyrics);
    out.push_back(std::move(c));
  }
  std::sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
    if (int d = plat::CompareNoCase(a.artist, b.artist)) return d < 0;
    if (int d = plat::CompareNoCase(a.title, b.title)) return d < 0;
    return a.path < b.path;
  });
  return out;
}

bool Contains(const std::string& text, const std::string& query) {
  return query.empty() || plat::ToLower(text).find(plat::ToLower(query)) != std::string::npos;
}

// The candidate an answer of the search named: the same artist and title.
std::optional<Candidate> Chosen(const char* artist, const char* title) {
  if (!artist || !title || !*title) return std::nullopt;
  for (Candidate& c : Candidates())
    if (c.artist == artist && c.title == title) return std::move(c);
  return std::nullopt;
}

}  // namespace

// text1 the artist, text2 the title; the number of candidates answered.
LDB_EXPORT int LDBSearchLyrics(const char* text1, const char* text2, char* result, int resultSize) {
  FitText(result, resultSize, "");
  const std::string artist = Trim(text1 ? text1 : ""), title = Trim(text2 ? text2 : "");
  if (!result || resultSize <= 0 || (artist.empty() && title.empty())) return 0;
  std::vector<const Candidate*> found;
  const std::vector<Candidate> all = Candidates();
  for (const Candidate& c : all)
    if (Contains(c.artist, artist) && Contains(c.title, title)) found.push_back(&c);
  // As many whole candidates as fit with their count in front.
  const size_t room = static_cast<size_t>(resultSize) - 1;
  size_t n = 0, pairs = 0;  // pairs: the bytes of the first n candidates
  while (n < found.size()) {
    const size_t more = pairs + 2 * kSeparator.size() + found[n]->artist.size() + found[n]->title.size();
    if (std::to_string(n + 1).size() + more > room) break;
    pairs = more;
    ++n;
  }
  if (n > 0) {
    std::string answer = std::to_string(n);
    for (size_t i = 0; i < n; ++i) {
      answer.append(kSeparator).append(found[i]->artist);
      answer.append(kSeparator).append(found[i]->title);
    }
    FitText(result, resultSize, answer);
    return static_cast<int>(n);
  }
  FitText(result, resultSize, "0");
  return 0;
}

// The chosen candidate's lyrics, one line each, cut to the buffer.
LDB_EXPORT int LDBSearchLyricsView(const char* text1, const char* text2, char* result, int resultSize) {
  FitText(result, resultSize, "");
  if (!result || resultSize <= 0) return 0;
  const std::optional<Candidate> c = Chosen(text1, text2);
  if (!c || c->lyrics.lines.empty()) return 0;
  FitText(result, resultSize, c->lyrics.Plain());
  return 1;
}

// Writes the chosen candidate's lyrics into the song as the import does;
// result gets the lyrics file's path.
LDB_EXPORT int LDBMarkLyrics2(const char* text1, const char* text2, char* result, const char* songPath,
                              int resultSize, const char*) {
  FitText(result, resultSize, "");
  if (!songPath || !QMZ::Lyrics::IsMpegAudio(songPath)) return 0;
  const std::optional<Candidate> c = Chosen(text1, text2);
  if (!c) return 0;
  QMZ::Media::Id3v2Editor editor;
  if (editor.Open(songPath) < 0) {
    plat::LogF(plat::LogLevel::Info, "lyrics", "%s: the song's tag cannot be edited", songPath);
    return 0;
  }
  if (!QMZ::Lyrics::ImportLrc(editor, c->path)) return 0;
  FitText(result, resultSize, c->path);
  return 1;
}
