// The manager's long jobs under the common progress dialog: adding paths to
// a playlist, refreshing a playlist's tags, and the CD exchange. The lyrics
// jobs are in lyrics_jobs.cpp.
//
// While a job runs the user-interface thread sits in the dialog's modal loop
// and keeps painting (and playing) from the library, so the job never writes
// the library: it reads files into copies of their items, and the operation
// applies the reads on the user-interface thread once the dialog has ended.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "QMZ_Library/QMZ_Dialog_CommonProgress.h"
#include "QMZ_Library/QMZ_Library.h"
#include "jobs_common.h"
#include "plat/debug.h"
#include "plat/path.h"
#include "res_text.h"

namespace QMZ::Library {

using QMZ::Dialog::QMZ_Dialog_CommonProgress;

namespace {

constexpr UINT IDS_READING = 5237;
constexpr UINT IDS_UPDATE_TITLE = 5244;
constexpr UINT IDS_STEP_OF = 5245;
constexpr UINT IDS_UPDATE_DONE = 5246;
constexpr UINT IDS_FILES_DONE = 5239;
constexpr UINT IDS_ADD_CANCELLED = 5257;
constexpr UINT IDS_UPDATE_CANCELLED = 5258;
constexpr UINT IDS_LEFT_OUT = 5260;
constexpr UINT IDS_CD_TITLE = 3334;
constexpr UINT IDS_CD_READING = 3335;
constexpr UINT IDS_CDDB_LOOKING = 3336;
constexpr UINT IDS_CDDB_TITLE = 9254;
constexpr UINT IDS_CDDB_STEP = 9257;
constexpr UINT IDS_CDDB_COUNTS = 9259;
constexpr UINT IDS_CDDB_SOME = 9277;
constexpr UINT IDS_CDDB_ALL = 9278;
constexpr UINT IDS_CDDB_NONE = 9279;

// The refresh job: the items to read (copies) and what became of them.
struct ReadJob {
  std::vector<QMZ_LibraryItem> copies;  // one per job entry, read in place
  std::vector<char> done;               // 1 when the entry's read finished
  std::vector<char> whole;              // 1 when it was one complete read
  bool adding = false;                  // all or nothing
  unsigned leftOut = 0;                 // paths beyond the playlist's limit
  std::atomic<bool> completed{false};   // every entry was read
  unsigned finished = 0;                // entries finished before a cancel
};

std::mutex& HookLock() {
  static std::mutex lock;
  return lock;
}
BeforeReadHook& Hook() {
  static BeforeReadHook hook;
  return hook;
}
void BeforeRead(unsigned index) {
  BeforeReadHook hook;
  {
    std::lock_guard guard(HookLock());
    hook = Hook();
  }
  if (hook) hook(index);
}

// Drops adjacent repeats from the job list (a path given twice in a row is
// read once).
void DropAdjacentRepeats(std::vector<unsigned>& list) { list.erase(std::unique(list.begin(), list.end()), list.end()); }

}  // namespace

void SetBeforeReadHook(BeforeReadHook hook) {
  std::lock_guard guard(HookLock());
  Hook() = std::move(hook);
}

// ---- the refresh worker ----

unsigned QMZ_Manager::ShowPlaylist_UpdateFunc(QMZ_Dialog_CommonProgress* dialog) {
  auto* job = static_cast<ReadJob*>(dialog->m_pData);
  const unsigned n = static_cast<unsigned>(job->copies.size());
  dialog->SetTitle(ResString(IDS_UPDATE_TITLE).c_str());
  dialog->EnableCancel(1);
  dialog->SetProgressMax(static_cast<int>(n));
  dialog->Update();

  // Reads run on a few threads; each takes the next entry in order, unless
  // the user has cancelled (no read starts after the cancel, whenever this
  // thread next looks). The dialog is told about the newest finished entry
  // every 50 ms or so.
  std::atomic<unsigned> next{0};
  std::atomic<unsigned> finished{0};
  std::atomic<unsigned> latest{0};
  std::atomic<bool> stop{false};
  std::mutex lock;
  std::condition_variable changed;
  std::exception_ptr failure;  // the first read that threw; the job fails with it
  auto reader = [&] {
    for (;;) {
      if (stop || dialog->IsTerminated()) return;
      const unsigned i = next.fetch_add(1);
      if (i >= n) return;
      try {
        BeforeRead(i);
        QMZ_LibraryItem& copy = job->copies[i];
        job->whole[i] = copy.ReadWhole() ? 1 : 0;
      } catch (...) {
        std::lock_guard guard(lock);
        if (!failure) failure = std::current_exception();
        stop = true;
        changed.notify_all();
        return;
      }
      job->done[i] = 1;
      latest = i;
      if (finished.fetch_add(1) + 1 == n) {
        std::lock_guard guard(lock);
        changed.notify_all();
      }
    }
  };
  const unsigned threads = std::max(1u, std::min({4u, std::thread::hardware_concurrency(), n}));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads && n > 0; ++t) pool.emplace_back(reader);
  for (;;) {
    {
      std::unique_lock guard(lock);
      changed.wait_for(guard, std::chrono::milliseconds(50), [&] { return finished.load() == n || stop.load(); });
    }
    if (dialog->IsTerminated() || stop) {
      stop = true;
      break;
    }
    const unsigned count = finished.load();
    if (n > 0) {
      const unsigned shown = std::min(latest.load(), n - 1);
      dialog->SetMessage(
          ResFormat("%s : %s", {ResString(IDS_READING), plat::FileName(job->copies[shown].m_sPath)}).c_str());
      dialog->SetStatus(ResFormat(IDS_STEP_OF, {static_cast<long long>(count), static_cast<long long>(n)}).c_str());
      dialog->SetProgressPos(static_cast<int>(count));
      dialog->Update();
    }
    if (count == n) break;
  }
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);

  const unsigned count = finished.load();
  job->finished = count;
  job->completed = count == n && !dialog->IsTerminated();
  dialog->SetProgressPos(static_cast<int>(n));
  if (job->completed) {
    dialog->SetMessage(ResString(IDS_UPDATE_DONE).c_str());
    if (job->leftOut)
      dialog->SetStatus(ResFormat(IDS_LEFT_OUT, {static_cast<long long>(job->leftOut)}).c_str());
    else
      dialog->SetStatus(ResFormat(IDS_FILES_DONE, {static_cast<long long>(n)}).c_str());
    // A cut add stays open so that the user reads how many were left out.
    dialog->SetAutoClose(job->leftOut ? 0 : 1);
  } else if (job->adding) {
    dialog->SetMessage(ResString(IDS_ADD_CANCELLED).c_str());
    dialog->SetStatus("");
  } else {
    dialog->SetMessage(ResFormat(IDS_UPDATE_CANCELLED, {static_cast<long long>(count), static_cast<long long>(n)}).c_str());
    dialog->SetStatus(ResFormat(IDS_FILES_DONE, {static_cast<long long>(count)}).c_str());
  }
  dialog->Update();
  return 1;
}

