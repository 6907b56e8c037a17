// The lyrics kit's entry points (C linkage), shared by the kit and the
// wrapper that binds them by name. Times are in units of 10 ms; texts UTF-8.
#pragma once

extern "C" {
// LDBGenKorvMark
using PFN_LDBInitPlayerInfo = int (*)(const char* settingsPath);
using PFN_LDBGetPlayerNames = int (*)(char* buffer, int size, int index);
using PFN_LDBSetPlayerInfo = int (*)(int player);
using PFN_LDBMarkLyrics = int (*)(const char* songPath, char* result, int resultSize, const char* extra);
using PFN_LDBDeleteLyrics = int (*)(const char* songPath);
using PFN_LDBSearchLyrics = int (*)(const char* text1, const char* text2, char* result, int resultSize);
using PFN_LDBSearchLyricsView = int (*)(const char* text1, const char* text2, char* result, int resultSize);
using PFN_LDBMarkLyrics2 = int (*)(const char* text1, const char* text2, char* result, const char* songPath,
                                   int resultSize, const char* extra);
// LDBConvert. head holds the first bytes of a song file: at least length
// bytes and, as the media items hand it over, 256 more (an ID3v2 tag of
// length bytes after its 10-byte header, and what follows it).
using PFN_SetLDBLyrics = int (*)(unsigned char* head, int length, int flags);
using PFN_GetLDBLyricsOneLine = int (*)(int time, char* line, int* lineIndex);
// text must hold 65,536 bytes.
using PFN_GetLDBFullLyrics = int (*)(char* text);
// out must hold 32 bytes.
using PFN_IsLyricsBuf = int (*)(unsigned char* head, int length, int flags, char* out);
using PFN_LyricsConvertToPlayer = int (*)(unsigned char* source, int length, int fileType, unsigned char* target,
                                          int* targetLength, const char* model, const char* settingsPath);
}

// The line buffer of GetLDBLyricsOneLine holds this many bytes.
constexpr int kLdbLineBufferSize = 512;
constexpr int kLdbFullLyricsBufferSize = 65536;
