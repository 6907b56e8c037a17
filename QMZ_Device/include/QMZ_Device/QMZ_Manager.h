// The one object through which a host finds, connects and loses a player.
// It enumerates attached players (detection plus the device table), builds
// the one connected player object, turns hot-plug notices into connect and
// disconnect, and counts, across the suite's processes, the managers that
// asked for AutoPlay to stay off (no system policy is changed here).
//
// Threads: every call comes on the host's user-interface thread. Hot-plug
// notices arrive as the host's message (Initialize): wParam 0 arrival, 1
// removal, lParam 0; the host answers by calling OnDeviceChange(wParam,
// DEVICE_MODE_WMDM).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "QMZ_Device/QMZ_Device.h"
#include "plat/winuser.h"

namespace plat::device {
class Monitor;
}

namespace QMZ::Device {

struct stFoundDevice {
  int nRow = 0;
  std::string strDeviceName;
  std::string strCanonicalName;
  std::string strStorageName;
  std::string strSerial;
  int cDrive = 0;
  // The USB ids of the entry, to recognise a drive-less player later.
  DWORD dwVendorID = 0;
  DWORD dwProductID = 0;
};

class QMZ_WMDM_Notification;

class QMZ_Manager {
 public:
  enum DEVICE_MODE { DEVICE_MODE_WMDM = 1, DEVICE_MODE_SYSTEM = 2, DEVICE_MODE_ALL = 255 };

  QMZ_Manager();
  QMZ_Manager(QMZ_Manager& other);             // takes over the other's player, list and sink
  QMZ_Manager& operator=(QMZ_Manager& other);  // the same
  virtual ~QMZ_Manager();

  // Hot-plug notices go to host as message from now on (2035 for the tray
  // agent, 11935 for the main program). Set-up failures are swallowed.
  void Initialize(HWND host, UINT message);
  void Uninitialize();

  BOOL Connect(DEVICE_MODE mode, int index);
  void Disconnect();
  BOOL IsConnected();
  QMZ_Device* GetDevice();
  const std::vector<stFoundDevice>& GetFoundDevices() const { return m_Found; }

  int OnDeviceChange(UINT event, DEVICE_MODE source);
  int OnSystemDeviceChange(UINT event);
  int OnWMDMMessage(DWORD type);
  int OnPreDeviceChange(UINT, DWORD) { return 0; }
  // Whether a supported player is attached (mode 2 is widened to 255); no
  // player is connected.
  BOOL IsDeviceAvailable(DEVICE_MODE mode);

  // AutoPlay switching, counted across the suite's processes: 0 when the
  // state asked for is the one already asked for, or when the count cannot
  // be kept; else 1.
  static int AutoplayEnable(BOOL enable);
  // How many processes have AutoPlay switched off now (for the host and tests).
  static int AutoplayOffCount();
  static BOOL IsWindowsXPOrGreater() { return TRUE; }

 private:
  int EnumDevice(DEVICE_MODE mode);
  // Whether the connected player is gone: its drive no longer mounted, or,
  // without a drive, no attached player with its serial and ids.
  bool PlayerGone();

  std::unique_ptr<QMZ_Device> m_pDevice;
  std::vector<stFoundDevice> m_Found;
  int m_bEnumerating = 0;
  std::unique_ptr<QMZ_WMDM_Notification> m_pSink;
  stFoundDevice m_Connected;  // the entry the player was built from
};

// Forwards hot-plug notices to the host window.
class QMZ_WMDM_Notification {
 public:
  QMZ_WMDM_Notification(HWND host, UINT message);
  ~QMZ_WMDM_Notification();

 private:
  HWND m_hHost;
  UINT m_nMessage;
  std::unique_ptr<plat::device::Monitor> m_pMonitor;
};

}  // namespace QMZ::Device
