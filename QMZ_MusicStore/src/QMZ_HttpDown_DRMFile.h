// The protected-file downloader of the download panel: each purchased file
// is fetched afresh into the private temporary folder "QMZ_Temp", under its
// target's file name in lower case and cleaned; the owner gets the final
// path (target folder + that name) in the handler of 14030, may change it
// (an empty one skips the file), moves the file in the handler of 14031 and
// may hold the worker there with PauseQueue() until ResumeQueue().
//
// Reports: 14025; per file 14030 (answer E_FAIL: the file did not go well),
// 14029 per block of 10,240 bytes, 14031 (lParam 1; answer E_FAIL as for
// 14030); at the end 14026 with lParam 1 when the last file went well, else
// 0. A failure that ends the job ends it with 14028; a file that is skipped
// (no Content-Length, a name that cannot be a file name, a local file that
// cannot be written) sends 14028 and clears the last-file flag. HTTP error
// statuses are shown in the suite's box with caption string 9207.
#pragma once
#include <memory>
#include <string>
#include "QMZ_HttpDown/QMZ_HttpDown_File.h"
#include "QMZ_StoreUtil.h"

namespace QMZ::HttpDown {

class QMZ_HttpDownItem_DRMFile : public QMZ_HttpDownItem_File {
 public:
  QMZ_HttpDownItem_DRMFile() = default;
  QMZ_HttpDownItem_DRMFile(std::string url, std::string target, DWORD size);
  HRESULT Clear() override {
    QMZ_HttpDownItem_File::Clear();
    m_sTempPath.clear();
    return 0;
  }
  virtual std::string GetTempPath() const { return m_sTempPath; }
  // TempFolder()/QMZ_Temp, kept for the process once known.
  virtual std::string GetTempFolder() const;
  // Temporary folder + the target's file name in lower case, cleaned; "" when
  // that name is not a file name. 0.
  virtual HRESULT BuildTempPath();
  std::unique_ptr<QMZ_HttpDownItem_File> Clone() const override {
    return std::make_unique<QMZ_HttpDownItem_DRMFile>(*this);
  }

 private:
  std::string m_sTempPath;
};

// The file name of a path (after its last '/' or '\'), lower-cased.
std::string LowerFileNameOfPath(std::string_view path);

class QMZ_HttpDown_DRMFile : public QMZ_HttpDown_File {
 public:
  QMZ_HttpDown_DRMFile() = default;
  ~QMZ_HttpDown_DRMFile() override;

  HRESULT Run() override;
  // The final path, where the owner will put the current file.
  HRESULT SetCurrentTargetPath(const char* path) override { return SetFinalPath(path); }
  std::string GetCurrentTargetPath() const override { return GetFinalPath(); }
  HRESULT SetFinalPath(const char* path);
  std::string GetFinalPath() const { return m_sFinalPath; }
  std::string GetFileSizeText() const override;  // "%s/%s MB"
  std::string GetCurrentNoText() const;
  std::string GetCurrentTempPath() const { return m_sCurrentTempPath; }

  static constexpr DWORD kBlock = 10240;
  // The language library's caption of the error boxes.
  static constexpr UINT kCaptionString = 9207;

 protected:
  std::unique_ptr<QMZ_HttpDownItem_File> MakeItem(const char* url, const char* target, DWORD size,
                                                  const char*) override;

 private:
  enum class Next { Item, End };
  Next DownloadOne(plat::net::Session& session, QMZ_HttpDownItem_DRMFile& item, int* last_ok, HRESULT* result);

  std::string m_sFinalPath;
  std::string m_sCurrentTempPath;
  QMZ::Util::QMZ_Log m_Log;
};

}  // namespace QMZ::HttpDown
