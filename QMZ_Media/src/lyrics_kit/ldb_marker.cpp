// The lyrics kit's player settings and lyrics service. This kit has no
// lyrics search service and knows no players: the searches find nothing and
// no song is marked.
#include <string>

#include "ldb_kit.h"

#define LDB_EXPORT extern "C" __attribute__((visibility("default")))

LDB_EXPORT int LDBInitPlayerInfo(const char* settingsPath) { return settingsPath ? 1 : 0; }
LDB_EXPORT int LDBGetPlayerNames(char* buffer, int size, int) {
  if (buffer && size > 0) buffer[0] = 0;
  return 0;
}
LDB_EXPORT int LDBSetPlayerInfo(int player) { return player; }
LDB_EXPORT int LDBMarkLyrics(const char*, char* result, int resultSize, const char*) {
  if (result && resultSize > 0) result[0] = 0;
  return 0;
}
LDB_EXPORT int LDBDeleteLyrics(const char*) { return 0; }
LDB_EXPORT int LDBSearchLyrics(const char*, const char*, char* result, int resultSize) {
  if (result && resultSize > 0) result[0] = 0;
  return 0;
}
LDB_EXPORT int LDBSearchLyricsView(const char*, const char*, char* result, int resultSize) {
  if (result && resultSize > 0) result[0] = 0;
  return 0;
}
LDB_EXPORT int LDBMarkLyrics2(const char*, const char*, char* result, const char*, int resultSize, const char*) {
  if (result && resultSize > 0) result[0] = 0;
  return 0;
}
