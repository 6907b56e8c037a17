// The protected-file downloader's job.
#include <memory>

#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_HttpDown_DRMFile.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/text.h"

namespace QMZ::HttpDown {

namespace {

// The sender goes along as the first message value so that a handler can tell which download
// object a notice comes from. Notices sent with 0 there name no sender.
WPARAM Self(QMZ_HttpDown* d) { return reinterpret_cast<WPARAM>(d); }

// The suite's own box style for an error notice with an OK button.
constexpr UINT kErrorBoxStyle = 8001;

}  // namespace

// Whatever follows the last slash or backslash counts as the file name, and a path without either
// is taken whole: "Music\Song.DRM" becomes "song.drm". A path that ends in a separator gives an
// empty name.
std::string LowerFileNameOfPath(std::string_view path) {
  const size_t cut = path.find_last_of("/\\");
  return plat::ToLower(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

QMZ_HttpDownItem_DRMFile::QMZ_HttpDownItem_DRMFile(std::string url, std::string target, DWORD size)
    : QMZ_HttpDownItem_File(std::move(url), std::move(target), size) {
  // The path is built here because BuildTempPath needs the target that the base constructor has
  // just been given.
  BuildTempPath();
}

std::string QMZ_HttpDownItem_DRMFile::GetTempFolder() const { return plat::Join(plat::TempFolder(), "QMZ_Temp"); }

// The name is cleaned just as DownloadOne cleans the final one, so both files carry the same name.
// A name that cannot be joined leaves the temporary path empty, and DownloadOne then skips the
// file.
HRESULT QMZ_HttpDownItem_DRMFile::BuildTempPath() {
  const std::string name = QMZ::Util::CleanName(LowerFileNameOfPath(m_sTargetPath), 0);
  m_sTempPath = plat::JoinFileName(GetTempFolder(), name).value_or("");
  return 0;
}

// The worker must end while this class's part of the object still exists, since Run works on it; a
// base destructor would be too late.
QMZ_HttpDown_DRMFile::~QMZ_HttpDown_DRMFile() { EndWorker(); }

// Run casts the queue's items to QMZ_HttpDownItem_DRMFile without checking, so no other item type
// may be made here. The fourth argument is not used.
std::unique_ptr<QMZ_HttpDownItem_File> QMZ_HttpDown_DRMFile::MakeItem(const char* url, const char* target, DWORD size,
                                                                      const char*) {
  return std::make_unique<QMZ_HttpDownItem_DRMFile>(url, target, size);
}

// Null is refused and keeps the former path. An empty text is accepted and has a meaning:
// DownloadOne reads it as the owner's wish to skip the file.
HRESULT QMZ_HttpDown_DRMFile::SetFinalPath(const char* path) {
  if (!path) return E_INVALIDARG;
  m_sFinalPath = path;
  return 0;
}

std::string QMZ_HttpDown_DRMFile::GetFileSizeText() const { return SizesText(1048576.0, 2, "%s/%s MB"); }

std::string QMZ_HttpDown_DRMFile::GetCurrentNoText() const { return plat::Format("%u", m_nCurrentNo); }

HRESULT QMZ_HttpDown_DRMFile::Run() {
  // The destructor resets the flag on every way out of Run, including the early returns.
  struct Busy {
    bool& flag;
    explicit Busy(bool& f) : flag(f) { flag = true; }
    ~Busy() { flag = false; }
  } busy(m_bBusy);
  // Tells the outcome of the last file alone, because it is set to 1 again before each one. If the
  // first of two files is skipped and the second succeeds, COMPLETE carries 1; for an empty queue
  // it carries 0.
  int last_ok = 0;
  m_nBytesRead = 0;
  m_nJobTick = plat::GetTickCount();
  Notify(WM_QMZ_HTTPDOWN_START, Self(this), 0);
  plat::net::SessionOptions options;
  options.agent = kAgent;
  options.proxy = plat::net::ProxyMode::System;
  plat::net::Session session(options);
  for (std::size_t i = 0; i < m_Queue.size(); ++i) {
    if (StopRequested()) {
      Notify(WM_QMZ_HTTPDOWN_STOP, Self(this), 0);
      return 0;
    }
    ++m_nCurrentNo;
    m_pCurrentItem = m_Queue[i]->Clone();
    m_nFileTick = plat::GetTickCount();
    last_ok = 1;
    HRESULT result = 0;
    auto& item = static_cast<QMZ_HttpDownItem_DRMFile&>(*m_pCurrentItem);
    // No COMPLETE follows here, because DownloadOne has already sent STOP or ERROR when it answers
    // End.
    if (DownloadOne(session, item, &last_ok, &result) == Next::End) return result;
  }
  Notify(WM_QMZ_HTTPDOWN_COMPLETE, Self(this), last_ok);
  return 0;
}

// Item lets the queue go on, even after a skipped file; End closes the whole job with the code in
// result. Only the temporary path is handed to the part file. The final path is kept in
// m_sFinalPath for the owner to use once ONEFILEEND arrives.
QMZ_HttpDown_DRMFile::Next QMZ_HttpDown_DRMFile::DownloadOne(plat::net::Session& session,
                                                             QMZ_HttpDownItem_DRMFile& item, int* last_ok,
                                                             HRESULT* result) {
  const std::string url = item.GetURL();
  const std::string target = item.GetTargetPath();
  // Gives up this file but not the queue. With report false the owner hears no ERROR notice, yet
  // last_ok still drops to 0.
  auto skip = [&](bool report, const std::string& why) {
    if (!why.empty()) plat::Log(plat::LogLevel::Warn, "httpdown", why);
    *last_ok = 0;
    if (report) Notify(WM_QMZ_HTTPDOWN_ERROR, Self(this), 0);
    return Next::Item;
  };
  auto stopped = [&] {
    Notify(WM_QMZ_HTTPDOWN_STOP, 0, 0);
    *result = 0;
    return Next::End;
  };
  // A requested stop may itself be what broke the step, so it is checked first and then reported
  // as STOP with result 0 instead of an error.
  auto fail = [&](HRESULT code, WPARAM who) {
    if (StopRequested()) return stopped();
    Notify(WM_QMZ_HTTPDOWN_ERROR, who, 0);
    *result = code;
    return Next::End;
  };

  plat::net::Request request;
  request.url = url;
  request.reload = true;
  request.cancel = CancelToken();
  plat::net::Transfer transfer(session, request);
  if (auto opened = transfer.Open(); !opened) {
    if (StopRequested()) return stopped();
    ShowNetError(opened.error());
    return fail(HTTPDOWN_E_OPEN, Self(this));
  }
  std::string text;
  if (const HRESULT r = ResultOfStatus(transfer.status(), url, true, &text); r != 0) {
    if (!StopRequested()) {
      const std::string caption = QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(kCaptionString);
      ShowMessageBox(nullptr, text.c_str(), caption.c_str(), kErrorBoxStyle);
    }
    return fail(r, Self(this));
  }

  // The final place: the target's folder and its cleaned, lower-case name.
  const std::string name = QMZ::Util::CleanName(LowerFileNameOfPath(target), 0);
  const std::string folder = plat::Parent(target);
  const auto final_path = plat::JoinFileName(folder, name);
  if (!final_path) return skip(true, "'" + target + "' does not end in a file name");
  EnsureFolder(item.GetTempFolder());
  EnsureFolder(folder);
  // Must come before the ONEFILESTART notice, whose handler may change this path or empty it.
  SetFinalPath(final_path->c_str());
  if (Notify(WM_QMZ_HTTPDOWN_ONEFILESTART, Self(this), 0) == E_FAIL) *last_ok = 0;
  const std::string temp = item.GetTempPath();
  // Whatever lies at this path is deleted further down, so it has to be inside the temporary
  // folder.
  if (temp.empty() || !plat::IsInsideFolder(item.GetTempFolder(), temp))
    return skip(true, "no temporary path for '" + target + "'");
  if (m_sFinalPath.empty()) return skip(false, "");  // the owner skipped it
  m_sCurrentTempPath = temp;
  m_nCurrentFileSize = item.GetSize();
  m_nBytesOfFile = 0;

  const std::optional<std::uint64_t> length = transfer.content_length();
  if (!length) return skip(true, "'" + url + "' announces no Content-Length");
  if (*length == 0) return skip(false, "");
  // Sizes are kept in a DWORD, whose largest value is 4,294,967,295; one byte more would wrap to 0
  // in the cast below.
  if (*length > 0xFFFFFFFFull) return skip(true, "'" + url + "' is 4 GiB or more");
  m_nCurrentFileSize = static_cast<DWORD>(*length);

  (void)plat::DeleteFile(temp);
  plat::net::PartFile part;
  plat::Status opened = part.Open(temp);
  if (opened) opened = part.Restart("");
  if (!opened) {
    ShowMessage(opened.error().message.c_str(), kBoxIconExclamation);
    return skip(true, opened.error().message);
  }
  std::unique_ptr<char[]> block(new char[kBlock]);
  for (;;) {
    if (StopRequested()) return stopped();
    auto n = transfer.Read(block.get(), kBlock);
    if (!n) {
      if (StopRequested()) return stopped();
      ShowNetError(n.error());
      return fail(HTTPDOWN_E_OPEN, Self(this));
    }
    if (*n == 0) break;
    CountBlock(static_cast<DWORD>(*n), true);
    if (auto w = part.Append(block.get(), *n); !w) {
      plat::Log(plat::LogLevel::Error, "httpdown", w.error().message);
      ShowMessage(w.error().message.c_str(), kBoxIconExclamation);
      return fail(HTTPDOWN_E_WRITE, 0);
    }
    Notify(WM_QMZ_HTTPDOWN_READDATA, Self(this), 1);
  }
  // The announced length is passed along for the final check, which is why an answer without one
  // was skipped earlier. A failure here ends the job, not just this file.
  if (auto done = part.Commit(*length, ""); !done) {
    plat::Log(plat::LogLevel::Warn, "httpdown", done.error().message);
    ShowMessage(plat::Format("%s: %s", url.c_str(), done.error().message.c_str()).c_str(), kBoxIconExclamation);
    return fail(HTTPDOWN_E_OPEN, Self(this));
  }
  if (Notify(WM_QMZ_HTTPDOWN_ONEFILEEND, Self(this), 1) == E_FAIL) *last_ok = 0;
  // Held here while the owner deals with the file (PauseQueue in the handler).
  m_pause.Wait(plat::INFINITE);
  return Next::Item;
}

}  // namespace QMZ::HttpDown
