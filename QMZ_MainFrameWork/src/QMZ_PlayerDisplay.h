// What the player bar shows, as plain functions: the two display lines of
// an item, the codec icon and channel count, the time texts, the rate
// texts, the glyph boundaries of the digit and codec strips, and the split
// of a lyric line over the two rows.
//
// Threads: any.
#pragma once
#include <functional>
#include <string>

#include "QMZ_Media/QMZ_Media.h"

namespace QMZ::Main {

// The glyphs "1234567890." of the digit strip, and the six codec icons, by
// their left edges (one more entry: the right edge of the last). Both
// strips are 5 pixels high.
constexpr int kDigitEdges[12] = {0, 3, 8, 13, 18, 23, 28, 32, 37, 42, 47, 49};
constexpr char kDigitGlyphs[] = "1234567890.";
constexpr int kCodecEdges[7] = {0, 18, 33, 48, 66, 83, 97};

struct SongTexts {
  std::string title;
  std::string artist;
};

// Title line: the title tag, else the artist, else the album, else the
// file name without folder and extension. Artist line (only with a title
// tag): the artist, else the album.
SongTexts DisplayTexts(QMZ::Media::QMZ_Media& item);
// The file name of a path without folder and extension ('/' or '\').
std::string BareFileName(const std::string& path);
// 0..5 by the file kind (1-3 MP3, 4 Ogg, 9 ASF, 5 WAV, 8 WMA, 13 CD); -1 else.
int CodecIconOf(int file_type);
// 1 mono, 2 stereo, 0 unknown, from the channel text (case ignored).
int ChannelsOf(const std::string& channel_text);
// "%02d:%02d" of the duration (view 0), the position (1), or what remains
// (2; "00:00" below zero).
std::string TimeText(int view, int position, int duration);
// Row 1 of the lyrics view that heads the current lyric with the song: the
// title, "/" and the artist; the title alone without an artist.
std::string TitleArtistLine(const std::string& title, const std::string& artist);
// The bit rate in kbit/s ("%d") and the sample rate in kHz with one decimal.
std::string BitRateText(int bits_per_second);
std::string SampleRateText(int hertz);
// The glyph index of a character of the digit strip, -1 for others.
int DigitGlyph(char c);

// A lyric line over the two rows of the text area: whole when it fits
// (second empty), else cut after the last whole character that fits.
struct LyricRows {
  std::string first;
  std::string second;
};
LyricRows SplitLyric(const std::string& line, int width, const std::function<int(const std::string&)>& measure);

}  // namespace QMZ::Main
