// The file queue downloader's job.
#include <cstring>

#include "QMZ_HttpDown/QMZ_HttpDown_File.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/path.h"
#include "plat/text.h"

namespace QMZ::HttpDown {

namespace {

// The largest size a DWORD counter can hold, 4,294,967,295. A file of one byte more is refused,
// since its size could not be counted.
constexpr std::uint64_t kLargest = 0xFFFFFFFFull;  // counters are 32-bit

// The engine's address goes out as wParam, so that a window can tell which engine reports.
WPARAM Self(QMZ_HttpDown* d) { return reinterpret_cast<WPARAM>(d); }

}  // namespace

QMZ_HttpDown_File::QMZ_HttpDown_File() = default;

// Ends the worker here and not only in the base destructor: the worker runs this class's Run and
// uses its queue, which are gone by the time the base is destroyed.
QMZ_HttpDown_File::~QMZ_HttpDown_File() { EndWorker(); }

// Start calls this before it creates the worker. The owner calls it again after adding items in
// the handler of 14025, because AddItem leaves the count and the total alone.
HRESULT QMZ_HttpDown_File::Reset() {
  ZeroProgress();
  m_nCurrentNo = 0;
  m_nCurrentFileSize = 0;
  m_nFileCount = static_cast<DWORD>(m_Queue.size());
  m_nTotalSize = 0;
  for (const auto& item : m_Queue) m_nTotalSize += item->GetSize();  // wraps, as 32-bit sums do
  return 0;
}

// Reset counts the queue that is still there, so the count and the total are zeroed after it. Not
// for use while a job runs: Run walks m_Queue and DownloadOne holds a reference into
// m_pCurrentItem.
HRESULT QMZ_HttpDown_File::Clear() {
  Reset();
  m_nFileCount = 0;
  m_nTotalSize = 0;
  m_Queue.clear();
  m_pCurrentItem.reset();
  m_sCurrentTargetPath.clear();
  return 0;
}

std::unique_ptr<QMZ_HttpDownItem_File> QMZ_HttpDown_File::MakeItem(const char* url, const char* target, DWORD size,
                                                                   const char* sha256) {
  // A null hash becomes an empty string, which stands for no hash to check.
  return std::make_unique<QMZ_HttpDownItem_File>(url, target, size, sha256 ? sha256 : "");
}

HRESULT QMZ_HttpDown_File::AddItem(const char* url, const char* target, DWORD size, const char* sha256) {
  if (!url || !*url || !target || !*target) return E_INVALIDARG;
  m_Queue.push_back(MakeItem(url, target, size, sha256));
  return 0;
}

// Lasts only until the next file begins, when DownloadOne puts that file's target here.
HRESULT QMZ_HttpDown_File::SetCurrentTargetPath(const char* path) {
  if (!path) return E_INVALIDARG;
  m_sCurrentTargetPath = path;
  return 0;
}

std::string QMZ_HttpDown_File::GetCurrentItemTargetPath() const {
  return m_pCurrentItem ? m_pCurrentItem->GetTargetPath() : std::string();
}

HRESULT QMZ_HttpDown_File::Run() {
  m_nBytesRead = 0;
  // CountBlock measures the job's seconds from this tick, so time spent in the handler of 14025
  // counts too.
  m_nJobTick = plat::GetTickCount();
  Notify(WM_QMZ_HTTPDOWN_START, Self(this), 0);
  plat::net::SessionOptions options;
  options.agent = kAgent;
  options.proxy = plat::net::ProxyMode::System;
  plat::net::Session session(options);
  // The queue may have grown in the handler of 14025; it does not change after.
  for (std::size_t i = 0; i < m_Queue.size(); ++i) {
    if (StopRequested()) {
      Notify(WM_QMZ_HTTPDOWN_STOP, Self(this), 0);
      return 0;
    }
    ++m_nCurrentNo;
    // The job works on a copy because DownloadOne may raise its size to the server's. The queue
    // keeps the sizes given to AddItem, and the same queue can be started again.
    m_pCurrentItem = m_Queue[i]->Clone();
    m_nFileTick = plat::GetTickCount();
    HRESULT result = 0;
    // On End the closing report has already gone out, so Run leaves without 14026. A skipped file
    // answers Item and the queue goes on.
    if (DownloadOne(session, *m_pCurrentItem, &result) == Next::End) return result;
  }
  Notify(WM_QMZ_HTTPDOWN_COMPLETE, Self(this), 0);
  return 0;
}

QMZ_HttpDown_File::Next QMZ_HttpDown_File::DownloadOne(plat::net::Session& session, QMZ_HttpDownItem_File& item,
                                                       HRESULT* result) {
  const std::string url = item.GetURL();
  const std::string target = item.GetTargetPath();
  // Called once the size is settled, so that a handler of 14030 can already compute a percentage.
  // A job that fails on its status or size sends no 14030 for that file.
  auto begin_file = [&] {
    m_sCurrentTargetPath = target;
    m_nCurrentFileSize = item.GetSize();
    m_nBytesOfFile = 0;
    Notify(WM_QMZ_HTTPDOWN_ONEFILESTART, Self(this), 0);
  };
  auto already_whole = [&] {
    begin_file();
    // The bytes count as done for the job's progress but not as read, since nothing came over the
    // network.
    m_nBytesDone += m_nCurrentFileSize;
    Notify(WM_QMZ_HTTPDOWN_ONEFILEEND, Self(this), 1);
    return Next::Item;
  };
  auto stopped = [&] {
    Notify(WM_QMZ_HTTPDOWN_STOP, 0, 0);
    *result = 0;
    return Next::End;
  };
  // A failure that ends the job: its box, then 14028.
  auto fail = [&](HRESULT code, const std::string& text, WPARAM who) {
    // Cancelling makes a waiting network call fail, so the flag is asked first. Otherwise a stop
    // would be reported as 14028 instead of 14027.
    if (StopRequested()) return stopped();
    if (!text.empty()) ShowMessage(text.c_str(), kBoxIconExclamation);
    Notify(WM_QMZ_HTTPDOWN_ERROR, who, 0);
    *result = code;
    return Next::End;
  };

  // The partial file lies beside the target, so the folder must exist before Open. A folder that
  // could not be made shows up as a failed Open.
  EnsureFolder(plat::Parent(target));
  // Nothing to fetch when the target is whole already.
  if (item.GetSize() > 0 && plat::net::FileMatches(target, item.GetSize(), item.GetSha256())) return already_whole();

  plat::net::PartFile part;
  // A local failure is only remembered here. It is reported after the server has answered, when
  // the size for 14030 is known.
  plat::Status local = part.Open(target);
  // A partial file of full length needs no request if Commit accepts it. One that is longer, say
  // 20,002 bytes for a size of 20,000, or one with a wrong hash is opened anew and emptied, and
  // the download starts at byte 0.
  if (local && item.GetSize() > 0 && part.size() >= item.GetSize()) {
    if (part.size() == item.GetSize() && part.Commit(item.GetSize(), item.GetSha256())) return already_whole();
    local = part.Open(target);
    if (local) local = part.Restart("");
  }

  // At most two rounds: the second when the server sent another version
  // of the file from the middle.
  for (int round = 0; round < 2; ++round) {
    plat::net::Request request;
    request.url = url;
    request.cancel = CancelToken();
    // With 7,000 bytes on disk the request asks for byte 7,000 onwards. The stored validator goes
    // along so that the server can send the whole file if its version has changed.
    if (local && part.size() > 0) {
      request.range_from = part.size();
      request.if_range = part.validator();
    }
    plat::net::Transfer transfer(session, request);
    if (auto opened = transfer.Open(); !opened) {
      if (StopRequested()) return stopped();
      ShowNetError(opened.error());
      // The text is empty because ShowNetError has already shown the box.
      return fail(HTTPDOWN_E_OPEN, "", Self(this));
    }
    std::string text;
    if (const HRESULT r = ResultOfStatus(transfer.status(), url, false, &text); r != 0) return fail(r, text, Self(this));

    const std::optional<std::uint64_t> whole = transfer.resource_size();
    // Must come before the cast to DWORD below, which would turn 5,368,709,120 into 1,073,741,824.
    if (whole && *whole > kLargest)
      return fail(HRESULT_FROM_WIN32(plat::net::ERROR_FILE_TOO_LARGE),
                  plat::Format("%s: 4 GiB or more cannot be downloaded.", url.c_str()), Self(this));
    // The server may have more than the queue says, and a size of 0 is filled in this way. Fewer
    // bytes than expected end the job before the partial file is touched.
    if (whole && *whole > item.GetSize()) item.SetSize(static_cast<DWORD>(*whole));
    if (whole && *whole < item.GetSize())
      return fail(HTTPDOWN_E_STATUS,
                  plat::Format("%s: the server's file has %llu bytes, %u were expected.", url.c_str(),
                               static_cast<unsigned long long>(*whole), item.GetSize()),
                  Self(this));
    if (!local) {
      begin_file();
      plat::Log(plat::LogLevel::Warn, "httpdown", local.error().message);
      ShowMessage(local.error().message.c_str(), kBoxIconExclamation);
      Notify(WM_QMZ_HTTPDOWN_ERROR, Self(this), 0);
      return Next::Item;  // this file is skipped
    }
    if (transfer.status() == 206) {
      const std::string now = transfer.validator();
      // Versions are compared only when both sides have a validator. After a mismatch the emptied
      // part makes the second round ask without a range.
      if (!part.validator().empty() && !now.empty() && now != part.validator()) {
        if (auto s = part.Restart(""); !s) return fail(HTTPDOWN_E_WRITE, s.error().message, 0);
        continue;
      }
    } else {
      // The whole file from its start: a fresh download, or a server that
      // ignored the range or has a newer version.
      if (item.GetSize() > 0 && plat::net::FileMatches(target, item.GetSize(), item.GetSha256())) {
        part.Discard();
        return already_whole();
      }
      // Empties the partial file and stores the new validator with it, which a later run needs in
      // order to resume.
      if (auto s = part.Restart(transfer.validator()); !s) return fail(HTTPDOWN_E_WRITE, s.error().message, 0);
    }

    begin_file();
    // Bytes kept from an earlier run count as done but not as read. With 7,000 of them the first
    // 14029 shows 7,000 and the next, after a full block, 8,024.
    if (part.size() > 0) {
      const auto have = static_cast<DWORD>(part.size());
      m_nBytesDone += have;
      m_nBytesOfFile = have;
      Notify(WM_QMZ_HTTPDOWN_READDATA, Self(this), 1);
    }
    char block[kBlock];
    for (;;) {
      if (StopRequested()) return stopped();
      auto n = transfer.Read(block, sizeof block);
      if (!n) {
        if (StopRequested()) return stopped();
        ShowNetError(n.error());
        return fail(HTTPDOWN_E_OPEN, "", Self(this));
      }
      if (*n == 0) break;
      // Guards bodies whose length was not announced, where the check on the whole size had
      // nothing to test.
      if (part.size() + *n > kLargest)
        return fail(HRESULT_FROM_WIN32(plat::net::ERROR_FILE_TOO_LARGE),
                    plat::Format("%s: 4 GiB or more cannot be downloaded.", url.c_str()), Self(this));
      CountBlock(static_cast<DWORD>(*n), true);
      if (auto w = part.Append(block, *n); !w) {
        plat::Log(plat::LogLevel::Error, "httpdown", w.error().message);
        return fail(HTTPDOWN_E_WRITE, w.error().message, 0);
      }
      Notify(WM_QMZ_HTTPDOWN_READDATA, Self(this), 1);
      if (!m_pause.IsSet()) ShowMessage(m_sCurrentTargetPath.c_str(), kBoxIconExclamation);
    }
    // Stays empty when neither the queue nor the server named a size, so Commit has no length to
    // hold the file to.
    std::optional<std::uint64_t> expected;
    if (item.GetSize() > 0) expected = item.GetSize();
    if (auto done = part.Commit(expected, item.GetSha256()); !done) {
      plat::Log(plat::LogLevel::Warn, "httpdown", done.error().message);
      // A file short of its size stays for a resume; one with a wrong hash is gone.
      return fail(done.error().code == 23 ? HRESULT_FROM_WIN32(23) : HTTPDOWN_E_OPEN,
                  plat::Format("%s: %s", url.c_str(), done.error().message.c_str()), Self(this));
    }
    Notify(WM_QMZ_HTTPDOWN_ONEFILEEND, Self(this), 0);
    return Next::Item;
  }
  return fail(HTTPDOWN_E_STATUS, plat::Format("%s changed while it was resumed.", url.c_str()), Self(this));
}

// ---- progress texts ----

std::string QMZ_HttpDown_File::SizesText(double divisor, int decimals, const char* format) const {
  // Kilobytes are cut to whole numbers by integer division: 1,536 bytes give 1.
  const std::string have = FormatGroupedNumber(divisor == 1024 ? static_cast<double>(m_nBytesOfFile / 1024)
                                                               : m_nBytesOfFile / divisor,
                                               decimals);
  const std::string all = FormatGroupedNumber(divisor == 1024 ? static_cast<double>(m_nCurrentFileSize / 1024)
                                                              : m_nCurrentFileSize / divisor,
                                              decimals);
  return plat::Format(format, have.c_str(), all.c_str());
}

std::string QMZ_HttpDown_File::GetFileSizeText() const { return SizesText(1024, 0, "%s/%s KB"); }

std::string QMZ_HttpDown_File::GetFileCountText() const { return plat::Format("%u/%u", m_nCurrentNo, m_nFileCount); }

// The seconds are set by CountBlock, so the text is 0.0 until a block has arrived. Kind 1 includes
// resumed and already whole files, the last kind does not.
std::string QMZ_HttpDown_File::GetSpeedText(int kind) const {
  double kb, seconds;
  if (kind == 0) {
    kb = m_nBytesOfFile / 1024;
    seconds = m_dSecondsFile;
  } else if (kind == 1) {
    kb = m_nBytesDone / 1024;
    seconds = m_dSecondsTotal;
  } else {
    kb = m_nBytesRead / 1024;
    seconds = m_dSecondsTotal;
  }
  return plat::Format("%.1f KB/sec", seconds > 0 ? kb / seconds : 0.0);
}

std::string QMZ_HttpDown_File::GetTotalSizeText() const {
  return plat::Format("%s/%s MB", FormatGroupedNumber(m_nBytesDone / 1048576.0, 2).c_str(),
                      FormatGroupedNumber(m_nTotalSize / 1048576.0, 2).c_str());
}

std::string QMZ_HttpDown_File::GetTimeLeftText() const {
  double remaining = 0;
  if (m_nCurrentNo > 0) {
    remaining = static_cast<double>(m_nCurrentFileSize) - m_nBytesOfFile;
    // File numbers start at 1, so m_Queue[n - 1] is file n: during file 2 of 5 the loop adds
    // entries 2 to 4. Files of unknown size add nothing.
    for (DWORD n = m_nCurrentNo + 1; n <= m_nFileCount && n <= m_Queue.size(); ++n)
      remaining += m_Queue[n - 1]->GetSize();
  }
  const double rate = m_dSecondsTotal > 0 ? m_nBytesDone / m_dSecondsTotal : 0;
  // The difference is taken in double, so more bytes than the size give a negative rest, and 0
  // seconds, instead of a wrapped number.
  const long long seconds = rate > 0 && remaining > 0 ? static_cast<long long>(remaining / rate) : 0;
  // The limits are exclusive: 3,600 seconds read "60 min 00 sec" and 60 read "60 sec".
  if (seconds > 3600)
    return plat::Format("%lld hour %lld min %lld sec", seconds / 3600, seconds % 3600 / 60, seconds % 60);
  if (seconds > 60) return plat::Format("%02lld min %02lld sec", seconds / 60, seconds % 60);
  return plat::Format("%02lld sec", seconds);
}

int QMZ_HttpDown_File::GetFilePercent() const {
  // The factor is a double because a 32-bit product would wrap from 42,949,673 bytes on.
  return m_nCurrentFileSize ? static_cast<int>(m_nBytesOfFile * 100.0 / m_nCurrentFileSize) : 0;
}

int QMZ_HttpDown_File::GetTotalPercent() const {
  return m_nTotalSize ? static_cast<int>(m_nBytesDone * 100.0 / m_nTotalSize) : 0;
}

}  // namespace QMZ::HttpDown
