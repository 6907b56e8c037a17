/*
 * Turns FFmpeg's negative return codes into the HRESULT, Error and text forms the media code
 * reports, and sets FFmpeg's log level once.
 */
#include "ffmpeg_util.h"
#include <mutex>

namespace plat::media::ff {

void EnsureInit() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

std::string ErrorText(int averror) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(averror, text, sizeof(text));
  return text;
}

HRESULT HResultFrom(int averror) {
  if (averror >= 0) return S_OK;
  // Tested before the errno range below, which would also match it.
  if (averror == AVERROR(ENOMEM)) return E_OUTOFMEMORY;
  if (averror == AVERROR_INVALIDDATA || averror == AVERROR_DECODER_NOT_FOUND ||
      averror == AVERROR_DEMUXER_NOT_FOUND || averror == AVERROR_STREAM_NOT_FOUND ||
      averror == AVERROR_PATCHWELCOME)
    return VFW_E_UNSUPPORTED_STREAM;
  // FFmpeg's system errors are negated errno values.
  if (averror > -4096) return HResultFromErrno(-averror);
  return E_FAIL;
}

Error ErrorFrom(int averror, const std::string& what) {
  DWORD code = ERROR_INVALID_DATA;
  if (averror == AVERROR(ENOMEM)) {
    code = ERROR_NOT_ENOUGH_MEMORY;
  } else if (averror > -4096 && averror < 0) {
    // Codes between -4095 and -1 are errno values, so -2 is passed on as 2. FFmpeg's own tags lie
    // far below that range and keep ERROR_INVALID_DATA.
    code = Win32ErrorFromErrno(-averror);
  }
  return MakeError(code, what + ": " + ErrorText(averror));
}

}  // namespace plat::media::ff
