// The song-database worker: records for the files just sent, the rescan of
// the whole player, and the tags of one song (see QMZ_DeviceLibrarySync.h).
// Everything here runs on the worker thread while the user-interface
// thread sits in the popup's modal loop; players are reached through
// clones of the connected device.
#include <cstring>
#include <memory>
#include <set>

#include "QMZ_DeviceLibraryProgress.h"
#include "QMZ_DeviceLibrarySync.h"
#include "QMZ_Device/QMZ_Device.h"
#include "QMZ_Device/QMZ_DeviceInfo.h"
#include "QMZ_Device/QMZ_NDM.h"
#include "QMZ_Media/QMZ_Media.h"
#include "device_library_sync_internal.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/path.h"
#include "plat/text.h"

namespace QMZ::Main {

using QMZ::Device::QMZ_Device;
using QMZ::Device::QMZ_Folder;

namespace {

// The part after the last separator of a Windows or Linux path.
std::string LastComponent(const std::string& path) {
  const size_t sep = path.find_last_of("\\/");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string FolderPart(const std::string& path) {
  const size_t sep = path.find_last_of("\\/");
  return sep == std::string::npos ? std::string() : path.substr(0, sep);
}

// Models reached through a drive letter.
bool HasDriveKind(DWORD kind) {
  return kind == QMZ::Device::QMZ_KIND_NDM || kind == QMZ::Device::QMZ_KIND_UMS ||
         kind == QMZ::Device::QMZ_KIND_WMDM || kind == QMZ::Device::QMZ_KIND_WMDM_DRIVE;
}

// The PC path of a file: a player path with its drive letter through the
// drive table, any other as it is.
std::string LocalOf(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') {
    const auto local = plat::FromWindows(path);
    return local ? *local : std::string();
  }
  return path;
}

// Text 1248 with the count in place of its "%d".
std::string CountText(int count) {
  std::string text = ResText(kStrSongDbCountFormat);
  const size_t at = text.find("%d");
  if (at == std::string::npos) return text + " " + std::to_string(count);
  return text.replace(at, 2, std::to_string(count));
}

}  // namespace

bool IsSongName(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.size() < 3) return false;
  const std::string ext = plat::ToLowerAscii(name.substr(name.size() - 3));
  return ext == "mp3" || ext == "wav" || ext == "wma" || ext == "asf" || ext == "ogg";
}

void QMZ_DeviceLibrarySync::ReadSongTags(const std::string& filePath, const std::string& playerPath) {
  // Recordings and the player's own folders hold no songs for the database.
  const std::string folder = FolderPart(playerPath.empty() ? filePath : playerPath);
  for (const char* skipped : {"RECORDED", "SYSTEM", "DATA"})
    if (folder.find(skipped) != std::string::npos) return;
  if (!IsSongName(filePath)) return;

  QMZ_DeviceSongRecord record;
  record.strPath = filePath;
  bool tagged = false;
  QMZ_Device* device = m_Run.device.get();
  if (device && device->GetDeviceType() == QMZ::Device::QMZ_DEVICE_TYPE_DRIVE) {
    if (auto* kit = dynamic_cast<QMZ::Device::QMZ_NDM_Device*>(device)) {
      QMZ::Device::QMZ_META_DATA data {};
      if (kit->GetMetaData(filePath.c_str(), &data)) {
        // The kit's texts are cut to their fields: a cut character becomes U+FFFD.
        auto text = [](const char* s, size_t n) {
          return plat::Utf16ToUtf8Lossy(plat::Utf8ToUtf16Lossy(std::string(s, strnlen(s, n))));
        };
        record.strTitle = text(data.title, sizeof data.title);
        record.strArtist = text(data.artist, sizeof data.artist);
        record.strAlbum = text(data.album, sizeof data.album);
        record.strGenre = text(data.genre, sizeof data.genre);
        tagged = true;
      }
    }
  }
  if (!tagged) {
    HRESULT hr = 0;
    const std::string local = LocalOf(filePath);
    std::unique_ptr<QMZ::Media::QMZ_Media> item(
        local.empty() ? nullptr : QMZ::Media::QMZ_Media::Instance(local.c_str(), false, &hr));
    if (item) {
      record.strTitle = item->get_Title();
      record.strArtist = item->get_Artist();
      record.strAlbum = item->get_Album();
      record.strGenre = item->get_Genre();
    } else {
      record.strTitle = LastComponent(filePath);
    }
  }
  if (!m_pWorking->AddRecord(record, playerPath))
    plat::LogF(plat::LogLevel::Info, "devdb", "no record for %s: a text is too long or the database is full",
               filePath.c_str());
}

