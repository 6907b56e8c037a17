// The network loader on the HTTP layer.
#include "html_internal.h"

namespace plat::html {
namespace {

// Runs one HTTP exchange per Load call and returns it whole. Only a failed open or read becomes an
// error; an answer such as 404 comes back as a normal response with its status, for the caller to
// judge.
class NetLoader final : public Loader {
 public:
  explicit NetLoader(plat::net::SessionOptions options) : options_(std::move(options)) {}

  Result<LoadResponse> Load(const LoadRequest& req) override {
    // A session per call: the worker that calls is the session's one thread.
    plat::net::Session session(options_);
    plat::net::Request r;
    r.method = req.method;
    r.url = req.url;
    r.headers = req.headers;
    r.body = req.body;
    r.reload = req.reload;
    r.cancel = req.cancel;
    // Only web pages are named as referrer, and without their fragment; an address with another
    // scheme is not sent.
    if (!req.referrer.empty() && (SchemeOf(req.referrer) == "http" || SchemeOf(req.referrer) == "https"))
      r.headers.push_back("Referer: " + WithoutFragment(req.referrer));
    plat::net::Transfer t(session, std::move(r));
    if (auto st = t.Open(); !st) return st.take_error();
    auto body = t.ReadAll();
    if (!body) return body.take_error();
    LoadResponse out;
    out.status = t.status();
    // The transfer's own address, which may differ from req.url after a redirect.
    out.url = t.url();
    out.content_type = t.Header("Content-Type").value_or("");
    out.body = std::move(*body);
    return out;
  }

 private:
  plat::net::SessionOptions options_;
};

}  // namespace

std::shared_ptr<Loader> MakeNetLoader(plat::net::SessionOptions options) {
  return std::make_shared<NetLoader>(std::move(options));
}

}  // namespace plat::html
