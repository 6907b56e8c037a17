/*
 * Reads the lyrics out of a song's tag through two libraries loaded at run time, and answers the
 * line due at a play time. Instance makes an object and, for the first one alive, loads the
 * libraries and binds their entry points; the last one destroyed frees them. SetTag hands the
 * song's head to the kit and copies the text and timed lines into the object, so the getters
 * afterwards need no kit call. The LDB and LDBBuf calls pass straight through to the bound entry
 * points and need a loaded kit.
 */
#include <cstring>
#include <mutex>
#include <new>

#include "QMZ_Media/QMZ_Lyrics.h"
#include "lyrics_kit/ldb_kit.h"
#include "plat/debug.h"
#include "plat/library.h"
#include "plat/locations.h"
#include "plat/path.h"

namespace QMZ::Lyrics {

namespace {

// The kit's process-wide state: its libraries, the number of live objects
// and the bound entry points. The count, loading and freeing are done under
// KitLock(), so objects may be made and destroyed on any thread; the entry
// points do not change while an object lives.
struct Kit {
  plat::Library marker;     // LDBGenKorvMark
  plat::Library converter;  // LDBConvert
  int objects = 0;
  std::vector<std::string> players;
  PFN_LDBSetPlayerInfo setPlayerInfo = nullptr;
  PFN_LDBMarkLyrics markLyrics = nullptr;
  PFN_LDBGetPlayerNames getPlayerNames = nullptr;
  PFN_LDBDeleteLyrics deleteLyrics = nullptr;
  PFN_LDBSearchLyrics searchLyrics = nullptr;
  PFN_LDBSearchLyricsView searchView = nullptr;
  PFN_LDBMarkLyrics2 markLyrics2 = nullptr;
  PFN_SetLDBLyrics setLyrics = nullptr;
  PFN_GetLDBLyricsOneLine getOneLine = nullptr;
  PFN_GetLDBFullLyrics getFullLyrics = nullptr;
  PFN_IsLyricsBuf isLyricsBuf = nullptr;
  PFN_LyricsConvertToPlayer convert = nullptr;

