/*
 * Reads the blocks of an update list into items, decides whether each may be installed and whether
 * the machine needs it. Read fills the fields, resolves the target folder and runs
 * CheckAcceptable; a refusal from either step makes IsNeedToUpdate answer false.
 * ReadCurrentVersion has to run before IsNeedToUpdate, whose version test compares what it stored.
 * The current OS and language are shared by all items.
 */
#include "item.h"

#include <algorithm>
#include <atomic>

#include "context.h"
#include "folders.h"
#include "parser.h"
#include "paths.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/path.h"
#include "plat/text.h"

namespace QMZ::LiveUpdate {

namespace {

std::atomic<DWORD> s_nCurrentOS{0};
std::atomic<UINT> s_nCurrentLCID{1033};

bool Contains(const std::vector<DWORD>& v, DWORD x) { return std::find(v.begin(), v.end(), x) != v.end(); }

bool IsSha256Hex(std::string_view s) {
  if (s.size() != 64) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return plat::HexDigitValue(c) >= 0; });
}

bool IsWebAddress(std::string_view s) {
  const std::string lower = plat::ToLowerAscii(s.substr(0, 8));
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

}  // namespace

// Each new item refreshes the shared OS and language values, which are atomic so that items may be
// built on different threads. A failed probe keeps the last known value, at first 0 and 1033.
QMZ_LiveUpdateItem::QMZ_LiveUpdateItem() {
  QMZ_LiveUpdateProbes& probes = QMZ_LiveUpdateProbes::Current();
  DWORD os = 0;
  if (SUCCEEDED(probes.GetOSVersion(&os))) s_nCurrentOS = os;
  UINT lcid = 1033;
  if (SUCCEEDED(probes.GetCompatibleOSLCID(&lcid))) s_nCurrentLCID = lcid;
}

DWORD QMZ_LiveUpdateItem::CurrentOS() { return s_nCurrentOS; }
UINT QMZ_LiveUpdateItem::CurrentLCID() { return s_nCurrentLCID; }

// Tries one key after another until a reader accepts the line. The empty branches belong to
// readers that write straight into the member. A line no reader accepts is skipped and still gives
// S_OK, so unknown keys do no harm to the rest of the block.
HRESULT QMZ_LiveUpdateItem::ReadLine(std::string_view raw) {
  using P = QMZ_LiveUpdateParser;
  const std::string line = P::StripComment(raw);
  if (line.empty()) return S_OK;
  // The first ']' must also be the last character: "[a]" is a section, "[a]b]" is not.
  if (line.size() >= 2 && line.front() == '[' && line.find(']') == line.size() - 1) {
    m_sSection = P::TrimBlanks(std::string_view(line).substr(1, line.size() - 2));
    return S_OK;
  }
  QWORD n = 0;
  std::string text;
  if (P::ReadValue(line, "Name", &text) == S_OK) {
    m_sName = text;
  } else if (P::ReadNumberList(line, "OS", &m_OS) == S_OK) {
  } else if (P::ReadInteger(line, "ModuleIndex", &n) == S_OK) {
    m_nModuleIndex = static_cast<int>(n);
  } else if (P::ReadNumberList(line, "Language", &m_Language) == S_OK) {
  } else if (P::ReadValue(line, "RealFileName", &text) == S_OK) {
    m_sRealFileName = text;
  } else if (P::ReadInteger(line, "RealFileSize", &n) == S_OK) {
    m_nRealFileSize = n;
  } else if (P::ReadInteger(line, "RequiredSpace", &n) == S_OK) {
    m_nRequiredSpace = n;
  } else if (P::ReadVersionRecord(line, "RealFileVersion", &m_RealFileVersion) == S_OK) {
  } else if (P::ReadVersionRecord(line, "CompatibleFileVersion", &m_CompatibleFileVersion) == S_OK) {
  } else if (P::ReadValue(line, "SourceLocation", &text) == S_OK) {
    m_sSourceLocation = text;
  } else if (P::ReadValue(line, "TargetFolder", &text) == S_OK) {
    m_sTargetFolder = text;
  } else if (P::ReadSetupOption(line, "SetupOption", &m_nSetupOption) == S_OK) {
  } else if (P::ReadTextList(line, "SupportDomain", &m_SupportDomain) == S_OK) {
  } else if (P::ReadNumberList(line, "NeedToRebootOS", &m_NeedToRebootOS) == S_OK) {
  } else if (P::ReadValue(line, "Dependency", &text) == S_OK) {
    m_sDependency = text;
  } else if (P::ReadValue(line, "Sha256", &text) == S_OK) {
    m_sSha256 = plat::ToLowerAscii(text);
  }
  return S_OK;
}

