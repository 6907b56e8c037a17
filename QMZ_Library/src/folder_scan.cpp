/*
 * Collects the paths of supported media files under a folder, matching extensions against the
 * shared format set. The public calls check the folder name and start an empty set of visited
 * folders, which the recursive Scan shares so that link loops end. Results come depth first, in
 * listing order.
 */
#include <sys/stat.h>
#include <set>
#include <utility>
#include "QMZ_Library/QMZ_Library.h"
#include "QMZ_Library/QMZ_LibrarySupportFormatSet.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/path.h"
#include "plat/text.h"

namespace QMZ::Library {

namespace {

using Seen = std::set<std::pair<dev_t, ino_t>>;

void Scan(const std::string& folder, std::vector<std::string>& out, bool recurse, Seen& seen) {
  struct stat st {};
  // A folder reached twice (through a link) is scanned once.
  if (::stat(folder.c_str(), &st) != 0 || !seen.insert({st.st_dev, st.st_ino}).second) return;
  auto entries = plat::ListFolder(folder, "*");
  if (!entries) {
    plat::LogF(plat::LogLevel::Info, "library", "%s: cannot list the folder: %s", folder.c_str(),
               entries.error().message.c_str());
    return;
  }
  auto& formats = QMZ_LibrarySupportFormatSet::GetInstance();
  for (const plat::FileInfo& e : *entries) {
    // A hidden folder is passed over with everything beneath it.
    if (e.attributes & plat::FILE_ATTRIBUTE_HIDDEN) continue;
    if (e.is_directory()) {
      if (recurse) Scan(e.path, out, recurse, seen);
      continue;  // a folder is never a media file, whatever its name
    }
    std::string ext = plat::Extension(e.name);
    if (ext.empty()) continue;
    // The format set's extensions are compared with their dot, so Song.MP3 is looked up as .MP3
    // and matches an entry .mp3.
    ext.insert(ext.begin(), '.');
    for (unsigned i = 0; i < formats.GetCount(); ++i)
      if (plat::EqualsNoCaseAscii(formats[int(i)].m_sExtension, ext)) {
        out.push_back(e.path);
        // One match is enough; going on could list the file twice.
        break;
      }
  }
}

}  // namespace

unsigned QMZ_Manager::GetFolderFiles(const char* folder, std::vector<std::string>& out,
                                     int recurse) {
  out.clear();
  if (!folder || !*folder) return 0;
  std::string f = folder;
  // One trailing separator goes, but a lone / stays the root: /music/ becomes /music.
  if (f.size() > 1 && (f.back() == '/' || f.back() == '\\')) f.pop_back();
  Seen seen;
  Scan(f, out, recurse != 0, seen);
  return static_cast<unsigned>(out.size());
}

std::vector<std::string> QMZ_Manager::GetFolderFiles(const char* folder, int recurse) {
  std::vector<std::string> out;
  GetFolderFiles(folder, out, recurse);
  return out;
}

}  // namespace QMZ::Library
