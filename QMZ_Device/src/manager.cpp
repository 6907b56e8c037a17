// The device manager: enumeration, connection, hot-plug notices.
#include "QMZ_Device/QMZ_Manager.h"

#include <cstdio>
#include <stdexcept>

#include "QMZ_Device/QMZ_DeviceInfo.h"
#include "QMZ_Device/QMZ_NDM.h"
#include "QMZ_Device/QMZ_UMS.h"
#include "QMZ_Device/QMZ_WMDM.h"
#include "QMZ_Library/QMZ_Ini.h"
#include "detection.h"
#include "plat/debug.h"
#include "plat/device.h"
#include "plat/text.h"
#include "plat/window.h"
#include "device_strings.h"

namespace QMZ::Device {

namespace {

// The service notice shown before a kind-16 model is reached (Korean
// edition only).
const char* const kServiceNotice[] = {
    "해당 장치는 QuilStudio와 통신중에\n\n",
    "일부 동작에서 오류가 나는 것으로 보고 되었습니다.\n\n",
    "현재 수정 중에 있으며 가능한 빠른 시일내에\n\n",
    "업그레이드 하도록 하겠습니다.\n\n",
    "사용중 불편이 있으시면 구입시 제공된 CD에 들어 있는\n\n",
    "QuilStudio 3 또는 Windows Media Player 9(10)으로\n\n",
    "전송하시기 바랍니다.\n\n",
    "(단, 온라인 QuilStudio를 통하여 구입한 유료 음악은\n\n",
    "Windows Media Player 9(10)를 통하여\n\n",
    "전송하시기 바랍니다.)\n\n",
};

// Tries the kinds in the order given and stops at the first hit, so the list is a priority order:
// with {NDM, UMS}, a player that has rows for both gets its NDM row. Row 0 is a valid result; only
// -1 means no match.
int FindFirst(DWORD vendor, DWORD product, std::initializer_list<DWORD> kinds) {
  for (DWORD k : kinds) {
    const int row = FindSupportDeviceIndex(vendor, product, k);
    if (row >= 0) return row;
  }
  return -1;
}

}  // namespace

QMZ_WMDM_Notification::QMZ_WMDM_Notification(HWND host, UINT message) : m_hHost(host), m_nMessage(message) {
  try {
    // The callback captures host and message by value and never touches this object. It posts 0
    // for an arrival and 1 for every other change, the codes OnWMDMMessage tells apart. If Watch
    // throws, the object still exists, but no notices come.
    m_pMonitor = plat::device::TheBackend().Watch([host, message](plat::device::Change c) {
      if (host) plat::PostMessage(host, message, c == plat::device::Change::Arrival ? 0 : 1, 0);
    });
  } catch (const std::exception& e) {
    plat::Log(plat::LogLevel::Warn, "device", std::string("no hot-plug notices: ") + e.what());
  }
}

QMZ_WMDM_Notification::~QMZ_WMDM_Notification() = default;

QMZ_Manager::QMZ_Manager() { AutoplayEnable(0); }

// Takes a non-const reference because it moves: the source loses its device, found list and sink,
// and only m_Connected is copied. The assignment operator does the same.
QMZ_Manager::QMZ_Manager(QMZ_Manager& other)
    : m_pDevice(std::move(other.m_pDevice)),
      m_Found(std::move(other.m_Found)),
      m_pSink(std::move(other.m_pSink)),
      m_Connected(other.m_Connected) {}

QMZ_Manager& QMZ_Manager::operator=(QMZ_Manager& other) {
  if (this != &other) {
    m_pDevice = std::move(other.m_pDevice);
    m_Found = std::move(other.m_Found);
    m_pSink = std::move(other.m_pSink);
    m_Connected = other.m_Connected;
  }
  return *this;
}

QMZ_Manager::~QMZ_Manager() {
  // The player is closed first, while autoplay is still off and the sink still exists.
  m_pDevice.reset();
  AutoplayEnable(1);
  m_pSink.reset();
  m_Found.clear();
}

void QMZ_Manager::Initialize(HWND host, UINT message) {
  // Ends the old watch before the new one starts; a plain assignment would build the second while
  // the first was still running.
  m_pSink.reset();
  m_pSink = std::make_unique<QMZ_WMDM_Notification>(host, message);
}

void QMZ_Manager::Uninitialize() { m_pSink.reset(); }

int QMZ_Manager::EnumDevice(DEVICE_MODE mode) {
  // Guards against re-entry: while the list is being rebuilt, a nested call returns 0 and both
  // device-change handlers ignore their events.
  if (m_bEnumerating) return 0;
  m_bEnumerating = 1;
  RefreshDetection((mode & 1) != 0);
  m_Found.clear();
  for (const auto& e : MediaEntries()) {
    stFoundDevice f;
    int row = -1;
    // A media entry with a drive letter takes its USB ids and serial from the drive record; bit
    // 0x400 in its type decides which kinds are searched.
    if (e.letter) {
      const DriveRecord r = DriveRecordOf(static_cast<char>(e.letter));
      if (e.type & 0x400)
        row = FindFirst(static_cast<DWORD>(r.vendor), static_cast<DWORD>(r.product), {QMZ_KIND_WMDM_NOTICE});
      else
        row = FindFirst(static_cast<DWORD>(r.vendor), static_cast<DWORD>(r.product), {QMZ_KIND_WMDM, QMZ_KIND_WMDM_DRIVE});
      f.strSerial = r.serial;
      f.dwVendorID = static_cast<DWORD>(r.vendor);
      f.dwProductID = static_cast<DWORD>(r.product);
    } else {
      // Without a letter the ids come from the canonical name, lowered first because find is
      // case-sensitive. For example "#VID_0A1B&PID_00C2#" gives vendor 0x0A1B and product 0x00C2.
      // A name without both numbers is skipped.
      const std::string lower = plat::ToLowerAscii(e.canonical);
      const size_t at = lower.find("#vid_");
      unsigned vid = 0, pid = 0;
      if (at == std::string::npos || std::sscanf(lower.c_str() + at, "#vid_%04x&pid_%04x#", &vid, &pid) != 2) continue;
      row = FindFirst(vid, pid, {QMZ_KIND_MTP, QMZ_KIND_WMDM_NOTICE});
      f.strSerial = e.serial;  // the USB strings of that very device
      f.dwVendorID = vid;
      f.dwProductID = pid;
    }
    if (row < 0) continue;
    f.nRow = row;
    f.strDeviceName = e.name;
    f.strCanonicalName = e.canonical;
    f.strStorageName = e.storage;
    f.cDrive = e.letter;
    m_Found.push_back(std::move(f));
  }
  // Second pass, by drive letter. Its entries follow the media entries, so index 0, which the
  // hot-plug handlers connect to, is a media entry when there is one. Nothing compares the two
  // passes, so one drive can appear in both.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const DriveRecord r = DriveRecordOf(letter);
    if (!r.letter) continue;
    const int row = FindFirst(static_cast<DWORD>(r.vendor), static_cast<DWORD>(r.product),
                              {QMZ_KIND_NDM, QMZ_KIND_UMS, QMZ_KIND_WMDM, QMZ_KIND_WMDM_DRIVE});
    if (row < 0) continue;
    stFoundDevice f;
    f.nRow = row;
    f.strSerial = r.serial;
    f.cDrive = letter;
    f.dwVendorID = static_cast<DWORD>(r.vendor);
    f.dwProductID = static_cast<DWORD>(r.product);
    m_Found.push_back(std::move(f));
  }
  // Only tells the user about drives that match a notice-kind row; nothing is added to m_Found, so
  // a Connect that follows still finds no player.
  if (!m_pDevice && mode != DEVICE_MODE_SYSTEM && m_Found.empty()) {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      const DriveRecord r = DriveRecordOf(letter);
      if (!r.letter) continue;
      const int row = FindSupportDeviceIndex(static_cast<DWORD>(r.vendor), static_cast<DWORD>(r.product),
                                             QMZ_KIND_WMDM_NOTICE);
      if (row < 0) continue;
      ShowMessageBox(nullptr, FormatText(Str(9267), {QMZ_DeviceInfo::GetItem(row).strDisplayName}), Str(9268),
                     QMZ_MB_OK, QMZ_MB_ICONINFORMATION);
    }
  }
  m_bEnumerating = 0;
  return 1;
}

