// One installable file of an update list, and the lists themselves.
//
// An item is read from a block of "key = value" lines (see parser.h). On
// this platform an item is refused (never selected, downloaded or
// installed) when its file name is not one plain name, its target folder
// uses a folder macro other than %TARGETDIR%, %SUPPORTDIR% and %CURRENTDIR%
// or lies outside the install tree (or inside the update folder, where its
// download would land on it), it lacks a 64-digit Sha256 or a non-zero
// RealFileSize, its source is not an http:// or https:// address, or it is
// a script to execute. Refusal() says why.
//
// Items are values; copied freely. Threads: one thread at a time per item;
// the process-wide OS code and language id are atomics.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "plat/types.h"
#include "version_record.h"

namespace QMZ::LiveUpdate {

enum QMZ_LiveUpdateListType {
  qmz_liveupdate_list_Required = 0,
  qmz_liveupdate_list_Update = 1,
  qmz_liveupdate_list_Setup = 2,
};

enum QMZ_LiveUpdateSetupOption {
  qmz_liveupdate_setup_Copy = 0,
  qmz_liveupdate_setup_CopyNotExist = 1,
  qmz_liveupdate_setup_Execute = 2,
  qmz_liveupdate_setup_Regist = 3,
  qmz_liveupdate_setup_ShellExecute = 4,
};

class QMZ_LiveUpdateItem {
 public:
  // Refreshes the process-wide OS code and language id from the probes.
  QMZ_LiveUpdateItem();

  // Reads a block of lines. E_INVALIDARG for an empty block.
  HRESULT Read(const std::vector<std::string>& block);
  // One line: a section header or one of the item keys; other lines ignored.
  HRESULT ReadLine(std::string_view line);
  // True when nothing but the names was read.
  bool IsEmpty() const;

  // The installed version of the item's component (see the decision rules).
  HRESULT ReadCurrentVersion(int list_type);
  bool IsNeedToUpdate(int list_type, int method, std::string_view domain) const;
  bool IsSupported() const;
  // IsNeedToUpdate, and the running OS code (service pack included) is one
  // of the restart OS codes.
  bool NeedsReboot(int list_type, int method, std::string_view domain) const;

  std::string GetTargetPath() const;    // target folder + "/" + file name
  // %SUPPORTDIR% + the target folder's path below the install tree + "/" +
  // file name.
  std::string GetDownloadPath() const;
  std::string GetExtension() const;     // after the last "." (the whole name without one)

  // "" when the item may be installed; else why it is refused.
  const std::string& Refusal() const { return m_sRefusal; }
  bool IsRefused() const { return !m_sRefusal.empty(); }

  // The process-wide facts every item compares with.
  static DWORD CurrentOS();
  static UINT CurrentLCID();

  std::string m_sSection;
  std::string m_sName;
  int m_nModuleIndex = 0;
  std::vector<DWORD> m_OS;
  std::vector<DWORD> m_Language;
  std::string m_sRealFileName;
  QWORD m_nRealFileSize = 0;
  QWORD m_nRequiredSpace = 0;
  QMZ_LiveUpdateVersion m_RealFileVersion;
  QMZ_LiveUpdateVersion m_CompatibleFileVersion;
  QMZ_LiveUpdateVersion m_CurrentVersion;
  std::string m_sSourceLocation;
  std::string m_sTargetFolder;  // resolved
  int m_nSetupOption = qmz_liveupdate_setup_Copy;
  std::vector<DWORD> m_NeedToRebootOS;
  std::vector<std::string> m_SupportDomain;
  std::string m_sDependency;
  std::string m_sSha256;  // 64 hex digits, lower case

 private:
  // Resolves the target folder as written (backslashes or slashes) and
  // checks it; sets the refusal when it is not acceptable.
  void ResolveTargetFolder(std::string_view written);
  void CheckAcceptable();
  bool OsAndLanguageMatch() const;
  bool VersionTest() const;

  std::string m_sRefusal;
};

class QMZ_LiveUpdateList {
 public:
  explicit QMZ_LiveUpdateList(int type = qmz_liveupdate_list_Required) : m_nType(type) { m_Items.reserve(100); }

  int GetType() const { return m_nType; }
  void SetType(int type) { m_nType = type; }
  std::vector<QMZ_LiveUpdateItem>& Items() { return m_Items; }
  const std::vector<QMZ_LiveUpdateItem>& Items() const { return m_Items; }
  void Clear() {
    m_Items.clear();
    m_Items.reserve(100);
    m_nVersion = 0;
    m_sDate.clear();
  }
  void Add(const QMZ_LiveUpdateItem& item) { m_Items.push_back(item); }

  // 0, or E_FAIL when any item failed (every item is still read).
  HRESULT ReadCurrentVersion();
  bool IsNeedToUpdate(int method, std::string_view domain) const;

  // The GENERAL block's VERSION (0 when absent) and DATE.
  QWORD m_nVersion = 0;
  std::string m_sDate;

 private:
  int m_nType;
  std::vector<QMZ_LiveUpdateItem> m_Items;
};

}  // namespace QMZ::LiveUpdate
