// The live-update program: the application object and main().
//
// Start: one instance per program file (a named mutex from a hash of its
// full path; a second start ends silently), the configuration file beside
// the program, the start mode from the command line, then the update
// dialog, modally. The process ends when the dialog does.
#include <memory>
#include <string>

#include "QMZ_HttpDown/QMZ_HttpDown.h"
#include "context.h"
#include "dlg.h"
#include "manager.h"
#include "paths.h"
#include "plat/debug.h"
#include "plat/display.h"
#include "plat/framework.h"
#include "plat/path.h"
#include "plat/resource.h"
#include "plat/thread.h"
#include "plat/version_stamp.h"
#include "start.h"

namespace QMZ::LiveUpdate {

namespace {
constexpr char kResourceFolder[] = "QMZ_LiveUpdate_res";
constexpr char kConfigMissing[] = "라이브업데이트의 qmzupdate.inf 파일이 없습니다.";
}  // namespace

class QMZ_LiveUpdateApp : public CWinApp {
 public:
  QMZ_LiveUpdateApp() : CWinApp("QMZ_LiveUpdate") {}

  BOOL InitInstance() override {
    plat::display::DeclareInteractive();
    CWinApp::InitInstance();
    QMZ_LiveUpdateContext& ctx = QMZ_LiveUpdateContext::Get();
    ctx.SetProgramPath(plat::RunningProgramPath());

    // One instance per program file; without a mutex the program runs
    // unguarded.
    if (!m_Instance.TryAcquire(InstanceMutexName(ctx.GetProgramPath())) &&
        plat::GetLastError() == ERROR_ALREADY_EXISTS)
      return FALSE;

    auto resources = plat::LoadResourceLibrary(plat::Join(ctx.GetProgramFolder(), kResourceFolder));
    if (resources) {
      m_hResources = *resources;
      AfxSetResourceHandle(m_hResources);
    } else {
      plat::Log(plat::LogLevel::Error, "liveupdate", resources.error().message);
    }
    RouteDownloaderBoxes();

    const int mode = StartModeOf(CommandLineOf(m_argc, m_argv), ctx.GetProgramPath());
    auto dialog = std::make_unique<QMZ_LiveUpdateDlg>(m_hResources, mode);
    if (dialog->Model().Manager().ReadInit() != S_OK) {
      ::MessageBox(nullptr, kConfigMissing, m_pszAppName, MB_OK);
      return FALSE;
    }
    SetRegistryKey("Korvel");
    m_pszProfileName = "QMZ_LiveUpdate\\General";
    ctx.SetMode(mode);
    m_pMainWnd = dialog.get();
    dialog->DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
  }

  int ExitInstance() override {
    QMZ_LiveUpdateContext::Delete();
    const int code = CWinApp::ExitInstance();
    if (m_hResources) plat::FreeResourceLibrary(m_hResources);
    m_hResources = nullptr;
    return code;
  }

 private:
  plat::NamedMutex m_Instance;
  HINSTANCE m_hResources = nullptr;
};

}  // namespace QMZ::LiveUpdate

int main(int argc, char** argv) {
  QMZ::LiveUpdate::QMZ_LiveUpdateApp app;
  return AfxWinMain(argc, argv);
}
