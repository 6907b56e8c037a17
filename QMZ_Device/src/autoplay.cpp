// AutoPlay switching, counted across the suite's processes. There is no
// drive-type AutoRun policy on this system, so nothing else changes: the
// count says how many processes asked for AutoPlay to stay off. Each such
// process keeps a file named after its id in a folder of the runtime
// folder; files of processes that died are not counted (and are removed).
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "QMZ_Device/QMZ_Manager.h"
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/text.h"
#include "plat/thread.h"

namespace QMZ::Device {

namespace {

std::mutex g_autoplay;
BOOL g_enabled = TRUE;  // the state this process last asked for; guarded by g_autoplay

std::string Folder() { return plat::Join(plat::RuntimeFolder(), "autoplay-off"); }

bool Alive(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

// Counts the live holders, removing the files of dead ones. Under the lock file.
int CountHolders(const std::string& folder) {
  int count = 0;
  auto list = plat::ListFolder(folder, "*");
  if (!list) return 0;
  for (const auto& e : *list) {
    char* end = nullptr;
    const long pid = std::strtol(e.name.c_str(), &end, 10);
    if (!end || *end != '\0') continue;
    if (Alive(pid))
      ++count;
    else
      (void)plat::DeleteFile(e.path);
  }
  return count;
}

}  // namespace

int QMZ_Manager::AutoplayEnable(BOOL enable) {
  std::lock_guard lock(g_autoplay);
  const BOOL want = enable ? TRUE : FALSE;
  if (want == g_enabled) return 0;
  g_enabled = want;
  const std::string folder = Folder();
  if (!plat::CreateFolders(folder)) return 0;
  plat::LockFile guard;
  if (guard.Open(folder + ".lock") != 0 || guard.Lock() != 0) return 0;
  const std::string mine = plat::Join(folder, std::to_string(::getpid()));
  if (!want) {
    if (!plat::WriteFileAtomic(mine, "")) return 0;
  } else {
    (void)plat::DeleteFile(mine);
  }
  CountHolders(folder);
  return 1;
}

int QMZ_Manager::AutoplayOffCount() {
  const std::string folder = Folder();
  plat::LockFile guard;
  if (guard.Open(folder + ".lock") != 0 || guard.Lock() != 0) return 0;
  return CountHolders(folder);
}

}  // namespace QMZ::Device
