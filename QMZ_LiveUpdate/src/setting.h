// The configuration file "qmzupdate.inf" beside the program: the product
// (Title, Domain), the two list locations, the programs to close and start,
// and the decision method. Lines of "key = value", "//" comments.
// Threads: one thread at a time.
#pragma once
#include <string>
#include <string_view>

#include "plat/types.h"

namespace QMZ::LiveUpdate {

constexpr char kConfigFileName[] = "qmzupdate.inf";

class QMZ_LiveUpdateSetting {
 public:
  // 0; E_INVALIDARG when the file does not exist; E_FAIL when it does not
  // open or lacks RequiredConfig or UpdateConfig.
  HRESULT Read(const std::string& path);
  bool IsEmpty() const;
  // The domain's registered target folder: with 0 it is written (with the
  // program folder) only when missing or empty; with 1 always. E_FAIL
  // without a domain.
  HRESULT RegisterFolder(int how) const;

  int m_nMethod = 0;  // 0 absent, 1 REAL, 2 other, 3 REQUIREDONLY, 4 UPDATEONLY
  std::string m_sCompany;
  std::string m_sDomain;
  std::string m_sTitle;
  std::string m_sLogo;
  std::string m_sRequiredConfig;
  std::string m_sUpdateConfig;
  std::string m_sLiveUpdateHome;
  std::string m_sMainProgram;
  std::string m_sAgentProgram;

 private:
  void ReadLine(std::string_view raw);
};

}  // namespace QMZ::LiveUpdate
