// Path rules of the live-update program: canonical forms for the checks that
// keep every write inside the install tree, plain file names, and the two
// folder helpers (creating a folder with its parents, deleting the update
// folder without ever leaving it). Stateless; any thread.
#pragma once
#include <string>
#include <string_view>

#include "plat/types.h"

namespace QMZ::LiveUpdate {

// The absolute form of path with every symbolic link of its existing part
// resolved and "." and ".." of the rest applied lexically. An empty path
// gives "".
std::string CanonicalPath(std::string_view path);
// True when path is folder or lies below it; both are compared canonically.
bool IsInsideFolder(std::string_view folder, std::string_view path);
// A name that is one path component: not empty, not "." or "..", without
// '/', '\\' or control characters.
bool IsPlainFileName(std::string_view name);
// The text after the last '\\' or '/'.
std::string FileNamePart(std::string_view location);

// Creates folder and its missing parents: 0, or HRESULT of the failure.
HRESULT CreateAllFolder(std::string_view folder);
// Deletes the folder and everything below it. A symbolic link is removed as
// a link, never followed, and the folder itself must not be a link (E_FAIL);
// failures to delete single entries are not reported. A path shorter than
// three characters gives E_FAIL and deletes nothing.
HRESULT DeleteFolderTree(std::string_view folder);

}  // namespace QMZ::LiveUpdate
