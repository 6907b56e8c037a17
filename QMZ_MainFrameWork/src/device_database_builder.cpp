// The builder of the browsing database (see QMZ_DeviceDatabase.h).
#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "QMZ_DeviceDatabase.h"
#include "device_db_format.h"
#include "plat/debug.h"
#include "plat/file.h"

namespace QMZ::Main {

using namespace devdb;

namespace {

// Builds the browsing database from the companion database's bytes. BuildImage reads the songs
// into five tables of distinct strings, sorts the four tag tables, orders the songs for four
// views, computes all offsets and then writes the image, with the header last because it sums the
// rest. Songs and groups refer to strings by 16-bit table index. The strings are views into the
// companion buffer, which must therefore outlive the writing of the strings. Build adds the
// reading and writing of the files around this.
constexpr std::uint32_t kMaxPathUnits = 300;
constexpr std::uint32_t kMaxTagUnits = 100;
constexpr std::size_t kMaxComponents = 10;
constexpr std::size_t kMaxComponentTable = 20000;
constexpr std::size_t kMaxStringUnits = 255;  // a string's length is one byte
constexpr char kHeaderText[] = "B7 DB Ver 0.01";
constexpr std::uint32_t kHeaderTextSize = 64;
// One 0xFF byte, the component count and ten 16-bit component indexes: 1 + 1 + 20. A change of
// kMaxComponents must be carried over here.
constexpr std::uint32_t kSongEntrySize = 22;
constexpr std::uint32_t kGroupEntrySize = 6;
constexpr std::uint32_t kSongListEntrySize = 4;

// The four sorted tables, then the path components.
enum Table { kArtists = 0, kAlbums = 1, kGenres = 2, kTitles = 3, kComponents = 4, kTableCount = 5 };

// Strings are kept as they lie in the companion file: UTF-16 big-endian
// bytes, two per unit, which is also how the database stores them.
using Units = std::string_view;

// i counts units, so the string needs at least 2 * i + 2 bytes. The unsigned casts stop bytes from
// 0x80 up from being sign-extended; 0x30 0x42 gives 0x3042.
char16_t UnitAt(Units s, size_t i) {
  return static_cast<char16_t>((static_cast<unsigned char>(s[2 * i]) << 8) | static_cast<unsigned char>(s[2 * i + 1]));
}

// Folds the ASCII letters alone; accented and other letters keep their value and so stay
// case-sensitive in the sort.
char16_t FoldUnit(char16_t u) { return (u >= u'a' && u <= u'z') ? static_cast<char16_t>(u - 0x20) : u; }

bool IsUnknown(Units s) {
  static constexpr char16_t kWord[] = u"UNKNOWN";
  // Seven units of two bytes; a longer text that merely begins with the word does not match.
  if (s.size() != 14) return false;
  for (size_t i = 0; i < 7; ++i)
    if (FoldUnit(UnitAt(s, i)) != kWord[i]) return false;
  return true;
}

constexpr char kUnknownUnits[] = {0, 'U', 0, 'n', 0, 'k', 0, 'n', 0, 'o', 0, 'w', 0, 'n'};

// The first `limit` units of a field.
Units FieldUnits(const FieldView& f, std::uint32_t limit) {
  return Units(reinterpret_cast<const char*>(f.units), 2 * std::size_t{std::min(f.count, limit)});
}

// The end of the padding after an area that ends at e.
std::uint32_t PadEnd(std::uint32_t e) { return (e & ~15u) + 32; }

plat::Error TooLarge(std::string what) {
  return plat::MakeError(ERROR_INVALID_DATA, "the song database does not fit: " + std::move(what));
}

// key is a string's index in its sorted table, count the number of direct members, and start the
// place of the first member in the next table down or in the song list.
struct GroupEntry {
  std::uint16_t key, count, start;
};

}  // namespace

struct QMZ_DeviceDatabaseBuilder::State {
  struct Song {
    std::array<std::uint16_t, kMaxComponents> components {};
    std::uint8_t component_count = 0;
    std::array<std::uint16_t, 4> index {};  // artist, album, genre, title
  };
  struct StringTable {
    // Position in this vector is the index the songs hold. SortStringTable reorders it and clears
    // lookup, so Add must not be called on a sorted table: it would append known strings again.
    std::vector<Units> strings;
    std::unordered_map<Units, std::uint16_t> lookup;
    std::uint32_t area_bytes = 0;
    std::uint32_t index_offset = 0, area_offset = 0;
    // The index of the string, appended when new.
    std::uint16_t Add(Units s) {
      auto [it, added] = lookup.try_emplace(s, static_cast<std::uint16_t>(strings.size()));
      if (added) strings.push_back(s);
      return it->second;
    }
  };
  // A view's group tables from the top level down, then its song list.
  struct View {
    std::vector<std::vector<GroupEntry>> groups;
    std::vector<std::uint16_t> songs;
    std::vector<std::uint32_t> offsets;  // of each group table, then of the song list
  };

