// The update lists: fetching, signature check, replay check and parsing.
//
// A list location is a web address (http:// or https://) or a plain name.
// Either way the list is used only when its detached signature "<list>.sig"
// (the address + ".sig", or the local file + ".sig") is the publisher's
// Ed25519 signature of its exact bytes, checked with the public key
// QMZ_LiveUpdate.pub of the program folder; when it carries a VERSION; and
// when that VERSION is not older than the newest accepted before for the
// same list (kept in the registry), so an old list cannot be replayed.
// A fetched list goes to a temporary file beside the local copy and replaces
// it (with its signature) only once all checks pass. Every refusal shows a
// box naming the list and why; nothing else is changed then.
//
// Threads: the user-interface thread (fetches block it, bounded by the
// connect and stall time-outs).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "item.h"
#include "plat/types.h"

namespace QMZ::LiveUpdate {

class QMZ_LiveUpdateConfig {
 public:
  // The agent name of list fetches.
  static constexpr char kAgent[] = "QMZ_LIVEUPDATEHTTPAGENT";
  static constexpr DWORD kConnectTimeoutMs = 2000;
  // The most bytes a list may have.
  static constexpr std::size_t kMaxListBytes = 16u << 20;

  // Reads the list at location into list (whose type says which list it
  // is). base: the folder of the local copy ("" for the program folder).
  // 0; E_FAIL without a location; E_INVALIDARG without a list or for a
  // local list that does not exist; E_ACCESSDENIED when a fetch or a check
  // fails (a box has said why, except for fetches that did not connect).
  static HRESULT Read(const std::string& location, QMZ_LiveUpdateList* list, const std::string& base);
  // Fetches url into local_path (created or replaced). 0; E_ACCESSDENIED for
  // a failed request or an error status (400 to 599 with a box); E_INVALIDARG
  // when the file cannot be written.
  static HRESULT HttpGetFile(const std::string& url, const std::string& local_path);
  // Parses the text of a list (no checks of its origin). 0.
  static HRESULT ReadText(std::string_view text, QMZ_LiveUpdateList* list);
  static bool IsGeneralBlock(const std::vector<std::string>& block);
  // The VERSION and DATE of the general block; E_FAIL at the first bad line
  // (what was read before stays).
  static HRESULT ReadGeneral(const std::vector<std::string>& block, QMZ_LiveUpdateList* list);

  // The newest list version accepted before (0 when none) and its record.
  static QWORD GetAcceptedVersion(int list_type);
  static void SetAcceptedVersion(int list_type, QWORD version);
  // The box text for an HTTP error status (400 to 599).
  static std::string StatusText(int status, const std::string& url);
  // Whether a location is fetched from the web.
  static bool IsWebLocation(std::string_view location);
};

// "a.b.c.d" of a 64-bit version.
std::string VersionText(QWORD version);

}  // namespace QMZ::LiveUpdate
