// What the pieces of the HTTP layer share: libcurl's one-time set-up, the
// process's share object (cookies, DNS and TLS sessions), and the mapping of
// libcurl's errors to WinINet numbers.
#pragma once
#include <curl/curl.h>

#include <string>
#include <string_view>

#include "plat/net.h"

namespace plat::net::internal {

// Initialises libcurl and the share object once per process, and reads the
// persistent cookies. Thread-safe.
void GlobalInit();
// The share object every easy handle uses (after GlobalInit).
CURLSH* Share();
// Writes the cookie file again; called when an answer set a cookie.
void PersistCookies();

// The WinINet number for a libcurl result, looking at the error text where
// one libcurl code covers several WinINet ones (certificate problems).
DWORD WinInetErrorFromCurl(CURLcode code, std::string_view detail);
// An Error for a failed transfer of url: the WinINet number, its text, and
// libcurl's own detail.
Error CurlError(CURLcode code, std::string_view detail, std::string_view url);

std::uint64_t NowMs();

}  // namespace plat::net::internal