// Only an empty block is an error. A refused item also returns S_OK and stays readable, with its
// reason in m_sRefusal.
HRESULT QMZ_LiveUpdateItem::Read(const std::vector<std::string>& block) {
  if (block.empty()) return E_INVALIDARG;
  for (const std::string& line : block) ReadLine(line);
  ResolveTargetFolder(m_sTargetFolder);
  m_sDependency = QMZ_LiveUpdateParser::TrimSpaces(m_sDependency);
  m_sRealFileName = QMZ_LiveUpdateParser::TrimSpaces(m_sRealFileName);
  m_sSection = QMZ_LiveUpdateParser::TrimSpaces(m_sSection);
  // A block that set none of the fields IsEmpty looks at is not judged, so it causes no warning.
  if (!IsEmpty()) {
    CheckAcceptable();
    if (IsRefused())
      plat::LogF(plat::LogLevel::Warn, "liveupdate", "update item '%s' is refused: %s", m_sName.c_str(),
                 m_sRefusal.c_str());
  }
  return S_OK;
}

void QMZ_LiveUpdateItem::ResolveTargetFolder(std::string_view written) {
  std::string text(written);
  std::replace(text.begin(), text.end(), '/', '\\');
  std::vector<std::string> parts;
  std::size_t pos = 0;
  // Splits at backslashes and drops empty parts: "%TARGETDIR%/bin//x" gives "%TARGETDIR%", "bin"
  // and "x", which becomes /opt/app/bin/x when the tree is /opt/app.
  while (pos <= text.size()) {
    std::size_t end = text.find('\\', pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) parts.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  m_sTargetFolder.clear();
  // No refusal is set here; CheckAcceptable reports the empty folder.
  if (parts.empty()) return;
  const std::string& first = parts.front();
  if (!(first.size() >= 3 && first.front() == '%' && first.back() == '%')) {
    m_sRefusal = "TargetFolder '" + std::string(written) + "' does not begin with %TARGETDIR%, %SUPPORTDIR% or %CURRENTDIR%";
    return;
  }
  // An unknown macro gives kind -1, for which Get returns "", so it is refused in the same way as
  // a known macro without a folder.
  const int kind = QMZ_LiveUpdateFolder::KindOfMacro(first);
  const std::string base = QMZ_LiveUpdateFolder::Get(kind);
  if (base.empty()) {
    m_sRefusal = "TargetFolder '" + std::string(written) + "' names a folder (" + first + ") this platform does not have";
    return;
  }
  std::string folder = base;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    // Refused rather than resolved, so that the joined path cannot step back above the macro's
    // folder.
    if (parts[i] == "." || parts[i] == "..") {
      m_sRefusal = "TargetFolder '" + std::string(written) + "' climbs out with \"" + parts[i] + "\"";
      return;
    }
    folder = plat::Join(folder, parts[i]);
  }
  m_sTargetFolder = folder;
}

