// What an item id list names, its attributes, children and icon: the
// common ground of the folder objects, SHGetFileInfo and the pickers.
#pragma once
#include <string>
#include <vector>
#include "idlist.h"

namespace plat::shell {

enum class Place { Desktop, Home, User, Computer, Root, Volume, Cd, Entry };

struct Item {
  Place place = Place::Desktop;
  std::string path;     // "" for a virtual folder (Computer, a CD drive without a disc)
  std::string name;     // the display name
  char letter = 0;      // CD drives
  bool folder = true;   // false for a file
};

// What the ids name; false for ids that name nothing (a malformed list, a
// CD drive that is gone, an entry under a virtual folder).
bool Resolve(const std::vector<Id>& ids, Item* out);
// The attributes of an item, the expensive SFGAO_HASSUBFOLDER only when asked.
ULONG Attributes(const Item& item, ULONG asked);
// The children of a folder item: folders and, with SHCONTF_NONFOLDERS, files.
// An error when the folder cannot be read.
HRESULT Children(const Item& item, DWORD flags, std::vector<Id>* out);
// -1, 0 or 1: a sorts before, with or after b (siblings).
int CompareSiblings(const Id& a, const Id& b);
// The ids of a path (see ILCreateFromPath).
bool IdsOfPath(std::string_view path, std::vector<Id>* out);

// Icons of the system image list.
enum class Icon { Folder, FolderOpen, Desktop, Home, Computer, Drive, Removable, Cd, File, Audio, Video, Picture,
                  ShareOverlay, LinkOverlay, Count };
Icon IconOf(const Item& item, bool open);
// A file's icon by its name (audio, video, picture or a plain file).
Icon IconOfFileName(std::string_view name);

}  // namespace plat::shell
