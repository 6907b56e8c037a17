/*
 * Loads the configuration text into the setting's fields and records the program folder under the
 * domain's registry key. Read cuts the text into lines and gives each to ReadLine, which sets at
 * most one field, so a repeated key keeps its last value. RegisterFolder needs the domain, so Read
 * calls it after the last line.
 */
#include "setting.h"

#include "QMZ_Version/QMZ_Version.h"
#include "context.h"
#include "folders.h"
#include "parser.h"
#include "plat/file.h"
#include "plat/text.h"

namespace QMZ::LiveUpdate {

namespace {
// The longest line the file format has; longer ones are read in pieces.
constexpr std::size_t kMaxLine = 259;
}  // namespace

void QMZ_LiveUpdateSetting::ReadLine(std::string_view raw) {
  using P = QMZ_LiveUpdateParser;
  const std::string line = P::StripComment(raw);
  if (line.empty()) return;
  std::string v;
  // ReadValue fails for a line with another key, so the chain tries one key after the other; a
  // line that fits none is ignored.
  if (P::ReadValue(line, "Method", &v) == S_OK) {
    if (plat::EqualsNoCaseAscii(v, "REAL")) {
      m_nMethod = 1;
    } else if (plat::EqualsNoCaseAscii(v, "REQUIREDONLY")) {
      m_nMethod = 3;
    } else if (plat::EqualsNoCaseAscii(v, "UPDATEONLY")) {
      m_nMethod = 4;
    } else {
      // An unknown method word gives 2, so 0 remains only when no usable Method line was read.
      m_nMethod = 2;
    }
  } else if (P::ReadValue(line, "Company", &v) == S_OK) {
    m_sCompany = v;
  } else if (P::ReadValue(line, "Domain", &v) == S_OK) {
    m_sDomain = v;
  } else if (P::ReadValue(line, "Title", &v) == S_OK) {
    m_sTitle = v;
  } else if (P::ReadValue(line, "Logo", &v) == S_OK) {
    m_sLogo = v;
  } else if (P::ReadValue(line, "LiveUpdateHome", &v) == S_OK) {
    m_sLiveUpdateHome = v;
  } else if (P::ReadValue(line, "RequiredConfig", &v) == S_OK) {
    m_sRequiredConfig = v;
  } else if (P::ReadValue(line, "UpdateConfig", &v) == S_OK) {
    m_sUpdateConfig = v;
  } else if (P::ReadValue(line, "MainProgram", &v) == S_OK) {
    m_sMainProgram = v;
  } else if (P::ReadValue(line, "AgentProgram", &v) == S_OK) {
    m_sAgentProgram = v;
  }
}

HRESULT QMZ_LiveUpdateSetting::Read(const std::string& path) {
  if (!plat::FileExists(path)) return E_INVALIDARG;
  auto text = plat::ReadFile(path);
  if (!text) return E_FAIL;
  std::size_t pos = 0;
  const std::string& t = *text;
  while (pos < t.size()) {
    std::size_t end = t.find('\n', pos);
    // A last line without a newline runs to the end of the text; pos then passes the size and the
    // loop ends.
    if (end == std::string::npos) end = t.size();
    std::string_view line(t.data() + pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Each piece is parsed as a line of its own: 600 characters give pieces of 259, 259 and 82,
    // while exactly 259 stay whole.
    while (line.size() > kMaxLine) {
      ReadLine(line.substr(0, kMaxLine));
      line.remove_prefix(kMaxLine);
    }
    ReadLine(line);
  }
  // The result is not used: a registration that fails, or a missing domain, does not make Read
  // fail.
  RegisterFolder(0);
  if (m_sRequiredConfig.empty() || m_sUpdateConfig.empty()) return E_FAIL;
  while (!m_sLiveUpdateHome.empty() && m_sLiveUpdateHome.back() == '/') m_sLiveUpdateHome.pop_back();
  return S_OK;
}

bool QMZ_LiveUpdateSetting::IsEmpty() const {
  return m_nMethod == 0 && m_sCompany.empty() && m_sDomain.empty() && m_sTitle.empty() && m_sLogo.empty() &&
         m_sLiveUpdateHome.empty() && m_sRequiredConfig.empty() && m_sUpdateConfig.empty();
}

HRESULT QMZ_LiveUpdateSetting::RegisterFolder(int how) const {
  if (m_sDomain.empty()) return E_FAIL;
  using QMZ::Version::QMZ_Version;
  const std::string key = GeneralKey(m_sDomain);
  const std::string folder = QMZ_LiveUpdateContext::Get().GetProgramFolder();
  if (how == 0) {
    char buf[4096];
    // The default "" makes a missing value look like an empty one, and both go on to the write; a
    // folder already registered is kept.
    if (QMZ_Version::SHRegReadString(HKEY_LOCAL_MACHINE, key.c_str(), "Folder", "", buf, sizeof buf) >= 0 &&
        buf[0] != '\0')
      return S_OK;
  }
  return QMZ_Version::SHRegWriteString(HKEY_LOCAL_MACHINE, key.c_str(), "Folder", folder.c_str());
}

}  // namespace QMZ::LiveUpdate
