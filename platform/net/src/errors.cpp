// libcurl's results as WinINet error numbers, and the texts shown with them.
#include <string>

#include "net_internal.h"
#include "plat/thread.h"

namespace plat::net {

// Covers the WinINet numbers that net.h declares. Local ones such as ERROR_FILE_TOO_LARGE have no
// case and take the default, so a new constant needs a line here to get a text.
std::string ErrorText(DWORD code) {
  switch (code) {
    case ERROR_INTERNET_OUT_OF_HANDLES: return "No more connections can be opened.";
    case ERROR_INTERNET_TIMEOUT: return "The server did not answer in time.";
    case ERROR_INTERNET_INTERNAL_ERROR: return "An internal error occurred in the network layer.";
    case ERROR_INTERNET_INVALID_URL: return "The address is not valid.";
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME: return "The address does not start with http:// or https://.";
    case ERROR_INTERNET_NAME_NOT_RESOLVED: return "The server name could not be resolved.";
    case ERROR_INTERNET_OPERATION_CANCELLED: return "The operation was cancelled.";
    case ERROR_INTERNET_CANNOT_CONNECT: return "The connection to the server could not be made.";
    case ERROR_INTERNET_CONNECTION_ABORTED: return "The connection to the server ended before the answer was complete.";
    case ERROR_INTERNET_CONNECTION_RESET: return "The connection to the server was reset.";
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID: return "The server's security certificate has expired or is not yet valid.";
    case ERROR_INTERNET_SEC_CERT_CN_INVALID: return "The server's security certificate was issued for another name.";
    case ERROR_INTERNET_INVALID_CA: return "The server's security certificate is not issued by a trusted authority.";
    case ERROR_HTTP_HEADER_NOT_FOUND: return "The answer lacks an expected header.";
    case ERROR_HTTP_INVALID_SERVER_RESPONSE: return "The server's answer could not be understood.";
    case ERROR_HTTP_REDIRECT_FAILED: return "The server's redirection could not be followed.";
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR: return "A secure connection to the server could not be made.";
    case ERROR_INTERNET_DECODING_FAILED: return "The answer could not be decoded.";
    default: return "";
  }
}

namespace internal {

// A tick count for measuring intervals: only the difference between two readings has a meaning,
// and it is no substitute for the calendar time that cookie expiries use.
std::uint64_t NowMs() { return GetTickCount64(); }

// Many libcurl codes fold into one number, so the original cause survives only in the text that
// CurlError() adds. Meant for failures: CURLE_OK has no case and would come out as an internal
// error.
DWORD WinInetErrorFromCurl(CURLcode code, std::string_view detail) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL: return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_URL_MALFORMAT: return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
    // libcurl returns this when a callback of ours tells it to stop, which is reported as a cancel
    // and not as a fault.
    case CURLE_ABORTED_BY_CALLBACK: return ERROR_INTERNET_OPERATION_CANCELLED;
    // The body ended before its announced length. Keeping this an error stops a short body from
    // passing for a complete one.
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2_STREAM: return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_RANGE_ERROR:
    case CURLE_HTTP_RETURNED_ERROR: return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_TOO_MANY_REDIRECTS: return ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_BAD_CONTENT_ENCODING: return ERROR_INTERNET_DECODING_FAILED;
    case CURLE_OUT_OF_MEMORY: return ERROR_NOT_ENOUGH_MEMORY;
    // The match is case-sensitive and depends on the TLS library's wording. The name test comes
    // first, so a text that mentions both a host name and an expiry counts as a name mismatch.
    // "certificate has expired" gives 12037.
    case CURLE_PEER_FAILED_VERIFICATION:
      // One code for every certificate check; the text tells them apart.
      if (detail.find("subject name") != std::string_view::npos ||
          detail.find("host name") != std::string_view::npos ||
          detail.find("hostname") != std::string_view::npos)
        return ERROR_INTERNET_SEC_CERT_CN_INVALID;
      if (detail.find("expired") != std::string_view::npos ||
          detail.find("not yet valid") != std::string_view::npos)
        return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
      // Also the answer when detail is empty or worded in a way not known here, so an unrecognised
      // certificate failure is still reported as one.
      return ERROR_INTERNET_INVALID_CA;
    // An unreadable CA file lands here, with the handshake failures, and not under
    // ERROR_INTERNET_INVALID_CA: the server's certificate was never judged.
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED: return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    default: return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

// Builds "'address': text (detail)". For example, CURLE_COULDNT_CONNECT with detail "refused\n"
// ends in "could not be made. (refused)" and carries code 12029.
Error CurlError(CURLcode code, std::string_view detail, std::string_view url) {
  const DWORD number = WinInetErrorFromCurl(code, detail);
  std::string message = "'" + std::string(url) + "': " + ErrorText(number);
  // The transfer's own detail is preferred, being more specific; libcurl's generic text for the
  // code stands in when there is none. Trailing line breaks are cut so the message stays on one
  // line in a log.
  std::string extra(detail.empty() ? std::string_view(curl_easy_strerror(code)) : detail);
  while (!extra.empty() && (extra.back() == '\n' || extra.back() == '\r')) extra.pop_back();
  if (!extra.empty()) message += " (" + extra + ")";
  return MakeError(number, std::move(message));
}

}  // namespace internal
}  // namespace plat::net
