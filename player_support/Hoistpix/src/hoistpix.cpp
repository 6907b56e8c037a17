/*
 * Scans a player's albums into a list of jobs and copies them on a worker thread. KVLIB_Hoistpix
 * builds the list and stores it in the shared State; KVLIB_StartUpload then starts CopyLoop, which
 * works on its own snapshot and passes each job through CopyOne and PlaceWithoutReplacing. The
 * mutex guards the plain fields, while `cancel` and `running` are atomics that are also read
 * without it. The mutex is released before a record is sent, because the window may call back into
 * the library while handling it. A start without a preceding scan that queued files only sends the
 * closing record.
 */
#include "Hoistpix/Hoistpix.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plat/debug.h"
#include "plat/file.h"
#include "plat/library.h"
#include "plat/path.h"
#include "plat/text.h"
#include "plat/window.h"

#define HOISTPIX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr std::uint32_t kScan = 5001, kStart = 5002, kMove = 5003, kCancel = 5004, kProgress = 5005, kDone = 5006;

struct Record {
  std::uint32_t code;
  std::uint32_t value;
  char text[520];
};
// Receivers read the fields by offset (code at 0, value at 4, text at 8), so the size must come to
// 4 + 4 + 520 with no padding.
static_assert(sizeof(Record) == 528, "the record is 528 bytes");

struct Job {
  std::string source, destination, name;
};

// The library's state: one copy at a time per process.
struct State {
  std::mutex m;               // guards jobs, window, move, last and the thread object
  std::vector<Job> jobs;
  HWND window = nullptr;
  bool move = false;
  Record last{};              // the last record sent by the copy
  std::thread thread;
  // Checked between files and before each block is read; cleared when a copy starts, when it ends,
  // and after a cancel that found nothing running.
  std::atomic<int> cancel{0};
  // Set before the thread is created and cleared as the last act of CopyLoop, so zero means that
  // the thread will not touch the State again.
  std::atomic<int> running{0};
};

State& TheState() {
  static auto* s = new State();  // until the library is unloaded (see the destructor below)
  return *s;
}

// The record starts zeroed and at most 259 bytes go into each half of the text, so both strings
// stay terminated; longer ones are cut.
Record MakeRecord(std::uint32_t code, std::uint32_t value, const std::string& name, const std::string& dest) {
  Record r {};
  r.code = code;
  r.value = value;
  std::strncpy(r.text, name.c_str(), 259);
  std::strncpy(r.text + 260, dest.c_str(), 259);
  return r;
}

