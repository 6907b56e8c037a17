/*
 * Fetches, checks and parses update lists. Read leads the way: it gets the list and its signature
 * from the web or the local folder, and CheckList verifies the signature, parses the text and
 * compares its VERSION with the one accepted before. Only a list that passes reaches the caller
 * and raises the accepted version, which the registry keeps for each domain and list type between
 * runs. ReadText does the parsing alone, without these checks: it cuts the text into blocks at
 * blank lines and reads each as the general block or as an item.
 */
#include "config.h"

#include "QMZ_Version/QMZ_Version.h"
#include "context.h"
#include "folders.h"
#include "parser.h"
#include "paths.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/net.h"
#include "plat/path.h"
#include "plat/text.h"
#include "signature.h"
#include "ui.h"

namespace QMZ::LiveUpdate {

namespace {

// In characters, without the line end. ReadText cuts a longer line to this length and stops
// reading there.
constexpr std::size_t kMaxListLine = 1023;
constexpr char kAcceptedValue[] = "AcceptedListVersion";

void Box(const std::string& text) { QMZ_LiveUpdateUi::Current().Message(nullptr, text, kCaptionList, kBoxError); }

plat::net::SessionOptions FetchOptions() {
  plat::net::SessionOptions o;
  o.agent = QMZ_LiveUpdateConfig::kAgent;
  o.proxy = plat::net::ProxyMode::System;
  o.connect_timeout_ms = QMZ_LiveUpdateConfig::kConnectTimeoutMs;
  return o;  // the stall time-out is the suite's setting
}

// Fetches a small answer (a signature) into memory.
HRESULT HttpGetBytes(const std::string& url, std::size_t cap, std::string* out, std::string* why) {
  plat::net::Session session(FetchOptions());
  plat::net::Request request;
  request.url = url;
  request.reload = true;
  plat::net::Transfer t(session, request);
  if (auto s = t.Open(); !s) {
    *why = s.error().message;
    return E_ACCESSDENIED;
  }
  // Stricter than HttpGetFile, which takes any status from 200 to 299.
  if (t.status() != 200) {
    *why = "the server answered " + std::to_string(t.status());
    return E_ACCESSDENIED;
  }
  auto body = t.ReadAll(cap);
  if (!body) {
    *why = body.error().message;
    return E_ACCESSDENIED;
  }
  *out = std::move(*body);
  return S_OK;
}

// The checks every list passes before it is used: signature, VERSION,
// replay. On failure a box says why.
HRESULT CheckList(const std::string& name, std::string_view bytes, std::string_view signature,
                  QMZ_LiveUpdateList* list) {
  const std::string key_path = plat::Join(QMZ_LiveUpdateContext::Get().GetProgramFolder(), kPublicKeyFileName);
  auto key = plat::ReadFile(key_path);
  if (!key) {
    Box("The publisher's key " + key_path + " cannot be read (" + key.error().message +
        "), so the update list " + name + " cannot be checked. Nothing was updated.");
    return E_ACCESSDENIED;
  }
  // The signature covers the raw bytes, so it is verified before the parser sees any of them.
  if (auto ok = VerifySignature(*key, bytes, signature); !ok) {
    Box("The update list " + name + " is refused: " + ok.error().message + ". Nothing was updated.");
    return E_ACCESSDENIED;
  }
  // Parsed into a list of its own, so a refused list leaves the caller's unchanged.
  QMZ_LiveUpdateList parsed(list->GetType());
  QMZ_LiveUpdateConfig::ReadText(bytes, &parsed);
  // Zero can stand for "no version" because ReadGeneral does not store a VERSION that reads as 0.
  if (parsed.m_nVersion == 0) {
    Box("The update list " + name + " is refused: it carries no VERSION. Nothing was updated.");
    return E_ACCESSDENIED;
  }
  const QWORD accepted = QMZ_LiveUpdateConfig::GetAcceptedVersion(list->GetType());
  if (parsed.m_nVersion < accepted) {
    Box("The update list " + name + " is refused: its VERSION " + VersionText(parsed.m_nVersion) +
        " is older than the version " + VersionText(accepted) + " accepted before. Nothing was updated.");
    return E_ACCESSDENIED;
  }
  *list = std::move(parsed);
  return S_OK;
}

}  // namespace

std::string VersionText(QWORD v) {
  return plat::Format("%u.%u.%u.%u", static_cast<unsigned>(v >> 48 & 0xFFFF), static_cast<unsigned>(v >> 32 & 0xFFFF),
                      static_cast<unsigned>(v >> 16 & 0xFFFF), static_cast<unsigned>(v & 0xFFFF));
}

bool QMZ_LiveUpdateConfig::IsWebLocation(std::string_view location) {
  return location.find("http://") != std::string_view::npos || location.find("https://") != std::string_view::npos;
}

QWORD QMZ_LiveUpdateConfig::GetAcceptedVersion(int list_type) {
  const std::string key = ListKey(QMZ_LiveUpdateContext::Get().GetDomain(), list_type);
  char buf[64];
  // When the value cannot be read the answer is 0, and CheckList then accepts any version that is
  // not zero.
  if (QMZ::Version::QMZ_Version::SHRegReadString(HKEY_LOCAL_MACHINE, key.c_str(), kAcceptedValue, "", buf,
                                                 sizeof buf) < 0)
    return 0;
  return QMZ_LiveUpdateParser::ReadVersion(buf);
}

void QMZ_LiveUpdateConfig::SetAcceptedVersion(int list_type, QWORD version) {
  const std::string key = ListKey(QMZ_LiveUpdateContext::Get().GetDomain(), list_type);
  QMZ::Version::QMZ_Version::SHRegWriteString(HKEY_LOCAL_MACHINE, key.c_str(), kAcceptedValue,
                                             VersionText(version).c_str());
}

std::string QMZ_LiveUpdateConfig::StatusText(int status, const std::string& url) {
  if (status == 400) return "URL요청을 처리할 수 없습니다.";
  if (status == 404) return plat::Format("%s파일을 찾을 수 없습니다.", url.c_str());
  if (status == 405) return "IIS서버가 해당요청을 처리할 수 없습니다.";
  if (status == 500) return "서버에서 알수없는 에러가 발생하였습니다.";
  if (status == 503) return "서버의 처리용량을 초과하였습니다.";
  // The codes with a text of their own are handled above, so this takes the rest of the 4xx range,
  // such as 403. A 502 falls to the last line.
  if (status > 400 && status < 500) return plat::Format("%d 에러: 현재 요청을 처리할 수 없습니다.", status);
  return plat::Format("%d 에러: 서버에서 문제가 발생하였습니다.", status);
}

HRESULT QMZ_LiveUpdateConfig::HttpGetFile(const std::string& url, const std::string& local_path) {
  plat::net::Session session(FetchOptions());
  plat::net::Request request;
  request.url = url;
  request.reload = true;
  plat::net::Transfer t(session, request);
  if (auto s = t.Open(); !s) {
    plat::Log(plat::LogLevel::Warn, "liveupdate", s.error().message);
    return E_ACCESSDENIED;
  }
  const int status = t.status();
  // Error answers are shown to the user in a box; other answers outside 200 to 299 are only
  // logged. E_ACCESSDENIED stands for trouble with the server or the transfer, E_INVALIDARG for
  // trouble with the local file.
  if (status >= 400 && status <= 599) {
    Box(StatusText(status, url));
    return E_ACCESSDENIED;
  }
  if (status < 200 || status > 299) {
    plat::LogF(plat::LogLevel::Warn, "liveupdate", "%s answered %d", url.c_str(), status);
    return E_ACCESSDENIED;
  }
  plat::AtomicFile out;
  if (auto s = out.Open(local_path); !s) {
    plat::Log(plat::LogLevel::Error, "liveupdate", s.error().message);
    return E_INVALIDARG;
  }
  std::size_t total = 0;
  char block[65536];
  for (;;) {
    auto n = t.Read(block, sizeof block);
    if (!n) {
      plat::Log(plat::LogLevel::Warn, "liveupdate", n.error().message);
      return E_ACCESSDENIED;
    }
    if (*n == 0) break;
    total += *n;
    // Counted and tested before the block is written, so no more than kMaxListBytes reach the
    // file. A list of exactly that size is accepted.
    if (total > kMaxListBytes) {
      plat::LogF(plat::LogLevel::Warn, "liveupdate", "%s is larger than an update list may be", url.c_str());
      return E_ACCESSDENIED;
    }
    if (auto w = out.Write(block, *n); !w) {
      plat::Log(plat::LogLevel::Error, "liveupdate", w.error().message);
      return E_INVALIDARG;
    }
  }
  // Reached only after the end of the answer was read; a broken or oversized transfer returns
  // earlier, without a commit.
  if (auto c = out.Commit(); !c) {
    plat::Log(plat::LogLevel::Error, "liveupdate", c.error().message);
    return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT QMZ_LiveUpdateConfig::Read(const std::string& location, QMZ_LiveUpdateList* list, const std::string& base) {
  if (location.empty()) return E_FAIL;
  if (!list) return E_INVALIDARG;
  const std::string name = FileNamePart(location);
  // The name becomes part of a path in the local folder, so anything but a plain file name is
  // turned away before that path is used.
  if (!IsPlainFileName(name)) {
    Box("The update list location " + location + " does not end in a file name.");
    return E_INVALIDARG;
  }
  const std::string folder = base.empty() ? QMZ_LiveUpdateContext::Get().GetProgramFolder() : base;
  const std::string local = plat::Join(folder, name);
  const std::string local_sig = local + ".sig";

  // For a local list only the file name of the location counts: the file is looked for in folder,
  // whatever path the location gave.
  if (!IsWebLocation(location)) {
    if (!plat::FileExists(local)) return E_INVALIDARG;
    auto bytes = plat::ReadFile(local);
    if (!bytes) return E_FAIL;
    auto sig = plat::ReadFile(local_sig);
    if (!sig) {
      Box("The update list " + local + " is refused: its signature " + local_sig + " cannot be read (" +
          sig.error().message + "). Nothing was updated.");
      return E_ACCESSDENIED;
    }
    if (const HRESULT r = CheckList(local, *bytes, *sig, list); r != S_OK) return r;
    SetAcceptedVersion(list->GetType(), list->m_nVersion);
    return S_OK;
  }

  // The download goes to a temporary file in the target folder, so the earlier local list stays in
  // place until the new one has passed, and the final move stays within one folder.
  auto temp = plat::UniqueTempFile(folder, "." + name + ".");
  if (!temp) {
    Box("The update list cannot be stored in " + folder + ": " + temp.error().message);
    return E_INVALIDARG;
  }
  plat::TempFileGuard guard(*temp);
  if (const HRESULT r = HttpGetFile(location, *temp); r != S_OK) return r;
  std::string sig, why;
  if (HttpGetBytes(location + ".sig", kMaxSignatureFile, &sig, &why) != S_OK) {
    Box("The update list " + location + " is refused: its signature " + location + ".sig could not be fetched (" +
        why + "). Nothing was updated.");
    return E_ACCESSDENIED;
  }
  // The check reads the stored file, the same one that is moved into place below, not a separate
  // copy of the download.
  auto bytes = plat::ReadFile(*temp);
  if (!bytes) return E_FAIL;
  // From here on the caller's list holds the new content, even when storing the files below fails
  // and an error is returned.
  if (const HRESULT r = CheckList(location, *bytes, sig, list); r != S_OK) return r;
  // Checked: the list and its signature replace the local copies.
  if (auto s = plat::WriteFileAtomic(local_sig, sig); !s) {
    plat::Log(plat::LogLevel::Error, "liveupdate", s.error().message);
    return E_INVALIDARG;
  }
  if (auto s = plat::MoveFile(*temp, local, true); !s) {
    plat::Log(plat::LogLevel::Error, "liveupdate", s.error().message);
    return E_INVALIDARG;
  }
  // Released only after the move succeeded; every earlier return leaves the guard in charge of the
  // temporary file.
  guard.Keep();
  // Raised last, once both files are in place, so a failure to store them leaves the accepted
  // version as it was.
  SetAcceptedVersion(list->GetType(), list->m_nVersion);
  return S_OK;
}

// Answers S_OK even when a block is bad: the result of ReadGeneral is not looked at, and an item
// that stays empty is left out.
HRESULT QMZ_LiveUpdateConfig::ReadText(std::string_view text, QMZ_LiveUpdateList* list) {
  if (!list) return E_INVALIDARG;
  list->Clear();
  std::vector<std::string> block;
  block.reserve(10);
  // Runs at each blank line. An empty block does nothing, so several blank lines in a row do no
  // harm.
  auto close_block = [&] {
    if (IsGeneralBlock(block)) {
      ReadGeneral(block, list);
    } else if (!block.empty()) {
      QMZ_LiveUpdateItem item;
      item.Read(block);
      if (!item.IsEmpty()) list->Add(item);
    }
    block.clear();
  };
  std::size_t pos = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', pos);
    // What follows the last line feed is no line: a final block that no
    // empty line closes is lost, as it always was.
    if (nl == std::string_view::npos) {
      if (pos == text.size()) close_block();
      break;
    }
    std::string_view line = text.substr(pos, nl - pos);
    pos = nl + 1;
    // The carriage return goes before the length is measured, so CRLF and LF files have the same
    // limit.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const bool too_long = line.size() > kMaxListLine;
    if (too_long) line = line.substr(0, kMaxListLine);
    const std::string trimmed = QMZ_LiveUpdateParser::TrimSpaces(line);
    if (trimmed.empty()) {
      close_block();
    } else {
      block.push_back(trimmed);
    }
    // Reading stops without closing the block that took the cut line, so that block is dropped
    // while the ones closed before it stay.
    if (too_long) break;
  }
  return S_OK;
}

bool QMZ_LiveUpdateConfig::IsGeneralBlock(const std::vector<std::string>& block) {
  for (const std::string& raw : block) {
    const std::string line = QMZ_LiveUpdateParser::StripComment(raw);
    // The brackets must enclose the whole line: the first ']' has to be its last character, so
    // "[GENERAL] x" is no header. The header may stand on any line of the block, in any case.
    if (line.size() < 2 || line.front() != '[' || line.find(']') != line.size() - 1) continue;
    if (plat::EqualsNoCaseAscii(QMZ_LiveUpdateParser::TrimBlanks(std::string_view(line).substr(1, line.size() - 2)),
                                "GENERAL"))
      return true;
  }
  return false;
}

HRESULT QMZ_LiveUpdateConfig::ReadGeneral(const std::vector<std::string>& block, QMZ_LiveUpdateList* list) {
  if (!list || !IsGeneralBlock(block)) return E_INVALIDARG;
  for (const std::string& raw : block) {
    const std::string line = QMZ_LiveUpdateParser::StripComment(raw);
    // Headers, lines left empty without their comment and lines without '=' are skipped; they do
    // not make the block fail.
    if (line.empty() || line.front() == '[' || line.find('=') == std::string::npos) continue;
    std::string key, value;
    if (QMZ_LiveUpdateParser::SplitKeyValue(line, &key, &value) != S_OK) return E_FAIL;
    if (plat::EqualsNoCaseAscii(key, "VERSION")) {
      const QWORD v = QMZ_LiveUpdateParser::ReadVersion(value);
      if (v == 0) return E_FAIL;
      list->m_nVersion = v;
    } else if (plat::EqualsNoCaseAscii(key, "DATE")) {
      list->m_sDate = value;
    } else {
      // An unknown key ends the reading, but what was stored before it stays. With VERSION, then
      // X=1, then DATE, the version is kept and the date is never reached.
      return E_FAIL;
    }
  }
  return S_OK;
}

}  // namespace QMZ::LiveUpdate
