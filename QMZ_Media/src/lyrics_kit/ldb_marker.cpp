// The lyrics kit's player settings and lyrics service.
//
// Marking imports an LRC file into a song's ID3v2 tag as synchronised lyrics
// (SYLT, time stamps in milliseconds) and plain lyrics (USLT): the file
// "<song name>.lrc" beside the song, else "<Artist> - <Title>.lrc" (from the
// song's tag) in the user's lyrics folder, "Lyrics" in the data folder.
// Deleting takes both kinds of frame out. The song is rewritten whole
// through the ID3 editor (a temporary file renamed over it), every other
// frame and the audio kept; a tag the editor does not write, or a song
// without write permission, is left as it was.
//
// The search over the lyrics folder is in ldb_search.cpp. This kit knows no
// players.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "id3v2_editor.h"
#include "id3v2_frames.h"
#include "ldb_import.h"
#include "ldb_kit.h"
#include "lrc_file.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/text.h"

#define LDB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using QMZ::Media::Id3v2Editor;

void CopyBounded(char* out, int size, const std::string& text) {
  if (!out || size <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

std::string TrimBlanks(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t a = 0;
  while (a < s.size() && (s[a] == ' ' || s[a] == '\t')) ++a;
  return s.substr(a);
}

// A text frame of the tag, else an ID3v1 field (offset, width).
std::string TagText(const Id3v2Editor& editor, const char* id, size_t v1Offset) {
  if (const QMZ::Media::Id3v2Frame* frame = editor.Find(id))
    if (auto content = editor.Content(*frame))
      if (auto text = QMZ::Media::TextFrameText(*content); text && !TrimBlanks(*text).empty()) return TrimBlanks(*text);
  if (auto* v1 = const_cast<Id3v2Editor&>(editor).v1())
    return TrimBlanks(QMZ::Media::DecodeId3Text(v1->bytes().data() + v1Offset, 30, 0));
  return std::string();
}

// A tag text as part of a file name: it may not name another folder, so
// separators and control characters become "_".
std::string NamePart(std::string text) {
  for (char& c : text)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
  return text;
}

// The LRC file for the song, or "" when there is none.
std::string FindLrc(const std::string& song, const Id3v2Editor& editor) {
  const std::string folder = plat::Parent(song);
  const std::string stem = plat::StemName(song);
  for (const char* ext : {".lrc", ".LRC", ".Lrc"}) {
    const std::string beside = plat::Join(folder, stem + ext);
    if (plat::FileExists(beside)) return beside;
  }
  const std::string artist = TagText(editor, "TPE1", 33), title = TagText(editor, "TIT2", 3);
  if (artist.empty() || title.empty()) return std::string();
  const std::optional<std::string> named =
      plat::JoinFileName(QMZ::Lyrics::LyricsFolder(), NamePart(artist) + " - " + NamePart(title) + ".lrc");
  return named && plat::FileExists(*named) ? *named : std::string();
}

}  // namespace

namespace QMZ::Lyrics {

bool IsMpegAudio(const std::string& path) {
  const std::string ext = plat::ToLowerAscii(plat::Extension(path));
  return ext == "mp3" || ext == "mp2" || ext == "mp1";
}

std::string LyricsFolder() { return plat::Join(plat::DataFolder(), "Lyrics"); }

int ImportLrc(Id3v2Editor& editor, const std::string& lrc) {
  const std::optional<LrcLyrics> lyrics = ReadLrcFile(lrc);
  if (!lyrics || lyrics->lines.empty()) {
    plat::LogF(plat::LogLevel::Info, "lyrics", "%s: no timed lines to import", lrc.c_str());
    return 0;
  }
  std::vector<QMZ::Media::Id3TimedText> lines;
  for (const LrcLine& line : lyrics->lines) lines.push_back({line.ms, line.text});
  const int version = editor.version();
  editor.Replace("SYLT", QMZ::Media::MakeSyncedLyricsContent(version, "XXX", lines));
  editor.Replace("USLT", QMZ::Media::MakeUnsyncedLyricsContent(version, "XXX", lyrics->Plain()));
  return editor.Save() < 0 ? 0 : 1;
}

}  // namespace QMZ::Lyrics

using QMZ::Lyrics::IsMpegAudio;

LDB_EXPORT int LDBInitPlayerInfo(const char* settingsPath) { return settingsPath ? 1 : 0; }
LDB_EXPORT int LDBGetPlayerNames(char* buffer, int size, int) {
  if (buffer && size > 0) buffer[0] = 0;
  return 0;
}
LDB_EXPORT int LDBSetPlayerInfo(int player) { return player; }

// result gets the path of the lyrics file imported (cut to resultSize).
LDB_EXPORT int LDBMarkLyrics(const char* songPath, char* result, int resultSize, const char*) {
  CopyBounded(result, resultSize, "");
  if (!songPath || !IsMpegAudio(songPath)) return 0;
  Id3v2Editor editor;
  if (editor.Open(songPath) < 0) return 0;
  const std::string lrc = FindLrc(songPath, editor);
  if (lrc.empty()) return 0;
  if (!QMZ::Lyrics::ImportLrc(editor, lrc)) return 0;
  CopyBounded(result, resultSize, lrc);
  return 1;
}

LDB_EXPORT int LDBDeleteLyrics(const char* songPath) {
  if (!songPath || !IsMpegAudio(songPath)) return 0;
  Id3v2Editor editor;
  if (editor.Open(songPath) < 0) return 0;
  if (!editor.Find("SYLT") && !editor.Find("USLT")) return 0;
  editor.Remove("SYLT");
  editor.Remove("USLT");
  return editor.Save() < 0 ? 0 : 1;
}
