// Saving and loading the library file, and packing the library.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>
#include "QMZ_Library/QMZ_Library.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/text.h"
#include "user_dat_format.h"

namespace QMZ::Library {

namespace {

using namespace userdat;

// Collects the file's bytes in a buffer and hands full chunks to the
// temporary file, so a large library never sits twice in memory.
class Writer {
 public:
  // Keeps only a reference, so the AtomicFile must outlive the Writer. There is no flush on
  // destruction: whoever writes must call Flush before committing, or the tail still in the buffer
  // is lost. The 4096 bytes beyond a chunk leave room for the small fields appended before the
  // next size check.
  explicit Writer(plat::AtomicFile& out) : out_(out) { buf_.reserve(kChunk + 4096); }
  void U32(std::uint32_t v) {
    // Least significant byte first whatever the machine's own order, matching Reader::U32: 0x100
    // becomes 00 01 00 00.
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    buf_.append(b, 4);
  }
  void Byte(std::uint8_t v) { buf_.push_back(char(v)); }
  // A 32-bit byte length, then the bytes without a terminator; an empty text takes just four zero
  // bytes. Of the appending methods only this one flushes by itself, since a text can be of any
  // length.
  void Str(const std::string& s) {
    U32(static_cast<std::uint32_t>(s.size()));
    buf_.append(s);
    if (buf_.size() >= kChunk) Flush();
  }
  void Raw(const void* p, size_t n) { buf_.append(static_cast<const char*>(p), n); }
  void Flush() {
    if (buf_.empty()) return;
    auto s = out_.Write(buf_.data(), buf_.size());
    // Cleared before the result is looked at; clear keeps the capacity, so the next chunk reuses
    // the same memory.
    buf_.clear();
    if (!s) throw QMZ_FileException(s.error().code, out_.target(), s.error().message);
  }
  // For use after runs of U32, Byte or Raw, which let the buffer grow without checking it.
  void MaybeFlush() {
    if (buf_.size() >= kChunk) Flush();
  }

