/*
 * Decides whether a media list is to play as audio, video or a picture, and trims the list to what
 * that kind can hold. It also compares a playing path with another one, treating runs of
 * backslashes as one.
 */
#include "QMZ_PlayRouting.h"

#include <algorithm>

namespace QMZ::Main {

using QMZ::Media::QMZ_Media;

namespace {

bool IsVideoOrPicture(QMZ_Media* m) {
  const int type = m->get_MediaType();
  return type == QMZ::Media::QMZ_MEDIATYPE_QVX || type == QMZ::Media::QMZ_MEDIATYPE_MPF ||
         type == QMZ::Media::QMZ_MEDIATYPE_SPF;
}

bool IsWindowsForm(const std::string& p) {
  const bool drive = p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
  return drive || p.find('\\') != std::string::npos;
}

// Folds "C:\\\\a\\b" style runs to single backslashes. Paths without a drive letter or backslash
// pass unchanged, and letter case still counts.
std::string FoldBackslashes(const std::string& p) {
  if (!IsWindowsForm(p)) return p;
  std::string out;
  out.reserve(p.size());
  for (char c : p)
    if (!(c == '\\' && !out.empty() && out.back() == '\\')) out += c;
  return out;
}

}  // namespace

// Takes ownership decisions for the list: dropped items are deleted, so pointers to them die here.
// A current item that is null or not in the list becomes the first one.
PlayKind ClassifyMediaList(MediaItems& list, QMZ_Media*& current) {
  list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
  if (list.empty()) {
    current = nullptr;
    return PlayKind::kNothing;
  }
  if (!current || std::find(list.begin(), list.end(), current) == list.end()) current = list.front();
  // An ASF file may hold sound or video, so it is read before its video codec is tested below.
  if (current->get_FileType() == QMZ::Media::QMZ_FILETYPE_ASF) current->Read();
  const int type = current->get_MediaType();
  PlayKind kind = PlayKind::kAudio;
  if (type == QMZ::Media::QMZ_MEDIATYPE_QVX || type == QMZ::Media::QMZ_MEDIATYPE_MPF ||
      (current->get_FileType() == QMZ::Media::QMZ_FILETYPE_ASF && !current->get_VideoCodec().empty()))
    kind = PlayKind::kVideo;
  else if (type == QMZ::Media::QMZ_MEDIATYPE_SPF)
    kind = PlayKind::kPicture;

  MediaItems kept;
  for (QMZ_Media* m : list) {
    // Audio keeps the current item and everything that is not video or picture; the other kinds
    // keep the current item alone.
    const bool keep = kind == PlayKind::kAudio ? (m == current || !IsVideoOrPicture(m)) : m == current;
    if (keep)
      kept.push_back(m);
    else
      delete m;
  }
  list.swap(kept);
  return kind;
}

bool SamePlayPath(const std::string& playing, const std::string& path) {
  return FoldBackslashes(playing) == FoldBackslashes(path);
}

}  // namespace QMZ::Main