  std::vector<Song> songs;
  std::array<StringTable, kTableCount> tables;
  std::array<View, 4> views;  // artist, album, genre, title
  std::uint32_t song_offset = 0, song_end = 0;
  std::vector<std::uint8_t> image;

  plat::Status ReadCompanionDatabase(const std::uint8_t* companion, std::size_t size);
  plat::Status SplitSongPath(Units path, Song* song, bool* storable);
  void SortStringTable(Table t);
  void OrderViews();
  plat::Status Layout();
  void WriteIndexTablesAndStrings();
  void WriteSongEntries();
  void WriteView(const View& view);
  void WriteHeader();
};

// Turns \A\b.mp3 into the pieces A and b.mp3. An empty path gives one empty piece, and a trailing
// backslash adds one. A path with too many or too long pieces sets storable to false yet returns
// success, so the caller drops that song alone; an error status ends the build.
plat::Status QMZ_DeviceDatabaseBuilder::State::SplitSongPath(Units path, Song* song, bool* storable) {
  // Cut after the first character (the leading backslash of a path on
  // the player); empty pieces count.
  std::array<Units, kMaxComponents> pieces;
  size_t count = 0;
  const size_t units = path.size() / 2;
  const size_t from = units == 0 ? 0 : 1;
  size_t begin = from;
  for (size_t i = from;; ++i) {
    // The position just past the last unit acts as a final separator, which closes the last piece.
    if (i < units && UnitAt(path, i) != u'\\') continue;
    if (count == kMaxComponents || i - begin > kMaxStringUnits) {
      *storable = false;
      return {};
    }
    pieces[count++] = path.substr(2 * begin, 2 * (i - begin));
    begin = i + 1;
    if (i >= units) break;
  }
  // The table is touched only once the whole path has been accepted, so a rejected song leaves no
  // unused components behind.
  StringTable& table = tables[kComponents];
  for (size_t i = 0; i < count; ++i) {
    const std::uint16_t index = table.Add(pieces[i]);
    if (table.strings.size() > kMaxComponentTable)
      return TooLarge("more than " + std::to_string(kMaxComponentTable) + " distinct path components");
    song->components[i] = index;
  }
  song->component_count = static_cast<std::uint8_t>(count);
  *storable = true;
  return {};
}

plat::Status QMZ_DeviceDatabaseBuilder::State::ReadCompanionDatabase(const std::uint8_t* companion,
                                                                    std::size_t size) {
  // Must precede the subtraction below, which would wrap around for a shorter buffer.
  if (size < kRecordBase)
    return plat::MakeError(ERROR_INVALID_DATA, "companion database: " + std::to_string(size) +
                                                   " bytes, shorter than its header and offset table");
  const std::size_t area_bytes = std::min<std::size_t>(size - kRecordBase, kRecordArea);
  // The spans are checked before any record is read, and an error here ends the build, whereas the
  // tests in the loop skip single songs.
  auto spans = CheckCompanion(companion, companion + kRecordBase, area_bytes);
  if (!spans) return spans.take_error();
  songs.reserve(spans->size());
  for (StringTable& t : tables) t.lookup.reserve(spans->size() + 1);
  for (const RecordSpan& span : *spans) {
    const std::uint8_t* record = companion + kRecordBase + span.offset;
    if (MarkedDeleted(record)) continue;
    const auto fields = RecordFields(record);
    const Units path = FieldUnits(fields[kPath], kMaxPathUnits);
    size_t backslashes = 0;
    for (size_t i = 0; i < path.size() / 2; ++i) backslashes += UnitAt(path, i) == u'\\';
    // The leading backslash starts the first piece, so ten backslashes make ten pieces and an
    // eleventh is one too many.
    if (backslashes > kMaxComponents) continue;
    Song song;
    bool storable = false;
    PLAT_TRY(SplitSongPath(path, &song, &storable));
    // Skipped before the tags are added, so the tables hold no tag that belongs to no song.
    if (!storable) continue;
    static constexpr Field kTags[4] = {kArtist, kAlbum, kGenre, kTitle};
    for (int t = 0; t < 4; ++t) {
      Units text = FieldUnits(fields[kTags[t]], kMaxTagUnits);
      // Such tags share one entry with the missing ones. The empty string sorts first, and
      // SortStringTable then gives it its visible name. Titles keep their text.
      if (t != kTitles && IsUnknown(text)) text = Units();
      song.index[t] = tables[t].Add(text);
    }
    songs.push_back(song);
  }
  return {};
}

// Sorts the table without regard to ASCII case and renumbers the songs to match. Afterwards a
// smaller index means an earlier string, which OrderViews relies on when it compares indexes in
// place of texts.
void QMZ_DeviceDatabaseBuilder::State::SortStringTable(Table t) {
  StringTable& table = tables[t];
  const size_t n = table.strings.size();
  // The strings with a-z made A-Z, once: as big-endian bytes they then
  // compare as their units do.
  std::string folded_bytes;
  folded_bytes.reserve(std::accumulate(table.strings.begin(), table.strings.end(), size_t{0},
                                       [](size_t sum, Units u) { return sum + u.size(); }));
  // Places are kept as offset and length because folded_bytes is still growing; views into it are
  // made once it is complete.
  std::vector<std::pair<size_t, size_t>> where(n);
  for (size_t k = 0; k < n; ++k) {
    const Units u = table.strings[k];
    where[k] = {folded_bytes.size(), u.size()};
    for (size_t i = 0; i < u.size(); i += 2) {
      const char16_t f = FoldUnit(UnitAt(u, i / 2));
      folded_bytes += static_cast<char>(f >> 8);
      folded_bytes += static_cast<char>(f);
    }
  }
  std::vector<Units> folded(n);
  for (size_t k = 0; k < n; ++k) folded[k] = Units(folded_bytes).substr(where[k].first, where[k].second);
  std::vector<std::uint16_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  // Among strings that differ only in letter case the later-added comes first.
  std::sort(order.begin(), order.end(), [&](std::uint16_t a, std::uint16_t b) {
    const int c = folded[a].compare(folded[b]);
    return c != 0 ? c < 0 : a > b;
  });
  std::vector<std::uint16_t> rank(n);
  std::vector<Units> sorted(n);
  for (size_t k = 0; k < n; ++k) {
    // rank is the inverse of order: order {2, 0, 1} gives rank[2] = 0, rank[0] = 1 and rank[1] =
    // 2, so a song that held 0 now holds 1.
    rank[order[k]] = static_cast<std::uint16_t>(k);
    sorted[k] = table.strings[order[k]];
  }
  table.strings = std::move(sorted);
  table.lookup.clear();
  for (Song& s : songs) s.index[t] = rank[s.index[t]];
  // Done after the sort, so the entry keeps the first place and does not move among the names in
  // U. Only slot 0 can be empty, since the strings are distinct.
  if (t != kTitles && n > 0 && table.strings[0].empty()) table.strings[0] = Units(kUnknownUnits, sizeof kUnknownUnits);
}

void QMZ_DeviceDatabaseBuilder::State::OrderViews() {
  const size_t n = songs.size();
  // Title view: title, song number.
  std::vector<std::uint32_t> keys(n);
  // Title 3 of song 7 becomes 0x00030007. Sorting these numbers orders by title and then by song,
  // and the cast to 16 bits below gives back the song.
  for (size_t s = 0; s < n; ++s) keys[s] = (std::uint32_t{songs[s].index[kTitles]} << 16) | static_cast<std::uint32_t>(s);
  std::sort(keys.begin(), keys.end());
  std::vector<std::uint16_t> by_title(n);
  for (size_t i = 0; i < n; ++i) by_title[i] = static_cast<std::uint16_t>(keys[i]);
  // Each further order is a stable distribution of the one before by one key:
  // album (album, title, number), then artist (artist, album, title, number),
  // then genre (genre, artist, album, title, number).
  auto stable_by = [&](const std::vector<std::uint16_t>& in, Table t) {
    // After the running sum, start[k] is the first output place for key k. Keys 1, 0, 1 give {0,
    // 1, 3}: the first song goes to 1, the second to 0 and the third to 2, so songs with equal
    // keys keep their order.
    std::vector<std::uint32_t> start(tables[t].strings.size() + 1, 0);
    for (std::uint16_t s : in) ++start[songs[s].index[t] + 1u];
    for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
    std::vector<std::uint16_t> out(in.size());
    for (std::uint16_t s : in) out[start[songs[s].index[t]]++] = s;
    return out;
  };
  std::vector<std::uint16_t> by_album = stable_by(by_title, kAlbums);
  std::vector<std::uint16_t> by_artist = stable_by(by_album, kArtists);
  std::vector<std::uint16_t> by_genre = stable_by(by_artist, kGenres);

  // Groups: maximal runs with the same keys up to their level. A group's
  // start is the position of its first sub-group in the next table, or, at
  // the lowest level, of its first song in the song list.
  auto make_view = [&](std::vector<std::uint16_t> order, std::initializer_list<Table> levels) {
    View v;
    const std::vector<Table> keys_of(levels);
    const size_t depth = keys_of.size();
    v.groups.resize(depth);
    for (size_t pos = 0; pos < order.size(); ++pos) {
      const Song& song = songs[order[pos]];
      // The topmost level whose key differs from the previous song's, or depth when none does.
      size_t changed = depth;
      if (pos == 0) {
        changed = 0;
      } else {
        const Song& prev = songs[order[pos - 1]];
        for (size_t l = 0; l < depth && changed == depth; ++l)
          if (song.index[keys_of[l]] != prev.index[keys_of[l]]) changed = l;
      }
      // All levels from there down open a group, even if a lower key is unchanged, so one album
      // under two artists gives two groups. Top-down order is needed because start is the size of
      // the next table before the sub-group is added. For artist and album pairs (0,2), (0,5),
      // (1,5), artist 0 gets start 0 and count 2, artist 1 start 2 and count 1.
      for (size_t l = changed; l < depth; ++l) {
        const std::uint16_t start =
            static_cast<std::uint16_t>(l + 1 < depth ? v.groups[l + 1].size() : pos);
        v.groups[l].push_back({song.index[keys_of[l]], 0, start});
        if (l > 0) ++v.groups[l - 1].back().count;
      }
      if (depth > 0) ++v.groups[depth - 1].back().count;
    }
    v.songs = std::move(order);
    return v;
  };
  // The levels must be the leading sort keys of the order passed in; otherwise equal keys would
  // not lie together and one group would split into several.
  views[0] = make_view(std::move(by_artist), {kArtists, kAlbums});
  views[1] = make_view(std::move(by_album), {kAlbums});
  views[2] = make_view(std::move(by_genre), {kGenres, kArtists, kAlbums});
  views[3] = make_view(std::move(by_title), {});
}

plat::Status QMZ_DeviceDatabaseBuilder::State::Layout() {
  // Sizes are summed in 64 bits and checked before anything is written.
  std::uint64_t at = kHeaderSize;
  for (StringTable& t : tables) {
    t.index_offset = static_cast<std::uint32_t>(at);
    // Four bytes a string: one for the length and three for the offset.
    at += 4 * t.strings.size();
  }
  for (StringTable& t : tables) {
    t.area_offset = static_cast<std::uint32_t>(at);
    t.area_bytes = 0;
    for (const auto& s : t.strings) t.area_bytes += static_cast<std::uint32_t>(s.size());
    at += t.area_bytes;
  }
  // Checked here as well as at the end, because the steps below narrow the position to 32 bits.
  if (at > kDeviceDatabaseMaxSize)
    return TooLarge("its strings take " + std::to_string(at) + " bytes, more than " +
                    std::to_string(kDeviceDatabaseMaxSize));
  song_offset = static_cast<std::uint32_t>(at);
  // PadEnd rounds down to 16 and adds 32, so 17 to 32 bytes of padding follow: an area ending at
  // 1000 is padded to 992 + 32 = 1024, and so is one ending at 992.
  at = PadEnd(static_cast<std::uint32_t>(at + kSongEntrySize * songs.size()));
  song_end = static_cast<std::uint32_t>(at);
  for (View& v : views) {
    v.offsets.clear();
    for (const auto& g : v.groups) {
      v.offsets.push_back(static_cast<std::uint32_t>(at));
      at += kGroupEntrySize * g.size();
    }
    v.offsets.push_back(static_cast<std::uint32_t>(at));
    at = PadEnd(static_cast<std::uint32_t>(at + kSongListEntrySize * v.songs.size()));
  }
  if (at > kDeviceDatabaseMaxSize)
    return TooLarge(std::to_string(at) + " bytes, more than " + std::to_string(kDeviceDatabaseMaxSize));
  image.assign(at, 0);
  return {};
}

void QMZ_DeviceDatabaseBuilder::State::WriteIndexTablesAndStrings() {
  std::uint8_t* p = image.data();
  for (size_t k = 0; k < tables.size(); ++k) {
    const StringTable& t = tables[k];
    // Each table has a 16-byte header record: table 2 starts at 112, and the fifth ends at 160,
    // where the song fields begin.
    std::uint8_t* d = p + 80 + 16 * k;
    PutU32(d, t.index_offset);
    PutU32(d + 4, t.area_offset);
    PutU32(d + 8, static_cast<std::uint32_t>(t.strings.size()));
    PutU32(d + 12, t.area_bytes);
    std::uint32_t string_at = t.area_offset;
    std::uint8_t* entry = p + t.index_offset;
    for (const Units s : t.strings) {
      // The length is in units and fits one byte, since pieces are limited to 255 units and tags
      // to 100. The offset has three bytes, so strings must lie below 0x1000000.
      entry[0] = static_cast<std::uint8_t>(s.size() / 2);
      entry[1] = static_cast<std::uint8_t>(string_at >> 16);
      entry[2] = static_cast<std::uint8_t>(string_at >> 8);
      entry[3] = static_cast<std::uint8_t>(string_at);
      entry += 4;
      // An empty Units can have a null data pointer, which memcpy must not be given even for zero
      // bytes.
      if (!s.empty()) std::memcpy(p + string_at, s.data(), s.size());
      string_at += static_cast<std::uint32_t>(s.size());
    }
  }
}

void QMZ_DeviceDatabaseBuilder::State::WriteSongEntries() {
  std::uint8_t* p = image.data();
  std::uint8_t* at = p + song_offset;
  // Entries are written in reading order, because the song numbers in the views are positions in
  // this table.
  for (const Song& s : songs) {
    at[0] = 0xFF;
    at[1] = s.component_count;
    for (size_t i = 0; i < kMaxComponents; ++i) PutU16(at + 2 + 2 * i, i < s.component_count ? s.components[i] : 0);
    at += kSongEntrySize;
  }
  std::fill(at, p + song_end, 0xFF);
  PutU32(p + 160, song_offset);
  PutU32(p + 164, static_cast<std::uint32_t>(songs.size()));
  PutU32(p + 168, song_end);
}

void QMZ_DeviceDatabaseBuilder::State::WriteView(const View& v) {
  std::uint8_t* p = image.data();
  for (size_t g = 0; g < v.groups.size(); ++g) {
    std::uint8_t* at = p + v.offsets[g];
    for (const GroupEntry& e : v.groups[g]) {
      PutU16(at, e.key);
      PutU16(at + 2, e.count);
      PutU16(at + 4, e.start);
      at += kGroupEntrySize;
    }
  }
  std::uint8_t* at = p + v.offsets.back();
  for (std::uint16_t s : v.songs) {
    PutU16(at, songs[s].index[kTitles]);
    PutU16(at + 2, s);
    at += kSongListEntrySize;
  }
  const std::uint32_t end = static_cast<std::uint32_t>(at - p);
  // Gives the same end that Layout reserved, so the filling stops where the next view or the image
  // ends. The two calculations must stay alike.
  std::fill(at, p + PadEnd(end), 0xFF);
}

void QMZ_DeviceDatabaseBuilder::State::WriteHeader() {
  std::uint8_t* p = image.data();
  std::fill(p, p + kHeaderTextSize, 0x20);
  // The - 1 leaves out the terminating zero, so spaces follow the text directly.
  std::copy(kHeaderText, kHeaderText + sizeof kHeaderText - 1, p);
  PutU32(p + 64, static_cast<std::uint32_t>(image.size()));
  // The views' table offsets, in the order artist (3), album (2), genre (4), title (1).
  std::uint32_t field = 172;
  for (const View& v : views)
    for (std::uint32_t offset : v.offsets) {
      PutU32(p + field, offset);
      field += 4;
    }
  std::uint32_t sum = 0;
  // Starts at 80, which leaves out the text, the size and the sum itself. Everything after that
  // must already be written. Bytes adding up to 6 are stored as 0xFFFFFFF9.
  for (size_t i = 80; i < image.size(); ++i) sum += p[i];
  PutU32(p + 68, ~sum);
}

QMZ_DeviceDatabaseBuilder::QMZ_DeviceDatabaseBuilder() : m_pState(std::make_unique<State>()) {}
QMZ_DeviceDatabaseBuilder::~QMZ_DeviceDatabaseBuilder() = default;

plat::Result<std::vector<std::uint8_t>> QMZ_DeviceDatabaseBuilder::BuildImage(const std::uint8_t* companion,
                                                                              std::size_t size) {
  State& s = *m_pState;
  // A failed build returns early and leaves its tables filled, so each run starts from an empty
  // state.
  s = State();
  PLAT_TRY(s.ReadCompanionDatabase(companion, size));
  // Path components are left unsorted, so the indexes given out while reading stay valid for them.
  for (Table t : {kArtists, kAlbums, kGenres, kTitles}) s.SortStringTable(t);
  s.tables[kComponents].lookup.clear();
  s.OrderViews();
  PLAT_TRY(s.Layout());
  s.WriteIndexTablesAndStrings();
  s.WriteSongEntries();
  for (const auto& v : s.views) s.WriteView(v);
  s.WriteHeader();
  std::vector<std::uint8_t> out = std::move(s.image);
  s = State();
  return out;
}

// The database is written only after the whole image has been built, so a companion file that
// cannot be read or used leaves an existing database as it was.
plat::Status QMZ_DeviceDatabaseBuilder::Build(const std::string& companionPath, const std::string& databasePath) {
  auto companion = ReadAtMost(companionPath, kImageSize);
  if (!companion) return companion.take_error();
  auto image = BuildImage(companion->data(), companion->size());
  if (!image) {
    plat::Error e = image.take_error();
    e.message = companionPath + ": " + e.message;
    return e;
  }
  plat::Status st = plat::WriteFileAtomic(databasePath, image->data(), image->size());
  if (!st) return plat::MakeError(st.error().code, "cannot write the song database: " + st.error().message);
  return {};
}

plat::Status BuildDeviceDatabase(const std::string& companionPath, const std::string& databasePath) {
  QMZ_DeviceDatabaseBuilder builder;
  plat::Status st = builder.Build(companionPath, databasePath);
  if (!st) plat::Log(plat::LogLevel::Warn, "devdb", st.error().message);
  return st;
}

}  // namespace QMZ::Main
