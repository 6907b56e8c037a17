// Whether a media file may be rewritten.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "plat/result.h"
#include "plat/types.h"

namespace QMZ::Media {

// 0 when the file exists and may be written. A file without any write
// permission bit counts as write-protected even for a user whom the system
// would let write it, as the read-only attribute does.
inline HRESULT CheckWritable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return plat::HResultFromErrno(errno);
  if ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  return S_OK;
}

// The HRESULT of a failed platform call; never 0.
inline HRESULT ErrorHr(const plat::Error& e) { return e.code ? HRESULT_FROM_WIN32(e.code) : E_FAIL; }

}  // namespace QMZ::Media
