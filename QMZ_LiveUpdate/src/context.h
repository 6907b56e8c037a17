// What the whole live-update process shares: the start mode, the program
// file it runs from, the product's domain, and the probes of the system it
// runs on (replaceable, so decisions can be tested with fake answers).
//
// Threads: set on the user-interface thread before the dialog starts, read
// from any thread afterwards; every field is guarded by one lock.
#pragma once
#include <string>
#include <string_view>

#include "plat/types.h"

namespace QMZ::LiveUpdate {

enum QMZ_LiveUpdateAppMode {
  qmz_liveupdate_appmode_Normal = 0,
  qmz_liveupdate_appmode_First = 1,
  qmz_liveupdate_appmode_Continue = 2,
};

class QMZ_LiveUpdateContext {
 public:
  // The one context, made on first use.
  static QMZ_LiveUpdateContext& Get();
  // Deletes it (at the end of the process, or between tests).
  static void Delete();

  int GetMode() const;
  void SetMode(int mode);
  // The program file this process runs as: its canonical path. Defaults to
  // the running executable.
  std::string GetProgramPath() const;
  void SetProgramPath(std::string path);
  // The folder of the program file (%CURRENTDIR%).
  std::string GetProgramFolder() const;
  // The configuration's Domain, copied when the configuration is read.
  std::string GetDomain() const;
  void SetDomain(std::string domain);

 private:
  QMZ_LiveUpdateContext();

  int m_nMode = qmz_liveupdate_appmode_Normal;
  std::string m_sProgramPath;
  std::string m_sDomain;
};

// The system facts the decisions rest on. The default answers come from the
// version probes; tests install their own. Results as the probes give them.
class QMZ_LiveUpdateProbes {
 public:
  virtual ~QMZ_LiveUpdateProbes() = default;
  virtual long GetOSVersion(DWORD* code);
  virtual long GetCompatibleOSLCID(UINT* lcid);
  virtual long GetFileVersion(const std::string& path, QWORD* version);
  virtual long GetIEVersion(QWORD* version);
  virtual long GetDirectXVersion(DWORD* code);
  virtual long GetWMPVersion(QWORD* version);

  // The probes in use; Install(nullptr) goes back to the real ones. The
  // installed object must outlive its use.
  static QMZ_LiveUpdateProbes& Current();
  static void Install(QMZ_LiveUpdateProbes* probes);
};

}  // namespace QMZ::LiveUpdate
