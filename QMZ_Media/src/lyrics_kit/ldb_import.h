// What the kit's marking and its search share: the lyrics folder and the
// import of an LRC file into a song.
#pragma once
#include <string>

namespace QMZ::Media {
class Id3v2Editor;
}

namespace QMZ::Lyrics {

// MPEG audio files (by extension) are the only songs that carry lyrics.
bool IsMpegAudio(const std::string& path);

// The user's lyrics folder: "Lyrics" in the data folder.
std::string LyricsFolder();

// Writes the LRC file's timed lines (SYLT) and their plain text (USLT) into
// the opened song's tag and saves the song (a temporary file renamed over
// it). 1 when saved; 0 when the file holds no timed lines or the save fails
// (the song is then as it was).
int ImportLrc(QMZ::Media::Id3v2Editor& editor, const std::string& lrc);

}  // namespace QMZ::Lyrics
