// Disc ids, genre names, the choice of back end and the absent back end.
#include <cstdio>

#include "plat/cddb.h"

namespace plat::cddb {

// Derives disc ids from a table of contents and picks the back end a caller gets. An id packs
// three values: the digit sum of the start seconds modulo 255, the seconds from first track to
// lead-out, and the track count; a table without tracks gives 0. DiscIdText prints that number for
// the query command. MakeService looks only at whether a server address is given, so a malformed
// one is noticed later, at Register.
std::uint32_t DiscId(const cd::Toc& toc) {
  auto digit_sum = [](std::int64_t n) {
    std::uint32_t sum = 0;
    for (; n > 0; n /= 10) sum += static_cast<std::uint32_t>(n % 10);
    return sum;
  };
  std::uint32_t n = 0;
  for (std::int64_t start : toc.starts) n += digit_sum((start + cd::kLeadInSectors) / 75);
  if (toc.starts.empty()) return 0;
  const auto seconds = static_cast<std::uint32_t>((toc.leadout + cd::kLeadInSectors) / 75 -
                                                  (toc.starts.front() + cd::kLeadInSectors) / 75);
  return ((n % 0xFF) << 24) | ((seconds & 0xFFFF) << 8) | (static_cast<std::uint32_t>(toc.starts.size()) & 0xFF);
}

std::string DiscIdText(const cd::Toc& toc) {
  // Room for eight digits and the terminating zero. The zero padding matters, since IsDiscId
  // accepts exactly eight digits.
  char text[9];
  std::snprintf(text, sizeof text, "%08x", DiscId(toc));
  return text;
}

namespace {

// Holds no state: each request fails at once, and GenreName returns the id itself.
class AbsentService : public Service {
 public:
  const char* name() const override { return "absent"; }
  Status Register(const ClientInfo&) override { return {}; }
  Result<LookupResult> Lookup(const cd::Toc&) override { return NoServer(); }
  Result<Disc> Read(const Candidate&) override { return NoServer(); }
  std::string GenreName(std::string_view genre_id) const override { return std::string(genre_id); }
  Result<std::unique_ptr<Recognizer>> NewRecognizer() override {
    return MakeError(ERROR_NOT_SUPPORTED, "audio recognition is not available");
  }
  Result<LookupResult> LookupRecognized(const Recognizer&) override {
    return MakeError(ERROR_NOT_SUPPORTED, "audio recognition is not available");
  }
  void Cancel() override {}

 private:
  static Error NoServer() {
    return MakeError(ERROR_NOT_SUPPORTED, "no CD-database server is set (Ripping setting sCDDBServer)");
  }
};

}  // namespace

std::unique_ptr<Service> MakeAbsentService() { return std::make_unique<AbsentService>(); }

std::unique_ptr<Service> MakeService(const Options& options) {
  if (options.server.empty()) return MakeAbsentService();
  return MakeCddbService(options);
}

}  // namespace plat::cddb