// The window gets a pointer to the caller's record, which is valid only during the call. Without a
// window the answer is 0 and the copy works silently.
LRESULT Send(HWND window, const Record& r) {
  if (!window) return 0;
  COPYDATASTRUCT cds {0, sizeof(Record), const_cast<Record*>(&r)};
  return plat::SendMessage(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

// The folder of a player pattern such as "E:\PHOTO\ALBUM" on this system.
std::string PlayerFolder(std::string root, const char* sub) {
  // Accepts both root forms: "E:" and "E:\" each give "E:\PHOTO\ALBUM". If the path cannot be
  // translated, the result is empty, which ScanAlbum takes as an album without files.
  if (root.empty() || root.back() != '\\') root += '\\';
  auto local = plat::FromWindows(root + sub);
  return local ? *local : std::string();
}

bool EndsWithNoCase(const std::string& name, const char* tail) {
  // The length is checked first, since the subtraction would wrap around for a name shorter than
  // the tail.
  const size_t n = std::strlen(tail);
  return name.size() >= n && plat::EqualsNoCaseAscii(name.substr(name.size() - n), tail);
}

// Lists one album: files whose name ends in `ext`; queues them under
// dated folders of `target`, or only counts them.
int ScanAlbum(const std::string& album, const char* ext, const std::string& target, bool counting,
              std::vector<Job>* jobs) {
  // Grows in counting mode only. When queueing it stays 0, and the caller takes the number from
  // the job list.
  int count = 0;
  if (album.empty()) return 0;
  auto list = plat::ListFolder(album, "*.*");
  if (!list) return 0;
  for (const auto& e : *list) {
    if (e.is_directory() || !EndsWithNoCase(e.name, ext)) continue;
    if (counting) {
      ++count;
      continue;
    }
    std::tm tm {};
    const time_t t = static_cast<time_t>(e.mtime);
    // The day is that of the file's modification time in local time. tm_year counts from 1900 and
    // tm_mon from 0, so 106, 2, 5 becomes "2006_03_05".
    localtime_r(&t, &tm);
    const std::string day = plat::Format("%d_%02d_%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    const std::string folder = plat::Join(target, day);
    ::mkdir(folder.c_str(), 0755);  // only this last level; an existing one is fine
    jobs->push_back(Job{e.path, plat::Join(folder, e.name), e.name});
  }
  return count;
}

// "a.jpg" -> "a (2).jpg", "a (3).jpg", ...
std::string Numbered(const std::string& path, int n) {
  const auto parts = plat::SplitPath(path);
  return plat::Join(plat::Parent(path), plat::Format("%s (%d)%s", parts.fname.c_str(), n, parts.ext.c_str()));
}

// Puts the finished temporary file in place under the destination's name
// or the next free numbered one; never replaces a file.
bool PlaceWithoutReplacing(const std::string& temp, const std::string& destination) {
  // The first round tries the plain name, the later ones "(2)" up to "(9999)"; after that the file
  // counts as failed.
  for (int n = 1; n < 10000; ++n) {
    const std::string target = n == 1 ? destination : Numbered(destination, n);
    // Checking and renaming are one step here, so a file that appears under the name in the
    // meantime is not overwritten.
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link fails on an existing name too.
    if (::link(temp.c_str(), target.c_str()) == 0) {
      ::unlink(temp.c_str());
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// The difference decides how CopyLoop goes on: kUnreadable skips one file, kFailed (a cancel
// included) ends the whole run.
enum class CopyResult { kDone, kUnreadable, kFailed };

CopyResult CopyOne(State& s, HWND window, const Job& job, std::uint32_t number) {
  // O_NONBLOCK keeps the open from hanging on a named pipe; the S_ISREG test then turns away
  // whatever is not a regular file.
  const int in = ::open(job.source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (in >= 0) ::close(in);
    return CopyResult::kUnreadable;
  }
  // The temporary file lies in the destination's own folder because rename and link work only
  // within one file system.
  const std::string temp = plat::Join(plat::Parent(job.destination),
                                      plat::Format(".%s.hoistpix-%d.part", job.name.substr(0, 64).c_str(), ::getpid()));
  const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return CopyResult::kFailed;
  }
  // The size is fixed here: bytes added to the source later are not copied. For an empty file the
  // loop is skipped, and its only progress record comes from CopyLoop.
  const std::uint64_t total = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t done = 0;
  bool ok = true;
  std::vector<char> buf(65536);
  while (done < total) {
    if (s.cancel) {
      ok = false;
      break;
    }
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // a read error, or a source that became shorter
      ok = false;
      break;
    }
    const size_t take = static_cast<size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(n), total - done));
    size_t put = 0;
    while (put < take) {
      const ssize_t w = ::write(out, buf.data() + put, take - put);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      put += static_cast<size_t>(w);
    }
    if (!ok) break;
    done += take;
    // Rounded down. A file of 200000 bytes read in full blocks of 65536 reports 32, 65, 98 and
    // 100. The total cannot be 0 inside the loop.
    const auto percent = static_cast<std::uint32_t>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
    const Record r = MakeRecord(kProgress, percent, job.name, job.destination);
    {
      std::lock_guard lock(s.m);
      s.last = r;
    }
    Send(window, r);
  }
  ::close(in);
  // A close can report a write error that was held back, so it has to succeed before the file is
  // put in place.
  if (::close(out) != 0) ok = false;
  // The cancel flag is read once more, so a cancel after the last block still discards the copy.
  if (ok && !s.cancel && PlaceWithoutReplacing(temp, job.destination)) return CopyResult::kDone;
  ::unlink(temp.c_str());
  (void)number;
  return CopyResult::kFailed;
}

void CopyLoop() {
  State& s = TheState();
  HWND window;
  bool move;
  std::vector<Job> jobs;
  {
    std::lock_guard lock(s.m);
    window = s.window;
    move = s.move;
    jobs = s.jobs;
  }
  std::uint32_t number = 1;
  auto send = [&](const Record& r) {
    {
      std::lock_guard lock(s.m);
      s.last = r;
    }
    Send(window, r);
  };
  for (const Job& job : jobs) {
    if (s.cancel) break;
    send(MakeRecord(kStart, number, job.name, job.destination));
    const CopyResult result = CopyOne(s, window, job, number);
    if (result == CopyResult::kUnreadable) {
      plat::Log(plat::LogLevel::Warn, "hoistpix", "cannot read " + job.source + "; it is skipped");
      send(MakeRecord(kDone, number, job.name, job.destination));
      ++number;
      continue;
    }
    // The remaining jobs are dropped too, and the closing record below still goes out.
    if (result == CopyResult::kFailed) break;
    send(MakeRecord(kProgress, 100, job.name, job.destination));
    // A cancel that arrives after the copy is in place keeps the source, so the photo then exists
    // on both sides.
    if (move && !s.cancel) {
      send(MakeRecord(kMove, 100, job.name, job.destination));
      ::unlink(job.source.c_str());
    }
    // Reuses the last record, so 5006 carries the value 100 from the progress or move record
    // before it.
    Record done;
    {
      std::lock_guard lock(s.m);
      done = s.last;
    }
    done.code = kDone;
    send(done);
    ++number;
  }
  Record last;
  {
    std::lock_guard lock(s.m);
    s.jobs.clear();
    last = s.last;
  }
  last.code = kDone;
  Send(window, last);
  s.cancel = 0;
  // Cleared only after the closing record was handled: a window that calls scan or start from that
  // handler is still refused.
  s.running = 0;
}

// Joins a copy thread that has ended. Under s.m.
void JoinEnded(State& s) {
  // A std::thread that is still joinable must not be assigned over, as that ends the process.
  // Waiting under the mutex cannot deadlock, because CopyLoop takes it for the last time before it
  // clears `running`.
  if (s.thread.joinable() && !s.running) s.thread.join();
}

}  // namespace

HOISTPIX_EXPORT int KVLIB_Hoistpix(HWND window, const char* root, const char* photoFolder, const char* videoFolder,
                                   int move) {
  State& s = TheState();
  if (s.running) return 0;
  const std::string r = root ? root : "";
  const std::string photo = photoFolder ? photoFolder : "";
  const std::string video = videoFolder ? videoFolder : "";
  const bool counting = photo == ".\\";
  std::vector<Job> jobs;
  {
    std::lock_guard lock(s.m);
    JoinEnded(s);
    s.window = window;
    // Only the low byte counts: 1 moves, 256 does not.
    s.move = (move & 0xFF) != 0;
    // The old queue is dropped in counting mode too, so a counting scan between scan and start
    // leaves nothing to copy.
    s.jobs.clear();
  }
  Send(window, MakeRecord(kScan, 0, "", ""));
  int count = ScanAlbum(PlayerFolder(r, "PHOTO\\ALBUM"), "JPG", photo, counting, &jobs);
  count += ScanAlbum(PlayerFolder(r, "VIDEO\\ALBUM"), "BMF", video, counting, &jobs);
  if (counting) return count;
  std::lock_guard lock(s.m);
  s.jobs = std::move(jobs);
  return static_cast<int>(s.jobs.size());
}

HOISTPIX_EXPORT HANDLE KVLIB_StartUpload() {
  State& s = TheState();
  std::lock_guard lock(s.m);
  if (s.running) return nullptr;
  JoinEnded(s);
  // Tested and set under the mutex, so two callers cannot both start a copy.
  s.running = 1;
  s.cancel = 0;
  s.thread = std::thread(CopyLoop);
  return static_cast<HANDLE>(&s.thread);
}

HOISTPIX_EXPORT int KVLIB_CancelUpload() {
  State& s = TheState();
  s.cancel = 1;
  HWND window;
  {
    std::lock_guard lock(s.m);
    window = s.window;
  }
  Send(window, MakeRecord(kCancel, 0, "", ""));
  if (s.running) return 1;
  Record last;
  {
    std::lock_guard lock(s.m);
    last = s.last;
  }
  last.code = kDone;
  // Nothing was running, so the request is taken back.
  s.cancel = 0;
  return static_cast<int>(Send(window, last));
}

// Unloading the library stops and joins its copy.
__attribute__((destructor)) static void HoistpixUnload() {
  State& s = TheState();
  s.cancel = 1;
  std::thread running;
  {
    std::lock_guard lock(s.m);
    // The thread object is moved out under the mutex but joined after its release, because
    // CopyLoop needs the mutex to finish.
    running = std::move(s.thread);
  }
  if (running.joinable()) running.join();
}

PLAT_ORDINAL_TABLE = {
    {1, "KVLIB_Hoistpix"},
    {2, "KVLIB_CancelUpload"},
    {3, "KVLIB_StartUpload"},
    {0, nullptr},
};