// ---- add and refresh (user-interface thread) ----

void QMZ_Manager::ApplyReads(const std::vector<std::pair<unsigned, const QMZ_LibraryItem*>>& reads) {
  bool pathChanged = false;
  for (const auto& [index, read] : reads) {
    if (index >= m_Library.Count() || !read) continue;
    QMZ_LibraryItem& item = m_Library[index];
    pathChanged |= item.m_sPath != read->m_sPath;
    item.TakeRead(*read);
  }
  // The media item may spell a path differently: the look-up follows.
  if (pathChanged) m_Library.RebuildMap();
}

int QMZ_Manager::ShowPlaylist_AddFiles(CWnd* parent, unsigned playlist, std::vector<std::string>& paths) {
  if (playlist == QMZ_NONE || paths.empty() || playlist >= m_PlaylistSet.Count()) return 0;
  std::lock_guard guard(m_csLock);
  WaitCursor wait;

  // What the add will do, worked out without touching the model: which
  // paths get an entry (the playlist's free room, in order), and the job
  // list of their items (an existing item or a new one), adjacent repeats
  // once.
  const unsigned room = QMZ_PLAYLIST_MAX - std::min(QMZ_PLAYLIST_MAX, m_PlaylistSet[playlist].Count());
  const unsigned appended = std::min<unsigned>(room, static_cast<unsigned>(paths.size()));
  ReadJob job;
  job.adding = true;
  job.leftOut = static_cast<unsigned>(paths.size()) - appended;
  std::vector<std::string> jobPaths;
  for (unsigned i = 0; i < appended; ++i)
    if (jobPaths.empty() || jobPaths.back() != paths[i]) jobPaths.push_back(paths[i]);
  for (const std::string& path : jobPaths) {
    const unsigned found = m_Library.Find(path.c_str());
    if (found != QMZ_NONE) {
      job.copies.push_back(m_Library[found]);
    } else {
      QMZ_LibraryItem fresh;
      fresh.m_sPath = path;
      job.copies.push_back(fresh);
    }
  }
  job.done.assign(job.copies.size(), 0);
  job.whole.assign(job.copies.size(), 0);

  const unsigned result = QMZ_Dialog_CommonProgress::ShowThreadProgressDialog(parent, ShowPlaylist_UpdateFunc, &job);
  if (result != 1 || !job.completed) {
    plat::LogF(plat::LogLevel::Info, "library", "an add of %zu paths was cancelled or failed; nothing changed",
               paths.size());
    return 0;
  }

  // Completed: the entries and counts as if each path had been added in
  // turn, then the reads.
  std::vector<unsigned> list;
  for (unsigned i = 0; i < paths.size(); ++i) {
    const unsigned index = m_Library.Add(paths[i].c_str(), reinterpret_cast<QMZ::Media::QMZ_Media*>(1));
    if (index == QMZ_NONE) continue;
    if (i < appended && InsertPlaylistItem(playlist, index) != QMZ_NONE) list.push_back(index);
  }
  DropAdjacentRepeats(list);
  std::vector<std::pair<unsigned, const QMZ_LibraryItem*>> reads;
  for (size_t j = 0; j < list.size() && j < job.copies.size(); ++j)
    if (job.whole[j]) reads.emplace_back(list[j], &job.copies[j]);
  ApplyReads(reads);
  return static_cast<int>(list.size());
}