BOOL QMZ_Manager::Connect(DEVICE_MODE mode, int index) {
  // The old player is dropped before the search, so a failed Connect leaves none connected.
  m_pDevice.reset();
  if (!EnumDevice(mode)) return 0;
  if (index < 0 || index >= static_cast<int>(m_Found.size())) return 0;
  // A copy, not a reference: another EnumDevice would clear m_Found, and this entry is still
  // needed for m_Connected below.
  const stFoundDevice f = m_Found[static_cast<size_t>(index)];
  const DWORD kind = QMZ_DeviceInfo::GetItem(f.nRow).dwKind;
  const char drive = static_cast<char>(f.cDrive);
  try {
    // The order matters when a row has several kind bits: NDM wins over UMS, and UMS over the WMDM
    // group.
    if (kind & QMZ_KIND_NDM) {
      m_pDevice.reset(new QMZ_NDM_Device(f.nRow, drive));
    } else if (kind & QMZ_KIND_UMS) {
      m_pDevice.reset(new QMZ_UMS_Device(f.nRow, drive));
    } else if (kind & (QMZ_KIND_WMDM | QMZ_KIND_WMDM_NOTICE | QMZ_KIND_MTP | QMZ_KIND_WMDM_DRIVE)) {
      // 1042 (0x0412) is the Windows language id for Korean.
      if ((kind & QMZ_KIND_WMDM_NOTICE) && QMZ::Util::GetUserDefaultLangID() == 1042) {
        std::string text;
        for (const char* line : kServiceNotice) text += line;
        ShowMessageBox(nullptr, text, "서비스 공지", QMZ_MB_NOTICE, 0);
      }
      m_pDevice.reset(new QMZ_WMDM_Device(f.strSerial.c_str(), f.nRow, f.strCanonicalName.c_str(),
                                          f.strDeviceName.c_str(), f.strStorageName.c_str(), drive));
    }
  } catch (const std::exception& e) {
    // Device constructors report failure by throwing, as QMZ_NDM_Device does when the kit finds no
    // fitting player. Either handler turns that into a return of 0.
    plat::Log(plat::LogLevel::Info, "device", std::string("no player connected: ") + e.what());
    m_pDevice.reset();
  } catch (...) {
    m_pDevice.reset();
  }
  // Stored only on success; PlayerGone later compares these ids and this serial with the attached
  // players.
  if (m_pDevice) m_Connected = f;
  return m_pDevice ? 1 : 0;
}

