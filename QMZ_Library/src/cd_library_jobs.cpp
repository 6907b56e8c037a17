// The manager's CD jobs under the common progress dialog: putting an audio
// CD into a playlist (named from the CD database when asked), and refreshing
// or recognising a list of items.
//
// As with the other jobs, the worker never writes the library: it fills
// copies of the items, and the operation applies them on the
// user-interface thread once the dialog has ended.
#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "QMZ_Library/QMZ_Dialog_CommonProgress.h"
#include "QMZ_Library/QMZ_Library.h"
#include "QMZ_Library/QMZ_Recognition.h"
#include "cd_jobs.h"
#include "jobs_common.h"
#include "plat/debug.h"
#include "plat/path.h"
#include "res_text.h"

namespace QMZ::Library {

using QMZ::Dialog::QMZ_Dialog_CommonProgress;

namespace {

constexpr char kLog[] = "CD database";
constexpr UINT IDS_CD_TITLE = 3334;
constexpr UINT IDS_CD_READING = 3335;
constexpr UINT IDS_CDDB_LOOKING = 3336;
constexpr UINT IDS_READING = 5237;
constexpr UINT IDS_FILES_DONE = 5239;
constexpr UINT IDS_STEP_OF = 5245;
constexpr UINT IDS_UPDATE_DONE = 5246;
constexpr UINT IDS_ADD_CANCELLED = 5257;
constexpr UINT IDS_CDDB_TITLE = 9254;
constexpr UINT IDS_CDDB_STEP = 9257;
constexpr UINT IDS_RECOGNISED_DONE = 9258;
constexpr UINT IDS_CDDB_COUNTS = 9259;

// The CD job: one copy per track, filled in place.
struct CdJob {
  std::vector<QMZ_LibraryItem> copies;
  int drive = -1;
  bool useCdDatabase = false;
  bool completed = false;  // every track was filled
};

// The recognition job: copies of the items, and which of them a disc named.
struct RecognitionJob {
  std::vector<QMZ_LibraryItem> copies;
  // One mark per copy, in the same order; only copies marked 1 are written back to the library.
  std::vector<char> named;
  unsigned recognised = 0;
};

// The fields that the CD and recognition jobs set.
void TakeCdFields(QMZ_LibraryItem& item, const QMZ_LibraryItem& from, bool numbers) {
  item.m_sAlbum = from.m_sAlbum;
  item.m_sTitle = from.m_sTitle;
  item.m_sArtist = from.m_sArtist;
  item.m_sYear = from.m_sYear;
  item.m_sGenre = from.m_sGenre;
  item.m_sTrack = from.m_sTrack;
  item.m_sDisc = from.m_sDisc;
  if (!numbers) return;
  item.m_nFileSize = from.m_nFileSize;
  item.m_nBitRate = from.m_nBitRate;
  item.m_nSampleRate = from.m_nSampleRate;
  item.m_nDuration = from.m_nDuration;
}

}  // namespace

// ---- an audio CD into a playlist ----

unsigned QMZ_Manager::staticShowPlaylist_AddCDRom(QMZ_Dialog_CommonProgress* dialog) {
  // The job lives on the stack of ShowPlaylist_AddCDRom, so it may be used only until the dialog
  // has ended.
  auto* job = static_cast<CdJob*>(dialog->m_pData);
  const unsigned n = static_cast<unsigned>(job->copies.size());
  dialog->SetTitle(ResString(IDS_CD_TITLE).c_str());
  dialog->EnableCancel(1);
  dialog->SetProgressMax(static_cast<int>(n));
  dialog->Update();

  std::optional<cdjobs::FoundDisc> found;
  if (job->useCdDatabase) {
    dialog->SetMessage(ResString(IDS_CDDB_LOOKING).c_str());
    dialog->Update();
    // A failed look-up does not fail the job: the tracks are still filled, with empty texts.
    found = cdjobs::LookUpDisc(job->drive);
  }
  unsigned filled = 0;
  for (unsigned i = 0; i < n && !dialog->IsTerminated(); ++i) {
    dialog->SetMessage(ResString(IDS_CD_READING).c_str());
    dialog->SetStatus(ResFormat(IDS_STEP_OF, {static_cast<long long>(i) + 1, static_cast<long long>(n)}).c_str());
    dialog->SetProgressPos(static_cast<int>(i));
    dialog->Update();
    cdjobs::FillCdItem(job->copies[i], job->drive, static_cast<int>(i), found ? &*found : nullptr);
    ++filled;
  }
  // Both tests are needed: a cancel during the last track leaves filled equal to n but must still
  // count as cancelled.
  job->completed = filled == n && !dialog->IsTerminated();
  if (job->completed) {
    dialog->SetProgressPos(static_cast<int>(n));
    dialog->SetMessage(ResString(IDS_UPDATE_DONE).c_str());
    dialog->SetStatus(ResFormat(IDS_FILES_DONE, {static_cast<long long>(n)}).c_str());
    dialog->SetAutoClose(1);
  } else {
    dialog->SetMessage(ResString(IDS_ADD_CANCELLED).c_str());
    dialog->SetStatus("");
  }
  dialog->Update();
  // The result is 1 after a cancel too, which is why the caller also tests completed.
  return 1;
}

int QMZ_Manager::ShowPlaylist_AddCDRom(CWnd* parent, unsigned playlist, const char* path, int useCdDatabase) {
  if (playlist == QMZ_NONE || playlist >= m_PlaylistSet.Count() || !path) return 0;
  const int drive = cdjobs::CdDriveOfPath(path);
  if (drive < 0) {
    // Not a CD drive: the folder's songs take the playlist's place, all or
    // nothing like the CD (a cancelled add puts the old entries back).
    std::vector<std::string> paths = GetFolderFiles(path, 0);
    std::vector<unsigned> before;
    for (unsigned e = 0; e < m_PlaylistSet[playlist].Count(); ++e)
      before.push_back(m_PlaylistSet[playlist][e].m_nLibraryIndex);
    // The 1 keeps the playlist itself, so its index stays valid for the add that follows.
    RemovePlaylist(playlist, 1);
    if (paths.empty()) return 0;
    const int added = ShowPlaylist_AddFiles(parent, playlist, paths);
    // Insert on the playlist does not count references, so each entry put back raises its item's
    // count here, undoing what RemovePlaylist lowered.
    if (added == 0)
      for (unsigned index : before)
        if (m_PlaylistSet[playlist].Insert(index) != QMZ_NONE && index < m_Library.Count())
          ++m_Library[index].m_nRefCount;
    return added;
  }

  const std::vector<std::string> names = cdjobs::CdTrackNames(drive);
  // Without tracks the playlist is still emptied, as it is above for a folder without songs.
  if (names.empty()) {
    RemovePlaylist(playlist, 1);
    return 0;
  }
  // Held until the method returns, from copying the items to applying them. The worker must not
  // take this lock, because this thread holds it while the dialog runs.
  std::lock_guard guard(m_csLock);
  WaitCursor wait;
  CdJob job;
  job.drive = drive;
  job.useCdDatabase = useCdDatabase != 0;
  for (const std::string& name : names) {
    const unsigned existing = m_Library.Find(name.c_str());
    if (existing != QMZ_NONE) {
      // A known track starts from its current item, so its size, rates and duration survive when
      // the drive gives no length.
      job.copies.push_back(m_Library[existing]);
    } else {
      QMZ_LibraryItem fresh;
      fresh.m_sPath = name;
      job.copies.push_back(fresh);
    }
  }
  const unsigned result = QMZ_Dialog_CommonProgress::ShowThreadProgressDialog(parent, staticShowPlaylist_AddCDRom, &job);
  if (result != 1 || !job.completed) {
    plat::LogF(plat::LogLevel::Info, "library", "the add of a CD of %zu tracks was cancelled or failed; nothing changed",
               names.size());
    return 0;
  }

  // The old entries go only now, after a complete read, so a cancel or failure above leaves the
  // playlist as it was.
  RemovePlaylist(playlist, 1);
  unsigned count = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    // Add returns the existing item for a known path, so adding the same CD again updates its
    // items and makes no second ones. It does not use its media argument, so the 1 is never read
    // through.
    const unsigned index = m_Library.Add(names[i].c_str(), reinterpret_cast<QMZ::Media::QMZ_Media*>(1));
    if (index == QMZ_NONE || InsertPlaylistItem(playlist, index) == QMZ_NONE) continue;
    // names and copies run in step, so i picks the copy of this track. A track that found no room
    // never gets here and is not counted.
    TakeCdFields(m_Library[index], job.copies[i], true);
    ++count;
  }
  return static_cast<int>(count);
}

