/*
 * Carries one live-update run from the settings file to the restart of the main program. The two
 * lists are read once and kept; downloading, checking and setup each work out their selection from
 * them again, so the lists and the setting must not change between those steps. ReadInit has to
 * succeed first, because without a filled setting the list functions answer E_FAIL or false.
 * Problems found on the way are gathered in m_Failures, and Finish joins them with the setup
 * worker's own to decide whether the run is cleaned up or left for a retry.
 */
#include "manager.h"

#include <unistd.h>

#include <algorithm>

#include "QMZ_Version/QMZ_Version.h"
#include "autostart.h"
#include "config.h"
#include "context.h"
#include "folders.h"
#include "parser.h"
#include "paths.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/net.h"
#include "plat/path.h"
#include "plat/text.h"
#include "processes.h"
#include "ui.h"

namespace QMZ::LiveUpdate {

namespace {
// The user chose to stop (E_ABORT).
constexpr HRESULT kAborted = static_cast<HRESULT>(0x80004004u);

// Adapts the download engine's box callback to this program's message handler. Only the icon bits
// of the style are kept: 0x31 becomes 0x30, and a style without an icon, such as 0x01, is shown as
// information. The answer is OK whatever buttons were asked for, so the engine cannot get a
// "cancel" from here.
int DownloaderBox(HWND owner, const char* text, const char* caption, UINT style) {
  QMZ_LiveUpdateUi::Current().Message(owner, text ? text : "", caption ? caption : kCaptionDownload,
                                      (style & 0xF0) ? (style & 0xF0) : kBoxInformation);
  return QMZ::HttpDown::kIdOk;
}
}  // namespace

void RouteDownloaderBoxes() { QMZ::HttpDown::SetMessageBoxHandler(&DownloaderBox); }

QMZ_LiveUpdateManager::QMZ_LiveUpdateManager()
    : m_pSetting(std::make_unique<QMZ_LiveUpdateSetting>()),
      m_pDownloader(std::make_unique<QMZ::HttpDown::QMZ_HttpDown_File>()),
      m_pRunner(std::make_unique<QMZ_LiveUpdateSetupRunner>()) {}

// The members are released by hand in this order: setting, downloader, runner. Left to the
// language, the runner would go first and the setting last, the reverse of their declaration.
QMZ_LiveUpdateManager::~QMZ_LiveUpdateManager() {
  m_pSetting.reset();
  m_pDownloader.reset();
  m_pRunner.reset();
}

// The time is used in two places: LaunchMainProgram reads the manager's copy, and the runner has
// its own. SetupStart hands it to the runner once more before starting.
void QMZ_LiveUpdateManager::SetStartCheckMs(DWORD ms) {
  m_nStartCheckMs = ms;
  if (m_pRunner) m_pRunner->SetStartCheckMs(ms);
}

// The context learns the domain only when the read succeeds. GetInstalledListVersion takes the
// domain from the context, not from the setting, so it depends on this step.
HRESULT QMZ_LiveUpdateManager::ReadInit() {
  if (!m_pSetting) return E_FAIL;
  const std::string path = plat::Join(QMZ_LiveUpdateContext::Get().GetProgramFolder(), kConfigFileName);
  const HRESULT r = m_pSetting->Read(path);
  if (r == S_OK) QMZ_LiveUpdateContext::Get().SetDomain(m_pSetting->m_sDomain);
  return r;
}

HRESULT QMZ_LiveUpdateManager::ReadConfig(int list_type) {
  if (!HaveSetting() || (list_type != 0 && list_type != 1)) return E_FAIL;
  QMZ_LiveUpdateList& list = list_type == 0 ? m_List0 : m_List1;
  const std::string& location = list_type == 0 ? m_pSetting->m_sRequiredConfig : m_pSetting->m_sUpdateConfig;
  const HRESULT r = QMZ_LiveUpdateConfig::Read(location, &list, "");
  // The list's version is copied only after a successful read; after a failure the number from an
  // earlier read stays. IsNeedToUpdate compares this copy, not the list's own field.
  if (r == S_OK) (list_type == 0 ? m_nVersion0 : m_nVersion1) = list.m_nVersion;
  return r;
}

HRESULT QMZ_LiveUpdateManager::ReadCurrentVersion(int list_type) {
  if (list_type != 0 && list_type != 1) return E_FAIL;
  return (list_type == 0 ? m_List0 : m_List1).ReadCurrentVersion();
}

// Gives the version of the list last recorded for this domain, packed into one number so that it
// can be compared with < and <=. An empty domain, or text that is not a version, gives 0, which is
// lower than any real list version.
QWORD QMZ_LiveUpdateManager::GetInstalledListVersion(int list_type) const {
  const std::string domain = QMZ_LiveUpdateContext::Get().GetDomain();
  if (domain.empty()) return 0;
  char buf[64];
  QMZ::Version::QMZ_Version::SHRegReadString(HKEY_LOCAL_MACHINE, ListKey(domain, list_type).c_str(), "Version", "",
                                             buf, sizeof buf);
  return QMZ_LiveUpdateParser::ReadVersion(buf);
}

bool QMZ_LiveUpdateManager::IsNeedToUpdate(int list_type) const {
  if (!HaveSetting() || (list_type != 0 && list_type != 1)) return false;
  const QWORD version = list_type == 0 ? m_nVersion0 : m_nVersion1;
  // A list no newer than the recorded one is settled without looking at its items; an equal
  // version counts as not newer. A list without a VERSION has 0 here and skips this test, so its
  // items alone decide.
  if (version != 0 && version <= GetInstalledListVersion(list_type)) return false;
  return GetList(list_type).IsNeedToUpdate(m_pSetting->m_nMethod, m_pSetting->m_sDomain);
}

// Fills *out with what this run has to fetch and install. *out is emptied first, and an empty
// selection is also E_FAIL, so callers that combine both lists look at the items and not at the
// result.
HRESULT QMZ_LiveUpdateManager::SelectItems(int list_type, QMZ_LiveUpdateList* out) const {
  if (!out) return E_INVALIDARG;
  out->Clear();
  if (!HaveSetting() || (list_type != 0 && list_type != 1)) return E_FAIL;
  out->SetType(list_type);
  const QMZ_LiveUpdateList& list = GetList(list_type);
  const int method = m_pSetting->m_nMethod;
  const std::string& domain = m_pSetting->m_sDomain;
  for (const QMZ_LiveUpdateItem& item : list.Items()) {
    if (!item.IsNeedToUpdate(list_type, method, domain) || !item.IsSupported()) continue;
    out->Add(item);
    // An item that is not supported by itself is taken only through its Dependency, and is placed
    // right after the item it names. With A selected, B naming "a" and C naming "B", the result is
    // A, B: letter case is ignored, but dependencies are followed one level deep only. Refused
    // items are tested for here because these dependents never pass through IsNeedToUpdate.
    for (const QMZ_LiveUpdateItem& dep : list.Items())
      if (!dep.IsSupported() && !dep.IsRefused() && plat::EqualsNoCaseAscii(dep.m_sDependency, item.m_sName))
        out->Add(dep);
  }
  return out->Items().empty() ? E_FAIL : S_OK;
}

// Lists the items of list 0 meant for this domain, whether or not they need an update. Another
// list type is E_FAIL, as is an empty result. The domain must match exactly, including letter
// case.
HRESULT QMZ_LiveUpdateManager::SupportedItems(int list_type, QMZ_LiveUpdateList* out) const {
  if (!out) return E_INVALIDARG;
  out->Clear();
  if (!HaveSetting() || list_type != 0 || m_List0.Items().empty()) return E_FAIL;
  for (const QMZ_LiveUpdateItem& item : m_List0.Items()) {
    const auto& domains = item.m_SupportDomain;
    if (item.IsSupported() && std::find(domains.begin(), domains.end(), m_pSetting->m_sDomain) != domains.end())
      out->Add(item);
  }
  return out->Items().empty() ? E_FAIL : S_OK;
}

HRESULT QMZ_LiveUpdateManager::CheckFoldersWritable(std::string* why) const {
  const std::string program = QMZ_LiveUpdateFolder::Get(QMZ_LiveUpdateFolder::kCurrentDir);
  const std::string update = QMZ_LiveUpdateFolder::Get(QMZ_LiveUpdateFolder::kSupportDir);
  // An update folder that does not exist yet has to be created, so its parent is tested in its
  // place. Creating a file in a folder takes both write and search permission, hence W_OK and X_OK
  // together.
  for (const std::string& f : {program, plat::DirectoryExists(update) ? update : plat::Parent(update)}) {
    if (::access(f.c_str(), W_OK | X_OK) != 0) {
      if (why) *why = f;
      return E_ACCESSDENIED;
    }
  }
  return S_OK;
}

HRESULT QMZ_LiveUpdateManager::DownStart(HWND window) {
  if (!m_pDownloader || !window) return E_FAIL;
  QMZ_LiveUpdateList sel0, sel1;
  // The results are ignored on purpose: E_FAIL also means "nothing selected", which is normal for
  // one of the two lists. Only when both are empty is there nothing to download.
  SelectItems(0, &sel0);
  SelectItems(1, &sel1);
  if (sel0.Items().empty() && sel1.Items().empty()) return E_FAIL;
  // Drops what an earlier start may have queued, so that the queue matches the present selection.
  m_pDownloader->Clear();
  const std::string self = QMZ_LiveUpdateContext::Get().GetProgramPath();
  for (const QMZ_LiveUpdateList* sel : {&sel0, &sel1}) {
    for (const QMZ_LiveUpdateItem& item : sel->Items()) {
      const std::string d = item.GetDownloadPath();
      if (CanonicalPath(d) == self) continue;  // never over the running program
      m_pDownloader->AddItem(item.m_sSourceLocation.c_str(), d.c_str(), static_cast<DWORD>(item.m_nRealFileSize),
                             item.m_sSha256.c_str());
    }
  }
  return m_pDownloader->Start(window) == S_OK ? S_OK : E_FAIL;
}

// Selects the items again and compares each file with its list entry, stopping at the first one
// that fails. Existence and size are tested before the SHA-256, so a missing or cut-off file is
// reported as such and is not read through for a hash. A file whose hash cannot be computed is
// refused like one with a different hash.
HRESULT QMZ_LiveUpdateManager::CheckDownloads() {
  QMZ_LiveUpdateList sel0, sel1;
  SelectItems(0, &sel0);
  SelectItems(1, &sel1);
  const std::string self = QMZ_LiveUpdateContext::Get().GetProgramPath();
  for (const QMZ_LiveUpdateList* sel : {&sel0, &sel1}) {
    for (const QMZ_LiveUpdateItem& item : sel->Items()) {
      const std::string d = item.GetDownloadPath();
      std::string why;
      auto size = plat::FileSize(d);
      if (!size) {
        why = d + " was not downloaded";
      } else if (*size != item.m_nRealFileSize) {
        why = plat::Format("%s has %llu bytes, the signed list says %llu", d.c_str(),
                           static_cast<unsigned long long>(*size),
                           static_cast<unsigned long long>(item.m_nRealFileSize));
      } else if (auto sum = plat::net::FileSha256(d); !sum || !plat::EqualsNoCaseAscii(*sum, item.m_sSha256)) {
        why = d + " is not the file the publisher signed (its SHA-256 differs)";
      }
      if (why.empty()) continue;
      // The refused file is removed so that it does not stay in the update folder. The running
      // program is spared; DownStart does not fetch over it either, yet its file still has to pass
      // this check.
      if (CanonicalPath(d) != self) (void)plat::DeleteFile(d);
      const std::string text = "The update was refused: " + why + ". Nothing was installed.";
      // Recording the text makes Finish treat the run as failed, which keeps the autostart entry.
      m_Failures.push_back(text);
      plat::Log(plat::LogLevel::Error, "liveupdate", text);
      QMZ_LiveUpdateUi::Current().Message(m_pDownloader ? m_pDownloader->GetNotifyWindow() : nullptr, text,
                                          kCaptionDownload, kBoxError);
      return E_FAIL;
    }
  }
  return S_OK;
}

// The entry names the program that is running now. It is in place during the setup, so an
// interrupted one is taken up at the next login; Finish deletes it after a run without failures.
HRESULT QMZ_LiveUpdateManager::WriteRunValue() {
  return QMZ_LiveUpdateAutostart::Write(QMZ_LiveUpdateContext::Get().GetProgramPath());
}

void QMZ_LiveUpdateManager::AddSetupItems(const QMZ_LiveUpdateList& list) {
  if (m_pRunner) m_pRunner->AddItems(list);
}

// Queues the items of list 0 ahead of those of list 1, then starts the worker.
// CloseRunningPrograms reads this same queue, so the items must be added before the start.
HRESULT QMZ_LiveUpdateManager::SetupStart(HWND window) {
  if (!m_pRunner || !window) return E_FAIL;
  QMZ_LiveUpdateList sel0, sel1;
  SelectItems(0, &sel0);
  SelectItems(1, &sel1);
  AddSetupItems(sel0);
  AddSetupItems(sel1);
  m_pRunner->SetStartCheckMs(m_nStartCheckMs);
  return m_pRunner->Start(window);
}

// Looks up the processes for all names first and asks them to close together, so they share one
// grace period. What AskProcessesToClose returns is still running and is put to the user one by
// one. The first "No", or a process that cannot be ended, gives E_ABORT; programs closed up to
// then are not started again.
HRESULT QMZ_LiveUpdateManager::CloseProgramsNamed(HWND owner, const std::vector<std::string>& names) {
  const std::string tree = QMZ_LiveUpdateFolder::Get(QMZ_LiveUpdateFolder::kTargetDir);
  std::vector<QMZ_LiveUpdateProcess> procs;
  for (const std::string& name : names) {
    if (name.empty()) continue;
    for (const QMZ_LiveUpdateProcess& p : FindSuiteProcesses(name, tree)) {
      // The same program can be found under two names, for example as the main program and as a
      // queued item. Comparing process ids keeps the user from being asked twice about it.
      if (std::none_of(procs.begin(), procs.end(), [&](const auto& q) { return q.pid == p.pid; })) procs.push_back(p);
    }
  }
  if (procs.empty()) return S_OK;
  for (const QMZ_LiveUpdateProcess& p : AskProcessesToClose(procs, m_nCloseGraceMs)) {
    const std::string text = plat::Format(
        "%s (process %d) is still running after it was asked to close.\n\nEnd it now? Work not saved in it will be "
        "lost. Choose No to stop the update; nothing will be changed.",
        p.exe.c_str(), static_cast<int>(p.pid));
    if (!QMZ_LiveUpdateUi::Current().Ask(owner, text, kCaptionList)) return kAborted;
    if (!EndProcessNow(p)) {
      QMZ_LiveUpdateUi::Current().Message(owner, p.exe + " could not be ended; the update stops and nothing is changed.",
                                          kCaptionList, kBoxError);
      return kAborted;
    }
  }
  return S_OK;
}

HRESULT QMZ_LiveUpdateManager::CloseAgentProgram(HWND owner) {
  if (!HaveSetting()) return E_FAIL;
  return CloseProgramsNamed(owner, {FileNamePart(m_pSetting->m_sAgentProgram)});
}

HRESULT QMZ_LiveUpdateManager::CloseMainProgram(HWND owner) {
  if (!HaveSetting()) return E_FAIL;
  return CloseProgramsNamed(owner, {FileNamePart(m_pSetting->m_sMainProgram)});
}

// Needs a filled queue and the downloads still in place, because IsProgramFile is asked about the
// downloaded copy of each item. Unlike the two functions above, it records a failure when the
// programs stay open, so Finish leaves the run to be retried.
HRESULT QMZ_LiveUpdateManager::CloseRunningPrograms(HWND owner) {
  if (!HaveSetting()) return E_FAIL;
  std::vector<std::string> names = {FileNamePart(m_pSetting->m_sAgentProgram),
                                    FileNamePart(m_pSetting->m_sMainProgram)};
  // The updater's own item is left alone: its other copy is the one that
  // handed over to this one and ends by itself.
  const std::string self = plat::FileName(QMZ_LiveUpdateContext::Get().GetProgramPath());
  if (m_pRunner) {
    for (const QMZ_LiveUpdateItem& item : m_pRunner->Queue().Items()) {
      if (plat::EqualsNoCaseAscii(item.m_sRealFileName, self)) continue;
      if (IsProgramFile(item.GetDownloadPath())) names.push_back(item.m_sRealFileName);
    }
  }
  const HRESULT r = CloseProgramsNamed(owner, names);
  if (r != S_OK) m_Failures.push_back("the programs to update were not closed; nothing was changed");
  return r;
}

HRESULT QMZ_LiveUpdateManager::LaunchMainProgram(std::string* why) {
  if (!m_pSetting || m_pSetting->m_sMainProgram.empty()) return E_FAIL;
  std::string relative = m_pSetting->m_sMainProgram;
  // The setting may be written with backslashes: "bin\app.exe" becomes "bin/app.exe" before it is
  // joined to the install tree.
  std::replace(relative.begin(), relative.end(), '\\', '/');
  const std::string tree = QMZ_LiveUpdateFolder::Get(QMZ_LiveUpdateFolder::kTargetDir);
  const std::string path = plat::Join(tree, relative);
  // Any ".." is refused, even inside a name such as "a..b", and the joined path must still lie in
  // the install tree. Only then is the file looked for and started.
  if (relative.find("..") != std::string::npos || !IsInsideFolder(tree, path)) {
    if (why) *why = "MainProgram " + m_pSetting->m_sMainProgram + " is not inside the install tree";
    return E_FAIL;
  }
  if (!plat::FileExists(path)) {
    if (why) *why = path + " does not exist";
    return E_FAIL;
  }
  auto pid = StartProgram(path, {}, true);
  if (!pid) {
    if (why) *why = pid.error().message;
    return E_FAIL;
  }
  std::string failure;
  // A process id alone does not prove a good start. The program is watched for m_nStartCheckMs
  // (1500 by default), and Finish relies on this answer to keep or undo the installed files.
  if (!StartedWell(*pid, m_nStartCheckMs, &failure)) {
    if (why) *why = path + ": " + failure;
    return E_FAIL;
  }
  return S_OK;
}

HRESULT QMZ_LiveUpdateManager::RemoveUpdateFolder() {
  const std::string support = QMZ_LiveUpdateFolder::Get(QMZ_LiveUpdateFolder::kSupportDir);
  const std::string current = QMZ_LiveUpdateFolder::Get(QMZ_LiveUpdateFolder::kCurrentDir);
  if (support.empty() || current.empty()) return E_FAIL;
  // Guards against deleting the program folder itself. When the support folder is the current
  // folder, or is not called "update", only the "update" folder below the current folder is
  // deleted: with both at /opt/a, that is /opt/a/update.
  if (CanonicalPath(support) == CanonicalPath(current) || !plat::EqualsNoCaseAscii(plat::FileName(support), "update"))
    return DeleteFolderTree(plat::Join(current, "update"));
  return DeleteFolderTree(support);
}

HRESULT QMZ_LiveUpdateManager::Finish(HWND owner) {
  // Works on a copy: what is added below goes into the final message but not into m_Failures.
  std::vector<std::string> failures = m_Failures;
  QMZ_LiveUpdateInstall* install = m_pRunner ? m_pRunner->Install() : nullptr;
  if (m_pRunner) failures.insert(failures.end(), m_pRunner->Failures().begin(), m_pRunner->Failures().end());

  std::string why;
  const HRESULT started = LaunchMainProgram(&why);
  bool installed = false;
  // With files replaced, the start of the main program decides: it runs, and the change is made
  // final, or it does not, and the old files come back. Commit must wait for the start, as it
  // gives up the way back.
  if (install && install->HasChanges()) {
    if (started == S_OK) {
      install->Commit();
      installed = true;
    } else {
      install->Rollback();
      failures.push_back("the updated main program did not start (" + why + "); the previous files were put back");
      std::string again;
      // The restored program is started so that the user is not left without it. If that fails too
      // it is only logged, since the failure that caused the rollback is already in the list.
      if (LaunchMainProgram(&again) != S_OK) plat::Log(plat::LogLevel::Error, "liveupdate", again);
    }
  } else if (started != S_OK) {
    // Nothing was replaced, so there is nothing to undo. This is a warning and not a failure, and
    // it does not keep the autostart entry.
    plat::LogF(plat::LogLevel::Warn, "liveupdate", "the main program was not started: %s", why.c_str());
  }

  if (failures.empty()) {
    QMZ_LiveUpdateAutostart::Delete();
    RemoveUpdateFolder();
  } else {
    std::string text = "The update could not be completed:\n";
    for (const std::string& f : failures) text += "- " + f + "\n";
    text += "It will be tried again the next time you log in.";
    QMZ_LiveUpdateUi::Current().Message(owner, text, kCaptionList, kBoxError);
  }

  // Reached only after a commit, which also means that m_pRunner is set. After a rollback no
  // restart is asked for, because the old files are back in place.
  if (installed && HaveSetting()) {
    for (const auto& done : m_pRunner->InstalledItems()) {
      if (done.item.NeedsReboot(done.list_type, m_pSetting->m_nMethod, m_pSetting->m_sDomain)) {
        QMZ_LiveUpdateUi::Current().Message(
            owner,
            plat::Format("%s LiveUpdate installed changes that take effect once the computer has restarted. Please "
                         "restart it when your work is saved.",
                         m_pSetting->m_sTitle.c_str()),
            kCaptionList, kBoxInformation);
        // One notice covers the whole run, however many items need a restart.
        break;
      }
    }
  }
  return S_OK;
}

void QMZ_LiveUpdateManager::StopWorkers() {
  if (m_pDownloader) m_pDownloader->Stop();
  if (m_pRunner) m_pRunner->Stop();
}

}  // namespace QMZ::LiveUpdate
