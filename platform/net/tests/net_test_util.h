// Shared pieces of the HTTP layer's tests.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "plat/file.h"
#include "plat/loopback_server.h"
#include "plat/net.h"
#include "plat/text.h"

namespace nettest {

using plat::net::testing::LoopbackServer;
using plat::net::testing::Reply;

// A body of n bytes that is not a repetition of a short pattern.
inline std::string Pattern(std::size_t n, unsigned seed = 1) {
  std::string s(n, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 16);
  }
  return s;
}

inline plat::net::Request Get(std::string url, bool reload = false) {
  plat::net::Request r;
  r.url = std::move(url);
  r.reload = reload;
  return r;
}

inline plat::net::Request Post(std::string url, std::string body) {
  plat::net::Request r;
  r.method = "POST";
  r.url = std::move(url);
  r.body = std::move(body);
  return r;
}

inline LoopbackServer::Options Tls(std::string cert, std::string key) {
  LoopbackServer::Options o;
  o.tls = true;
  o.cert_file = std::move(cert);
  o.key_file = std::move(key);
  return o;
}

inline Reply Body(std::string body) {
  Reply r;
  r.body = std::make_shared<const std::string>(std::move(body));
  return r;
}

// GETs url on a fresh session and reads the whole body.
inline plat::Result<std::string> Fetch(const std::string& url, plat::net::SessionOptions options = {}) {
  plat::net::Session session(options);
  plat::net::Request request;
  request.url = url;
  plat::net::Transfer t(session, request);
  PLAT_TRY(t.Open());
  return t.ReadAll();
}

inline std::string TempFolder(const char* prefix) {
  auto dir = plat::UniqueTempFolder(prefix);
  EXPECT_TRUE(dir.ok());
  return dir.ok() ? *dir : std::string("/tmp");
}

}  // namespace nettest
