// Queue items of the download engine: value objects copied into queues and
// into the current item.
#pragma once
#include <memory>
#include <string>
#include "plat/types.h"

namespace QMZ::HttpDown {

class QMZ_HttpDownItem {
 public:
  QMZ_HttpDownItem() = default;
  explicit QMZ_HttpDownItem(std::string url) : m_sURL(std::move(url)) {}
  QMZ_HttpDownItem(const QMZ_HttpDownItem&) = default;
  QMZ_HttpDownItem& operator=(const QMZ_HttpDownItem&) = default;
  virtual ~QMZ_HttpDownItem() = default;

  virtual std::string GetURL() const { return m_sURL; }
  // Empties every field; 0.
  virtual HRESULT Clear() {
    m_sURL.clear();
    return 0;
  }
  void SetURL(std::string url) { m_sURL = std::move(url); }

 protected:
  std::string m_sURL;
};

// A file to fetch: address, target path, expected size (bytes; 0 when
// unknown) and, optionally, the SHA-256 the whole file must have.
class QMZ_HttpDownItem_File : public QMZ_HttpDownItem {
 public:
  QMZ_HttpDownItem_File() = default;
  QMZ_HttpDownItem_File(std::string url, std::string target, DWORD size, std::string sha256 = {})
      : QMZ_HttpDownItem(std::move(url)), m_sTargetPath(std::move(target)), m_nSize(size), m_sSha256(std::move(sha256)) {}
  QMZ_HttpDownItem_File(const QMZ_HttpDownItem_File&) = default;
  QMZ_HttpDownItem_File& operator=(const QMZ_HttpDownItem_File&) = default;

  HRESULT Clear() override {
    QMZ_HttpDownItem::Clear();
    m_sTargetPath.clear();
    m_nSize = 0;
    m_sSha256.clear();
    return 0;
  }
  virtual std::string GetTargetPath() const { return m_sTargetPath; }
  // null: E_FAIL; else stores it, 0.
  virtual HRESULT SetTargetPath(const char* path) {
    if (!path) return E_FAIL;
    m_sTargetPath = path;
    return 0;
  }
  virtual DWORD GetSize() const { return m_nSize; }
  // 0: E_INVALIDARG; else stores it, 0.
  virtual HRESULT SetSize(DWORD size) {
    if (size == 0) return E_INVALIDARG;
    m_nSize = size;
    return 0;
  }
  const std::string& GetSha256() const { return m_sSha256; }
  virtual std::unique_ptr<QMZ_HttpDownItem_File> Clone() const {
    return std::make_unique<QMZ_HttpDownItem_File>(*this);
  }

 protected:
  std::string m_sTargetPath;
  DWORD m_nSize = 0;
  std::string m_sSha256;
};

}  // namespace QMZ::HttpDown
