// The CDDB protocol's texts: the query command of a table of contents and
// the server's answers to "cddb query" and "cddb read", read as outside
// input (bounded, checked, never trusted to name a file).
#pragma once
#include <string>
#include <string_view>
#include "plat/cddb.h"

namespace plat::cddb::protocol {

// "cddb query <id> <n> <offset>... <seconds>" (words joined by blanks).
std::string QueryCommand(const cd::Toc& toc);

// The answer to a query. track_count is the looked-up disc's. Errors
// (ERROR_INVALID_DATA) for an error code, a malformed or cut answer.
Result<LookupResult> ParseQueryAnswer(std::string_view body, int track_count);

// The answer to a read of candidate.
Result<Disc> ParseReadAnswer(std::string_view body, const Candidate& candidate);

// A category or disc id as the server may name them: a category of 1 to 32
// lower-case letters or digits, an id of 8 hexadecimal digits.
bool IsCategory(std::string_view text);
bool IsDiscId(std::string_view text);

// Text as UTF-8, each byte that does not belong to a UTF-8 character
// replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

}  // namespace plat::cddb::protocol
