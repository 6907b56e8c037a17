// The file queue downloader: a queue of files fetched one after the other
// on the engine's worker, each into "<target>.part" beside its target and
// renamed into place once it is whole (its size, and its SHA-256 when the
// item carries one); a shorter partial file is continued with Range while
// the server's ETag is the one it began with.
//
// Use: Clear(); AddItem() for each file; Start(window). The worker reports
// 14025; per file 14030, 14029 after a resume position and after every
// block, 14031 (lParam 1 when the file was already whole, else 0); at the
// end 14026, or 14027 when stopped, or 14028 when a failure ended the job.
// A file that cannot be written locally is skipped with a box and 14028.
// Inside the handler of 14025 the owner may still AddItem() and Reset().
#pragma once
#include <deque>
#include <memory>
#include <string>
#include "QMZ_HttpDown/QMZ_HttpDown.h"
#include "QMZ_HttpDown/QMZ_HttpDownItem.h"

namespace QMZ::HttpDown {

class QMZ_HttpDown_File : public QMZ_HttpDown {
 public:
  QMZ_HttpDown_File();
  ~QMZ_HttpDown_File() override;

  HRESULT Reset() override;
  HRESULT Run() override;
  HRESULT Clear() override;

  // 0; E_INVALIDARG (nothing added) for an empty address or target path. A
  // size of 0 means "as the server announces". sha256: 64 hex digits or null.
  virtual HRESULT AddItem(const char* url, const char* target, DWORD size, const char* sha256 = nullptr);
  virtual HRESULT SetCurrentTargetPath(const char* path);
  virtual std::string GetCurrentTargetPath() const { return m_sCurrentTargetPath; }
  virtual std::string GetFileSizeText() const;   // "%s/%s KB"
  virtual std::string GetFileCountText() const;  // "%d/%d"
  // 0: the current file's speed; 1: the job's on bytes done; else on bytes read this run.
  virtual std::string GetSpeedText(int kind) const;
  virtual std::string GetTotalSizeText() const;  // "%s/%s MB"
  virtual std::string GetTimeLeftText() const;
  virtual int GetFilePercent() const;
  virtual int GetTotalPercent() const;
  virtual DWORD GetCurrentNo() const { return m_nCurrentNo; }
  virtual DWORD GetFileCount() const { return m_nFileCount; }
  virtual std::string GetCurrentItemTargetPath() const;

  // The agent name of this variant's session.
  static constexpr char kAgent[] = "QMZ_HttpDown_File Session";
  // Bytes per block and per report.
  static constexpr DWORD kBlock = 1024;

 protected:
  // The item AddItem queues (the protected variant makes its own kind).
  virtual std::unique_ptr<QMZ_HttpDownItem_File> MakeItem(const char* url, const char* target, DWORD size,
                                                          const char* sha256);
  std::string SizesText(double divisor, int decimals, const char* format) const;

  DWORD m_nCurrentFileSize = 0;
  DWORD m_nTotalSize = 0;
  DWORD m_nCurrentNo = 0;
  DWORD m_nFileCount = 0;
  std::string m_sCurrentTargetPath;
  std::unique_ptr<QMZ_HttpDownItem_File> m_pCurrentItem;
  std::deque<std::unique_ptr<QMZ_HttpDownItem_File>> m_Queue;

 private:
  enum class Next { Item, End };
  Next DownloadOne(plat::net::Session& session, QMZ_HttpDownItem_File& item, HRESULT* result);
};

}  // namespace QMZ::HttpDown
