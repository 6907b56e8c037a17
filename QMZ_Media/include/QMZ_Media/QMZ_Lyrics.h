// Synchronised lyrics of songs, served by the lyrics kit: two libraries of
// the program's folder (LDBGenKorvMark: player settings, search, marking;
// LDBConvert: reading lyrics from a song's head) with the settings file
// "PlayerInfos.ini" in the program's folder.
//
// Every QMZ_Lyrics::Instance(16) makes a new QMZ_LyricsLDB. The kit is loaded
// with the first live object and freed with the last; all objects share the
// kit's state. Objects may be created and destroyed on any thread; one object
// is used by one thread at a time, except SetTag, which takes a process-wide
// lock (the kit reads one head at a time), so threads may share an object
// for it alone.
// Times: GetSyncLyrics takes milliseconds; timed lines keep units of 10 ms.
#pragma once
#include <string>
#include <vector>

#include "QMZ_Media/QMZ_Media.h"

namespace QMZ::Lyrics {

using QMZ::Media::QMZ_LYRICSTYPE;

class QMZ_MEDIA_API QMZ_Lyrics {
 public:
  QMZ_Lyrics(const QMZ_Lyrics& other) = default;
  QMZ_Lyrics& operator=(const QMZ_Lyrics& other) = default;

  virtual ~QMZ_Lyrics();
  virtual QMZ_LYRICSTYPE GetLyricsType();
  virtual QMZ_Lyrics* GetClone();

 protected:
  QMZ_Lyrics() = default;
  virtual std::string GetSupportPDName();

 public:
  virtual int SetFile(const char* path) = 0;
  // head: the first bytes of an MP3 file (QMZ_MediaMP3::GetLDBLyricsBuffer),
  // length their number. Non-zero when lyrics were found.
  virtual int SetTag(void* head, int length) = 0;
  virtual std::string GetFullLyrics() = 0;
  // The line at index, or the empty text.
  virtual std::string GetSyncLyrics(int index) = 0;
  // The line due at time (milliseconds), searching from index; index gets
  // the line's position. A negative index starts at the first line.
  virtual std::string GetSyncLyrics(int time, int& index) = 0;
  virtual void Reset() = 0;

  // 16 gives a new QMZ_LyricsLDB (null when the kit cannot be loaded);
  // other values null.
  static QMZ_Lyrics* Instance(QMZ_LYRICSTYPE type);
  static QMZ_LYRICSTYPE GetLyricsType(void*) { return Media::QMZ_LYRICSTYPE_NONE; }
  static QMZ_LYRICSTYPE GetLyricsType(const char*) { return Media::QMZ_LYRICSTYPE_NONE; }

 protected:
  std::string m_strSupportPDName;
};

class QMZ_MEDIA_API QMZ_LyricsLDB : public QMZ_Lyrics {
 public:
  struct TimedLine {
    int time;  // units of 10 ms
    std::string line;
  };

  QMZ_LyricsLDB(const QMZ_LyricsLDB& other);
  QMZ_LyricsLDB& operator=(const QMZ_LyricsLDB& other);
  ~QMZ_LyricsLDB() override;

  QMZ_LYRICSTYPE GetLyricsType() override;
  QMZ_Lyrics* GetClone() override;
  int SetFile(const char* path) override;
  int SetTag(void* head, int length) override;
  std::string GetFullLyrics() override;
  std::string GetSyncLyrics(int index) override;
  std::string GetSyncLyrics(int time, int& index) override;
  void Reset() override;

  const std::vector<TimedLine>& GetTimedLines() const { return m_lines; }

  // A new object, or null when the kit cannot be loaded.
  static QMZ_LyricsLDB* Instance();
  static QMZ_LYRICSTYPE GetLyricsType(void*) { return Media::QMZ_LYRICSTYPE_NONE; }
  static QMZ_LYRICSTYPE GetLyricsType(const char*) { return Media::QMZ_LYRICSTYPE_NONE; }

  // Pass-throughs to the kit; each answers the kit's result (the guarded
  // ones 0 when the kit fails with an exception).
  int LDB_SetPlayerInfo(int player);
  int LDB_AutoLyrics(const char* songPath, char* result, int resultSize, const char* extra);
  int LDB_GetPlayers(char* buffer, int size, int index);
  int LDB_DeleteLyrics(const char* songPath);
  int LDB_SearchLyrics(const char* text1, const char* text2, char* result, int resultSize);
  int LDB_SearchView(const char* text1, const char* text2, char* result, int resultSize);
  int LDB_MarkLyrics2(const char* text1, const char* text2, char* result, const char* songPath, int resultSize,
                      const char* extra);
  int LDBBuf_SetLyrics(unsigned char* head, int length, int flags);
  int LDBBuf_GetOneLine(int time, char* line, int* index);
  int LDBBuf_GetFullLyrics(char* text);
  int LDBBuf_IsLyrics(unsigned char* head, int length, int flags, char* out);
  int LDB_LyricsConvert(unsigned char* source, int length, int fileType, unsigned char* target, int* targetLength,
                        const char* model, const char* settingsPath);

 protected:
  virtual HRESULT Read();

 private:
  QMZ_LyricsLDB();
  std::string m_strUnused;
  int m_nUnused = 0;
  std::string m_strFullLyrics;
  std::vector<TimedLine> m_lines;
};

}  // namespace QMZ::Lyrics
