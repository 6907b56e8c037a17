// Lyrics files in the LRC form: lines led by one or more time stamps
// "[mm:ss]", "[mm:ss.xx]" or "[mm:ss.xxx]", and header tags such as
// "[ar:Artist]" and "[offset:+250]" (milliseconds the lines come earlier).
// Text is UTF-8, with or without a byte-order mark, else the Korean legacy
// code page.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QMZ::Lyrics {

struct LrcLine {
  std::uint32_t ms;  // when the line begins
  std::string text;  // UTF-8
};

struct LrcLyrics {
  // One entry per time stamp, in ascending time; lines of the same time
  // keep the file's order.
  std::vector<LrcLine> lines;
  // The header tags "[ar:...]" and "[ti:...]", trimmed; "" when absent.
  std::string artist, title;
  // The texts of the lines, in that order, joined by "\n".
  std::string Plain() const;
};

// The timed lines of an LRC text; nothing when the text is neither UTF-8
// nor the Korean code page. Lines without a time stamp are left out.
std::optional<LrcLyrics> ParseLrc(std::string_view bytes);

// Reads and parses a file; nothing when it cannot be read (or is larger
// than any lyrics file: 4 MB) or cannot be decoded.
std::optional<LrcLyrics> ReadLrcFile(const std::string& path);

}  // namespace QMZ::Lyrics