void QMZ_DeviceLibrarySync::AddPendingWork() {
  QMZ_Device* device = m_Run.device.get();
  const std::string& folder = m_Run.folder;
  const DWORD kind = device->GetDeviceAttr();
  const char drive = device->GetDrive();
  const bool through_drive = HasDriveKind(kind) && drive;
  // Without a drive: what the transfer says it sent, and what is there now.
  std::set<std::string> transferred(m_Run.transferred.begin(), m_Run.transferred.end());
  std::set<std::string> present;  // names in lower case
  if (!through_drive) {
    std::unique_ptr<QMZ_Device> clone(device->CreateClone());
    if (clone && clone->SetFolder(folder.c_str())) {
      clone->GetFolder()->Update();
      for (DWORD i = 0; i < clone->GetFolder()->Count(); ++i)
        present.insert(plat::ToLower(clone->GetFolder()->GetItem(static_cast<int>(i))->GetName()));
    }
  }
  const std::vector<std::string> pending = m_Pending;
  const int n = static_cast<int>(pending.size());
  for (int i = 1; i <= n; ++i) {
    const std::string& pc = pending[static_cast<size_t>(i - 1)];
    const std::string name = LastComponent(pc);
    if (through_drive) {
      // The copy now on the player is read; a file that did not get there
      // gets no record.
      const std::string file = FoldBackslashes(plat::Format("%c:%s\\%s", drive, folder.c_str(), name.c_str()));
      const std::string local = LocalOf(file);
      if (!local.empty() && plat::FileExists(local)) ReadSongTags(file, "");
    } else {
      const std::string player = FoldBackslashes(folder + "\\" + name);
      if (m_pWorking->FindRecord(player) < 0 && (transferred.count(pc) || present.count(plat::ToLower(name))))
        ReadSongTags(pc, player);
    }
    m_pPopup->SetItem(ResText(kStrSongDbReading));
    m_pPopup->SetCount(plat::Format("%s: %d / %d", ResText(kStrSongDbCountLabel).c_str(), i, n));
    const int percent = i * 100 / n;
    m_pPopup->SetPosition(percent);
    m_pPopup->SetPercentText(plat::Format("%d %%", percent));
  }
}

bool QMZ_DeviceLibrarySync::WalkPlayerFolder(const std::string& folderPath, int* count) {
  std::unique_ptr<QMZ_Device> clone(m_Run.device->CreateClone());
  if (!clone || !clone->SetFolder(folderPath.c_str())) {
    // A folder that cannot be read is passed over; the root cannot be.
    if (folderPath == "\\") Fail("the player's folders cannot be read");
    return folderPath != "\\";
  }
  QMZ_Folder* folder = clone->GetFolder();
  folder->Update();
  const DWORD kind = clone->GetDeviceAttr();
  const char drive = clone->GetDrive();
  const bool wmdm = clone->GetDeviceType() == QMZ::Device::QMZ_DEVICE_TYPE_WMDM;
  auto stop_if_cancelled = [&] {
    if (!m_pPopup->IsCancelled()) return false;
    m_nCancelled = 1;
    return true;
  };
  for (DWORD i = 0; i < folder->Count(); ++i) {
    const QMZ::Device::QMZ_File* item = folder->GetItem(static_cast<int>(i));
    const std::string name = item->GetName();
    if (name.size() < 3 && !name.empty() && name[0] == '.') continue;
    if (item->IsFolder()) {
      if (!WalkPlayerFolder(folderPath + name + "\\", count)) return false;
      continue;
    }
    if (!IsSongName(name)) continue;
    if (stop_if_cancelled()) return false;
    ++*count;
    m_pPopup->SetItem(name);
    m_pPopup->SetCount(CountText(*count));
    m_pPopup->SetPosition(0);
    const std::string player_path = folderPath + name;
    const int saved = m_pSaved->FindRecord(player_path);
    if ((drive && kind != QMZ::Device::QMZ_KIND_WMDM_NOTICE) || saved < 0) {
      if (wmdm) {
        // A copy on the PC is read and then deleted.
        if (!folder->Hoistpix(m_hOwner, {player_path}, 1)) continue;
        if (stop_if_cancelled()) {
          for (const auto& copy : folder->GetTransferred()) (void)plat::DeleteFile(copy);
          return false;
        }
        m_pPopup->SetPosition(100);
        for (const auto& copy : folder->GetTransferred()) {
          if (!plat::FileExists(copy)) continue;
          ReadSongTags(copy, player_path);
          (void)plat::DeleteFile(copy);
        }
      } else {
        ReadSongTags(FoldBackslashes(plat::Format("%c:%s", drive, folder->GetItemName(static_cast<int>(i)).c_str())),
                     "");
      }
    } else {
      QMZ_DeviceSongRecord record;
      if (m_pSaved->GetRecord(saved, &record)) (void)m_pWorking->AddRecord(record, "");
      if (stop_if_cancelled()) return false;
      m_pPopup->SetPosition(100);
    }
  }
  return true;
}

}  // namespace QMZ::Main
