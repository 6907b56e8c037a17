/*
 * Turns a media item's facts and the bar's numbers into the texts and glyph indexes that get
 * painted. The functions keep no state between calls. Unknown input gives a neutral result, such
 * as -1 for no glyph or icon and 0 for an unknown channel count.
 */
#include "QMZ_PlayerDisplay.h"

#include <cctype>
#include <cstdio>

namespace QMZ::Main {

// Cuts at the last dot only, so "a/song.live.mp3" gives "song.live". A name that starts with its
// only dot, such as ".mp3", is kept whole.
std::string BareFileName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// The first row is never left to an empty title while artist, album or file name can fill it. A
// text moved up to the first row is not repeated on the second.
SongTexts DisplayTexts(QMZ::Media::QMZ_Media& item) {
  SongTexts t;
  const std::string title = item.get_Title();
  const std::string artist = item.get_Artist();
  const std::string album = item.get_Album();
  if (!title.empty()) {
    t.title = title;
    t.artist = !artist.empty() ? artist : album;
  } else if (!artist.empty()) {
    t.title = artist;
  } else if (!album.empty()) {
    t.title = album;
  } else {
    t.title = BareFileName(item.get_FilePath());
  }
  return t;
}

int CodecIconOf(int file_type) {
  switch (file_type) {
    case 1: case 2: case 3: return 0;
    case 4: return 1;
    case 9: return 2;
    case 5: return 3;
    case 8: return 4;
    case 13: return 5;
    default: return -1;
  }
}

int ChannelsOf(const std::string& text) {
  std::string upper = text;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper.find("MONO") != std::string::npos) return 1;
  if (upper.find("STEREO") != std::string::npos) return 2;
  return 0;
}

// View 0 shows the duration, 1 the position and others the time left, never below zero. Minutes
// are not folded into hours: 3725 seconds give "62:05".
std::string TimeText(int view, int position, int duration) {
  int seconds = view == 0 ? duration : view == 1 ? position : duration - position;
  if (seconds < 0) seconds = 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d", seconds / 60, seconds % 60);
  return buf;
}

std::string TitleArtistLine(const std::string& title, const std::string& artist) {
  return artist.empty() ? title : title + "/" + artist;
}

std::string BitRateText(int bps) {
  return std::to_string(bps / 1000);
}

// The decimal is cut, not rounded: 44100 gives "44.1" and 22050 gives "22.0".
std::string SampleRateText(int hz) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d.%d", hz / 1000, (hz % 1000) / 100);
  return buf;
}

int DigitGlyph(char c) {
  for (int i = 0; kDigitGlyphs[i]; ++i)
    if (kDigitGlyphs[i] == c) return i;
  return -1;
}

// The second row gets the whole rest, which may itself be wider than the row.
LyricRows SplitLyric(const std::string& line, int width, const std::function<int(const std::string&)>& measure) {
  if (measure(line) <= width) return {line, {}};
  // Character boundaries of the UTF-8 text; the cut is the last that fits.
  std::size_t cut = 0;
  for (std::size_t i = 1; i <= line.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character, so no cut may fall before them.
    if (i < line.size() && (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;
    if (measure(line.substr(0, i)) > width) break;
    cut = i;
  }
  if (cut == 0) {
    // Not even the first character fits: it goes on the first row alone.
    cut = 1;
    while (cut < line.size() && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) ++cut;
  }
  return {line.substr(0, cut), line.substr(cut)};
}

}  // namespace QMZ::Main
