/*
 * Keeps a few last-used values and test settings in an INI file in the data folder. ExchangeAll
 * lists the keys once and serves both directions: the constructor runs it with m_bSave at 0 to
 * read, and Save runs it with 1 to write, then flushes to disk. A new key therefore needs only one
 * more line there.
 */
#include <cstring>

#include "QMZ_UserLastInfo.h"
#include "plat/debug.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/version_stamp.h"

namespace QMZ::Main {

QMZ_IniImpl_File::~QMZ_IniImpl_File() = default;

void QMZ_IniImpl_File::OpenKey(const char* name) {
  std::string file = name && *name ? name : plat::FileName(plat::RunningProgramPath()) + ".ini";
  m_sKeyPath = file;
  m_sPath = plat::Join(plat::DataFolder(), file);
  if (auto loaded = m_File.Load(m_sPath); !loaded)
    plat::LogF(plat::LogLevel::Warn, "lastinfo", "%s: not read (%s); defaults are used", m_sPath.c_str(),
               loaded.error().message.c_str());
}

void QMZ_IniImpl_File::OpenSection(const char* section) {
  m_sSectionPath = std::string(section ? section : "").substr(0, 260);
}

void QMZ_IniImpl_File::ExchangeValue(const char* name, const char* def) {
  if (m_bSave) {
    m_File.Set(m_sSectionPath, name, m_sValue);
    m_bPending = true;
    return;
  }
  std::string value;
  if (!m_File.Get(m_sSectionPath, name, &value)) {
    // A missing key marks the object dirty, so the destructor writes the file back with the
    // defaults filled in.
    m_bDirty = 1;
    value = def ? def : "";
  }
  if (value.size() > kReadBuffer - 1) value.resize(kReadBuffer - 1);
  m_sValue = value;
}

void QMZ_IniImpl_File::Flush() {
  if (!m_bPending) return;
  m_bPending = false;
  if (auto saved = m_File.Save(m_sPath); !saved)
    plat::LogF(plat::LogLevel::Warn, "lastinfo", "%s: not written (%s)", m_sPath.c_str(), saved.error().message.c_str());
}

QMZ_UserLastInfo::QMZ_UserLastInfo(const char* name) {
  OpenKey(name);
  m_bSave = 0;
  ExchangeAll();
}

QMZ_UserLastInfo::~QMZ_UserLastInfo() {
  if (m_bDirty) Save();
}

void QMZ_UserLastInfo::Save() {
  m_bSave = 1;
  ExchangeAll();
  m_bDirty = 0;
  Flush();
  // Back to reading mode, so that a later exchange doesn't overwrite stored values.
  m_bSave = 0;
}

void QMZ_UserLastInfo::ExchangeAll() {
  OpenSection("LASTINFO");
  ExchangeString("CMD", sCMD, "");
  ExchangeString("TREENODE", sTREENODE, "");
  ExchangeIntRange("PLAYINDEX", nPLAYINDEX, -1, -1, 9999);
  OpenSection("TESTMODE");
  ExchangeInt("MODE", nMODE, 0);
  ExchangeInt("ENG", nENG, 1);
  ExchangeInt("LANGID", nLANGID, 1042);
}

}  // namespace QMZ::Main