 private:
  static constexpr size_t kChunk = 1 << 20;
  plat::AtomicFile& out_;
  std::string buf_;
};

// Reads the primitive forms from the file's bytes; every length is checked
// against what is left.
class Reader {
 public:
  // Three pointers into bytes that the caller owns and must keep alive. Copying a Reader is
  // therefore a cheap bookmark, which LoadFromFile uses to try a record before moving on.
  Reader(const std::uint8_t* data, size_t size) : p_(data), end_(data + size), base_(data) {}
  size_t offset() const { return static_cast<size_t>(p_ - base_); }
  size_t left() const { return static_cast<size_t>(end_ - p_); }
  bool U32(std::uint32_t& v) {
    if (left() < 4) return false;
    // Each byte is widened to unsigned before its shift; a plain uint8_t would be promoted to int,
    // and shifting it by 24 could run into the sign bit.
    v = std::uint32_t(p_[0]) | std::uint32_t(p_[1]) << 8 | std::uint32_t(p_[2]) << 16 |
        std::uint32_t(p_[3]) << 24;
    p_ += 4;
    return true;
  }
  bool I32(std::int32_t& v) {
    std::uint32_t u;
    if (!U32(u)) return false;
    v = static_cast<std::int32_t>(u);
    return true;
  }
  bool Byte(std::uint8_t& v) {
    if (left() < 1) return false;
    v = *p_++;
    return true;
  }
  bool Str(std::string& s) {
    std::uint32_t n;
    if (!U32(n)) return false;
    // Compares the length with the bytes left instead of computing p_ + n, which could point far
    // outside the buffer. On failure the position goes back to the length field, so offset() names
    // the damaged spot in the log.
    if (n > left()) {
      p_ -= 4;
      return false;
    }
    s.assign(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return true;
  }
  bool Skip(size_t n) {
    if (n > left()) return false;
    p_ += n;
    return true;
  }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
  const std::uint8_t* base_;
};

// Serves the messages about damaged files only.
const char* TagName(std::uint32_t tag) {
  switch (tag) {
    case kTagHD: return "HD";
    case kTagLB: return "LB";
    case kTagLI: return "LI";
    case kTagPS: return "PS";
    case kTagPL: return "PL";
    case kTagPI: return "PI";
    case kTagED: return "ED";
  }
  return "?";
}

struct FileBytes {
  std::unique_ptr<std::uint8_t[]> data;  // not zeroed first: the read fills it
  size_t size = 0;
};

// Reads the whole file: false (errno in *err) when it cannot be opened; a
// failing read throws.
bool ReadWholeFile(const char* path, FileBytes& bytes, int* err) {
  // O_CLOEXEC keeps the descriptor from being inherited by programs started while the file is
  // being read.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *err = errno;
    return false;
  }
  struct stat st {};
  // Only a regular file has an st_size that can be relied on to size the buffer below.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return false;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  // One spare byte beyond the content; bytes.size counts only what was read, so Reader never
  // reaches it.
  bytes.data.reset(new std::uint8_t[size + 1]);
  size_t got = 0;
  while (got < size) {
    // read may deliver less than asked for, so the loop continues from what has arrived; an
    // interruption by a signal is simply retried.
    const ssize_t n = ::read(fd, bytes.data.get() + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno.
      const int e = errno;
      ::close(fd);
      throw QMZ_FileException(plat::Win32ErrorFromErrno(e), path,
                              plat::Format("%s: read failed: %s", path, std::strerror(e)));
    }
    if (n == 0) break;  // the file shrank while we read: what is there is checked
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.size = got;
  return true;
}

// Skips one item record, checking every length against what is left.
bool SkipItem(Reader& r) {
  // The four bytes skipped after the tag are the stored reference count. The field order here must
  // stay in step with ParseItem and SaveToFile.
  std::uint32_t tag;
  if (!r.U32(tag) || tag != kTagLI || !r.Skip(4)) return false;
  // The thirteen texts from m_sPath to m_sSpareB.
  for (int i = 0; i < 13; ++i) {
    std::uint32_t n;
    if (!r.U32(n) || !r.Skip(n)) return false;
  }
  std::uint32_t n;
  // In order: the file size, the channel text, the four 32-bit numbers from bit rate to lyrics (16
  // bytes), and m_sSpareC.
  if (!r.Skip(4) || !r.U32(n) || !r.Skip(n) || !r.Skip(16) || !r.U32(n) || !r.Skip(n)) return false;
  // Two 32-bit numbers and the flag byte take 9 of these bytes, leaving 16 for m_nUserValue.
  return r.Skip(25);
}

// Reads one item record that SkipItem has checked.
bool ParseItem(Reader& r, QMZ_LibraryItem& it) {
  std::uint32_t tag, stored_count;
  // Every read is chained through ok, so the first failure stops all later reads and leaves the
  // item partly filled. The stored count is read only to step over it.
  bool ok = r.U32(tag) && r.U32(stored_count);
  for (std::string* s : {&it.m_sPath, &it.m_sTitle, &it.m_sArtist, &it.m_sAlbum, &it.m_sComposer,
                         &it.m_sGenre, &it.m_sYear, &it.m_sComment, &it.m_sCopyright, &it.m_sTrack,
                         &it.m_sDisc, &it.m_sSpareA, &it.m_sSpareB})
    ok = ok && r.Str(*s);
  ok = ok && r.U32(it.m_nFileSize) && r.Str(it.m_sChannel) && r.I32(it.m_nBitRate) &&
       r.I32(it.m_nSampleRate) && r.I32(it.m_nDuration) && r.I32(it.m_bLyrics) &&
       r.Str(it.m_sSpareC) && r.I32(it.m_nReserved) && r.I32(it.m_nUserValue1) &&
       r.Byte(it.m_nUserFlag);
  for (std::int32_t& v : it.m_nUserValue) ok = ok && r.I32(v);
  it.m_nRefCount = 0;  // rebuilt from the playlists
  return ok;
}

// Runs work(from, to) over [0, n) on a few threads while `meanwhile` runs on
// this one. Small jobs stay on this thread.
void ParallelFor(size_t n, const std::function<void(size_t, size_t)>& work,
                 const std::function<void()>& meanwhile) {
  // hardware_concurrency may answer 0 when the number is unknown, hence the lower bound of 1.
  unsigned threads = std::min(16u, std::max(1u, std::thread::hardware_concurrency()));
  if (n < 4096) threads = 1;
  // Here work runs to its end before meanwhile starts, while with threads they overlap, so neither
  // may depend on the other's progress.
  if (threads == 1) {
    work(0, n);
    meanwhile();
    return;
  }
  std::vector<std::thread> pool;
  std::vector<std::pair<size_t, size_t>> here;  // ranges no thread could be started for
  pool.reserve(threads);
  // Rounded up so that no remainder is left over: 4099 items on 4 threads give a step of 1025, and
  // the last range is 3075 to 4099.
  const size_t step = (n + threads - 1) / threads;
  for (unsigned t = 0; t < threads; ++t) {
    const size_t from = t * step, to = std::min(n, from + step);
    if (from >= to) break;
    try {
      // work is captured by reference, which holds because all threads are joined before this
      // function returns; from and to belong to one loop pass and are copied.
      pool.emplace_back([&work, from, to] { work(from, to); });
    } catch (const std::system_error&) {
      here.emplace_back(from, to);  // out of threads or memory for a stack: done on this one
    }
  }
  meanwhile();
  for (const auto& [from, to] : here) work(from, to);
  // After the joins the caller can read what the threads wrote without locking.
  for (auto& th : pool) th.join();
}

}  // namespace

// Failures come back in two ways: a target that is refused or cannot be opened gives 0 with the
// last error set, while a failed write or commit throws QMZ_FileException. An empty path gives 0
// without touching the last error.
int QMZ_Manager::SaveToFile(const char* path) {
  if (!path || !*path) return 0;
  // A target that could not be opened for writing (a folder, a file made
  // read-only) is refused as such before anything is written; replacing it
  // through the temporary file would succeed where a plain open would not.
  struct stat st {};
  // A failing stat, as for a file that does not exist yet, is no refusal; Open decides then. For a
  // regular file this branch is entered only when access failed, so errno below is the one access
  // set.
  if (::stat(path, &st) == 0 && (!S_ISREG(st.st_mode) || ::access(path, W_OK) != 0)) {
    const int e = S_ISREG(st.st_mode) ? errno : EISDIR;
    plat::LogF(plat::LogLevel::Error, "library", "%s: cannot write the library file: %s", path,
               std::strerror(e));
    plat::SetLastError(plat::Win32ErrorFromErrno(e));
    return 0;
  }
  plat::AtomicFile out;
  if (auto s = out.Open(path); !s) {
    plat::LogF(plat::LogLevel::Error, "library", "%s: cannot create the library file: %s", path,
               s.error().message.c_str());
    plat::SetLastError(s.error().code);
    return 0;
  }
  Writer w(out);
  w.Raw(kHeader, kHeaderSize);
  w.U32(kVersion);
  w.U32(kTagHD);
  w.U32(kTagLB);
  w.U32(m_Library.Count());
  // Items are written in vector order because the playlists refer to them by position.
  for (const auto& ptr : m_Library.m_items) {
    const QMZ_LibraryItem& it = *ptr;
    w.U32(kTagLI);
    // Written to fill its place in the record; loading ignores it and counts the playlist entries
    // again.
    w.U32(static_cast<std::uint32_t>(it.m_nRefCount));
    for (const std::string* s :
         {&it.m_sPath, &it.m_sTitle, &it.m_sArtist, &it.m_sAlbum, &it.m_sComposer, &it.m_sGenre,
          &it.m_sYear, &it.m_sComment, &it.m_sCopyright, &it.m_sTrack, &it.m_sDisc, &it.m_sSpareA,
          &it.m_sSpareB})
      w.Str(*s);
    w.U32(it.m_nFileSize);
    w.Str(it.m_sChannel);
    w.U32(static_cast<std::uint32_t>(it.m_nBitRate));
    w.U32(static_cast<std::uint32_t>(it.m_nSampleRate));
    w.U32(static_cast<std::uint32_t>(it.m_nDuration));
    w.U32(static_cast<std::uint32_t>(it.m_bLyrics));
    w.Str(it.m_sSpareC);
    w.U32(static_cast<std::uint32_t>(it.m_nReserved));
    w.U32(static_cast<std::uint32_t>(it.m_nUserValue1));
    w.Byte(it.m_nUserFlag);
    for (std::int32_t v : it.m_nUserValue) w.U32(static_cast<std::uint32_t>(v));
    w.MaybeFlush();
  }
  w.U32(kTagPS);
  w.U32(m_PlaylistSet.Count());
  for (unsigned j = 0; j < m_PlaylistSet.Count(); ++j) {
    const QMZ_Playlist& list = m_PlaylistSet[j];
    w.U32(kTagPL);
    w.Str(list.m_sName);
    // The system playlist (a folder or CD view) is not kept.
    const unsigned k = j == 0 ? 0 : list.Count();
    // Playlist 0 still gets its name and a count of 0, so the playlists after it keep their
    // positions when loaded.
    w.U32(k);
    for (unsigned e = 0; e < k; ++e) {
      w.U32(kTagPI);
      w.U32(list[e].m_nLibraryIndex);
    }
    // Entries are plain U32 values that never flush by themselves, so a list adds 8 bytes per
    // entry to the buffer before this check.
    w.MaybeFlush();
  }
  w.U32(kTagED);
  // Must come before Commit, which would otherwise put a file without its last part in place.
  w.Flush();
  if (auto s = out.Commit(); !s) {
    plat::LogF(plat::LogLevel::Error, "library", "%s: saving the library failed: %s", path,
               s.error().message.c_str());
    throw QMZ_FileException(s.error().code, path, s.error().message);
  }
  return 1;
}

// Everything is built in local containers and swapped into the model only after the end tag was
// found, so a return of 0 leaves the current library and playlists as they were. A read error
// throws from ReadWholeFile instead.
int QMZ_Manager::LoadFromFile(const char* path) {
  if (!path || !*path) return 0;
  FileBytes bytes;
  int err = 0;
  if (!ReadWholeFile(path, bytes, &err)) {
    // A missing file is logged only as information; other reasons are warnings.
    plat::LogF(err == ENOENT ? plat::LogLevel::Info : plat::LogLevel::Warn, "library",
               "%s: cannot open the library file: %s", path, std::strerror(err));
    plat::SetLastError(plat::Win32ErrorFromErrno(err));
    return 0;
  }

  Reader r(bytes.data.get(), bytes.size);
  std::string problem;
  // Answers 0 so that callers can log and leave in one statement; the playlist reader below passes
  // that 0 on through lists_result.
  auto fail = [&](const std::string& what) {
    plat::LogF(plat::LogLevel::Warn, "library", "%s: not loaded, the file is damaged at byte %zu: %s",
               path, r.offset(), what.c_str());
    plat::SetLastError(ERROR_INVALID_DATA);
    return 0;
  };
  // Leaves its explanation in problem for the caller to report. A wrong tag has already been
  // consumed, so the logged offset lies 4 bytes past it.
  auto expect_tag = [&](std::uint32_t want) {
    std::uint32_t tag = 0;
    if (!r.U32(tag)) {
      problem = plat::Format("the file ends where tag %s was expected", TagName(want));
      return false;
    }
    if (tag != want) {
      problem = plat::Format("found 0x%08X where tag %s was expected", tag, TagName(want));
      return false;
    }
    return true;
  };

  // The 4 extra bytes are the version's, which is why the results of the next two reads can be
  // ignored.
  if (r.left() < kHeaderSize + 4 || std::memcmp(bytes.data.get(), kHeader, kHeaderSize) != 0)
    return fail("the header block is not the library file's");
  (void)r.Skip(kHeaderSize);
  std::uint32_t version = 0;
  (void)r.U32(version);
  if (version != kVersion) return fail(plat::Format("version 0x%X, expected 0x100", version));
  if (!expect_tag(kTagHD) || !expect_tag(kTagLB)) return fail(problem);

  std::uint32_t n = 0;
  if (!r.U32(n)) return fail("the file ends before the item count");
  // The smallest item record has 15 empty strings and its fixed fields.
  constexpr size_t kMinItem = 4 + 4 + 15 * 4 + 4 + 16 + 25;
  // Checked before the count sizes any vector, so a damaged count cannot ask for huge amounts of
  // memory. The minimum is 113 bytes, so 1130 bytes left allow at most 10 items.
  if (n > r.left() / kMinItem)
    return fail(plat::Format("%u items cannot fit in the %zu bytes left", n, r.left()));

  // First pass: where each item record starts, every length checked.
  std::vector<size_t> starts(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    starts[i] = r.offset();
    // Works on a copy, so after a failure r still stands at the start of the item and the tag can
    // be tested again to choose the message.
    Reader probe = r;
    if (!SkipItem(probe)) {
      if (!expect_tag(kTagLI)) return fail(plat::Format("item %u: %s", i, problem.c_str()));
      return fail(plat::Format("item %u: a text length or field runs past the end of the file", i));
    }
    r = probe;
  }

  // The items are read, their files checked and their paths hashed on
  // worker threads while this one reads the playlists.
  QMZ_LibraryItems items(n);
  // Sized in advance: each worker writes only the slots of its own range, here and in items, so no
  // lock is needed.
  std::vector<std::uint64_t> hashes(n);
  // Touched only by the playlist reader while the workers run; copied into the items after the
  // join.
  std::vector<std::int32_t> counts(n, 0);
  // Several workers may clear it at once, and none sets it back to true.
  std::atomic<bool> items_ok{true};
  std::vector<std::unique_ptr<QMZ_Playlist>> lists;
  int lists_result = 1;
  ParallelFor(
      n,
      [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
          // A Reader of its own for each item, possible because the first pass recorded where
          // every record starts.
          Reader at(bytes.data.get(), bytes.size);
          (void)at.Skip(starts[i]);
          std::unique_ptr<QMZ_LibraryItem> item(new QMZ_LibraryItem());
          if (!ParseItem(at, *item)) items_ok = false;
          item->CheckFileExist();
          hashes[i] = QMZ_PathIndex::Hash(item->m_sPath);
          items[i] = std::move(item);
        }
      },
      [&] {
        // Continues with r just behind the last item. It uses r, problem, lists and counts, none
        // of which the workers touch.
        auto run = [&]() -> int {
          if (!expect_tag(kTagPS)) return fail(problem);
          std::uint32_t m = 0;
          if (!r.U32(m)) return fail("the file ends before the playlist count");
          constexpr size_t kMinList = 4 + 4 + 4;
          // An empty playlist takes 12 bytes: its tag, the length of its name and its entry count.
          if (m > r.left() / kMinList)
            return fail(plat::Format("%u playlists cannot fit in the %zu bytes left", m, r.left()));
          // This vector becomes the model's own by the swap below, so the spare room stays with
          // it.
          lists.reserve(std::max<size_t>(m, 1000));
          for (std::uint32_t j = 0; j < m; ++j) {
            if (!expect_tag(kTagPL)) return fail(plat::Format("playlist %u: %s", j, problem.c_str()));
            std::string name;
            if (!r.Str(name)) return fail(plat::Format("playlist %u: its name runs past the end", j));
            std::unique_ptr<QMZ_Playlist> list(new QMZ_Playlist(std::move(name)));
            std::uint32_t k = 0;
            if (!r.U32(k))
              return fail(plat::Format("playlist %u: the file ends before its entry count", j));
            // Each entry is a tag and an index, 8 bytes together.
            if (k > r.left() / 8)
              return fail(plat::Format("playlist %u: %u entries cannot fit in the %zu bytes left",
                                       j, k, r.left()));
            list->m_items.reserve(std::min<std::uint32_t>(k, QMZ_PLAYLIST_MAX));
            for (std::uint32_t e = 0; e < k; ++e) {
              std::uint32_t index = 0;
              if (!expect_tag(kTagPI) || !r.U32(index))
                return fail(plat::Format("playlist %u entry %u: %s", j, e, problem.c_str()));
              // Also keeps counts[index] below within bounds.
              if (index >= n)
                return fail(plat::Format(
                    "playlist %u entry %u: library index %u, the library has %u items", j, e,
                    index, n));
              // Entries past a playlist's room are dropped, as the model never holds them.
              if (list->Insert(index) != QMZ_NONE) ++counts[index];
            }
            lists.push_back(std::move(list));
          }
          // Proves that the file was written to its end; bytes after this tag are not looked at.
          if (!expect_tag(kTagED)) return fail(problem);
          return 1;
        };
        lists_result = run();
      });
  if (!lists_result) return 0;
  if (!items_ok) return fail("an item record changed between the two passes");
  for (std::uint32_t i = 0; i < n; ++i) items[i]->m_nRefCount = counts[i];

