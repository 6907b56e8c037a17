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
  explicit Writer(plat::AtomicFile& out) : out_(out) { buf_.reserve(kChunk + 4096); }
  void U32(std::uint32_t v) {
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    buf_.append(b, 4);
  }
  void Byte(std::uint8_t v) { buf_.push_back(char(v)); }
  void Str(const std::string& s) {
    U32(static_cast<std::uint32_t>(s.size()));
    buf_.append(s);
    if (buf_.size() >= kChunk) Flush();
  }
  void Raw(const void* p, size_t n) { buf_.append(static_cast<const char*>(p), n); }
  void Flush() {
    if (buf_.empty()) return;
    auto s = out_.Write(buf_.data(), buf_.size());
    buf_.clear();
    if (!s) throw QMZ_FileException(s.error().code, out_.target(), s.error().message);
  }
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
  Reader(const std::uint8_t* data, size_t size) : p_(data), end_(data + size), base_(data) {}
  size_t offset() const { return static_cast<size_t>(p_ - base_); }
  // More of the same buffer has been filled: it now holds `size` bytes.
  void Extend(size_t size) { end_ = base_ + size; }
  size_t left() const { return static_cast<size_t>(end_ - p_); }
  bool U32(std::uint32_t& v) {
    if (left() < 4) return false;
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

// The library file, read in chunks into one buffer of the size it had when
// opened, so that its records can be checked and handed out while the rest
// is still being read. A large file is read on a thread of its own, which is
// always joined before the buffer goes away.
class FileInput {
 public:
  FileInput() = default;
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;
  ~FileInput() {
    stop_.store(true, std::memory_order_relaxed);
    if (reader_.joinable()) reader_.join();
    Close();
  }

  // False (errno in *err) when the file cannot be opened. A failing read
  // of a small file throws here.
  bool Open(const char* path, int* err) {
    path_ = path;
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      *err = errno;
      return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      *err = S_ISDIR(st.st_mode) ? EISDIR : errno;
      Close();
      return false;
    }
    size_ = static_cast<size_t>(st.st_size);
    data_.reset(new std::uint8_t[size_ + 1]);  // not zeroed first: the reads fill it
    if (size_ >= 4 * kChunk) {
      try {
        reader_ = std::thread([this] { ReadAll(); });
        return true;
      } catch (const std::system_error&) {
        // no thread to spare: read here
      }
    }
    ReadAll();
    return true;
  }
  // Waits for more of the file; false once the whole file is in. A failing
  // read throws. A file that shrank while it was read ends early: what is
  // there is checked.
  bool More() {
    for (;;) {
      const std::uint64_t p = progress_.load(std::memory_order_acquire);
      if (p & kFailed) {
        const int e = static_cast<int>(p & kCount);
        throw QMZ_FileException(plat::Win32ErrorFromErrno(e), path_,
                                plat::Format("%s: read failed: %s", path_, std::strerror(e)));
      }
      if ((p & kCount) > got_) {
        got_ = static_cast<size_t>(p & kCount);
        return true;
      }
      if (p & kDone) return false;
      progress_.wait(p, std::memory_order_acquire);
    }
  }
  // Waits for at least `want` bytes, or all there is.
  void Fill(size_t want) {
    while (got_ < want && More()) {
    }
  }
  const std::uint8_t* data() const { return data_.get(); }
  size_t got() const { return got_; }    // the bytes this thread may look at
  size_t size() const { return size_; }  // as the file was opened

 private:
  static constexpr size_t kChunk = 1 << 20;
  // progress_: the bytes read so far, or the errno of a failed read, and
  // whether the reading is over.
  static constexpr std::uint64_t kDone = std::uint64_t(1) << 62;
  static constexpr std::uint64_t kFailed = std::uint64_t(1) << 63;
  static constexpr std::uint64_t kCount = kDone - 1;

  void ReadAll() {
    size_t got = 0;
    while (got < size_ && !stop_.load(std::memory_order_relaxed)) {
      const ssize_t n = ::read(fd_, data_.get() + got, std::min(kChunk, size_ - got));
      if (n < 0) {
        if (errno == EINTR) continue;
        Publish(kDone | kFailed | static_cast<std::uint64_t>(errno));
        return;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
      Publish(got);
    }
    Publish(kDone | got);
  }
  void Publish(std::uint64_t p) {
    progress_.store(p, std::memory_order_release);
    progress_.notify_all();
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  const char* path_ = "";
  int fd_ = -1;
  std::unique_ptr<std::uint8_t[]> data_;
  size_t size_ = 0;
  size_t got_ = 0;  // what More() has handed on
  std::atomic<std::uint64_t> progress_{0};
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

// Skips one item record, checking every length against what is left.
bool SkipItem(Reader& r) {
  std::uint32_t tag;
  if (!r.U32(tag) || tag != kTagLI || !r.Skip(4)) return false;
  for (int i = 0; i < 13; ++i) {
    std::uint32_t n;
    if (!r.U32(n) || !r.Skip(n)) return false;
  }
  std::uint32_t n;
  if (!r.Skip(4) || !r.U32(n) || !r.Skip(n) || !r.Skip(16) || !r.U32(n) || !r.Skip(n)) return false;
  return r.Skip(25);
}

// Reads one item record that SkipItem has checked.
bool ParseItem(Reader& r, QMZ_LibraryItem& it) {
  std::uint32_t tag, stored_count;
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

// Hands out the item records to parse in batches, as the scan of the file
// publishes where they start. Workers wait for records not yet scanned; a
// scan that fails stops them. The pool is always joined before the records,
// the buffer or the results go away.
class ItemPool {
 public:
  static constexpr size_t kBatch = 512;
  static constexpr size_t kStopped = ~size_t(0);

  ItemPool(size_t n, std::function<void(size_t, size_t)> parse) : n_(n), parse_(std::move(parse)) {}
  ItemPool(const ItemPool&) = delete;
  ItemPool& operator=(const ItemPool&) = delete;
  ~ItemPool() {
    if (!joined_) {
      ready_.store(kStopped, std::memory_order_release);
      ready_.notify_all();
      Join();
    }
  }
  // Starts up to `threads` workers; small jobs get none and are parsed by
  // the caller in Help().
  void Start(unsigned threads) {
    if (n_ < 4096) return;
    threads_.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) {
      try {
        threads_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;  // out of threads or memory for a stack: the caller does the rest
      }
    }
  }
  // Records [0, count) have been scanned.
  void Publish(size_t count) {
    ready_.store(count, std::memory_order_release);
    ready_.notify_all();
  }
  // Parses what is left on the calling thread, then waits for the workers.
  // All records must have been published.
  void Finish() {
    Work();
    Join();
  }

 private:
  void Work() {
    for (;;) {
      const size_t from = next_.fetch_add(kBatch, std::memory_order_relaxed);
      if (from >= n_) return;
      const size_t to = std::min(n_, from + kBatch);
      for (;;) {
        const size_t seen = ready_.load(std::memory_order_acquire);
        if (seen == kStopped) return;
        if (seen >= to) break;
        ready_.wait(seen, std::memory_order_acquire);
      }
      parse_(from, to);
    }
  }
  void Join() {
    for (auto& th : threads_) th.join();
    threads_.clear();
    joined_ = true;
  }

  const size_t n_;
  const std::function<void(size_t, size_t)> parse_;
  std::atomic<size_t> ready_{0};
  std::atomic<size_t> next_{0};
  std::vector<std::thread> threads_;
  bool joined_ = false;
};

}  // namespace

int QMZ_Manager::SaveToFile(const char* path) {
  if (!path || !*path) return 0;
  // A target that could not be opened for writing (a folder, a file made
  // read-only) is refused as such before anything is written; replacing it
  // through the temporary file would succeed where a plain open would not.
  struct stat st {};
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
  for (const auto& ptr : m_Library.m_items) {
    const QMZ_LibraryItem& it = *ptr;
    w.U32(kTagLI);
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
    w.U32(k);
    for (unsigned e = 0; e < k; ++e) {
      w.U32(kTagPI);
      w.U32(list[e].m_nLibraryIndex);
    }
    w.MaybeFlush();
  }
  w.U32(kTagED);
  w.Flush();
  if (auto s = out.Commit(); !s) {
    plat::LogF(plat::LogLevel::Error, "library", "%s: saving the library failed: %s", path,
               s.error().message.c_str());
    throw QMZ_FileException(s.error().code, path, s.error().message);
  }
  return 1;
}

int QMZ_Manager::LoadFromFile(const char* path) {
  if (!path || !*path) return 0;
  WaitForFreeing();  // what the last load replaced is gone before this one allocates
  FileInput in;
  int err = 0;
  if (!in.Open(path, &err)) {
    plat::LogF(err == ENOENT ? plat::LogLevel::Info : plat::LogLevel::Warn, "library",
               "%s: cannot open the library file: %s", path, std::strerror(err));
    plat::SetLastError(plat::Win32ErrorFromErrno(err));
    return 0;
  }

  in.Fill(kHeaderSize + 16);
  Reader r(in.data(), in.got());
  std::string problem;
  auto fail = [&](const std::string& what) {
    in.Fill(in.size());  // a read that fails further on throws, as it always has
    plat::LogF(plat::LogLevel::Warn, "library", "%s: not loaded, the file is damaged at byte %zu: %s",
               path, r.offset(), what.c_str());
    plat::SetLastError(ERROR_INVALID_DATA);
    return 0;
  };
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

  if (r.left() < kHeaderSize + 4 || std::memcmp(in.data(), kHeader, kHeaderSize) != 0)
    return fail("the header block is not the library file's");
  (void)r.Skip(kHeaderSize);
  std::uint32_t version = 0;
  (void)r.U32(version);
  if (version != kVersion) return fail(plat::Format("version 0x%X, expected 0x100", version));
  if (!expect_tag(kTagHD) || !expect_tag(kTagLB)) return fail(problem);

  std::uint32_t n = 0;
  if (!r.U32(n)) return fail("the file ends before the item count");
  // The smallest item record has 15 empty strings and its fixed fields. The
  // records are checked against the bytes actually read as they come in.
  constexpr size_t kMinItem = 4 + 4 + 15 * 4 + 4 + 16 + 25;
  const size_t left = in.size() - r.offset();
  if (n > left / kMinItem)
    return fail(plat::Format("%u items cannot fit in the %zu bytes left", n, left));

  // Each item record is checked and its start noted on this thread as the
  // file comes in; worker threads parse the records, check their files and
  // hash their paths meanwhile. This thread then reads the playlists and
  // helps with the records still left.
  QMZ_LibraryItems items(n);
  std::vector<size_t> starts(size_t(n) + 1);
  std::vector<std::uint64_t> hashes(n);
  std::atomic<bool> items_ok{true};
  const std::uint8_t* const data = in.data();
  ItemPool pool(n, [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      Reader at(data + starts[i], starts[i + 1] - starts[i]);
      std::unique_ptr<QMZ_LibraryItem> item(new QMZ_LibraryItem());
      if (!ParseItem(at, *item)) items_ok = false;
      item->CheckFileExist();
      hashes[i] = QMZ_PathIndex::Hash(item->m_sPath);
      items[i] = std::move(item);
    }
  });
  // A few workers: more of them mostly wait on each other in the allocator
  // and the kernel, and slow the scan that feeds them.
  pool.Start(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 6u));

  for (std::uint32_t i = 0; i < n; ++i) {
    starts[i] = r.offset();
    for (;;) {
      Reader probe = r;
      if (SkipItem(probe)) {
        r = probe;
        break;
      }
      if (in.More()) {  // the record is not all in yet
        r.Extend(in.got());
        continue;
      }
      if (!expect_tag(kTagLI)) return fail(plat::Format("item %u: %s", i, problem.c_str()));
      return fail(plat::Format("item %u: a text length or field runs past the end of the file", i));
    }
    starts[i + 1] = r.offset();
    if ((i + 1) % ItemPool::kBatch == 0) pool.Publish(i + 1);
  }
  pool.Publish(n);

  in.Fill(in.size());
  r.Extend(in.got());
  std::vector<std::int32_t> counts(n, 0);
  std::vector<std::unique_ptr<QMZ_Playlist>> lists;
  if (!expect_tag(kTagPS)) return fail(problem);
  std::uint32_t m = 0;
  if (!r.U32(m)) return fail("the file ends before the playlist count");
  constexpr size_t kMinList = 4 + 4 + 4;
  if (m > r.left() / kMinList)
    return fail(plat::Format("%u playlists cannot fit in the %zu bytes left", m, r.left()));
  lists.reserve(std::max<size_t>(m, 1000));
  for (std::uint32_t j = 0; j < m; ++j) {
    if (!expect_tag(kTagPL)) return fail(plat::Format("playlist %u: %s", j, problem.c_str()));
    std::string name;
    if (!r.Str(name)) return fail(plat::Format("playlist %u: its name runs past the end", j));
    std::unique_ptr<QMZ_Playlist> list(new QMZ_Playlist(std::move(name)));
    std::uint32_t k = 0;
    if (!r.U32(k)) return fail(plat::Format("playlist %u: the file ends before its entry count", j));
    if (k > r.left() / 8)
      return fail(plat::Format("playlist %u: %u entries cannot fit in the %zu bytes left", j, k,
                               r.left()));
    list->m_items.reserve(std::min<std::uint32_t>(k, QMZ_PLAYLIST_MAX));
    for (std::uint32_t e = 0; e < k; ++e) {
      std::uint32_t index = 0;
      if (!expect_tag(kTagPI) || !r.U32(index))
        return fail(plat::Format("playlist %u entry %u: %s", j, e, problem.c_str()));
      if (index >= n)
        return fail(plat::Format("playlist %u entry %u: library index %u, the library has %u items",
                                 j, e, index, n));
      // Entries past a playlist's room are dropped, as the model never holds them.
      if (list->Insert(index) != QMZ_NONE) ++counts[index];
    }
    lists.push_back(std::move(list));
  }
  if (!expect_tag(kTagED)) return fail(problem);

  pool.Finish();
  if (!items_ok) return fail("an item record changed between the two passes");
  const bool unused = std::find(counts.begin(), counts.end(), 0) != counts.end();
  // The reference counts are set while the path map is built: one writes the
  // items' counts, the other reads their paths.
  auto set_counts = [&items, &counts](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) items[i]->m_nRefCount = counts[i];
  };
  std::thread counter;
  struct JoinOnExit {
    std::thread& t;
    ~JoinOnExit() {
      if (t.joinable()) t.join();
    }
  } join_counter{counter};
  if (n >= 4096) {
    try {
      counter = std::thread(set_counts, 0, n);
    } catch (const std::system_error&) {
    }
  }
  QMZ_PathIndex map;
  map.Rebuild(items, &hashes);
  if (counter.joinable())
    counter.join();
  else
    set_counts(0, n);

  // The file was read whole: replace the model.
  m_PlaylistSet.m_lists.swap(lists);
  m_Library.m_items.swap(items);
  std::swap(m_Library.m_map, map);
  // What was replaced is freed on a thread of its own (here when none can
  // be started); a large library takes a while to free.
  if (items.size() + lists.size() >= 4096) {
    try {
      m_freeing = std::thread([old_lists = std::move(lists), old_items = std::move(items)]() mutable {
        old_items.clear();
        old_lists.clear();
      });
    } catch (const std::system_error&) {
    }
  }
  lists.clear();
  items.clear();
  if (unused) PackLibrary();
  return 1;
}

void QMZ_Manager::PackLibrary() {
  auto& items = m_Library.m_items;
  if (std::none_of(items.begin(), items.end(), [](const auto& it) { return it->m_nRefCount == 0; }))
    return;
  std::vector<unsigned> renumber(items.size(), QMZ_NONE);
  std::vector<std::unique_ptr<QMZ_LibraryItem>> kept;
  kept.reserve(std::max<size_t>(items.size(), 10000));
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i]->m_nRefCount != 0) {
      renumber[i] = static_cast<unsigned>(kept.size());
      kept.push_back(std::move(items[i]));
    }
  }
  items.swap(kept);
  kept.clear();
  m_Library.RebuildMap();
  for (auto& list : m_PlaylistSet.m_lists) {
    for (unsigned e = list->Count(); e-- > 0;) {
      const unsigned old = (*list)[e].m_nLibraryIndex;
      const unsigned now = old < renumber.size() ? renumber[old] : QMZ_NONE;
      if (now != QMZ_NONE)
        (*list)[e].m_nLibraryIndex = now;
      else
        list->Remove(e);
    }
  }
}

}  // namespace QMZ::Library
