// The CD database: the seam between the suite and whatever names audio discs
// (album, artist, year, genre, track titles) from their table of contents,
// and audio files from their sound.
//
// Two back ends provide it:
//   - "cddb": the CDDB protocol, level 6 (texts in UTF-8), over HTTP to a
//     freedb-style server: "cddb query" with the disc id, the track offsets
//     and the length, then "cddb read" of the category and id found. The
//     server is the address of its CGI ("http://host/~cddb/cddb.cgi"), http
//     or https only. Nothing is ever submitted to the server.
//   - "absent": no server is set. Registration succeeds (so that the
//     callers' sequence stays the same); every look-up fails with
//     ERROR_NOT_SUPPORTED.
// MakeService picks "cddb" when a server address is given, else "absent".
//
// Audio recognition (naming a file by its sound) has no back end here:
// every back end answers NewRecognizer and LookupRecognized with
// ERROR_NOT_SUPPORTED and a message that says so. The calls stay so that
// the callers' recognition jobs run their whole sequence.
//
// Every call of Service is mandatory. What the server sends is outside
// input: an answer is at most kMaxAnswerBytes, kMaxAnswerLines lines and
// kMaxCandidates candidates; a request takes at most the time-out (the
// whole exchange, not only a silence); a track title for a track the disc
// does not have is ignored; texts that are not UTF-8 have their bad bytes
// replaced by U+FFFD.
//
// The client id and tag given to Register are secrets of the installation:
// no back end logs or sends them to a server that does not ask for them
// (the CDDB protocol does not). The protocol's greeting names the client
// program and its version only, never the user's login or host name.
//
// Threads: a Service is used by one thread at a time (it may be handed from
// one thread to another between calls); Cancel() may be called from any
// thread and makes a running and every later request fail with
// ERROR_CANCELLED within milliseconds.
//
// "Failed" means no answer could be had: the server could not be reached or
// timed out, it answered an error code or something malformed or too big,
// the request was cancelled. Errors carry a message that says which server,
// which command and what came back (never the client id or tag).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "plat/cd.h"
#include "plat/result.h"
#include "plat/types.h"

namespace plat::cddb {

// Error numbers of this seam besides the HTTP layer's (plat/net.h).
constexpr DWORD ERROR_NOT_SUPPORTED = 50;  // no server, or no audio recognition
constexpr DWORD ERROR_CANCELLED = 1223;    // Cancel() was called

constexpr std::size_t kMaxAnswerBytes = 1u << 20;
constexpr std::size_t kMaxAnswerLines = 20000;
constexpr std::size_t kMaxCandidates = 100;
// The default time-out of one request; [CDDB] TimeoutMs of the suite's
// configuration overrides it.
constexpr DWORD kDefaultTimeoutMs = 20000;

// The installation's registration with the service (settings [CDDB]
// ClientId and ClientTag of the suite's configuration).
struct ClientInfo {
  std::string id;   // six decimal digits
  std::string tag;  // 32 upper-case hexadecimal digits
};

// What a look-up found.
enum class Answer {
  Other = 0,    // the service answered something it calls a success but that names no disc
  NoMatch = 1,  // no disc
  Several = 2,  // candidates; the caller chooses (the suite takes the first)
  One = 3,      // exactly one disc
};

struct Candidate {
  std::string category;  // where the service keeps the disc ("rock")
  std::string id;        // its id there (8 hexadecimal digits)
  std::string title;     // "artist / album" as the list shows it
  int track_count = 0;   // tracks of the disc that was looked up
};

struct LookupResult {
  Answer answer = Answer::NoMatch;
  std::vector<Candidate> candidates;  // one for One, at least one for Several
};

struct Track {
  std::string title;
  std::string artist;    // empty: the disc's artist
  std::string year;      // empty: the disc's year
  std::string genre_id;  // empty: the disc's genre
};

struct Disc {
  std::string category, id;
  std::string artist;
  std::string title;        // the album
  std::string year;
  std::string genre_id;     // GenreName() gives the name to show
  std::string extra;        // a further text about the disc
  std::string disc_number;  // empty when the service does not say
  std::string disc_count;
  int track_count = 0;
  std::vector<Track> tracks;  // track_count entries, track 1 first
  bool complete = true;       // false: Read() the disc again for the rest
};

// The disc id of the freedb protocol for a table of contents (as 8
// lower-case hexadecimal digits by DiscIdText).
std::uint32_t DiscId(const cd::Toc& toc);
std::string DiscIdText(const cd::Toc& toc);

// Takes decoded PCM of one file and tells when it has heard enough.
class Recognizer {
 public:
  virtual ~Recognizer() = default;
  virtual Status Begin(int rate, int bits, int channels) = 0;
  // 1: recognised (Fingerprint() holds the answer); 0: more wanted;
  // negative: it cannot go on.
  virtual int Feed(const void* pcm, std::size_t bytes) = 0;
  virtual std::string Fingerprint() const = 0;
};

class Service {
 public:
  virtual ~Service() = default;
  virtual const char* name() const = 0;
  // Checks and keeps the installation's registration: an id or tag of the
  // wrong form fails (ERROR_INVALID_PARAMETER).
  virtual Status Register(const ClientInfo& client) = 0;
  // Looks a disc up by its table of contents.
  virtual Result<LookupResult> Lookup(const cd::Toc& toc) = 0;
  // Reads everything the service knows of a candidate.
  virtual Result<Disc> Read(const Candidate& candidate) = 0;
  // The name of a genre id ("newage" gives "New Age"); an id the service
  // does not know is its own name.
  virtual std::string GenreName(std::string_view genre_id) const = 0;
  // Audio recognition (see above).
  virtual Result<std::unique_ptr<Recognizer>> NewRecognizer() = 0;
  virtual Result<LookupResult> LookupRecognized(const Recognizer& recognizer) = 0;
  // Any thread.
  virtual void Cancel() = 0;
};

struct Options {
  std::string server;          // the CGI's address; empty: the absent back end
  std::string client_name;     // the program, as the greeting names it ("QuilStudio")
  std::string client_version;  // its version ("2.0.0")
  DWORD timeout_ms = 0;        // 0: the configuration's, else kDefaultTimeoutMs
  std::string ca_file;         // certificates to trust for https; empty: the HTTP layer's default
};

std::unique_ptr<Service> MakeService(const Options& options);
std::unique_ptr<Service> MakeCddbService(const Options& options);
std::unique_ptr<Service> MakeAbsentService();

}  // namespace plat::cddb
