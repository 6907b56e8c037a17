/*
 * Translates errno values into Windows error codes and keeps a last error for each thread. The
 * translation only returns its result, so a caller that wants it in GetLastError must pass it to
 * SetLastError.
 */
#include "plat/types.h"

#include <cerrno>

namespace plat {

namespace {
// Separate for each thread, so a failure on one can't overwrite the code another is about to read.
thread_local DWORD t_last_error = 0;
}

DWORD Win32ErrorFromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT: return ERROR_HANDLE_DISK_FULL;
    // This table never gives ERROR_FILE_EXISTS; a function that reports that code must choose it
    // itself.
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return 206;  // ERROR_FILENAME_EXCED_RANGE
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case EILSEQ: return ERROR_NO_UNICODE_TRANSLATION;
    case ENOTEMPTY: return 145;     // ERROR_DIR_NOT_EMPTY
    case EBUSY: return 170;         // ERROR_BUSY
    case EIO: return 1117;          // ERROR_IO_DEVICE
    default: return 31;             // ERROR_GEN_FAILURE
  }
}

HRESULT HResultFromErrno(int err) { return HRESULT_FROM_WIN32(Win32ErrorFromErrno(err)); }

DWORD GetLastError() { return t_last_error; }
void SetLastError(DWORD code) { t_last_error = code; }

}  // namespace plat
