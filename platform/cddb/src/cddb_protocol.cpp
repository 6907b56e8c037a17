// The CDDB protocol's texts (protocol level 6: UTF-8).
#include "cddb_protocol.h"

#include <cstdio>
#include <vector>

#include "plat/text.h"

namespace plat::cddb::protocol {
namespace {

// The most bytes one field keeps, continuations joined.
constexpr std::size_t kMaxFieldBytes = 4096;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The lines of an answer, without their line ends. false when there are
// more than kMaxAnswerLines.
bool SplitLines(std::string_view body, std::vector<std::string_view>* lines) {
  // The lines are views into body, which must outlive them. A final line end adds no empty line
  // ("a\n" is one line), while a last line without one still counts.
  std::size_t from = 0;
  while (from < body.size()) {
    std::size_t end = body.find('\n', from);
    std::string_view line = body.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
    // Lines may end in CR LF or in LF alone; only one CR is removed.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines->push_back(line);
    // Stops at the first line over the limit, so a body of nothing but line ends cannot make the
    // vector grow without bound.
    if (lines->size() > kMaxAnswerLines) return false;
    if (end == std::string_view::npos) break;
    from = end + 1;
  }
  return true;
}

// The three-digit code of a status line and the text after it; -1 when
// the line is not a status line.
int StatusCode(std::string_view line, std::string_view* rest) {
  // A code is exactly three digits, then a blank, a tab or the end: "200" passes with an empty
  // rest, "2001 x" does not. rest is written only on success.
  if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) return -1;
  if (line.size() > 3 && line[3] != ' ' && line[3] != '\t') return -1;
  *rest = line.size() > 4 ? line.substr(4) : std::string_view();
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

std::string_view NextWord(std::string_view* text) {
  // Cuts the first word off text and leaves the remainder with its leading blank, so repeated
  // calls walk along the line. When no word is left, both the result and text are empty.
  std::size_t start = text->find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    *text = {};
    return {};
  }
  std::size_t end = text->find_first_of(" \t", start);
  std::string_view word = text->substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  *text = end == std::string_view::npos ? std::string_view() : text->substr(end);
  return word;
}

std::string_view TrimBlanks(std::string_view text) {
  std::size_t a = text.find_first_not_of(" \t");
  if (a == std::string_view::npos) return {};
  std::size_t b = text.find_last_not_of(" \t");
  return text.substr(a, b - a + 1);
}

// "categ discid title" of a match line.
bool ParseMatch(std::string_view line, int track_count, Candidate* out) {
  // line is the function's own copy of the view, so taking words off it leaves the caller's line
  // alone. What remains after two words is the title, which may be empty.
  std::string_view category = NextWord(&line);
  std::string_view id = NextWord(&line);
  if (!IsCategory(category) || !IsDiscId(id)) return false;
  out->category = std::string(category);
  out->id = ToLowerAscii(id);
  // The cut comes before the UTF-8 repair, so a character split by the cut ends up as U+FFFD
  // instead of a broken sequence.
  out->title = ValidUtf8(TrimBlanks(line).substr(0, kMaxFieldBytes));
  out->track_count = track_count;
  return true;
}

Error Malformed(const std::string& what) { return MakeError(ERROR_INVALID_DATA, "the CD-database server's answer " + what); }

// The xmcd value escapes: \n, \t and \\.
std::string Unescape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Both characters of an escape are consumed together, so an escaped backslash followed by 'n'
    // gives a backslash and an 'n', not a line break. An unknown escape, or a backslash at the
    // very end, stays as it is.
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char c = value[i + 1];
      if (c == 'n' || c == 't' || c == '\\') {
        out += c == 'n' ? '\n' : c == 't' ? '\t' : '\\';
        ++i;
        continue;
      }
    }
    out += value[i];
  }
  return out;
}

void Append(std::string* field, std::string_view value) {
  // Keeps the subtraction below from wrapping. With 4090 bytes held, a value of 10 adds its first
  // 6; later pieces are dropped without an error.
  if (field->size() >= kMaxFieldBytes) return;
  field->append(value.substr(0, kMaxFieldBytes - field->size()));
}

}  // namespace

bool IsCategory(std::string_view text) {
  if (text.empty() || text.size() > 32) return false;
  for (char c : text)
    if (!((c >= 'a' && c <= 'z') || IsDigit(c))) return false;
  return true;
}

bool IsDiscId(std::string_view text) {
  if (text.size() != 8) return false;
  for (char c : text)
    if (HexDigitValue(c) < 0) return false;
  return true;
}

std::string ValidUtf8(std::string_view text) {
  // Valid text is returned unchanged; only broken text takes the round trip through UTF-16, whose
  // lossy conversion puts in the replacement characters.
  if (IsValidUtf8(text)) return std::string(text);
  return Utf16ToUtf8Lossy(Utf8ToUtf16Lossy(text));
}

std::string QueryCommand(const cd::Toc& toc) {
  std::string cmd = "cddb query " + DiscIdText(toc) + " " + std::to_string(toc.starts.size());
  // Offsets are sent in sectors with the lead-in added, so a start of 15000 goes out as 15150.
  for (std::int64_t start : toc.starts) cmd += " " + std::to_string(start + cd::kLeadInSectors);
  // The last word is the lead-out's position in whole seconds, at 75 sectors a second: (45000 +
  // 150) / 75 = 602. It is not the playing time that DiscId uses, which subtracts the first
  // track's start.
  cmd += " " + std::to_string((toc.leadout + cd::kLeadInSectors) / 75);
  return cmd;
}