// The first test that fails gives the reason, and one set by ResolveTargetFolder is kept. The
// folder and file name are tested early because the last branch builds the target path from them.
void QMZ_LiveUpdateItem::CheckAcceptable() {
  if (IsRefused()) return;
  if (m_sTargetFolder.empty()) {
    m_sRefusal = "no TargetFolder";
  } else if (!IsPlainFileName(m_sRealFileName)) {
    m_sRefusal = "RealFileName '" + m_sRealFileName + "' is not one plain file name";
  } else if (!IsSha256Hex(m_sSha256)) {
    m_sRefusal = "no Sha256 of 64 hexadecimal digits";
  } else if (m_nRealFileSize == 0 || m_nRealFileSize > 0xFFFFFFFFull) {
    m_sRefusal = "RealFileSize must be between 1 byte and 4 GiB";
  } else if (!IsWebAddress(m_sSourceLocation)) {
    m_sRefusal = "SourceLocation '" + m_sSourceLocation + "' is not an http:// or https:// address";
  } else if (m_nSetupOption == qmz_liveupdate_setup_Execute &&
             (plat::EqualsNoCaseAscii(GetExtension(), "js") || plat::EqualsNoCaseAscii(GetExtension(), "vbs"))) {
    m_sRefusal = "script items (" + GetExtension() + ") are not supported on this platform";
  } else {
    const std::string tree = QMZ_LiveUpdateFolder::Get(QMZ_LiveUpdateFolder::kTargetDir);
    const std::string update = QMZ_LiveUpdateFolder::Get(QMZ_LiveUpdateFolder::kSupportDir);
    const std::string target = GetTargetPath();
    // Both tests are needed because the update folder can lie within the install tree, as it does
    // when both start from the program's folder.
    if (!IsInsideFolder(tree, target)) {
      m_sRefusal = "its target '" + target + "' lies outside the install tree '" + tree + "'";
    } else if (IsInsideFolder(update, target)) {
      m_sRefusal = "its target '" + target + "' lies inside the update folder '" + update + "'";
    }
  }
}

// Name, section, setup option and hash are left out, so a block holding only those counts as
// empty.
bool QMZ_LiveUpdateItem::IsEmpty() const {
  return m_OS.empty() && m_Language.empty() && m_NeedToRebootOS.empty() && m_SupportDomain.empty() &&
         m_RealFileVersion.IsEmpty() && m_CompatibleFileVersion.IsEmpty() && m_CurrentVersion.IsEmpty() &&
         m_nModuleIndex == 0 && m_sRealFileName.empty() && m_nRealFileSize == 0 && m_nRequiredSpace == 0 &&
         m_sSourceLocation.empty() && m_sTargetFolder.empty() && m_sDependency.empty();
}

bool QMZ_LiveUpdateItem::OsAndLanguageMatch() const {
  // The low four bits of the current OS are dropped before the search: 0x105 is looked up as
  // 0x100. An empty OS or language list matches nothing.
  return Contains(m_OS, s_nCurrentOS & ~0xFu) && Contains(m_Language, s_nCurrentLCID);
}

HRESULT QMZ_LiveUpdateItem::ReadCurrentVersion(int list_type) {
  if (!OsAndLanguageMatch()) return E_FAIL;
  QMZ_LiveUpdateProbes& probes = QMZ_LiveUpdateProbes::Current();
  if (list_type == qmz_liveupdate_list_Update) {
    const std::string target = GetTargetPath();
    // A file that is not installed is no error: the call succeeds without reading a version.
    if (m_sTargetFolder.empty() || !plat::FileExists(target)) return S_OK;
    m_CurrentVersion.type = QMZ_LiveUpdateVersion::Version;
    return probes.GetFileVersion(target, &m_CurrentVersion.version);
  }
  m_CurrentVersion.type = QMZ_LiveUpdateVersion::Version;
  switch (m_nModuleIndex) {
    case 1:
      return probes.GetIEVersion(&m_CurrentVersion.version);
    case 2:
      // This probe delivers a plain number, so the type is switched to tell Compare which field
      // holds the value.
      m_CurrentVersion.type = QMZ_LiveUpdateVersion::UInt32;
      return probes.GetDirectXVersion(&m_CurrentVersion.value);
    case 3:
      return probes.GetWMPVersion(&m_CurrentVersion.version);
    default: {
      const std::string target = GetTargetPath();
      if (m_sTargetFolder.empty() || !plat::FileExists(target)) return S_OK;
      return probes.GetFileVersion(target, &m_CurrentVersion.version);
    }
  }
}

