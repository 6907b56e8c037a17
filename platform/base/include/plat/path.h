// Paths. Inside the suite every path is a Linux path. The Windows forms that
// stored files, peers and the text formats we exchange carry ("E:\Music\a.mp3",
// ".\sub\b.mp3") are turned into Linux paths at the edges with FromWindows,
// using the drive table, and back with ToWindows where a peer needs them.
// Path identity is case-sensitive, as the file system is.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// Drive table: maps a drive letter to a folder (a CD drive's device folder, a
// connected player's mount point). Thread-safe.
void SetDrive(char letter, std::string folder);
void RemoveDrive(char letter);
std::optional<std::string> DriveFolder(char letter);

// "C:\a\b" -> the drive's folder + "/a/b" (the letter must be in the table,
// otherwise nullopt; "." and ".." are resolved and never leave the drive);
// "\\server\share" -> nullopt; "a\b" -> "a/b".
// Forward slashes are accepted too; a path without a drive stays as it is
// apart from separators.
std::optional<std::string> FromWindows(std::string_view path);
// A Linux path under a drive's folder -> "X:\...". nullopt when no drive holds it.
std::optional<std::string> ToWindows(std::string_view path);

struct SplitPathParts {
  std::string drive;   // "C:" for Windows forms, "" otherwise
  std::string dir;     // with the trailing separator, as _splitpath gives it
  std::string fname;   // without extension
  std::string ext;     // with the leading '.', "" when none
};
// _splitpath: accepts '/' and '\' as separators. A '.' in a folder name never
// starts the extension.
SplitPathParts SplitPath(std::string_view path);

std::string Join(std::string_view a, std::string_view b);
std::string Parent(std::string_view path);     // "" for a bare name
std::string FileName(std::string_view path);   // last component
std::string Extension(std::string_view path);  // without '.', "" when none; only of the last component
std::string StemName(std::string_view path);   // file name without extension
bool IsAbsolute(std::string_view path);
// Lexical normalisation: "a//b/./c/../d" -> "a/b/d"; keeps a leading "/".
std::string Normalize(std::string_view path);
// Absolute, normalised form relative to the current folder (no symlinks resolved).
std::string Absolute(std::string_view path);
// True when path names folder itself or something below it, compared on
// their Absolute forms (lexically: "folder/a/../../x" is outside).
bool IsInsideFolder(std::string_view folder, std::string_view path);
// folder + "/" + name when name is a plain file name (not empty, not "." or
// "..", no '/', no zero byte) and the result lies inside folder; nullopt
// otherwise. For names that come from outside (a server's answer, a tag).
std::optional<std::string> JoinFileName(std::string_view folder, std::string_view name);

}  // namespace plat