  // Assigning a fresh Kit also nulls the entry points, which is how SetTag can tell that no kit is
  // loaded.
  void Unload() {
    *this = Kit();  // frees both libraries
  }
};

Kit& TheKit() {
  static Kit* kit = new Kit();  // lives for the process; never destroyed at exit
  return *kit;
}

// Recursive: Instance holds it while the new object's constructor counts.
std::recursive_mutex& KitLock() {
  static auto* lock = new std::recursive_mutex();
  return *lock;
}

// Stores null in *out when the name is missing, logs it and returns false, so a chain of Bind
// calls joined by && stops at the first gap.
template <typename F>
bool Bind(const plat::Library& lib, const char* name, F* out) {
  *out = lib.Function<F>(name);
  if (!*out) plat::LogF(plat::LogLevel::Warn, "lyrics", "%s: entry point %s missing", lib.path().c_str(), name);
  return *out != nullptr;
}

// The caller holds KitLock(). A failure may leave the kit half filled; Instance then deletes its
// object, whose destructor resets everything.
bool LoadKit(Kit& kit) {
  if (auto st = kit.marker.Load(plat::ProgramLibraryPath("LDBGenKorvMark")); !st) {
    plat::LogF(plat::LogLevel::Warn, "lyrics", "%s", st.error().message.c_str());
    return false;
  }
  if (auto st = kit.converter.Load(plat::ProgramLibraryPath("LDBConvert")); !st) {
    plat::LogF(plat::LogLevel::Warn, "lyrics", "%s", st.error().message.c_str());
    return false;
  }
  PFN_LDBInitPlayerInfo init = nullptr;
  if (!Bind(kit.marker, "LDBInitPlayerInfo", &init)) return false;
  const std::string settings = plat::Join(plat::ProgramFolder(), "PlayerInfos.ini");
  if (!init(settings.c_str())) return false;
  if (!Bind(kit.marker, "LDBGetPlayerNames", &kit.getPlayerNames)) return false;
  kit.players.clear();
  // A null buffer of size 0 asks only for the number of names; at 0 the loop is skipped and the
  // list stays empty.
  const int count = kit.getPlayerNames(nullptr, 0, 0);
  for (int i = 0; i < count; ++i) {
    char name[24] = {};
    kit.getPlayerNames(name, sizeof name, i);
    // strnlen keeps the read inside the 24 bytes even if a name fills them without a terminator.
    kit.players.emplace_back(name, strnlen(name, sizeof name));
  }
  return Bind(kit.marker, "LDBSetPlayerInfo", &kit.setPlayerInfo) &&
         Bind(kit.marker, "LDBMarkLyrics", &kit.markLyrics) &&
         Bind(kit.marker, "LDBDeleteLyrics", &kit.deleteLyrics) &&
         Bind(kit.marker, "LDBSearchLyrics", &kit.searchLyrics) &&
         Bind(kit.marker, "LDBSearchLyricsView", &kit.searchView) &&
         Bind(kit.marker, "LDBMarkLyrics2", &kit.markLyrics2) &&
         Bind(kit.converter, "SetLDBLyrics", &kit.setLyrics) &&
         Bind(kit.converter, "GetLDBLyricsOneLine", &kit.getOneLine) &&
         Bind(kit.converter, "GetLDBFullLyrics", &kit.getFullLyrics) &&
         Bind(kit.converter, "IsLyricsBuf", &kit.isLyricsBuf) &&
         Bind(kit.converter, "LyricsConvertToPlayer", &kit.convert);
}

// Turns a C++ exception from the kit into 0, the value these entry points also return when they
// did nothing.
template <typename F, typename... A>
int Guarded(F fn, A... args) {
  try {
    return fn(args...);
  } catch (...) {
    return 0;
  }
}

}  // namespace

// ---- QMZ_Lyrics ----------------------------------------------------------------

QMZ_Lyrics::~QMZ_Lyrics() = default;
QMZ_LYRICSTYPE QMZ_Lyrics::GetLyricsType() { return Media::QMZ_LYRICSTYPE_NONE; }

// The result is a newly made object without this one's lyrics, or null if the kit cannot be
// loaded.
QMZ_Lyrics* QMZ_Lyrics::GetClone() {
  if (GetLyricsType() == Media::QMZ_LYRICSTYPE_LDB) return QMZ_LyricsLDB::Instance();
  return nullptr;
}

std::string QMZ_Lyrics::GetSupportPDName() { return m_strSupportPDName; }

QMZ_Lyrics* QMZ_Lyrics::Instance(QMZ_LYRICSTYPE type) {
  if (type == Media::QMZ_LYRICSTYPE_LDB) return QMZ_LyricsLDB::Instance();
  return nullptr;
}

// ---- QMZ_LyricsLDB -------------------------------------------------------------

QMZ_LyricsLDB::QMZ_LyricsLDB() {
  std::lock_guard<std::recursive_mutex> hold(KitLock());
  ++TheKit().objects;
}

// A copy is counted too, because its destructor takes one off; uncounted, it would free the
// libraries under objects still alive.
QMZ_LyricsLDB::QMZ_LyricsLDB(const QMZ_LyricsLDB& other)
    : QMZ_Lyrics(other),
      m_strUnused(other.m_strUnused),
      m_nUnused(other.m_nUnused),
      m_strFullLyrics(other.m_strFullLyrics),
      m_lines(other.m_lines) {
  std::lock_guard<std::recursive_mutex> hold(KitLock());
  ++TheKit().objects;
}

// No object is made or destroyed here, so the count stays as it is.
QMZ_LyricsLDB& QMZ_LyricsLDB::operator=(const QMZ_LyricsLDB& other) {
  QMZ_Lyrics::operator=(other);
  m_strUnused = other.m_strUnused;
  m_nUnused = other.m_nUnused;
  m_strFullLyrics = other.m_strFullLyrics;
  m_lines = other.m_lines;
  return *this;
}

QMZ_LyricsLDB::~QMZ_LyricsLDB() {
  std::lock_guard<std::recursive_mutex> hold(KitLock());
  Kit& kit = TheKit();
  if (--kit.objects == 0) kit.Unload();
}

// The lock is held from counting to the end of loading, so a second thread cannot see a count of 2
// and return before the entry points are bound. The caller owns the object and must delete it for
// the count to fall.
QMZ_LyricsLDB* QMZ_LyricsLDB::Instance() {
  std::lock_guard<std::recursive_mutex> hold(KitLock());
  QMZ_LyricsLDB* object = new (std::nothrow) QMZ_LyricsLDB();
  if (!object) return nullptr;
  Kit& kit = TheKit();
  if (kit.objects > 1) return object;  // the kit is loaded already
  if (!LoadKit(kit)) {
    delete object;  // the count falls to 0 and the libraries are freed
    return nullptr;
  }
  return object;
}

QMZ_LYRICSTYPE QMZ_LyricsLDB::GetLyricsType() { return Media::QMZ_LYRICSTYPE_LDB; }
QMZ_Lyrics* QMZ_LyricsLDB::GetClone() { return nullptr; }
int QMZ_LyricsLDB::SetFile(const char*) { return 0; }
HRESULT QMZ_LyricsLDB::Read() { return E_FAIL; }

// length counts all readable bytes at head. The kit reads up to 256 bytes beyond the length it is
// told, hence the subtraction below: for 1000 it is told 744 and reads at most 1000. Returns 1
// when lyrics were found, else 0 with the object left empty.
int QMZ_LyricsLDB::SetTag(void* head, int length) {
  // The kit keeps the lyrics of the last head it was given, for all
  // objects: one reading at a time, whatever the object and the thread.
  static auto* reading = new std::mutex();
  std::lock_guard<std::mutex> lock(*reading);
  m_nUnused = 0;
  m_strFullLyrics.clear();
  m_lines.clear();
  // 266 is the smallest length that passes: less 256 it leaves 10, the size of the tag header the
  // kit needs.
  if (!head || length <= 265) return 0;
  Kit& kit = TheKit();
  if (!kit.isLyricsBuf) return 0;
  auto* bytes = static_cast<unsigned char*>(head);
  char kind[32] = {};
  // Asking first means a head without lyrics does not replace the ones the kit holds.
  if (!kit.isLyricsBuf(bytes, length - 256, 0, kind)) return 0;
  if (!kit.setLyrics(bytes, length - 256, 0)) return 0;
  std::vector<char> full(kLdbFullLyricsBufferSize, '\0');
  if (!kit.getFullLyrics(full.data())) return 0;
  m_strFullLyrics.assign(full.data(), strnlen(full.data(), full.size()));

  char line[kLdbLineBufferSize] = {};
  int index = 0;
  // -1 here means plain lyrics only: the full text is kept, m_lines stays empty and the reading
  // still succeeds.
  if (kit.getOneLine(0, line, &index) == -1) return 1;
  // Walk the play time in steps of 20 ms and note every change of line; stop
  // 180 s after the last change or when the kit has no further line.
  int previous = 0;
  bool first = true;
  int lastChange = 0;
  // t is in units of 10 ms. With lines starting at 500 and 1203, the first is noted at 0, as the
  // kit answers it even before its start, and the second at 1204, the next even step.
  for (int t = 0;; t += 2) {
    if (t > 0) {
      std::memset(line, 0, sizeof line);
      if (kit.getOneLine(t, line, &index) == -1) break;
    }
    if (first || index != previous) {
      m_lines.push_back(TimedLine{t, std::string(line, strnlen(line, sizeof line))});
      lastChange = t;
      previous = index;
      first = false;
    }
    // The kit goes on answering the last line for any later time, so this check is what ends the
    // walk.
    if (t - lastChange > 18000) break;
  }
  return 1;
}

std::string QMZ_LyricsLDB::GetFullLyrics() { return m_strFullLyrics; }

std::string QMZ_LyricsLDB::GetSyncLyrics(int index) {
  if (index < 0) index = 0;
  if (index >= static_cast<int>(m_lines.size())) return std::string();
  return m_lines[static_cast<size_t>(index)].line;
}

// time is in milliseconds, the stored times in 10 ms units. index is the caller's cursor and moves
// only forward, so set it to 0 after a jump back. With lines at 0, 1204 and 2000, time 12500 gives
// 1250 and moves index from 0 to 1.
std::string QMZ_LyricsLDB::GetSyncLyrics(int time, int& index) {
  if (index < 0) index = 0;
  if (m_lines.empty()) return std::string();
  const int units = time / 10;
  const int count = static_cast<int>(m_lines.size());
  while (index < count - 1) {
    if (units < m_lines[static_cast<size_t>(index) + 1].time) return m_lines[static_cast<size_t>(index)].line;
    ++index;
  }
  index = count - 1;
  return m_lines.back().line;
}

// A null head makes SetTag stop right after clearing the object.
void QMZ_LyricsLDB::Reset() { SetTag(nullptr, 0); }

int QMZ_LyricsLDB::LDB_SetPlayerInfo(int player) { return TheKit().setPlayerInfo(player); }
int QMZ_LyricsLDB::LDB_AutoLyrics(const char* songPath, char* result, int resultSize, const char* extra) {
  return Guarded(TheKit().markLyrics, songPath, result, resultSize, extra);
}
int QMZ_LyricsLDB::LDB_GetPlayers(char* buffer, int size, int index) {
  return Guarded(TheKit().getPlayerNames, buffer, size, index);
}
int QMZ_LyricsLDB::LDB_DeleteLyrics(const char* songPath) { return Guarded(TheKit().deleteLyrics, songPath); }
int QMZ_LyricsLDB::LDB_SearchLyrics(const char* text1, const char* text2, char* result, int resultSize) {
  return Guarded(TheKit().searchLyrics, text1, text2, result, resultSize);
}
int QMZ_LyricsLDB::LDB_SearchView(const char* text1, const char* text2, char* result, int resultSize) {
  return TheKit().searchView(text1, text2, result, resultSize);
}
int QMZ_LyricsLDB::LDB_MarkLyrics2(const char* text1, const char* text2, char* result, const char* songPath,
                                   int resultSize, const char* extra) {
  return Guarded(TheKit().markLyrics2, text1, text2, result, songPath, resultSize, extra);
}
// Replaces the lyrics the kit holds for the whole process, not those of this object; the two
// LDBBuf getters answer from them. The kit may read 256 bytes past length, and no subtraction is
// done here.
int QMZ_LyricsLDB::LDBBuf_SetLyrics(unsigned char* head, int length, int flags) {
  return TheKit().setLyrics(head, length, flags);
}
// Here time is in units of 10 ms, unlike in GetSyncLyrics, and line must hold kLdbLineBufferSize
// bytes.
int QMZ_LyricsLDB::LDBBuf_GetOneLine(int time, char* line, int* index) { return TheKit().getOneLine(time, line, index); }
int QMZ_LyricsLDB::LDBBuf_GetFullLyrics(char* text) { return TheKit().getFullLyrics(text); }
int QMZ_LyricsLDB::LDBBuf_IsLyrics(unsigned char* head, int length, int flags, char* out) {
  return TheKit().isLyricsBuf(head, length, flags, out);
}
int QMZ_LyricsLDB::LDB_LyricsConvert(unsigned char* source, int length, int fileType, unsigned char* target,
                                     int* targetLength, const char* model, const char* settingsPath) {
  // The kit knows no player formats: it sets a given targetLength to 0 and returns -1.
  return TheKit().convert(source, length, fileType, target, targetLength, model, settingsPath);
}

}  // namespace QMZ::Lyrics