// ---- refresh or recognise ----

unsigned QMZ_Manager::staticShowPlaylist_UpdateEx(QMZ_Dialog_CommonProgress* dialog) {
  auto* job = static_cast<RecognitionJob*>(dialog->m_pData);
  const unsigned n = static_cast<unsigned>(job->copies.size());
  dialog->SetTitle(ResString(IDS_CDDB_TITLE).c_str());
  dialog->EnableCancel(1);
  dialog->SetMessage(ResString(IDS_CDDB_LOOKING).c_str());
  dialog->SetProgressMax(static_cast<int>(n));
  dialog->Update();

  std::unique_ptr<plat::cddb::Service> service = cdjobs::MakeConfiguredService();
  std::unique_ptr<plat::cddb::Recognizer> recognizer;
  // Without a service or a recognizer the loop below does not run, and the job ends with nothing
  // recognised.
  if (service) {
    auto made = service->NewRecognizer();
    if (made)
      recognizer = std::move(*made);
    else
      plat::Log(plat::LogLevel::Info, kLog, "audio recognition is not available: " + made.error().message);
  }
  for (unsigned i = 0; recognizer && i < n && !dialog->IsTerminated(); ++i) {
    QMZ_LibraryItem& copy = job->copies[i];
    dialog->SetMessage(ResFormat("%s : %s", {ResString(IDS_READING), plat::FileName(copy.m_sPath)}).c_str());
    dialog->SetStatus(
        ResFormat(IDS_CDDB_STEP, {static_cast<long long>(job->recognised), static_cast<long long>(n)}).c_str());
    dialog->SetProgressPos(static_cast<int>(i));
    dialog->Update();
    std::string heard;
    if (!RecognizeAudioFile(recognizer.get(), &heard, copy.m_sPath.c_str())) continue;
    auto looked = service->LookupRecognized(*recognizer);
    if (!looked || (looked->answer != plat::cddb::Answer::One && looked->answer != plat::cddb::Answer::Several) ||
        looked->candidates.empty())
      continue;
    auto disc = service->Read(looked->candidates.front());
    if (!disc) {
      plat::Log(plat::LogLevel::Warn, kLog, "the disc recognised cannot be read: " + disc.error().message);
      continue;
    }
    // The fill names the genres through the service, lent to it.
    cdjobs::FoundDisc found{std::move(*disc), std::move(service)};
    cdjobs::FillItemFromDisc(copy, found, static_cast<int>(i) + 1);
    // Taken back before the next round, which calls the service again; a continue between the two
    // moves would leave it null there.
    service = std::move(found.service);
    job->named[i] = 1;
    ++job->recognised;
  }
  dialog->SetProgressPos(static_cast<int>(n));
  dialog->SetMessage(ResString(IDS_RECOGNISED_DONE).c_str());
  // This is reached after a cancel too, so files not yet tried count as not recognised: with 10
  // files and 3 recognised the last number is 7.
  dialog->SetStatus(ResFormat(IDS_CDDB_COUNTS, {static_cast<long long>(n), static_cast<long long>(job->recognised),
                                                static_cast<long long>(n - job->recognised)})
                        .c_str());
  dialog->SetAutoClose(0);
  dialog->Update();
  return job->recognised;
}