Result<LookupResult> ParseQueryAnswer(std::string_view body, int track_count) {
  std::vector<std::string_view> lines;
  if (!SplitLines(body, &lines)) return Malformed("has more than " + std::to_string(kMaxAnswerLines) + " lines");
  if (lines.empty()) return Malformed("is empty");
  std::string_view rest;
  const int code = StatusCode(lines[0], &rest);
  if (code < 0) return Malformed("does not start with a status code");
  LookupResult result;
  switch (code) {
    case 200: {
      Candidate c;
      // A single match stands on the status line itself, after the code, so no list and no closing
      // line are expected.
      if (!ParseMatch(rest, track_count, &c)) return Malformed("names no valid category and disc id (200)");
      result.answer = Answer::One;
      result.candidates.push_back(std::move(c));
      return result;
    }
    case 210:
    case 211: {
      bool ended = false;
      for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i] == ".") {
          ended = true;
          break;
        }
        Candidate c;
        // A line that is no valid match is skipped, not fatal. Once the limit is reached the loop
        // still runs on, because the closing line must be found for the list to count.
        if (result.candidates.size() < kMaxCandidates && ParseMatch(lines[i], track_count, &c))
          result.candidates.push_back(std::move(c));
      }
      // A list without its end was cut off in transfer, so it is refused even when some matches
      // were read.
      if (!ended) return Malformed("list ends without its closing line (" + std::to_string(code) + ")");
      if (result.candidates.empty()) return Malformed("lists no valid match (" + std::to_string(code) + ")");
      result.answer = Answer::Several;
      return result;
    }
    case 202:
      result.answer = Answer::NoMatch;
      return result;
    default:
      // Any other 2xx code is a success that names no disc; codes outside that range become errors
      // quoting up to 200 bytes of the status line.
      if (code >= 200 && code < 300) {
        result.answer = Answer::Other;
        return result;
      }
      return MakeError(ERROR_INVALID_DATA,
                       "the CD-database server answered " + ValidUtf8(lines[0].substr(0, 200)));
  }
}

Result<Disc> ParseReadAnswer(std::string_view body, const Candidate& candidate) {
  std::vector<std::string_view> lines;
  if (!SplitLines(body, &lines)) return Malformed("has more than " + std::to_string(kMaxAnswerLines) + " lines");
  if (lines.empty()) return Malformed("is empty");
  std::string_view rest;
  const int code = StatusCode(lines[0], &rest);
  if (code < 0) return Malformed("does not start with a status code");
  if (code != 210)
    return MakeError(ERROR_INVALID_DATA, "the CD-database server answered " + ValidUtf8(lines[0].substr(0, 200)));
  // The count comes from the candidate, not from the server, and sizes the track list below, so it
  // is checked before the resize.
  if (candidate.track_count < 1 || candidate.track_count > 99)
    return MakeError(ERROR_INVALID_PARAMETER, "a disc of " + std::to_string(candidate.track_count) + " tracks");
  Disc disc;
  disc.category = candidate.category;
  disc.id = candidate.id;
  disc.track_count = candidate.track_count;
  disc.tracks.resize(static_cast<std::size_t>(candidate.track_count));
  std::string dtitle, dgenre;
  bool ended = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line == ".") {
      ended = true;
      break;
    }
    if (line.empty() || line[0] == '#') continue;
    // Only the first '=' separates, so a value may contain more of them: "EXTD=a=b" has the value
    // "a=b".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, eq);
    const std::string value = Unescape(line.substr(eq + 1));
    if (key == "DTITLE") {
      // A long value arrives as several lines with the same key, so values are appended in order
      // and never replaced.
      Append(&dtitle, value);
    } else if (key == "DYEAR") {
      Append(&disc.year, value);
    } else if (key == "DGENRE") {
      Append(&dgenre, value);
    } else if (key == "EXTD") {
      Append(&disc.extra, value);
    } else if (key.substr(0, 6) == "TTITLE") {
      const std::string_view number = key.substr(6);
      // At most two digits keeps the number within 0 to 99, so stoi cannot overflow. The numbers
      // count from 0: TTITLE0 is the first track.
      if (number.empty() || number.size() > 2) continue;
      if (!IsDigit(number[0]) || (number.size() == 2 && !IsDigit(number[1]))) continue;
      const int n = std::stoi(std::string(number));
      // A title of a track the disc does not have is ignored.
      if (n < disc.track_count) Append(&disc.tracks[static_cast<std::size_t>(n)].title, value);
    }
  }
  if (!ended) return Malformed("entry ends without its closing line");
  // "artist / album"; without the separator both are the whole title.
  const std::size_t sep = dtitle.find(" / ");
  // The first separator decides: "A / B / C" gives the artist "A" and the title "B / C". The 3
  // skipped below is the separator's length.
  if (sep == std::string::npos) {
    disc.artist = disc.title = std::string(TrimBlanks(dtitle));
  } else {
    disc.artist = std::string(TrimBlanks(std::string_view(dtitle).substr(0, sep)));
    disc.title = std::string(TrimBlanks(std::string_view(dtitle).substr(sep + 3)));
  }
  // Repair waits until all pieces are joined, because a character's bytes may be divided between
  // two lines of the same key and would be damaged if each piece were repaired alone.
  disc.artist = ValidUtf8(disc.artist);
  disc.title = ValidUtf8(disc.title);
  disc.year = ValidUtf8(TrimBlanks(disc.year));
  disc.extra = ValidUtf8(disc.extra);
  dgenre = std::string(TrimBlanks(dgenre));
  // Without a genre of its own the disc takes its category, which GenreName can turn into a name
  // to show.
  disc.genre_id = dgenre.empty() ? disc.category : ValidUtf8(dgenre);
  for (Track& t : disc.tracks) t.title = ValidUtf8(t.title);
  return disc;
}

}  // namespace plat::cddb::protocol