  // The file was read whole: replace the model.
  m_PlaylistSet.m_lists.swap(lists);
  m_Library.m_items.swap(items);
  // hashes[i] belongs to items[i], so this has to happen before PackLibrary renumbers the items.
  m_Library.m_map.Rebuild(m_Library.m_items, &hashes);
  // After the swaps these hold the previous model, which is released here.
  lists.clear();
  items.clear();
  // Drops the items that no loaded playlist refers to, including those that only the system
  // playlist held when the file was saved.
  PackLibrary();
  return 1;
}

// Removes the items with a reference count of 0 and renumbers the playlist entries to match. It
// relies on the counts being up to date: an item wrongly at 0 would disappear along with its
// entries.
void QMZ_Manager::PackLibrary() {
  auto& items = m_Library.m_items;
  if (std::none_of(items.begin(), items.end(), [](const auto& it) { return it->m_nRefCount == 0; }))
    return;
  // Maps old index to new: counts of 2, 0 and 1 give 0, QMZ_NONE and 1, so an entry for item 2
  // then refers to item 1.
  std::vector<unsigned> renumber(items.size(), QMZ_NONE);
  std::vector<std::unique_ptr<QMZ_LibraryItem>> kept;
  kept.reserve(std::max<size_t>(items.size(), 10000));
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i]->m_nRefCount != 0) {
      // The size before the push is the index the item is about to get.
      renumber[i] = static_cast<unsigned>(kept.size());
      kept.push_back(std::move(items[i]));
    }
  }
  // Afterwards kept holds the old vector, with the dropped items and the emptied pointers of the
  // moved ones; clearing it frees the dropped items.
  items.swap(kept);
  kept.clear();
  // The map refers to positions, so it is rebuilt once the items have their new ones.
  m_Library.RebuildMap();
  for (auto& list : m_PlaylistSet.m_lists) {
    // Runs backwards so that removing an entry does not shift those still to be visited; the test
    // before the decrement also ends the unsigned loop correctly for an empty list.
    for (unsigned e = list->Count(); e-- > 0;) {
      const unsigned old = (*list)[e].m_nLibraryIndex;
      // An index beyond the old library is treated like a dropped item, and its entry is removed.
      const unsigned now = old < renumber.size() ? renumber[old] : QMZ_NONE;
      if (now != QMZ_NONE)
        (*list)[e].m_nLibraryIndex = now;
      else
        list->Remove(e);
    }
  }
}

}  // namespace QMZ::Library
