// Server-wide state of QMZ_Crypto: the count of live objects and locks that
// DllCanUnloadNow answers from, and the simple cipher's key. Thread-safe.
#pragma once
#include <string>

namespace qmz_crypto {

void LockModule();
void UnlockModule();

// The setting SimpleCipherKey, read once when the library loads: from
// QMZ_Crypto.ini in the configuration folder when that file sets it, else
// from the QMZ_Crypto.ini shipped beside the library. Empty when neither
// sets it (the simple pair then refuses). Never logged.
const std::string& SimpleCipherKey();

}  // namespace qmz_crypto
