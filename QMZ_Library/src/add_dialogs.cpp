// The add dialogs: files (songs and list files), one list file, and a
// folder, each on the window layer's pickers, each ending in one add job.
#include <cstring>
#include <string>
#include <vector>

#include "QMZ_Library/QMZ_Library.h"
#include "QMZ_Media/QMZ_Media.h"
#include "jobs_common.h"
#include "plat/commdlg.h"
#include "plat/file.h"
#include "plat/framework.h"
#include "plat/path.h"
#include "plat/shell_folder.h"
#include "playlist_files.h"
#include "res_text.h"

namespace QMZ::Library {

namespace {

constexpr UINT IDS_FOLDER_TITLE = 5232;
constexpr UINT IDS_NEW_PLAYLIST = 5248;
// The name buffer of the multiple choice.
constexpr DWORD kNameBuffer = 104000;

// Filter texts and patterns, "\0"-separated.
const char kFilesFilter[] =
    "All supported types\0*.mp3;*.ogg;*.wma;*.wav;*.asf\0"
    "mp3 Files (*.mp3;)\0*.mp3;\0"
    "ogg Files (*.ogg;)\0*.ogg;\0"
    "wma Files (*.wma;)\0*.wma;\0"
    "asf Files (*.asf;)\0*.asf;\0"
    "Playlist Files (*.m3u;*.pls)\0*.m3u;*.pls\0";
const char kListFilter[] = "Playlist Files (*.m3u;*.pls)\0*.m3u;*.pls\0";

HWND Owner(CWnd* parent) { return parent ? parent->GetSafeHwnd() : nullptr; }

// The chosen paths of an open picker's result (one full path, or the folder
// and then each name).
std::vector<std::string> ChosenPaths(const std::vector<char>& buffer) {
  std::vector<std::string> parts;
  const char* p = buffer.data();
  while (*p) {
    parts.emplace_back(p);
    p += parts.back().size() + 1;
  }
  if (parts.size() <= 1) return parts;
  std::vector<std::string> out;
  for (size_t i = 1; i < parts.size(); ++i) out.push_back(plat::Join(parts[0], parts[i]));
  return out;
}

// The list file's entries by its kind; other kinds give none.
std::vector<std::string> ListEntries(const std::string& path) {
  std::vector<std::string> entries;
  switch (QMZ::Media::QMZ_Media::GetFileType(path.c_str())) {
    case QMZ::Media::QMZ_FILETYPE_M3U:
      ReadM3uFile(path.c_str(), entries);
      break;
    case QMZ::Media::QMZ_FILETYPE_PLS:
      ReadPlsFile(path.c_str(), entries);
      break;
    default:
      break;
  }
  return entries;
}

bool IsList(const std::string& path) {
  const auto kind = QMZ::Media::QMZ_Media::GetFileType(path.c_str());
  return kind == QMZ::Media::QMZ_FILETYPE_M3U || kind == QMZ::Media::QMZ_FILETYPE_PLS;
}

// The folder browser opens in the user's music folder.
int BrowseCallback(HWND browser, UINT message, LPARAM, LPARAM data) {
  const char* folder = reinterpret_cast<const char*>(data);
  if (message == BFFM_INITIALIZED && folder && *folder)
    ::SendMessage(browser, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(folder));
  return 0;
}

}  // namespace

unsigned QMZ_Manager::AddChosen(CWnd* parent, unsigned playlist, const std::string& name,
                                std::vector<std::string>& paths) {
  bool made = false;
  if (playlist == QMZ_NONE) {
    const unsigned before = m_PlaylistSet.Count();
    playlist = InsertPlaylist(name.c_str());
    if (playlist == QMZ_NONE) return QMZ_NONE;
    made = m_PlaylistSet.Count() > before;
  }
  if (playlist >= m_PlaylistSet.Count()) return QMZ_NONE;
  const int added = paths.empty() ? 0 : ShowPlaylist_AddFiles(parent, playlist, paths);
  if (added == 0 && made) {
    // Nothing came in (cancelled, failed, or nothing to add): the playlist
    // made for it goes again, and the model is as before.
    RemovePlaylist(playlist, 0);
    return QMZ_NONE;
  }
  return playlist;
}

unsigned QMZ_Manager::ShowAddFilesDialog(CWnd* parent, unsigned playlist) {
  std::vector<char> buffer(kNameBuffer, '\0');
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = Owner(parent);
  ofn.lpstrFilter = kFilesFilter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = kNameBuffer;
  ofn.Flags = OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_EXPLORER;
  if (!::GetOpenFileName(&ofn)) return QMZ_NONE;
  WaitCursor wait;
  // Songs and the entries of list files, in the order chosen, as one add.
  std::vector<std::string> paths;
  for (const std::string& chosen : ChosenPaths(buffer)) {
    if (IsList(chosen)) {
      for (std::string& entry : ListEntries(chosen)) paths.push_back(std::move(entry));
    } else if (plat::FileExists(chosen)) {
      paths.push_back(chosen);  // a name gone since the choice is passed over
    }
  }
  if (paths.empty()) return QMZ_NONE;
  return AddChosen(parent, playlist, ResString(IDS_NEW_PLAYLIST), paths);
}

unsigned QMZ_Manager::ShowAddM3uFileDialog(CWnd* parent, unsigned playlist) {
  std::vector<char> buffer(MAX_PATH * 4, '\0');
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = Owner(parent);
  ofn.lpstrFilter = kListFilter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_EXPLORER;
  if (!::GetOpenFileName(&ofn)) return QMZ_NONE;
  const std::string path(buffer.data());
  const std::string name = plat::StemName(path);
  if (name.empty()) return QMZ_NONE;
  WaitCursor wait;
  std::vector<std::string> entries = ListEntries(path);
  if (entries.empty()) return QMZ_NONE;
  return AddChosen(parent, playlist, name, entries);
}

unsigned QMZ_Manager::ShowAddFolderDialog(CWnd* parent, unsigned playlist) {
  char music[MAX_PATH * 4] = {};
  if (!::SHGetSpecialFolderPath(Owner(parent), music, CSIDL_MYMUSIC, FALSE)) music[0] = '\0';
  const std::string title = ResString(IDS_FOLDER_TITLE);
  char display[MAX_PATH] = {};
  BROWSEINFO bi{};
  bi.hwndOwner = Owner(parent);
  bi.pszDisplayName = display;
  bi.lpszTitle = title.c_str();
  bi.lpfn = BrowseCallback;
  bi.lParam = reinterpret_cast<LPARAM>(music);
  LPITEMIDLIST chosen = ::SHBrowseForFolder(&bi);
  if (!chosen) return QMZ_NONE;
  char folder[MAX_PATH * 4] = {};
  const BOOL isPath = ::SHGetPathFromIDList(chosen, folder);
  ::ILFree(chosen);
  if (!isPath || !folder[0]) return QMZ_NONE;
  WaitCursor wait;
  std::string path(folder);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // A root has no name to give a playlist, and adds nothing.
  const std::string name = plat::FileName(path);
  if (name.empty() || path == "/") return QMZ_NONE;
  std::vector<std::string> songs;
  GetFolderFiles(path.c_str(), songs, 0);
  if (songs.empty()) return QMZ_NONE;
  return AddChosen(parent, playlist, name, songs);
}

}  // namespace QMZ::Library