int QMZ_Manager::ShowPlaylist_Update(CWnd* parent, unsigned playlist) {
  if (playlist == QMZ_NONE || playlist >= m_PlaylistSet.Count() || m_PlaylistSet[playlist].Count() == 0) return 0;
  std::lock_guard guard(m_csLock);
  WaitCursor wait;
  std::vector<unsigned> list;
  const QMZ_Playlist& entries = m_PlaylistSet[playlist];
  for (unsigned e = 0; e < entries.Count(); ++e) list.push_back(entries[e].m_nLibraryIndex);
  DropAdjacentRepeats(list);
  RefreshItems(parent, list);
  return static_cast<int>(list.size());
}

void QMZ_Manager::RefreshItems(CWnd* parent, const std::vector<unsigned>& list) {
  // An index that is none or past the items is passed over.
  std::vector<unsigned> valid;
  ReadJob job;
  for (unsigned index : list) {
    if (index == QMZ_NONE || index >= m_Library.Count()) continue;
    valid.push_back(index);
    job.copies.push_back(m_Library[index]);
  }
  job.done.assign(job.copies.size(), 0);
  job.whole.assign(job.copies.size(), 0);
  QMZ_Dialog_CommonProgress::ShowThreadProgressDialog(parent, ShowPlaylist_UpdateFunc, &job);

  // Item by item: each read that finished whole replaces the item's fields.
  std::vector<std::pair<unsigned, const QMZ_LibraryItem*>> reads;
  for (size_t j = 0; j < valid.size(); ++j)
    if (job.done[j] && job.whole[j]) reads.emplace_back(valid[j], &job.copies[j]);
  ApplyReads(reads);
}

// ---- the CD exchange ----

