// The settings' use of the cipher service. The service is not part of this
// build yet: enciphering and deciphering answer "" (an unavailable cipher),
// which leaves a password that an older version enciphered in the registry
// where it is.
#include "QMZ_Library/QMZ_Ini.h"

namespace QMZ::Util {

void QMZ_Ini::EnsureCipherRegistered() {}
void QMZ_Ini::EndCom() {}
std::string QMZ_Ini::EncryptPassword(const std::string&) { return ""; }
std::string QMZ_Ini::DecryptPassword(const std::string&) { return ""; }

}  // namespace QMZ::Util
