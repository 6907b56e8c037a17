// The lyrics jobs under the common progress dialog: importing lyrics files
// into songs and deleting songs' lyrics through the lyrics kit. Each song's
// file is rewritten whole by the kit (a temporary file renamed over it) or
// left as it was; a cancel stops before the next song. The library items
// are read into copies while the job runs and take the reads afterwards, so
// each item's lyrics flag matches its file.
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <utility>
#include <vector>

#include "QMZ_Library/QMZ_Dialog_CommonProgress.h"
#include "QMZ_Library/QMZ_Library.h"
#include "QMZ_Media/QMZ_Lyrics.h"
#include "plat/path.h"
#include "res_text.h"

namespace QMZ::Library {

using QMZ::Dialog::QMZ_Dialog_CommonProgress;

namespace {

constexpr UINT IDS_READING = 5237;
constexpr UINT IDS_IMPORT_TITLE = 5233;
constexpr UINT IDS_IMPORT_STEP = 5234;
constexpr UINT IDS_IMPORT_DONE = 5212;
constexpr UINT IDS_COUNTS = 5238;
constexpr UINT IDS_DELETE_TITLE = 5215;
constexpr UINT IDS_DELETE_STEP = 5225;
constexpr UINT IDS_DELETE_DONE = 5240;
constexpr UINT IDS_LYRICS_CANCELLED = 5259;
// The kit writes the imported file's path here.
constexpr int kWorkBufferSize = 65536;

struct LyricsJob {
  std::vector<std::pair<unsigned, int>>* items = nullptr;
  std::vector<std::unique_ptr<QMZ_LibraryItem>> copies;  // one per pair; null for a pair out of range
  std::vector<char> read;               // 1 when the copy holds a complete read
  QMZ::Lyrics::QMZ_LyricsLDB* engine = nullptr;
};

// A file the jobs may rewrite: a regular file the user may write.
bool Eligible(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), W_OK) == 0;
}

QMZ::Lyrics::QMZ_LyricsLDB* Engine() {
  QMZ::Lyrics::QMZ_Lyrics* engine = LyricsEngine();
  if (!engine || engine->GetLyricsType() != QMZ::Media::QMZ_LYRICSTYPE_LDB) return nullptr;
  return dynamic_cast<QMZ::Lyrics::QMZ_LyricsLDB*>(engine);
}

// deleting: the deletion job, else the import.
unsigned RunLyricsJob(QMZ_Dialog_CommonProgress* dialog, bool deleting) {
  auto* job = static_cast<LyricsJob*>(dialog->m_pData);
  auto& items = *job->items;
  const int n = static_cast<int>(items.size());
  dialog->SetTitle(ResString(deleting ? IDS_DELETE_TITLE : IDS_IMPORT_TITLE).c_str());
  dialog->EnableCancel(1);
  dialog->SetProgressMax(n);
  dialog->Update();
  std::vector<char> buffer(kWorkBufferSize);
  int done = 0, i = 0;
  bool cancelled = false;
  for (; i < n; ++i) {
    if (dialog->IsTerminated()) {
      cancelled = true;
      break;
    }
    if (!job->copies[i]) continue;  // none or out of range: passed over
    QMZ_LibraryItem& copy = *job->copies[i];
    dialog->SetMessage(ResFormat("%s : %s", {ResString(IDS_READING), plat::FileName(copy.m_sPath)}).c_str());
    dialog->SetStatus(ResFormat(deleting ? IDS_DELETE_STEP : IDS_IMPORT_STEP,
                                {static_cast<long long>(i) + 1, static_cast<long long>(n),
                                 static_cast<long long>(done), static_cast<long long>(i - done)})
                          .c_str());
    dialog->SetProgressPos(i);
    dialog->Update();
    if (!Eligible(copy.m_sPath)) continue;
    job->read[i] = copy.ReadWhole() ? 1 : 0;
    if (!job->read[i]) continue;  // a damaged song is left alone
    if (dialog->IsTerminated()) {
      cancelled = true;
      break;
    }
    if (!deleting) {
      if (copy.m_bLyrics) {
        ++done;  // it has lyrics already
        continue;
      }
      if (job->engine->LDB_AutoLyrics(copy.m_sPath.c_str(), buffer.data(), kWorkBufferSize, nullptr) != 0) {
        job->read[i] = copy.ReadWhole() ? 1 : 0;
        items[i].second = 2;
        ++done;
      }
    } else {
      if (!copy.m_bLyrics) {
        items[i].second = 1;
        ++done;
        continue;
      }
      if (job->engine->LDB_DeleteLyrics(copy.m_sPath.c_str()) != 0) {
        job->read[i] = copy.ReadWhole() ? 1 : 0;
        items[i].second = 2;
        ++done;
      }
    }
  }
  dialog->SetProgressPos(n);
  if (cancelled)
    dialog->SetMessage(ResFormat(IDS_LYRICS_CANCELLED, {static_cast<long long>(i), static_cast<long long>(n)}).c_str());
  else
    dialog->SetMessage(ResString(deleting ? IDS_DELETE_DONE : IDS_IMPORT_DONE).c_str());
  dialog->SetStatus(ResFormat(IDS_COUNTS, {static_cast<long long>(n), static_cast<long long>(done),
                                           static_cast<long long>(n - done)})
                        .c_str());
  dialog->Update();
  return 1;
}

}  // namespace

unsigned QMZ_Manager::ShowLyricAutoImportDialogFunc(QMZ_Dialog_CommonProgress* dialog) {
  return RunLyricsJob(dialog, false);
}

unsigned QMZ_Manager::ShowLyricDeleteDialogFunc(QMZ_Dialog_CommonProgress* dialog) {
  return RunLyricsJob(dialog, true);
}

int QMZ_Manager::RunLyricsDialog(CWnd* parent, std::vector<std::pair<unsigned, int>>& items,
                                 unsigned (*fn)(QMZ_Dialog_CommonProgress*)) {
  QMZ_Manager& manager = *this;
  if (items.empty()) return 0;
  for (auto& pair : items) pair.second = 0;
  LyricsJob job;
  job.engine = Engine();
  if (!job.engine) return 0;
  job.items = &items;
  for (const auto& pair : items) {
    job.copies.push_back(pair.first < manager.m_Library.Count()
                             ? std::make_unique<QMZ_LibraryItem>(manager.m_Library[pair.first])
                             : nullptr);
  }
  job.read.assign(items.size(), 0);
  QMZ_Dialog_CommonProgress::ShowThreadProgressDialog(parent, fn, &job);
  // Each item read during the job takes its read: its lyrics flag then
  // matches its file.
  std::vector<std::pair<unsigned, const QMZ_LibraryItem*>> reads;
  for (size_t i = 0; i < items.size(); ++i)
    if (job.read[i]) reads.emplace_back(items[i].first, job.copies[i].get());
  ApplyReads(reads);
  int count = 0;
  for (const auto& pair : items) count += pair.second == 2;
  return count;
}

int QMZ_Manager::ShowLyricAutoImportDialog(CWnd* parent, std::vector<std::pair<unsigned, int>>& items) {
  return RunLyricsDialog(parent, items, ShowLyricAutoImportDialogFunc);
}

int QMZ_Manager::ShowLyricDeleteDialog(CWnd* parent, std::vector<std::pair<unsigned, int>>& items) {
  return RunLyricsDialog(parent, items, ShowLyricDeleteDialogFunc);
}

}  // namespace QMZ::Library