int QMZ_Manager::ShowPlaylist_UpdateEx(CWnd* parent, std::vector<unsigned>& indices, int recognise) {
  // The caller's list is changed as well, and the returned count is its size without repeats, not
  // the number recognised.
  cdjobs::RemoveRepeatedIndices(indices);
  WaitCursor wait;
  if (!recognise) {
    RefreshItems(parent, indices);
    return static_cast<int>(indices.size());
  }
  RecognitionJob job;
  // valid[j] is the library position of copies[j]. Both skip the same bad positions, so j leads
  // from a result back to its item.
  std::vector<unsigned> valid;
  for (unsigned index : indices) {
    if (index == QMZ_NONE || index >= m_Library.Count()) continue;
    valid.push_back(index);
    job.copies.push_back(m_Library[index]);
  }
  job.named.assign(job.copies.size(), 0);
  // The dialog's result is not used: after a cancel, the items recognised so far are still
  // applied.
  QMZ_Dialog_CommonProgress::ShowThreadProgressDialog(parent, staticShowPlaylist_UpdateEx, &job);
  // Positions are checked again because the library may have become shorter while the dialog ran.
  for (size_t j = 0; j < valid.size(); ++j)
    if (job.named[j] && valid[j] < m_Library.Count()) TakeCdFields(m_Library[valid[j]], job.copies[j], false);
  return static_cast<int>(indices.size());
}

}  // namespace QMZ::Library
