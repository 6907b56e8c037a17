// The player's own playlist file, "BPL PLAYLIST": UTF-16 little-endian with
// a byte-order mark, lines ended by CR LF.
#include <memory>

#include "QMZ_Device/QMZ_Device.h"
#include "QMZ_Device/QMZ_DeviceInfo.h"
#include "QMZ_Device/QMZ_UMS.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/text.h"

namespace QMZ::Device {

namespace {

// The file name and extension of a PC or player path, at most 255
// characters each part.
std::string TrackName(const std::string& path) {
  // The limit applies to each part, so the joined name can be longer than 255. Lengths are counted
  // in bytes of the string.
  const auto parts = plat::SplitPath(path);
  std::string fname = parts.fname.substr(0, 255);
  std::string ext = parts.ext.substr(0, 255);
  return fname + ext;
}

// A playlist name is one file name: separators become '_'.
std::string SafeName(const std::string& name) {
  // The name becomes part of a path, so "a/b" turns into "a_b" and ".." into "_"; neither can lead
  // out of the target folder.
  std::string out = name;
  for (char& c : out)
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  if (out == "." || out == "..") out = "_";
  return out;
}

}  // namespace

BOOL QMZ_Folder::CreatePlaylist(HWND /*owner*/, const char* name, const std::vector<std::string>& tracks,
                                DWORD /*mode*/) {
  if (!m_pDevice || !name || !*name) return 0;
  const stSupportDevice& row = QMZ_DeviceInfo::GetItem(m_pDevice->GetSDNumber());
  // A row without a playlist folder means that no playlist is written for this model.
  if (row.strPlaylistFolder.empty() || tracks.empty()) return 0;
  const bool kind16 = (row.dwKind & QMZ_KIND_WMDM_NOTICE) != 0;

  std::string prefix;
  if (kind16) {
    prefix = "\\SYSTEM\\Music\\";
  } else {
    // The playlist names songs by path without drive: "E:\Music" becomes "E:\Music\" and then
    // "\Music\". The erase relies on the colon being the second character.
    prefix = m_strPath;
    if (prefix.empty() || prefix.back() != '\\') prefix += '\\';
    if (prefix.find(':') != std::string::npos) prefix.erase(0, 2);
  }
  std::string text = "BPL PLAYLIST\r\nVERSION 1.00\r\n\r\n";
  for (const auto& t : tracks) text += prefix + TrackName(t) + "\r\n";
  text += "\r\nEND PLAYLIST\r\n";
  const std::u16string wide = plat::Utf8ToUtf16Lossy(text);
  std::string bytes = "\xFF\xFE";
  // Low byte first, whatever the machine's own byte order: 'B' (0x0042) is written as 42 00.
  for (char16_t c : wide) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }

  const std::string file_name = SafeName(name);
  // A folder of its own lets the temporary file carry the exact playlist name, which is the name
  // it is sent under.
  auto folder = plat::UniqueTempFolder("playlist-");
  if (!folder) return 0;
  const std::string temp = plat::Join(*folder, file_name);
  if (!plat::WriteFileAtomic(temp, bytes)) {
    (void)plat::DeleteFolderTree(*folder);
    return 0;
  }

  if (kind16) {
    // Straight into the playlist folder of the drive; created level by level.
    const char drive = m_pDevice->GetDrive();
    if (drive) {
      std::string win = plat::Format("%c:", drive);
      bool ok = true;
      std::string part;
      // The added backslash makes the loop handle the last part too. With drive E, "\A\B" creates
      // "E:\A", then "E:\A\B"; empty parts from leading or doubled backslashes are skipped.
      std::string rest = row.strPlaylistFolder + "\\";
      for (char c : rest) {
        if (c != '\\') {
          part += c;
          continue;
        }
        if (part.empty()) continue;
        win += "\\" + part;
        part.clear();
        auto local = plat::FromWindows(win);
        if (!local || (!plat::DirectoryExists(*local) && !plat::CreateFolders(*local))) {
          ok = false;
          break;
        }
      }
      auto target = plat::FromWindows(win + "\\" + file_name);
      if (ok && target) {
        // Written under a temporary name and renamed into place.
        if (auto st = plat::CopyFile(temp, *target, false); !st)
          plat::Log(plat::LogLevel::Warn, "device", st.error().message);
      }
    }
  } else {
    // Walks the folders on a clone, so the connected device keeps its own current folder.
    std::unique_ptr<QMZ_Device> clone(m_pDevice->CreateClone());
    if (clone) {
      bool ok = true;
      std::string part;
      for (char c : row.strPlaylistFolder + "\\") {
        if (c != '\\') {
          part += c;
          continue;
        }
        if (part.empty()) continue;
        // Each level is entered if it exists, otherwise created in the folder reached so far and
        // then entered.
        if (!clone->SetFolder(part.c_str())) {
          QMZ_Folder* here = clone->GetFolder();
          if (!here || !here->CreateFolder(nullptr, part, false) || !clone->SetFolder(part.c_str())) {
            ok = false;
            break;
          }
        }
        part.clear();
      }
      QMZ_Folder* target = ok ? clone->GetFolder() : nullptr;
      if (target) {
        target->Update();
        const int existing = target->FindItem(file_name.c_str());
        // An old playlist of this name must go first: the kit's transfer leaves an existing file
        // as it is. Update comes before the search so that the search works on a fresh listing.
        if (existing >= 0) target->DeleteFiles(nullptr, {existing});
        target->DownloadFiles(nullptr, {temp}, 1);
      }
    }
  }
  (void)plat::DeleteFolderTree(*folder);
  return 0;
}

}  // namespace QMZ::Device