// CopyNotExist asks only whether the file is missing. Otherwise the installed version must be
// below CompatibleFileVersion, not RealFileVersion; an equal one needs no update.
bool QMZ_LiveUpdateItem::VersionTest() const {
  if (m_nSetupOption == qmz_liveupdate_setup_CopyNotExist) return !plat::FileExists(GetTargetPath());
  return QMZ_LiveUpdateVersion::Compare(m_CurrentVersion, m_CompatibleFileVersion) < 0;
}

bool QMZ_LiveUpdateItem::IsNeedToUpdate(int list_type, int method, std::string_view domain) const {
  if (IsRefused()) return false;
  if (!OsAndLanguageMatch()) return false;
  // The domain must match exactly, letter case included, and an item that lists no domains is not
  // needed anywhere.
  if (std::find(m_SupportDomain.begin(), m_SupportDomain.end(), domain) == m_SupportDomain.end()) return false;
  const bool required = list_type == qmz_liveupdate_list_Required;
  // Method 1 tests versions in both lists, 3 only in the required list and 4 only in the other.
  // Where no test applies, the item is taken whatever is installed.
  switch (method) {
    case 1:
      return VersionTest();
    case 3:
      return required ? VersionTest() : true;
    case 4:
      return required ? true : VersionTest();
    default:
      return true;
  }
}

bool QMZ_LiveUpdateItem::IsSupported() const { return OsAndLanguageMatch() && m_sDependency.empty(); }

bool QMZ_LiveUpdateItem::NeedsReboot(int list_type, int method, std::string_view domain) const {
  // Uses the full OS value, including the low four bits that OsAndLanguageMatch drops.
  return IsNeedToUpdate(list_type, method, domain) && Contains(m_NeedToRebootOS, s_nCurrentOS);
}

std::string QMZ_LiveUpdateItem::GetTargetPath() const { return plat::Join(m_sTargetFolder, m_sRealFileName); }

std::string QMZ_LiveUpdateItem::GetDownloadPath() const {
  // The update folder mirrors the install tree, so that files of the same
  // name in different folders never meet, and a handed-over copy finds
  // what it loads from its folder where it expects it.
  std::string folder = QMZ_LiveUpdateFolder::Get(QMZ_LiveUpdateFolder::kSupportDir);
  const std::string tree = CanonicalPath(QMZ_LiveUpdateFolder::Get(QMZ_LiveUpdateFolder::kTargetDir));
  const std::string target = CanonicalPath(m_sTargetFolder);
  // The character after the prefix must be a slash, so that /opt/app2 is not taken for part of
  // /opt/app. With tree /opt/app and update folder /opt/app/update, a target folder /opt/app/bin
  // downloads to /opt/app/update/bin. A target in the tree's top folder goes straight into the
  // update folder.
  if (!tree.empty() && target.size() > tree.size() && target.compare(0, tree.size(), tree) == 0 &&
      (tree == "/" || target[tree.size()] == '/'))
    folder = plat::Join(folder, target.substr(tree == "/" ? 1 : tree.size() + 1));
  return plat::Join(folder, m_sRealFileName);
}

std::string QMZ_LiveUpdateItem::GetExtension() const {
  const std::size_t dot = m_sRealFileName.rfind('.');
  // A name without a dot is returned whole, so a file called "js" counts as a script; "a.tar.gz"
  // gives "gz".
  return dot == std::string::npos ? m_sRealFileName : m_sRealFileName.substr(dot + 1);
}

// Goes on after a failure so that every item gets its turn. Items for another OS or language fail
// as well, so E_FAIL does not mean that nothing was read.
HRESULT QMZ_LiveUpdateList::ReadCurrentVersion() {
  HRESULT result = S_OK;
  for (QMZ_LiveUpdateItem& item : m_Items)
    if (FAILED(item.ReadCurrentVersion(m_nType))) result = E_FAIL;
  return result;
}

// An item with a dependency is not supported, so it cannot trigger an update by itself.
bool QMZ_LiveUpdateList::IsNeedToUpdate(int method, std::string_view domain) const {
  for (const QMZ_LiveUpdateItem& item : m_Items)
    if (item.IsNeedToUpdate(m_nType, method, domain) && item.IsSupported()) return true;
  return false;
}

}  // namespace QMZ::LiveUpdate
