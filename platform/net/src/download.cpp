// A whole file download with resume, on the transfer and partial-file pieces.
#include <memory>
#include <string>

#include "plat/net.h"

namespace plat::net {

// Each round sends one request and either commits the file, returns an error, or empties the
// partial file and goes round again.
Status DownloadFile(Session& session, std::string_view url, std::string_view target,
                    const DownloadOptions& options) {
  // Needs a known size; a hash alone does not avoid the request.
  if (options.expected_size && FileMatches(target, *options.expected_size, options.sha256)) return {};
  PartFile part;
  PLAT_TRY(part.Open(target));
  // A second round only when the server ignored If-Range and sent another
  // version of the resource from the middle.
  for (int round = 0; round < 2; ++round) {
    // Nothing is left to ask for: with 1000 of 1000 bytes present, a range would start past the
    // end. A full file is committed as it is; one that is too long or fails the commit is reopened
    // and emptied.
    if (options.expected_size && part.size() >= *options.expected_size) {
      if (part.size() == *options.expected_size && part.Commit(options.expected_size, options.sha256)) return {};
      PLAT_TRY(part.Open(target));
      PLAT_TRY(part.Restart(""));
    }
    Request request;
    request.url = std::string(url);
    request.cancel = options.cancel;
    if (part.size() > 0) {
      request.range_from = part.size();
      request.if_range = part.validator();
    }
    Transfer transfer(session, std::move(request));
    PLAT_TRY(transfer.Open());
    const int status = transfer.status();
    if (status == 200) {
      // A 200 body starts at byte 0, so the old bytes must go before anything is appended.
      PLAT_TRY(part.Restart(transfer.validator()));
    } else if (status == 206) {
      const std::string now = transfer.validator();
      if (!part.validator().empty() && !now.empty() && now != part.validator()) {
        // Now size() is 0, so the next round sends no range and fetches the whole resource.
        PLAT_TRY(part.Restart(""));
        continue;
      }
    } else {
      return MakeError(ERROR_HTTP_INVALID_SERVER_RESPONSE,
                       "'" + std::string(url) + "': the server answered with status " + std::to_string(status));
    }
    // The whole size, not this answer's share: resuming at 300 of 1000 announces 700 body bytes
    // but gives 1000 here.
    const std::optional<std::uint64_t> whole = transfer.resource_size();
    if (options.expected_size && whole && *whole != *options.expected_size)
      return MakeError(ERROR_INVALID_DATA, "'" + std::string(url) + "' has " + std::to_string(*whole) +
                                               " bytes, expected " + std::to_string(*options.expected_size));
    const std::size_t block_size = options.block ? options.block : (256u << 10);
    std::unique_ptr<char[]> block(new char[block_size]);
    for (;;) {
      auto n = transfer.Read(block.get(), block_size);
      if (!n) return n.take_error();
      if (*n == 0) break;
      PLAT_TRY(part.Append(block.get(), *n));
      // Counts bytes kept from earlier runs too, so a resumed download does not report from zero.
      if (options.progress) options.progress(part.size(), whole.value_or(0));
    }
    // If neither the caller nor the server gave a size, Commit() gets none and skips that check.
    std::optional<std::uint64_t> expected = options.expected_size;
    if (!expected) expected = whole;
    return part.Commit(expected, options.sha256);
  }
  return MakeError(ERROR_HTTP_INVALID_SERVER_RESPONSE, "'" + std::string(url) + "' changed while it was resumed");
}

}  // namespace plat::net
