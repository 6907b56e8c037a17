// Readers of M3U and PLS playlist files. Each appends full paths to the list
// and returns the list's final size; a file that cannot be opened gives 0.
// Entries are not checked for existence. Relative entries are resolved
// against the list file's folder and every path is normalised, so one file
// never enters the library under two spellings.
#pragma once
#include <string>
#include <vector>

namespace QMZ::Library {

// Empties the list, then reads an M3U file.
unsigned ReadM3uFile(const char* path, std::vector<std::string>& list);
// Empties the list, then reads a PLS file ("FileN=" lines).
unsigned ReadPlsFile(const char* path, std::vector<std::string>& list);
// The line reader behind ReadM3uFile: one entry a line, "#" lines skipped;
// does not empty the list.
unsigned ReadPlaylistLines(const char* path, std::vector<std::string>& list);
// One entry of a list file as a full path. folder is the list file's folder.
// A file address ("file:///music/a%20b.mp3") is the path it names;
// backslashes are separators; "C:\..." goes through the drive table (kept as
// written when the drive is unknown); "\\server\share" is kept; a rooted
// entry is under the root of the list's drive when the list lies on one.
std::string ResolvePlaylistEntry(const std::string& folder, const std::string& entry);

}  // namespace QMZ::Library