namespace {

struct CDJob {
  UINT message = 0;
  UINT code = 0;
  int total = 0;
  int mode = 0;
  plat::Event* done = nullptr;
  HWND owner = nullptr;
};

}  // namespace

unsigned QMZ_Manager::ShowPlaylist_CDUpdateFunc(QMZ_Dialog_CommonProgress* dialog) {
  auto* job = static_cast<CDJob*>(dialog->m_pData);
  dialog->SetTitle(ResString(job->mode == 1 ? IDS_CD_TITLE : IDS_CDDB_TITLE).c_str());
  dialog->EnableCancel(1);
  dialog->SetProgressMax(job->total);
  dialog->SetMessage(ResString(job->mode == 1 ? IDS_CD_READING : IDS_CDDB_LOOKING).c_str());
  dialog->Update();
  // The owner's handler starts its own thread and returns at once.
  ::SendMessage(job->owner, job->message, job->code, reinterpret_cast<LPARAM>(dialog));
  // Until the owner's end, or the user's cancel (an owner that never ends
  // must not keep the dialog for ever).
  while (job->done->Wait(50) != plat::WAIT_OBJECT_0)
    if (dialog->IsTerminated()) return 0;
  if (job->mode == 1) dialog->SetAutoClose(1);
  return 1;
}

void QMZ_Manager::ShowPlaylist_CDFiles(CWnd* owner, void* doneEvent, UINT message, UINT code, int total, int mode) {
  if (!owner || !owner->GetSafeHwnd() || !doneEvent) return;
  CDJob job;
  job.message = message;
  job.code = code;
  job.total = total;
  job.mode = mode;
  job.done = static_cast<plat::Event*>(doneEvent);
  job.owner = owner->GetSafeHwnd();
  QMZ_Dialog_CommonProgress::ShowThreadProgressDialog(owner, ShowPlaylist_CDUpdateFunc, &job);
}

int QMZ_Manager::ShowPlaylist_CDFiles(CDialog* progress, const char* name, int index, int total, int mode) {
  int goOn = 0;
  QMZ_Dialog_CommonProgress::WithRunning(progress, [&](QMZ_Dialog_CommonProgress& d) {
    d.SetMessage(ResFormat("%s : %s", {ResString(IDS_READING), std::string(name ? name : "")}).c_str());
    d.SetStatus(ResFormat(mode == 1 ? IDS_STEP_OF : IDS_CDDB_STEP,
                          {static_cast<long long>(index) + 1, static_cast<long long>(total)})
                    .c_str());
    d.SetProgressPos(index);
    d.Update();
    goOn = d.IsTerminated() ? 0 : 1;
  });
  return goOn;
}

void QMZ_Manager::ShowPlaylist_CDFiles(CDialog* progress, void* doneEvent, int count) {
  QMZ_Dialog_CommonProgress::WithRunning(progress, [&](QMZ_Dialog_CommonProgress& d) {
    d.SetProgressPos(count);
    d.SetMessage(ResString(IDS_UPDATE_DONE).c_str());
    d.SetStatus(ResFormat(IDS_FILES_DONE, {static_cast<long long>(count)}).c_str());
    d.Update();
  });
  if (doneEvent) static_cast<plat::Event*>(doneEvent)->Set();
}

void QMZ_Manager::ShowPlaylist_CDFiles(CDialog* progress, void* doneEvent, int total, int failed) {
  QMZ_Dialog_CommonProgress::WithRunning(progress, [&](QMZ_Dialog_CommonProgress& d) {
    d.SetProgressPos(total);
    d.SetMessage(ResString(failed == 0 ? IDS_CDDB_ALL : failed == total ? IDS_CDDB_NONE : IDS_CDDB_SOME).c_str());
    d.SetStatus(ResFormat(IDS_CDDB_COUNTS, {static_cast<long long>(total), static_cast<long long>(total - failed),
                                            static_cast<long long>(failed)})
                    .c_str());
    d.Update();
  });
  if (doneEvent) static_cast<plat::Event*>(doneEvent)->Set();
}

}  // namespace QMZ::Library
