/*
 * Turns the bytes of a lyrics file into timed lines in order of their start. ReadLrcFile checks
 * and loads the file and hands the bytes to ParseLrc, which decodes them to UTF-8, peels the
 * bracketed parts off the front of each line and collects one entry per time stamp. Offset and
 * sorting are applied after the last line, since a header tag is accepted anywhere in the text.
 */
#include "lrc_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "plat/text.h"

namespace QMZ::Lyrics {

namespace {

constexpr std::size_t kMaxFileSize = 4u << 20;

bool Digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "mm:ss", "mm:ss.x", "mm:ss.xx", "mm:ss.xxx" (also with ':' before the
// fraction) as milliseconds.
std::optional<std::int64_t> Stamp(std::string_view s) {
  const size_t colon = s.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view minutes = s.substr(0, colon);
  std::string_view rest = s.substr(colon + 1);
  std::string_view seconds = rest, fraction;
  if (const size_t dot = rest.find_first_of(".:"); dot != std::string_view::npos) {
    seconds = rest.substr(0, dot);
    fraction = rest.substr(dot + 1);
    if (!Digits(fraction) || fraction.size() > 3) return std::nullopt;
  }
  // The length limits keep stoll from overflowing, which would throw; five digits of minutes also
  // fit easily into 64 bits as milliseconds.
  if (!Digits(minutes) || minutes.size() > 5 || !Digits(seconds) || seconds.size() > 2) return std::nullopt;
  std::int64_t ms = (std::stoll(std::string(minutes)) * 60 + std::stoll(std::string(seconds))) * 1000;
  if (!fraction.empty()) {
    std::int64_t f = std::stoll(std::string(fraction));
    // Pads to three digits: "5" becomes 500 and "25" becomes 250, so "01:02.5" gives 62500.
    for (size_t i = fraction.size(); i < 3; ++i) f *= 10;  // tenths and hundredths
    ms += f;
  }
  return ms;
}

// The result is a view into the caller's text. '\r' is cut at the end only, where CRLF files leave
// it after the split at '\n'.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::optional<std::string> Decode(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  // Tried before CP949, because valid UTF-8 can also pass as Korean bytes and would then give
  // wrong characters.
  if (plat::IsValidUtf8(bytes)) return std::string(bytes);
  if (auto korean = plat::Cp949ToUtf8(bytes)) return *korean;
  return std::nullopt;
}

}  // namespace

std::string LrcLyrics::Plain() const {
  std::string out;
  for (const LrcLine& line : lines) {
    // Goes by the line's address, not by whether out is empty, so a first line with empty text
    // still gets its separator.
    if (&line != &lines.front()) out += '\n';
    out += line.text;
  }
  return out;
}

std::optional<LrcLyrics> ParseLrc(std::string_view bytes) {
  const std::optional<std::string> text = Decode(bytes);
  if (!text) return std::nullopt;
  struct Stamped {
    std::int64_t ms;
    size_t order;
    std::string text;
  };
  std::vector<Stamped> stamped;
  std::int64_t offset = 0;
  std::string artist, title;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = Trim(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    std::vector<std::int64_t> times;
    // "[00:10][00:20]la" puts 10000 and 20000 into times and leaves "la". A bracket that is not
    // closed ends the peeling and stays in the text.
    while (!line.empty() && line.front() == '[') {
      const size_t close = line.find(']');
      if (close == std::string_view::npos) break;
      const std::string_view inside = line.substr(1, close - 1);
      if (std::optional<std::int64_t> ms = Stamp(inside)) {
        times.push_back(*ms);
      } else {
        const size_t colon = inside.find(':');
        if (colon == std::string_view::npos) break;  // "[chorus]": part of the text
        std::string key(Trim(inside.substr(0, colon)));
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (key == "offset") {
          std::string value(Trim(inside.substr(colon + 1)));
          if (!value.empty() && value[0] == '+') value.erase(0, 1);
          const bool negative = !value.empty() && value[0] == '-';
          if (negative) value.erase(0, 1);
          // "+250" gives 250 and "-250" gives -250. A malformed value keeps the earlier offset; a
          // later valid tag replaces it.
          if (Digits(value) && value.size() <= 9) offset = (negative ? -1 : 1) * std::stoll(value);
        } else if (key == "ar" && artist.empty()) {
          artist = std::string(Trim(inside.substr(colon + 1)));
        } else if (key == "ti" && title.empty()) {
          title = std::string(Trim(inside.substr(colon + 1)));
        }
      }
      line = Trim(line.substr(close + 1));
    }
    // Each stamp gets its own copy of the text. A stamp without text still yields an entry, with
    // an empty string.
    for (std::int64_t t : times) stamped.push_back(Stamped{t, stamped.size(), std::string(line)});
  }
  LrcLyrics out;
  out.artist = std::move(artist);
  out.title = std::move(title);
  std::stable_sort(stamped.begin(), stamped.end(), [](const Stamped& a, const Stamped& b) { return a.ms < b.ms; });
  for (Stamped& s : stamped) {
    // A positive offset brings the lines earlier.
    const std::int64_t ms = std::clamp<std::int64_t>(s.ms - offset, 0, 0xFFFFFFFFll);
    // The clamp makes this cast lossless: a stamp of 100 with an offset of 250 gives 0 instead of
    // wrapping round.
    out.lines.push_back(LrcLine{static_cast<std::uint32_t>(ms), std::move(s.text)});
  }
  return out;
}

std::optional<LrcLyrics> ReadLrcFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > kMaxFileSize)
    return std::nullopt;
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  // A file that shrank after stat gives a short read and is refused, not parsed with zero bytes at
  // its end.
  if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) return std::nullopt;
  return ParseLrc(bytes);
}

}  // namespace QMZ::Lyrics