void QMZ_Manager::Disconnect() { m_pDevice.reset(); }
BOOL QMZ_Manager::IsConnected() { return m_pDevice ? 1 : 0; }
QMZ_Device* QMZ_Manager::GetDevice() { return m_pDevice.get(); }

int QMZ_Manager::OnDeviceChange(UINT event, DEVICE_MODE source) {
  if (source == DEVICE_MODE_SYSTEM) return OnSystemDeviceChange(event);
  if (source == DEVICE_MODE_WMDM) return OnWMDMMessage(event);
  return 0;
}

bool QMZ_Manager::PlayerGone() {
  if (!m_pDevice) return false;
  // A player with a drive letter is gone once that drive is no longer mounted; the USB identity is
  // not consulted then.
  if (const char drive = m_pDevice->GetDrive()) return !plat::device::StillMounted(drive);
  // A drive-less player is matched by its identity.
  for (const auto& m : plat::device::TheBackend().MediaPlayers()) {
    if (m.usb.vendor == m_Connected.dwVendorID && m.usb.product == m_Connected.dwProductID &&
        m.usb.serial == m_Connected.strSerial)
      return false;
  }
  return true;
}

int QMZ_Manager::OnWMDMMessage(DWORD type) {
  if (m_bEnumerating || type > 3) return 0;
  // Types 0 and 2 count as arrivals, 1 and 3 as removals. An arrival is ignored while a player is
  // connected. The result is 1 only when a player was connected or dropped.
  if (type == 0 || type == 2) {
    if (!m_pDevice) return Connect(DEVICE_MODE_WMDM, 0);
    return 0;
  }
  // A removal notice does not say which device left, so unplugging something else must not drop
  // the current player.
  if (m_pDevice && PlayerGone()) {
    Disconnect();
    return 1;
  }
  return 0;
}

int QMZ_Manager::OnSystemDeviceChange(UINT event) {
  if (m_bEnumerating) return 0;
  // These are the Windows device-change codes: 0x8000 arrival, 0x8003 removal pending, 0x8004
  // removal complete.
  if (event == 0x8000) {
    if (!m_pDevice) return Connect(DEVICE_MODE_ALL, 0);
    return 0;
  }
  if (event == 0x8003 || event == 0x8004) {
    if (m_pDevice && PlayerGone()) {
      Disconnect();
      return 1;
    }
  }
  return 0;
}

BOOL QMZ_Manager::IsDeviceAvailable(DEVICE_MODE mode) {
  // With SYSTEM, EnumDevice would skip its notice about matching drives; ALL lets it appear. The
  // call also rebuilds m_Found, so indexes taken earlier may no longer fit.
  if (mode == DEVICE_MODE_SYSTEM) mode = DEVICE_MODE_ALL;
  EnumDevice(mode);
  return m_Found.empty() ? 0 : 1;
}

}  // namespace QMZ::Device
