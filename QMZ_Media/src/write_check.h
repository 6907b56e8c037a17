// Whether a media file may be rewritten.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "plat/result.h"
#include "plat/types.h"

namespace QMZ::Media {

// 0 when the file exists and may be rewritten. A rewrite replaces the file
// through the folder of the file a link names, so that folder must take a
// new file too. A file or folder without any write permission bit counts as
// write-protected even for a user whom the system would let write it, as
// the read-only attribute does.
inline HRESULT CheckWritable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return plat::HResultFromErrno(errno);
  if ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return plat::HResultFromErrno(errno);
  std::string folder(real);
  std::free(real);
  const size_t slash = folder.rfind('/');
  folder = slash == 0 || slash == std::string::npos ? std::string("/") : folder.substr(0, slash);
  struct stat fs {};
  if (::stat(folder.c_str(), &fs) != 0) return plat::HResultFromErrno(errno);
  if ((fs.st_mode & 0222) == 0 || ::access(folder.c_str(), W_OK | X_OK) != 0)
    return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  return S_OK;
}

// The HRESULT of a failed platform call; never 0.
inline HRESULT ErrorHr(const plat::Error& e) { return e.code ? HRESULT_FROM_WIN32(e.code) : E_FAIL; }

}  // namespace QMZ::Media
