// What every connected player shares, whatever reaches it.
#include <cstring>

#include "QMZ_Device/QMZ_Device.h"
#include "QMZ_Device/QMZ_DeviceInfo.h"
#include "plat/debug.h"
#include "plat/text.h"
#include "plat/window.h"
#include "device_strings.h"
#include "support_libs.h"

namespace QMZ::Device {

QMZ_Device::QMZ_Device(int row, char drive) : m_nRow(row), m_cDrive(drive) {}

// Takes the folder away from the other device, which is left without one.
QMZ_Device::QMZ_Device(QMZ_Device& other)
    : m_nRow(other.m_nRow),
      m_cDrive(other.m_cDrive),
      m_nTotal(other.m_nTotal),
      m_nFree(other.m_nFree),
      m_pFolder(std::move(other.m_pFolder)) {
  // The folder points back at its device, which would otherwise still be the old one.
  if (m_pFolder) m_pFolder->m_pDevice = this;
}

QMZ_Device::~QMZ_Device() = default;

// The previous folder is destroyed here. Passing null just drops it, which the mass-storage
// destructor uses to end a transfer before the device goes.
void QMZ_Device::ReplaceFolder(std::unique_ptr<QMZ_Folder> folder) { m_pFolder = std::move(folder); }

// Bit 16 is what Upload requires; other models return at once from there.
DWORD QMZ_Device::GetAttribute() const { return GetName().find("RP-L1") != std::string::npos ? 16 : 0; }

// The base has no copy to offer, so callers must expect null unless a derived class overrides
// this.
QMZ_Device* QMZ_Device::CreateClone() { return nullptr; }

std::string QMZ_Device::GetName() const { return QMZ_DeviceInfo::GetItem(m_nRow).strDisplayName; }
std::string QMZ_Device::GetStorageLabel() const { return QMZ_DeviceInfo::GetItem(m_nRow).strName; }
DWORD QMZ_Device::GetDeviceAttr() { return QMZ_DeviceInfo::GetItem(m_nRow).dwKind; }
QMZ_DEVICE_DEVNO QMZ_Device::GetDeviceNo() { return QMZ_DeviceInfo::GetItem(m_nRow).nVideoIdx; }
std::string QMZ_Device::GetPlaylistPath() const { return QMZ_DeviceInfo::GetItem(m_nRow).strPlaylistFolder; }

void QMZ_Device::CleanPlaylist() const {
  const std::string folder = GetPlaylistPath();
  if (!m_cDrive || folder.empty()) return;
  std::string path = plat::Format("%c:\\%s", m_cDrive, folder.c_str());
  // A folder that begins with a backslash doubles the one after the colon: E and "\PL" give
  // "E:\\PL", reduced to "E:\PL". Searching again from the start also shrinks longer runs.
  for (size_t p; (p = path.find("\\\\")) != std::string::npos;) path.erase(p, 1);
  CallUpdatePL(path);
}

namespace {

// Lives on the stack of Upload, so the worker may use it only until RunProgressDialog returns.
struct UploadData {
  QMZ_Device* device;
  std::string photo, video;
  int move;
};

}  // namespace

void QMZ_Device::Upload(HWND parent, const char* photoFolder, const char* videoFolder, int move) {
  if (!(GetAttribute() & 16) || !m_cDrive) return;
  UploadData data{this, photoFolder ? photoFolder : "", videoFolder ? videoFolder : "", move};
  RunProgressDialog(parent, &QMZ_Device::staticUploadProc, &data);
}

// Entry point of the progress dialog's worker. It fetches the data block, hides a dialog that has
// no owner, and turns an exception into the result 0 so that none leaves the callback.
UINT QMZ_Device::staticUploadProc(QMZ_ProgressDialog* dialog) {
  if (!dialog) return 0;
  auto* data = static_cast<UploadData*>(dialog->GetData());
  if (!data || !data->device) return 0;
  if (!dialog->GetOwner()) dialog->Hide();
  try {
    return data->device->Upload_Func(dialog);
  } catch (...) {
    return 0;
  }
}

// Scans the two PC folders against the player's root, starts the copier and waits for the dialog
// to be terminated. Auto-close is set on the early exit for a missing copier too, so the dialog is
// not left open.
UINT QMZ_Device::Upload_Func(QMZ_ProgressDialog* dialog) {
  if (!dialog) return 0;
  auto* data = static_cast<UploadData*>(dialog->GetData());
  const HoistpixFunctions* hp = Hoistpix();
  if (!data || !hp) {
    plat::Log(plat::LogLevel::Warn, "device", "the photo copier is not available");
    dialog->SetAutoClose(true);
    return 0;
  }
  const std::string root = plat::Format("%c:\\", m_cDrive);
  HWND hwnd = dialog->GetSafeHwnd();
  // The window's user data reads 0 during the scan and holds the queued count before the copier
  // starts.
  plat::SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
  const int queued = hp->scan(hwnd, root.c_str(), data->photo.c_str(), data->video.c_str(), data->move != 0);
  plat::SetWindowLongPtr(hwnd, GWLP_USERDATA, queued);
  hp->start();
  dialog->SetTitle(Str(9211), true);
  dialog->EnableCancel(true);
  dialog->Update();
  // With nothing queued the wait is skipped and the dialog closes at once; otherwise the end is
  // polled every 10 ms.
  if (queued > 0) {
    while (!dialog->IsTerminated()) plat::Sleep(10);
  }
  hp->cancel();
  dialog->SetAutoClose(true);
  return 0;
}

// Formats the file's time as local time with the pattern from string 9243. Folders, a failed
// conversion and an empty pattern give an empty string, as does a result that does not fit in 128
// bytes, since strftime then returns 0.
std::string QMZ_File::GetTime() const {
  if (IsFolder()) return {};
  const time_t t = static_cast<time_t>(m_nTime);
  std::tm tm {};
  if (!localtime_r(&t, &tm)) return {};
  const std::string fmt = Str(9243);
  if (fmt.empty()) return {};
  char buf[128];
  const size_t n = std::strftime(buf, sizeof buf, fmt.c_str(), &tm);
  return std::string(buf, n);
}

}  // namespace QMZ::Device
