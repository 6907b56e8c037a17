/*
 * Holds the settings shared by the whole process and answers questions about the system. One lock
 * covers making, deleting, reading and changing the context, and the getters return copies, so a
 * string is not read while another thread replaces it. The probes stand apart: Current() picks the
 * installed object or the default one without that lock.
 */
#include "context.h"

#include <atomic>
#include <mutex>

#include "QMZ_Version/QMZ_Version.h"
#include "paths.h"
#include "plat/path.h"
#include "plat/version_stamp.h"

namespace QMZ::LiveUpdate {

namespace {

std::mutex& ContextLock() {
  static std::mutex m;
  return m;
}
QMZ_LiveUpdateContext* g_context = nullptr;  // guarded by ContextLock()

std::atomic<QMZ_LiveUpdateProbes*> g_probes{nullptr};

}  // namespace

// Runs while Get() holds ContextLock(), so nothing called here may come back to the context: the
// mutex is not recursive.
QMZ_LiveUpdateContext::QMZ_LiveUpdateContext() : m_sProgramPath(CanonicalPath(plat::RunningProgramPath())) {}

QMZ_LiveUpdateContext& QMZ_LiveUpdateContext::Get() {
  std::lock_guard lk(ContextLock());
  if (!g_context) g_context = new QMZ_LiveUpdateContext;
  return *g_context;
}

// A reference taken from Get() dangles after this; the next Get() starts again with the normal
// mode and an empty domain.
void QMZ_LiveUpdateContext::Delete() {
  std::lock_guard lk(ContextLock());
  delete g_context;
  g_context = nullptr;
}

int QMZ_LiveUpdateContext::GetMode() const {
  std::lock_guard lk(ContextLock());
  return m_nMode;
}

void QMZ_LiveUpdateContext::SetMode(int mode) {
  std::lock_guard lk(ContextLock());
  m_nMode = mode;
}

std::string QMZ_LiveUpdateContext::GetProgramPath() const {
  std::lock_guard lk(ContextLock());
  return m_sProgramPath;
}

void QMZ_LiveUpdateContext::SetProgramPath(std::string path) {
  std::string canonical = CanonicalPath(path);
  std::lock_guard lk(ContextLock());
  m_sProgramPath = std::move(canonical);
}

// Takes no lock itself: GetProgramPath() does, and locking twice on one thread would deadlock.
std::string QMZ_LiveUpdateContext::GetProgramFolder() const { return plat::Parent(GetProgramPath()); }

std::string QMZ_LiveUpdateContext::GetDomain() const {
  std::lock_guard lk(ContextLock());
  return m_sDomain;
}

void QMZ_LiveUpdateContext::SetDomain(std::string domain) {
  std::lock_guard lk(ContextLock());
  m_sDomain = std::move(domain);
}

// ---- probes ----

long QMZ_LiveUpdateProbes::GetOSVersion(DWORD* code) {
  char text[256];
  return QMZ::Version::QMZ_Version().GetOSVersion(code, text, sizeof text);
}

long QMZ_LiveUpdateProbes::GetCompatibleOSLCID(UINT* lcid) {
  return QMZ::Version::QMZ_Version().GetCompatibleOSLCID(lcid);
}

// A failed probe yields version 0 beside its error code, whatever it left in v; the IE and WMP
// probes below do the same.
long QMZ_LiveUpdateProbes::GetFileVersion(const std::string& path, QWORD* version) {
  ULARGE_INTEGER v{};
  const long r = QMZ::Version::QMZ_Version().GetFileVersion(path.c_str(), &v);
  *version = SUCCEEDED(r) ? v.QuadPart : 0;
  return r;
}

long QMZ_LiveUpdateProbes::GetIEVersion(QWORD* version) {
  ULARGE_INTEGER v{};
  const long r = QMZ::Version::QMZ_Version().GetIEVersion(&v);
  *version = SUCCEEDED(r) ? v.QuadPart : 0;
  return r;
}

long QMZ_LiveUpdateProbes::GetDirectXVersion(DWORD* code) {
  char text[10];
  return QMZ::Version::QMZ_Version().GetDiectXVersion(code, text, sizeof text, true);
}

long QMZ_LiveUpdateProbes::GetWMPVersion(QWORD* version) {
  ULARGE_INTEGER v{};
  const long r = QMZ::Version::QMZ_Version().GetWMPVersion(&v);
  *version = SUCCEEDED(r) ? v.QuadPart : 0;
  return r;
}

QMZ_LiveUpdateProbes& QMZ_LiveUpdateProbes::Current() {
  static QMZ_LiveUpdateProbes real;
  // Loaded once, so the test and the use see the same pointer even if Install() runs in between.
  QMZ_LiveUpdateProbes* p = g_probes.load();
  return p ? *p : real;
}

void QMZ_LiveUpdateProbes::Install(QMZ_LiveUpdateProbes* probes) { g_probes.store(probes); }

}  // namespace QMZ::LiveUpdate
